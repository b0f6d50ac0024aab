// Make and Build decisions: which sources are translated and when the linker runs, with
// file times, failures of translators, and the forced full build.
#include "project/tests/test_env.h"

#include <csignal>

using core::CStringList;
using core::IsFileExists;

namespace ptest {
namespace {

class BuildTest : public ProjectEnv {
 protected:
  void SetUp() override {
    ProjectEnv::SetUp();
    UseFakeTools();
    Project->SetName("prog.esi");
  }
  std::string Errors() { return Messages.Errors().GetText("|"); }
};

TEST_F(BuildTest, BuildTranslatesEverySourceAndLinksInOrder) {
  AddSources({{"a.asm", "A\n"}, {"b.asm", "B\n"}});
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText();
  EXPECT_EQ(Runs(), "asm a.asm\nasm b.asm\nlink prog.esi\n");
  EXPECT_EQ(ReadFile(Path("prog.esi")), "A\nB\n");
  EXPECT_FALSE(Manager.GetMakeInProgress());
  // The second make finds everything up to date: no run, no line, no status change.
  ClearRuns();
  const size_t statuses = Shell.Statuses.size();
  Messages.Clear();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "");
  EXPECT_EQ(Messages.GetCount(), 0);
  EXPECT_EQ(Shell.Statuses.size(), statuses);
}

TEST_F(BuildTest, MakeComparesTimesWithTheFileSystemsResolution) {
  AddSources({{"a.asm", "A\n"}, {"b.asm", "B\n"}});
  ASSERT_TRUE(Manager.Build());
  const time_t base = time(nullptr) - 100;
  // a: object 300 ms older than the source, inside one two-second step; b: same time.
  SetTime(Path("a.asm"), base, 500000000);
  SetTime(Path("a.obj"), base, 200000000);
  SetTime(Path("b.asm"), base, 0);
  SetTime(Path("b.obj"), base, 0);
  SetTime(Path("prog.esi"), base + 10);
  ClearRuns();
  Project->Activated();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "asm a.asm\nlink prog.esi\n");
}

TEST_F(BuildTest, LinksWhenAnObjectIsNewerOrTheOutputMissing) {
  AddSources({{"a.asm", "A\n"}});
  ASSERT_TRUE(Manager.Build());
  const time_t base = time(nullptr) - 100;
  SetTime(Path("a.asm"), base);
  SetTime(Path("a.obj"), base + 5);
  SetTime(Path("prog.esi"), base + 2);
  ClearRuns();
  Project->Activated();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "link prog.esi\n");

  std::filesystem::remove(Path("prog.esi"));
  ClearRuns();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "link prog.esi\n");
}

TEST_F(BuildTest, ANewFileInTheTreeRelinksThoughObjectsAreOlder) {
  AddSources({{"a.asm", "A\n"}});
  ASSERT_TRUE(Manager.Build());
  CStringList tree;
  tree.Assign(Project->Tree);
  Project->SetTree(tree);
  ClearRuns();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "link prog.esi\n");
  EXPECT_FALSE(Project->NeedLink);
}

TEST_F(BuildTest, AnOutputTheLoaderRefusesForcesAFullBuild) {
  AddSources({{"a.asm", "A\n"}, {"b.asm", "B\n"}});
  ASSERT_TRUE(Manager.Build());
  Host.ValidOutput = false;
  ClearRuns();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "asm a.asm\nasm b.asm\nlink prog.esi\n");
  // A HEX output is always taken as valid.
  Project->SetName("prog.hex");
  ASSERT_TRUE(Manager.Build());
  ClearRuns();
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "");
}

TEST_F(BuildTest, ACheckWhileLoadedAfterAMakeDoesNothing) {
  AddSources({{"a.asm", "A\n"}});
  ASSERT_TRUE(Manager.Make());
  Host.Loaded = true;
  ClearRuns();
  ASSERT_TRUE(Manager.CheckProjects());
  EXPECT_EQ(Runs(), "");
  EXPECT_EQ(Shell.Questions, 0);
}

TEST_F(BuildTest, ACheckWhileLoadedAsksOnceAndRemembersNo) {
  AddSources({{"a.asm", "A\n"}});
  ASSERT_TRUE(Manager.Make());
  Host.Loaded = true;
  Project->NotifyModified("a.asm");
  Shell.Answer = false;
  ClearRuns();
  EXPECT_FALSE(Manager.CheckProjects());
  EXPECT_FALSE(Manager.CheckProjects());
  EXPECT_EQ(Shell.Questions, 1);
  EXPECT_EQ(Runs(), "");
  // A make in another mode clears the refusal.
  ASSERT_TRUE(Manager.Make());
  EXPECT_EQ(Runs(), "asm a.asm\nlink prog.esi\n");
  EXPECT_FALSE(Manager.GetRebuildRefused());
}

