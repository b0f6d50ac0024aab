#include "devicehost/manager.h"

#include <algorithm>
#include <chrono>

#include "core/filescan.h"
#include "core/keywords.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "core/strconv.h"
#include "core/stringsupport.h"
#include "devicehost/resourcetext.h"
#include "plugin/exports.h"

namespace {

// Library files of the plug-ins on this platform.
const char* const PluginMask = "*.so";

// The first line of a small text file (at most 255 characters); false when it cannot be opened.
bool ReadFirstLine(const std::string& file, std::string& line) {
  CStdStream s;
  if (!s.Open(file, "rb")) return false;
  line = s.GetSmallLine();
  return true;
}

std::string StripTrailingSlash(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// The type name's own part, behind its last group separator.
std::string TypeNamePart(const std::string& type) {
  const std::size_t p = type.find_last_of("\\/");
  return p == std::string::npos ? type : type.substr(p + 1);
}

}  // namespace

// ---------------------------------------------------------------- life

CDevicesManager::CDevicesManager(IHostApplication* application) : FApplication(application) {
  Links.OnChange = [this](CStrings&) { DoLinksChanged(); };
}

CDevicesManager::~CDevicesManager() {
  if (FDebugger && FDebugger->GetDevicesManager() == this) FDebugger->SetDevicesManager(nullptr);
  if (FDeviceManager && FDeviceManager->GetDevicesManager() == this) FDeviceManager->SetDevicesManager(nullptr);
  Links.OnChange = nullptr;
  UnLoadLibraries();
  FNotifies.clear();
  FTypes.clear();
  FDisAssemblers.reset();
}

void CDevicesManager::SetDebugger(IDebugger* value) {
  FDebugger = value;
  if (value) value->SetDevicesManager(this);
}

void CDevicesManager::SetDeviceManager(IOutsideDeviceManager* value) {
  FDeviceManager = value;
  if (value) value->SetDevicesManager(this);
}

void CDevicesManager::Loaded() {
  Loading = false;
  Init();
}

// ---------------------------------------------------------------- discovery

void CDevicesManager::BuildDevicesList() {
  FTypes.clear();
  FAbsRoot = GetAbsolutePath(ExePath, FRoot);
  const std::string cache = GetAbsolutePath(FAbsRoot, "Devices.lst");
  try {
    FDevicesCache.LoadFromFile(cache);
  } catch (const std::exception&) {
    FDevicesCache.Clear();
  }
  Tree.OnAddFile = [this](const std::string& path, const CFindData& entry, int level) {
    return DoAddFile(path, entry, level);
  };
  Tree.LoadTree(FAbsRoot, PluginMask);
  Tree.Sort();
  try {
    FDevicesCache.SaveToFile(cache);
  } catch (const std::exception&) {}
  if (OnTreeChanged) OnTreeChanged();
  BuildPlatformsList();
}

bool CDevicesManager::DoAddFile(const std::string& path, const CFindData& entry, int level) {
  const std::string full = path + entry.Name;
  if (entry.Attributes & faDirectory) {
    const std::string folder = full + "/";
    std::string priorityLine, caption;
    if (!ReadFirstLine(folder + "Priority.dsc", priorityLine)) return false;
    if (!ReadFirstLine(folder + FLanguage + ".dsc", caption)) return false;
    // A priority that is not a number counts as 0: the folder and the rest of the scan stay.
    std::int32_t priority = 0;
    if (!TryStrToInt(Trim(priorityLine), priority)) {
      priority = 0;
      AddLogLine("Priority of %s is not a number: %s", folder.c_str(), priorityLine.c_str());
    }
    const std::uint32_t top = static_cast<std::uint32_t>(priority + 1) & 0xFF;
    std::string file = GetRelativePath(ExePath, folder);
    if (file.empty() || file.back() != '/') file += '/';
    Tree.AddNode(caption, file, level, (top << 24) | 2049);
    return true;
  }
  const std::string key = GetRelativePath(FAbsRoot, full);
  int section = FDevicesCache.GetSectionIndexIC(key);
  if (section < 0 || IsFileChanged(*FDevicesCache.GetSectionData(section), 0, entry)) {
    auto lines = std::make_unique<CStringList>();
    AddFileStamp(*lines, entry);
    {
      CPluginLibrary library(full);
      if (!library.IsLoaded()) AddLogLine("%s", library.GetError().c_str());
      if (auto create = reinterpret_cast<CreateDevicesProc>(library.GetProc(CreateDevicesName))) {
        dev::CDevicesData* data = nullptr;
        create(&data);
        if (data) {
          for (int i = 0; i < data->Count && data->Types; ++i)
            if (data->Types[i]) lines->Add(data->Types[i]);
          if (data->Devices) data->Devices->Release();
        }
      }
    }
    if (section < 0) {
      FDevicesCache.AddSection(key, lines.release(), true);
      section = FDevicesCache.SectionsCount() - 1;
    } else {
      FDevicesCache.ChgSection(section, key, lines.release(), true);
    }
  }
  const CStrings& types = *FDevicesCache.GetSectionData(section);
  const std::string library = GetRelativePath(ExePath, full);
  for (int i = 4; i < types.Count(); ++i) {
    const std::string type = types.Get(i);
    FTypes.insert(FTypes.begin(), CTypeInfo{library, {}, type});
    Tree.AddNode(TypeNamePart(type), type, level, Tree.DefFileAttrs);
  }
  return true;
}

// The language folder of the platforms: a language without platform folders of its own
// uses the English ones, which every start folder has.
std::string CDevicesManager::PlatformsLanguage() const {
  if (FLanguage == "English" || IsPathExists(GetAbsolutePath(ExePath, GetAbsolutePath(FPlatformsDir, FLanguage))))
    return FLanguage;
  return "English";
}

void CDevicesManager::BuildPlatformsList() {
  for (CTypeInfo& t : FTypes) t.Platforms.clear();
  if (FPlatformsDir.empty()) return;
  FAbsPlatformsRoot = GetAbsolutePath(ExePath, GetAbsolutePath(FPlatformsDir, PlatformsLanguage()));
  const std::string cache = GetAbsolutePath(FAbsPlatformsRoot, "Platforms.lst");
  try {
    FPlatformsCache.LoadFromFile(cache);
  } catch (const std::exception&) {
    FPlatformsCache.Clear();
  }
  ScanFolder(FAbsPlatformsRoot, "platform.ini", [this](const std::string& path, const CFindData& entry, int level) {
    return DoAddPlatform(path, entry, level);
  });
  try {
    FPlatformsCache.SaveToFile(cache);
  } catch (const std::exception&) {}
  if (OnPlatformsChanged) OnPlatformsChanged();
}

bool CDevicesManager::DoAddPlatform(const std::string& path, const CFindData& entry, int) {
  if (entry.Attributes & faDirectory) return true;
  const std::string key = StripTrailingSlash(GetRelativePath(FAbsPlatformsRoot, path));
  int section = FPlatformsCache.GetSectionIndexIC(key);
  if (section < 0 || IsFileChanged(*FPlatformsCache.GetSectionData(section), 0, entry)) {
    auto lines = std::make_unique<CStringList>();
    AddFileStamp(*lines, entry);
    lines->Add(GetFileName(key));
    CIniList ini;
    try {
      ini.LoadFromFile(path + entry.Name);
    } catch (const std::exception&) {
      ini.Clear();
    }
    const int describe = ini.GetSectionIndex("Describe");
    if (describe >= 0) {
      CStringList body;
      ini.CopySectionData(describe, body);
      for (int i = 0; i < body.Count(); ++i) {
        std::string left, right;
        const std::string line = body.Get(i);
        const std::size_t at = line.find(" = ");
        if (at == std::string::npos) continue;
        left = line.substr(0, at);
        right = line.substr(at + 3);
        if (left == "Name") {
          lines->Put(4, right);
        } else if (left == "Types") {
          CTextList types;
          StringToList(right, types, ", ");
          for (const std::string& t : types) lines->Add(t);
          break;
        }
      }
    }
    if (section < 0) {
      FPlatformsCache.AddSection(key, lines.release(), true);
      section = FPlatformsCache.SectionsCount() - 1;
    } else {
      FPlatformsCache.ChgSection(section, key, lines.release(), true);
    }
  }
  const CStrings& data = *FPlatformsCache.GetSectionData(section);
  const std::string name = data.Count() > 4 ? data.Get(4) : GetFileName(key);
  for (int i = 5; i < data.Count(); ++i)
    if (CTypeInfo* t = FindType(data.Get(i)))
      t->Platforms.insert(t->Platforms.begin(), CTypeInfo::CPlatformInfo{key, name});
  return true;
}

bool CDevicesManager::DoChangeName(CTreeList::CNodeInfo* node) {
  std::string caption;
  if (ReadFirstLine(GetAbsolutePath(ExePath, node->File + FLanguage + ".dsc"), caption)) node->Name = caption;
  return true;
}

void CDevicesManager::SetLanguage(const std::string& value) {
  if (value == FLanguage) return;
  FLanguage = value;
  if (Loading) return;
  Tree.ForEach(2049, 0, [this](CTreeList::CNodeInfo* node) { return DoChangeName(node); });
  if (OnTreeChanged) OnTreeChanged();
  for (auto& l : FLibraries)
    if (l->Data && l->Data->Devices) l->Data->Devices->SetLanguage(FLanguage.c_str());
  BuildPlatformsList();
}

void CDevicesManager::SetPlatformsDir(const std::string& value) {
  if (value == FPlatformsDir) return;
  FPlatformsDir = value;
  if (!Loading) BuildPlatformsList();
}

CDevicesManager::CTypeInfo* CDevicesManager::FindType(const std::string& type) {
  auto i = std::find_if(FTypes.begin(), FTypes.end(), [&](const CTypeInfo& t) { return t.Type == type; });
  if (i == FTypes.end()) return nullptr;
  std::rotate(FTypes.begin(), i, i + 1);
  return &FTypes.front();
}

const std::string* CDevicesManager::GetTypeLibrary(const std::string& type) {
  CTypeInfo* t = FindType(type);
  return t ? &t->Library : nullptr;
}

void CDevicesManager::GetPlatforms(CStrings& list, const std::string& type) {
  list.Clear();
  if (CTypeInfo* t = FindType(type))
    for (const auto& p : t->Platforms) list.Add(p.Name);
}

std::string CDevicesManager::GetPlatformPath(const std::string& type, const std::string& platform) {
  CTypeInfo* t = FindType(type);
  if (!t) return {};
  auto p = std::find_if(t->Platforms.begin(), t->Platforms.end(), [&](const auto& i) { return i.Name == platform; });
  if (p == t->Platforms.end()) return {};
  std::rotate(t->Platforms.begin(), p, p + 1);
  return GetAbsolutePath(GetAbsolutePath(FPlatformsDir, PlatformsLanguage()), t->Platforms.front().Folder);
}

// ---------------------------------------------------------------- devices

CDevicesManager::CLibraryInfo* CDevicesManager::FindLibrary(const std::string& key) {
  auto i = std::find_if(FLibraries.begin(), FLibraries.end(), [&](const auto& l) { return l->Key == key; });
  if (i == FLibraries.end()) return nullptr;
  std::rotate(FLibraries.begin(), i, i + 1);
  return FLibraries.front().get();
}

CDevicesManager::CInstanceInfo* CDevicesManager::FindInstance(std::vector<CInstanceInfo>& list,
                                                              const std::string& key) {
  auto i = std::find_if(list.begin(), list.end(), [&](const CInstanceInfo& d) { return d.Key == key; });
  if (i == list.end()) return nullptr;
  std::rotate(list.begin(), i, i + 1);
  return &list.front();
}

CDevice* CDevicesManager::GetDevice(const std::string& name) {
  if (CInstanceInfo* d = FindInstance(FDevices, name)) return d->Host;
  return GetProcessor(name);
}

CProcessorBase* CDevicesManager::GetProcessor(const std::string& name) {
  if (name.empty()) return nullptr;
  CInstanceInfo* p = FindInstance(FProcessorsList, name);
  return p ? static_cast<CProcessorBase*>(p->Host) : nullptr;
}

void CDevicesManager::ForEachDevice(const std::function<void(CDevice&)>& f) {
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FDevices)) f(*d.Host);
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FProcessorsList)) f(*d.Host);
}

