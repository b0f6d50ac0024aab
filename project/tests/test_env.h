// Shared pieces of the project tests: a scratch start folder, doubles of the processor host
// and of the shell, and helpers for files and their times.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/paths.h"
#include "core/strconv.h"
#include "project/manager.h"
#include "project/project.h"

namespace ptest {

// Joins the name to the PROJECT_FIXTURES folder without checking that the file exists, so a
// misspelt name shows up only when the path is used.
inline std::string Fixture(const std::string& name) { return std::string(PROJECT_FIXTURES) + "/" + name; }

// Creates the parent folders first, because an output stream makes the file but not the folders
// above it. Binary mode keeps \r\n and \n as given, and earlier content of the file is replaced.
inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, not as an error. Runs() relies on this, so a test that
// needs the file to exist must check that itself.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sets the last-write time to seconds (since the epoch) and nanoseconds.
inline void SetTime(const std::string& path, time_t sec, long nsec = 0) {
  // The two entries are the access time and the write time; both get the same value.
  timespec t[2] = {{sec, nsec}, {sec, nsec}};
  // ASSERT_EQ returns from this helper only, so the calling test is marked as failed but goes on
  // running.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

// Stands in for the processor host: a test sets the public fields to choose the answers, and reads
// Flags and Devices afterwards to see which calls arrived, in call order.
class FakeHost : public IProjectHost {
 public:
  std::string Name = "cpu", Type = "Cpu8051", Desktop = "work.TKD";
  bool Loaded = false;
  bool ValidOutput = true;   // what the debug loader says of the output
  std::string PlatformRoot;  // folder of the platforms of the type
  std::vector<std::pair<std::string, bool>> Flags;
  std::vector<std::pair<std::string, std::string>> Devices;
  // Raw bytes of the code memory; CodeBits decides how many of them make one word.
  std::vector<uint8_t> Code;
  uint32_t CodeFirst = 0;
  int CodeBits = 8;

  std::string GetProcessorName() override { return Name; }
  std::string GetProcessorType() override { return Type; }
  bool IsProgramLoaded() override { return Loaded; }
  void SetTracerFlag(const std::string& n, bool v) override { Flags.emplace_back(n, v); }
  // When set, asked instead of ValidOutput (with the file's absolute name).
  std::function<bool(const std::string&)> RealCheck;
  // RealCheck gets the name resolved against StartPath, so a relative project file reaches it as a
  // full path. Without RealCheck the file name plays no part in the answer.
  bool IsCorrectFormat(const std::string& file) override {
    return RealCheck ? RealCheck(core::GetAbsolutePath(core::AppContext().StartPath, file)) : ValidOutput;
  }
  // The condition groups as (ValidOutput or hex) before the choice. With ValidOutput false,
  // out.hex still returns itself while out.esi returns an empty string.
  std::string GetRoot(const std::string& file) override {
    return ValidOutput || core::SameText(core::GetExt(file), "hex") ? file : std::string();
  }
  bool LoadIncludes(const std::string&) override { return true; }
  void FreeIncludes() override {}
  // Data points into Code itself, so Code must not be resized while the caller uses the result.
  // Word size is rounded up to whole bytes: with CodeBits 14, (14 + 7) / 8 = 2, so 6 bytes count
  // as 3 words. Empty Code returns false.
  bool GetCodeMemory(CCodeMemory& m) override {
    m.Data = Code.data();
    m.FirstAddress = CodeFirst;
    m.WordBits = CodeBits;
    m.WordCount = uint32_t(Code.size() / size_t((CodeBits + 7) / 8));
    return !Code.empty();
  }
  std::map<std::string, core::CTextList> Includers;
  std::vector<CDependenceInfo> Dependence;
  // The key must equal the file name exactly, including case and folder. For an unknown file the
  // caller's list is left as it was.
  bool GetIncludeInfo(const std::string& file, core::CTextList& list) override {
    auto it = Includers.find(file);
    if (it == Includers.end()) return false;
    list = it->second;
    return true;
  }
  bool IsRefered(const std::string& file) override { return file == "known.inc"; }
  // Appends to the list, whereas GetPlatforms replaces what the list held.
  void MakeSourceList(core::CTextList& list) override { list.push_back("lib/crt.asm"); }
  void GetDependence(std::vector<CDependenceInfo>& records) override { records = Dependence; }
  // An unset PlatformRoot gives an empty path; joining it anyway would give a path such as /8051
  // at the root of the disk.
  std::string GetPlatformPath(const std::string&, const std::string& platform) override {
    return PlatformRoot.empty() ? std::string() : PlatformRoot + "/" + platform;
  }
  void GetPlatforms(core::CTextList& list, const std::string&) override { list = {"8051", "8051-sdcc"}; }
  void AddDevices(const std::string& file, const std::string& nick) override { Devices.emplace_back(file, nick); }
  std::string GetDesktopFileName() override { return Desktop; }
};

// Plays the user and the main window without any dialog: questions get prepared answers and are
// counted, and status changes are recorded for the test to compare.
class FakeShell : public IProjectsShell {
 public:
  bool Ready = true;
  bool Answer = true;
  int Questions = 0, Resets = 0;
  std::vector<std::string> Statuses;
  std::string HexFile;
  core::CTextList HexRanges;
  bool HexExport = true;

  bool CheckProcessors() override { return Ready; }
  void ResetDebugger() override { ++Resets; }
  void SetStatus(const std::string& t) override { Statuses.push_back(t); }
  // Marker texts keep these two calls in the same sequence as the ordinary status texts, so a test
  // can check their order as well.
  void SetPredStatus() override { Statuses.push_back("<pred>"); }
  void SetReadyStatus() override { Statuses.push_back("<ready>"); }
  bool Confirmation(const std::string&) override {
    ++Questions;
    return Answer;
  }
  void ProcessMessages() override {}
  // Picks the second item whatever the list holds, so a test that gets here should offer at least
  // two items.
  bool SelectString(const std::string&, const core::CTextList&, int& index) override {
    index = 1;
    return true;
  }
  bool ExportHEXExecute(std::string& file, core::CTextList& ranges, bool& exportNow) override {
    file = HexFile;
    ranges = HexRanges;
    exportNow = HexExport;
    return true;
  }
};

// A scratch start folder with a manager, a messages list and one project bound to a fake host.
class ProjectEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tarlin_project_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    // The application context is shared by the whole process. Its paths are saved before they are
    // overwritten, so that TearDown can put them back for the next test.
    SavedStart = core::AppContext().StartPath;
    SavedExe = core::AppContext().ExePath;
    core::AppContext().StartPath = Dir;
    core::AppContext().ExePath = TARLIN_DIST_DIR;
    Manager.SetMessagesManager(&Messages);
    Project = Manager.Create();
    Project->Bind(&Host, &Messages);
    Manager.Activate(Project);
  }
  void TearDown() override {
    core::AppContext().StartPath = SavedStart;
    core::AppContext().ExePath = SavedExe;
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // run.
    std::filesystem::remove_all(Dir, ec);
  }

