// The command interpreter against a recording main window.
#include <gtest/gtest.h>
#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "shell/commandline.h"

namespace {

// Runs command lines against a host that opens no window and writes the calls it receives as short
// strings into one list. Most tests set the host's switches and in-memory files, call
// ExecuteCommandLine once and compare the whole list, so a call that is extra, absent or out of
// order fails the test. The boolean result is checked as well: true means the program goes on,
// false that it ends. The desktop name and the loaded state carry over from one call to the next
// inside a host, which is why each run gets its own host. The first two tests need no host and
// check only how the arguments are split.
class CRecordingHost final : public ICommandHost {
 public:
  std::vector<std::string> Calls;
  // Setting Desktop is not logged; the name shows up only later, in the "open" and "verify"
  // entries.
  std::string Desktop, Last;
  // MakeOk answers for both Make and Build. LanguageLoaded is what an open returns once it has
  // gone through, and ChooseOk tells whether the desktop dialog was accepted.
  bool Loaded = false, MakeOk = true, LanguageLoaded = true, ChooseOk = true;
  std::map<std::string, std::vector<std::string>> Files;

  void Log(const std::string& s) { Calls.push_back(s); }
  void SetShowExceptions() override { Log("show exception"); }
  void SetShowCatch() override { Log("show catch"); }
  void StartJobMode() override { Log("job on"); }
  void EndJobMode() override { Log("job off"); }
  void SetStudentMode() override { Log("student"); }
  void SetDesktopFileName(const std::string& name) override { Desktop = name; }
  std::string GetDesktopFileName() override { return Desktop; }
  std::string GetLastDesktop() override { return Last; }
  bool IsDesktopLoaded() override { return Loaded; }
  // False has two meanings here. With a desktop already loaded nothing is logged or changed; with
  // LanguageLoaded false the open is logged and Loaded becomes true all the same. An empty name is
  // logged as Tarlin.TKD, but Desktop itself stays empty.
  bool OpenStartDesktop(bool) override {
    if (Loaded) return false;
    Log("open " + (Desktop.empty() ? std::string("Tarlin.TKD") : Desktop));
    Loaded = true;
    return LanguageLoaded;
  }
  void WriteDesktop() override { Log("save"); }
  bool Make() override {
    Log("make");
    return MakeOk;
  }
  bool Build() override {
    Log("build");
    return MakeOk;
  }
  void SetVariables(const std::vector<std::string>& lines) override {
    // One entry per line, so two values after "--set-variables" give two "set" entries and their
    // order is checked too.
    for (const std::string& l : lines) Log("set " + l);
  }
  void SetPlatformsDir(const std::string& v) override { Log("platforms " + v); }
  void SetDevicesRoot(const std::string& v) override { Log("devices " + v); }
  void SetDisAssemblersRoot(const std::string& v) override { Log("disassemblers " + v); }
  void SetProcessor(const std::string& v) override { Log("processor " + v); }
  void SetPlatform(const std::string& v) override { Log("platform " + v); }
  void SetLanguage(const std::string& v) override { Log("language " + v); }
  void SetProject(const std::string& v) override { Log("set project " + v); }
  void SetProjectName(const std::string& v) override { Log("project name " + v); }
  void SaveProjectList(const std::string& v) override { Log("save project " + v); }
  void LoadProjectList(const std::string& v) override { Log("load project " + v); }
  void GetTests(const std::string& v) override { Log("get tests " + v); }
  void SetTests(const std::string& v) override { Log("set tests " + v); }
  void GetPacket(const std::string& v) override { Log("get packet " + v); }
  void SetPacket(const std::string& v) override { Log("set packet " + v); }
  void Testing(const std::string& folder) override { Log("testing in " + folder); }
  void BeginVerify(int lines) override { Log("begin " + std::to_string(lines)); }
  void DoVerify() override { Log("verify " + Desktop); }
  void EndVerify() override { Log("end"); }
  // Resetting Loaded lets the next packet entry open its desktop; otherwise OpenStartDesktop would
  // refuse it. Desktop keeps its old name.
  void ClearOnExit() override {
    Log("clear");
    Loaded = false;
  }
  void ShowSplash() override { Log("splash"); }
  void RefreshSplash() override { Log("refresh splash"); }
  // The proposed file is logged and left as it came, so accepting the dialog means accepting the
  // proposal. With nothing to propose the entry is "choose " with its trailing blank, which the
  // expected lists repeat.
  bool ChooseDesktop(std::string& file) override {
    Log("choose " + file);
    return ChooseOk;
  }
  void ReportMissingValue(const std::string& command) override { Log("missing " + command); }
  void SetFailed() override { Log("failed"); }
  void PacketEntryFailed(const std::string& list, const std::string& entry) override {
    Log("entry failed " + list + ": " + entry);
  }
  std::string CurrentFolder() override { return "/start"; }
  // A name that is not in Files acts as an unreadable file: the result is false and lines stays
  // untouched. A file stored with no lines would still count as read.
  bool ReadLines(const std::string& file, std::vector<std::string>& lines) override {
    auto it = Files.find(file);
    if (it == Files.end()) return false;
    lines = it->second;
    return true;
  }
};

using Calls = std::vector<std::string>;

TEST(CommandLine, ParsesCommandsAndValues) {
  // Words before the first command go to the section "no name". A command loses its leading dashes
  // and its inner dashes become blanks, so "--set-variables" is found as "set variables"; a single
  // letter after the two dashes is enough for a name.
  const std::vector<CCommandSection> s =
      ParseCommandLine({"a.TKD", "b.TKD", "--set-variables", "x = 1", "--", "-y", "--no-splash", "--x"});
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].Name, "no name");
  EXPECT_EQ(s[0].Values, (Calls{"a.TKD", "b.TKD"}));
  EXPECT_EQ(s[1].Name, "set variables");
  EXPECT_EQ(s[1].Values, (Calls{"x = 1", "--", "-y"}));  // "--" and "-y" are values
  EXPECT_EQ(s[2].Name, "no splash");
  EXPECT_TRUE(s[2].Values.empty());
  EXPECT_EQ(s[3].Name, "x");
  EXPECT_EQ(ParseCommandLine({}).size(), 1u);  // "no name" always exists
}