void CDevicesManager::ForEachProcessor(const std::function<void(CProcessorBase&)>& f) {
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FProcessorsList)) f(*static_cast<CProcessorBase*>(d.Host));
}

int CDevicesManager::GetLoadedLibrariesCount() const {
  int n = 0;
  for (const auto& l : FLibraries) n += l->Module && l->Module->IsLoaded();
  return n;
}

void CDevicesManager::Init() {
  FInitializing = true;
  ClearInitErrors();
  FDisAssemblers = CreateDisAssemblers();
  BuildDevicesList();
  FDisAssemblers->SetRoot(FDisAssemblersRoot);

  const std::vector<std::string> names = Names.ToVector(), types = Types.ToVector(), nicks = Nicks.ToVector();
  Names.Clear();
  Types.Clear();
  Nicks.Clear();
  Processors.Clear();
  const int count = static_cast<int>(names.size());
  const bool testing = FApplication && FApplication->GetTesting();
  const auto start = std::chrono::steady_clock::now();
  bool decided = false, shown = false;
  for (int i = 0; i < count; ++i) {
    if (!testing && FApplication) {
      const double elapsed =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (!decided && elapsed > 2000) {
        decided = true;
        if (i != count - 1 && (i == 0 || elapsed * (count - i) / i > 1000)) {
          shown = true;
          FApplication->ShowProgress(0, count - 1, FApplication->GetProgressMessage(1));
        }
      }
      if (shown) FApplication->SetProgress(i, count > 1 ? i * 100 / (count - 1) : 100);
    }
    LoadDevice(names[i], i < int(types.size()) ? types[i] : "", i < int(nicks.size()) ? nicks[i] : names[i], false);
  }
  if (shown) FApplication->HideProgress();

  if (FDeviceManager) FDeviceManager->ConnectDevices();
  if (OnProcessorsChanged) OnProcessorsChanged();
  FInitializing = false;

  if (!GetProcessor(CurrentProcessor))
    CurrentProcessor = FProcessorsList.empty() ? std::string() : FProcessorsList.front().Key;
  if (!CurrentProcessor.empty())
    ActivateProcessor();
  else if (OnCurrentChanged)
    OnCurrentChanged();
  UpdateLinks();
  Clean();
}