// Every way a translation fails stops the make at that source, deletes the output (the
// program is not loaded) and leaves the source to be translated again.
TEST_F(BuildTest, FailedTranslationsStopTheMake) {
  struct Case {
    const char* source;
    const char* expected;  // part of the error lines
  } cases[] = {
      {"error\n", "a.asm(3): bad operand"},
      {"exit7\n", "fakeasm.sh ended with the exit code 7"},
      {"crash\n", "ended by the signal 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    WriteFile(Path("a.asm"), c.source);
    WriteFile(Path("prog.esi"), "old");
    if (!Project->GetSource("a.asm")) {
      ASSERT_TRUE(Project->AddFile("a.asm", false));
    }
    AddSources({{"b.asm", "B\n"}});
    ClearRuns();
    EXPECT_FALSE(Manager.Build());
    EXPECT_EQ(Runs(), "asm a.asm\n");
    EXPECT_NE(Errors().find(c.expected), std::string::npos) << Messages.All().GetText();
    EXPECT_FALSE(IsFileExists(Path("prog.esi")));
    EXPECT_TRUE(Project->GetSource("a.asm")->NeedTranslate);
    std::filesystem::remove(Path("a.err"));
  }
}

TEST_F(BuildTest, AWarningPassesAndTheOutputOfALoadedProgramStays) {
  AddSources({{"a.asm", "warn\n"}});
  ASSERT_TRUE(Manager.Build());
  EXPECT_EQ(Messages.GetCountWarnings(), 1);
  EXPECT_EQ(Messages.Warnings().GetText("|"), "[Warning] a.asm(3): value truncated.|");
  Host.Loaded = true;
  WriteFile(Path("a.asm"), "error\n");
  EXPECT_FALSE(Manager.Build());
  EXPECT_TRUE(IsFileExists(Path("prog.esi")));
}

TEST_F(BuildTest, AMissingToolOrTranslatorIsReported) {
  AddSources({{"a.asm", "A\n"}});
  WriteFile(Path("c.txt"), "");
  CStringList t;
  t.SetText(
      "[Asm]\nMasks = *.asm\nTranslator = no-such-tool-xyz $RelSourceFileName\nOutputExt = obj\n"
      "[Linker]\nMasks = *.obj\nTranslator = $CopyToOutputFile\n");
  Project->SetTranslators(t);
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Messages.All().GetText().find("Program no-such-tool-xyz not found."), std::string::npos);

  CProject* empty = Manager.Create();
  empty->Bind(&Host, &Messages);
  empty->SetPlatform("8051");
  EXPECT_TRUE(empty->Make(mmMake));  // no sources: a warning only
  EXPECT_EQ(Messages.Warnings().GetText("\n"), "[Warning] : The project has no source files.\n");
  Manager.Destroy(empty);

  CStringList noLinker;
  noLinker.SetText("[Asm]\nMasks = *.asm\nTranslator = x\n");
  Project->SetTranslators(noLinker);
  EXPECT_FALSE(Project->Make(mmMake));
  EXPECT_EQ(Messages.GetCountErrors(), 1);
}

TEST_F(BuildTest, CopyToOutputFileLinksByCopyingTheFirstObject) {
  CStringList t;
  t.SetText("[Asm]\nMasks = *.asm\nTranslator = " + Fixture("fakeasm.sh") +
            " $RelSourceFileName $RelSourceName.hex\nOutputExt = hex\n"
            "[Linker]\nMasks = *.hex\nTranslator = $CopyToOutputFile\n");
  Project->SetTranslators(t);
  Project->SetName("out/prog.hex");
  std::filesystem::create_directories(Path("out"));
  AddSources({{"a.asm", "payload\n"}});
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText();
  EXPECT_EQ(ReadFile(Path("out/prog.hex")), "payload\n");
  // A copy that fails says so.
  Project->SetName("no/such/dir/prog.hex");
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Errors().find("Can't copy a.hex to no/such/dir/prog.hex"), std::string::npos) << Errors();
}

