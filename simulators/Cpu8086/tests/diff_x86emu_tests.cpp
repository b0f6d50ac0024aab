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

struct Model {
  CProcessor* Cpu = new CProcessor("diff");
  x86test::Hook HookSink;
  Model() {
    Cpu->PowerOn();
    Cpu->Register(R::FL) = 0x0002;
    Cpu->Data.BeforeExecute = &HookSink;
  }
  ~Model() { Cpu->Release(); }
  x86test::Registers Get() {
    return {Cpu->Register(R::AX), Cpu->Register(R::BX), Cpu->Register(R::CX), Cpu->Register(R::DX),
            Cpu->Register(R::SP), Cpu->Register(R::BP), Cpu->Register(R::SI), Cpu->Register(R::DI),
            Cpu->Register(R::IP), Cpu->Register(R::FL)};
  }
  void Set(const x86test::Registers& r) {
    Cpu->Register(R::AX) = r.AX, Cpu->Register(R::BX) = r.BX, Cpu->Register(R::CX) = r.CX, Cpu->Register(R::DX) = r.DX;
    Cpu->Register(R::SP) = r.SP, Cpu->Register(R::BP) = r.BP, Cpu->Register(R::SI) = r.SI, Cpu->Register(R::DI) = r.DI;
    Cpu->Register(R::IP) = r.IP, Cpu->Register(R::FL) = r.Flags;
  }
  bool Step() {
    HookSink.Budget = 1;
    return Cpu->Execute() == 1;
  }
  std::uint8_t* Mem() { return Cpu->Memory(); }
  std::uint8_t* Io() { return Cpu->Ports(); }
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
