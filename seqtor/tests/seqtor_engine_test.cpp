// The Seqtor plug-in under the debugger engine: single steps, breakpoints ending runs, the
// instruction pointer the engine reads, and a run the program itself stops.
#include <gtest/gtest.h>

#include <cstring>

#include "debugger/tests/engine_doubles.h"
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqimages.h"
#include "tools/dev/testsupport/childprocess.h"

#include <cstdlib>
#include <fstream>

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
  LoadCode({Word(opInc, 1), 100, 8, Word(opCall, 1), 8, Word(opJmp, 1), 0, 0, Word(opInc, 1), 200, 1, Word(opRet, 0)});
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

// A program assembled with AsmSeqtor and post-linked, its images loaded into the plug-in's
// memories, stepped and stopped at a breakpoint by the engine.
TEST_F(SeqtorEngine, AssembledProgramUnderTheEngine) {
  const std::string dist = TARLIN_DIST_DIR;
  for (const char* need : {"/asmcmd", "/linkcmd", "/AsmSeqtor.so"})
    if (!fs::exists(dist + need)) GTEST_SKIP() << need << " is not built";
  const std::string dir = D.Folder + "/prog";
  fs::create_directories(dir);
  std::ofstream(dir + "/p.asm") << "reg a 8\nreg n 8\nstart: mov #3, n\nloop: add a, #2\n dec n\n jnz n, loop\n"
                                   "done: jmp done\n";
  testsupport::ChildOptions inDir;
  inDir.Folder = dir;
  inDir.DiscardOutput = true;
  ASSERT_TRUE(
      testsupport::RunChild({dist + "/asmcmd", "-L" + dist + "/AsmSeqtor.so", "p.asm"}, inDir).Ok() &&
      testsupport::RunChild({dist + "/linkcmd", "-Pp.esi", "-A" + dist + "/AsmSeqtor.so", "p.obj"}, inDir).Ok());
  std::vector<uint8_t> code(SeqImageBytes, 0), data(SeqImageBytes, 0);
  ASSERT_TRUE(ReadHexFile(dir + "/p.asm", ".hex", code.data()));
  ASSERT_TRUE(ReadHexFile(dir + "/p.asm", ".dat", data.data()));
  std::vector<uint32_t> words(64);
  std::memcpy(words.data(), code.data(), words.size() * 4);
  LoadCode(words);
  uint8_t* cells = static_cast<uint8_t*>(S().GetResource("Data")->WriteValue);
  std::memcpy(cells, data.data(), data.size());

  // mov #3, n (5 words) | loop: add a, #2 (5) | dec n (3) | jnz n, loop (4) | done: jmp done
  const uint32_t loop = 5, done = 17, cellA = words[loop + 1];
  D.Tree().Trace();
  Wait();
  EXPECT_EQ(IP(), loop);
  ASSERT_TRUE(S().SetBreakpoint(S().GetCodeMemory(), 0, done));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), done);
  uint32_t a = 0;
  for (int i = 0; i < 8; i++) a |= uint32_t(cells[cellA + i]) << i;
  EXPECT_EQ(a, 6u);
}

}  // namespace
