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

struct Model {
  Cpu80x86* Cpu = new Cpu80x86("diff");
  x86test::Hook HookSink;
  Model() {
    Cpu->InitCore();
    Cpu->PowerOn();
    Cpu->Data.BeforeExecute = &HookSink;
  }
  ~Model() { Cpu->Release(); }
  x86test::Registers Get() {
    return {Cpu->Register(R::AX), Cpu->Register(R::BX), Cpu->Register(R::CX), Cpu->Register(R::DX),
            Cpu->Register(R::SP), Cpu->Register(R::BP), Cpu->Register(R::SI), Cpu->Register(R::DI),
            Cpu->Register(R::IP), Cpu->Flags()};
  }
  void Set(const x86test::Registers& r) {
    Cpu->Register(R::AX) = r.AX, Cpu->Register(R::BX) = r.BX, Cpu->Register(R::CX) = r.CX, Cpu->Register(R::DX) = r.DX;
    Cpu->Register(R::SP) = r.SP, Cpu->Register(R::BP) = r.BP, Cpu->Register(R::SI) = r.SI, Cpu->Register(R::DI) = r.DI;
    Cpu->Register(R::IP) = r.IP, Cpu->Flags() = r.Flags;
  }
  bool Step() {
    HookSink.Budget = 1;
    return Cpu->Execute() == 1;
  }
  std::uint8_t* Mem() { return Cpu->Memory(); }
  std::uint8_t* Io() { return Cpu->Ports(); }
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
