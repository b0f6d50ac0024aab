/*
 * Turns processor names into disassembler objects served by plug-in libraries. SetRoot scans a
 * folder and fills the name list, from the cache where a file's stamp is unchanged and by loading
 * the library for a moment where it is not. GetDisAssembler finds the name, loads its library to
 * stay, and creates or shares the object. The plug-in reports the end of an object through
 * Destroy, which drops the entry here. Unloading goes from the objects to their factory and last
 * to the module that holds their code.
 */
#include "devicehost/disassemblers.h"

#include <algorithm>

#include "core/logsupport.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "plugin/exports.h"

using core::AddFileStamp;
using core::AddLogLine;
using core::CFindData;
using core::CStringList;
using core::CStrings;
using core::faDirectory;
using core::GetAbsolutePath;
using core::GetRelativePath;
using core::IsFileChanged;
using core::ScanFolder;
using core::UpperCase;

// Library files of the disassemblers (and of every other plug-in) on this platform.
static const char* const PluginMask = "*.so";

CDisAssemblers::~CDisAssemblers() { UnloadLibraries(); }

void CDisAssemblers::SetRoot(const std::string& folder) {
  if (folder == FRoot) return;
  FRoot = folder;
  // Only the names are forgotten: libraries already loaded stay in FLibraries, so the code behind
  // objects handed out remains mapped.
  FNames.clear();
  const std::string root = GetAbsolutePath(FApp.ExePath, folder);
  const std::string cacheFile = root + "/DisAssemblers.lst";
  try {
    FCache.LoadFromFile(cacheFile);
  } catch (const std::exception&) {
    // A missing or unreadable cache counts as empty, so each file found is probed again; a failed
    // save below likewise costs only another probing later.
    FCache.Clear();
  }
  ScanFolder(root, PluginMask, [this](const std::string& path, const CFindData& entry, int level) {
    return ScanFile(path, entry, level);
  });
  try {
    FCache.SaveToFile(cacheFile);
  } catch (const std::exception&) {}
}

bool CDisAssemblers::ScanFile(const std::string& path, const CFindData& entry, int) {
  if (entry.Attributes & faDirectory) return true;
  const std::string file = path + entry.Name;
  int section = FCache.GetSectionIndexIC(entry.Name);
  if (section < 0 || IsFileChanged(*FCache.GetSectionData(section), 0, entry)) {
    auto lines = std::make_unique<CStringList>();
    AddFileStamp(*lines, entry);
    // This module is closed at the end of the block, so the names are taken and the factory is
    // released before that.
    CPluginLibrary library(file);
    // A file that fails to load, or lacks the export, still gets a section with just its stamp, so
    // it is not loaded again until it changes.
    if (!library.IsLoaded()) AddLogLine("%s", library.GetError().c_str());
    if (auto create = reinterpret_cast<CreateDisAssemblersProc>(library.GetProc(CreateDisAssemblersName))) {
      dis::CDisAssemblersData* data = nullptr;
      create(&data);
      if (data) {
        for (int i = 0; i < data->Count && data->Names; ++i)
          if (data->Names[i]) lines->Add(data->Names[i]);
        if (data->DisAssemblers) data->DisAssemblers->Release();
      }
    }
    if (section < 0) {
      FCache.AddSection(entry.Name, lines.release(), true);
      section = FCache.SectionsCount() - 1;
    } else {
      FCache.ChgSection(section, entry.Name, lines.release(), true);
    }
  }
  const CStrings& names = *FCache.GetSectionData(section);
  const std::string library = GetRelativePath(FApp.ExePath, file);
  // Each name goes to the front, so for a name served by two libraries the one scanned later is
  // found first.
  for (int i = 4; i < names.Count(); ++i) FNames.insert(FNames.begin(), CTypeInfo{library, names.Get(i)});
  return true;
}

dis::CDisAssemblerData* CDisAssemblers::GetDisAssembler(const std::string& name) {
  auto t = std::find_if(FNames.begin(), FNames.end(), [&](const CTypeInfo& i) { return i.Name == name; });
  if (t == FNames.end()) return nullptr;
  // The name asked for moves to the front and the others keep their order: asking for C in A, B, C
  // leaves C, A, B.
  std::rotate(FNames.begin(), t, t + 1);
  const CTypeInfo& type = FNames.front();
  const std::string key = UpperCase(type.Library);
  auto l = std::find_if(FLibraries.begin(), FLibraries.end(), [&](const auto& i) { return i->Key == key; });
  if (l == FLibraries.end()) {
    auto info = std::make_unique<CLibraryInfo>();
    info->Key = key;
    if (!type.Library.empty()) {
      info->Module = std::make_unique<CPluginLibrary>(GetAbsolutePath(FApp.ExePath, type.Library));
      if (!info->Module->IsLoaded()) AddLogLine("%s", info->Module->GetError().c_str());
      if (auto create = reinterpret_cast<CreateDisAssemblersProc>(info->Module->GetProc(CreateDisAssemblersName)))
        create(&info->Data);
    }
    // The entry is kept even when loading failed: the error is logged once, and later requests
    // find no Data and return null without another try.
    FLibraries.insert(FLibraries.begin(), std::move(info));
  } else {
    std::rotate(FLibraries.begin(), l, l + 1);
  }
  CLibraryInfo& library = *FLibraries.front();
  auto c = std::find_if(library.Created.begin(), library.Created.end(),
                        [&](const CDisAssemblerInfo& i) { return i.Name == name; });
  if (c != library.Created.end()) {
    std::rotate(library.Created.begin(), c, c + 1);
    library.Created.front().Data->DisAssembler->AddRef();
    return library.Created.front().Data;
  }
  if (!library.Data || !library.Data->DisAssemblers) return nullptr;
  dis::CDisAssemblerData* data = nullptr;
  if (library.Data->DisAssemblers->CreateDisAssembler(name.c_str(), &data) != S_OK || !data) return nullptr;
  // Recorded without a further AddRef: the creation's reference goes to the caller, and the entry
  // lasts until Destroy or FreeLibrary removes it.
  library.Created.insert(library.Created.begin(), CDisAssemblerInfo{data, name});
  data->Destroy = this;
  return data;
}

// Finds the entry by name, not by pointer, and erases it without a Release, because the object is
// already on its way out.
void CDisAssemblers::Destroy(dis::CDisAssemblerData* data) {
  if (!data || !data->Name) return;
  const std::string name = data->Name;
  for (auto& library : FLibraries) {
    auto c = std::find_if(library->Created.begin(), library->Created.end(),
                          [&](const CDisAssemblerInfo& i) { return i.Name == name; });
    if (c != library->Created.end()) {
      library->Created.erase(c);
      return;
    }
  }
}

void CDisAssemblers::FreeLibrary(CLibraryInfo& info) {
  while (!info.Created.empty()) {
    dis::CDisAssemblerData* d = info.Created.front().Data;
    info.Created.erase(info.Created.begin());
    d->Destroy = nullptr;  // the plug-in must not call back while it is released
    d->DisAssembler->Release();
  }
  // The factory's code lies in the module, so it is released before the module is closed.
  if (info.Data && info.Data->DisAssemblers) info.Data->DisAssemblers->Release();
  info.Data = nullptr;
  info.Module.reset();
}

void CDisAssemblers::UnloadLibraries() {
  for (auto& l : FLibraries) FreeLibrary(*l);
  FLibraries.clear();
}
