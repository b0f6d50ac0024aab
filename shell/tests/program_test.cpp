// The program itself, started offscreen on its command line from a scratch program folder.
#include <QProcess>
#include <QProcessEnvironment>

#include "shell/tests/shellenv.h"

namespace {

using namespace shelltest;

struct CRun {
  int Code = -100;
  std::string Out;
};

CRun Tarlin(const StartFolder& folder, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(folder.Path));
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(ProgramFolder() + "/Tarlin"), args);
  CRun r;
  if (!p.waitForFinished(300000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "Tarlin did not end";
    return r;
  }
  r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
  r.Out = p.readAll().toStdString();
  return r;
}

std::string Config() { return ReadFile(ProgramFolder() + "/Tarlin.cfg"); }

TEST(Program, JobBuildsTheExampleAndEnds) {
  StartFolder folder;
  const CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--build"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_NE(r.Out.find("Linking counter8051.esi"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::exists(folder.File("counter8051.esi")));
  const std::string config = Config();
  EXPECT_EQ(config.find("Desktop = " + folder.File("counter8051.TKD") + "\r\nLanguage = English\r\n"), 0u) << config;
  int lines = 0;
  for (char c : config) lines += c == '\n';
  EXPECT_EQ(lines, 5);
}

TEST(Program, FailedJobBuildEndsWithAFailureStatus) {
  StartFolder folder;
  WriteFile(folder.File("counter8051.asm"), "        mov   a, #\n");
  const CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--build"});
  EXPECT_EQ(r.Code, 1) << r.Out;
  EXPECT_NE(r.Out.find("Invalid instruction"), std::string::npos) << r.Out;
}

TEST(Program, DamagedDesktopReachesTheFailureDesktop) {
  StartFolder folder;
  const std::string damaged = ReadFile(folder.File("counter8051.TKD")).substr(0, 40);
  WriteFile(folder.File("bad.TKD"), damaged);
  fs::remove(ProgramFolder() + "/Tarlin.cfg");
  const CRun r = Tarlin(folder, {"--job", "--load", "bad.TKD", "--build"});
  EXPECT_EQ(r.Code, 255) << r.Out;  // -1
  EXPECT_TRUE(fs::exists(folder.File("$$Fail$$.TKD")));
  EXPECT_EQ(ReadFile(folder.File("bad.TKD")), damaged);       // nothing lost
  EXPECT_FALSE(fs::exists(ProgramFolder() + "/Tarlin.cfg"));  // not written after a failure
}

TEST(Program, FailureDesktopNeverOverwritesTheUsersDesktop) {
  StartFolder folder;
  fs::copy_file(folder.File("counter8051.TKD"), folder.File("$$Fail$$.TKD"));
  const std::string mine = ReadFile(folder.File("$$Fail$$.TKD"));
  const CRun r = Tarlin(folder, {"--job", "--load", "$$Fail$$.TKD", "--set-tests", "missing.tst"});
  EXPECT_EQ(r.Code, 255) << r.Out;
  EXPECT_EQ(ReadFile(folder.File("$$Fail$$.TKD")), mine);
  EXPECT_TRUE(fs::exists(folder.File("$$Fail$$1.TKD")));
}

