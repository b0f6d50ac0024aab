// Cpu8086 single-stepped beside libx86emu on the same image: registers, defined flags,
// memory and port space after every instruction. The differences kept out of the
// program are those listed for Cpu80x86 (simulators/Cpu80x86/tests/diff_x86emu_tests.cpp).
#include <gtest/gtest.h>

#include "simulators/Cpu8086/cpu8086.h"
#include "simulators/Cpu80x86/tests/diff_harness.h"
#include "simulators/Cpu80x86/tests/diff_programs.h"
#include "simulators/Cpu80x86/tests/x86_host.h"

namespace {

using cpu8086::CProcessor;
using R = CProcessor::Reg;

struct Model : x86test::PluginModel<CProcessor> {
  Model() : PluginModel(new CProcessor("diff")) {
    Cpu->PowerOn();
    Cpu->Register(R::FL) = 0x0002;
    Cpu->Data.BeforeExecute = &HookSink;
  }
};

TEST(Cpu8086Reference, CommonInstructions) {
  Model m;
  x86test::RunBeside(m, x86test::CommonProgram, 200000);
}

TEST(Cpu8086Reference, RandomInstructions) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    Model m;
    x86test::RunRandom(m, seed, 20000);
  }
}

}  // namespace
