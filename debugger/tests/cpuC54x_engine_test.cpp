// The CpuC54x plug-in under the debugger engine: a program that copies I/O ports, single
// steps, a breakpoint ending a run, and a run that ends on an unknown word.
#include <gtest/gtest.h>

#include "engine_doubles.h"

namespace {

struct CpuC54xEngine : ::testing::Test {
  EngineDesktop D;

  void SetUp() override { D.Load({{"D", "CpuC54x"}}, "D"); }
  CProcessor& P() { return D.Cpu("D"); }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    P().GetIP(segment, ip);
    return ip;
  }
  void Wait() {
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
  void Words(const char* memory, unsigned at, std::vector<std::uint16_t> words) {
    dbg::CValueInfo v;
    ASSERT_NE(P().CreateValueInfo(&v, memory, "Memory", at, 0, at + unsigned(words.size()) - 1, 15), nullptr);
    ASSERT_TRUE(P().WriteValue(&v, words.data()));
  }
  std::uint32_t Word(const char* memory, unsigned at) {
    dbg::CValueInfo v;
    EXPECT_NE(P().CreateValueInfo(&v, memory, "Memory", at, 0, at, 15), nullptr);
    std::uint32_t x = 0;
    P().ReadValue(&v, &x);
    return x & 0xFFFF;
  }
};

TEST_F(CpuC54xEngine, PortsStepsBreakpointsAndTheUnknownWord) {
  // 0: portr 10h, 60h ; 2: st #0FFh, 61h ; 4: cmpm 60h, #1234h ; 6: bc 10, tc
  // 8: portw 61h, 20h ; 10: portw 60h, 21h ; 12: an unknown word
  Words("Program memory", 0,
        {0x7460, 0x0010, 0x7661, 0x00FF, 0x6060, 0x1234, 0xF834, 0x000A, 0x7561, 0x0020, 0x7560, 0x0021, 0xF073});
  Words("I/O memory", 0x10, {0x1234});
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 2u);
  EXPECT_EQ(Word("Data memory", 0x60), 0x1234u);
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 4u);

  // A breakpoint on the branch: the run ends before it, TC set by the compare.
  ASSERT_TRUE(P().SetBreakpoint(P().GetCodeMemory(), 0, 6));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 6u);
  EXPECT_EQ(D.Reg("D", "ST0") & 0x1000, 0x1000u);
  ASSERT_TRUE(P().ReSetBreakpoint(P().GetCodeMemory(), 0, 6));

  // The branch skips the first PORTW; the unknown word ends the run with PC on it.
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 12u);
  EXPECT_EQ(Word("I/O memory", 0x20), 0u);
  EXPECT_EQ(Word("I/O memory", 0x21), 0x1234u);
  EXPECT_EQ(P().GetInstructions(), 5u);
}

}  // namespace
