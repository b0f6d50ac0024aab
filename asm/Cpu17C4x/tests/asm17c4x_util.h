// The fixture of the AsmCpu17C4x tests: the back end driven through asmcmd.
#pragma once

#include "asm/tests/backend_test.h"

namespace asm17 {

class BackEnd17 : public asmtest::BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpu17C4x.so"; }
  unsigned CodeUnitBytes() const override { return 2; }
};

}  // namespace asm17