TEST(CommandLine, SplitsTextAtBlanksOutsideQuotes) {
  // The quotes are dropped and the blank between them is kept, while the two blanks before --build
  // produce no empty word.
  EXPECT_EQ(SplitCommandText("--load \"my desk.TKD\"  --build"), (Calls{"--load", "my desk.TKD", "--build"}));
  // An empty pair of quotes is a word of its own, unlike a run of blanks.
  EXPECT_EQ(SplitCommandText("a \"\" b"), (Calls{"a", "", "b"}));
  EXPECT_TRUE(SplitCommandText("   ").empty());
}

// Each command reaches the main window with its value; the program ends after "quit".
TEST(CommandLine, EveryCommandOfTheTable) {
  struct Case {
    std::vector<std::string> Args;
    Calls Expected;
  };
  // "--load" shows only as "open a.TKD", since storing the name is silent, and "--default" opens
  // with no name set, hence Tarlin.TKD. "--quit" and "--exit" both leave "clear". The rows with
  // "--testing" and "--make" end the program without either of them.
  const Case cases[] = {
      {{"--show-exception", "--show-catch", "--student", "--quit"},
       {"show exception", "show catch", "student", "clear"}},
      {{"--platforms", "P", "--devices", "D", "--disassemblers", "A", "--quit"},
       {"platforms P", "devices D", "disassemblers A", "clear"}},
      {{"--processor", "Cpu8051", "--default", "--platform", "8051", "--language", "Russian", "--exit"},
       {"processor Cpu8051", "open Tarlin.TKD", "platform 8051", "language Russian", "clear"}},
      {{"--load", "a.TKD", "--set-project", "s.asm", "--project-name", "s.esi", "--save-project", "l.txt",
        "--load-project", "l.txt", "--save", "--quit"},
       {"open a.TKD", "set project s.asm", "project name s.esi", "save project l.txt", "load project l.txt", "save",
        "clear"}},
      {{"--set-variables", "A.B = 1", "C = 'x'", "--quit"}, {"set A.B = 1", "set C = 'x'", "clear"}},
      {{"--get-tests", "t", "--set-tests", "t", "--get-packet", "p", "--set-packet", "p", "--testing"},
       {"get tests t", "set tests t", "get packet p", "set packet p", "testing in /start", "clear", "clear"}},
      {{"--job", "--load", "a.TKD", "--make"}, {"job on", "open a.TKD", "make", "job off", "clear"}},
  };
  for (const Case& c : cases) {
    CRecordingHost host;
    EXPECT_FALSE(ExecuteCommandLine(host, c.Args)) << c.Args[0];
    EXPECT_EQ(host.Calls, c.Expected) << c.Args[0];
  }
}

TEST(CommandLine, UnknownAndWrongCaseNamesAreIgnored) {
  CRecordingHost host;
  // "--Quit" differs from the command only in case, "1" belongs to "--bogus", and "a.TKD" is a
  // value of "--no-splash", so no desktop opens. The final "--quit" alone leaves a trace.
  EXPECT_FALSE(ExecuteCommandLine(host, {"--Quit", "--bogus", "1", "--no-splash", "a.TKD", "--quit"}));
  EXPECT_EQ(host.Calls, (Calls{"clear"}));
  // With no valid quit the start goes on to the dialog. Last is empty, so nothing is proposed and
  // the accepted dialog leads to Tarlin.TKD.
  CRecordingHost open;
  EXPECT_TRUE(ExecuteCommandLine(open, {"--Quit", "--no-splash"}));
  EXPECT_EQ(open.Calls, (Calls{"choose ", "open Tarlin.TKD"}));
}