TEST_F(BuildTest, TheFilterPipeCarriesMessagesWhateverTheirLineEnds) {
  UseFakeTools("$Filter(" + Fixture("catfilter.sh") + ", )");
  AddSources({{"a.asm", "print\n"}});
  EXPECT_FALSE(Manager.Build());  // the last line, without an end, is an error
  EXPECT_EQ(Messages.Warnings().GetText("|"), "[Warning] a.asm(5): first.|");
  EXPECT_EQ(Messages.Errors().GetText("|"), "[Error] a.asm(7): last.|");
  EXPECT_NE(Messages.All().GetText("\n").find("\nplain.\n"), std::string::npos);
}

TEST_F(BuildTest, ACutMessageFileIsAnError) {
  AddSources({{"a.asm", "A\n"}});
  WriteFile(Path("a.err"), std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x02ok\x00\x02\x00", 14));
  Project->SetCurrent("a.asm", "a.obj");
  EXPECT_TRUE(Project->ProcessExternalMessages("a.asm"));
  EXPECT_EQ(Messages.GetCountWarnings(), 1);
  EXPECT_EQ(Messages.GetCountErrors(), 1);
}

TEST_F(BuildTest, BeforeAndAfterBuildCommandsQuoteNamesForTheShell) {
  AddSources({{"a.asm", "A\n"}});
  // A name that a shell would otherwise run as a command.
  Project->SetName("p$(touch pwned);x.esi");
  Project->RunAfterBuild = true;
  Project->AfterBuild.SetText("cp $RelTargetFileName copy.esi");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText();
  EXPECT_FALSE(IsFileExists(Path("pwned")));
  EXPECT_EQ(ReadFile(Path("copy.esi")), "A\n");
}

TEST_F(BuildTest, TheSummaryReportsCountsAndSeconds) {
  int64_t now = 1000;
  Manager.TickCount = [&] { return now += 1234, now - 1234; };
  AddSources({{"a.asm", "warn\n"}});
  ASSERT_TRUE(Manager.Build());
  const std::string all = Messages.All().GetText();
  EXPECT_NE(all.find("Errors: 0, warnings: 1."), std::string::npos) << all;
  EXPECT_NE(all.find("Time: 1.234 s."), std::string::npos) << all;
}

}  // namespace
}  // namespace ptest

namespace ptest {
namespace {

// Message files and filter lines are outside input: damaged ones give lines or errors, never
// a crash or a read beyond their data.
TEST_F(BuildTest, DamagedMessagesAreReadSafely) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
  for (int round = 0; round < 300; ++round) {
    std::string bytes(size_t(next() % 64), '\0');
    for (char& c : bytes) c = char(next() % 4 == 0 ? next() % 3 : next());
    WriteFile(Path("r.err"), bytes);
    Project->ProcessExternalMessages("r.asm");
    // The same bytes as filter lines.
    Project->SetCurrent("r.asm", "r.obj");
    CStringList t;
    t.SetText("[Asm]\nMasks = *.asm\nTranslator = /bin/cat r.err$Filter(" + Fixture("catfilter.sh") +
              ", )\nOutputExt = obj\n");
    Project->SetTranslators(t);
    ASSERT_TRUE(Project->ExecuteTranslator(*Project->GetTranslatorInfos()[0]));
    Project->ProcessMessages("r.asm");
    Messages.DoClear();
  }
  const struct {
    const char* line;
    bool parsed;
    // clang-format off
  } lines[] = {{"1 2 1 \"f\" t", true},  {" -1 +2 2 \"\" t", true}, {"1 2 1  \"f\" t", false},
               {"1 2 \"f\" t", false},    {"1 2 1 \"f", false},      {"1 2 1 \"f\"", true},
               // clang-format on
               {"99999999999999999999 1 1 \"f\" t", true}};
  for (const auto& l : lines) {
    WriteFile(Path("r.err"), std::string(l.line) + "\n");
    ASSERT_TRUE(Project->ExecuteTranslator(*Project->GetTranslatorInfos()[0]));
    Project->ProcessMessages("r.asm");
    EXPECT_EQ(Messages.GetCount(), l.parsed ? 1 : 0) << l.line;
    Messages.DoClear();
  }
}

}  // namespace
}  // namespace ptest

