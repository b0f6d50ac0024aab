// Test doubles of the device host's neighbours and a temporary program folder with the
// fixture plug-ins copied into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "devicehost/manager.h"

namespace fs = std::filesystem;

inline std::string FixturePath(const std::string& name) { return std::string(DEVHOST_FIXTURE_DIR) + "/" + name; }

// A fresh folder that stands in for the program folder; removed at the end.
class TempProgramFolder {
 public:
  // mkdtemp replaces the X letters in tmpl itself and creates the folder, hence the writable
  // buffer. The old program path is saved before the global context is pointed at the new folder.
  TempProgramFolder() {
    std::string tmpl = (fs::temp_directory_path() / "devhostXXXXXX").string();
    Path = mkdtemp(tmpl.data());
    SavedExe = core::AppContext().ExePath;
    core::AppContext().ExePath = Path;
  }
  ~TempProgramFolder() {
    // Folders must end in reverse order of their creation: with a, then b, b restores the path of
    // a, and a the original one. The error code keeps a failed removal from throwing out of the
    // destructor.
    core::AppContext().ExePath = SavedExe;
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string File(const std::string& relative) const { return Path + "/" + relative; }
  // Binary mode stores the callers' line ends unchanged. The stream is a temporary, so the file is
  // closed at the end of the statement and a scan can read it at once.
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(File(relative)).parent_path());
    std::ofstream(File(relative), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, so a check that some text is absent
  // proves little without one for text that is present.
  std::string Read(const std::string& relative) const {
    std::ifstream in(File(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void CopyFixture(const std::string& fixture, const std::string& relative) const {
    fs::create_directories(fs::path(File(relative)).parent_path());
    fs::copy_file(FixturePath(fixture), File(relative), fs::copy_options::overwrite_existing);
  }
  // A device folder that the scan enters: priority and English caption.
  void DeviceFolder(const std::string& relative, int priority, const std::string& caption) const {
    Write(relative + "/Priority.dsc", std::to_string(priority) + "\r\n");
    Write(relative + "/English.dsc", caption + "\r\n");
  }
  // Gives the file a new write time.
  void Touch(const std::string& relative, long seconds) const {
    struct stat st;
    stat(File(relative).c_str(), &st);
    // Only the write time moves, by the given seconds from its present value; the access time is
    // kept, to whole seconds.
    struct utimbuf t {
      st.st_atime, st.st_mtime + seconds
    };
    utime(File(relative).c_str(), &t);
  }
  std::string Path;

 private:
  std::string SavedExe;
};

// Stands in for the device tree without a real lock: entering and leaving only count. Enter,
// enter, leave, leave ends with Depth 0 and MaxDepth 2, so a test can see both that the section
// was entered and that it was left as often.
class FakeTree final : public IDevicesTree {
 public:
  int Depth = 0, MaxDepth = 0, Builds = 0, Executes = 0;
  bool Running = false;
  bool EnterCriticalSection() override {
    MaxDepth = std::max(MaxDepth, ++Depth);
    return true;
  }
  void LeaveCriticalSection() override { --Depth; }
  bool GetNeedSynchronize() override { return Running; }
  // Runs the method at once on the calling thread, whatever Running says.
  void Execute(const std::function<void()>& method) override {
    ++Executes;
    method();
  }
  void Build() override { ++Builds; }
};

// GetDevicesTree hands out the address of the Tree member, so the debugger must outlive the users
// of that pointer. Manager is a plain pointer and not owned.
class FakeDebugger final : public IDebugger {
 public:
  FakeTree Tree;
  bool Loaded = false, Ready = true;
  CDevicesManager* Manager = nullptr;
  IDevicesTree* GetDevicesTree() override { return &Tree; }
  bool GetIsLoaded() override { return Loaded; }
  bool CheckProcessors() override { return Ready; }
  void SetDevicesManager(CDevicesManager* m) override { Manager = m; }
  CDevicesManager* GetDevicesManager() override { return Manager; }
};

class FakeMessages final : public IMessagesManager {
 public:
  struct Line {
    std::string Source, Text;
    CMessageTemplate Kind;
  };
  std::vector<Line> Lines;
  void AddMain(const std::string& source, const std::string&, const std::string& text, CMessageTemplate kind) override {
    Lines.push_back({source, text, kind});
  }
};

class FakeApplication final : public IHostApplication {
 public:
  bool Testing = false, DeviceError = false;
  int RetryAnswers = 0;  // Retry presses before Cancel
  std::vector<std::string> RetryTexts;
  std::vector<CInitError> NotCreated, NotLoaded;
  int NotCreatedShown = 0, NotLoadedShown = 0, ProgressShown = 0;
  std::string EnteredName;  // empty: the dialog is cancelled
  bool AcceptParameters = true;
  std::vector<std::string> EditedLines;  // replaces the list's lines when not empty
  IHostedView* ActiveFormView = nullptr;

  bool GetTesting() override { return Testing; }
  void SetDeviceError(bool value) override { DeviceError = value; }
  HWND GetMainWindow() override { return nullptr; }
  bool Retry(const std::string& text) override {
    RetryTexts.push_back(text);
    // Counts down on each call: with RetryAnswers = 2 the answers are true, true, false. The value
    // goes on below zero, so set it again before a second round.
    return RetryAnswers-- > 0;
  }
  std::string GetProgressMessage(int) override { return "Loading"; }
  void ShowProgress(int, int, const std::string&) override { ++ProgressShown; }
  void SetProgress(int, int) override {}
  void HideProgress() override {}
  void ProcessMessages() override {}
  void NotCreatedDevices(const std::vector<CInitError>& list) override {
    ++NotCreatedShown;
    NotCreated = list;
  }
  void NotLoadedViews(const std::vector<CInitError>& list) override {
    ++NotLoadedShown;
    NotLoaded = list;
  }
  bool EnterDeviceName(std::string& name) override {
    if (EnteredName.empty()) return false;
    name = EnteredName;
    return true;
  }
  bool DevicesOptions(std::string&, std::string&, std::string&) override { return false; }
  void LinksEdit(CDevicesManager&) override {}
  int PropertiesShown = 0;
  bool DeviceProperties(CDevice&, CDevicesManager&) override {
    ++PropertiesShown;
    return true;
  }
  bool EditParameters(core::CStrings& list, const std::string&) override {
    // The list is changed even when AcceptParameters is false, which lets a test see whether the
    // caller discards rejected edits. An empty EditedLines leaves the list as it came.
    if (!EditedLines.empty()) {
      list.Clear();
      for (const auto& l : EditedLines) list.Add(l);
    }
    return AcceptParameters;
  }
  // The null test matters: ActiveFormView is null by default, and a null view would otherwise
  // count as active.
  bool IsOnActiveForm(IHostedView* view) override { return view && view == ActiveFormView; }
};

// A manager over a program folder holding a device library (FixtureDevices.so unless
// another is named) in "Devices".
struct ManagerFixture {
  // The order of the members matters: the manager is given pointers to App, Messages and Debugger,
  // so it is declared after them and ends before them.
  TempProgramFolder Folder;
  FakeApplication App;
  FakeMessages Messages;
  FakeDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;

  explicit ManagerFixture(const std::string& library = "FixtureDevices.so") {
    Folder.CopyFixture(library, "Devices/" + library);
    Manager = std::make_unique<CDevicesManager>(core::AppContext(), &App);
    Manager->SetMessagesManager(&Messages);
    Manager->SetDebugger(&Debugger);
    Manager->Loading = true;
    Manager->SetRoot("Devices");
    Manager->SetLanguage("English");
  }
  // Loads the given instances as a desktop would: (name, type) pairs, nick = name.
  void Load(const std::vector<std::pair<std::string, std::string>>& devices) {
    Manager->Loading = true;
    // The three lists run in parallel: one index stands for one device's name, type and nick. They
    // are filled completely before Loaded is called.
    for (const auto& [name, type] : devices) {
      Manager->Names.Add(name);
      Manager->Types.Add(type);
      Manager->Nicks.Add(name);
    }
    Manager->Loaded();
    Manager->ShowInitErrorsIfNeed();  // as the main window does after a desktop was read
  }
  ~ManagerFixture() { Manager.reset(); }
};
