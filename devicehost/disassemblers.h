// The host of the disassembler libraries: scans their root (with the cache
// "DisAssemblers.lst" so that unchanged libraries need not be loaded to learn their
// processor names), loads a library when one of its disassemblers is first asked for,
// creates each disassembler once and hands out further references.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "core/filescan.h"
#include "core/sectionslist.h"
#include "devicehost/library.h"
#include "plugin/plugin.h"

class CDisAssemblers : public CUnknown<dis::IDisAssemblerDestroy> {
 public:
  explicit CDisAssemblers(core::CAppContext& app) : FApp(app) {}
  ~CDisAssemblers() override;

  // Rescans when the folder text differs from the current root.
  void SetRoot(const std::string& folder);
  const std::string& GetRoot() const { return FRoot; }
  // The disassembler of a processor name (exact), with one reference for the caller; null
  // when no library serves the name or creation fails.
  dis::CDisAssemblerData* GetDisAssembler(const std::string& name);
  // The plug-in reports the destruction of one of its disassemblers.
  void Destroy(dis::CDisAssemblerData* data) override;
  void UnloadLibraries();

 private:
  struct CTypeInfo {
    std::string Library;  // relative to the program folder
    std::string Name;
  };
  struct CDisAssemblerInfo {
    dis::CDisAssemblerData* Data;
    std::string Name;
  };
  struct CLibraryInfo {
    std::unique_ptr<CPluginLibrary> Module;
    dis::CDisAssemblersData* Data = nullptr;
    std::vector<CDisAssemblerInfo> Created;  // most recently used first
    std::string Key;
  };
  bool ScanFile(const std::string& path, const core::CFindData& entry, int level);
  void FreeLibrary(CLibraryInfo& info);

  core::CAppContext& FApp;
  std::string FRoot;
  core::CSectionsList FCache;
  std::vector<CTypeInfo> FNames;                          // newest first
  std::vector<std::unique_ptr<CLibraryInfo>> FLibraries;  // newest first
};
