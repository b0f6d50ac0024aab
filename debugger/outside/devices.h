// The host of one outside device library written in plain C (see devicemodel.h): it loads
// the library, binds its exports, keeps its device and resource tables, hands out device
// instances to the windows that show them, answers the library's callbacks and joins the
// library's resources to the resources of its processor through link descriptions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "debugger/outside/devicemodel.h"
#include "debugger/processor.h"
#include "platform/modules.h"

class CDevices;
class CDeviceManager;
class CTracer;
class CDeviceWindow;

// The boxes and dialogs the host opens; the window layer implements them, tests double them.
class IOutsideHostUi {
 public:
  // The texts the host composes, in the user's language: the window layer keeps them in
  // step with the application's tables. LoadError takes the library's path for its "%s".
  struct CTexts {
    std::string LoadError = "Can't load \"%s\"";
    std::string NoLibraries = "No device libraries are loaded";
    std::string LibrariesCaption = "Device libraries";
  };
  CTexts Texts;

  virtual void Fatal(const std::string& text) = 0;
  // The exports a library lacks, in table order.
  virtual void NeedFunc(const std::string& path, const std::vector<std::string>& names) = 0;
  // A device description of the library (among the first base-count ones), or -1.
  virtual int SelectDev(CDevices& devices) = 0;
  // The nick of a new window and an optional state file; false when cancelled.
  virtual bool EnterNick(std::string& nick, std::string& stateFile) = 0;
  // One of the lines, or -1.
  virtual int SelectString(const std::string& caption, const std::vector<std::string>& lines) = 0;
  // Edits the library entries ("file" or "file \"nick\""); false when cancelled.
  virtual bool DeviceManagerExecute(std::vector<std::string>& entries) = 0;
  virtual bool SaveLoadDevice(CDeviceManager& manager) = 0;
  // A refused callback of a library (called on the thread the library called from).
  virtual void Report(const std::string& text) = 0;

 protected:
  ~IOutsideHostUi() = default;
};

// Names of the exports in the order they are bound.
extern const char* const kModelExports[25];

// One link of a library resource to a processor range.
struct CLinkDescribe {
  std::int32_t Resource;
  std::uint32_t DeviceFirst, DeviceCount, DeviceWidth, DeviceBytes, DeviceFirstBit, DeviceBits, DeviceBitsBytes;
  dev::CResourceData* ProcessorResource;
  std::uint32_t ProcessorFirst, ProcessorCount, ProcessorWidth, ProcessorBytes, ProcessorFirstBit, ProcessorBits,
      ProcessorBitsBytes;
  std::uint32_t Type;
};

struct CLinkGroup {
  std::int32_t Device;
  std::vector<CLinkDescribe> Links;  // sorted by resource id
  const CLinkDescribe* Last = nullptr;
};

class CDevices final : public IOutsideLibrary {
 public:
  CDevices(core::CAppContext& app, CDevicesManager* devicesManager, IOutsideHostUi* ui);
  CDevices(const CDevices&) = delete;
  CDevices& operator=(const CDevices&) = delete;
  ~CDevices();

  // ---- properties
  const std::string& GetNameDLL() const { return FNameDLL; }
  void SetNameDLL(const std::string& name);
  std::string ProcessorName;
  bool GetReady() const { return FReady; }
  // A run is in progress (or the simulation thread is not yet suspended): the library is
  // being driven on that thread, so other threads must not call into it.
  bool GetSimulating() const;
  // The simulation engine of the processor the library serves (null without one).
  IDevicesTree* Tree() const;
  const std::string& GetLanguageName() const { return FLanguageName; }
  void SetLanguageName(const std::string& name);
  std::string DevicesNick;
  CDeviceManager* GetDeviceManager() const { return FDeviceManager; }
  void SetDeviceManager(CDeviceManager* manager);
  IOutsideHostUi* GetUi() const { return FUi; }
  CDevicesManager* GetDevicesManager() const { return FDevicesManager; }
  std::int32_t GetHostHandle() const { return FHandle; }

  // ---- tables
  int GetDeviceCount() const { return static_cast<int>(FDevices.size()); }
  int GetBaseDeviceCount() const { return FBaseCount; }
  const CDeviceDescribe& Describe(int index) const { return FDevices[index]; }
  const std::vector<CResourceDescribe>& Resources(int index) const { return FResources[index]; }
  int GetDeviceIDX(std::int32_t device) const;
  int GetDeviceIDX(const std::string& name) const;
  int GetResourceIDX(int index, const std::string& name) const;
  bool SafeGetResourceDescribe(std::int32_t device, std::vector<CResourceDescribe>& table);
  std::int32_t SafeInitDevice(std::int32_t device);
  bool SafeResetDevice(std::int32_t device);
  void GetDefWordSize(int index, const std::string& resource, std::string& range, int& width) const;

