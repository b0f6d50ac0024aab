// A desktop of real processor plug-ins for the view tests: a scratch program folder with
// the processors, their disassemblers and the evaluator, a devices manager whose processors
// are engine hosts, and a debugger double with the simulation thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/paths.h"
#include "debugger/tests/engine_desktop.h"
#include "devicehost/manager.h"

namespace fs = std::filesystem;

// The engine's plain debugger, animating every pass and naming its messages by number.
class ViewsDebugger final : public enginetest::CPlainDebugger {
 public:
  ~ViewsDebugger() { Tree.reset(); }
  unsigned GetAnimatePass() override { return 1; }
  std::string GetMessage(CEngineMessages, int index) override { return "message " + std::to_string(index); }
};

class ViewsDesktop {
 public:
  ViewsDesktop() {
    Folder = enginetest::ScratchFolder("viewsXXXXXX");
    SavedExe = core::AppContext().ExePath;
    core::AppContext().ExePath = Folder;
    const fs::path dist = TARLIN_DIST_DIR;
    for (const char* sub : {"Devices", "DisAssemblers", "Eval"}) {
      fs::create_directories(fs::path(Folder) / sub);
      if (fs::exists(dist / sub))
        for (const auto& e : fs::directory_iterator(dist / sub))
          if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(Folder) / sub / e.path().filename());
    }
    if (fs::exists(DEVHOST_FIXTURES "/FixtureDevices.so"))
      fs::copy_file(DEVHOST_FIXTURES "/FixtureDevices.so", fs::path(Folder) / "Devices" / "FixtureDevices.so");
    Manager = enginetest::EngineManager(Debugger, nullptr);
    Manager->SetDisAssemblersRoot("DisAssemblers");
    Manager->SetLanguage("English");
  }
  ~ViewsDesktop() {
    Debugger.Tree->StopAll();
    Manager.reset();
    core::AppContext().ExePath = SavedExe;
    enginetest::RemoveFolder(Folder);
  }
  // (name, type) pairs; the first becomes the debugged processor.
  void Load(const std::vector<std::pair<std::string, std::string>>& devices) {
    for (const auto& [name, type] : devices) enginetest::AddDevice(*Manager, name, type);
    Manager->CurrentProcessor = devices.front().first;
    Manager->Loaded();
    Manager->Loading = false;
    Manager->ForEachDevice([](CDevice& d) { d.PowerOn(); });
    Debugger.Tree->Build();
  }
  CProcessor* Cpu(const std::string& name) { return dynamic_cast<CProcessor*>(Manager->GetProcessor(name)); }
  CDevice* Dev(const std::string& name) { return Manager->GetDevice(name); }
  // Writes bytes into a memory through the host's value layer.
  bool Poke(const std::string& cpu, const std::string& memory, unsigned address,
            const std::vector<std::uint8_t>& bytes) {
    dbg::CValueInfo v;
    if (!Cpu(cpu)->CreateValueInfo(&v, memory, "Memory", address, 0, address + unsigned(bytes.size()) - 1, 7))
      return false;
    return Cpu(cpu)->WriteValue(&v, bytes.data());
  }

  std::string Folder;
  ViewsDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;

 private:
  std::string SavedExe;
};
