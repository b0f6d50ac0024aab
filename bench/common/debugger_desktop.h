// A desktop of the debugger for a benchmark: the plug-in libraries copied into a scratch
// program folder's Devices, the devices (nickname and type) created and powered on, the
// links added, the program in every processor's code memory and the schedule built, with
// the engine's plain debugger; "A" is the debugged processor.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "debugger/devicestree.h"
#include "debugger/processor.h"
#include "debugger/taskqueue.h"
#include "debugger/tests/engine_desktop.h"
#include "devicehost/manager.h"

namespace pbench {

struct Desktop {
  std::string Folder, SavedExe;
  enginetest::CPlainDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;

  Desktop(const std::vector<std::string>& libraries, const std::vector<std::pair<std::string, std::string>>& devices,
          const std::vector<std::string>& links, const std::vector<std::uint8_t>& program) {
    namespace fs = std::filesystem;
    Folder = enginetest::ScratchFolder("enginebenchXXXXXX");
    SavedExe = core::AppContext().ExePath;
    core::AppContext().ExePath = Folder;
    const fs::path devicesFolder = fs::path(Folder) / "Devices";
    fs::create_directories(devicesFolder);
    for (const std::string& library : libraries) fs::copy_file(library, devicesFolder / fs::path(library).filename());
    Manager = enginetest::EngineManager(Debugger, nullptr);
    for (const auto& [name, type] : devices) enginetest::AddDevice(*Manager, name, type);
    Manager->CurrentProcessor = std::string(1, 'A');  // the debugged processor
    Manager->Loaded();
    Manager->Loading = false;
    if (!links.empty()) {
      Manager->Links.BeginUpdate();
      for (const auto& l : links) Manager->Links.Add(l);
      Manager->Links.EndUpdate();
    }
    Manager->ForEachDevice([](CDevice& d) { d.PowerOn(); });
    Manager->ForEachProcessor([&](CProcessorBase& p) {
      dev::CResourceData* code = p.GetCodeMemory();
      std::memcpy(code->WriteValue, program.data(), program.size());
      if (code->AfterWrite) code->AfterWrite->AfterWrite(0, code->Count);
    });
    Debugger.Tree->Build();
  }
  ~Desktop() {
    Debugger.Tree->StopAll();
    Manager.reset();
    core::AppContext().ExePath = SavedExe;
    enginetest::RemoveFolder(Folder);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  CProcessor& A() { return *dynamic_cast<CProcessor*>(Manager->GetProcessor("A")); }
};

// Seconds of processor time of the whole process.
inline double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace pbench