  // ---- windows
  void AddDeviceView(CDeviceWindow* window);
  void RemoveDeviceView(CDeviceWindow* window);
  void AddToUpdateList(CDeviceWindow* window);
  void RemoveFromUpdateList(CDeviceWindow* window);
  void CheckViews();
  void AddToBadList(CDeviceWindow* window);
  void RemoveFromBadList(CDeviceWindow* window);
  void DeleteBads();
  bool IsBadView(const CDeviceWindow* window) const;
  void CloseViews();
  CDeviceWindow* GetDeviceWindow(const std::string& nick) const;
  const std::vector<CDeviceWindow*>& Windows() const { return FWindows; }
  bool InUpdateList(const CDeviceWindow* window) const;

  // ---- processor
  void Connect();
  void Loaded() {
    if (!FProcessor) Connect();
  }
  CProcessor* GetProcessor() const { return FProcessor; }
  void DoStartPathChanged();

  // ---- links
  std::vector<std::string> LinkLines;
  void ReCreateLinks();
  void FreeLinks();
  const CLinkDescribe* GetLinkDescribe(std::int32_t device, std::int32_t resource);
  const std::vector<CLinkGroup>& Groups() const { return FGroups; }
  // Callbacks refused because their arguments left the library's own resources.
  int GetRefusedCount() const { return FRefused.load(); }

  // ---- the library's exports as the windows call them
  struct CEntries {
    InitModelProc InitModel;
    DoneModelProc DoneModel;
    GetCountDeviceDescribeProc GetCountDeviceDescribe;
    GetDeviceDescribeProc GetDeviceDescribe;
    InitDeviceProc InitDevice;
    ResetDeviceProc ResetDevice;
    DoneDeviceProc DoneDevice;
    CreateDeviceProc CreateDevice;
    DestroyDeviceProc DestroyDevice;
    SetParentHWNDProc SetParentHWND;
    GetCountResourceDescribeProc GetCountResourceDescribe;
    GetResourceDescribeProc GetResourceDescribe;
    SetEventHandlerProc SetEventHandler;
    GetStateSizeProc GetStateSize;
    GetStateProc GetState;
    SetStateProc SetState;
    SetStartPathProc SetStartPath;
    SetMainWindowHWNDProc SetMainWindowHWND;
    UpdateDeviceProc UpdateDevice;
    ResourceAccessProc BeforeReadResource;
    ResourceAccessProc AfterWriteResource;
    SetLanguageProc SetLanguage;
    SetSizeProc SetSize;
    GetHelpIndexProc GetHelpIndex;
    SetDeviceLanguageProc SetDeviceLanguage;
  };
  const CEntries& Entries() const { return FEntries; }
  bool GetHelpIndex(std::string& text);

  // ---- IOutsideLibrary (the processor's side)
  void AddLinkLine(const std::string& line) override { LinkLines.push_back(line); }
  void DisConnect() override;
  void UpdateViews() override;
  void ResetViews() override;
  void MakeDeviceWindowsList(core::CStrings& list) override;
  int GetDeviceWindowIndex(const std::string& nick) override;
  void BeginLinkLines() override { LinkLines.clear(); }
  void EndLinkLines() override { ReCreateLinks(); }

  // The host of a handle, or null (the callbacks refuse unknown handles).
  static CDevices* FromHandle(std::int32_t handle);

 private:
  static CModelBool DoReadResource(std::int32_t host, std::int32_t device, std::int32_t resource, std::uint32_t index,
                                   char* buffer, std::uint32_t count);
  static CModelBool DoWriteResource(std::int32_t host, std::int32_t device, std::int32_t resource, std::uint32_t index,
                                    const char* buffer, std::uint32_t count);
  static CModelBool DoResourceListChanged(std::int32_t host, std::int32_t device);
  static CModelBool DoChangeSize(std::int32_t host, std::int32_t device, std::int32_t width, std::int32_t height);

  void Load();
  void FreeDevicesData();
  void ClearAll();
  void AddLinkDescribe(const std::string& line);
  void SortLinks();
  void FreeNotifyLinks();
  void AddNotifyLink(int kind, const CLinkDescribe& link, std::int32_t device);
  void RemoveNotifyLink(std::int32_t device);
  // Checks a data callback against the linked device range; reports and refuses otherwise.
  const CLinkDescribe* CheckedLink(const char* what, std::int32_t device, std::int32_t resource, std::uint32_t index,
                                   std::uint32_t count, std::uint32_t bit);
  void Refuse(const std::string& text);