// The effect of the last make, build, run or quit decides whether the program goes on.
TEST(CommandLine, MakeBuildAndRun) {
  struct Case {
    std::vector<std::string> Args;
    bool MakeOk, GoOn;
    Calls Expected;
  };
  // A good build ends the program, and a later "--run" turns that round, even after "--quit": the
  // fourth row has no "clear". A failed build outside a job keeps the window open, so its result
  // is true. Under "--job" the result is false in every row, with or without "--run".
  const Case cases[] = {
      {{"--load", "a.TKD", "--build"}, true, false, {"open a.TKD", "build", "clear"}},
      {{"--load", "a.TKD", "--build", "--run"}, true, true, {"open a.TKD", "build"}},
      {{"--load", "a.TKD", "--build"}, false, true, {"open a.TKD", "build"}},
      {{"--load", "a.TKD", "--make", "--quit", "--run"}, true, true, {"open a.TKD", "make"}},
      // Unattended, a failed build ends the run as a failure instead of waiting.
      // clang-format off
      {{"--job", "--load", "a.TKD", "--build"}, false, false, {"job on", "open a.TKD", "build", "job off", "failed", "clear"}},
      {{"--job", "--load", "a.TKD", "--build", "--run"}, false, false,
       // clang-format on
       {"job on", "open a.TKD", "build", "job off", "failed", "clear"}},
      // A job ends when its commands are done, also without a command that ends the program.
      {{"--job", "--load", "a.TKD", "--save"}, true, false, {"job on", "open a.TKD", "save", "job off", "clear"}},
      {{"--job", "--load", "a.TKD", "--build", "--run"}, true, false,
       {"job on", "open a.TKD", "build", "job off", "clear"}},
      // The desktop named without a command still opens (and may fail) before the job ends.
      {{"x.TKD", "--job", "--no-splash"}, true, false, {"job on", "job off", "open x.TKD", "clear"}},
  };
  for (const Case& c : cases) {
    CRecordingHost host;
    host.MakeOk = c.MakeOk;
    EXPECT_EQ(ExecuteCommandLine(host, c.Args), c.GoOn) << c.Args.back();
    EXPECT_EQ(host.Calls, c.Expected) << c.Args.back();
  }
}

TEST(CommandLine, CommandWithoutItsValueStopsTheCommands) {
  CRecordingHost host;
  // "--load" is followed directly by another command, so its list of values is empty.
  EXPECT_TRUE(ExecuteCommandLine(host, {"--no-splash", "--load", "--build", "--quit"}));
  // Neither the build nor the quit ran; the desktop of the configuration is offered.
  EXPECT_EQ(host.Calls, (Calls{"missing load", "choose ", "open Tarlin.TKD"}));
}

TEST(CommandLine, SecondLoadStopsTheRemainingCommands) {
  CRecordingHost host;
  // The first desktop is still loaded, so the second open returns false without an entry. "--quit"
  // is then not reached: there is no "clear" and the result stays true.
  EXPECT_TRUE(ExecuteCommandLine(host, {"--load", "a.TKD", "--load", "b.TKD", "--quit"}));
  EXPECT_EQ(host.Calls, (Calls{"open a.TKD"}));
}

TEST(CommandLine, FreeArgumentsNameTheDesktop) {
  CRecordingHost host;
  // Only the first free name is opened; y.TKD leaves no entry.
  EXPECT_TRUE(ExecuteCommandLine(host, {"x.TKD", "y.TKD"}));
  EXPECT_EQ(host.Calls, (Calls{"splash", "refresh splash", "open x.TKD"}));
  CRecordingHost quiet;
  EXPECT_TRUE(ExecuteCommandLine(quiet, {"--no-splash", "x.TKD"}));  // values of "no splash" name nothing
  EXPECT_EQ(quiet.Calls, (Calls{"choose ", "open Tarlin.TKD"}));
  CRecordingHost named;
  EXPECT_TRUE(ExecuteCommandLine(named, {"x.TKD", "--no-splash"}));
  EXPECT_EQ(named.Calls, (Calls{"open x.TKD"}));
}

TEST(CommandLine, WithoutADesktopTheLastOneIsOfferedAndCancelEnds) {
  CRecordingHost host;
  host.Last = "last.TKD";
  // Refusing the dialog ends the start before any open, so the log holds no "clear" either.
  host.ChooseOk = false;
  EXPECT_FALSE(ExecuteCommandLine(host, {}));
  EXPECT_EQ(host.Calls, (Calls{"splash", "choose last.TKD"}));
  CRecordingHost noLanguage;
  // The dialog is accepted here, as ChooseOk stays true; the end comes from the open, which
  // returns LanguageLoaded.
  noLanguage.LanguageLoaded = false;
  EXPECT_FALSE(ExecuteCommandLine(noLanguage, {"--no-splash", "a.TKD"}));
}