void CDevicesManager::LoadDevices(const std::string& library) {
  CLibraryInfo& info = *FLibraries.front();
  info.Data = nullptr;
  if (library.empty()) return;
  const std::string path = GetAbsolutePath(ExePath, library);
  for (;;) {
    info.Module = std::make_unique<CPluginLibrary>(path);
    if (info.Module->IsLoaded()) break;
    AddLogLine("%s", info.Module->GetError().c_str());
    if (!FApplication || !FApplication->Retry(info.Module->GetError())) break;
  }
  if (auto create = reinterpret_cast<CreateDevicesProc>(info.Module->GetProc(CreateDevicesName))) create(&info.Data);
  if (info.Data && info.Data->Devices) {
    info.Data->Devices->SetMainWindowHWND(FApplication ? FApplication->GetMainWindow() : nullptr);
    info.Data->Devices->SetLanguage(FLanguage.c_str());
    info.Data->Devices->SetStartPath(StartPath.c_str());
  }
}

bool CDevicesManager::LoadDevice(const std::string& name, const std::string& type, const std::string& nickname,
                                 bool quiet) {
  CTypeInfo* t = FindType(type);
  if (!t) {
    FNotCreated.push_back({"Not found", nickname, type});
    return false;
  }
  const std::string libraryPath = t->Library;
  const std::string key = UpperCase(libraryPath);
  CLibraryInfo* library = FindLibrary(key);
  if (!library) {
    auto info = std::make_unique<CLibraryInfo>();
    info->Key = key;
    FLibraries.insert(FLibraries.begin(), std::move(info));
    LoadDevices(libraryPath);
    library = FLibraries.front().get();
  }
  dev::CDeviceData* data = nullptr;
  if (!library->Data || !library->Data->Devices || FindInstance(FDevices, name) || GetProcessor(name) ||
      library->Data->Devices->CreateDevice(name.c_str(), type.c_str(), &data) != S_OK || !data || !data->Device) {
    FNotCreated.push_back({GetAbsolutePath(ExePath, libraryPath), nickname, type});
    return false;
  }

  auto params = std::make_unique<CParamList>();
  const int propsSection = Props.GetSectionIndex(name);
  if (propsSection >= 0) {
    CStringList body;
    Props.CopySectionData(propsSection, body);
    params->AddStrings(body);
  }
  const int extraSection = ExtraProps.GetSectionIndex(name);
  CStrings* extra = extraSection >= 0 ? ExtraProps.GetSectionData(extraSection) : nullptr;

  void* answer = nullptr;
  CDevice* host;
  const bool processor = data->Device->QueryData(&IID_ProcessorData, &answer) == S_OK && answer;
  if (!processor) {
    host = new CDevice(nickname, data, std::move(params), this);
    FDevices.insert(FDevices.begin(), CInstanceInfo{type, host, name});
  } else {
    auto* pdata = static_cast<cpu::CProcessorData*>(answer);
    host = ProcessorFactory ? ProcessorFactory(nickname, pdata, std::move(params), this)
                            : new CProcessorBase(nickname, pdata, std::move(params), this);
    FProcessorsList.insert(FProcessorsList.begin(), CInstanceInfo{type, host, name});
  }
  bool propsOk = true;
  try {
    int index = 0;
    host->SetProps(extra, index);
  } catch (const std::exception& e) {
    AddLogLine("Settings of %s: %s", name.c_str(), e.what());
    propsOk = false;
  }
  if (propsOk) {
    try {
      host->InitParams(quiet);
    } catch (const std::exception& e) {
      AddLogLine("Parameters of %s: %s", name.c_str(), e.what());
    }
  }
  if (!processor) {
    LastProcessor = false;
  } else {
    static_cast<cpu::CProcessorData*>(answer)->Processor->Release();
    UpdateLinks();
    LastProcessor = true;
  }
  data->Device->Release();

  CTreeList::CNodeInfo* folder = nullptr;
  for (CTreeList::CNodeInfo* n = Processors.Root()->FirstChild; n; n = n->Next)
    if (n->Name == type) {
      folder = n;
      break;
    }
  if (!folder) folder = Processors.AddNode(type, "", 0, Processors.DefFolderAttrs);
  if (folder) {
    // The instance goes inside its type's folder, behind that folder's last child.
    Processors.BeginAppendTree(folder);
    Processors.AddNode(nickname, name, 1, Processors.DefFileAttrs);
    Processors.EndAppendTree();
  }
  Names.Add(name);
  Types.Add(type);
  Nicks.Add(nickname);

  auto n = std::find_if(FNotifies.begin(), FNotifies.end(), [&](const auto& e) { return e.first == name; });
  if (n != FNotifies.end()) {
    std::vector<CNotifyInfo> callbacks = std::move(n->second);
    FNotifies.erase(n);
    for (CNotifyInfo& c : callbacks) c.Callback(host, processor ? static_cast<CProcessorBase*>(host) : nullptr);
  }
  return true;
}

