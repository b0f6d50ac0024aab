// Fuzz target: arbitrary bytes as an Intel HEX image and its line file (.dbg), loaded by the
// debug loader into a real 8051 processor. The first byte tells where the image ends and the
// line file begins.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "debugger/tests/run_doubles.h"

namespace {

RunDesktop* Desktop() {
  static std::unique_ptr<RunDesktop> desktop = [] {
    auto d = std::make_unique<RunDesktop>();
    d->Load("cpu", fs::exists(d->Folder + "/Devices/Cpu8051.so") ? "Cpu8051" : "ToyCpu");
    return d;
  }();
  return desktop.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  RunDesktop& d = *Desktop();
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.empty() ? 0 : data[0] * rest.size() / 255;
  d.Write("p.hex", rest.substr(0, split));
  d.Write("p.dbg", rest.substr(split));
  d.Messages.Lines.clear();
  d.Loader().LoadCode("p.hex");
  if (d.Loader().LoadDebugInfo("p.hex")) {
    for (int i = 0; i < d.Loader().GetLineCount() && i < 64; ++i) d.Loader().GetLineInfo(0, std::uint32_t(i), false);
    d.Loader().FreeDebugInfo();
  }
  return 0;
}