  std::string Path(const std::string& name) const { return Dir + "/" + name; }

  // The stand-in assembler and linker as the project's translator list.
  void UseFakeTools(const std::string& asmExtra = {}, const std::string& linkExtra = {}) {
    // The two sections form a chain: the obj output of Asm is what the *.obj mask of Linker
    // accepts. The extra texts are added directly behind the last argument, so they must begin
    // with a blank.
    core::CStringList t;
    t.SetText("[Asm]\nDescribe = Test assembler\nMasks = *.asm\nTranslator = " + Fixture("fakeasm.sh") +
              " $RelSourceFileName $RelSourceName.obj" + asmExtra +
              "\nExecuteDir = project\nOutputExt = obj\n"
              "[Linker]\nDescribe = Test linker\nMasks = *.obj\nTranslator = " +
              Fixture("fakelink.sh") + " $RelTargetFileName $RelObjectFiles" + linkExtra +
              "\nExecuteDir = project\nOutputExt = esi\n");
    Project->SetTranslators(t);
  }

  void AddSources(std::initializer_list<std::pair<std::string, std::string>> files) {
    // Each file is written before it is added, under the same name relative to the scratch folder.
    // A refused file ends the loop, and the files after it are neither written nor added.
    for (const auto& f : files) {
      WriteFile(Path(f.first), f.second);
      ASSERT_TRUE(Project->AddFile(f.first, false)) << f.first;
    }
  }

  std::string Runs() { return ReadFile(Path("runs.log")); }
  // Removing a log that does not exist is no error, so this may be called before any run.
  void ClearRuns() { std::filesystem::remove(Path("runs.log")); }

  std::string Dir, SavedStart, SavedExe;
  FakeHost Host;
  FakeShell Shell;
  CMessagesManager Messages;
  // Declared after Host, Shell and Messages because members are destroyed in reverse order: the
  // manager goes first, while the objects whose addresses it was given still exist.
  CProjectsManager Manager{core::AppContext(), &Shell};
  CProject* Project = nullptr;
};

}  // namespace ptest
