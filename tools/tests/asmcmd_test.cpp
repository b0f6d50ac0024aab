/*
 * Runs the built asmcmd program as a child process in a fresh folder per test and checks three
 * results against each other: console text, exit status and the binary message file. Most tests
 * load a stub plug-in through -L, so the sources are scripts: a "msg" line gives kind, line,
 * column and text of one message, and "fail" makes the call fail without a message. Passing
 * -Rcall.txt has the stub record its arguments in call.txt, so a missing call.txt shows that the
 * plug-in was not called.
 */
#include <string>
#include <vector>

#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class Asmcmd : public ScratchTest {
 protected:
  // The program path must come first in the argument list. The vector is taken by value, so the
  // insertion leaves the caller's copy unchanged and a test may run the same list twice. Relative
  // names resolve in dir_, the child's folder.
  RunResult Asm(std::vector<std::string> args) {
    args.insert(args.begin(), Dist("asmcmd"));
    return RunProgram(args, dir_);
  }
  std::string PluginOption() const { return "-L" + Stub("StubAssembler.so"); }
};

}  // namespace

// A position is printed here only when line and column are both positive: 12,5 gives "Error at
// [12, 5]", while 0,4 and -1,-1 and 2,0 give a plain "Error". The message file keeps the numbers
// unchanged in all of these cases.
TEST_F(Asmcmd, PrintsEachMessageAndWritesTheMessageFile) {
  WriteFile(dir_ / "prog.asm",
            "msg 1 12 5 Syntax error\n"
            "msg 0 3 7 Operand 300 not in range [0..255]\n"
            "msg 1 0 4 no line\n"
            "msg 1 -1 -1 Can't load library /x/Esilib.so\n"
            "msg 1 2 0 \n"
            "msg 1 9 1 Ошибка синтаксиса\n");
  // Old content makes the exact comparison below fail if a run appends to the file instead of
  // replacing it.
  WriteFile(dir_ / "prog.err", "stale contents of an earlier run");
  const RunResult r = Asm({PluginOption(), "prog.asm"});
  EXPECT_EQ(StripElapsed(r.out),
            "Asmcore : prog.asm\n"
            "Error at [12, 5] : Syntax error\n"
            "Warning at [3, 7] : Operand 300 not in range [0..255]\n"
            "Error : no line\n"
            "Error : Can't load library /x/Esilib.so\n"
            "Error : \n"
            "Error at [9, 1] : Ошибка синтаксиса\n"
            "5 Errors 1 Warnings (T sec)\n");
  EXPECT_EQ(r.status, 255);
  // Errors carry kind byte 1, warnings 2; positions are kept as received.
  const std::string expected = Record(12, 5, 1, "Syntax error") + Record(3, 7, 2, "Operand 300 not in range [0..255]") +
                               Record(0, 4, 1, "no line") + Record(-1, -1, 1, "Can't load library /x/Esilib.so") +
                               Record(2, 0, 1, "") + Record(9, 1, 1, "Ошибка синтаксиса");
  EXPECT_EQ(ReadFile(dir_ / "prog.err"), expected);
  // An empty text still costs 10 bytes: 4 for the line, 4 for the column, 1 for the kind and 1 for
  // the closing zero.
  EXPECT_EQ(Record(2, 0, 1, "").size(), 10u);
}

// Options and sources are mixed on the command line, yet the stub receives the options first and
// then one source. -L, -E and -Ex are absent from its record, so argc=3 is -Dfoo, -Rcall.txt and
// b.asm.
TEST_F(Asmcmd, PassesOptionsThenInputsAndRemovesAnEmptyMessageFile) {
  WriteFile(dir_ / "a.asm", "");
  WriteFile(dir_ / "b.asm", "");
  // The first source names the message file. With no message to store, this old one has to
  // disappear rather than survive as a false result.
  WriteFile(dir_ / "a.err", "old");
  const RunResult r = Asm({PluginOption(), "a.asm", "-Dfoo", "b.asm", "-E", "-Ex", "-Rcall.txt"});
  EXPECT_EQ(StripElapsed(r.out), "Asmcore : a.asm b.asm\nDone (T sec)\n");
  EXPECT_EQ(r.status, 0);
  // One call per source, each with every passed-on option; the record holds the last one.
  EXPECT_EQ(ReadFile(dir_ / "call.txt"), "argc=3\nitem=-Dfoo\nitem=-Rcall.txt\nitem=b.asm\ndirectory=" +
                                             std::string(TOOL_STUB_DIR) + "/\nlanguage=English\nreserved=0,0\n");
  EXPECT_FALSE(fs::exists(dir_ / "a.err"));
}