void CDevicesManager::DestroyDevice(const std::string& name) {
  for (auto* list : {&FDevices, &FProcessorsList}) {
    auto i = std::find_if(list->begin(), list->end(), [&](const CInstanceInfo& d) { return d.Key == name; });
    if (i != list->end()) {
      CDevice* host = i->Host;
      if (host == FActiveProcessor) FActiveProcessor = nullptr;
      list->erase(i);
      {
        // Links of the other devices may read from or be announced by this one: they go
        // before it does and are rebuilt without it.
        CCriticalSectionGuard guard(GetDevicesTree());
        FreeLinks();
        delete host;
      }
      UpdateLinks();
      break;
    }
  }
  for (CTreeList::CNodeInfo* folder = Processors.Root()->FirstChild; folder; folder = folder->Next) {
    for (CTreeList::CNodeInfo* n = folder->FirstChild; n; n = n->Next)
      if (n->File == name) {
        if (folder->FirstChild == n && !n->Next)
          Processors.DelNode(folder);
        else
          Processors.DelNode(n);
        goto removed;
      }
  }
removed:
  const int index = Names.IndexOf(name);
  for (int i = Names.Count() - 1; i >= 0; --i)
    if (Names.Get(i) == name) {
      Names.Delete(i);
      if (i < Types.Count()) Types.Delete(i);
      if (i < Nicks.Count()) Nicks.Delete(i);
      break;
    }
  (void)index;
  for (int s = Props.GetSectionIndex(name); s >= 0; s = Props.GetSectionIndex(name)) Props.DelSection(s);
  for (int s = ExtraProps.GetSectionIndex(name); s >= 0; s = ExtraProps.GetSectionIndex(name)) ExtraProps.DelSection(s);
}

