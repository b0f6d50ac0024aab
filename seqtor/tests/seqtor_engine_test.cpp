// The Seqtor plug-in under the debugger engine: single steps, breakpoints ending runs, the
// instruction pointer the engine reads, and a run the program itself stops.
#include <gtest/gtest.h>

#include "debugger/tests/engine_doubles.h"
#include "seqtor/formsSeqtor.h"

namespace {

using namespace seqtor;

uint32_t Word(uint32_t opcode, uint32_t n, uint32_t flags = 0) { return opcode | n << SeqCountShift | flags; }

struct SeqtorEngine : ::testing::Test {
  EngineDesktop D;

  void SetUp() override {
    fs::copy_file(SEQTOR_PLUGIN, D.Folder + "/Devices/Seqtor.so");
    D.Load({{"S", "Seqtor"}}, "S");
  }
  CProcessor& S() { return D.Cpu("S"); }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    S().GetIP(segment, ip);
    return ip;
  }
  void Wait() {
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
  void LoadCode(const std::vector<uint32_t>& words) {
    dbg::CValueInfo v;
    ASSERT_NE(S().CreateValueInfo(&v, "Code", "Memory", 0, 0, unsigned(words.size()) - 1, 7), nullptr);
    ASSERT_TRUE(S().WriteValue(&v, words.data()));
  }
  // The data cells as the host sees them: one byte of storage per cell.
  uint8_t Cell(unsigned n) {
    dev::CResourceData* data = S().GetResource("Data");
    EXPECT_NE(data, nullptr);
    return data ? static_cast<const uint8_t*>(data->ReadValue)[n] : 0xEE;
  }
};

TEST_F(SeqtorEngine, StepsAndBreakpoints) {
  // 0: INC 8 bits at cell 100; 3: CALL 8; 5: JMP 0; 7: (unused); 8: INC cell 200; 11: RET
  LoadCode({Word(opInc, 1), 100, 8, Word(opCall, 1), 8, Word(opJmp, 1), 0, 0, Word(opInc, 1), 200, 1,
            Word(opRet, 0)});
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 3u);
  EXPECT_EQ(Cell(100), 1);
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), 8u);

  // A breakpoint on the JMP: each run ends before it.
  ASSERT_TRUE(S().SetBreakpoint(S().GetCodeMemory(), 0, 5));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 5u);
  EXPECT_EQ(Cell(200), 1);
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 5u);
  EXPECT_EQ(Cell(100), 0);  // 2 in 8 bits: bit 1 set
  EXPECT_EQ(Cell(101), 1);
  ASSERT_TRUE(S().ReSetBreakpoint(S().GetCodeMemory(), 0, 5));

  // The program's only thread ends (TRET): the run ends with it.
  LoadCode({Word(opTret, 1), 0});
  S().SetIP(0, 0);
  ASSERT_EQ(IP(), 0u);
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), uint32_t(-1));
}

}  // namespace
