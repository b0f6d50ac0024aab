/*
 * Keeps the loaded libraries in two lists: FList holds the registered ones, newest first, and
 * FOwned holds those created here. Registration goes through CDevices::SetDeviceManager, which
 * calls back into RegisterDevices and UnRegisterDevices, so FList changes in the middle of
 * LoadDevices and DestroyDevices. Loops that destroy libraries therefore start over after each
 * removal. Lookups walk FList from the front, so with equal nicks the newest library is found.
 */
#include "debugger/outside/devicemanager.h"

#include <strings.h>

#include <algorithm>

#include "core/paths.h"
#include "core/stringlist.h"
#include "core/textforms.h"
#include "devicehost/manager.h"

using core::CStringList;
using core::GetAbsolutePath;
using core::GetFilePath;
using core::NameToString;
using core::StringToName;

namespace {
// Ignores letter case, so "Led.so" and "led.so" name one library.
bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

CDeviceManager::CDeviceManager(core::CAppContext& app, CDevicesManager* devicesManager, IOutsideHostUi* ui)
    : FApp(app), FDevicesManager(devicesManager), FUi(ui) {}

CDeviceManager::~CDeviceManager() {
  // Another manager may have taken this place meanwhile; its registration is left alone.
  if (FDevicesManager && FDevicesManager->GetDeviceManager() == this) FDevicesManager->SetDeviceManager(nullptr);
  CloseDevices();
}

void CDeviceManager::RegisterDevices(CDevices* devices) { FList.insert(FList.begin(), devices); }

void CDeviceManager::UnRegisterDevices(CDevices* devices) {
  auto i = std::find(FList.begin(), FList.end(), devices);
  if (i != FList.end()) FList.erase(i);
}

// SetDeviceManager(nullptr) takes the library out of FList through UnRegisterDevices while the
// object still exists; erasing the FOwned entry then deletes it. A library not found in FOwned is
// merely unregistered.
void CDeviceManager::DestroyDevices(CDevices* devices) {
  devices->SetDeviceManager(nullptr);
  auto i = std::find_if(FOwned.begin(), FOwned.end(), [&](const auto& p) { return p.get() == devices; });
  if (i != FOwned.end()) FOwned.erase(i);  // destroys it
}

CDevices* CDeviceManager::LoadDevices(const std::string& file, const std::string& nick) {
  auto d = std::make_unique<CDevices>(FApp, FDevicesManager, FUi);
  d->DevicesNick = nick;
  // Loads at once, so GetReady on the next line is the outcome. On failure the unique_ptr deletes
  // the library before it was ever registered.
  d->SetNameDLL(file);
  if (!d->GetReady()) return nullptr;
  CDevices* raw = d.get();
  FOwned.push_back(std::move(d));
  raw->SetDeviceManager(this);
  CProcessorBase* p = FDevicesManager ? FDevicesManager->GetActiveProcessor() : nullptr;
  // Connect looks the processor up by this name, so it has to be set first.
  raw->ProcessorName = p ? p->GetNickname() : std::string();
  raw->Connect();
  return raw;
}

// A file that is already loaded just gets the new nick; nothing is reloaded.
void CDeviceManager::AddDevices(const std::string& file, const std::string& nick) {
  if (CDevices* d = GetDevicesByFile(file))
    d->DevicesNick = nick;
  else
    LoadDevices(file, nick);
}

// Brings the loaded set in line with the entries the dialog returns: libraries without an entry
// are destroyed, the others take over the nick, and new files are loaded. False means the
// processor check failed, there is no UI, or the dialog was not accepted.
bool CDeviceManager::DeviceManager() {
  IDebugger* debugger = FDevicesManager ? FDevicesManager->GetDebugger() : nullptr;
  if (debugger && !debugger->CheckProcessors()) return false;
  std::vector<std::string> entries;
  for (CDevices* d : FList) entries.push_back(NameToString(d->GetNameDLL(), d->DevicesNick));
  if (!FUi || !FUi->DeviceManagerExecute(entries)) return false;
  for (bool again = true; again;) {
    again = false;
    for (CDevices* d : FList) {
      auto e = std::find_if(entries.begin(), entries.end(), [&](const std::string& s) {
        std::string file;
        StringToName(s, file);
        return SameText(file, d->GetNameDLL());
      });
      if (e == entries.end()) {
        // This erases from FList and invalidates the range loop, hence the break and the new scan.
        DestroyDevices(d);
        again = true;
        break;
      }
      std::string file;
      d->DevicesNick = StringToName(*e, file);
    }
  }
  for (const std::string& s : entries) {
    std::string file;
    const std::string nick = StringToName(s, file);
    if (!GetDevicesByFile(file)) LoadDevices(file, nick);
  }
  return true;
}

bool CDeviceManager::IsDevices() {
  if (!FList.empty()) return true;
  if (FUi) FUi->Fatal(FUi->Texts.NoLibraries);
  return false;
}

CDevices* CDeviceManager::SelectDevices() {
  if (!IsDevices()) return nullptr;
  if (FList.size() == 1) return FList.front();
  // The answer indexes FList directly, because MakeDevicesList keeps its order; anything out of
  // range selects nothing.
  const int i = FUi ? FUi->SelectString(FUi->Texts.LibrariesCaption, MakeDevicesList()) : -1;
  return i >= 0 && i < static_cast<int>(FList.size()) ? FList[i] : nullptr;
}

void CDeviceManager::CheckDevices() {
  for (CDevices* d : std::vector<CDevices*>(FList)) d->CheckViews();
  for (bool again = true; again;) {
    again = false;
    for (CDevices* d : FList)
      if (!d->GetReady()) {
        DestroyDevices(d);
        again = true;
        break;
      }
  }
}

void CDeviceManager::GetHelpIndexes(std::vector<std::string>& list) {
  for (CDevices* d : FList) {
    std::string text;
    // The text is taken relative to the library's folder: "dev/led.so" with "led.html" gives
    // "dev/led.html" under the program folder.
    if (d->GetReady() && d->GetHelpIndex(text))
      list.push_back(GetAbsolutePath(GetFilePath(GetAbsolutePath(FApp.ExePath, d->GetNameDLL())), text));
  }
}

bool CDeviceManager::FileOperations() { return IsDevices() && FUi && FUi->SaveLoadDevice(*this); }

CDevices* CDeviceManager::GetDevicesByNick(const std::string& nick) const {
  for (CDevices* d : FList)
    if (d->DevicesNick == nick) return d;
  return nullptr;
}

CDevices* CDeviceManager::GetDevicesByFile(const std::string& file) const {
  for (CDevices* d : FList)
    if (SameText(d->GetNameDLL(), file)) return d;
  return nullptr;
}

std::vector<std::string> CDeviceManager::MakeDevicesList() const {
  std::vector<std::string> list;
  for (CDevices* d : FList) list.push_back(d->DevicesNick);
  return list;
}

CDeviceWindow* CDeviceManager::GetDeviceWindow(const std::string& devicesNick, const std::string& windowNick) const {
  CDevices* d = GetDevicesByNick(devicesNick);
  return d ? d->GetDeviceWindow(windowNick) : nullptr;
}

std::vector<std::string> CDeviceManager::MakeDeviceWindowsList(const std::string& devicesNick) const {
  CStringList list;
  if (CDevices* d = GetDevicesByNick(devicesNick)) d->MakeDeviceWindowsList(list);
  return list.ToVector();
}

CDevices* CDeviceManager::GetDeviceWindow(const std::string& windowNick, int& index) const {
  for (CDevices* d : FList)
    if (CDeviceWindow* w = d->GetDeviceWindow(windowNick)) {
      index = w->GetDeviceIndex();
      return d;
    }
  index = -1;
  return nullptr;
}

void CDeviceManager::CloseDevices() {
  while (!FList.empty()) {
    CDevices* d = FList.front();
    DestroyDevices(d);
    // A library that was not attached to this manager does not unregister itself, and without this
    // the loop would not end. The pointer is just compared, as the object may be gone.
    if (!FList.empty() && FList.front() == d) FList.erase(FList.begin());
  }
  FOwned.clear();
}

bool CDeviceManager::CheckView(CDeviceWindow* window) {
  if (window->CheckDevice()) return true;
  // A window given up by Bad has lost its library pointer, so its destructor cannot clear the bad
  // list; each library is asked instead.
  for (CDevices* d : FList)
    if (d->IsBadView(window)) d->RemoveFromBadList(window);
  window->SafeDelete();
  return false;
}

IDevicesTree* CDeviceManager::Tree() const {
  IDebugger* debugger = FDevicesManager ? FDevicesManager->GetDebugger() : nullptr;
  return debugger ? debugger->GetDevicesTree() : nullptr;
}

void CDeviceManager::ConnectDevices() {
  CCriticalSectionGuard guard(Tree());
  for (CDevices* d : std::vector<CDevices*>(FList)) d->Connect();
}

void CDeviceManager::DisConnectDevices() {
  CCriticalSectionGuard guard(Tree());
  for (CDevices* d : std::vector<CDevices*>(FList)) d->DisConnect();
}

bool CDeviceManager::GetDefWordSize(const std::string& device, const std::string& name, int& width,
                                    std::string& range) {
  // The device argument is a window nick. When no window has it, width and range stay untouched.
  int index = -1;
  CDevices* d = GetDeviceWindow(device, index);
  if (!d) return false;
  d->GetDefWordSize(index, name, range, width);
  return true;
}
