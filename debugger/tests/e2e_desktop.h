// One processor on a desktop with the real projects engine and messages list, headless, for
// the end-to-end tests: the start folder's plug-ins are copied once into a scratch program
// folder (the devices and platforms caches are written there, not into the build output);
// every desktop works in its own scratch start folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "debugger/debugger.h"
#include "debugger/evalbridge.h"
#include "debugger/processor.h"
#include "debugger/tests/e2e_projects.h"
#include "debugger/tests/engine_desktop.h"
#include "devicehost/manager.h"
#include "tools/dev/scratch.h"

namespace e2e {

namespace fs = std::filesystem;

// The files of the list that the start folder does not hold, comma-separated.
inline std::string Missing(const std::vector<std::string>& files) {
  std::string missing;
  for (const std::string& f : files)
    if (!fs::exists(fs::path(TARLIN_DIST_DIR) / f)) missing += (missing.empty() ? "" : ", ") + f;
  return missing;
}

// The program folder: a copy of the start folder, made once per process.
inline const std::string& ProgramFolder() {
  static const std::string folder = [] {
    const std::string dir = devscratch::MakeFolder("e2eprog");
    fs::copy(TARLIN_DIST_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* cache : {"Devices/Devices.lst", "Platforms/English/Platforms.lst"}) fs::remove(dir + "/" + cache);
    return dir;
  }();
  return folder;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// One processor on a desktop with the real projects engine and messages list.
class Desktop {
 public:
  Desktop() : Debugger(core::AppContext(), &Env.Projects(), &Env.Messages()) {
    // A space in the start folder's name: the names of the build commands are quoted.
    Folder = enginetest::ScratchFolder("e2e startXXXXXX");
    SavedExe = core::AppContext().ExePath;
    SavedStart = core::AppContext().StartPath;
    core::AppContext().ExePath = ProgramFolder();
    core::AppContext().StartPath = Folder;
    Debugger.Testing = true;
    Debugger.OnStatus = [this](const std::string& s) { Statuses.push_back(s); };
    Manager = enginetest::EngineManager(Debugger);
    Manager->SetPlatformsDir("Platforms");
  }
  ~Desktop() {
    Debugger.StopAll();
    Manager.reset();
    core::AppContext().ExePath = SavedExe;
    core::AppContext().StartPath = SavedStart;
    enginetest::RemoveFolder(Folder);
  }

  // The processor, its project on the platform, and the example copied into the start folder.
  bool Open(const std::string& type, const std::string& platform, const std::string& example,
            const std::string& source) {
    enginetest::AddDevice(*Manager, "cpu", type);
    Manager->CurrentProcessor = "cpu";
    Manager->Loaded();
    if (!Manager->GetProcessor("cpu")) return false;
    Cpu().Activate();
    if (!example.empty()) fs::copy_file(std::string(TARLIN_SOURCE_DIR) + "/examples/" + example, Folder + "/" + source);
    return Env.Setup(Companion().Project, platform, {source}, fs::path(source).replace_extension(".esi").string());
  }

  // Waits for the stop; a run that does not stop in time is stopped and fails the test.
  bool Stopped() { return Debugger.Tree().WaitForStop(10000); }
  CProcessor& Cpu() { return *dynamic_cast<CProcessor*>(Manager->GetProcessor("cpu")); }
  CProcessorCompanion& Companion() { return *Debugger.GetCompanions().front(); }
  CTracer& Tracer() { return Companion().Tracer; }
  CDebugLoader& Loader() { return Companion().Loader; }
  std::uint32_t IP() {
    std::uint32_t segment = 0, ip = 0;
    Cpu().GetIP(segment, ip);
    return ip;
  }
  std::uint32_t Value(const std::string& name) {
    std::uint32_t v = 0;
    dbg::CValueInfo* info = Cpu().GetValueInfo(name);
    EXPECT_NE(info, nullptr) << name;
    if (info) {
      EXPECT_TRUE(Cpu().ReadValue(info, &v)) << name;
    }
    return v;
  }
  void SetValue(const std::string& name, std::uint32_t v) {
    dbg::CValueInfo* info = Cpu().GetValueInfo(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_TRUE(Cpu().WriteValue(info, &v)) << name;
  }
  // The first start after a load fills the registers with noise, the interrupt enables
  // too, and the examples do not clear them: the first trace loads the program and stops
  // at its first line; then the enables are cleared as a reset would.
  void FirstTrace(std::initializer_list<const char*> enables) {
    Debugger.Trace();
    ASSERT_TRUE(Stopped());
    ASSERT_TRUE(Debugger.GetIsLoaded()) << Env.Text();
    for (const char* r : enables) SetValue(r, 0);
  }
  std::string Eval(const std::string& text) {
    return CalcExpression(text, false, &Cpu(), Loader().GetDebugInfo() ? Loader().GetGlobalArea() : nullptr);
  }
  // The line of the source the processor stopped at (0 when none).
  int CurrentLine() {
    const dbg::CLineInfo* line = Tracer().GetExactCurrentLineInfo();
    return line ? int(line->Line) : 0;
  }
  // A source breakpoint by file and line while nothing is loaded.
  bool BreakAt(const std::string& file, int line) {
    dev::CResourceData* code = nullptr;
    CSourceLineInfo* info = Tracer().GetLineInfo(file, &code);
    if (!info) return false;
    Tracer().SwitchSourceBreak(Tracer().AddLineInfo(info, line));
    return Tracer().GetExtraLineInfo(file, line) != nullptr;
  }
  // The line of the source holding the text (1-based).
  int LineOf(const std::string& file, const std::string& text) {
    std::istringstream s(ReadText(Folder + "/" + file));
    std::string l;
    for (int n = 1; std::getline(s, l); ++n)
      if (l.find(text) != std::string::npos) return n;
    ADD_FAILURE() << text << " is not in " << file;
    return 0;
  }

  E2EProjects Env;
  CDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;
  std::string Folder;
  std::vector<std::string> Statuses;

 private:
  std::string SavedExe, SavedStart;
};

}  // namespace e2e