void CDevicesManager::DestroyAllDevices() {
  if (FDeviceManager) FDeviceManager->DisConnectDevices();
  FActiveProcessor = nullptr;
  while (!FDevices.empty()) {
    CDevice* h = FDevices.front().Host;
    FDevices.erase(FDevices.begin());
    delete h;
  }
  while (!FProcessorsList.empty()) {
    CDevice* h = FProcessorsList.front().Host;
    FProcessorsList.erase(FProcessorsList.begin());
    delete h;
  }
  Names.Clear();
  Types.Clear();
  Nicks.Clear();
  Props.Clear();
}

void CDevicesManager::FreeLibrary(CLibraryInfo& info) {
  if (info.Data && info.Data->Devices) info.Data->Devices->Release();
  info.Data = nullptr;
  info.Module.reset();
}

void CDevicesManager::UnLoadLibraries() {
  DestroyAllDevices();
  for (auto& l : FLibraries) FreeLibrary(*l);
  FLibraries.clear();
  if (FDisAssemblers) FDisAssemblers->UnloadLibraries();
}

std::string CDevicesManager::AddDevice(const std::string& type) {
  ClearInitErrors();
  std::string name = type;
  if (FApplication && FApplication->EnterDeviceName(name) && LoadDevice(name, type, name, false)) {
    if (LastProcessor && FDeviceManager) FDeviceManager->ConnectDevices();
    if (OnProcessorsChanged) OnProcessorsChanged();
    if (LastProcessor) {
      SetCurrentProcessor(name);
    } else {
      CurrentDevice = name;
      if (OnCurrentChanged) OnCurrentChanged();
    }
    return name;
  }
  ShowInitErrorsIfNeed();
  return {};
}

void CDevicesManager::AddLoadNotify(const std::string& name, CLoadNotify callback, const CInitError& owner) {
  if (CInstanceInfo* d = FindInstance(FDevices, name)) {
    callback(d->Host, nullptr);
    return;
  }
  if (CProcessorBase* p = GetProcessor(name)) {
    callback(p, p);
    return;
  }
  auto n = std::find_if(FNotifies.begin(), FNotifies.end(), [&](const auto& e) { return e.first == name; });
  if (n == FNotifies.end()) {
    FNotifies.insert(FNotifies.begin(), {name, {}});
    n = FNotifies.begin();
  }
  n->second.insert(n->second.begin(), CNotifyInfo{std::move(callback), owner});
}

void CDevicesManager::RemoveNotLoaded() {
  auto notifies = std::move(FNotifies);
  FNotifies.clear();
  for (auto& [name, callbacks] : notifies)
    for (CNotifyInfo& c : callbacks) {
      c.Callback(nullptr, nullptr);
      FNotLoaded.push_back(c.Owner);
    }
}

void CDevicesManager::AddNotLoaded(const std::string& caption, const std::string& className,
                                   const std::string& device) {
  FNotLoaded.push_back({caption, className, device});
}

void CDevicesManager::DestroyBadViews() {
  ForEachDevice([](CDevice& d) { d.DestroyBads(); });
}

void CDevicesManager::FreeLinks() {
  ForEachDevice([](CDevice& d) { d.FreeLinks(); });
}

void CDevicesManager::Clean() {
  RemoveNotLoaded();
  DestroyBadViews();
}

void CDevicesManager::ClearInitErrors() {
  FNotCreated.clear();
  FNotLoaded.clear();
}

void CDevicesManager::ShowInitErrorsIfNeed() {
  if (!FInitializing) DoShowInitErrorsIfNeed();
}

void CDevicesManager::DoShowInitErrorsIfNeed() {
  ForEachDevice([](CDevice& d) { d.CheckResources(); });
  const bool testing = FApplication && FApplication->GetTesting();
  if (!FNotCreated.empty()) {
    if (FApplication && !testing) FApplication->NotCreatedDevices(FNotCreated);
    FNotCreated.clear();
  }
  if (!FNotLoaded.empty()) {
    if (FApplication && !testing) FApplication->NotLoadedViews(FNotLoaded);
    FNotLoaded.clear();
  }
}

CIniList& CDevicesManager::GetProps() {
  Props.Clear();
  ForEachDevice([this](CDevice& d) {
    CParamList* params = d.GetParams();
    Props.AddSection(d.GetName());
    if (params)
      for (int i = 0; i < params->Count(); ++i) Props.Add(params->Get(i));
  });
  return Props;
}

