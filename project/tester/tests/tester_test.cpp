/*
 * Runs CTester against a fake target that adds two one-byte variables, and checks the report it
 * writes to disk. The fixture makes a temporary folder, gives the fake its variables and program,
 * and builds test descriptions as lines of text: Describe puts a header before the blocks made by
 * Test. A test then calls Verify with the folder and reads the result back through Report.
 * Switches on the fake, such as Endless or Stops, must be set before Verify. The last tests check
 * the text and file-reading helpers without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "project/tester/tester.h"
#include "project/tester/testertexts.h"
#include "project/tester/tests/fake_target.h"

namespace fs = std::filesystem;

namespace {
// Binary mode keeps the \r\n line ends that the expected reports spell out. A file that is not
// there reads as an empty string, just like an empty one, so tests for "no file" ask fs::exists
// instead.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// a and b start at 0; the program adds them into the 2-byte sum; buf is an 8-byte array.
class TesterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/tester_XXXXXX";
    Dir = mkdtemp(name);
    // The flag marks an array, which may be given fewer bytes than it holds. The 0xEE filler makes
    // bytes of buf that a test did not write recognisable in ValueSizes.
    Cpu.Initial = {{"a", {{0}, false}},
                   {"b", {{0}, false}},
                   {"sum", {{0, 0}, false}},
                   {"buf", {std::vector<std::uint8_t>(8, 0xEE), true}}};
    // The sum is stored low byte first: 200 + 100 = 300 = 0x12C gives 2C, then 01.
    Cpu.Program = [](CFakeTarget& t) {
      const unsigned s = t.Byte("a", 0) + t.Byte("b", 0);
      t.Byte("sum", 0) = std::uint8_t(s);
      t.Byte("sum", 1) = std::uint8_t(s >> 8);
    };
    Cpu.ReLoad();
    // Cleared after the fixture's own load, so that a test counts only the loads made by Verify.
    Cpu.Loads = 0;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Builds one block: the name, the options, an empty line, then labels, parameters and results,
  // each group closed by an empty line. A group without entries still adds its empty line, because
  // only the position tells the groups apart. With the four standard options and a single result
  // the block has 10 lines.
  static std::vector<std::string> Test(const std::string& name, const std::vector<std::string>& options,
                                       const std::vector<std::string>& labels,
                                       const std::vector<std::string>& parameters,
                                       const std::vector<std::string>& results) {
    std::vector<std::string> out{name};
    out.insert(out.end(), options.begin(), options.end());
    out.emplace_back();
    for (const auto* g : {&labels, &parameters, &results}) {
      out.insert(out.end(), g->begin(), g->end());
      out.emplace_back();
    }
    return out;
  }
  // " = " switches a line on and " - " switches it off while its value stays in the text: "Offset
  // - 0" sets no offset, "Offset = 0x40" does. The defaults therefore give a test neither a cycle
  // limit nor an offset.
  static std::vector<std::string> Options(const std::string& cycles = "Cycles - 0",
                                          const std::string& check = "CheckCycles - false") {
    return {cycles, check, "Segment = 0", "Offset - 0"};
  }
  // Replaces the whole description, so a test can call it again for another run with the same
  // tester. An empty header still leaves the empty line that separates it from the tests.
  void Describe(std::vector<std::string> header, const std::vector<std::vector<std::string>>& tests) {
    Tester.TestsDescribe = std::move(header);
    Tester.TestsDescribe.emplace_back();
    for (const auto& t : tests) Tester.TestsDescribe.insert(Tester.TestsDescribe.end(), t.begin(), t.end());
  }
  std::string Report(const std::string& name = "Report.txt") { return ReadAll(Dir / name); }

  fs::path Dir;
  CFakeTarget Cpu;
  // Tester is built on Cpu and so is declared after it: members are constructed in this order and
  // destroyed in reverse.
  CTester Tester{Cpu};
};

// Without StopOnError all six blocks are run, and each adds one line to the report. In [wrong] the
// sum 300 is right, but a still holds 200 (hex C8) where 201 is expected, so the second result is
// the one named. A name without brackets gets them in the report.
TEST_F(TesterRun, ReportOfPassingAndFailingChecks) {
  Describe({"Report = out.txt", "StopOnError = false"},
           {Test("[add]", Options(), {"a dec: 0", "b dec: 0"}, {"a dec: 5", "b dec: 7"}, {"sum dec[2]: 12"}),
            Test("[wrong]", Options(), {}, {"a dec: 200", "b dec: 100"}, {"sum dec[2]: 300", "a dec: 201"}),
            Test("unbracketed name", Options(), {}, {"a dec: 1"}, {"sum hex[2]: 0001"}),
            Test("[undeclared]", Options(), {}, {"nothing dec: 1"}, {"sum dec[2]: 1"}),
            Test("[no results]", Options(), {}, {}, {}),
            Test("[label]", Options(), {"sum dec[2]: 9"}, {}, {"sum dec[2]: 0"})});
  // A stale report from an earlier run is replaced, not appended to.
  std::ofstream(Dir / "out.txt") << "old line\r\n";
  EXPECT_FALSE(Tester.Verify(false, Dir.string()));
  EXPECT_EQ(Report("out.txt"),
            "[add]: Test passed.\r\n"
            "[wrong]: Test failed: a dec: 201.\r\n"
            "[unbracketed name]: Test passed.\r\n"
            "[undeclared]: Variable nothing is not declared.\r\n"
            "[no results]: The test has no results to check.\r\n"
            "[label]: Label mismatch: sum dec[2]: 9.\r\n");
  EXPECT_EQ(Tester.Passes, 2);
  EXPECT_EQ(Tester.Failures, 4);
  // The failures as the window tells them: a value that differs is followed by what was
  // found there instead, byte by byte.
  ASSERT_EQ(Tester.Errors.size(), 4u);
  EXPECT_EQ(Tester.Errors[0], "[wrong]: Test failed: a dec: 201, found hex: C8.");
  EXPECT_EQ(Tester.Errors[1], "[undeclared]: Variable nothing is not declared.");
  EXPECT_EQ(Tester.Errors[2], "[no results]: The test has no results to check.");
  // A label holds random bytes until the program sets it.
  EXPECT_EQ(Tester.Errors[3].rfind("[label]: Label mismatch: sum dec[2]: 9, found hex: ", 0), 0u) << Tester.Errors[3];
  EXPECT_FALSE(Cpu.Batch);  // batch mode is left at the end
  // One change switches batch mode on and one switches it off, for the whole run and not for each
  // of the six tests.
  EXPECT_EQ(Cpu.BatchChanges, 2);
}

// The header does not name StopOnError. The first test finds 1 instead of 2; the second would pass
// with 1, so its missing line and the single load show that it was not started.
TEST_F(TesterRun, StopOnErrorEndsTheRunAndIsTheDefault) {
  Describe({"Report = out.txt"}, {Test("[first]", Options(), {}, {"a dec: 1"}, {"sum dec[2]: 2"}),
                                  Test("[second]", Options(), {}, {"a dec: 1"}, {"sum dec[2]: 1"})});
  EXPECT_FALSE(Tester.Verify(false, Dir.string()));
  EXPECT_EQ(Report("out.txt"), "[first]: Test failed: sum dec[2]: 2.\r\n");
  EXPECT_EQ(Cpu.Loads, 1);
}

// The " - " in the Report line switches the file off, while Verify still returns the outcome: a
// and b are 0, so the sum is 0.
TEST_F(TesterRun, ReportSwitchedOffWritesNoFile) {
  Describe({"Report - out.txt"}, {Test("[t]", Options(), {}, {}, {"sum dec[2]: 0"})});
  EXPECT_TRUE(Tester.Verify(false, Dir.string()));
  EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

// A description whose last line is not empty gains the empty line; batch mode skips the
// header and always writes Report.txt beside the base folder.
TEST_F(TesterRun, BatchModeWritesReportTxtAndIgnoresTheHeader) {
  Describe({"Report - out.txt", "StopOnError = true"}, {Test("[one]", Options(), {}, {"a dec: 2"}, {"sum dec[2]: 3"}),
                                                        Test("[two]", Options(), {}, {"b dec: 4"}, {"sum dec[2]: 4"})});
  // Takes away the empty line that Test put at the end of [two], so that Verify has to add it
  // again.
  Tester.TestsDescribe.pop_back();
  EXPECT_FALSE(Tester.Verify(true, Dir.string()));
  EXPECT_TRUE(Tester.TestsDescribe.back().empty());
  // [two] would pass with 4, so its missing line shows that a batch run also ends at the first
  // failure.
  EXPECT_EQ(Report(), "[one]: Test failed: sum dec[2]: 3.\r\n");
  EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

// In batch mode every run is bounded: a program that never stops fails at the limit of at
// least a million cycles, even when its test switched the limit off.
TEST_F(TesterRun, CycleLimitBoundsEveryUnattendedRun) {
  Cpu.Endless = true;
  Describe({}, {Test("[endless]", Options(), {}, {}, {"sum dec[2]: 0"})});
  EXPECT_FALSE(Tester.Verify(true, Dir.string()));
  EXPECT_EQ(Report(), "[endless]: The cycle limit was reached.\r\n");
  // The count has to pass the limit but may overshoot it by up to 250000 cycles, so the exact
  // stopping point is left open.
  EXPECT_GT(Cpu.CycleCount, 1000000u);
  EXPECT_LE(Cpu.CycleCount, 1000000u + 250000u);
}

// The same endless program is run under the same Cycles line. With the check on, reaching the
// limit is the failure; with it off, the run still ends and the results decide, and 0 + 0 = 0
// passes.
TEST_F(TesterRun, CycleLimitWithAndWithoutCheck) {
  Cpu.Endless = true;
  Describe({"Report = r.txt", "StopOnError = false"},
           {Test("[checked]", Options("Cycles = 100", "CheckCycles = true"), {}, {}, {"sum dec[2]: 0"}),
            Test("[unchecked]", Options("Cycles = 100", "CheckCycles = false"), {}, {}, {"sum dec[2]: 0"})});
  EXPECT_FALSE(Tester.Verify(false, Dir.string()));
  EXPECT_EQ(Report("r.txt"), "[checked]: The cycle limit was reached.\r\n[unchecked]: Test passed.\r\n");
}

// With no stop points in the fake, the first block has nothing to end it and is refused with a
// message. The second differs only in its offset, which is enough of an end, and the fake is told
// to run to 0x40.
TEST_F(TesterRun, NoWayToStopAndRunToOffset) {
  Cpu.Stops = 0;
  Describe({"Report = r.txt", "StopOnError = false"},
           {Test("[no stop]", Options(), {}, {}, {"sum dec[2]: 0"}),
            Test("[to offset]", {"Cycles - 0", "CheckCycles - false", "Segment = 0", "Offset = 0x40"}, {}, {},
                 {"sum dec[2]: 0"})});
  EXPECT_FALSE(Tester.Verify(false, Dir.string()));
  EXPECT_EQ(Report("r.txt"),
            "[no stop]: The test can only end by failing: no stop point, no offset and no cycle limit to end it.\r\n"
            "[to offset]: Test passed.\r\n");
  EXPECT_EQ(Cpu.RunToOffset, 0x40u);
}

TEST_F(TesterRun, BuildLoadAndRunFailures) {
  const fs::path source = Dir / "prog.asm";
  std::ofstream(source) << "  mov a,#1\r\n  bad operand\r\n";
  // arrange puts one kind of failure into a fresh fake, report is the exact file expected from it,
  // and what names the case when a check fails.
  struct Case {
    const char* what;
    std::function<void(CFakeTarget&)> arrange;
    std::string report;
  } cases[] = {
      {"build error with a source line",
       [&](CFakeTarget& t) {
         t.Errors = 1;
         // The report takes the part after the first ": " of the first message, without its
         // closing full stop, and leaves the "Errors: 1" line out.
         t.Messages = {"[Error] prog.asm: unknown instruction.", "Errors: 1"};
         t.ErrorFile = source.string();
         t.ErrorLine = 2;
       },
       "[t]: Build error: unknown instruction (line 2):   bad operand.\r\n"},
      {"translator timed out",
       [](CFakeTarget& t) {
         // No error count is set here and the message even says "Errors: 0"; the timeout alone has
         // to make the build fail.
         t.TimedOut = true;
         t.Messages = {"asm: did not end in time", "Errors: 0"};
       },
       "[t]: Build error: did not end in time.\r\n"},
      // clang-format off
      {"not loaded", [](CFakeTarget& t) { t.Loaded = false; t.Messages = {"Loader: file prog.hex not found"}; },
       "[t]: Could not load the debugger: file prog.hex not found.\r\n"},
      {"device error", [](CFakeTarget& t) { t.RunError = true; t.Messages = {"Uart: overrun"}; },
       // clang-format on
       "[t]: Program run error: overrun.\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own fake and tester, because a flag left over from one case would fail
    // the next for the wrong reason.
    CFakeTarget cpu;
    cpu.Initial = Cpu.Initial;
    cpu.ReLoad();
    // Arranged after the load, so that the flags and messages are in place when Verify starts.
    c.arrange(cpu);
    CTester tester(cpu);
    tester.TestsDescribe = {"Report = r.txt", ""};
    const auto t = Test("[t]", Options(), {}, {}, {"sum dec[2]: 0"});
    tester.TestsDescribe.insert(tester.TestsDescribe.end(), t.begin(), t.end());
    EXPECT_FALSE(tester.Verify(false, Dir.string())) << c.what;
    EXPECT_EQ(Report("r.txt"), c.report) << c.what;
  }
}

// Values are bounded by their objects: a variable takes exactly its size, an array up to
// its size, and only the bytes given are written and compared.
TEST_F(TesterRun, ValueSizes) {
  // A value without a count in brackets is one byte for dec, so "sum dec: 1" does not fit the
  // two-byte sum, while dec[2] does. For hex the bytes listed are counted. In the last case the
  // fourth byte of buf is still EE, so asking for 00 there fails.
  struct Case {
    std::string parameter, result, report;
  } cases[] = {
      {"sum dec: 1", "sum dec[2]: 1", "[t]: The variable sum must have 1 byte.\r\n"},
      {"sum hex: 01 02 03", "sum dec[2]: 1", "[t]: The variable sum must have 3 bytes.\r\n"},
      {"buf hex: 01 02 03 04 05 06 07 08 09", "sum dec[2]: 0", "[t]: The array buf must have at least 9 bytes.\r\n"},
      {"a dec: " + std::string(5000, '1'), "sum dec[2]: 0", "[t]: The value of a is too long.\r\n"},
      {"buf hex: 11 22 33", "buf hex: 11 22 33", "[t]: Test passed.\r\n"},
      {"buf hex: 11 22 33", "buf hex: 11 22 33 EE EE EE EE EE", "[t]: Test passed.\r\n"},
      {"buf hex: 11 22 33", "buf hex: 11 22 33 00", "[t]: Test failed: buf hex: 11 22 33 00.\r\n"},
  };
  for (const Case& c : cases) {
    Describe({"Report = r.txt"}, {Test("[t]", Options(), {}, {c.parameter}, {c.result})});
    // The returned value is not checked, since the cases mix passes and failures; the report tells
    // them apart.
    Tester.Verify(false, Dir.string());
    EXPECT_EQ(Report("r.txt"), c.report) << c.parameter;
  }
}

// Labels are overwritten with other bytes before the reload, so a program that does not
// set its start values is caught.
TEST_F(TesterRun, LabelsAreScrambledBeforeTheReload) {
  // Without a start value the reload does not restore a. It was 0 from SetUp, so the label "a dec:
  // 0" would match by chance if the tester did not change the byte first.
  Cpu.Initial.erase("a");
  Describe({"Report = r.txt"}, {Test("[t]", Options(), {"a dec: 0"}, {}, {"sum dec[2]: 0"})});
  EXPECT_FALSE(Tester.Verify(false, Dir.string()));
  EXPECT_EQ(Report("r.txt"), "[t]: Label mismatch: a dec: 0.\r\n");
}

// An empty description is a failure with its own message, and in batch mode it goes to Report.txt.
// With Statistics on, a test without results passes, whereas the same block fails when they are
// off.
TEST_F(TesterRun, EmptyDescriptionAndStatistics) {
  Tester.TestsDescribe.clear();
  EXPECT_FALSE(Tester.Verify(true, Dir.string()));
  EXPECT_EQ(Report(), "The test description is empty.\r\n");

  Describe({"Report = r.txt", "Statistics = true"}, {Test("[stats]", Options(), {}, {}, {})});
  EXPECT_TRUE(Tester.Verify(false, Dir.string()));
  const std::string report = Report("r.txt");
  // The measured time differs from run to run, so only its label is compared.
  EXPECT_EQ(report.find("[stats]: Real time: "), 0u) << report;
  EXPECT_NE(report.find("cycles: 500, instructions: 250, "), std::string::npos) << report;
  EXPECT_NE(report.find("simulated time: 0.000042 s"), std::string::npos) << report;
  // 23 is the length of the expected last line, including \r\n.
  EXPECT_EQ(report.substr(report.size() - 23), "[stats]: Test passed.\r\n");
}

// The texts come from the language's table; Russian has its own plural ending.
TEST_F(TesterRun, TextsFromTheLanguageTable) {
  // Starts from the full default table, so the entries not replaced below keep a text.
  Tester.TestMessages = DefaultTestMessages();
  Tester.TestMessages[testmsg::TestFailed] = "Тест не прошел";
  Tester.TestMessages[testmsg::VariableSize] = "Размерность переменной %s должна быть %d байт";
  Tester.TestMessages[testmsg::PluralEnding] = "а";
  Describe({"Report = r.txt", "StopOnError = false"},
           {Test("[a]", Options(), {}, {}, {"sum dec[2]: 5"}), Test("[b]", Options(), {}, {"sum hex: 1 2 3"}, {})});
  // Three bytes take the ending "а" and become "байта". [b] has no results either, but the wrong
  // size of its parameter is what gets reported.
  Tester.Verify(false, Dir.string());
  EXPECT_EQ(Report("r.txt"),
            "[a]: Тест не прошел: sum dec[2]: 5.\r\n[b]: Размерность переменной sum должна быть 3 байта.\r\n");
}

// The option lines are read by name, so a test may give them in any number and order; its
// labels start after the empty line that ends them, not at a fixed distance from the name.
TEST_F(TesterRun, LabelsFollowTheOptionLinesWhateverTheirNumber) {
  // [three] has no Segment line and [five] gives it twice. If labels were looked for four lines
  // below the name, both blocks would be read wrongly.
  Describe({"Report = r.txt", "StopOnError = false"},
           {Test("[three]", {"Offset - 0", "Cycles - 0", "CheckCycles - false"}, {}, {"a dec: 5", "b dec: 7"},
                 {"sum dec[2]: 12"}),
            Test("[five]", {"Segment = 0", "Cycles = 100", "CheckCycles = true", "Offset - 0", "Segment = 0"},
                 {"a dec: 0"}, {"a dec: 1"}, {"sum dec[2]: 1"})});
  Tester.Verify(false, Dir.string());
  EXPECT_EQ(Report("r.txt"), "[three]: Test passed.\r\n[five]: Test passed.\r\n");
  // The options are those of the test: an endless program stops at its own limit.
  Cpu.Endless = true;
  Describe({"Report = r.txt"},
           {Test("[endless]", {"CheckCycles = true", "Cycles = 100"}, {}, {"a dec: 1"}, {"sum dec[2]: 1"})});
  EXPECT_FALSE(Tester.Verify(false, Dir.string()));
  EXPECT_EQ(Report("r.txt"), "[endless]: The cycle limit was reached.\r\n");
  // Cycles counts thousands: 100 stands for a limit of 100000 cycles, with the same room for
  // overshoot as in the batch test.
  EXPECT_GT(Cpu.CycleCount, 100000u);
  EXPECT_LE(Cpu.CycleCount, 100000u + 250000u);
}

// The format comes from a replaceable text, so it must hold exactly eight floating-point
// conversions to match the eight values. A %s or too few conversions give an empty string; %% is
// not counted and prints one percent sign.
TEST(TesterHelpers, StatisticsFormatIsChecked) {
  const double v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(FormatStatistics("%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f%%", v), "1 2 3 4 5 6 7 8%");
  EXPECT_EQ(FormatStatistics("%s %f %f %f %f %f %f %f", v), "");
  EXPECT_EQ(FormatStatistics("%f %f", v), "");
  // Only the first ": " splits the message, so later ones stay in the part returned.
  EXPECT_EQ(MessagePart("a: b: c"), "b: c");
  EXPECT_EQ(MessagePart("no part"), "");
}

TEST(TesterHelpers, ReadFileLine) {
  const fs::path f = fs::temp_directory_path() / "tester_readline.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is read.
  std::ofstream(f, std::ios::binary) << "one\r\ntwo\n" << std::string(1100, 'x') << "\nfour\n";
  EXPECT_EQ(CTester::ReadFileLine(f.string(), 2), "two");
  EXPECT_EQ(CTester::ReadFileLine(f.string(), 4), "");
  EXPECT_EQ(CTester::ReadFileLine(f.string(), 9), "");
  EXPECT_EQ(CTester::ReadFileLine((f.string() + ".none"), 1), "");
  fs::remove(f);
}
}  // namespace
