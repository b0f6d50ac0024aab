// The Cpu370 plug-in under the debugger engine: a program that drives port A, single steps,
// a breakpoint ending a run, and a run that ends on an unknown opcode.
#include <gtest/gtest.h>

#include "engine_doubles.h"

namespace {

struct Cpu370Engine : ::testing::Test {
  EngineDesktop D;

  void SetUp() override { D.Load({{"T", "Cpu370"}}, "T"); }
  CProcessor& T() { return D.Cpu("T"); }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    T().GetIP(segment, ip);
    return ip;
  }
  void Wait() {
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
};

TEST_F(Cpu370Engine, PortStepsBreakpointsAndTheUnknownOpcode) {
  // 2000: mov #0Fh, P023   ; pins 3..0 of port A are outputs
  // 2003: mov #3, b
  // 2005: inc r10          ; loop
  // 2007: mov r10, a
  // 2009: mov a, P022      ; drive the count on port A
  // 200B: djnz b, 2005
  // 200D: an unknown opcode
  D.Poke("T", "Global memory", 0x2000,
         {0xF7, 0x0F, 0x23, 0x52, 0x03, 0xD3, 0x10, 0x12, 0x10, 0x21, 0x22, 0xCA, 0xF8, 0x01});
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 0x2003u);
  EXPECT_EQ(D.Reg("T", "ADIR"), 0x0Fu);
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 0x2005u);
  EXPECT_EQ(D.Reg("T", "B"), 3u);

  // A breakpoint on the DJNZ: each run ends before it, one round later.
  ASSERT_TRUE(T().SetBreakpoint(T().GetCodeMemory(), 0, 0x200B));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 0x200Bu);
  EXPECT_EQ(D.Reg("T", "ADATA"), 1u);
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 0x200Bu);
  EXPECT_EQ(D.Reg("T", "ADATA"), 2u);
  ASSERT_TRUE(T().ReSetBreakpoint(T().GetCodeMemory(), 0, 0x200B));

  // The rest of the loop, then the unknown opcode ends the run with PC on it.
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 0x200Du);
  EXPECT_EQ(D.Reg("T", "ADATA"), 3u);
  EXPECT_EQ(D.Reg("T", "B"), 0u);
  EXPECT_EQ(T().GetInstructions(), 2u + 3u * 4u);
}

}  // namespace