// The command line takes packet settings as the packet dialog does: a number outside its
// field's range is brought into it, one inside stays.
TEST(Program, PacketSettingsFromTheCommandLineAreBroughtIntoRange) {
  StartFolder folder;
  WriteFile(folder.File("in.pkt"), "PassCount = 0\nCompileDelay = 0\nExecuteDelay = 32767\n");
  const CRun r = Tarlin(folder, {"--job", "--default", "--set-packet", "in.pkt", "--get-packet", "out.pkt", "--quit"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  const std::string written = ReadFile(folder.File("out.pkt"));
  for (const char* line : {"\r\nPassCount = 1\r\n", "\r\nCompileDelay = 0\r\n", "\r\nExecuteDelay = 32767\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << written;
}

TEST(Program, QuitAfterTheCommandsWritesTheConfiguration) {
  StartFolder folder;
  const CRun r = Tarlin(folder, {"--job", "--default", "--language", "Russian", "--quit"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_NE(Config().find("Language = Russian\r\n"), std::string::npos) << Config();
  // The next start takes the language of the configuration file.
  WriteFile(ProgramFolder() + "/Tarlin.cfg", "Desktop = x\r\nLanguage = English\r\n");
}

// The editor reads its three lines at start-up and writes its own at the end: keys of
// unknown commands go, the others take their defaults, and " - " becomes " = ".
TEST(Program, TheEditorsKeysAndHistoriesPassThroughTheConfiguration) {
  StartFolder folder;
  WriteFile(ProgramFolder() + "/Tarlin.cfg",
            "Desktop = x\r\nLanguage = English\r\nKeys - Find=F9;Bogus=F1;Save=Ctrl+;;\r\nSearch - \"a b\",c\r\n"
            "Replace - d\r\n");
  const CRun r = Tarlin(folder, {"--job", "--default", "--quit"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  const std::string config = Config();
  EXPECT_NE(
      config.find("\r\nKeys = Find=F9;FindNext=F3;FindPrevious=Shift+F3;Replace=Ctrl+R;Save=Ctrl+;;;GoToLine=Ctrl+G;"
                  "ToggleBreakpoint=F5;OpenFileAtCursor=Ctrl+Return\r\nSearch = \"a b\",c\r\nReplace = d\r\n"),
      std::string::npos)
      << config;
  WriteFile(ProgramFolder() + "/Tarlin.cfg", "Desktop = x\r\nLanguage = English\r\n");
}

TEST(Program, MissingLanguageAbortsTheStart) {
  StartFolder folder;
  WriteFile(ProgramFolder() + "/Tarlin.cfg", "Desktop = x\r\nLanguage = Klingon\r\n");
  const CRun r = Tarlin(folder, {"counter8051.TKD", "--job", "--no-splash"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_NE(ReadFile(ProgramFolder() + "/Tarlin.log").find("Don't load language. Program aborted."), std::string::npos);
  fs::remove(ProgramFolder() + "/Tarlin.cfg");
}

// The environment's own options reach its interpreter even where the widget library has an
// option of the same name.
TEST(Program, PlatformOptionIsTheEnvironmentsOwn) {
  StartFolder folder;
  const CRun r = Tarlin(folder, {"--job", "--default", "--processor", "Cpu8051", "--platform", "8051", "--quit"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_EQ(r.Out.find("platform plugin"), std::string::npos) << r.Out;
}

TEST(Program, CommandWithoutItsValueIsReported) {
  StartFolder folder;
  const CRun r = Tarlin(folder, {"--job", "--load"});
  EXPECT_EQ(r.Code, 1) << r.Out;
  EXPECT_NE(ReadFile(ProgramFolder() + "/Tarlin.log").find("The command \"load\" needs a value"), std::string::npos);
}

}  // namespace

// A test run from the command line: Report.txt beside the desktop holds one line per test,
// the job prints it and a failing test ends the program with a failure status.
TEST(Program, TestingWritesReportTxtAndFailsOnAFailingTest) {
  StartFolder folder;
  // The run stops where the loop calls its delay (0x37); R7 holds the count then.
  const std::string test = "Cycles = 5\nCheckCycles = false\nSegment = 0\nOffset = 0x37\n\n\n\n";
  WriteFile(folder.File("t.tst"), "Report - x\n\n[first]\n" + test + "$cpu.Register.R7 hex: 00\n\n[second]\n" + test +
                                      "$cpu.Register.R7 hex: 05\n\n");
  const CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--set-tests", "t.tst", "--testing"});
  const std::string report = "[first]: Test passed.\r\n[second]: Test failed: $cpu.Register.R7 hex: 05.\r\n";
  EXPECT_EQ(ReadFile(folder.File("Report.txt")), report);
  EXPECT_NE(r.Out.find(report), std::string::npos) << r.Out;
  EXPECT_EQ(r.Code, 1) << r.Out;

  WriteFile(folder.File("t.tst"), "\n[first]\n" + test + "$cpu.Register.R7 hex: 00\n\n");
  const CRun passed = Tarlin(
      folder, {"--job", "--load", "counter8051.TKD", "--set-tests", "t.tst", "--get-tests", "copy.tst", "--testing"});
  EXPECT_EQ(passed.Code, 0) << passed.Out;
  EXPECT_EQ(ReadFile(folder.File("Report.txt")), "[first]: Test passed.\r\n");
  std::string written;  // the same lines, ended by CR LF
  for (char c : ReadFile(folder.File("t.tst"))) written += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ReadFile(folder.File("copy.tst")), written);
}

// An unattended run never waits for a program that does not stop: the cycle limit ends it.
TEST(Program, TestingEndsAProgramThatNeverStops) {
  StartFolder folder;
  WriteFile(folder.File("t.tst"),
            "\n[endless]\nCycles - 0\nCheckCycles - false\nSegment = 0\nOffset = 0x99\n\n\n\n"
            "$cpu.Register.R7 hex: 05\n\n");
  const CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--set-tests", "t.tst", "--testing"});
  EXPECT_EQ(r.Code, 1) << r.Out;
  EXPECT_EQ(ReadFile(folder.File("Report.txt")), "[endless]: The cycle limit was reached.\r\n");
}

// A packet list of three entries: each one opens its own desktop (the one before is cleared)
// and tests its programs in the same run, and the report holds all three.
TEST(Program, PacketListOfThreeEntriesRunsToItsReport) {
  StartFolder folder;
  for (const char* f : {"programs", "work", "results/NotCompiled", "results/NotLoaded", "results/NotExecuted"})
    fs::create_directories(folder.File(f));
  fs::copy_file(std::string(TARLIN_SOURCE_DIR) + "/examples/testing/programs/sum.asm", folder.File("programs/sum.asm"));
  WriteFile(folder.File("packet.pkt"),
            "FilesMask = programs/*.asm\nTempDir = work\nResultDir = results\nReportName = report.txt\n"
            "AppendReport = false\nCompileDelay = 30\nExecuteDelay = 10\nPassCount = 1\n");
  // Desktops of different make, so that each entry's engine is a new one of its own.
  WriteFile(folder.File("packet.lst"),
            "--default --processor Cpu8051 --platform 8051\ncounter8051.TKD\n--default --processor Cpu8051 --platform "
            "8051\n");
  const CRun r = Tarlin(folder, {"--job", "--set-packet", "packet.pkt", "--packet-testing", "packet.lst"});
  EXPECT_EQ(r.Code, 0) << r.Out;
  const std::string report = ReadFile(folder.File("report.txt"));
  EXPECT_NE(report.find("Passed: 3\r\n"), std::string::npos) << report;
  size_t programs = 0;
  for (size_t at = report.find("\r\nsum "); at != std::string::npos; at = report.find("\r\nsum ", at + 1)) ++programs;
  EXPECT_EQ(programs, 3u) << report;
}

// The example packet end to end: its settings read and written back, four programs built,
// loaded and run on the 8051 with a code each, the failed sources copied, the report
// printed and written, and a failure status for the failed programs.
TEST(Program, PacketTestingTheExamplePacket) {
  StartFolder folder;
  fs::copy(std::string(TARLIN_SOURCE_DIR) + "/examples/testing", folder.Path, fs::copy_options::recursive);
  for (const char* f : {"work", "results/NotCompiled", "results/NotLoaded", "results/NotExecuted"})
    fs::create_directories(folder.File(f));
  const CRun r = Tarlin(
      folder, {"--job", "--set-packet", "packet.pkt", "--get-packet", "copy.pkt", "--packet-testing", "packet.lst"});
  EXPECT_EQ(r.Code, 1) << r.Out;
  const std::string report = ReadFile(folder.File("packet-report.txt"));
  for (const char* line :
       {"Passed: 1\r\n", "Not compiled: 1\r\n", "Not loaded: 0\r\n", "Not executed: 2\r\n", "Processor: Cpu8051\r\n",
        "\r\nbroken                        C1            \r\n", "\r\nendless                                 E2  \r\n",
        "\r\nsum                      +                  \r\n", "\r\nwrong                                   E1  \r\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
  EXPECT_NE(report.find("\r\nElapsed: 0 min "), std::string::npos) << report;
  EXPECT_NE(r.Out.find("wrong                                   E1"), std::string::npos) << r.Out;
  for (const char* f : {"NotCompiled/broken.asm", "NotExecuted/endless.asm", "NotExecuted/wrong.asm"})
    EXPECT_TRUE(fs::exists(folder.File("results/") + f)) << f << r.Out;
  EXPECT_TRUE(fs::is_empty(folder.File("work")));
  std::string settings;  // the same lines, ended by CR LF
  for (char c : ReadFile(folder.File("packet.pkt"))) settings += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ReadFile(folder.File("copy.pkt")), settings);

  // A damaged settings file ends the commands before anything runs.
  WriteFile(folder.File("bad.pkt"), "FilesMask = programs/*.asm\nPassCount = many\n");
  const CRun bad = Tarlin(folder, {"--job", "--set-packet", "bad.pkt", "--packet-testing", "packet.lst"});
  EXPECT_EQ(bad.Code, 255) << bad.Out;
}
