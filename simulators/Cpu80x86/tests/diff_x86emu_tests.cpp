// Cpu80x86 single-stepped beside libx86emu on the same images: registers, defined flags,
// memory and I/O space after every instruction.
//
// Deliberate differences, kept out of the programs and checked elsewhere: shift counts
// are taken modulo 32, a count of 0 leaves the flags alone and undefined flags follow the
// 80386 (the host processor is the reference for those, alu_tests.cpp); segment
// registers are forced to 0 before every instruction; PUSH SP stores the decremented
// value (cpu80x86_tests.cpp).
#include <gtest/gtest.h>

#include "simulators/Cpu80x86/cpu80x86.h"
#include "simulators/Cpu80x86/tests/diff_harness.h"
#include "simulators/Cpu80x86/tests/diff_programs.h"
#include "simulators/Cpu80x86/tests/x86_host.h"

namespace {

using x86sim::Cpu80x86;
using R = Cpu80x86::Reg;

struct Model : x86test::PluginModel<Cpu80x86> {
  Model() : PluginModel(new Cpu80x86("diff")) {
    Cpu->InitCore();
    Cpu->PowerOn();
    Cpu->Data.BeforeExecute = &HookSink;
  }
};

TEST(Cpu80x86Reference, CommonInstructions) {
  Model m;
  x86test::RunBeside(m, x86test::CommonProgram, 200000);
}

TEST(Cpu80x86Reference, StringsDecimalAndOthers) {
  Model m;
  x86test::RunBeside(m, x86test::Extended80x86Program, 200000);
}

TEST(Cpu80x86Reference, RandomInstructions) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    Model m;
    x86test::RunRandom(m, seed, 20000);
  }
}

}  // namespace
