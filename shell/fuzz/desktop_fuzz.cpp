// The desktop reader on arbitrary bytes: the compressed container, the component stream of
// the main window and the engine's state in it. Bad input must end in an error, never in a
// crash, a hang or a write out of bounds.
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "controls/flatstartup.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "shell/mainform.h"
#include "shell/systemobject.h"
#include "tools/dev/scratch.h"

using controls::CApplication;
using controls::FlatStartup;
using core::AppContext;

using gui::SetJobMode;

namespace {
// Kept to the end of the process: Qt must not be torn down from the exit handlers.
QApplication* App = nullptr;
TMainForm* Form = nullptr;
std::string File;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  App = new CApplication(*argc, *argv);
  FlatStartup();
  SetJobMode(true);
  TarlinInit();
  // No plug-ins: the program folder is an empty scratch folder.
  const std::filesystem::path dir = devscratch::MakeFolder("desktop_fuzz");
  AppContext().ExePath = dir.string();
  AppContext().StartPath = dir.string();
  File = (dir / "input.TKD").string();
  Form = new TMainForm(ProgramContexts());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!Form) {
    int argc = 1;
    static char name[] = "desktop_fuzz";
    static char* args[] = {name, nullptr};
    char** argv = args;
    LLVMFuzzerInitialize(&argc, &argv);
  }
  {
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    Form->ReadDesktop(File);
  } catch (const std::exception&) {}
  Form->ClearDesktop();
  return 0;
}
