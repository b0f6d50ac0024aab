#include "tools/dev/testsupport/childprocess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::ChildResult;
using testsupport::RunChild;
using testsupport::RunShell;
namespace fs = std::filesystem;

TEST(ChildProcess, CollectsOutputErrorsAndStatus) {
  const ChildResult r = RunShell("printf out; printf err >&2; exit 3");
  EXPECT_TRUE(r.Started);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Status, 3);
  EXPECT_EQ(r.Out, "out");
  EXPECT_EQ(r.Err, "err");
  EXPECT_FALSE(r.Ok());

  ChildOptions merged;
  merged.MergeErrors = true;
  const ChildResult m = RunShell("echo one; echo two >&2; echo three", merged);
  EXPECT_TRUE(m.Ok());
  EXPECT_EQ(m.Out, "one\ntwo\nthree\n");
  EXPECT_EQ(m.Err, "");

  ChildOptions quiet;
  quiet.DiscardOutput = true;
  const ChildResult q = RunShell("echo one; echo two >&2; exit 4", quiet);
  EXPECT_EQ(q.Status, 4);
  EXPECT_EQ(q.Out + q.Err, "");
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAre) {
  // No shell between: quotes, spaces and dollars are the argument's own.
  const ChildResult r = RunChild({"printf", "%s|", "a b", "'q'", "$HOME", ""});
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Out, "a b|'q'|$HOME||");
  // Variables given are set over the test's own; the others come along.
  ChildOptions options;
  options.Environment = {"TESTSUPPORT_ONE=1", "HOME=/elsewhere"};
  EXPECT_EQ(RunShell("echo $TESTSUPPORT_ONE $HOME ${PATH:+path}", options).Out, "1 /elsewhere path\n");
}

TEST(ChildProcess, InputTextAndItsAbsence) {
  ChildOptions options;
  options.Input = std::string("line\n") + std::string(1 << 20, 'x');  // more than a pipe holds
  const ChildResult r = RunChild({"wc", "-c"}, options);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(std::stoul(r.Out), 5u + (1u << 20));
  // Without input text the child reads an empty file, not the test's own input.
  EXPECT_EQ(std::stoul(RunChild({"wc", "-c"}).Out), 0u);
  // A child that never reads its input does not take the test with it.
  options.Input = std::string(1 << 20, 'y');
  EXPECT_TRUE(RunChild({"true"}, options).Ok());
}

TEST(ChildProcess, TheChildWorksInItsFolderAndTheTestStays) {
  const fs::path here = fs::current_path();
  const fs::path folder = fs::temp_directory_path() / ("testsupport-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Without and with a cap on memory (the child is then started another way).
  for (const std::uint64_t cap : {std::uint64_t(0), std::uint64_t(1) << 32}) {
    SCOPED_TRACE(cap);
    ChildOptions options;
    options.AddressSpaceLimit = cap;
    options.Folder = folder;
    options.Input = "in\n";
    const ChildResult r = RunShell("pwd -P; cat; echo err >&2", options);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Out, fs::canonical(folder).string() + "\nin\n");
    EXPECT_EQ(r.Err, "err\n");
    EXPECT_EQ(fs::current_path(), here);
    EXPECT_FALSE(RunChild({"./missing"}, options).Started);
    options.Folder = folder / "missing";
    EXPECT_FALSE(RunChild({"pwd"}, options).Started);
  }
  fs::remove_all(folder);
}

TEST(ChildProcess, MissingProgramsAndSignals) {
  const ChildResult missing = RunChild({"/nonexistent/program"});
  EXPECT_FALSE(missing.Started);
  EXPECT_EQ(missing.Status, -1);
  EXPECT_FALSE(RunChild({"no-such-program-on-the-path"}).Started);
  EXPECT_FALSE(testsupport::HaveProgram("no-such-program-on-the-path"));
  EXPECT_TRUE(testsupport::HaveProgram("sh"));
  // A status above 127 from exit is told apart from an end by a signal.
  const ChildResult high = RunShell("exit 255");
  EXPECT_EQ(high.Status, 255);
  EXPECT_EQ(high.Signal, 0);
  EXPECT_EQ(high.ExitStatus(), 255);
  const ChildResult killed = RunShell("kill -9 $$");
  EXPECT_EQ(killed.Status, 128 + 9);
  EXPECT_EQ(killed.Signal, 9);
  EXPECT_EQ(killed.ExitStatus(), -1);
  EXPECT_FALSE(killed.Ok());
}

TEST(ChildProcess, AHangingChildIsEndedAtTheLimit) {
  ChildOptions options;
  options.Limit = std::chrono::seconds(1);
  const ChildResult r = RunChild({"sleep", "600"}, options);
  EXPECT_TRUE(r.Started);
  EXPECT_TRUE(r.TimedOut);
  EXPECT_EQ(r.Status, 128 + 9);
}

TEST(ChildProcess, RunsBesideTheTest) {
  // The child would outlive the test; it ends when the test ends it.
  ChildProcess child;
  ASSERT_TRUE(child.Start({"sh", "-c", "echo ready; exec sleep 600"}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (child.Result().Out.empty() && std::chrono::steady_clock::now() < until)
    EXPECT_FALSE(child.Poll(std::chrono::milliseconds(100)));
  child.Kill();  // what it said before is kept
  EXPECT_TRUE(child.Poll());
  EXPECT_EQ(child.Result().Status, 128 + 9);
  EXPECT_EQ(child.Result().Out, "ready\n");

  ChildProcess quick;
  ASSERT_TRUE(quick.Start({"sh", "-c", "echo done"}));
  EXPECT_EQ(quick.Wait().Out, "done\n");
  EXPECT_TRUE(quick.Poll());
}

}  // namespace
