// The devices manager's life, its collaborators, the current processor and the manager's menu
// commands.
#include "devicehost/manager.h"

using core::CStrings;

// ---------------------------------------------------------------- life

CDevicesManager::CDevicesManager(core::CAppContext& app, IHostApplication* application)
    : FApp(app), FApplication(application) {
  // The callback captures this, so an edit of Links made by any caller reaches the manager. The
  // destructor has to detach it before the teardown starts.
  Links.OnChange = [this](CStrings&) { DoLinksChanged(); };
}

CDevicesManager::~CDevicesManager() {
  // The back pointer is cleared only while it still names this manager. A collaborator that has
  // since been given to another manager keeps that connection.
  if (FDebugger && FDebugger->GetDevicesManager() == this) FDebugger->SetDevicesManager(nullptr);
  if (FDeviceManager && FDeviceManager->GetDevicesManager() == this) FDeviceManager->SetDevicesManager(nullptr);
  Links.OnChange = nullptr;
  // Runs while the lists and FDisAssemblers still exist, because it destroys the instances and
  // then asks FDisAssemblers to unload its own libraries.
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

// ---------------------------------------------------------------- current processor and commands

void CDevicesManager::SetCurrentProcessor(const std::string& name) {
  // Asking for the current name again does not activate anything a second time. While Loading is
  // set the name is only stored, and Init checks it once the devices exist.
  if (name == CurrentProcessor) return;
  CurrentProcessor = name;
  CurrentDevice = name;
  if (!Loading) ActivateProcessor();
}

void CDevicesManager::SetCurrentDevice(const std::string& name) {
  if (name == CurrentDevice) return;
  CurrentDevice = name;
  // Only the name of a live processor moves CurrentProcessor along. Choosing a plain device
  // changes CurrentDevice alone and leaves the active processor running as it was.
  if (GetProcessor(name)) {
    CurrentProcessor = name;
    if (!Loading) ActivateProcessor();
  } else if (!Loading && OnCurrentChanged) {
    OnCurrentChanged();
  }
}

void CDevicesManager::ActivateProcessor() {
  if (CProcessorBase* p = GetProcessor(CurrentProcessor)) {
    // The host is compared, not the name, so the same processor is neither activated twice nor
    // announced twice.
    if (p == FActiveProcessor) return;
    FActiveProcessor = p;
    p->Activate();
    if (OnCurrentChanged) OnCurrentChanged();
  } else {
    // The name matches no live processor, so it falls back to the host that is still active, or to
    // empty without one. Nothing has changed then, and OnCurrentChanged is not raised.
    CurrentProcessor = FActiveProcessor ? FActiveProcessor->GetName() : std::string();
  }
}

void CDevicesManager::Activate(CProcessorBase* processor) {
  if (!processor || processor == FActiveProcessor) return;
  FActiveProcessor = processor;
  // The pointer and both names are set before the processor is activated, so code called from
  // there already sees the new state.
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
  // With no processor view on the active form, the processor activated last is the answer. It may
  // be null, and the commands below test for that.
  return FActiveProcessor;
}

void CDevicesManager::ActivateCurrent() {
  // The active processor is asked first. When several processors have views on the active form it
  // keeps its role, instead of losing it to whichever comes first in the list.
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
      // Leaving at once matters: the calls above may look up devices, and a lookup reorders the
      // list this loop walks.
      return;
    }
  }
}

void CDevicesManager::SetProcessor(const std::string& type) {
  CurrentDevice.clear();
  CurrentProcessor.clear();
  // Replaces the whole set by one instance whose name, type and nickname are all the given type.
  // The pointer is dropped before its host is deleted, and the tree is cleared here because
  // UnLoadLibraries leaves it alone. FTypes survives, so LoadDevice can still find the library.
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
  // An empty name here means that the deleted device was the current processor, or that there was
  // none, so a replacement is looked for. Otherwise the current processor stays and only the
  // change is announced.
  if (CurrentProcessor.empty()) {
    if (!FProcessorsList.empty()) {
      SetCurrentProcessor(FProcessorsList.front().Host->GetName());
    } else {
      // Without processors the front plain device becomes current, unless another device already
      // is.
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
  // Instances and libraries of the old root go before the list is built from the new one. While
  // Loading is set this is left to Init.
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
  // Before Init has created FDisAssemblers the path is only stored, and Init passes it on. Later,
  // a change costs every loaded instance, since UnLoadLibraries destroys them before it unloads
  // the disassemblers.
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
  // The dialog edits copies, so cancelling leaves the settings untouched. The two root setters
  // ignore an equal value, so confirming without changing those paths unloads nothing.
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
  // A given name skips the debugger's check, and an unknown one gives null instead of falling back
  // to the active processor.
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
  // GetDevice also searches the processors, so this command and the next one serve both kinds.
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
