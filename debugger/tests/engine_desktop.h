// What every test desktop of the engine does the same way (the engine's, the run's, the
// end-to-end one and the engine's benchmark): a scratch program folder, a devices manager
// whose processors are engine hosts of the debugger, devices added while it loads, and the
// folder's removal at the end; and the plainest debugger double.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "debugger/devicestree.h"
#include "debugger/processor.h"
#include "debugger/taskqueue.h"
#include "devicehost/manager.h"

namespace enginetest {

// A debugger with the simulation thread (its devices tree) and nothing else: no companions,
// no sources, no messages, no animation; a double that needs more overrides what it needs.
class CPlainDebugger : public IEngineDebugger {
 public:
  CMainThreadQueue Queue;
  std::unique_ptr<CDevicesTree> Tree;
  CDevicesManager* Manager = nullptr;
  CPlainDebugger() { Tree = std::make_unique<CDevicesTree>(this); }
  IDevicesTree* GetDevicesTree() override { return Tree.get(); }
  bool GetIsLoaded() override { return true; }
  bool CheckProcessors() override { return true; }
  void SetDevicesManager(CDevicesManager* m) override { Manager = m; }
  CDevicesManager* GetDevicesManager() override { return Manager; }
  CMainThreadQueue& GetMainQueue() override { return Queue; }
  void SetRunStatus() override {}
  void SetReadyStatus() override {}
  unsigned GetAnimatePass() override { return 0; }
  unsigned GetAnimateDelay() override { return 0; }
  bool GetOpenSources() override { return false; }
  bool GetOpenOnlyCurrent() override { return false; }
  std::string GetMessage(CEngineMessages, int) override { return {}; }
  bool GetTesting() override { return true; }
  void SetVerifyFailed() override {}
  void ShowWarning(const std::string&) override {}
  IProcessorCompanion* CreateCompanion(CProcessor&) override { return nullptr; }
};

// A new empty folder in the system's temporary folder, `pattern` ending in XXXXXX.
inline std::string ScratchFolder(const std::string& pattern) {
  std::string tmpl = (std::filesystem::temp_directory_path() / pattern).string();
  return mkdtemp(tmpl.data());
}

inline void RemoveFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// A manager loading the libraries of the program folder's "Devices" for the debugger, its
// processors engine hosts; in `language` when one is given.
inline std::unique_ptr<CDevicesManager> EngineManager(IEngineDebugger& debugger, const char* language = "English") {
  auto manager = std::make_unique<CDevicesManager>(core::AppContext());
  CProcessor::Install(*manager);
  manager->SetDebugger(&debugger);
  manager->Loading = true;
  manager->SetRoot("Devices");
  if (language != nullptr) manager->SetLanguage(language);
  return manager;
}

// A device of the desktop being loaded, its nickname its name.
inline void AddDevice(CDevicesManager& manager, const std::string& name, const std::string& type) {
  manager.Names.Add(name);
  manager.Types.Add(type);
  manager.Nicks.Add(name);
}

}  // namespace enginetest
