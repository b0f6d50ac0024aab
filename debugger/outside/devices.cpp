/*
 * Drives one outside library: Load binds its exports and reads its device and resource tables,
 * windows take devices from those tables, and links join device resources to processor resources.
 * ReCreateLinks turns LinkLines into groups sorted by device and resource. A data callback then
 * finds its object by handle, its link by binary search, and its bits through Position before
 * copying them. Links and the update list are changed under a guard on the processor's tree, since
 * the simulation thread uses them too. Closing runs the other way round: links, windows, model,
 * library.
 */
#include "debugger/outside/devices.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/bits.h"
#include "core/keywords.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stringlist.h"
#include "debugger/debugger.h"
#include "debugger/devicestree.h"
#include "debugger/outside/devicemanager.h"
#include "debugger/textformat.h"
#include "devicehost/links.h"
#include "devicehost/manager.h"
#include "devicehost/resourcetext.h"
#include "platform/workfolder.h"

using core::BeginRelativeOperation;
using core::CBaseDir;
using core::ContactToVal;
using core::CStringList;
using core::CStrings;
using core::EndRelativeOperation;
using core::FormatText;
using core::GetAbsolutePath;
using core::GetFilePath;
using core::RegisterStartPathHandler;
using core::SetStartPath;
using core::StringToLink;
using core::UnRegisterStartPathHandler;

// The order is binding: Load resolves these names into an array and hands them out by position, so
// a name inserted here needs its TARLIN_BIND at the same place.
const char* const kModelExports[25] = {"InitModel",
                                       "DoneModel",
                                       "GetCountDeviceDescribe",
                                       "GetDeviceDescribe",
                                       "InitDevice",
                                       "ResetDevice",
                                       "DoneDevice",
                                       "CreateDevice",
                                       "DestroyDevice",
                                       "SetParentHWND",
                                       "GetCountResourceDescribe",
                                       "GetResourceDescribe",
                                       "SetEventHandler",
                                       "GetStateSize",
                                       "GetState",
                                       "SetState",
                                       "SetStartPath",
                                       "SetMainWindowHWND",
                                       "UpdateDevice",
                                       "BeforeReadResource",
                                       "AfterWriteResource",
                                       "SetLanguage",
                                       "SetSize",
                                       "GetHelpIndex",
                                       "SetDeviceLanguage"};

