// Fuzz target: arbitrary bytes as the settings text of every standard device that reads one
// (monitor, ports, EEPROM, terminal, keyboard, indicators), then powered on and asked for its
// settings again. A text may be refused with a message; nothing else may happen.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/paths.h"
#include "devices/standard/at24cxx.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/monitor.h"
#include "devices/standard/ports.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/terminal.h"
#include "devices/standard/tests/testhost.h"
#include "devices/standard/views/viewlines.h"

using core::AppContext;

namespace {

// Files the settings name are read and written beneath a scratch start folder.
struct Scratch {
  std::string folder;
  Scratch() {
    char tmpl[] = "/tmp/settings_fuzz_XXXXXX";
    if (mkdtemp(tmpl)) folder = tmpl;
    AppContext().StartPath = folder;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

template <class Device>
void Feed(const char* type, const std::string& text) {
  auto* d = new Device(type);
  bptest::CHost host;
  host.Attach(d->Data);
  if (d->SetConfig(text.c_str()) == S_OK) {
    d->PowerOn();
    d->GetConfig();
  }
  d->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  if (scratch.folder.empty()) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A name with a folder in it could lead out of the scratch folder; such settings are not
  // interesting here, the file services have their own tests.
  if (text.find_first_of("/\\") != std::string::npos) return 0;
  const std::string zeroEnded = text.c_str();  // the host hands over a zero-ended text
  Feed<bp::CMonitor>("Monitor", zeroEnded);
  Feed<bp::CPorts>("Ports", "F" + std::to_string(getpid()) + zeroEnded);
  Feed<bp::CFlash>("AT24Cxx", zeroEnded);
  Feed<bp::CTerminal>("Terminal", zeroEnded);
  Feed<bp::CKeyboard>("Keyboard", zeroEnded);
  Feed<bp::CSDIndicators>("SDIndicators", zeroEnded);
  // The same text as a view's settings: panel and keyboard lines read, written and merged.
  std::vector<std::string> lines = bp::SplitLines(zeroEnded.c_str());
  for (const std::string& line : lines) {
    bp::IndicatorToString(bp::StringToIndicator(line));
    bp::ButtonViewToString(bp::StringToButtonView(line));
  }
  bp::MergeLines(
      lines, {"A", "Bus", ""}, {"", "false", "0", "0", "24", "24"},
      [](const std::string& line, bool& visible) {
        const bp::CButtonViewLine l = bp::StringToButtonView(line);
        visible = l.Visible;
        return l.Name;
      },
      [](const std::string& name) { return "+" + name; });
  return 0;
}