// The first -L names a library that does not exist, so the run can succeed only if the second
// replaces it and loses its literal quotes.
TEST_F(Asmcmd, QuotedPluginPathAndLastOptionWins) {
  WriteFile(dir_ / "x.asm", "msg 0 1 1 w\n");
  std::string quoted = "-L\"";
  quoted.append(Stub("StubAssembler.so")).append("\"");
  const RunResult r = Asm({"-L/nowhere/none.so", quoted, "x.asm", "-Rcall.txt"});
  EXPECT_EQ(r.status, 0);  // a warning alone is no failure
  EXPECT_NE(ReadFile(dir_ / "call.txt").find("directory=" + std::string(TOOL_STUB_DIR) + "/\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_ / "x.err"), Record(1, 1, 2, "w"));
}

// -E- silences standard output only; the record and the failing status must not depend on it.
TEST_F(Asmcmd, SilentConsoleStillWritesTheFileAndSetsTheExitCode) {
  WriteFile(dir_ / "s.asm", "msg 1 1 1 bad\n");
  const RunResult r = Asm({"-E-", PluginOption(), "s.asm"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(ReadFile(dir_ / "s.err"), Record(1, 1, 1, "bad"));
}

// With no source to take a name from, only the extension is left. -M1,0,0,... makes the stub
// report a message without any source.
TEST_F(Asmcmd, WithoutInputsTheMessageFileIsDotErr) {
  const RunResult r = Asm({PluginOption(), "-M1,0,0,no sources"});
  EXPECT_EQ(StripElapsed(r.out), "Asmcore :\nError : no sources\n1 Errors 0 Warnings (T sec)\n");
  EXPECT_EQ(ReadFile(dir_ / ".err"), Record(0, 0, 1, "no sources"));
}

// Each case ends in exactly one error without a position, stored as a 0,0 record in the file named
// after the source.
TEST_F(Asmcmd, FailuresAroundTheCallAreReportedAndFailTheRun) {
  WriteFile(dir_ / "p.asm", "");
  WriteFile(dir_ / "silent.asm", "fail\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
    std::string errFile;
  } cases[] = {
      {{"-L/nowhere/AsmNone.so", "p.asm"}, "Can't load library /nowhere/AsmNone.so", "p.err"},
      {{"p.asm"}, "Can't load library ", "p.err"},
      {{"-LAsmNone.so", "p.asm"}, "Can't load library AsmNone.so", "p.err"},
      {{"-L" + Stub("StubNoExport.so"), "p.asm"}, "Can't find 'Assemble' in " + Stub("StubNoExport.so"), "p.err"},
      {{PluginOption(), "missing.asm", "-Rcall.txt"}, "Can't open source file missing.asm", "missing.err"},
      {{PluginOption(), "silent.asm"}, "Assemble failed", "silent.err"},
  };
  for (const auto& c : cases) {
    const RunResult r = Asm(c.args);
    EXPECT_EQ(r.status, 255) << c.message;
    // Matching the message together with the summary right after it also proves that it was the
    // last message and the only error counted.
    EXPECT_NE(r.out.find("Error : " + c.message + "\n1 Errors 0 Warnings ("), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir_ / c.errFile), Record(0, 0, 1, c.message));
    // Several cases share p.err, so it is removed to make the next case write its own.
    fs::remove(dir_ / c.errFile);
  }
  EXPECT_FALSE(fs::exists(dir_ / "call.txt"));  // an unreadable source stops the call
}

TEST_F(Asmcmd, TheItemListIsBounded) {
  std::vector<std::string> args{PluginOption(), "-Rcall.txt"};
  // 255 sources and -Rcall.txt make 256 items. The -L option is in args too but does not count
  // towards the limit.
  for (int i = 0; i < 255; ++i) {
    args.push_back(std::to_string(i) + ".asm");
    WriteFile(dir_ / args.back(), "");
  }
  RunResult r = Asm(args);  // 256 items: the most one run takes
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFile(dir_ / "call.txt"), "argc=2\nitem=-Rcall.txt\nitem=254.asm\ndirectory=" +
                                             std::string(TOOL_STUB_DIR) + "/\nlanguage=English\nreserved=0,0\n");
  // Without this removal, the record of the first run would hide whether the refused run called
  // the plug-in.
  fs::remove(dir_ / "call.txt");
  args.push_back("one-more.asm");
  WriteFile(dir_ / args.back(), "");
  r = Asm(args);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Error : Too many options and source files (at most 256)\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "call.txt"));
}

TEST_F(Asmcmd, SourcesAfterAFailedOneAreNamedAsNotAssembled) {
  WriteFile(dir_ / "a.asm", "");
  WriteFile(dir_ / "b.asm", "msg 1 2 3 bad\n");
  // This warning would show in the output and in the count if the run went on after b.asm failed.
  WriteFile(dir_ / "c.asm", "msg 0 1 1 c was assembled\n");
  WriteFile(dir_ / "d.asm", "");
  const RunResult r = Asm({PluginOption(), "a.asm", "b.asm", "c.asm", "d.asm"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(StripElapsed(r.out),
            "Asmcore : a.asm b.asm c.asm d.asm\nError at [2, 3] : bad\n1 Errors 0 Warnings (T sec)\n");
  // The note goes to standard error, so it appears neither in the console text compared above nor
  // in a.err.
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "Note : Not assembled after the errors in b.asm : c.asm d.asm\n");
  EXPECT_EQ(ReadFile(dir_ / "a.err"), Record(2, 3, 1, "bad"));  // the tools' messages only
  // The last source failing leaves nothing to name; a silent console says nothing.
  Asm({PluginOption(), "a.asm", "b.asm"});
  // RunProgram rewrites stderr.txt after each child that starts, so this sees the latest run only.
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "");
  Asm({"-E-", PluginOption(), "a.asm", "b.asm", "c.asm"});
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "");
}

// An empty command line is a failure (255), while asking for help succeeds (0); both print the
// same usage.
TEST_F(Asmcmd, HelpOrNoArgumentsPrintTheUsageAndWriteNoMessageFile) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
    const RunResult r = Asm(args);
    EXPECT_EQ(r.status, args.empty() ? 255 : 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(r.out.rfind("Usage: asmcmd -L<assembler plug-in> [options] [--] source...\n", 0), 0u) << r.out;
    fs::remove(dir_ / "stderr.txt");  // the test's own capture
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}
