// The command lines of the shipped programs and absconv's record dump against its golden
// listing.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "convert/tests/convert_fixture.h"

namespace convtest {
namespace {

using esitest::TempDir;

TEST(ConverterPrograms, UsageTexts) {
  TempDir dir;
  const struct {
    const char* Program;
    std::vector<std::string> Args;
    const char* Usage;
  } cases[] = {
      {"absconv",
       {},
       " absconv.exe file.ABS file.ESI [translator]\n    translators:\n     --keil-8051 (default)\n"
       "    --iar-avr\n\n"},
      {"absconv", {"only.omf"}, nullptr},
      {"objconv", {"only.obj"}, " objconv.exe file.coff file.ESI [translator]\n AVR Studio OBJ to ESI converter\n\n"},
  };
  for (const auto& c : cases) {
    const CExec r = Exec(Dist(c.Program), c.Args, dir.Path());
    EXPECT_EQ(r.Code, 255) << c.Program;  // -1
    if (c.Usage) {
      EXPECT_EQ(r.Output, c.Usage);
    }
    EXPECT_TRUE(dir.List().empty());
  }
}

// in.omf: four bytes at 100h; in.obj: one code word at 0.
void WriteSmallInputs(const TempDir& dir) {
  COmfWriter w;
  w.Content(0x0100, {1, 2, 3, 4}).ModuleEnd("M");
  esitest::WriteFile(dir.File("in.omf"), w.Image);
  esitest::WriteFile(dir.File("in.obj"), AvrObject({{0, 0x0000, 0, 1}}, {"a.asm"}));
}

TEST(ConverterPrograms, TranslatorOptionIsExactAndOnlyAbsconvDumps) {
  TempDir dir;
  WriteSmallInputs(dir);
  const struct {
    const char* Program;
    std::vector<std::string> Args;
    std::uint32_t Start;  // of the one block
    bool Dumped;
  } cases[] = {
      {"absconv", {"in.omf", "out.esi"}, 0x100, false},
      {"absconv", {"in.omf", "out.esi", "--IAR-AVR"}, 0x100, false},
      {"absconv", {"in.omf", "out.esi", "--iar-avr"}, 0x80, false},
      {"absconv", {"in.omf", "out.esi", "--keil-8051", "x"}, 0x100, true},
      {"objconv", {"in.obj", "out.esi", "--keil-8051", "x"}, 0, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.File("out.esi"));
    const CExec r = Exec(Dist(c.Program), c.Args, dir.Path());
    ASSERT_EQ(r.Code, 0) << r.Output;
    EXPECT_EQ(r.Output.find("type = 0x6") != std::string::npos, c.Dumped) << r.Output;
    CEsi esi(dir.File("out.esi"));
    ASSERT_TRUE(esi.Loaded());
    ASSERT_EQ(esi.Code().SectionCount, 1u);
    EXPECT_EQ(esi.Code().Sections[0].Start, c.Start);
  }
}

// The library is bound before the input is looked at: a program without it beside itself
// reports that, even for an input that does not exist.
TEST(ConverterPrograms, MissingLibraryIsReportedFirst) {
  TempDir dir;
  // Every other library of the start folder comes along, so only Esilib.so is missing.
  for (const auto& e : std::filesystem::directory_iterator(TARLIN_DIST_DIR))
    if (e.path().extension() == ".so" && e.path().filename() != "Esilib.so")
      std::filesystem::copy_file(e.path(), dir.File(e.path().filename().string()));
  for (const char* program : {"absconv", "objconv"}) {
    std::filesystem::copy_file(Dist(program), dir.File(program));
    const CExec r = Exec(dir.File(program), {"missing.in", "out.esi"}, dir.Path());
    EXPECT_EQ(r.Code, 1) << program;
    EXPECT_EQ(r.Output, "Esilib.so not found\n") << program;
  }
}

// A FIFO in place of the input is refused at once, never waited on for a writer.
TEST(ConverterPrograms, AFifoInputIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("pipe.in").c_str(), 0600), 0);
  for (const char* program : {"absconv", "objconv"}) {
    const CExec r = Exec(Dist(program), {"pipe.in", "out.esi"}, dir.Path());
    EXPECT_EQ(r.Code, 1) << program;
    EXPECT_NE(r.Output.find("pipe.in"), std::string::npos) << r.Output;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.esi")));
  }
}

