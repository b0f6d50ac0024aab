// linkcmd: runs the linker library from the command line. It loads Linkcore (or the library
// named by -L), hands the linker options, the output name (-P) and the object files to its
// Link export, prints every diagnostic and a summary, and writes the message file named after
// the output.
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_exception.h"
#include "link/link_api.h"
#include "tools/common/driver_args.h"
#include "tools/common/message_sink.h"
#include "platform/modules.h"
#include "toolmsg/tool_message.h"

namespace {

toolmsg::CToolMessageSink* g_sink = nullptr;

// Only errors (1) and warnings (2) are reported; other kinds, such as the post-link step's
// -1, leave no trace.
void LinkcmdMessageProc(int kind, int line, int column, const char* text) {
  if (kind == 1) g_sink->Error(toolmsg::kKindError, line, column, text);
  else if (kind == 2) g_sink->Warning(toolmsg::kKindWarning, line, column, text);
}

}  // namespace

int main(int argc, char** argv) {
  toolmsg::CToolMessageSink sink;
  g_sink = &sink;
  sink.StartTimer();
  Tolm::CDll library;
  std::vector<char*> items;
  std::string libraryPath;
  std::string outputName;

  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg[0] != '-') continue;
    if (arg[1] == 'E') {
      if (std::strcmp(arg, "-E-") == 0) sink.SetConsole(false);
      continue;
    }
    if (arg[1] == 'L') {
      libraryPath = toolmsg::UnquoteArgument(arg + 2);
      continue;
    }
    if (arg[1] == 'P') {
      outputName = toolmsg::UnquoteArgument(arg + 2);
      continue;
    }
    items.push_back(arg);
  }

  sink.Print("Linkcore :");
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg[0] == '-') continue;
    items.push_back(arg);
    sink.Print(" ");
    sink.Print(arg);
  }
  sink.Print("\n");

  sink.Open(toolmsg::MessageFileName(outputName));

  // The default linker is the one beside this program.
  bool exact = true;
  if (libraryPath.empty()) {
    const std::string folder = ProgramFolder();
    libraryPath = folder.empty() ? std::string("Linkcore.so") : folder + "/Linkcore.so";
    exact = false;
  }

  bool ok = false;
  try {
    if (items.size() > toolmsg::kMaxDriverItems)
      throw Tolm::CStrException("Too many options and object files (at most 256)");
    library.Load(Tolm::CString(libraryPath.c_str()), exact);
    auto link = reinterpret_cast<LinkProc>(library.GetProc(TARLIN_LINK_EXPORT));
    if (!link) throw Tolm::CStrException(("Can't find 'Link' in " + libraryPath).c_str());
    const std::string folder = toolmsg::FolderOf(libraryPath);
    ok = link(static_cast<int>(items.size()), items.data(), outputName.c_str(), folder.c_str(),
              "English", LinkcmdMessageProc);
    if (!ok && sink.ErrorCount() == 0) sink.Error(toolmsg::kKindError, 0, 0, "Link failed");
  } catch (const Tolm::CException& e) {
    sink.Error(toolmsg::kKindError, 0, 0, e.Text());
  } catch (const std::exception& e) {
    sink.Error(toolmsg::kKindError, 0, 0, e.what());
  }

  sink.PrintSummary();
  const int exitCode = (sink.ErrorCount() != 0 || !ok) ? -1 : 0;
  library.Free();
  return exitCode;
}