CSectionsList& CDevicesManager::GetExtraProps() {
  ExtraProps.Clear();
  ForEachDevice([this](CDevice& d) {
    auto lines = new CStringList;
    d.GetProps(*lines);
    ExtraProps.AddSection(d.GetName(), lines, true);
  });
  return ExtraProps;
}

void CDevicesManager::GetDevicesList(CStrings& list) {
  for (const CInstanceInfo& d : FDevices) list.Add(d.Key);
  for (const CInstanceInfo& d : FProcessorsList) list.Add(d.Key);
}

void CDevicesManager::GetHelpIndexes(CStrings& list) {
  std::vector<std::string> found;
  for (auto& l : FLibraries) {
    if (!l->Data || !l->Data->Devices) continue;
    char buffer[1024] = {};
    if (l->Data->Devices->GetHelpIndex(buffer, sizeof buffer) == S_OK) {
      buffer[sizeof buffer - 1] = 0;
      const std::string path = l->Module ? l->Module->GetPath() : l->Key;
      found.push_back(GetAbsolutePath(GetFilePath(path), buffer));
    }
  }
  std::sort(found.begin(), found.end());
  for (const std::string& s : found) list.Add(s);
}

std::string CDevicesManager::GetDefWordSize(const std::string& device, const std::string& name, int& width) {
  const bool resource = !device.empty() && device[0] == '$';
  const std::string owner = resource ? device.substr(1) : device;
  if (CDevice* d = GetDevice(owner))
    return resource ? d->GetResDefWordSize(name, width) : d->GetVarDefWordSize(name, width);
  std::string range;
  if (FDeviceManager && FDeviceManager->GetDefWordSize(owner, name, width, range)) return range;
  width = 8;
  return "0";
}

IHostedView* CDevicesManager::CreateView(const std::string& name) {
  IHostedView* view = OnCreateView ? OnCreateView(name) : nullptr;
  if (view) view->SetManager(this);
  return view;
}

std::unique_ptr<CDisAssemblers> CDevicesManager::CreateDisAssemblers() { return std::make_unique<CDisAssemblers>(); }

dis::CDisAssemblerData* CDevicesManager::GetDisAssembler(const std::string& processor) {
  return FDisAssemblers ? FDisAssemblers->GetDisAssembler(processor) : nullptr;
}

void CDevicesManager::DevicesPowerOn() {
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FDevices)) d.Host->PowerOn();
}

// ---------------------------------------------------------------- links

struct CPendingLink {
  unsigned Kind;
  int Link;
  int Source;
  CDevice* SourceDevice;
  CDevice* DestDevice;
};

namespace {

struct CEnd {
  dev::CResourceData* Resource = nullptr;
  std::uint32_t First = 0, FirstBit = 0, Last = 0, LastBit = 0;
};

// Resolves one end on its device: a resource with "$", else a program variable whose range
// is turned into a range of the memory that holds it.
bool ResolveEnd(CDevice& device, bool resource, const std::string& name, std::int64_t f, std::int64_t fb,
                std::int64_t l, std::int64_t lb, CEnd& end) {
  if (f < 0 || fb < 0 || l < 0 || lb < 0) return false;
  if (resource) {
    end.Resource = device.GetResource(name);
    end.First = std::uint32_t(f);
    end.FirstBit = std::uint32_t(fb);
    end.Last = std::uint32_t(l);
    end.LastBit = std::uint32_t(lb);
    return end.Resource != nullptr;
  }
  const CVariableInfo* v = device.GetVariable(name);
  if (!v || !v->Resource || v->Resource->Width == 0) return false;
  const std::int64_t w = v->Width, rw = v->Resource->Width;
  const std::int64_t n = w * (l - f) + lb - fb + 1;
  if (n <= 0) return false;
  const std::int64_t p = f * w + fb + v->FirstBit;
  const std::int64_t first = v->FirstElement + p / rw;
  const std::int64_t firstBit = p % rw;
  end.Resource = v->Resource;
  end.First = std::uint32_t(first);
  end.FirstBit = std::uint32_t(firstBit);
  end.Last = std::uint32_t(first + (n + firstBit + rw - 1) / rw - 1);
  end.LastBit = std::uint32_t((n + firstBit - 1) % rw);
  return true;
}

}  // namespace

void CDevicesManager::DoLinksChanged() {
  if (!Loading) UpdateLinks();
}

