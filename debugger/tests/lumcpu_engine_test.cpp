// The Lumcpu plug-in under the debugger engine: single steps, a breakpoint ending a run,
// and a run that ends on an undefined opcode.
#include <gtest/gtest.h>

#include "engine_doubles.h"

namespace {

struct LumcpuEngine : ::testing::Test {
  EngineDesktop D;

  void SetUp() override { D.Load({{"L", "Lumcpu"}}, "L"); }
  CProcessor& L() { return D.Cpu("L"); }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    L().GetIP(segment, ip);
    return ip;
  }
  void Wait() {
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
};

TEST_F(LumcpuEngine, StepsBreakpointsAndTheUndefinedOpcode) {
  // 0: mov a, 5; 2: nop; 3: add a, 1; 5: jmp 3; 7: undefined
  D.Poke("L", "Code", 0x00, {0x01, 0x05, 0x00, 0x30, 0x01, 0x20, 0x03, 0x14});
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 2u);
  EXPECT_EQ(D.Reg("L", "A"), 5u);
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 3u);

  // A breakpoint on the jump: each run ends before it, one round later.
  ASSERT_TRUE(L().SetBreakpoint(L().GetCodeMemory(), 0, 5));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 5u);
  EXPECT_EQ(D.Reg("L", "A"), 6u);
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 5u);
  EXPECT_EQ(D.Reg("L", "A"), 7u);
  EXPECT_EQ(L().GetInstructions(), 5u);
  ASSERT_TRUE(L().ReSetBreakpoint(L().GetCodeMemory(), 0, 5));

  // The jump now leads to the undefined opcode: the run ends there, PC on it.
  D.Poke("L", "Code", 0x06, {0x07});
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 7u);
  EXPECT_EQ(L().GetInstructions(), 6u);
}

}  // namespace
