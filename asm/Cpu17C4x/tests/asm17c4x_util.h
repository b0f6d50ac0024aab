// Helpers of the AsmCpu17C4x tests: the back end driven through asmcmd, and code images
// shown as 16-bit words.
#pragma once

#include <cstdio>
#include <string>

#include "asm/Cpu8051/tests/asm_test_util.h"

namespace asm17 {

class BackEnd17 : public asmtest::BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpu17C4x.so"; }
  unsigned CodeUnitBytes() const override { return 2; }
};

// The words of a byte image (word w at bytes 2w and 2w+1, low byte first), in address order.
inline std::string Words(const asmtest::Image& image) {
  std::string out;
  for (auto it = image.begin(); it != image.end(); ++it) {
    if (it->first & 1) continue;
    const auto hi = image.find(it->first + 1);
    char b[8];
    std::snprintf(b, sizeof b, "%04X", unsigned(it->second) | unsigned(hi == image.end() ? 0 : hi->second) << 8);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

}  // namespace asm17
