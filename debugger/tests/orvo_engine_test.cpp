// The Orvo plug-in under the debugger engine: single steps, a breakpoint ending a run, the
// reset pin written by the host, and a run that ends on an unknown word.
#include <gtest/gtest.h>

#include "engine_doubles.h"

namespace {

struct OrvoEngine : ::testing::Test {
  EngineDesktop D;

  void SetUp() override { D.Load({{"O", "Orvo"}}, "O"); }
  CProcessor& O() { return D.Cpu("O"); }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    O().GetIP(segment, ip);
    return ip;
  }
  void Wait() {
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
  std::uint32_t Data(unsigned address) {
    dbg::CValueInfo v;
    EXPECT_NE(O().CreateValueInfo(&v, "Data memory", "Memory", address, 0, address, 7), nullptr);
    std::uint32_t x = 0;
    O().ReadValue(&v, &x);
    return x & 0xFF;
  }
};

TEST_F(OrvoEngine, StepsBreakpointsAndTheUnknownWord) {
  // 0: not 10h; 1: not 11h; 2: shrz 10h; 3: nop; 4: an unknown word
  const std::uint16_t program[] = {0xF010, 0xF011, 0xF110, 0x0000, 0x0001};
  dbg::CValueInfo code;
  ASSERT_NE(O().CreateValueInfo(&code, "Code memory", "Memory", 0, 0, 4, 15), nullptr);
  ASSERT_TRUE(O().WriteValue(&code, program));
  D.Poke("O", "Data memory", 0x10, {0x0F, 0x00});

  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 1u);
  EXPECT_EQ(Data(0x10), 0xF0u);
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 2u);
  EXPECT_EQ(Data(0x11), 0xFFu);

  // A breakpoint on the NOP ends the run before it.
  ASSERT_TRUE(O().SetBreakpoint(O().GetCodeMemory(), 0, 3));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 3u);
  EXPECT_EQ(Data(0x10), 0xF0u);  // SHRZ changed nothing
  EXPECT_EQ(O().GetInstructions(), 3u);
  ASSERT_TRUE(O().ReSetBreakpoint(O().GetCodeMemory(), 0, 3));

  // Registers through the host: AL is the low byte of A.
  D.SetReg("O", "A", 0x1234);
  EXPECT_EQ(D.Reg("O", "AL"), 0x34u);

  // The run ends on the unknown word, PC on it.
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 4u);
  EXPECT_EQ(O().GetInstructions(), 4u);
}

}  // namespace