namespace ptest {
namespace {

TEST_F(BuildTest, MessagesAreOrderedByLineAndTheErrorIsCurrent) {
  AddSources({{"a.asm", "multi\n"}});
  int opened = 0;
  Manager.OnOpenFile = [&](const std::string&, const std::string&) { return ++opened, true; };
  EXPECT_FALSE(Manager.Build());
  const std::string all = Messages.All().GetText("|");
  const size_t e3 = all.find("a.asm(3): e3"), m5 = all.find("a.asm(5): m5"), w9 = all.find("a.asm(9): w9");
  ASSERT_NE(e3, std::string::npos) << all;
  EXPECT_LT(e3, m5);
  EXPECT_LT(m5, w9);
  ASSERT_NE(Messages.GetCurrentLine(), nullptr);
  EXPECT_EQ(Messages.GetCurrentLine()->Line, 3u);
  EXPECT_EQ(Messages.GetCurrentLine()->FileName, "a.asm");
  // The error line opens its file once the make is over, not while it runs.
  EXPECT_EQ(opened, 0);
  Messages.Apply();
  EXPECT_EQ(opened, 1);
}

TEST_F(BuildTest, InBatchModeAHangingTranslatorIsKilledWithItsChildren) {
  Manager.Control().BatchMode = true;
  // Long enough for the tool to start its child on a loaded machine; if it was killed
  // before it got that far, there is no child to outlive it.
  Manager.Control().TranslatorTimeout = 2000;
  AddSources({{"a.asm", "hang\n"}});
  EXPECT_FALSE(Manager.Build());
  EXPECT_TRUE(Manager.Control().TranslatorTimedOut);
  EXPECT_NE(Errors().find("did not end in time"), std::string::npos) << Messages.All().GetText();
  const std::string pid = ReadFile(Path("hang.pid"));
  if (pid.empty()) return;
  const pid_t child = pid_t(std::stoi(pid));
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = kill(child, 0) != 0 || ReadFile("/proc/" + std::to_string(child) + "/stat").find(" Z ") != std::string::npos;
    if (!gone) usleep(20000);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace ptest

namespace ptest {
namespace {

TEST_F(BuildTest, ABareToolNameIsNotTakenFromTheProjectFolder) {
  AddSources({{"a.asm", "A\n"}});
  WriteFile(Path("fakeasm.sh"), "echo planted >> runs.log\n");
  chmod(Path("fakeasm.sh").c_str(), 0755);
  CStringList t;
  t.SetText(
      "[Asm]\nMasks = *.asm\nTranslator = fakeasm.sh $RelSourceFileName $RelSourceName.obj\nOutputExt = obj\n"
      "[Linker]\nMasks = *.obj\nTranslator = ./fakeasm.sh\n");
  Project->SetTranslators(t);
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Messages.All().GetText().find("Program fakeasm.sh not found."), std::string::npos);
  EXPECT_EQ(Runs(), "");
  // Named with its folder, it runs.
  t.SetText(
      "[Asm]\nMasks = *.asm\nTranslator = " + Fixture("fakeasm.sh") +
      " $RelSourceFileName $RelSourceName.obj\nOutputExt = obj\n[Linker]\nMasks = *.obj\nTranslator = ./fakeasm.sh\n");
  Project->SetTranslators(t);
  EXPECT_TRUE(Manager.Build()) << Messages.All().GetText();
  EXPECT_EQ(Runs(), "asm a.asm\nplanted\n");
}

// A linker that writes its output and then fails (its HEX image could not be written, say):
// the output is newer than every object, yet the next make must link again.
TEST_F(BuildTest, ALinkThatFailedAfterWritingItsOutputIsLinkedAgain) {
  AddSources({{"a.asm", "A\n"}});
  WriteFile(Path("halflink.sh"),
            "out=$1\nshift\necho \"link $out\" >> runs.log\ncat -- \"$@\" > \"$out\"\n"
            "test ! -e fail-link\n");
  chmod(Path("halflink.sh").c_str(), 0755);
  CStringList t;
  t.SetText("[Asm]\nMasks = *.asm\nTranslator = " + Fixture("fakeasm.sh") +
            " $RelSourceFileName $RelSourceName.obj\nOutputExt = obj\n[Linker]\nMasks = *.obj\n"
            "Translator = ./halflink.sh $RelTargetFileName $RelObjectFiles\nOutputExt = esi\n");
  Project->SetTranslators(t);
  WriteFile(Path("fail-link"), "");
  EXPECT_FALSE(Manager.Build());
  ASSERT_TRUE(IsFileExists(Path("prog.esi")));
  EXPECT_TRUE(Project->NeedLink);
  std::filesystem::remove(Path("fail-link"));
  ClearRuns();
  ASSERT_TRUE(Manager.Make()) << Messages.All().GetText();
  EXPECT_EQ(Runs(), "link prog.esi\n");
  EXPECT_FALSE(Project->NeedLink);
}

}  // namespace
}  // namespace ptest