// The output never replaces the input, by its own name or another (a link to it); an output
// that is a link to another file replaces the link and leaves that file alone.
TEST(ConverterPrograms, TheOutputNeverReplacesTheInputNorWritesThroughALink) {
  TempDir dir;
  WriteSmallInputs(dir);
  std::filesystem::create_symlink("in.omf", dir.File("omf.esi"));
  std::filesystem::create_symlink("in.obj", dir.File("obj.esi"));
  const struct {
    const char *Program, *Input, *Output;
  } cases[] = {{"absconv", "in.omf", "in.omf"}, {"absconv", "in.omf", "omf.esi"},
               {"objconv", "in.obj", "in.obj"}, {"objconv", "in.obj", "obj.esi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Output);
    const std::vector<std::uint8_t> before = esitest::ReadFile(dir.File(c.Input));
    const CExec r = Exec(Dist(c.Program), {c.Input, c.Output}, dir.Path());
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Output.find("would replace the input"), std::string::npos) << r.Output;
    EXPECT_EQ(esitest::ReadFile(dir.File(c.Input)), before);
  }
  esitest::WriteFile(dir.File("victim.esi"), {1});
  std::filesystem::create_symlink("victim.esi", dir.File("out.esi"));
  const CExec r = Exec(Dist("absconv"), {"in.omf", "out.esi"}, dir.Path());
  ASSERT_EQ(r.Code, 0) << r.Output;
  EXPECT_EQ(esitest::ReadFile(dir.File("victim.esi")), (std::vector<std::uint8_t>{1}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("out.esi")));
  EXPECT_TRUE(CEsi(dir.File("out.esi")).Loaded());
}

// One record of each kind the dump shows in its own form, and some it shows as bytes.
COmfWriter DumpFixture() {
  COmfWriter w;
  w.ModuleHeader("PROG")
      .Scope(0, "PROG")
      .Content(0x0010, {0x02, 0x00, 0x10, 0xE4, 0xF5, 0x22, 0x80, 0xFE, 0x00, 0x01})
      .Types({0x22, 1, 4, 0, 2, 0x28, 0, 2, 2, 0, 0, 0, 0, 32, 0x26, 0, 1, 3})
      .Symbols(0x22, 1, {{"buf", 2, 0x30, 32}, {"p", 2, 0x34, 33}})
      .Symbols(0x12, 0, {{"tmp", 3, 0x40}})
      .Symbols(0x12, 2, {{"?PR?MAIN", 0, 0x10}})
      .Lines({{0x10, 12}, {0x13, 13}})
      .SourcePath("main.c")
      .Record(0x41, {0x41, 0x07})
      .Scope(3, "PROG")
      .ModuleEnd("PROG", 0x05);
  return w;
}

TEST(OmfDump, ListingMatchesTheGoldenFile) {
  TempDir dir;
  const CRun r = ConvertOmf(DumpFixture().Image, dir.Path(), 0, true);
  ASSERT_TRUE(r.Ok) << r.Output;
  const std::string golden = std::string(TARLIN_SOURCE_DIR) + "/convert/tests/golden/dump.txt";
  std::ifstream f(golden, std::ios::binary);
  std::stringstream expected;
  expected << f.rdbuf();
  EXPECT_EQ(r.Output, expected.str());
  if (r.Output != expected.str()) {
    const std::string actual = std::string(TARLIN_BINARY_DIR) + "/convert_dump.txt";
    std::ofstream(actual, std::ios::binary) << r.Output;
    ADD_FAILURE() << "the listing made now is in " << actual;
  }
}

}  // namespace
}  // namespace convtest
