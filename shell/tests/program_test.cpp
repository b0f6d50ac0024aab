// The program itself, started offscreen on its command line from a scratch program folder.
#include <QProcess>
#include <QProcessEnvironment>

#include <elf.h>
#include <sys/stat.h>

#include <cstring>

#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "shell/tests/shellenv.h"

using core::CConfiguration;
using core::CStringList;
using core::SafeWriteComponentResFile;

namespace {

using namespace shelltest;

struct CRun {
  int Code = -100;
  std::string Out;
};

// crashWanted: a child of the program is meant to crash and the test looks for the signal.
CRun Tarlin(const StartFolder& folder, const QStringList& args, int waitMs = 300000, bool crashWanted = false) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer would catch that crash and end the child with a status instead.
  if (crashWanted) env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":handle_segv=0");
#else
  (void)crashWanted;
#endif
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(folder.Path));
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(ProgramFolder() + "/Tarlin"), args);
  CRun r;
  if (!p.waitForFinished(waitMs)) {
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

// A damaged desktop is a failure of an unattended run, however it is damaged: counts that
// its body cannot hold, a length its body does not unpack to, a folder or a FIFO in its place,
// a loop of links; a body that really unpacks to 512 MB, 20000 processors, a grid of eight
// million columns, a damaged object of the engine's state or of a project's tree. Each is
// refused before it is built, and its desktop stays as it was.
TEST(Program, DesktopsThatCannotBeReadEndTheJobAsDamaged) {
  StartFolder folder;
  const std::string seeds = std::string(TARLIN_SOURCE_DIR) + "/shell/fuzz/corpus/";
  const char* const copied[] = {"children-4G.TKD",
                                "properties-2G.TKD",
                                "announced-2GB.TKD",
                                "title-512MB.TKD",
                                "processors-20000.TKD",
                                "grid-columns-8M.TKD",
                                "devices-state-count-2G.TKD",
                                "devices-type-length-2G.TKD",
                                "project-tree-level-1000000.TKD"};
  for (const char* seed : copied) fs::copy_file(seeds + seed, folder.File(seed));
  fs::create_directories(folder.File("folder.TKD"));
  ASSERT_EQ(mkfifo(folder.File("fifo.TKD").c_str(), 0600), 0);
  fs::create_symlink("loop.TKD", folder.File("loop.TKD"));
  std::vector<std::string> desktops(std::begin(copied), std::end(copied));
  for (const char* other : {"folder.TKD", "fifo.TKD", "loop.TKD"}) desktops.push_back(other);
  for (const std::string& desktop : desktops) {
    SCOPED_TRACE(desktop);
    fs::remove(folder.File("$$Fail$$.TKD"));
    // Only a regular file is read here: a FIFO would wait for a writer.
    const bool regular = fs::is_regular_file(fs::symlink_status(folder.File(desktop)));
    const std::string before = regular ? ReadFile(folder.File(desktop)) : std::string();
    const CRun r = Tarlin(folder, {"--job", "--load", QString::fromStdString(desktop), "--build"}, 120000);
    EXPECT_EQ(r.Code, 255) << r.Out;
    EXPECT_TRUE(fs::exists(folder.File("$$Fail$$.TKD")));
    if (regular) {
      EXPECT_EQ(ReadFile(folder.File(desktop)), before);
    }
  }
}

// A job ends when its commands are done, also when none of them ends the program.
TEST(Program, AJobWithoutAnEndingCommandEnds) {
  StartFolder folder;
  const CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--save"}, 120000);
  EXPECT_EQ(r.Code, 0) << r.Out;
}

// A device library cut short would be mapped past the end of its file and kill the program
// on the first touch; a FIFO in its place would hold it. Either is a library that could not
// be loaded: reported, and the job goes on without it.
TEST(Program, ACutDeviceLibraryIsReportedNotLoaded) {
  StartFolder folder;
  const std::string library = ProgramFolder() + "/Models/LedPanel.so";
  const std::string whole = ReadFile(library);
  ASSERT_GT(whole.size(), 8268u);
  for (const size_t length : {size_t(1000), size_t(4096), size_t(8268), size_t(0)}) {
    SCOPED_TRACE(length);
    fs::remove(library);
    if (length)
      WriteFile(library, whole.substr(0, length));
    else
      ASSERT_EQ(mkfifo(library.c_str(), 0700), 0);
    fs::remove(ProgramFolder() + "/Tarlin.log");
    const CRun r = Tarlin(folder, {"--job", "--load", "ledpanel8051.TKD", "--build"}, 120000);
    EXPECT_EQ(r.Code, 0) << r.Out;
    EXPECT_NE(ReadFile(ProgramFolder() + "/Tarlin.log").find("Can't load"), std::string::npos);
  }
  fs::remove(library);
  WriteFile(library, whole);
}

// Records inside a library that the checks of its file cannot see (here its version needs,
// pointing far outside it) take the system's loader down: the library is loaded first in a
// child process, so it is the child that dies, and the program reports the library as not
// loaded and goes on.
TEST(Program, ALibraryThatCrashesTheLoaderIsReportedNotLoaded) {
  StartFolder folder;
  const std::string library = ProgramFolder() + "/Models/LedPanel.so";
  const std::string whole = ReadFile(library);
  std::string damaged = whole;
  ASSERT_GE(damaged.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, damaged.data(), sizeof header);
  size_t needs = 0;
  for (unsigned i = 0; i < header.e_shnum && !needs; ++i) {
    Elf64_Shdr section;
    ASSERT_LE(header.e_shoff + (i + 1) * sizeof section, damaged.size());
    std::memcpy(&section, damaged.data() + header.e_shoff + i * sizeof section, sizeof section);
    if (section.sh_type == SHT_GNU_verneed) needs = section.sh_offset;
  }
  ASSERT_NE(needs, 0u);
  // The first record's offsets of its entries and of the next record, and its first entry.
  const unsigned char noise[] = {0xE8, 0x01, 0xAD, 0x09, 0x48, 0xCD, 0xCC, 0x4F,
                                 0x4B, 0xCA, 0x7B, 0xD1, 0xCD, 0xA9, 0x5B, 0x04};
  damaged.replace(needs + 8, sizeof noise, reinterpret_cast<const char*>(noise), sizeof noise);
  fs::remove(library);
  WriteFile(library, damaged);
  fs::permissions(library, fs::perms::owner_all);
  fs::remove(ProgramFolder() + "/Tarlin.log");
  const CRun r = Tarlin(folder, {"--job", "--load", "ledpanel8051.TKD", "--build"}, 120000, true);
  EXPECT_EQ(r.Code, 0) << r.Out;
  const std::string log = ReadFile(ProgramFolder() + "/Tarlin.log");
  EXPECT_NE(log.find("Can't load \"" + library + "\""), std::string::npos) << log;
  EXPECT_NE(log.find("signal"), std::string::npos) << log;
  fs::remove(library);
  WriteFile(library, whole);
  fs::permissions(library, fs::perms::owner_all);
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

// A desktop keeps its packet settings, but those the command line gives hold over every
// desktop it opens afterwards; the folders a settings file names are beside that file.
TEST(Program, PacketSettingsFromTheCommandLineHoldOverTheDesktops) {
  StartFolder folder;
  fs::create_directories(folder.File("sub"));
  WriteFile(folder.File("desk.pkt"), "FilesMask = desk/*.asm\nTempDir = deskwork\nPassCount = 3\n");
  WriteFile(folder.File("sub/line.pkt"), "FilesMask = programs/*.asm\nTempDir = work\nResultDir = res\n");
  CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--set-packet", "desk.pkt", "--save", "--quit"});
  ASSERT_EQ(r.Code, 0) << r.Out;
  r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--get-packet", "kept.pkt", "--quit"});
  ASSERT_EQ(r.Code, 0) << r.Out;
  EXPECT_NE(ReadFile(folder.File("kept.pkt")).find("FilesMask = desk/*.asm\r\nTempDir = deskwork\r\n"),
            std::string::npos)
      << ReadFile(folder.File("kept.pkt"));
  r = Tarlin(folder, {"--job", "--set-packet", "sub/line.pkt", "--load", "counter8051.TKD", "--get-packet", "out.pkt",
                      "--quit"});
  ASSERT_EQ(r.Code, 0) << r.Out;
  const std::string out = ReadFile(folder.File("out.pkt"));
  EXPECT_NE(out.find("FilesMask = sub/programs/*.asm\r\nTempDir = sub/work\r\nResultDir = sub/res\r\n"),
            std::string::npos)
      << out;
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

// Every way the configured language can fail to load ends an unattended run at once, with
// the start-up failure's status, whether the desktop is named by "--load" or as a free
// argument; no box waits in the hidden window.
TEST(Program, ALanguageThatCannotBeLoadedEndsTheJob) {
  StartFolder folder;
  const std::string languages = ProgramFolder() + "/Languages/";
  const std::string english = ReadFile(languages + "English.Lng");
  WriteFile(languages + "Cut.Lng", english.substr(0, english.size() / 2));
  std::string damaged = english;
  for (size_t i = 16; i < damaged.size(); i += 7) damaged[i] = char(~damaged[i]);
  WriteFile(languages + "Damaged.Lng", damaged);
  WriteFile(languages + "Empty.Lng", "");
  fs::create_directories(languages + "Folder.Lng");
  ASSERT_EQ(mkfifo((languages + "Fifo.Lng").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", languages + "Zero.Lng");
  const struct {
    const char* What;
    std::string Config;
  } cases[] = {
      {"missing file", "Desktop = x\r\nLanguage = Klingon\r\n"},
      {"cut file", "Desktop = x\r\nLanguage = Cut\r\n"},
      {"damaged file", "Desktop = x\r\nLanguage = Damaged\r\n"},
      {"empty file", "Desktop = x\r\nLanguage = Empty\r\n"},
      {"folder", "Desktop = x\r\nLanguage = Folder\r\n"},
      {"FIFO", "Desktop = x\r\nLanguage = Fifo\r\n"},
      {"endless device", "Desktop = x\r\nLanguage = Zero\r\n"},
      {"line without its separator", "Desktop = x\r\nLanguage English\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const QStringList& args : {QStringList{"--job", "--load", "counter8051.TKD", "--build"},
                                    QStringList{"counter8051.TKD", "--job", "--no-splash"}}) {
      WriteFile(ProgramFolder() + "/Tarlin.cfg", c.Config);
      fs::remove(ProgramFolder() + "/Tarlin.log");
      const CRun r = Tarlin(folder, args, 120000);
      EXPECT_EQ(r.Code, 255) << args.join(' ').toStdString() << "\n" << r.Out;
      EXPECT_NE(ReadFile(ProgramFolder() + "/Tarlin.log").find("Don't load language. Program aborted."),
                std::string::npos);
      EXPECT_FALSE(fs::exists(folder.File("counter8051.esi")));
    }
  }
  fs::remove(ProgramFolder() + "/Tarlin.cfg");
}

// Every text of the language file is full of conversions: the tester's messages, the test
// description's and the build's fill them in as text and never read them as formats.
TEST(Program, LanguageTextsAreNeverUsedAsFormats) {
  StartFolder folder;
  {
    CConfiguration english, hostile;
    ASSERT_TRUE(english.LoadFromFile(ProgramFolder() + "/Languages/English.Lng", false));
    CStringList script;
    for (int i = 0; i < english.List()->Count(); ++i) {
      // Each apostrophe literal ('it''s' included) becomes the same hostile text.
      const std::string line = english.List()->Get(i);
      std::string out;
      for (size_t k = 0; k < line.size();) {
        if (line[k] != '\'') {
          out += line[k++];
          continue;
        }
        size_t e = k + 1;
        while (e < line.size() && !(line[e] == '\'' && (e + 1 >= line.size() || line[e + 1] != '\'')))
          e += line[e] == '\'' ? 2 : 1;
        out += "'%s%n%x%s%n%x'";
        k = e + 1;
      }
      script.Add(out);
    }
    hostile.SetList(&script);
    SafeWriteComponentResFile(ProgramFolder() + "/Languages/Hostile.Lng", &hostile, CConfiguration::FileSignature, 0,
                              nullptr);
  }
  const std::string test = "Cycles = 5\nCheckCycles = false\nSegment = 0\nOffset = 0x37\n\n\n\n";
  const struct {
    const char* What;
    std::string Tests, Source;
  } cases[] = {
      {"a value not declared", "\n[undeclared]\n" + test + "$cpu.NoSuchThing hex: 00\n\n", ""},
      {"a value of the wrong size", "\n[size]\n" + test + "$cpu.Register.R7 hex: 05 05\n\n", ""},
      {"a build error with its source line", "\n[build]\n" + test + "$cpu.Register.R7 hex: 00\n\n",
       "        mov   a, #\n"},
      {"a damaged description", "\n[damaged]\nCycles 5\nwhat = 1\n\n\n\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile(ProgramFolder() + "/Tarlin.cfg", "Desktop = x\r\nLanguage = Hostile\r\n");
    if (!c.Source.empty()) WriteFile(folder.File("counter8051.asm"), c.Source);
    WriteFile(folder.File("t.tst"), c.Tests);
    fs::remove(folder.File("Report.txt"));
    const CRun r = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--set-tests", "t.tst", "--testing"});
    EXPECT_EQ(r.Code, 1) << r.Out;
    EXPECT_NE(ReadFile(folder.File("Report.txt")).find("%s%n%x"), std::string::npos) << r.Out;
  }
  // The build's own messages, from the same language.
  const CRun build = Tarlin(folder, {"--job", "--load", "counter8051.TKD", "--build"});
  EXPECT_EQ(build.Code, 1) << build.Out;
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