void CDevicesManager::UpdateLinkLine(const std::string& line, std::vector<CPendingLink>& pending) {
  std::string leftText, rightText;
  const unsigned type = StringToLink(line, leftText, rightText);
  if (type == 0) return;
  std::string lname, lw1, lb1, lw2, lb2, rname, rw1, rb1, rw2, rb2;
  std::string lowner = StringToResource(leftText, lname, lw1, lb1, lw2, lb2, this);
  const bool lres = !lowner.empty() && lowner[0] == '$';
  if (lres) lowner.erase(0, 1);
  CDevice* left = GetDevice(lowner);
  if (!left) return;
  std::string rowner = StringToResource(rightText, rname, rw1, rb1, rw2, rb2, this);
  const bool rres = !rowner.empty() && rowner[0] == '$';
  if (rres) rowner.erase(0, 1);
  CDevice* right = GetDevice(rowner);
  if (!right) {
    if (CProcessorBase* p = left->IsProcessor() ? GetProcessor(lowner) : nullptr) {
      int index = -1;
      if (IOutsideDevices* library = p->GetDeviceWindow(rowner, index)) library->AddLinkLine(line);
    }
    return;
  }
  CEnd l, r;
  if (!ResolveEnd(*left, lres, lname, StrToInt(lw1), StrToInt(lb1), StrToInt(lw2), StrToInt(lb2), l) ||
      !ResolveEnd(*right, rres, rname, StrToInt(rw1), StrToInt(rb1), StrToInt(rw2), StrToInt(rb2), r))
    return;
  if (type & 1) {
    const unsigned kind = ((type & 2) ? 1 : 0) + ((type & 4) ? 2 : 0);
    int source = -1;
    const int link = right->AddLink(kind, l.Resource, l.First, l.FirstBit, l.Last, l.LastBit, r.Resource, r.First,
                                    r.FirstBit, r.Last, r.LastBit, source);
    if (link >= 0 && kind != 0) pending.push_back({kind, link, source, left, right});
  }
  if (type & 8) {
    const unsigned kind = ((type & 16) ? 1 : 0) + ((type & 32) ? 2 : 0);
    int source = -1;
    const int link = left->AddLink(kind, r.Resource, r.First, r.FirstBit, r.Last, r.LastBit, l.Resource, l.First,
                                   l.FirstBit, l.Last, l.LastBit, source);
    if (link >= 0 && kind != 0) pending.push_back({kind, link, source, right, left});
  }
}

void CDevicesManager::UpdateLinks() {
  if (FInitializing) return;
  CCriticalSectionGuard guard(GetDevicesTree());
  ForEachProcessor([](CProcessorBase& p) { p.BeginChangeLinks(); });
  FreeLinks();
  std::vector<CPendingLink> pending;
  for (int i = 0; i < Links.Count(); ++i) {
    try {
      UpdateLinkLine(Links.Get(i), pending);
    } catch (const std::exception&) {
      // A line whose range is not made of numbers gives no link; the others still do.
    }
  }
  // All links exist now, so their addresses stay put.
  for (const CPendingLink& p : pending) {
    CLinks& links = (p.Kind & 2) ? p.DestDevice->GetReadLinks() : p.DestDevice->GetPolledLinks();
    CLinks::CLink& link = links.Items()[p.Link];
    if (p.Kind & 2)
      p.DestDevice->GetReadConnects().AddLink(&link, link.ElementPointer,
                                              link.ElementCount * dev::ElementBytes(link.Destination->Width));
    if (p.Kind & 1) {
      const CLinks::CSource& s = link.Sources[p.Source];
      p.SourceDevice->AddSourceRegistration();
      p.SourceDevice->GetWriteConnects().AddLink(&link, s.ElementPointer,
                                                 s.ElementCount * dev::ElementBytes(s.Source->Width));
    }
  }
  ForEachProcessor([](CProcessorBase& p) { p.EndChangeLinks(); });
}

// ---------------------------------------------------------------- current processor and commands

void CDevicesManager::SetCurrentProcessor(const std::string& name) {
  if (name == CurrentProcessor) return;
  CurrentProcessor = name;
  CurrentDevice = name;
  if (!Loading) ActivateProcessor();
}

void CDevicesManager::SetCurrentDevice(const std::string& name) {
  if (name == CurrentDevice) return;
  CurrentDevice = name;
  if (GetProcessor(name)) {
    CurrentProcessor = name;
    if (!Loading) ActivateProcessor();
  } else if (!Loading && OnCurrentChanged) {
    OnCurrentChanged();
  }
}

void CDevicesManager::ActivateProcessor() {
  if (CProcessorBase* p = GetProcessor(CurrentProcessor)) {
    if (p == FActiveProcessor) return;
    FActiveProcessor = p;
    p->Activate();
    if (OnCurrentChanged) OnCurrentChanged();
  } else {
    CurrentProcessor = FActiveProcessor ? FActiveProcessor->GetName() : std::string();
  }
}

void CDevicesManager::Activate(CProcessorBase* processor) {
  if (!processor || processor == FActiveProcessor) return;
  FActiveProcessor = processor;
  CurrentProcessor = CurrentDevice = processor->GetName();
  processor->Activate();
  if (OnCurrentChanged) OnCurrentChanged();
}

IHostedView* CDevicesManager::GetActiveView() {
  for (CInstanceInfo& p : FProcessorsList) {
    IHostedView* v = static_cast<CProcessorBase*>(p.Host)->GetActiveView();
    if (v && FApplication && FApplication->IsOnActiveForm(v)) return v;
  }
  return nullptr;
}

CProcessorBase* CDevicesManager::GetActiveProcessor() {
  for (CInstanceInfo& p : FProcessorsList) {
    auto* host = static_cast<CProcessorBase*>(p.Host);
    IHostedView* v = host->GetActiveView();
    if (v && FApplication && FApplication->IsOnActiveForm(v)) return host;
  }
  return FActiveProcessor;
}

