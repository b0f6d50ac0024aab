/*
 * Runs whole packets of programs in a temporary folder against a simulated processor, then
 * compares the report text and the files left on disk. The first line of a source names its kind,
 * the fixture ties that kind to an outcome, and the fake processor looks it up at each build and
 * answers the tester's later questions from it. A packet is driven by BeginVerify, DoVerify and
 * EndVerify, in that order. Time and date are simulated, so a report can be compared as a whole.
 * The last two tests need no folder: they check the settings lines and the text formatting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <utility>

#include <sys/stat.h>

#include "project/tester/packet.h"

namespace fs = std::filesystem;

namespace {
// Binary mode keeps the "\r\n" line ends that the reports are compared with. A missing file reads
// as an empty string.
std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Makes the parent folders as needed and replaces an existing file. The stream is a temporary, so
// the text is on disk when the call returns.
void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// What a program does when built, loaded and run; the program is named by the first line
// of its project's first file.
enum class Outcome { Pass, BuildError, TimedOut, NoProgram, TwoStops, Endless, DeviceError, FailsSecondPass };

// Build settles the outcome in Current, and the load, run and error questions are answered from it
// until the next build. The clearing methods do nothing, because the next build replaces the
// outcome anyway.
class CFakePacketTarget : public IPacketTarget {
 public:
  std::map<std::string, Outcome> Programs;
  std::vector<std::string> ProjectFiles, Builds;
  std::string Project = "/somewhere/current.esi";
  std::function<void()> OnBuild;  // runs at every build, while the packet is under way
  // TimeoutMs starts at -1 so that a test can tell a time-out that was set from none.
  int BatchChanges = 0, SetCount = 0, CheckCount = 0, TimeoutMs = -1;
  bool Batch = false;

  bool CheckProcessors() override { return true; }
  std::string ProcessorName() override { return "cpu"; }
  std::string TranslatorCmd(const std::string& mask) override { return "asm for " + mask; }
  std::string ProjectName() override { return Project; }
  void SetBatchMode(bool on) override {
    Batch = on;
    ++BatchChanges;
  }
  void SetTranslatorTimeout(int ms) override { TimeoutMs = ms; }
  // Restarts the pass count of this project, so a second packet in the same test sees
  // FailsSecondPass fail at its second pass again.
  void NewProject(const std::string& name) override {
    Project = name;
    Passes[name] = 0;
    ProjectFiles.clear();
  }
  void AddProjectFile(const std::string& file) override { ProjectFiles.push_back(file); }
  void Build() override {
    // Runs before the source is read, so whatever the hook does to the folders already affects
    // this build.
    if (OnBuild) OnBuild();
    std::string first;
    // Leading white space is skipped. With no project file, or one that cannot be opened, the kind
    // stays empty, and a test can give the empty kind an outcome of its own.
    if (!ProjectFiles.empty()) std::getline(std::ifstream(ProjectFiles.front()) >> std::ws, first);
    // A kind without an entry passes; count() is asked first because operator[] would add the
    // missing kind to the map.
    Current = Programs.count(first) ? Programs[first] : Outcome::Pass;
    // Only the file name is kept, so tests can expect "a.esi" without the temporary folder's path.
    Builds.push_back(fs::path(Project).filename().string());
    ++Passes[Project];
  }
  bool TranslatorTimedOut() override { return Current == Outcome::TimedOut; }
  void ClearTranslatorTimedOut() override {}
  int ErrorCount() override { return Current == Outcome::BuildError; }
  void ReLoad() override { Running = Current == Outcome::Endless; }
  bool IsLoaded() override { return Current != Outcome::NoProgram; }
  int StopPoints() override { return Current == Outcome::TwoStops ? 2 : 1; }
  int SetPoints() override { return SetCount; }
  int CheckPoints() override { return CheckCount; }
  // Build has already counted the pass under way, so 2 means the second pass: the first succeeds
  // and the second fails.
  bool VerifyFailed() override { return Current == Outcome::FailsSecondPass && Passes[Project] == 2; }
  void ClearVerifyFailed() override {}
  bool DeviceError() override { return Current == Outcome::DeviceError; }
  void ClearDeviceError() override {}
  // The endless program never stops by itself: the wait runs out and stops it.
  bool WaitForStopWithin(unsigned) override {
    // The first wait on an endless program returns false at once, without spending the given time,
    // and marks it as stopped; a further wait would return true.
    const bool stopped = !Running;
    Running = false;
    return stopped;
  }
  void WaitForStop() override {}
  void Run() override { Running = Current == Outcome::Endless; }
  void Stop() override { Running = false; }

 private:
  Outcome Current = Outcome::Pass;
  bool Running = false;
  std::map<std::string, int> Passes;
};

// Gives each test its own folder tree, fake processor and tester. Cpu is declared before Tester
// because Tester is constructed from it.
class Packet : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/packet_XXXXXX";
    Dir = mkdtemp(name);
    for (const char* f : {"src", "work", "res/NotCompiled", "res/NotLoaded", "res/NotExecuted"})
      fs::create_directories(Dir / f);
    Tester.StartDir = Dir.string();
    // In order: source mask, work folder, result folder, report name, append, build time limit in
    // seconds, run time limit, pass count. The tests below fill the settings in the same order.
    Tester.Settings = {"src/*.asm", "work", "res", "packet.txt", false, 5, 2, 1};
    // Each reading is 125250 ms after the one before: 1000, then 126250. Two readings in a row
    // thus always differ by 2 min 5 s 250 ms, the elapsed time in Totals, also when a test runs
    // several packets.
    std::uint64_t now = 1000;
    Tester.Clock = [now]() mutable { return std::exchange(now, now + 125250); };
    Tester.Now = [] { return std::string("17.12.2026 10:00:00"); };
  }
  // remove_all deletes a symbolic link itself and not what it points to, so the tests may leave
  // links behind.
  void TearDown() override { fs::remove_all(Dir); }
  // The kind is both the first line of the file and the key of the outcome, so sources of the same
  // kind share one outcome, the one set last.
  void Program(const std::string& file, const std::string& kind, Outcome outcome) {
    WriteFile(Dir / "src" / file, kind + "\n");
    Cpu.Programs[kind] = outcome;
  }
  // The report file is read only after EndVerify has returned. It comes back empty when no report
  // was written.
  std::string Run() {
    Tester.BeginVerify(1);
    Tester.DoVerify();
    Tester.EndVerify();
    return ReadWhole(Dir / "packet.txt");
  }
  // Ends every line with "\r\n", the last one too, so pieces can be joined with a plus.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
  }
  // The name takes 24 characters and each result column 4, with one space between them. The
  // columns therefore start at 25, 30, 35 and 40, which fixes the spaces in the expected rows.
  std::string Header() const {
    return Lines({"", "Processor: cpu", "Translator: asm for *.asm", "Source folder: " + (Dir / "src").string(),
                  "Source extension: asm", "", "Program                  Pass Comp Load Run",
                  "------------------------ ---- ---- ---- ----"});
  }
  // The last three parameters count the programs that failed at that stage. With the passed ones
  // they add up to the number of programs.
  static std::string Totals(int passed, int compiled, int loaded, int executed) {
    return Lines({"[17.12.2026 10:00:00]", "", "Passed: " + std::to_string(passed),
                  "Not compiled: " + std::to_string(compiled), "Not loaded: " + std::to_string(loaded),
                  "Not executed: " + std::to_string(executed), "Elapsed: 2 min 5 s 250 ms"});
  }
  static std::string Closing() {
    return Lines({"", "Codes:", "  +   the program passed every pass", "",
                  "  C1  the build reported errors;  C2  a translator was stopped on its time-out",
                  "  L1  no program was loaded;  L3  not exactly one stop point, or the check file disagrees",
                  "  E1  a check point failed or a device reported an error;  E2  the program did not stop in time", "",
                  "The sources of the failed programs are in NotCompiled, NotLoaded and NotExecuted of the result "
                  "folder.",
                  "End of the packet report."});
  }

  fs::path Dir;
  CFakePacketTarget Cpu;
  CPacketTester Tester{Cpu};
};

TEST_F(Packet, EveryResultKindWithCopiesTotalsAndElapsedTime) {
  Program("a_good.asm", "good", Outcome::Pass);
  Program("b_wrong.asm", "wrong", Outcome::DeviceError);
  Program("c_broken.asm", "broken", Outcome::BuildError);
  Program("d_slow.asm", "slow", Outcome::TimedOut);
  Program("e_endless.asm", "endless", Outcome::Endless);
  Program("f_noload.asm", "noload", Outcome::NoProgram);
  Program("g_stops.asm", "stops", Outcome::TwoStops);
  WriteFile(Dir / "src/notes.txt", "not a program\n");
  // A folder is one program; its tester.ini picks the project's files, mask by mask.
  WriteFile(Dir / "src/h_folder/main.asm", "good\n");
  WriteFile(Dir / "src/h_folder/lib.inc", "\n");
  // No mask in tester.ini covers this file, so it must stay out of the project.
  WriteFile(Dir / "src/h_folder/readme.txt", "\n");
  WriteFile(Dir / "src/h_folder/tester.ini", "[AddToProject]\n*.asm\n*.inc\n");
  WriteFile(Dir / "res/NotCompiled/stale.asm", "old\n");
  WriteFile(Dir / "work/left.asm", "old\n");
  std::vector<std::pair<int, int>> progress;
  // Records each progress step as its command and number; the text is not looked at.
  Tester.OnProgressCmd = [&](int cmd, int data, const std::string&) { progress.emplace_back(cmd, data); };

  // Each count is 2: a_good and h_folder pass, c_broken and d_slow fail to build, f_noload and
  // g_stops fail at loading, b_wrong and e_endless fail at running. The code's column shows the
  // stage.
  EXPECT_EQ(
      Run(),
      Totals(2, 2, 2, 2) + Header() +
          Lines({"a_good                   +                  ", "b_wrong                                 E1  ",
                 "c_broken                      C1            ", "d_slow                        C2            ",
                 "e_endless                               E2  ", "f_noload                           L1       ",
                 "g_stops                            L3       ", "h_folder                 +                  "}) +
          Closing());
  EXPECT_FALSE(Tester.AllPassed());
  // The setting of 5 seconds reaches the processor in milliseconds.
  EXPECT_EQ(Cpu.TimeoutMs, 5000);
  EXPECT_FALSE(Cpu.Batch);
  // The folder's project holds what tester.ini names; what the packet put into the work
  // folder is gone at the end, what was there before it began stays.
  EXPECT_EQ(Cpu.ProjectFiles,
            (std::vector<std::string>{(Dir / "work/main.asm").string(), (Dir / "work/lib.inc").string()}));
  // The fake keeps the last project it was given, and h_folder is the last program by name.
  EXPECT_EQ(Cpu.Project, (Dir / "work/h_folder.esi").string());
  // A default-constructed iterator marks the end, so this counts the entries; the one left is
  // left.asm.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "work"), {}), 1);
  EXPECT_EQ(ReadWhole(Dir / "work/left.asm"), "old\n");
  // The failed sources sit in their stage's folder; older files there are gone.
  EXPECT_FALSE(fs::exists(Dir / "res/NotCompiled/stale.asm"));
  for (const char* f : {"NotCompiled/c_broken.asm", "NotCompiled/d_slow.asm", "NotLoaded/f_noload.asm",
                        "NotLoaded/g_stops.asm", "NotExecuted/b_wrong.asm", "NotExecuted/e_endless.asm"})
    EXPECT_TRUE(fs::exists(Dir / "res" / f)) << f;
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "res/NotCompiled"), {}), 2);
  EXPECT_EQ(progress.front(), std::make_pair(1, 1));
  // 8 is the number of programs: seven files and one folder.
  EXPECT_EQ(progress[1], std::make_pair(2, 8));
  EXPECT_EQ(progress.back(), std::make_pair(5, 0));
}

TEST_F(Packet, PassesAndAppendedReports) {
  Program("a.asm", "good", Outcome::Pass);
  Program("b.asm", "second", Outcome::FailsSecondPass);
  Tester.Settings.PassCount = 3;
  const std::string first = Run();
  EXPECT_EQ(first, Totals(1, 0, 0, 1) + Header() +
                       Lines({"a                        +                  ",
                              "b                                       E1  "}) +
                       Closing());
  // The failing program stopped after its second pass.
  EXPECT_EQ(Cpu.Builds, (std::vector<std::string>{"a.esi", "a.esi", "a.esi", "b.esi", "b.esi"}));
  EXPECT_TRUE(fs::exists(Dir / "res/NotExecuted/b.asm"));

  Tester.Settings.AppendReport = true;
  // The simulated clock and date and the restarted pass counts make the second report equal to the
  // first, so the appended file is the same text twice.
  EXPECT_EQ(Run(), first + first);
  Tester.Settings.AppendReport = false;
  EXPECT_EQ(Run(), first);
}

// A packet that cannot start says why in the report, deletes nothing and fails.
TEST_F(Packet, RefusedPackets) {
  Program("a.asm", "good", Outcome::Pass);
  WriteFile(Dir / "res/NotLoaded/keep.asm", "\n");
  WriteFile(Dir / "src/lab1/b.asm", "good\n");
  // These folders exist so that the case with src/res is refused for lying in the source folder
  // and not for being absent.
  for (const char* f : {"src/res/NotCompiled", "src/res/NotLoaded", "src/res/NotExecuted"})
    fs::create_directories(Dir / f);
  // Would be emptied as an old copy if src/res were accepted as the result folder.
  WriteFile(Dir / "src/res/NotLoaded/c.asm", "good\n");
  struct Case {
    CPacketSettings settings;
    std::string line;
  } cases[] = {
      {{"none/*.asm", "work", "res", "packet.txt", false, 5, 2, 1},
       "The folder " + (Dir / "none").string() + " does not exist"},
      {{"src/*.asm", "", "res", "packet.txt", false, 5, 2, 1}, "No work folder is given"},
      {{"src/*.asm", "work", "nores", "packet.txt", false, 5, 2, 1},
       "The folder " + (Dir / "nores/NotCompiled").string() + " does not exist"},
      {{"src/*.asm", "src", "res", "packet.txt", false, 5, 2, 1},
       "The folder " + (Dir / "src").string() + " is, holds or lies in the source folder " + (Dir / "src").string()},
      {{"src/*.asm", ".", "res", "packet.txt", false, 5, 2, 1},
       "The folder " + Dir.string() + "/. is, holds or lies in the source folder " + (Dir / "src").string()},
      {{"res/NotLoaded/*.asm", "work", "res", "packet.txt", false, 5, 2, 1},
       "The folder " + (Dir / "res/NotLoaded").string() + " is, holds or lies in the source folder " +
           (Dir / "res/NotLoaded").string()},
      {{"src/*.asm", "src/lab1", "res", "packet.txt", false, 5, 2, 1},
       "The folder " + (Dir / "src/lab1").string() + " is, holds or lies in the source folder " +
           (Dir / "src").string()},
      {{"src/*.asm", "work", "src/res", "packet.txt", false, 5, 2, 1},
       "The folder " + (Dir / "src/res/NotCompiled").string() + " is, holds or lies in the source folder " +
           (Dir / "src").string()},
      {{"src/*.asm", "work", "res", "packet.txt", false, 5, 2, 0}, "The pass count must be at least 1"},
  };
  for (const Case& c : cases) {
    Tester.Settings = c.settings;
    Cpu.Builds.clear();
    const std::string report = Run();
    // The line ends on both sides make this match a whole line, not a part of a longer one.
    EXPECT_NE(report.find("\r\n" + c.line + "\r\n"), std::string::npos) << c.line << "\n" << report;
    EXPECT_FALSE(Tester.AllPassed()) << c.line;
    EXPECT_TRUE(Cpu.Builds.empty()) << c.line;
    // The four files below stand in folders that an accepted packet would read, empty or fill;
    // each must outlive every refusal.
    EXPECT_TRUE(fs::exists(Dir / "src/a.asm")) << c.line;
    EXPECT_TRUE(fs::exists(Dir / "res/NotLoaded/keep.asm")) << c.line;
    EXPECT_TRUE(fs::exists(Dir / "src/lab1/b.asm")) << c.line;
    EXPECT_TRUE(fs::exists(Dir / "src/res/NotLoaded/c.asm")) << c.line;
  }
}

// Every missing folder is named in one report, in the order source, work, results, so
// that one look says what to make; the packet is refused once.
TEST_F(Packet, EveryMissingFolderIsNamedAtOnce) {
  Program("a.asm", "good", Outcome::Pass);
  struct Case {
    CPacketSettings settings;
    std::vector<std::string> lines;
  } cases[] = {
      {{"none/*.asm", "nowork", "nores", "packet.txt", false, 5, 2, 1},
       {"none", "nowork", "nores/NotCompiled", "nores/NotLoaded", "nores/NotExecuted"}},
      {{"src/*.asm", "nowork", "res2", "packet.txt", false, 5, 2, 1},
       {"nowork", "res2/NotCompiled", "res2/NotLoaded", "res2/NotExecuted"}},
  };
  fs::create_directories(Dir / "res2/NotLoaded");
  for (Case& c : cases) {
    Tester.Settings = c.settings;
    if (c.lines.size() == 4) c.lines.erase(c.lines.begin() + 2);  // res2/NotLoaded is there
    Cpu.Builds.clear();
    int refusals = 0;
    // Command 3 reports a refusal and its numbers are added up, so a sum of 1 means one refusal
    // however many folders are missing.
    Tester.OnProgressCmd = [&](int cmd, int data, const std::string&) { refusals += cmd == 3 ? data : 0; };
    const std::string report = Run();
    std::string want;
    // The lines are joined into one block, so the search checks their order and that nothing
    // stands between them.
    for (const std::string& folder : c.lines) want += "The folder " + (Dir / folder).string() + " does not exist\r\n";
    EXPECT_NE(report.find("\r\n" + want), std::string::npos) << report;
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(Tester.AllPassed());
    EXPECT_TRUE(Cpu.Builds.empty());
  }
}

// The report is appended to at the end: where it would replace a source, be taken for a
// program or be deleted with the work or result files, the packet is refused and the report
// is not written at all.
TEST_F(Packet, AReportAmongTheFilesOfThePacketIsRefusedAndNotWritten) {
  Program("sum.asm", "good", Outcome::Pass);
  fs::create_directories(Dir / "src/lab");
  for (const char* report : {"src/sum.asm", "src/new.txt", "src/lab/r.txt", "work/r.txt", "res/NotLoaded/r.txt"}) {
    SCOPED_TRACE(report);
    Tester.Settings.ReportName = report;
    const std::string folder = fs::path(report).parent_path().string();
    std::vector<std::string> lines;
    Tester.OnProgressCmd = nullptr;
    Tester.BeginVerify(1);
    Tester.DoVerify();
    // The lines are taken from memory, since a refused report leaves no file to read.
    lines = Tester.PacketReport;
    Tester.EndVerify();
    EXPECT_FALSE(Tester.AllPassed());
    EXPECT_TRUE(Cpu.Builds.empty());
    const std::string refusal = "The report " + (Dir / report).string() + " would lie in the folder ";
    // rfind with position 0 looks only at the start of the line, so this asks whether the line
    // begins with the refusal.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(refusal, 0) == 0; }))
        << Lines(lines);
    EXPECT_EQ(ReadWhole(Dir / "src/sum.asm"), "good\n");
    // src/sum.asm is there from the start and must keep its text; the other four names must not
    // have been created.
    if (std::string(report) != "src/sum.asm") {
      EXPECT_FALSE(fs::exists(Dir / report));
    }
  }
}

// A link left in the work folder or a result folder is never followed, nor taken for a copy
// of the packet's: it stays, nothing is written outside the packet's folders, and the copy
// it stands in the way of is left out.
TEST_F(Packet, CopiesNeverFollowLinksOutOfTheirFolders) {
  Program("sum.asm", "good", Outcome::Pass);
  Program("broken.asm", "broken", Outcome::BuildError);
  WriteFile(Dir / "src/lab/main.asm", "broken\n");
  fs::create_directories(Dir / "outside");
  // A link's target counts from the folder the link is in, so this one leads to
  // outside/created.asm. No such file exists, and a write through the link would create it.
  fs::create_symlink("../outside/created.asm", Dir / "work/other.asm");
  fs::create_symlink("../../outside/broken.asm", Dir / "res/NotCompiled/broken.asm");
  fs::create_symlink("../../outside", Dir / "res/NotCompiled/lab");
  // The result folders are emptied first; links made while the packet runs are met too.
  Cpu.OnBuild = [&] {
    // At a later build the links already exist; the error code takes that failure, which would
    // otherwise be thrown.
    std::error_code ec;
    fs::create_symlink("../../outside/broken.asm", Dir / "res/NotCompiled/broken.asm", ec);
    fs::create_symlink("../../outside", Dir / "res/NotCompiled/lab", ec);
  };
  Run();
  // Any copy that went through one of the links would show up here.
  EXPECT_TRUE(fs::is_empty(Dir / "outside"));
  for (const char* link : {"work/other.asm", "res/NotCompiled/broken.asm", "res/NotCompiled/lab"})
    EXPECT_TRUE(fs::is_symlink(Dir / link)) << link;
}

// The work and result folders hold the packet's copies beside files of the user's: a copy
// replaces only what the packet wrote itself, a user's file where a program's copy would go
// refuses the packet, and every delete and copy goes to the folders that were checked, even
// when a link takes the place of one while the packet runs.
TEST_F(Packet, CopiesReplaceOnlyThePacketsOwnFilesInTheFoldersItChecked) {
  Program("sum.asm", "broken", Outcome::BuildError);
  WriteFile(Dir / "src/lab/main.asm", "broken\n");
  // A plain file stands where the folder program lab would need a folder for its copy.
  WriteFile(Dir / "res/NotCompiled/lab", "mine too\n");
  WriteFile(Dir / "outside/keep.asm", "precious\n");
  // sum.asm clashes with a program that is a single file, main.asm with a file inside the folder
  // program lab; either one must refuse the packet.
  for (const char* mine : {"sum.asm", "main.asm"}) {
    WriteFile(Dir / "work" / mine, "mine\n");
    Tester.BeginVerify(1);
    Tester.DoVerify();
    const std::vector<std::string> lines = Tester.PacketReport;
    Tester.EndVerify();
    EXPECT_EQ(lines.back(), "The work folder " + (Dir / "work").string() + " holds its own " + mine +
                                ", which the copy of a program would replace");
    EXPECT_TRUE(Cpu.Builds.empty());
    EXPECT_EQ(ReadWhole(Dir / "work" / mine), "mine\n");
    // Moves the file out of the way for the next round. The second rename replaces the first
    // mine.txt, so one such file is left.
    fs::rename(Dir / "work" / mine, Dir / "work/mine.txt");
  }
  // After the swap the builds read their sources through the link and find none: they fail.
  Cpu.Programs[""] = Outcome::BuildError;
  bool swapped = false;
  Cpu.OnBuild = [&] {
    // Only the first build swaps the folders; at the second one their names already belong to the
    // links.
    if (std::exchange(swapped, true)) return;
    for (const char* folder : {"work", "res/NotCompiled"}) {
      fs::rename(Dir / folder, Dir / (std::string(folder) + ".moved"));
      fs::create_symlink(Dir / "outside", Dir / folder);
    }
  };
  Run();
  // The swap does not end the packet: both programs are still built.
  EXPECT_EQ(Cpu.Builds, (std::vector<std::string>{"sum.esi", "lab.esi"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "outside"), {}), 1);
  EXPECT_EQ(ReadWhole(Dir / "outside/keep.asm"), "precious\n");
  // Only the user's file is left, so the packet removed its own copies from the real work folder
  // although its name now leads elsewhere.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "work.moved"), {}), 1);
  EXPECT_EQ(ReadWhole(Dir / "work.moved/mine.txt"), "mine\n");
  // The failed source arrived in the folder that was checked at the start, while lab was left out
  // because the user's file holds its name.
  EXPECT_EQ(ReadWhole(Dir / "res/NotCompiled.moved/sum.asm"), "broken\n");
  EXPECT_EQ(ReadWhole(Dir / "res/NotCompiled.moved/lab"), "mine too\n");
}

// The work and result folders are the packet's own: one out of the packet's folder, by its
// name or through a link, or one that holds a file the packet reads, is refused before
// anything is deleted or copied; the same holds for the report, which also never replaces a
// file the packet reads or opens what is not a file.
TEST_F(Packet, FoldersAndReportOutOfThePacketOrOverItsInputsAreRefused) {
  // The packet's folder is one level down here, which makes victim a neighbour outside it that
  // must never change.
  const fs::path base = Dir / "packet", victim = Dir / "victim";
  for (const char* f : {"src", "work", "res/NotCompiled", "res/NotLoaded", "res/NotExecuted", "linked/res"})
    fs::create_directories(base / f);
  WriteFile(base / "src/a.asm", "broken\n");
  Cpu.Programs["broken"] = Outcome::BuildError;
  WriteFile(base / "packet.pkt", "settings\n");
  WriteFile(victim / "keep.asm", "precious\n");
  fs::create_symlink("../victim", base / "outwork");
  // The folder linked/res lies inside the packet, but each of its three result folders leads up to
  // victim, so the path alone does not show that it is outside.
  for (const char* f : {"NotCompiled", "NotLoaded", "NotExecuted"})
    fs::create_symlink("../../../victim", base / "linked/res" / f);
  fs::create_directories(base / "inwork");
  WriteFile(base / "inwork/list.lst", "--default\n");
  // Opening a pipe for writing waits until someone reads from it, so a tester that opened this one
  // would hang instead of failing.
  ASSERT_EQ(mkfifo((base / "report.fifo").c_str(), 0600), 0);
  Tester.StartDir = base.string();
  // Names the files the packet itself was read from; one lies in the packet's folder, the other in
  // a possible work folder.
  Tester.Inputs = {(base / "packet.pkt").string(), (base / "inwork/list.lst").string()};
  const std::string outside = " lies outside the packet's folder " + base.string();
  const struct {
    const char *work, *results, *report;
    std::string line;
  } cases[] = {
      {"../victim", "res", "packet.txt", victim.string() + outside},
      {"outwork", "res", "packet.txt", (base / "outwork").string() + outside},
      {"work", "linked/res", "packet.txt", (base / "linked/res/NotCompiled").string() + outside},
      {"inwork", "res", "packet.txt",
       "The folder " + (base / "inwork").string() + " holds the file " + (base / "inwork/list.lst").string() +
           " that the packet reads"},
      {"work", "res", "packet.pkt",
       "The report " + (base / "packet.pkt").string() + " would replace the file " + (base / "packet.pkt").string() +
           " that the packet reads"},
      {"work", "res", "../victim/keep.asm", (victim / "keep.asm").string() + outside},
      {"work", "res", "report.fifo",
       "The report " + (base / "report.fifo").string() + " is not written: something other than a file stands at its name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Append is on, so a report wrongly accepted would add its lines to the file at that name.
    Tester.Settings = {"src/*.asm", c.work, c.results, c.report, true, 5, 2, 1};
    Cpu.Builds.clear();
    Tester.BeginVerify(1);
    Tester.DoVerify();
    const std::vector<std::string> lines = Tester.PacketReport;
    Tester.EndVerify();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << Lines(lines);
    EXPECT_FALSE(Tester.AllPassed());
    EXPECT_TRUE(Cpu.Builds.empty());
    EXPECT_EQ(ReadWhole(victim / "keep.asm"), "precious\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), {}), 1);
    EXPECT_EQ(ReadWhole(base / "packet.pkt"), "settings\n");
    EXPECT_EQ(ReadWhole(base / "inwork/list.lst"), "--default\n");
    EXPECT_TRUE(fs::is_fifo(base / "report.fifo"));
  }
  // Accepted folders: of a result folder only the copies of programs an earlier packet made
  // there go, and an appended report keeps what it held.
  WriteFile(base / "res/NotCompiled/notes.txt", "mine\n");
  // Has the extension of the source mask, so it counts as a copy from an earlier packet and goes;
  // notes.txt does not and stays.
  WriteFile(base / "res/NotCompiled/old.asm", "old\n");
  WriteFile(base / "packet.txt", "before\r\n");
  Tester.Settings = {"src/*.asm", "work", "res", "packet.txt", true, 5, 2, 1};
  Tester.BeginVerify(1);
  Tester.DoVerify();
  Tester.EndVerify();
  EXPECT_EQ(Cpu.Builds, (std::vector<std::string>{"a.esi"}));
  EXPECT_EQ(ReadWhole(base / "res/NotCompiled/notes.txt"), "mine\n");
  EXPECT_FALSE(fs::exists(base / "res/NotCompiled/old.asm"));
  EXPECT_EQ(ReadWhole(base / "res/NotCompiled/a.asm"), "broken\n");
  // The old line must still come first, followed directly by the "[" that opens the new report's
  // date line.
  EXPECT_EQ(ReadWhole(base / "packet.txt").rfind("before\r\n[", 0), 0u);
}

TEST_F(Packet, CurrentProjectInPlaceAndCheckFile) {
  // With no source mask and no work folder the packet is the project already open, tested where it
  // stands. The pass count of 2 gives two builds, and the row takes the project's file name
  // without its extension.
  Tester.Settings = {"", "", "res", "packet.txt", false, 5, 2, 2};
  Cpu.Project = "/somewhere/current.esi";
  const std::string report = Run();
  EXPECT_NE(report.find("\r\ncurrent                  +   "), std::string::npos) << report;
  EXPECT_EQ(Cpu.Builds, (std::vector<std::string>{"current.esi", "current.esi"}));

  // The check file gives the expected numbers of set points and check points.
  Tester.Settings = {"src/*.asm", "work", "res", "packet.txt", false, 5, 2, 1};
  Program("a.asm", "good", Outcome::Pass);
  Cpu.SetCount = 2;
  Cpu.CheckCount = 1;
  // The file a.cfg belongs to a.asm and holds the set points on its first line and the check
  // points on its second. Against the processor's 2 and 1, a different number, a word in place of
  // a number and a missing second line each give L3.
  for (const auto& [cfg, code] : std::vector<std::pair<std::string, std::string>>{
           {"2\n1\n", "+"}, {"2\n3\n", "L3"}, {"two\n1\n", "L3"}, {"2\n", "L3"}}) {
    WriteFile(Dir / "src/a.cfg", cfg);
    const std::string r = Run();
    // One character of name and 34 spaces put the code at position 35, where the Load column
    // starts.
    EXPECT_NE(r.find(code == "+" ? "\r\na                        +" : "\r\na" + std::string(34, ' ') + "L3"),
              std::string::npos)
        << cfg << r;
  }
}

TEST(PacketSettings, WrittenAndReadBackAndDamagedLines) {
  const CPacketSettings s{"C:\\progs\\*.asm", "work", "res", "report.txt", true, 30, 4, 3};
  const std::vector<std::string> lines = WritePacketSettings(s);
  EXPECT_EQ(lines, (std::vector<std::string>{"FilesMask = C:\\progs\\*.asm", "TempDir = work", "ResultDir = res",
                                             "ReportName = report.txt", "AppendReport = true", "CompileDelay = 30",
                                             "ExecuteDelay = 4", "PassCount = 3"}));
  CPacketSettings back;
  std::vector<std::string> messages;
  EXPECT_TRUE(ReadPacketSettings(lines, back, messages));
  // Writing the settings out again compares all the fields at once.
  EXPECT_EQ(WritePacketSettings(back), lines);

  // Reading goes on after a bad line, so three damaged lines give three messages.
  EXPECT_FALSE(ReadPacketSettings({"PassCount = many", "Colour = red", "TempDir"}, back, messages));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Line 1: PassCount is not a number from 0 to 32767",
                                      "Line 2: unknown setting Colour", "Line 3: a setting line needs \" = \""}));
  // The refused value leaves the field as the earlier reading set it.
  EXPECT_EQ(back.PassCount, 3);
}

TEST(PacketTexts, TableTextsNeverReadPastTheirValues) {
  // The values are texts even for %d: "7" is padded with zeros to 007, "ab" with spaces on the
  // right to six places and "c" on the left to four, and %% gives one percent sign.
  EXPECT_EQ(FormatTableText("%-6s|%4s|%03d|%%", {"ab", "c", "7"}), "ab    |   c|007|%");
  // Only the first place has a value. The next two print nothing, which leaves the three spaces,
  // and the unknown %x stays as it is written.
  EXPECT_EQ(FormatTableText("%s %s %d %x", {"one"}), "one   %x");
  CFakePacketTarget cpu;
  CPacketTester tester(cpu);
  EXPECT_EQ(tester.ElapsedText(125250), "Elapsed: 2 min 5 s 250 ms");
  // Starts from the full default table, so only the elapsed text differs.
  tester.Reports = DefaultPacketReports();
  tester.Reports[pktmsg::Elapsed] = "%d:%02d.%03d";
  // 61005 ms is 1 minute, 1 second and 5 ms. The parts fill the format in that order, and the
  // zeros come from the widths in the table's text.
  EXPECT_EQ(tester.ElapsedText(61005), "1:01.005");
}
}  // namespace