TEST(CommandLine, PacketRunCountsEmptyLinesAndRunsNestedCommandLines) {
  CRecordingHost host;
  // The empty second line counts toward "begin 4" but is not verified, so three "verify" entries
  // follow. The third line is split like a command line, which keeps the blank in "b c.TKD".
  host.Files["list"] = {"a.TKD", "", "--no-splash --load \"b c.TKD\"", "c.TKD"};
  EXPECT_FALSE(ExecuteCommandLine(host, {"--packet-testing", "list"}));
  // "begin" comes after the first desktop is open, not before it. A "clear" separates the entries,
  // and the one for the last entry follows "end".
  EXPECT_EQ(host.Calls, (Calls{"open a.TKD", "begin 4", "verify a.TKD", "clear", "open b c.TKD", "verify b c.TKD",
                               "clear", "open c.TKD", "verify c.TKD", "end", "clear", "clear"}));
}

// A job inside a packet entry ends with its entry, not the packet.
TEST(CommandLine, JobOfAPacketEntryLeavesThePacketGoingOn) {
  CRecordingHost host;
  host.Files["list"] = {"--job --load b.TKD", "c.TKD"};
  EXPECT_FALSE(ExecuteCommandLine(host, {"--job", "--packet-testing", "list"}));
  // The inner "job off" comes before "begin 2", the outer one only after "end" and its "clear".
  EXPECT_EQ(host.Calls, (Calls{"job on", "job on", "open b.TKD", "job off", "begin 2", "verify b.TKD", "clear",
                               "open c.TKD", "verify c.TKD", "end", "clear", "job off", "clear"}));
}

// Nothing is tested without a readable list, and the run fails instead of passing for a
// tested packet.
TEST(CommandLine, PacketRunWithoutAListTestsNothingAndFails) {
  // No file is stored in the host, so "missing" is simply a name that ReadLines does not find. A
  // command without a value is logged as missing, an unreadable list as failed, and "--run" does
  // not keep the program open after that.
  const struct {
    std::vector<std::string> args;
    Calls calls;
  } cases[] = {{{"--packet-testing"}, {"missing packet testing", "clear"}},
               {{"--packet-testing", "missing"}, {"failed", "clear"}},
               {{"--packet-testing", "missing", "--run"}, {"failed", "clear"}}};
  for (const auto& c : cases) {
    CRecordingHost host;
    EXPECT_FALSE(ExecuteCommandLine(host, c.args));
    // The rows have one, two and three arguments, so the count tells which one failed.
    EXPECT_EQ(host.Calls, c.calls) << c.args.size();
  }
}

TEST(CommandLine, APacketListThatNamesItselfEnds) {
  CRecordingHost host;
  // The only entry starts the same list again, so without a stop the nesting would never end.
  host.Files["list"] = {"--packet-testing list"};
  EXPECT_FALSE(ExecuteCommandLine(host, {"--packet-testing", "list"}));
  // Exactly one "failed" is required, however deep the nesting went; the rest of the log is left
  // open.
  EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), "failed"), 1);
}

TEST(CommandLine, PacketEntryThatFailsEndsThePacket) {
  CRecordingHost host;
  // The second entry quits without opening a desktop, and the packet stops there: c.TKD is never
  // opened. "end" still closes "begin 3", and the failed entry is then logged with its list and
  // full text.
  host.Files["list"] = {"a.TKD", "--no-splash --quit", "c.TKD"};
  EXPECT_FALSE(ExecuteCommandLine(host, {"--packet-testing", "list", "--run"}));
  EXPECT_EQ(host.Calls, (Calls{"open a.TKD", "begin 3", "verify a.TKD", "clear", "clear", "end", "clear",
                               "entry failed list: --no-splash --quit", "clear"}));
  // A first entry that opens no desktop (an unknown processor, no desktop chosen) ends the
  // packet before it began: still a failure, not a silent end.
  CRecordingHost first;
  first.ChooseOk = false;
  first.Files["list"] = {"--processor NoSuchCpu --platform 8051", "c.TKD"};
  EXPECT_FALSE(ExecuteCommandLine(first, {"--packet-testing", "list"}));
  EXPECT_NE(std::find(first.Calls.begin(), first.Calls.end(),
                      "entry failed list: --processor NoSuchCpu --platform 8051"),
            first.Calls.end());
  // The list has two lines, so "begin 2" is the entry a started packet would have left.
  EXPECT_EQ(std::find(first.Calls.begin(), first.Calls.end(), "begin 2"), first.Calls.end());
}

}  // namespace