namespace {

// A library hands back a 32-bit host handle, not a pointer: handles are slots of this table.
constexpr std::size_t kMaxHosts = 1024;
// Slot i belongs to handle i + 1, which leaves 0 free to mean no handle. The entries are atomic
// because callbacks may look them up on the simulation thread.
std::array<std::atomic<CDevices*>, kMaxHosts> gHosts{};

// Tables a library describes are bounded so that a wrong count cannot exhaust memory.
constexpr std::int32_t kMaxDevices = 4096;
constexpr std::int32_t kMaxResources = 65536;

// Marks resources whose storage is a contact word instead of plain bits. They are read through
// ContactToVal, written through ValToContactODMasked and released in FreeLinks.
constexpr std::uint32_t kPinResource = 0x10000000;

// Rounds up: 1 and 8 bits need one byte, 9 bits need two. The sum is formed in 64 bits, so adding
// 7 cannot wrap for a 32-bit count.
std::uint32_t BitsToBytes(std::uint64_t n) { return static_cast<std::uint32_t>((n + 7) / 8); }

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is 10. Empty text, trailing
// characters and values above 32 bits fail, and value is then left alone.
bool ToNumber(const std::string& text, std::uint32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end != 0 || v > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Copies bits as the link engine does; a single bit directly.
void CopyBits(const void* src, unsigned srcBit, unsigned srcWidth, void* dst, unsigned dstBit, unsigned dstWidth,
              unsigned count) {
  TransferBits(src, srcBit, srcWidth, dst, dstBit, dstWidth, count);
}

}  // namespace

// ---------------------------------------------------------------- construction

CDevices::CDevices(core::CAppContext& app, CDevicesManager* devicesManager, IOutsideHostUi* ui)
    : FApp(app), FDevicesManager(devicesManager), FUi(ui) {
  FHandle = 0;
  // Takes the first free slot by compare-and-exchange, so two objects built at the same time
  // cannot get the same one. With all 1024 taken FHandle stays 0, which FromHandle resolves to
  // null, so callbacks have no effect.
  for (std::size_t i = 0; i < kMaxHosts; ++i) {
    CDevices* expected = nullptr;
    if (gHosts[i].compare_exchange_strong(expected, this)) {
      FHandle = static_cast<std::int32_t>(i + 1);
      break;
    }
  }
  RegisterStartPathHandler(this, [this] { DoStartPathChanged(); });
}

// The start path handler captures this and must go before the object does. The handle slot is
// cleared last, so a callback made while the model shuts down still finds its object.
CDevices::~CDevices() {
  DisConnect();
  UnRegisterStartPathHandler(this);
  SetDeviceManager(nullptr);
  FreeDevicesData();
  if (FHandle > 0) gHosts[FHandle - 1].store(nullptr);
}

// Handle 1 is slot 0. Zero, negative and too large values give null, as does a slot whose owner is
// gone, so a stale handle from a library is turned away unless the slot has been reused.
CDevices* CDevices::FromHandle(std::int32_t handle) {
  if (handle <= 0 || static_cast<std::size_t>(handle) > kMaxHosts) return nullptr;
  return gHosts[handle - 1].load();
}

IDevicesTree* CDevices::Tree() const {
  return FProcessor ? static_cast<IDevicesTree*>(FProcessor->GetEngine()) : nullptr;
}

bool CDevices::GetSimulating() const {
  IDevicesTree* tree = Tree();
  return tree && tree->GetNeedSynchronize();
}

// Leaves the old manager before joining the new one. Setting the same manager again does nothing,
// which keeps the library from being listed twice.
void CDevices::SetDeviceManager(CDeviceManager* manager) {
  if (manager == FDeviceManager) return;
  if (FDeviceManager) FDeviceManager->UnRegisterDevices(this);
  FDeviceManager = manager;
  if (FDeviceManager) FDeviceManager->RegisterDevices(this);
}

// ---------------------------------------------------------------- loading

void CDevices::SetNameDLL(const std::string& name) {
  // The name is stored before Load runs and is kept if loading fails, so setting it again does not
  // try again. An empty name just unloads.
  if (SameText(name, FNameDLL)) return;
  FreeDevicesData();
  FNameDLL = name;
  if (!name.empty()) Load();
}

void CDevices::Load() {
  // A relative library name is taken against the program folder; the library's own folder
  // is current for the rest of the loading (and for its start-up calls, below).
  BeginRelativeOperation(CBaseDir::bdExePath);
  const std::string path = GetAbsolutePath(FApp.ExePath, FNameDLL);
  BeginRelativeOperation(GetFilePath(path));
  // Ends both relative operations on each way out of Load, including the early returns and
  // exceptions.
  struct CRestore {
    ~CRestore() {
      EndRelativeOperation();
      EndRelativeOperation();
    }
  } restore;

  if (!FLibrary.Open(path)) {
    // What kept it out (a test load that crashed, the loader's reason) goes to the log.
    core::AddLogLine("%s", FLibrary.Error().c_str());
    if (FUi) FUi->Fatal(FormatText(FUi->Texts.LoadError, {path}));
    return;
  }
  void* raw[25];
  // All missing names are collected first, so the user sees the complete list and not just the
  // first one.
  std::vector<std::string> missing;
  for (int i = 0; i < 25; ++i) {
    raw[i] = FLibrary.Symbol(kModelExports[i]);
    if (!raw[i]) missing.push_back(kModelExports[i]);
  }
  int i = 0;
// Each use takes the next pointer, so the sequence below has to follow kModelExports. The cast
// gives the pointer the field's type; the library's real signature is not checked.
#define TARLIN_BIND(field) FEntries.field = reinterpret_cast<decltype(FEntries.field)>(raw[i++])
  TARLIN_BIND(InitModel);
  TARLIN_BIND(DoneModel);
  TARLIN_BIND(GetCountDeviceDescribe);
  TARLIN_BIND(GetDeviceDescribe);
  TARLIN_BIND(InitDevice);
  TARLIN_BIND(ResetDevice);
  TARLIN_BIND(DoneDevice);
  TARLIN_BIND(CreateDevice);
  TARLIN_BIND(DestroyDevice);
  TARLIN_BIND(SetParentHWND);
  TARLIN_BIND(GetCountResourceDescribe);
  TARLIN_BIND(GetResourceDescribe);
  TARLIN_BIND(SetEventHandler);
  TARLIN_BIND(GetStateSize);
  TARLIN_BIND(GetState);
  TARLIN_BIND(SetState);
  TARLIN_BIND(SetStartPath);
  TARLIN_BIND(SetMainWindowHWND);
  TARLIN_BIND(UpdateDevice);
  TARLIN_BIND(BeforeReadResource);
  TARLIN_BIND(AfterWriteResource);
  TARLIN_BIND(SetLanguage);
  TARLIN_BIND(SetSize);
  TARLIN_BIND(GetHelpIndex);
  TARLIN_BIND(SetDeviceLanguage);
#undef TARLIN_BIND
  if (!missing.empty()) {
    // Never asked to end a model it could not drive.
    FEntries.DoneModel = nullptr;
    FReady = false;
    if (FUi) FUi->NeedFunc(path, missing);
    return;
  }

  // The start-up calls run with the library's own folder current, so a file it opens by a
  // relative name is found beside it; only the thread that makes the calls has that folder
  // current, the simulation and every other thread keep theirs.
  IHostApplication* app = FDevicesManager ? FDevicesManager->GetApplication() : nullptr;
  void* const mainWindow = app ? static_cast<void*>(app->GetMainWindow()) : nullptr;
  // A chain of steps in which FReady carries the result: the first step that fails leaves the
  // library unready, and the steps after it are skipped.
  RunInFolder(GetFilePath(path), [&] {
    FReady = FEntries.InitModel() != 0;
    if (FReady) {
      const std::int32_t n = FEntries.GetCountDeviceDescribe();
      // Accepts 1 to 4096 devices. A count of zero or less makes the library unready without a
      // message, while a larger one is also reported.
      if (n <= 0 || n > kMaxDevices) {
        FReady = false;
        if (n > kMaxDevices) Refuse(path + ": " + std::to_string(n) + " device descriptions");
      } else {
        FDevices.assign(static_cast<std::size_t>(n), CDeviceDescribe{});
        FReady = FEntries.GetDeviceDescribe(FDevices.data()) != 0;
        // The names are used as C strings later, so a name that fills its whole array must still
        // end.
        for (CDeviceDescribe& d : FDevices) d.Name[sizeof d.Name - 1] = 0;
        // Entries below this index are the library's own devices. Copies made by SafeInitDevice
        // are appended behind them, and this border tells the two kinds apart when a device is
        // given back.
        FBaseCount = n;
        FResources.assign(static_cast<std::size_t>(n), {});
      }
    }
    for (std::size_t d = 0; FReady && d < FDevices.size(); ++d) {
      if (FDevices[d].Flags & DeviceInUse) continue;
      FReady = SafeGetResourceDescribe(FDevices[d].Id, FResources[d]);
    }
    // FHandle is what the library passes back as the first argument of each callback. The callback
    // types differ, so all go through CModelEvent, and the kind tells the library which type to
    // cast to.
    if (FReady)
      FReady = FEntries.SetEventHandler(FHandle, EventReadResource, reinterpret_cast<CModelEvent>(&DoReadResource));
    if (FReady)
      FReady = FEntries.SetEventHandler(FHandle, EventWriteResource, reinterpret_cast<CModelEvent>(&DoWriteResource));
    if (FReady)
      FReady = FEntries.SetEventHandler(FHandle, EventResourceListChanged,
                                        reinterpret_cast<CModelEvent>(&DoResourceListChanged));
    if (FReady)
      FReady = FEntries.SetEventHandler(FHandle, EventChangeSize, reinterpret_cast<CModelEvent>(&DoChangeSize));
    if (FReady) FReady = FEntries.SetStartPath(FApp.StartPath.c_str()) != 0;
    if (FReady) FReady = FEntries.SetMainWindowHWND(mainWindow) != 0;
    // A language set before loading is passed on here; one set later goes through SetLanguageName.
    if (FReady && !FLanguageName.empty()) FReady = FEntries.SetLanguage(FLanguageName.c_str()) != 0;
  });
}

// The order matters. Links are undone while the processor is known, and windows close while
// FReady, the tables and the entry points still hold, because their destructors give devices back
// through the library. DoneModel runs before Close unloads its code, and ClearAll then drops the
// pointers into it.
void CDevices::FreeDevicesData() {
  DisConnect();
  FBads.clear();
  FreeLinks();
  CloseViews();
  FResources.clear();
  FDevices.clear();
  if (FEntries.DoneModel) FEntries.DoneModel();
  FLibrary.Close();
  ClearAll();
}

// Forgets state without deleting windows or calling the library, so FreeDevicesData has to do that
// work first. LinkLines, ProcessorName and FLanguageName survive for the next load.
void CDevices::ClearAll() {
  FReady = false;
  FWindows.clear();
  FUpdates.clear();
  FBads.clear();
  FDevices.clear();
  FResources.clear();
  FBaseCount = 0;
  FGroups.clear();
  FLastGroup = nullptr;
  FProcessor = nullptr;
  FEntries = CEntries{};
}

// ---------------------------------------------------------------- tables

int CDevices::GetDeviceIDX(std::int32_t device) const {
  for (std::size_t i = 0; i < FDevices.size(); ++i)
    if (FDevices[i].Id == device) return static_cast<int>(i);
  return -1;
}

// The first match wins. A created copy carries the name of its base device but stands behind it,
// so a name leads to the base entry.
int CDevices::GetDeviceIDX(const std::string& name) const {
  for (std::size_t i = 0; i < FDevices.size(); ++i)
    if (name == FDevices[i].Name) return static_cast<int>(i);
  return -1;
}

// The index is a position in FDevices, not a device id. A bad index and an unknown name both give
// -1.
int CDevices::GetResourceIDX(int index, const std::string& name) const {
  if (index < 0 || index >= GetDeviceCount()) return -1;
  const auto& r = FResources[index];
  for (std::size_t i = 0; i < r.size(); ++i)
    if (name == r[i].Name) return static_cast<int>(i);
  return -1;
}

// Fills a local table and moves it out at the end, so the caller's table is unchanged on failure.
// A count of zero is valid and gives an empty table without asking for descriptions.
bool CDevices::SafeGetResourceDescribe(std::int32_t device, std::vector<CResourceDescribe>& table) {
  const std::int32_t count = FEntries.GetCountResourceDescribe(device);
  if (count < 0 || count > kMaxResources) {
    Refuse(FNameDLL + ": device " + std::to_string(device) + " describes " + std::to_string(count) + " resources");
    return false;
  }
  std::vector<CResourceDescribe> t(static_cast<std::size_t>(count), CResourceDescribe{});
  if (count != 0 && !FEntries.GetResourceDescribe(device, t.data())) return false;
  for (CResourceDescribe& r : t) r.Name[sizeof r.Name - 1] = 0;
  table = std::move(t);
  return true;
}

// Returns the id the caller is to use, or 0. The first user gets the base device itself; while
// that is in use, others get a new one. If base id 5 is taken and CreateDevice(5) answers 9, the
// result is 9 and a copy of the description with id 9 is appended.
std::int32_t CDevices::SafeInitDevice(std::int32_t device) {
  const int idx = GetDeviceIDX(device);
  if (idx < 0 || !FReady) return 0;
  if (!(FDevices[idx].Flags & DeviceInUse)) {
    FDevices[idx].Flags |= DeviceInUse;
    return FEntries.InitDevice(device) ? device : 0;
  }
  const std::int32_t created = FEntries.CreateDevice(device);
  if (created == 0) return 0;
  if (!FEntries.InitDevice(created)) return 0;
  std::vector<CResourceDescribe> table;
  if (!SafeGetResourceDescribe(created, table)) return 0;
  CDeviceDescribe d = FDevices[idx];
  d.Id = created;
  // FDevices and FResources are parallel: one index serves both, so they grow and shrink together.
  FDevices.push_back(d);
  FResources.push_back(std::move(table));
  return created;
}

// Undoes SafeInitDevice: the device's links and notifications go first, so the processor no longer
// calls into a device that is being ended. A base device just becomes free again, while a created
// one is destroyed and leaves the tables.
bool CDevices::SafeResetDevice(std::int32_t device) {
  auto g = std::find_if(FGroups.begin(), FGroups.end(), [&](const CLinkGroup& x) { return x.Device == device; });
  if (g != FGroups.end()) {
    FGroups.erase(g);
    // The cached pointer may refer to the erased group or to one that has moved.
    FLastGroup = nullptr;
  }
  RemoveNotifyLink(device);
  if (!FEntries.DoneDevice || !FEntries.DoneDevice(device)) return false;
  const int idx = GetDeviceIDX(device);
  if (idx < 0) return false;
  if (idx < FBaseCount) {
    FDevices[idx].Flags &= ~DeviceInUse;
    return true;
  }
  FEntries.DestroyDevice(device);
  FDevices.erase(FDevices.begin() + idx);
  FResources.erase(FResources.begin() + idx);
  // Windows behind the erased entry move down with it: after index 3 is erased, a window at 4 is
  // at 3.
  for (CDeviceWindow* w : FWindows)
    if (w->GetDeviceIndex() > idx) w->SetDeviceIndex(w->GetDeviceIndex() - 1);
  return true;
}

// An unknown resource is given 8 bits and range "0". Otherwise the range text depends on the
// description: ".0" for one-bit elements, "0" for a single element, and "0 .. 15" for 16 elements.
void CDevices::GetDefWordSize(int index, const std::string& resource, std::string& range, int& width) const {
  const int r = GetResourceIDX(index, resource);
  if (r < 0) {
    width = 8;
    range = "0";
    return;
  }
  const CResourceDescribe& d = FResources[index][r];
  width = d.Width;
  if (d.Width == 1)
    range = ".0";
  else if (d.Count == 1)
    range = "0";
  else
    range = "0 .. " + std::to_string(d.Count - 1);
}

bool CDevices::GetHelpIndex(std::string& text) {
  if (!FReady) return false;
  char buffer[1024] = {};
  if (!FEntries.GetHelpIndex(buffer, sizeof buffer)) return false;
  // Ends the text even if the library filled all 1024 bytes.
  buffer[sizeof buffer - 1] = 0;
  text = buffer;
  return true;
}

// ---------------------------------------------------------------- language, start folder

void CDevices::SetLanguageName(const std::string& name) {
  // The name is kept even when no library is ready, for Load to use. A ready one is told at once,
  // first the model and then each created device, which are the entries from FBaseCount on.
  if (name == FLanguageName) return;
  FLanguageName = name;
  if (!FReady) return;
  FEntries.SetLanguage(name.c_str());
  for (std::size_t i = FBaseCount; i < FDevices.size(); ++i) FEntries.SetDeviceLanguage(FDevices[i].Id, name.c_str());
}

void CDevices::DoStartPathChanged() {
  // The handler stays registered while no library is loaded, and the entry is null then.
  if (FEntries.SetStartPath) FEntries.SetStartPath(FApp.StartPath.c_str());
}

// ---------------------------------------------------------------- windows

namespace {
void Unlink(std::vector<CDeviceWindow*>& list, const CDeviceWindow* w) {
  auto i = std::find(list.begin(), list.end(), w);
  if (i != list.end()) list.erase(i);
}
}  // namespace

void CDevices::AddDeviceView(CDeviceWindow* window) {
  FWindows.insert(FWindows.begin(), window);
  // A link line is skipped while no window has the nick it names, so a new window can make more
  // lines usable.
  ReCreateLinks();
}

void CDevices::RemoveDeviceView(CDeviceWindow* window) { Unlink(FWindows, window); }

// The update list is walked by the simulation thread after every step: it changes only
// with the simulation paused.
void CDevices::AddToUpdateList(CDeviceWindow* window) {
  CCriticalSectionGuard pause(Tree());
  // Each new window's device is reset here, even one that does not ask for updates and leaves at
  // the next test.
  window->DoResetDevice();
  const int idx = window->GetDeviceIndex();
  if (!FReady || idx < 0 || idx >= GetDeviceCount() || !(FDevices[idx].Flags & DeviceWantsUpdate)) return;
  // The processor lists this library while FUpdates has entries: it is added with the first window
  // and removed with the last.
  if (FUpdates.empty() && FProcessor) FProcessor->AddToUpdateList(this);
  FUpdates.insert(FUpdates.begin(), window);
  window->DoUpdateDevice();
}

void CDevices::RemoveFromUpdateList(CDeviceWindow* window) {
  auto i = std::find(FUpdates.begin(), FUpdates.end(), window);
  // A window that is not listed leaves without pausing the simulation.
  if (i == FUpdates.end()) return;
  CCriticalSectionGuard pause(Tree());
  FUpdates.erase(i);
  if (FUpdates.empty() && FProcessor) FProcessor->RemoveFromUpdateList(this);
}

bool CDevices::InUpdateList(const CDeviceWindow* window) const {
  return std::find(FUpdates.begin(), FUpdates.end(), window) != FUpdates.end();
}

void CDevices::UpdateViews() {
  // Walks the list without a guard of its own, relying on changes being made with the simulation
  // paused.
  for (CDeviceWindow* w : FUpdates) w->DoUpdateDevice();
}

void CDevices::ResetViews() {
  for (CDeviceWindow* w : FWindows) w->DoResetDevice();
}

// Holds windows that have let go of this library but still exist. A window is entered once,
// however often it is added.
void CDevices::AddToBadList(CDeviceWindow* window) {
  if (!IsBadView(window)) FBads.insert(FBads.begin(), window);
}
void CDevices::RemoveFromBadList(CDeviceWindow* window) { Unlink(FBads, window); }
bool CDevices::IsBadView(const CDeviceWindow* window) const {
  return std::find(FBads.begin(), FBads.end(), window) != FBads.end();
}

void CDevices::DeleteBads() {
  std::vector<CDeviceWindow*> bads;
  // The list is emptied before any window goes, because SafeDelete runs a handler that may change
  // FBads during the loop.
  bads.swap(FBads);
  for (CDeviceWindow* w : bads) w->SafeDelete();
}

void CDevices::CheckViews() {
  DeleteBads();
  for (bool again = true; again;) {
    again = false;
    for (CDeviceWindow* w : FWindows)
      if (!w->CheckDevice()) {
        // Taken out before SafeDelete, because the handler may keep the window alive; it would
        // otherwise be found again on each new scan and the loop would not end.
        Unlink(FWindows, w);
        w->SafeDelete();
        again = true;
        break;
      }
  }
}

void CDevices::CloseViews() {
  while (!FWindows.empty()) {
    CDeviceWindow* w = FWindows.front();
    w->SafeDelete();
    // A window its handler kept still leaves this library.
    if (!FWindows.empty() && FWindows.front() == w) FWindows.erase(FWindows.begin());
  }
}

CDeviceWindow* CDevices::GetDeviceWindow(const std::string& nick) const {
  // Newer windows come first, so with equal nicks the newest one is found.
  for (CDeviceWindow* w : FWindows)
    if (w->DeviceNick == nick) return w;
  return nullptr;
}

void CDevices::MakeDeviceWindowsList(CStrings& list) {
  // Inserting at the front turns the newest-first order round: windows B, A are listed as A, B.
  for (CDeviceWindow* w : FWindows) list.Insert(0, w->DeviceNick);
}

int CDevices::GetDeviceWindowIndex(const std::string& nick) {
  CDeviceWindow* w = GetDeviceWindow(nick);
  return w ? w->GetDeviceIndex() : -1;
}

// ---------------------------------------------------------------- processor

void CDevices::Connect() {
  // Already connected to the processor of that name, so links and registrations stay as they are.
  if (FProcessor && FProcessor->GetNickname() == ProcessorName) return;
  DisConnect();
  if (!FDevicesManager) return;
  auto* p = dynamic_cast<CProcessor*>(FDevicesManager->GetProcessor(ProcessorName));
  // An unknown name leaves the library without a processor, since the old one has already been
  // released.
  if (!p) return;
  auto* companion = dynamic_cast<CProcessorCompanion*>(p->GetCompanion());
  {
    // The guard uses the new processor's engine directly: FProcessor is not set yet, so Tree()
    // would give null.
    CCriticalSectionGuard guard(static_cast<IDevicesTree*>(p->GetEngine()));
    FProcessor = p;
    p->AddToDevicesList(this);
    // Windows may have joined the update list before there was a processor to register with.
    if (!FUpdates.empty()) p->AddToUpdateList(this);
    // The tracer builds the links now and again whenever it loads debug information.
    FTracer = companion ? &companion->Tracer : nullptr;
    if (FTracer) FTracer->AddToDebugList(this, nullptr, [this](CTracer&) { ReCreateLinks(); });
  }
  // Without a tracer nothing else would build the links.
  if (!FTracer) ReCreateLinks();
}

// The tracer is let go first, so it cannot ask for a rebuild in between. FreeLinks needs
// FProcessor to withdraw its notifications, which is why the pointer is cleared at the end.
void CDevices::DisConnect() {
  if (!FProcessor) return;
  {
    CCriticalSectionGuard guard(Tree());
    if (FTracer) FTracer->RemoveFromDebugList(this);
    FTracer = nullptr;
    FreeLinks();
    if (!FUpdates.empty()) FProcessor->RemoveFromUpdateList(this);
    FProcessor->RemoveFromDevicesList(this);
  }
  FProcessor = nullptr;
}

// ---------------------------------------------------------------- links

void CDevices::ReCreateLinks() {
  // Rebuilds everything from LinkLines under the guard, so the simulation does not meet a
  // half-built table. Without a processor or a ready library the old links are still freed.
  CCriticalSectionGuard guard(Tree());
  FreeLinks();
  if (!FProcessor || !FReady) return;
  for (const std::string& line : LinkLines) {
    // A line whose ends cannot be read is skipped like one naming nothing known.
    try {
      AddLinkDescribe(line);
    } catch (const std::exception&) {}
  }
  // Has to follow the last added line, because GetLinkDescribe searches by halving and SortLinks
  // also registers the notifications.
  SortLinks();
  // The indexes take their new entries in while the run is paused, not on the worker's first
  // lookup.
  FProcessor->GetWriteConnects().Index().Settle();
  FProcessor->GetReadConnects().Index().Settle();
}

// Turns one line into a link between a processor range on the left and a device range on the
// right. A line that names something unknown or falls outside its resource is dropped without a
// message.
void CDevices::AddLinkDescribe(const std::string& line) {
  {
    std::string left, right;
    const std::uint32_t type = static_cast<std::uint32_t>(StringToLink(line, left, right));
    CVariableInfo pv;
    dev::CResourceData* pr = nullptr;
    // A leading '$' means a processor resource with an explicit range: first element and bit, last
    // element and bit. Any other text is looked up as a variable, which brings its own range.
    if (!left.empty() && left[0] == '$') {
      std::string name, fw, fb, lw, lb;
      StringToResource(left, name, fw, fb, lw, lb, FDevicesManager);
      std::uint32_t f, b, l, lbit;
      if (!ToNumber(fw, f) || !ToNumber(fb, b) || !ToNumber(lw, l) || !ToNumber(lb, lbit) || l < f) return;
      pr = FProcessor->CreateLinkResource(name, f, b, l, lbit, &pv);
    } else {
      // "cpu.count": the owner names the processor (the library's own is meant), the name a
      // variable of its program.
      std::string name, fw, fb, lw, lb;
      StringToResource(left, name, fw, fb, lw, lb, FDevicesManager);
      pr = FProcessor->CreateLinkResource(name.empty() ? left : name, &pv);
    }
    // Both widths are used as divisors later, here and in Position, so zero must not get through.
    if (!pr || pr->Width == 0 || pv.Width == 0 || pv.TotalBits == 0) return;
    // The processor range must lie inside its resource's storage.
    const std::uint64_t pStart = (std::uint64_t(pv.FirstElement) - pr->BaseIndex) * pr->Width + pv.FirstBit;
    // With 4 elements of 8 bits from base 0, element 3, bit 4 starts at 28: four bits end at 32
    // and fit, five do not. An element below the base makes the subtraction above wrap, so it is
    // tested separately.
    if (pv.FirstElement < pr->BaseIndex || pStart + pv.TotalBits > std::uint64_t(pr->Count) * pr->Width) return;

    std::string name, fw, fb, lw, lb;
    std::string owner = StringToResource(right, name, fw, fb, lw, lb, FDevicesManager);
    if (!owner.empty() && owner[0] == '$') owner.erase(0, 1);
    CDeviceWindow* w = GetDeviceWindow(owner);
    // The window may still come; AddDeviceView then rebuilds the links and this line gets another
    // chance.
    if (!w) return;
    const int idx = w->GetDeviceIndex();
    if (idx < 0 || idx >= GetDeviceCount()) return;
    const int ri = GetResourceIDX(idx, name);
    if (ri < 0) return;
    const CResourceDescribe& rd = FResources[idx][ri];
    std::uint32_t f, b, l, lbit;
    if (!ToNumber(fw, f) || !ToNumber(fb, b) || !ToNumber(lw, l) || !ToNumber(lb, lbit) || l < f) return;
    // Width and Count are signed numbers from the library, so they must be known to be positive
    // before the casts to unsigned.
    if (rd.Width <= 0 || rd.Count <= 0 || l >= std::uint32_t(rd.Count) || b >= std::uint32_t(rd.Width) ||
        lbit >= std::uint32_t(rd.Width))
      return;
    // Counts from the first bit to the last, both included. For 8-bit elements 2 to 3, from bit 4
    // to bit 3, that is 8 * 1 + 3 - 4 + 1 = 8. A last bit before the first in the same element
    // gives zero or less.
    const std::int64_t bits = std::int64_t(rd.Width) * (l - f) + std::int64_t(lbit) - b + 1;
    if (bits <= 0) return;

    CLinkDescribe d{};
    d.Resource = rd.Id;
    d.DeviceFirst = f;
    d.DeviceCount = l - f + 1;
    d.DeviceWidth = static_cast<std::uint32_t>(rd.Width);
    // Each element is rounded up to whole bytes by itself: three 12-bit elements take 6 bytes.
    // DeviceBitsBytes below rounds the whole run of bits once.
    d.DeviceBytes = d.DeviceCount * BitsToBytes(d.DeviceWidth);
    d.DeviceFirstBit = b;
    d.DeviceBits = static_cast<std::uint32_t>(bits);
    d.DeviceBitsBytes = BitsToBytes(d.DeviceBits);
    d.ProcessorResource = pr;
    d.ProcessorFirst = pv.FirstElement;
    d.ProcessorWidth = pv.Width;
    // Number of elements touched, counting partly used ones: 4 bits from bit 6 of 8-bit elements
    // give (6 + 4 + 7) / 8 = 2.
    d.ProcessorCount = (pv.FirstBit + pv.TotalBits + pv.Width - 1) / pv.Width;
    d.ProcessorBytes = d.ProcessorCount * BitsToBytes(pv.Width);
    d.ProcessorFirstBit = pv.FirstBit;
    d.ProcessorBits = pv.TotalBits;
    d.ProcessorBitsBytes = BitsToBytes(pv.TotalBits);
    d.Type = type;

    const std::int32_t id = FDevices[idx].Id;
    auto g = std::find_if(FGroups.begin(), FGroups.end(), [&](const CLinkGroup& x) { return x.Device == id; });
    if (g == FGroups.end()) {
      FGroups.push_back(CLinkGroup{id, {}, nullptr});
      // Adding a group may move the vector, so the iterator is taken anew.
      g = FGroups.end() - 1;
    }
    g->Links.push_back(d);
  }
}

void CDevices::SortLinks() {
  // Puts groups in device order and links in resource order for the binary searches. The sort is
  // stable, so if two lines link the same resource, the earlier line is the one lookups return.
  std::stable_sort(FGroups.begin(), FGroups.end(),
                   [](const CLinkGroup& a, const CLinkGroup& b) { return a.Device < b.Device; });
  for (CLinkGroup& g : FGroups) {
    std::stable_sort(g.Links.begin(), g.Links.end(),
                     [](const CLinkDescribe& a, const CLinkDescribe& b) { return a.Resource < b.Resource; });
    // Sorting moves the links, so a remembered pointer would show the wrong one.
    g.Last = nullptr;
    for (const CLinkDescribe& l : g.Links) {
      // Type bit 4 asks for a call after the processor writes, bit 32 for one before it reads.
      if (l.Type & 4) AddNotifyLink(0, l, g.Device);
      if (l.Type & 32) AddNotifyLink(1, l, g.Device);
    }
  }
  FLastGroup = nullptr;
}

// Remembers the last group and, in each group, the last link, so repeated calls for one resource
// need no search. Both are pointers into the vectors, so code that changes FGroups must reset
// FLastGroup.
const CLinkDescribe* CDevices::GetLinkDescribe(std::int32_t device, std::int32_t resource) {
  const CLinkGroup* g = FLastGroup;
  if (!g || g->Device != device) {
    auto i = std::lower_bound(FGroups.begin(), FGroups.end(), device,
                              [](const CLinkGroup& x, std::int32_t d) { return x.Device < d; });
    if (i == FGroups.end() || i->Device != device) return nullptr;
    g = FLastGroup = &*i;
  }
  if (g->Last && g->Last->Resource == resource) return g->Last;
  auto j = std::lower_bound(g->Links.begin(), g->Links.end(), resource,
                            [](const CLinkDescribe& x, std::int32_t r) { return x.Resource < r; });
  if (j == g->Links.end() || j->Resource != resource) return nullptr;
  const_cast<CLinkGroup*>(g)->Last = &*j;
  return &*j;
}

// The processor announces its writes at the storage it drives (for pins: its contact word)
// and its reads at the storage the outside writes, so those are the watched ranges.
void CDevices::AddNotifyLink(int kind, const CLinkDescribe& link, std::int32_t device) {
  if (!FProcessor) return;
  dev::CResourceData* r = link.ProcessorResource;
  void* storage = kind == 0 ? r->ReadValue : r->WriteValue;
  // A range outside the storage gets no notification, but the link itself stays usable for the
  // data callbacks.
  if (!storage || link.DeviceWidth == 0 || link.ProcessorFirst < r->BaseIndex ||
      std::uint64_t(link.ProcessorFirst - r->BaseIndex) + link.ProcessorCount > r->Count)
    return;
  const void* address = dev::ElementAddress(*r, storage, link.ProcessorFirst);
  const std::uint32_t size = link.ProcessorCount * dev::ElementBytes(r->Width);
  CConnectsData& d = kind == 0 ? FProcessor->GetWriteConnects().AddHandler(address, size)
                               : FProcessor->GetReadConnects().AddHandler(address, size);
  // The entry carries what is needed to turn a processor address back into device elements, and
  // the library function to call. Library and Tag hold the pair that RemoveNotifyLink passes to
  // RemoveHandlerEntries.
  d.Object = r;
  d.FirstElement = link.ProcessorFirst;
  d.StorageBase = static_cast<const std::uint8_t*>(storage);
  d.CallbackData = device;
  d.ExtraArgument = link.Resource;
  d.IndexBase = link.DeviceFirst;
  d.UnitWidth = link.DeviceWidth;
  d.Callback = kind == 0 ? FEntries.AfterWriteResource : FEntries.BeforeReadResource;
  d.Library = this;
  d.Tag = device;
  if (kind == 0)
    FProcessor->SetAfterWrite();
  else
    FProcessor->SetBeforeRead();
  // Records one SetAfterWrite or SetBeforeRead, so that RemoveNotifyLink can undo exactly as many.
  FNotifies.push_back(CNotify{kind, device});
}

void CDevices::RemoveNotifyLink(std::int32_t device) {
  if (!FProcessor) return;
  // One call per index drops all entries of the device. The loop below then takes back the
  // matching number of requests made to the processor.
  FProcessor->GetWriteConnects().Index().RemoveHandlerEntries(this, device);
  FProcessor->GetReadConnects().Index().RemoveHandlerEntries(this, device);
  for (auto i = FNotifies.begin(); i != FNotifies.end();) {
    if (i->Device != device) {
      ++i;
      continue;
    }
    if (i->Kind == 0)
      FProcessor->ReSetAfterWrite();
    else
      FProcessor->ReSetBeforeRead();
    i = FNotifies.erase(i);
  }
}

void CDevices::FreeNotifyLinks() {
  while (!FNotifies.empty()) RemoveNotifyLink(FNotifies.front().Device);
}

// Ends the notifications, then releases the contacts of linked pins, so that the library no longer
// drives a pin after its link is gone. The mask confines this to the resource's own bits of the
// word.
void CDevices::FreeLinks() {
  FreeNotifyLinks();
  for (const CLinkGroup& g : FGroups)
    for (const CLinkDescribe& l : g.Links) {
      dev::CResourceData* r = l.ProcessorResource;
      if ((r->Flags & kPinResource) && r->WriteValue) {
        auto* word = static_cast<std::uint32_t*>(r->WriteValue);
        *word = ReleaseContactMasked(*word, r->BitOffset, r->TotalBits);
      }
    }
  FGroups.clear();
  FLastGroup = nullptr;
}

// ---------------------------------------------------------------- callbacks

void CDevices::Refuse(const std::string& text) {
  // Counted even when there is no UI to report to.
  ++FRefused;
  if (FUi) FUi->Report(text);
}

const CLinkDescribe* CDevices::CheckedLink(const char* what, std::int32_t device, std::int32_t resource,
                                           std::uint32_t index, std::uint32_t count, std::uint32_t bit) {
  const CLinkDescribe* l = GetLinkDescribe(device, resource);
  // A missing link or a direction the link does not allow is turned down without a report; only a
  // bad element range is reported.
  if (!l || !(l->Type & bit)) return nullptr;
  auto refuse = [&](const std::string& why) {
    Refuse(FNameDLL + ": " + what + " of device " + std::to_string(device) + ", resource " + std::to_string(resource) +
           " refused: " + why);
    return nullptr;
  };
  // Written as a subtraction because index + count could wrap: 2 + 0xFFFFFFFF is 1 in 32 bits and
  // would look valid. The test before it keeps the difference above zero.
  if (count == 0 || index >= l->DeviceCount || count > l->DeviceCount - index)
    return refuse("elements " + std::to_string(index) + " + " + std::to_string(count) + " outside 0 .. " +
                  std::to_string(l->DeviceCount - 1));
  return l;
}

namespace {
// Where a data callback's bits lie in the processor resource: element and bit.
struct CPosition {
  std::uint64_t Word, Bit, Bits;
};

// The index counts from the link's first element, not from the resource's. With 8-bit device
// elements, 32-bit processor elements and both first bits 0, index 5 is offset 40, which is bit 8
// of the element after ProcessorFirst.
CPosition Position(const CLinkDescribe& l, std::uint32_t index, std::uint32_t count, bool read) {
  const dev::CResourceData* r = l.ProcessorResource;
  CPosition p{l.ProcessorFirst, l.ProcessorFirstBit, 0};
  if (index != 0) {
    // The first device element may be entered in its middle, so DeviceFirstBit is taken off to
    // find where later elements begin.
    const std::uint32_t offset = index * l.DeviceWidth + l.ProcessorFirstBit - l.DeviceFirstBit;
    p.Bit = offset % r->Width;
    p.Word += offset / r->Width;
  }
  // A transfer of the whole link uses its exact bit count, which may leave out part of the end
  // elements; any other transfer moves full elements.
  const bool whole = index == 0 && count == l.DeviceCount;
  p.Bits = whole ? (read ? l.DeviceBits : l.ProcessorBits) : std::uint64_t(count) * l.DeviceWidth;
  return p;
}

// True when the bits lie inside the resource's storage.
bool Inside(const dev::CResourceData* r, const CPosition& p) {
  // The base is compared first, because the subtraction below would wrap. A pin range must stay in
  // the base element and within 8 bits; other ranges must end within Count * Width bits.
  if (p.Word < r->BaseIndex || p.Bits == 0) return false;
  if (r->Flags & kPinResource) return p.Word == r->BaseIndex && r->BitOffset + p.Bit + p.Bits <= 8;
  const std::uint64_t start = (p.Word - r->BaseIndex) * r->Width + p.Bit;
  return start + p.Bits <= std::uint64_t(r->Count) * r->Width;
}
}  // namespace

// Called by the library to fetch processor bits. They are packed into the buffer from bit 0 on, in
// elements of DeviceWidth bits; the answer is 1 when they were copied.
CModelBool CDevices::DoReadResource(std::int32_t host, std::int32_t device, std::int32_t resource, std::uint32_t index,
                                    char* buffer, std::uint32_t count) {
  CDevices* self = FromHandle(host);
  if (!self) return 0;
  const CLinkDescribe* l = self->CheckedLink("read", device, resource, index, count, 1);
  if (!l) return 0;
  const dev::CResourceData* r = l->ProcessorResource;
  const CPosition p = Position(*l, index, count, true);
  if (!buffer || !r->ReadValue || !Inside(r, p)) {
    self->Refuse(self->FNameDLL + ": read of device " + std::to_string(device) + " leaves the processor resource");
    return 0;
  }
  const auto bits = static_cast<unsigned>(p.Bits);
  if (r->Flags & kPinResource) {
    // The contact word is first reduced to a byte of levels, from which the wanted pins are then
    // taken like ordinary bits.
    const std::uint8_t level = ContactToVal(*static_cast<const std::uint32_t*>(r->ReadValue));
    std::memset(buffer, 0, BitsToBytes(bits));
    CopyBits(&level, r->BitOffset + static_cast<unsigned>(p.Bit), 8, buffer, 0, l->DeviceWidth, bits);
  } else {
    const auto* element = static_cast<const std::uint8_t*>(r->ReadValue) +
                          std::uint64_t(dev::ElementBytes(r->Width)) * (p.Word - r->BaseIndex);
    CopyBits(element, r->BitOffset + static_cast<unsigned>(p.Bit), r->Width, buffer, 0, l->DeviceWidth, bits);
  }
  return 1;
}

// Called by the library to change processor bits; the counterpart of DoReadResource, with the
// position worked out by the same functions.
CModelBool CDevices::DoWriteResource(std::int32_t host, std::int32_t device, std::int32_t resource, std::uint32_t index,
                                     const char* buffer, std::uint32_t count) {
  CDevices* self = FromHandle(host);
  if (!self) return 0;
  const CLinkDescribe* l = self->CheckedLink("write", device, resource, index, count, 8);
  if (!l) return 0;
  dev::CResourceData* r = l->ProcessorResource;
  const CPosition p = Position(*l, index, count, false);
  if (!buffer || !r->WriteValue || !Inside(r, p)) {
    self->Refuse(self->FNameDLL + ": write of device " + std::to_string(device) + " leaves the processor resource");
    return 0;
  }
  const auto bits = static_cast<unsigned>(p.Bits);
  const unsigned shift = r->BitOffset + static_cast<unsigned>(p.Bit);
  if (r->Flags & kPinResource) {
    std::uint32_t value = 0;
    // Gathers the new levels from bit 0 on; the merge below moves them to shift and touches just
    // that many contacts of the word.
    CopyBits(buffer, 0, l->DeviceWidth, &value, 0, 8, bits);
    auto* word = static_cast<std::uint32_t*>(r->WriteValue);
    *word = ValToContactODMasked(*word, shift, bits, value);
  } else {
    auto* element = static_cast<std::uint8_t*>(r->WriteValue) +
                    std::uint64_t(dev::ElementBytes(r->Width)) * (p.Word - r->BaseIndex);
    CopyBits(buffer, 0, l->DeviceWidth, element, shift, r->Width, bits);
  }
  // The processor learns of the change as it does for every write of the host.
  if (r->AfterWrite) {
    // Partly written elements count too: 8 bits from bit 4 of 8-bit elements give (4 + 8 + 7) / 8
    // = 2.
    const std::uint64_t elements = (p.Bit + p.Bits + r->Width - 1) / r->Width;
    r->AfterWrite->AfterWrite(static_cast<std::uint32_t>(p.Word), static_cast<std::uint32_t>(elements));
  }
  return 0;
}

CModelBool CDevices::DoResourceListChanged(std::int32_t host, std::int32_t device) {
  CDevices* self = FromHandle(host);
  if (!self) return 0;
  for (std::size_t i = 0; i < self->FDevices.size(); ++i) {
    if (self->FDevices[i].Id != device) continue;
    // If the new description cannot be read, the device is left with no resources and the answer
    // is 0.
    self->FResources[i].clear();
    std::vector<CResourceDescribe> table;
    if (self->SafeGetResourceDescribe(device, table)) {
      self->FResources[i] = std::move(table);
      // Links hold copies of the old ids, widths and counts, so they must be worked out again from
      // the new table.
      self->ReCreateLinks();
      return 1;
    }
  }
  return 0;
}

CModelBool CDevices::DoChangeSize(std::int32_t host, std::int32_t device, std::int32_t width, std::int32_t height) {
  CDevices* self = FromHandle(host);
  if (!self) return 0;
  bool all = true;
  // The call stands before "&& all", so each window is asked even after one has answered false.
  for (CDeviceWindow* w : self->FWindows) all = w->DoChangeSize(device, width, height) && all;
  return all ? 1 : 0;
}

// ---------------------------------------------------------------- the device window

void CDeviceWindow::LeaveUpdates() {
  if (FDevices) FDevices->RemoveFromUpdateList(this);
}

// Leaves the update list first, so that the simulation no longer updates a window being destroyed,
// and gives the device back last. After Bad there is no library to leave.
CDeviceWindow::~CDeviceWindow() {
  if (!FDevices) return;
  FDevices->RemoveFromUpdateList(this);
  FDevices->RemoveDeviceView(this);
  FDevices->RemoveFromBadList(this);
  GiveBack();
}

// FBusy is set around calls into the device, so a call that comes back in meanwhile gets false
// here and does nothing.
bool CDeviceWindow::CheckDevice() const { return !FBusy && FLoaded && FDevices && FDevices->GetReady(); }

void CDeviceWindow::GiveBack() {
  if (!CheckDevice()) return;
  FBusy = true;
  ResetView();
  FBusy = false;
  const std::int32_t old = FDeviceID;
  // Cleared before the library ends the device, so a size callback made during that no longer
  // matches this window.
  FDeviceID = 0;
  if (old) FDevices->SafeResetDevice(old);
}

// Leaves the old library completely before taking the new one, because GiveBack works through
// FDevices. The start-up runs here or in Loaded, whichever comes second.
void CDeviceWindow::SetDevices(CDevices* devices) {
  if (FDevices) {
    FDevices->RemoveFromUpdateList(this);
    FDevices->RemoveDeviceView(this);
    GiveBack();
  }
  FDevices = devices;
  if (FLoaded) DoInitView();
}

void CDeviceWindow::Loaded() {
  FLoaded = true;
  if (FDevices) DoInitView();
}

// Hands the window to the library's bad list and cuts the tie to it. Deletion is left to
// DeleteBads or CDeviceManager::CheckView, since the window is still running its own code here.
void CDeviceWindow::Bad() {
  FDevices->AddToBadList(this);
  FDevices = nullptr;
}

// Finds the device by name or lets the user choose, takes it from the library, and joins the
// window list. Size and state follow, and the updates come last. A step that fails ends in Bad.
void CDeviceWindow::DoInitView() {
  std::string stateFile;
  if (CheckDevice()) {
    IOutsideHostUi* ui = FDevices->GetUi();
    FDeviceIndex = FDevices->GetDeviceIDX(DeviceName);
    if (FDeviceIndex < 0) {
      // With a single device there is nothing to ask.
      if (FDevices->GetBaseDeviceCount() < 2)
        FDeviceIndex = 0;
      else
        FDeviceIndex = ui ? ui->SelectDev(*FDevices) : -1;
      if (FDeviceIndex < 0 || FDeviceIndex >= FDevices->GetBaseDeviceCount()) return Bad();
      DeviceName = FDevices->Describe(FDeviceIndex).Name;
      DeviceNick = DeviceName;
      // The nick starts as the device name for the user to change. A state file may be named here
      // as well.
      if (!ui || !ui->EnterNick(DeviceNick, stateFile)) return Bad();
    }
    FDeviceID = FDevices->SafeInitDevice(FDevices->Describe(FDeviceIndex).Id);
    if (FDeviceID == 0) return Bad();
    // SafeInitDevice may have created a new device at the end of the table, so the index is looked
    // up again by id.
    FDeviceIndex = FDevices->GetDeviceIDX(FDeviceID);
    HandleCreated();
    FBusy = true;
    InitView();
    FBusy = false;
    AssignOnXXX();
  }
  // Follows the index lookup, because adding the window rebuilds the links and they read its
  // device index.
  if (FDevices) FDevices->AddDeviceView(this);
  CModelSize size = ParentSize();
  DoSize(&size);
  if (CheckDevice()) {
    // A relative state file name is taken from the start folder; both ways out of the block end
    // this again.
    BeginRelativeOperation(CBaseDir::bdStartPath);
    try {
      // With no file chosen, the state already held in FState is sent.
      if (stateFile.empty()) {
        SendState();
      } else {
        CStringList lines;
        lines.LoadFromFile(stateFile);
        SetDeviceState(lines.ToVector());
      }
    } catch (const std::exception&) {
      // Has to come before Bad, which clears FDevices; the destructor could not unlink the window
      // after that.
      FDevices->RemoveDeviceView(this);
      EndRelativeOperation();
      return Bad();
    }
    EndRelativeOperation();
  }
  if (FDevices) {
    // Comes after the state is in place, so no simulation step updates a device that is still
    // being set up.
    FDevices->AddToUpdateList(this);
    if (FDevices->GetReady() && FDeviceIndex >= 0)
      SetContainerCaption(DeviceNick, (FDevices->Describe(FDeviceIndex).Flags & DeviceDockCaption) != 0);
  }
}

void CDeviceWindow::UpdateView() {
  if (FDeviceID) FDevices->Entries().UpdateDevice(FDeviceID);
}

void CDeviceWindow::DoUpdateDevice() {
  if (!CheckDevice()) return;
  FBusy = true;
  UpdateView();
  FBusy = false;
}

void CDeviceWindow::DoResetDevice() {
  if (CheckDevice() && FDeviceID) FDevices->Entries().ResetDevice(FDeviceID);
}

bool CDeviceWindow::DoChangeSize(std::int32_t device, int width, int height) {
  // Other windows' devices are passed over with a true answer, which keeps them from spoiling the
  // combined result. Id 0 means no device and must not match.
  if (device == FDeviceID && device != 0) {
    Width = width;
    Height = height;
    BoundsChanged();
  }
  return true;
}

void CDeviceWindow::DoSize(CModelSize* size) {
  if (!CheckDevice() || !FDeviceID) return;
  FDevices->Entries().SetSize(FDeviceID, size);
  // The library receives the size by pointer and may change it, so the window takes what comes
  // back.
  Width = size->cx;
  Height = size->cy;
  BoundsChanged();
}

// On false the lines are left as they were. Sizes from 1 byte to 64 MiB are accepted, and the text
// ends at the first zero byte.
bool CDeviceWindow::ReadDeviceState(std::vector<std::string>& lines) const {
  if (!FDeviceID || !FDevices || !FDevices->GetReady()) return false;
  const std::int32_t size = FDevices->Entries().GetStateSize(FDeviceID);
  if (size <= 0 || size > (64 << 20)) return false;
  // The extra byte keeps a terminator behind the text when the library fills the whole size it
  // announced.
  std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
  FDevices->Entries().GetState(FDeviceID, buffer.data());
  buffer.resize(std::strlen(buffer.c_str()));
  CStringList text;
  text.SetText(buffer);
  lines = text.ToVector();
  return true;
}

// The main thread reads and sets the state with the simulation paused: during a run the
// library is driven on the simulation's thread.
const std::vector<std::string>& CDeviceWindow::GetDeviceState() {
  if (!FDevices) return FState;
  CCriticalSectionGuard pause(FDevices->Tree());
  // If the device cannot be read now, the last known state is returned.
  if (CheckDevice()) ReadDeviceState(FState);
  return FState;
}

void CDeviceWindow::SetDeviceState(const std::vector<std::string>& lines) {
  if (!FDevices) return;
  CCriticalSectionGuard pause(FDevices->Tree());
  // Tested with the simulation paused, as an update on its thread sets FBusy for a while.
  if (!CheckDevice()) return;
  FState = lines;
  SendState();
}

void CDeviceWindow::SendState() {
  if (!FDeviceID) return;
  std::string text;
  for (const std::string& s : FState) text += s + "\r\n";
  // The lines go out as one text, each ended by CR LF. A refusal is thrown, and DoInitView turns
  // it into Bad.
  if (!FDevices->Entries().SetState(FDeviceID, text.c_str())) throw std::runtime_error("Can't set device state");
}

// The handler can keep the window by clearing isDelete. Otherwise the object is gone on return, so
// callers must not use it afterwards.
void CDeviceWindow::SafeDelete() {
  bool isDelete = true;
  if (OnDeviceChanged) OnDeviceChanged(this, isDelete);
  if (isDelete) delete this;
}

void CDeviceWindow::HandleCreated() {
  if (FDeviceID && FDevices) FDevices->Entries().SetParentHWND(FDeviceID, static_cast<CModelWindow*>(GetHandle()));
}

void CDeviceWindow::HandleDestroyed() {
  // Null takes back the window record that HandleCreated gave to the library.
  if (FDeviceID && FDevices) FDevices->Entries().SetParentHWND(FDeviceID, nullptr);
}