  std::string FNameDLL, FLanguageName;
  bool FReady = false;
  core::CAppContext& FApp;
  CDevicesManager* FDevicesManager;
  IOutsideHostUi* FUi;
  CDeviceManager* FDeviceManager = nullptr;
  CProcessor* FProcessor = nullptr;
  // The processor's tracer, which rebuilds the links each time it loads debug information:
  // a link to a program variable follows the program loaded.
  CTracer* FTracer = nullptr;
  CSharedLibrary FLibrary;
  CEntries FEntries{};
  std::int32_t FHandle;
  int FBaseCount = 0;
  std::vector<CDeviceDescribe> FDevices;
  std::vector<std::vector<CResourceDescribe>> FResources;
  std::vector<CDeviceWindow*> FWindows, FUpdates, FBads;  // newest first
  std::vector<CLinkGroup> FGroups;                        // sorted by device id
  const CLinkGroup* FLastGroup = nullptr;
  struct CNotify {
    int Kind;  // 0 after-write, 1 before-read
    std::int32_t Device;
  };
  std::vector<CNotify> FNotifies;
  std::atomic<int> FRefused{0};
};

// The window that shows one device of an outside library. The window layer derives from
// it and gives it a window handle; headless it has none.
class CDeviceWindow {
 public:
  CDeviceWindow() = default;
  CDeviceWindow(const CDeviceWindow&) = delete;
  CDeviceWindow& operator=(const CDeviceWindow&) = delete;
  virtual ~CDeviceWindow();

  CDevices* GetDevices() const { return FDevices; }
  void SetDevices(CDevices* devices);
  std::string DeviceName;
  std::string DeviceNick;
  std::int32_t GetDeviceID() const { return FDeviceID; }
  int GetDeviceIndex() const { return FDeviceIndex; }
  void SetDeviceIndex(int index) { FDeviceIndex = index; }
  // The device's live state lines (read from the device when it has one).
  const std::vector<std::string>& GetDeviceState();
  // The same lines read afresh into lines, leaving the stored ones alone; false without
  // a device or state.
  bool ReadDeviceState(std::vector<std::string>& lines) const;
  // Sends the lines to the device; throws std::runtime_error "Can't set device state" when
  // the device rejects them.
  void SetDeviceState(const std::vector<std::string>& lines);
  // Lines read from a desktop before the window initialises: sent when it does.
  void SetStoredState(const std::vector<std::string>& lines) { FState = lines; }
  // Called with (window, isDelete) before the window is deleted; the handler may keep it.
  std::function<void(CDeviceWindow*, bool&)> OnDeviceChanged;
  // Keys pressed in the window (key code and modifiers); a handler that uses the key sets
  // it to 0.
  std::function<void(CDeviceWindow*, int& key, int modifiers)> OnKeyDown;
  int Left = 0, Top = 0, Width = 0, Height = 0;

  bool CheckDevice() const;
  // Finishes loading: binds the device (asking the user for a new window).
  void Loaded();
  void DoInitView();
  void DoUpdateDevice();
  void DoResetDevice();
  bool DoChangeSize(std::int32_t device, int width, int height);
  void DoSize(CModelSize* size);
  // A size while the user drags a border of the window around; as DoSize.
  void DoSizing(CModelSize* size) { DoSize(size); }
  void SafeDelete();
  // The window handle came or goes (the window layer calls these).
  void HandleCreated();
  void HandleDestroyed();

 protected:
  // The window record the library draws through (a CModelWindow), or null.
  virtual void* GetHandle() { return nullptr; }
  virtual bool InitView() { return true; }
  virtual void ResetView() {}
  virtual void UpdateView();
  // Binds and unbinds the sizing events of the window around this one to DoSize and
  // DoSizing, so that the library answers every size the user gives it.
  virtual void AssignOnXXX() {}
  virtual void ResetOnXXX() {}
  // The size of the parent's client area (0, 0 without a parent).
  virtual CModelSize ParentSize() { return {Width, Height}; }
  // The tool window around the window, when there is one: caption and dock caption.
  virtual void SetContainerCaption(const std::string& caption, bool dockCaption) {
    (void)caption;
    (void)dockCaption;
  }
  virtual void BoundsChanged() {}
  void SendState();
  // Leaves the library's per-step updates: a derived window does so before its own parts
  // go, since the simulation thread may be updating it.
  void LeaveUpdates();

 private:
  void GiveBack();
  void Bad();
  CDevices* FDevices = nullptr;
  std::int32_t FDeviceID = 0;
  int FDeviceIndex = -1;
  bool FBusy = false;
  bool FLoaded = false;
  std::vector<std::string> FState;
};
