// The devices manager's devices: loading the libraries, creating, wrapping and destroying
// the instances, the notices of devices loaded later, the errors of a loading pass and the
// lists the desktop stores.
#include "devicehost/hosttexts.h"
#include "devicehost/manager.h"

#include <algorithm>
#include <chrono>

#include "core/components/componentmodel.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "plugin/exports.h"

using core::AddLogLine;
using core::CIniList;
using core::CParamList;
using core::CSectionsList;
using core::CStringList;
using core::CStrings;
using core::CTreeList;
using core::GetAbsolutePath;
using core::GetFilePath;
using core::UpperCase;

CDevicesManager::CLibraryInfo* CDevicesManager::FindLibrary(const std::string& key) {
  auto i = std::find_if(FLibraries.begin(), FLibraries.end(), [&](const auto& l) { return l->Key == key; });
  if (i == FLibraries.end()) return nullptr;
  // Moves the match to the front and keeps the order of the rest: A, B, C becomes C, A, B when C
  // is found. The records sit behind unique_ptr, so a pointer to one stays valid when the list is
  // reordered.
  std::rotate(FLibraries.begin(), i, i + 1);
  return FLibraries.front().get();
}

CDevicesManager::CInstanceInfo* CDevicesManager::FindInstance(std::vector<CInstanceInfo>& list,
                                                              const std::string& key) {
  auto i = std::find_if(list.begin(), list.end(), [&](const CInstanceInfo& d) { return d.Key == key; });
  if (i == list.end()) return nullptr;
  // Even a plain lookup reorders the list. The result points into the vector itself, so use it
  // before the next lookup, insertion or removal, after which it may refer to another instance or
  // to freed memory.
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
  // Both loops walk copies, because the callback may call GetDevice, which would reorder the live
  // list and make the loop skip or repeat entries. The copies hold plain pointers, so a callback
  // must not destroy a device that is still to be visited.
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FDevices)) f(*d.Host);
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FProcessorsList)) f(*d.Host);
}

void CDevicesManager::ForEachProcessor(const std::function<void(CProcessorBase&)>& f) {
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FProcessorsList)) f(*static_cast<CProcessorBase*>(d.Host));
}

int CDevicesManager::GetLoadedLibrariesCount() const {
  int n = 0;
  // A library that failed to load keeps its record, so the size of the list would count too many.
  for (const auto& l : FLibraries) n += l->Module && l->Module->IsLoaded();
  return n;
}