void CDevicesManager::ActivateCurrent() {
  if (FActiveProcessor) {
    IHostedView* v = FActiveProcessor->GetActiveView();
    if (v && FApplication && FApplication->IsOnActiveForm(v)) return;
  }
  for (CInstanceInfo& p : FProcessorsList) {
    auto* host = static_cast<CProcessorBase*>(p.Host);
    IHostedView* v = host->GetActiveView();
    if (v && FApplication && FApplication->IsOnActiveForm(v)) {
      FActiveProcessor = host;
      CurrentProcessor = host->GetName();
      host->Activate();
      if (OnCurrentChanged) OnCurrentChanged();
      return;
    }
  }
}

void CDevicesManager::SetProcessor(const std::string& type) {
  CurrentDevice.clear();
  CurrentProcessor.clear();
  FActiveProcessor = nullptr;
  UnLoadLibraries();
  Processors.Clear();
  ClearInitErrors();
  LoadDevice(type, type, type, true);
  if (FDeviceManager) FDeviceManager->ConnectDevices();
  if (OnProcessorsChanged) OnProcessorsChanged();
  ShowInitErrorsIfNeed();
}

void CDevicesManager::DeleteDevice(const std::string& name) {
  if (name == CurrentProcessor) {
    CurrentDevice.clear();
    CurrentProcessor.clear();
    FActiveProcessor = nullptr;
  } else if (name == CurrentDevice) {
    CurrentDevice.clear();
  }
  DestroyDevice(name);
  if (OnProcessorsChanged) OnProcessorsChanged();
  if (CurrentProcessor.empty()) {
    if (!FProcessorsList.empty()) {
      SetCurrentProcessor(FProcessorsList.front().Host->GetName());
    } else {
      if (CurrentDevice.empty() && !FDevices.empty()) CurrentDevice = FDevices.front().Key;
      if (OnCurrentChanged) OnCurrentChanged();
    }
  } else if (OnCurrentChanged) {
    OnCurrentChanged();
  }
}

void CDevicesManager::SetRoot(const std::string& value) {
  if (value == FRoot) return;
  FRoot = value;
  if (Loading) return;
  UnLoadLibraries();
  Processors.Clear();
  BuildDevicesList();
  FActiveProcessor = nullptr;
  CurrentDevice.clear();
  CurrentProcessor.clear();
  if (OnProcessorsChanged) OnProcessorsChanged();
  if (OnCurrentChanged) OnCurrentChanged();
}

void CDevicesManager::SetDisAssemblersRoot(const std::string& value) {
  if (value == FDisAssemblersRoot) return;
  FDisAssemblersRoot = value;
  if (Loading || !FDisAssemblers) return;
  UnLoadLibraries();
  Processors.Clear();
  FDisAssemblers->SetRoot(FDisAssemblersRoot);
  FActiveProcessor = nullptr;
  CurrentDevice.clear();
  CurrentProcessor.clear();
  if (OnProcessorsChanged) OnProcessorsChanged();
  if (OnCurrentChanged) OnCurrentChanged();
}

void CDevicesManager::Options() {
  if (!FApplication) return;
  std::string root = FRoot, dis = FDisAssemblersRoot, platforms = FPlatformsDir;
  if (!FApplication->DevicesOptions(root, dis, platforms)) return;
  SetRoot(root);
  SetDisAssemblersRoot(dis);
  SetPlatformsDir(platforms);
}

void CDevicesManager::EditLinks() {
  if (FDebugger && !FDebugger->CheckProcessors()) return;
  if (FApplication) FApplication->LinksEdit(*this);
}

CProcessorBase* CDevicesManager::NamedOrActiveProcessor(const std::string& name) {
  if (!name.empty()) return GetProcessor(name);
  if (FDebugger && !FDebugger->CheckProcessors()) return nullptr;
  return GetActiveProcessor();
}

bool CDevicesManager::SelectPlatform(const std::string& name) {
  CProcessorBase* p = NamedOrActiveProcessor(name);
  return p && p->SelectPlatform();
}

bool CDevicesManager::ProjectOptions(const std::string& name) {
  CProcessorBase* p = NamedOrActiveProcessor(name);
  return p && p->ProjectOptions();
}

bool CDevicesManager::ExportHEX() {
  if (FDebugger && !FDebugger->CheckProcessors()) return false;
  CProcessorBase* p = GetActiveProcessor();
  return p && p->ExportHEX();
}

bool CDevicesManager::Empty() {
  if (FDebugger && !FDebugger->CheckProcessors()) return false;
  CProcessorBase* p = GetActiveProcessor();
  return p && p->EmptyProject();
}

bool CDevicesManager::DeviceParameters(const std::string& name) {
  CDevice* d = GetDevice(name);
  return d && d->EditParams();
}

bool CDevicesManager::DeviceProperties(const std::string& name) {
  CDevice* d = GetDevice(name);
  return d && d->EditProps();
}

void CDevicesManager::FullUpdateViews() {
  ForEachProcessor([](CProcessorBase& p) { p.FullUpdateViews(); });
}

void CDevicesManager::UpdateIPHandlers() {
  ForEachProcessor([](CProcessorBase& p) { p.UpdateIPHandlers(); });
}

void CDevicesManager::CloseViews() {
  ForEachProcessor([](CProcessorBase& p) { p.CloseViews(); });
}
