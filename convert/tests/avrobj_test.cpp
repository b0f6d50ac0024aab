// objconv against avra's object files and against object files written here.
#include <fstream>

#include "convert/tests/convert_fixture.h"

namespace convtest {
namespace {

using esitest::TempDir;
using LineList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The shipped objconv is checked against a second output of the same assembly: avra writes both
// prog.obj and prog.hex, and srec_cat reads the latter, so the expected bytes do not come from
// this project's own code.
TEST(AvrOracle, AvraObjectCodeWordsEqualItsHex) {
  if (!HaveTool("avra") || !HaveTool("srec_cat")) GTEST_SKIP() << "avra or srec_cat is not installed";
  TempDir dir;
  std::ofstream(dir.File("prog.asm")) << ".device ATtiny2313\n.include \"delay.inc\"\nstart: ldi r16, 5\n"
                                      << "\tmov r1, r16\n\trcall delay\n\trjmp start\n.org 0x40\n\tnop\n\tret\n";
  std::ofstream(dir.File("delay.inc")) << "delay:\tdec r16\n\tbrne delay\n\tret\n";
  ASSERT_EQ(Exec("avra", {"prog.asm"}, dir.Path()).Code, 0);
  const CExec run = Exec(Dist("objconv"), {"prog.obj", "prog.esi"}, dir.Path());
  ASSERT_EQ(run.Code, 0) << run.Output;
  CEsi esi(dir.File("prog.esi"));
  ASSERT_TRUE(esi.Loaded());
  EXPECT_EQ(esi.Memory("%DefaultCodeMemory")->UnitBits, 16u);
  // CodeBytes(2) turns word addresses into byte addresses, as Intel HEX counts them: the nop at
  // word 0x40 is compared at bytes 0x80 and 0x81. Comparing whole maps also catches a byte present
  // on one side only.
  EXPECT_EQ(esi.CodeBytes(2), HexBytes("prog.hex", dir.Path()));
  EXPECT_EQ(esi.Code().SectionCount, 2u);  // the .org starts a second block

  // One area and one dependency list per source file; every line in one of them.
  const esi::CDependenceInfo* root = esi.Root();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->Count, 2u);
  EXPECT_STREQ(root->Children[0].Name, "prog.asm");
  EXPECT_STREQ(root->Children[1].Name, "delay.inc");
  const esi::CSegmentInfo& code = esi.Code();
  // Three instructions of delay.inc and six of prog.asm; the directives add no line.
  ASSERT_EQ(code.LineCount, 9u);
  EXPECT_STREQ(code.Lines[0].Area->Name, "delay.inc");  // the include comes first
  EXPECT_EQ(code.Lines[0].Line, 1u);
  EXPECT_STREQ(code.Lines[3].Area->Name, "prog.asm");
  EXPECT_EQ(code.Lines[3].Line, 3u);
}

TEST(AvrRecords, BlocksLinesAndByteOrder) {
  TempDir dir;
  const CRun r = ConvertAvr(AvrObject({{0, 0x940C, 0, 1},
                                       {1, 0x0010, 0, 1},
                                       {2, 0xE005, 1, 7},
                                       {10, 0x0000, 1, 8},
                                       {10, 0x9508, 0, 9},    // the same address again
                                       {11, 0xCFFF, 5, 10}},  // a file the table does not have
                                      {"a.asm", "b.inc"}),
                            dir.Path());
  ASSERT_TRUE(r.Ok) << r.Output;
  CEsi esi(r.EsiPath);
  ASSERT_TRUE(esi.Loaded());
  const esi::CSegmentInfo& code = esi.Code();
  ASSERT_EQ(code.SectionCount, 3u);
  // Start and Words count 16-bit words, Data holds bytes with the low one first, so 0x940C becomes
  // 0C 94. A block ends where the next address is not the last plus one: after 2 comes 10, and the
  // second 10 opens a block of its own.
  const struct {
    std::uint32_t Start, Words;
    Bytes Data;
  } blocks[] = {{0, 3, {0x0C, 0x94, 0x10, 0x00, 0x05, 0xE0}}, {10, 1, {0x00, 0x00}}, {10, 2, {0x08, 0x95, 0xFF, 0xCF}}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(code.Sections[i].Start, blocks[i].Start) << i;
    ASSERT_EQ(code.Sections[i].Size, blocks[i].Words) << i;
    EXPECT_EQ(Bytes(code.Sections[i].Data, code.Sections[i].Data + 2 * blocks[i].Words), blocks[i].Data) << i;
  }
  EXPECT_EQ(esi.Lines(), (LineList{{0, 1}, {1, 1}, {2, 7}, {10, 9}, {11, 10}}));
  EXPECT_STREQ(code.Lines[2].Area->Name, "b.inc");
  EXPECT_STREQ(code.Lines[3].Area->Name, "a.asm");
  // File index 5 is past the two names, so the line is kept without an area and the root still
  // lists two files.
  EXPECT_EQ(code.Lines[4].Area, nullptr);
  const esi::CDependenceInfo* root = esi.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Count, 2u);
}

TEST(AvrRecords, SecondTranslatorDropsARepeatedLineOfTheSameFile) {
  const std::vector<CAvrRecord> records{{0, 1, 0, 4}, {1, 2, 0, 4}, {2, 3, 1, 4}};
  const struct {
    int Translator;
    LineList Lines;
  } cases[] = {{0, {{0, 4}, {1, 4}, {2, 4}}}, {1, {{0, 4}, {2, 4}}}};
  for (const auto& c : cases) {
    TempDir dir;
    const CRun r = ConvertAvr(AvrObject(records, {"a.asm", "b.asm"}), dir.Path(), c.Translator);
    ASSERT_TRUE(r.Ok) << r.Output;
    EXPECT_EQ(CEsi(r.EsiPath).Lines(), c.Lines) << c.Translator;
  }
}

}  // namespace
}  // namespace convtest
