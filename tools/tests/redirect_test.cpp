/*
 * Runs the built redirect program around small shell commands and checks that captured lines, the
 * input file and the exit status pass through it correctly. Each test compares the console text
 * with out.txt or looks at the status, which is the command's own once it has started.
 */
#include <csignal>
#include <string>
#include <vector>

#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class Redirect : public ScratchTest {
 protected:
  RunResult Redir(std::vector<std::string> args) {
    args.insert(args.begin(), Dist("redirect"));
    return RunProgram(args, dir_);
  }
};

}  // namespace

// Carriage returns vanish wherever they stand, so "c\r\rd" becomes "cd". The final "e" comes from
// standard error through the same pipe and gains a line end.
TEST_F(Redirect, CrLfAndLfLinesReachConsoleAndFile) {
  const RunResult r =
      Redir({"in.txt", "out.txt", "/bin/sh", "-c", "printf 'a\\r\\nb\\n\\nc\\r\\rd\\n'; printf 'e' >&2"});
  EXPECT_EQ(r.out, "a\nb\n\ncd\ne\n");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "a\nb\n\ncd\ne\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "in.txt"));  // created empty
  EXPECT_EQ(ReadFile(dir_ / "in.txt"), "");
}

TEST_F(Redirect, InputFileFeedsTheCommandAndTheStatusIsPassedOn) {
  WriteFile(dir_ / "in.txt", "first\nsecond\n");
  const RunResult r = Redir({"in.txt", "out.txt", "/bin/sh", "-c", "cat; exit 3"});
  EXPECT_EQ(r.out, "first\nsecond\n");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "first\nsecond\n");
  EXPECT_EQ(r.status, 3);
}

// The arguments reach the command as an array with no shell in between, so blanks, quotes and even
// the empty last argument survive.
TEST_F(Redirect, ProgramPathWithBlankAndArgumentsArePassedExactly) {
  const fs::path tool = dir_ / "my tools" / "show args";
  fs::create_directories(tool.parent_path());
  WriteFile(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
  fs::permissions(tool, fs::perms::owner_all);
  const RunResult r = Redir({"in.txt", "out.txt", tool.string(), "-x", "a \"b\" c", ""});
  EXPECT_EQ(r.out, "[-x][a \"b\" c][]\n");
  EXPECT_EQ(r.status, 0);
}

// An ignored signal stays ignored across exec, so the command would inherit redirect's setting
// without the reset at spawn.
TEST_F(Redirect, TheCommandKeepsTheDefaultBrokenPipeSignal) {
  const RunResult r = Redir({"in.txt", "out.txt", "/bin/grep", "SigIgn", "/proc/self/status"});
  const auto tab = r.out.find('\t');
  ASSERT_NE(tab, std::string::npos) << r.out;
  const unsigned long long ignored = std::stoull(r.out.substr(tab + 1), nullptr, 16);
  // Signal n is bit n-1 of the mask: SIGPIPE is 13 on Linux, so bit 12 (0x1000) must be clear.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(Redirect, EmptyOutputLeavesAnEmptyFile) {
  const RunResult r = Redir({"in.txt", "out.txt", "/bin/true"});
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir_ / "out.txt"));
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "");
  EXPECT_EQ(r.status, 0);
}

// The output file is opened only after a successful spawn, hence no out.txt here.
TEST_F(Redirect, CommandThatCannotStart) {
  const RunResult r = Redir({"in.txt", "out.txt", "/nowhere/no-such-command", "x"});
  EXPECT_EQ(r.out, "CreateProcess error\n\n\n");
  EXPECT_EQ(r.status, 127);
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(Redirect, TooFewArgumentsShowUsage) {
  const RunResult r = Redir({"in.txt", "out.txt"});
  EXPECT_EQ(r.out, "Redirects console I/O\nUsage:\nredirect <infile> <outfile> <command line>\n");
  // main returns -1, and the exit status keeps only its low 8 bits: 255.
  EXPECT_EQ(r.status, 255);
}