void CDevicesManager::Init() {
  // While this is set ShowInitErrorsIfNeed shows nothing, so the errors of the whole pass stay
  // collected in the lists.
  FInitializing = true;
  ClearInitErrors();
  FDisAssemblers = CreateDisAssemblers();
  BuildDevicesList();
  FDisAssemblers->SetRoot(FDisAssemblersRoot);

  // The stored lists are copied and emptied because LoadDevice appends each instance it manages to
  // create. A device that fails therefore drops out of all three. A missing type is passed as
  // empty, and a missing nickname is replaced by the name.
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
      // Whether to show progress is decided once, at the first device reached after 2000 ms. The
      // time left is estimated from the average so far: 3 of 10 loaded in 2100 ms gives 2100 * 7 /
      // 3 = 4900, above 1000, so the bar appears; 8 of 10 gives 525 and it stays hidden for the
      // whole pass. The test for i == 0 avoids a division by zero.
      if (!decided && elapsed > 2000) {
        decided = true;
        if (i != count - 1 && (i == 0 || elapsed * (count - i) / i > 1000)) {
          shown = true;
          FApplication->ShowProgress(0, count - 1, FApplication->GetProgressMessage(pgLoadingDevices));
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

  // The stored processor may have failed to load. The front of the list takes its place, or an
  // empty name if no processor was created.
  if (!GetProcessor(CurrentProcessor))
    CurrentProcessor = FProcessorsList.empty() ? std::string() : FProcessorsList.front().Key;
  if (!CurrentProcessor.empty())
    ActivateProcessor();
  else if (OnCurrentChanged)
    OnCurrentChanged();
  UpdateLinks();
  // Comes last, when this pass brings no more devices: the notices still waiting are answered with
  // null and their owners listed as not loaded.
  Clean();
}

void CDevicesManager::LoadDevices(const std::string& library) {
  // Works on the front record, which LoadDevice has just inserted. The caller must not look up
  // another library in between, since that would change the front.
  CLibraryInfo& info = *FLibraries.front();
  info.Data = nullptr;
  if (library.empty()) return;
  const std::string path = GetAbsolutePath(FApp.ExePath, library);
  // Each round makes a fresh attempt at the same path, for as long as the user asks for a retry.
  // Without an application the first failure ends the loop.
  for (;;) {
    info.Module = std::make_unique<CPluginLibrary>(path);
    if (info.Module->IsLoaded()) break;
    AddLogLine("%s", info.Module->GetError().c_str());
    if (!FApplication || !FApplication->Retry(info.Module->GetError())) break;
  }
  // A library with its own copy of the component library shows its boxes (a missing language
  // file among them) through the program's.
  if (auto setUI = reinterpret_cast<core::SetHostComponentUIProc>(info.Module->GetProc(core::SetHostComponentUIName)))
    setUI(&core::ProgramComponentUI());
  // If the library has no such export or supplies nothing, Data stays null. LoadDevice reads that
  // as a failure and reports the device as not created.
  if (auto create = reinterpret_cast<CreateDevicesProc>(info.Module->GetProc(CreateDevicesName))) create(&info.Data);
  if (info.Data && info.Data->Devices) {
    info.Data->Devices->SetMainWindowHWND(FApplication ? FApplication->GetMainWindow() : nullptr);
    info.Data->Devices->SetLanguage(FLanguage.c_str());
    info.Data->Devices->SetStartPath(FApp.StartPath.c_str());
  }
}

// Finds or loads the library of the type, creates the device, wraps it in a host and registers it.
// False is returned only while no host exists yet; errors met later, in the settings or
// parameters, are logged and the device stays.
bool CDevicesManager::LoadDevice(const std::string& name, const std::string& type, const std::string& nickname,
                                 bool quiet) {
  CTypeInfo* t = FindType(type);
  if (!t) {
    FNotCreated.push_back({"Not found", nickname, type});
    return false;
  }
  const std::string libraryPath = t->Library;
  // The upper case key makes paths that differ only in case share one loaded library.
  const std::string key = UpperCase(libraryPath);
  CLibraryInfo* library = FindLibrary(key);
  if (!library) {
    auto info = std::make_unique<CLibraryInfo>();
    info->Key = key;
    // The record goes in before the loading and stays if that fails. The next device of the same
    // library then finds it with null Data and fails without another attempt or another question
    // to the user.
    FLibraries.insert(FLibraries.begin(), std::move(info));
    LoadDevices(libraryPath);
    library = FLibraries.front().get();
  }
  dev::CDeviceData* data = nullptr;
  // A name must be unique among devices and processors together, because lookups go by it. The
  // tests run in order, so a duplicate is refused before the library is asked to create anything.
  if (!library->Data || !library->Data->Devices || FindInstance(FDevices, name) || GetProcessor(name) ||
      library->Data->Devices->CreateDevice(name.c_str(), type.c_str(), &data) != S_OK || !data || !data->Device) {
    FNotCreated.push_back({GetAbsolutePath(FApp.ExePath, libraryPath), nickname, type});
    return false;
  }

  auto params = std::make_unique<CParamList>();
  // The stored lines are copied into a list of the host's own. A device without a section starts
  // with an empty list, and one without extra settings passes null to SetProps.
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
  // The device itself decides whether it is a processor, by answering this query; neither its type
  // nor its name counts.
  const bool processor = data->Device->QueryData(&IID_ProcessorData, &answer) == S_OK && answer;
  if (!processor) {
    host = new CDevice(nickname, data, std::move(params), this);
    // Registered before its settings are read, so code reached from SetProps or InitParams can
    // already find the instance by name.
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
    // Unreadable settings do not cost the device: the error is logged and kept for
    // GetSettingsErrors, and InitParams is skipped. An error in InitParams itself is only logged.
    AddLogLine("Settings of %s: %s", name.c_str(), e.what());
    FSettingsErrors.push_back("Settings of " + name + ": " + e.what());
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
    // This release, like that of data->Device below, waits until SetProps and InitParams are done,
    // so both run while this function's references are still held.
    static_cast<cpu::CProcessorData*>(answer)->Processor->Release();
    UpdateLinks();
    LastProcessor = true;
  }
  data->Device->Release();

  CTreeList::CNodeInfo* folder = nullptr;
  // The tree has one top folder per type, created with the first instance. Two devices of one type
  // become two children of the same folder. The nickname is the node's name, while its File holds
  // the device name that DestroyDevice searches for.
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
  // The three lists run in parallel: one index means the same device in each, so they must grow
  // and shrink together.
  Names.Add(name);
  Types.Add(type);
  Nicks.Add(nickname);

  auto n = std::find_if(FNotifies.begin(), FNotifies.end(), [&](const auto& e) { return e.first == name; });
  if (n != FNotifies.end()) {
    // The callbacks are taken out and their entry erased before any of them runs. A callback may
    // register new notices or load a device, which would change FNotifies and leave n invalid.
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
      // Out of the list before it is deleted, so that the FreeLinks and UpdateLinks below do not
      // reach this host through the lists.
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
        // The last child takes its folder along, so no empty type folder remains. The jump leaves
        // both loops at once because the nodes they stand on may be gone.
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
      // The same index is removed from all three lists to keep them parallel, with a check in case
      // one of them is shorter.
      if (i < Types.Count()) Types.Delete(i);
      if (i < Nicks.Count()) Nicks.Delete(i);
      break;
    }
  (void)index;
  // Repeats until no section of that name is left, looking the index up again after each deletion.
  // A leftover section would be applied to the next device created under this name.
  for (int s = Props.GetSectionIndex(name); s >= 0; s = Props.GetSectionIndex(name)) Props.DelSection(s);
  for (int s = ExtraProps.GetSectionIndex(name); s >= 0; s = ExtraProps.GetSectionIndex(name)) ExtraProps.DelSection(s);
}

void CDevicesManager::DestroyAllDevices() {
  // Disconnects while every host is still alive. Below, each entry leaves its list before its host
  // is deleted, so a lookup made during the destruction cannot return that host.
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
  // The object is released while its library is still loaded, because its code lives there; only
  // then may the module go.
  if (info.Data && info.Data->Devices) info.Data->Devices->Release();
  info.Data = nullptr;
  info.Module.reset();
}

void CDevicesManager::UnLoadLibraries() {
  // The instances run code from the libraries, so all of them must be gone before the first
  // library is freed.
  DestroyAllDevices();
  for (auto& l : FLibraries) FreeLibrary(*l);
  FLibraries.clear();
  if (FDisAssemblers) FDisAssemblers->UnloadLibraries();
}

std::string CDevicesManager::AddDevice(const std::string& type) {
  ClearInitErrors();
  // The type is only the suggested name; EnterDeviceName may change it, and the result serves as
  // both name and nickname. A cancelled dialog and a failed load both end in an empty result.
  std::string name = type;
  if (FApplication && FApplication->EnterDeviceName(name) && LoadDevice(name, type, name, false)) {
    if (LastProcessor && FDeviceManager) FDeviceManager->ConnectDevices();
    if (OnProcessorsChanged) OnProcessorsChanged();
    // LoadDevice has just set LastProcessor. A new processor becomes current through
    // SetCurrentProcessor, which activates it, while a plain device only becomes the current
    // device.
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

// If the device exists the callback runs at once, before this method returns. Otherwise it waits
// for LoadDevice, or for RemoveNotLoaded, which passes two nulls. A plain device comes with a null
// processor; a processor is passed as both arguments.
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
  // The waiting notices are moved out first, so a callback may register again without disturbing
  // the loop. Such a new notice waits for a later load or the next call.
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
  FSettingsErrors.clear();
}

void CDevicesManager::ShowInitErrorsIfNeed() {
  if (!FInitializing) DoShowInitErrorsIfNeed();
}

void CDevicesManager::DoShowInitErrorsIfNeed() {
  ForEachDevice([](CDevice& d) { d.CheckResources(); });
  const bool testing = FApplication && FApplication->GetTesting();
  if (!FNotCreated.empty()) {
    // In testing mode, or without an application, the errors are dropped without being shown.
    // FSettingsErrors is left for its getter until ClearInitErrors runs.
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
    // The section is added even when the device has no parameter list. The lines that follow
    // belong to the section added last, so the order of these calls matters.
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
    // The buffer starts zeroed and its last byte is forced to zero, so an answer that fills it is
    // cut to 1023 characters. A relative answer is resolved against the folder of the library.
    char buffer[1024] = {};
    if (l->Data->Devices->GetHelpIndex(buffer, sizeof buffer) == S_OK) {
      buffer[sizeof buffer - 1] = 0;
      const std::string path = l->Module ? l->Module->GetPath() : l->Key;
      found.push_back(GetAbsolutePath(GetFilePath(path), buffer));
    }
  }
  // Each library lookup reorders FLibraries, so the paths are sorted to keep the result
  // independent of what was used last.
  std::sort(found.begin(), found.end());
  for (const std::string& s : found) list.Add(s);
}

std::string CDevicesManager::GetDefWordSize(const std::string& device, const std::string& name, int& width) {
  // A leading $ asks for a resource instead of a variable: "$A" looks for the resource of device
  // "A". Live devices come first, then the outside device manager, and if neither knows the owner
  // the answer is "0" with a width of 8.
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

std::unique_ptr<CDisAssemblers> CDevicesManager::CreateDisAssemblers() {
  return std::make_unique<CDisAssemblers>(FApp);
}

dis::CDisAssemblerData* CDevicesManager::GetDisAssembler(const std::string& processor) {
  return FDisAssemblers ? FDisAssemblers->GetDisAssembler(processor) : nullptr;
}

void CDevicesManager::DevicesPowerOn() {
  // Only the plain devices are powered on here, not the processors. The copy keeps the loop steady
  // if PowerOn looks up other devices.
  for (CInstanceInfo& d : std::vector<CInstanceInfo>(FDevices)) d.Host->PowerOn();
}
