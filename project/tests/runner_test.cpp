// Child processes: argument vectors and their quoting, the search path of a tool, captured
// output through a filter, exit codes and signals, the batch-mode time-out and stopping.
#include "project/tests/test_env.h"

#include <csignal>
#include <thread>

#include "project/runner.h"

using core::CTextList;
using core::IsFileExists;

namespace ptest {
namespace {

TEST(CommandLineTest, QuotedNamesComeBackWhole) {
  const char* names[] = {"plain.asm", "my prog/a b.asm", "x\" -o \"/etc/passwd", "back\\slash",
                         "",          "tab\there",       "$(touch x);`id`"};
  for (const char* n : names) {
    const CTextList args = SplitCommandLine("tool " + QuoteArgument(n) + " -v");
    ASSERT_EQ(args.size(), 3u) << n;
    EXPECT_EQ(args[1], n);
    EXPECT_EQ(args[2], "-v");
  }
  EXPECT_EQ(SplitCommandLine("  a  \"b c\"d \"\" "), (CTextList{"a", "b cd", ""}));
}

TEST(CommandLineTest, ShellEscapedNamesReachTheScriptUnchanged) {
  CRunControl control;
  char tmpl[] = "/tmp/tarlin_sh_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string name = "a b'$(touch pwned)\"`touch pwned2`\\;*";
  // Bare and inside double quotes, as a user may write it.
  const CRunResult r = ExecuteBatch(control,
                                    {"printf '%s\\n' " + ShellEscape(name) + " > out1",
                                     "printf '%s\\n' \"" + ShellEscape(name) + "\" > out2", "exit 3"},
                                    dir);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(ReadFile(dir + "/out1"), name + "\n");
  EXPECT_FALSE(IsFileExists(dir + "/pwned"));
  EXPECT_FALSE(IsFileExists(dir + "/pwned2"));
  std::filesystem::remove_all(dir);
}

TEST(RunnerTest, PathFoldersGoInFrontOfPath) {
  const CTextList env = MakePathEnvironment("/t/one;/t/two");
  std::string path;
  for (const auto& e : env)
    if (e.rfind("PATH=", 0) == 0) path = e;
  EXPECT_EQ(path.rfind("PATH=/t/one:/t/two:", 0), 0u) << path;
  EXPECT_EQ(MakePathEnvironment({}).size(), env.size());
}

TEST(RunnerTest, ExitCodesSignalsAndStartFailures) {
  CRunControl control;
  EXPECT_TRUE(ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "exit 0"}, "/", {}).Succeeded());
  const CRunResult seven = ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "exit 7"}, "/", {});
  EXPECT_EQ(seven.ExitCode, 7);
  EXPECT_FALSE(seven.Succeeded());
  const CRunResult killed = ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "kill -SEGV $$"}, "/", {});
  EXPECT_EQ(killed.Signal, SIGSEGV);
  EXPECT_FALSE(killed.Succeeded());
  EXPECT_FALSE(ExecuteProgram(control, "/no/such/program", {}, "/", {}).Started);
  // The folder and the path folders reach the child.
  CTextList out;
  ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "pwd; echo \"$PATH\""}, "/usr", "/opt/x",
                 Fixture("catfilter.sh"), {Fixture("catfilter.sh")}, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "/usr");
  EXPECT_EQ(out[1].rfind("/opt/x:", 0), 0u);
}

TEST(RunnerTest, FilterOutputKeepsCrLfLfAndALastLineWithoutEnd) {
  CRunControl control;
  CTextList out;
  // Standard output first, then standard error, whatever order they were written in.
  const CRunResult r = ExecuteProgram(
      control, "/bin/sh", {"/bin/sh", "-c", "printf 'one\\r\\n' ; printf 'err\\n' >&2; printf 'two\\nthree'"}, "/", {},
      Fixture("catfilter.sh"), {Fixture("catfilter.sh")}, &out);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(out, (CTextList{"one", "two", "threeerr"}));
  // A large output does not block the tool while it waits.
  out.clear();
  ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' 'x'; echo; echo end"}, "/",
                 {}, Fixture("catfilter.sh"), {Fixture("catfilter.sh")}, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].size(), 300000u);
  EXPECT_EQ(out[1], "end");
  // A filter that reads nothing and ends at once leaves the list empty, and nothing hangs.
  out.clear();
  ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "head -c 300000 /dev/zero"}, "/", {}, "/bin/true", {"/bin/true"},
                 &out);
  EXPECT_TRUE(out.empty());
}

TEST(RunnerTest, BatchModeTimeOutKillsTheWholeProcessGroup) {
  char tmpl[] = "/tmp/tarlin_hang_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  CRunControl control;
  control.BatchMode = true;
  // Long enough for the shell to start its child on a loaded machine; if it was killed
  // before it got that far, there is no child to outlive it.
  control.TranslatorTimeout = 2000;
  const auto start = std::chrono::steady_clock::now();
  const CRunResult r =
      ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "sleep 30 & echo $! > hang.pid; sleep 30"}, dir, {});
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(r.TimedOut);
  EXPECT_TRUE(control.TranslatorTimedOut);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_LT(ms, 25000);  // the tool alone would have run for 30 s
  const std::string pid = ReadFile(dir + "/hang.pid");
  if (pid.empty()) {
    std::filesystem::remove_all(dir);
    return;
  }
  const pid_t child = pid_t(std::stoi(pid));
  // The background child of the tool is gone too (give the kernel a moment to reap it).
  bool alive = true;
  for (int i = 0; i < 100 && alive; ++i) {
    alive =
        kill(child, 0) == 0 && ReadFile("/proc/" + std::to_string(child) + "/stat").find(" Z ") == std::string::npos;
    if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(alive);
  std::filesystem::remove_all(dir);
}

TEST(RunnerTest, AStopRequestEndsARunOutsideBatchMode) {
  CRunControl control;
  int idle = 0;
  control.OnIdle = [&] {
    if (++idle == 3) control.StopRequested = true;
  };
  const CRunResult r = ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "sleep 30"}, "/", {});
  EXPECT_TRUE(r.Stopped);
  EXPECT_FALSE(control.TranslatorTimedOut);
}

TEST(RunnerTest, AnEmptyCommandListStillRuns) {
  CRunControl control;
  EXPECT_TRUE(ExecuteBatch(control, {}, "/").Succeeded());
}

}  // namespace
}  // namespace ptest
