// The environment's wrapper of one device instance that a device library created: it
// answers the host callbacks of the plug-in, gives typed access to the instance's resources,
// memories, parameters and settings, owns the links ending at the instance and its views,
// and resets the instance. Processor hosts derive from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/paramlist.h"
#include "devicehost/links.h"
#include "devicehost/services.h"
#include "plugin/plugin.h"

namespace core {
class CSectionsList;
}  // namespace core

class CDevicesManager;

// The five host callbacks of a device, one object with one shared count.
class IHostDeviceBase : public dev::IResourcesChanged,
                        public dev::ISendText,
                        public cpu::IMemoryDestroy,
                        public cpu::IBeforeExecute,
                        public win::INeedUpdate {
 protected:
  ~IHostDeviceBase() = default;
};

// A program variable as the debug information describes it: the memory resource that
// holds it, its first element and bit, and the width of its elements in bits.
struct CVariableInfo {
  dev::CResourceData* Resource = nullptr;
  std::uint32_t FirstElement = 0;
  std::uint32_t FirstBit = 0;
  std::uint32_t Width = 8;
  std::uint32_t TotalBits = 8;
};

// Called with (stack memory, segment, stack pointer); true when the view still needs its
// ordinary redraw.
using CSPHandler = std::function<bool(dev::CResourceData* stack, std::uint32_t segment, std::uint32_t value)>;

class CDevice : public CUnknown<IHostDeviceBase> {
 public:
  CDevice(const std::string& nickname, dev::CDeviceData* data, std::unique_ptr<core::CParamList> params,
          CDevicesManager* manager);
  ~CDevice() override;

  // ---- host callbacks
  void ResourcesChanged() override;
  void SendText(unsigned kind, const char* text) override;
  void Destroy(cpu::CMemoryData* memory) override;
  bool BeforeExecute(cpu::CMemoryData* code, unsigned kind, unsigned cycles) override;
  void NeedUpdate(unsigned flag) override;

  // ---- virtual operations
  virtual void UpdateIPHandlers() {}
  virtual void CheckResources() {}
  // Applies settings lines from index on (null or none: the defaults); index becomes the count.
  virtual void SetProps(const core::CStrings* lines, int& index);
  virtual void GetProps(core::CStrings& list);
  virtual dev::CResourceData* GetResource(const std::string& name);
  virtual const CVariableInfo* GetVariable(const std::string& name);
  virtual std::string GetResDefWordSize(const std::string& name, int& width);
  virtual std::string GetVarDefWordSize(const std::string& name, int& width);
  virtual void GetResourcesList(std::uint32_t wanted, std::uint32_t excluded, core::CStrings& list);
  virtual void GetVariablesList(core::CStrings& list);
  virtual void ForceUpdateViews();
  virtual void FullUpdateViews();
  virtual bool PowerOn();
  virtual bool Prepare();

  // ---- identity and resources
  void ApplyResources();
  std::string GetName() const;
  std::string GetType() const;
  const std::string& GetNickname() const { return FNickname; }
  dev::CDeviceData* GetData() const { return FData; }
  cpu::CProcessorData* GetProcessorData() const { return FProcessor; }
  bool IsProcessor() const { return FProcessor != nullptr; }
  double GetFrequency() const { return FData->Frequency; }
  double GetPeriod() const { return FPeriod; }
  std::uint64_t GetTackts() const { return FData->Tackts; }
  void SetTackts(std::uint64_t value) { FData->Tackts = value; }
  double Time = 0;  // the device's own simulated time in microseconds

  dev::CResourceData* GetPins() const { return FData->Pins; }
  dev::CResourceData* GetMemories() const { return FData->Memories; }
  dev::CResourceData* GetRegisters() const { return FData->Registers; }
  dev::CResourceData* GetFlags() const { return FData->Flags; }
  dev::CResourceData* GetBits() const { return FData->Bits; }
  dev::CResourceData* GetPin(const std::string& name) const;
  dev::CResourceData* GetRegister(const std::string& name) const;
  dev::CResourceData* GetFlag(const std::string& name) const;
  dev::CResourceData* GetBit(const std::string& name) const;
  void GetPinsList(std::uint32_t wanted, std::uint32_t excluded, core::CStrings& list) const;
  void GetMemoriesList(std::uint32_t wanted, std::uint32_t excluded, core::CStrings& list) const;
  void GetRegistersList(std::uint32_t wanted, std::uint32_t excluded, core::CStrings& list) const;
  void GetFlagsList(std::uint32_t wanted, std::uint32_t excluded, core::CStrings& list) const;
  void GetBitsList(std::uint32_t wanted, std::uint32_t excluded, core::CStrings& list) const;
  int GetResourceCount(int group) const { return FCounts[group]; }  // 0 pins .. 4 bits

  // "%DefaultCodeMemory", "%DefaultDataMemory", "%DefaultStackMemory" or a memory's name.
  dev::CResourceData* GetMemory(const std::string& name, int* index) const;
  // One reference per call for the caller; null when there is no such memory.
  cpu::CMemoryData* GetMemoryWithOfs(const std::string& name);
  dev::CResourceData* GetCodeMemory() const { return FCodeMemory; }
  dev::CResourceData* GetStackMemory() const { return FStackMemory; }
  dev::CResourceData* GetIPRegister() const { return FIPRegister; }
  dev::CResourceData* GetSPRegister() const { return FSPRegister; }
  void GetIP(std::uint32_t& segment, std::uint32_t& value) const;
  void SetIP(std::uint32_t segment, std::uint32_t value);
  void GetSP(std::uint32_t& segment, std::uint32_t& value) const;
  void GetPointer(const cpu::CMemoryData* memory, std::uint32_t& segment, std::uint32_t& value) const;

  // ---- scheduling, settings and parameters
  bool GetExecutable() const;
  bool GetHasBeforeExecute() const { return IsProcessor(); }
  bool GetHasProperties() const { return FData->Properties != nullptr; }
  // The plug-in's own property dialog.
  bool Properties();
  // The environment's device-properties dialog.
  bool EditProps();
  void SetParams();
  void SetParams(const core::CStrings& lines);
  core::CParamList* GetParams();
  bool EditParams();
  void InitParams(bool quiet);
  bool GetUpdateAfterExecute() const { return FUpdateAfterExecute; }
  void SetUpdateAfterExecute(bool value);
  void SetBeforeExecute();
  void ReSetBeforeExecute();
  void SetBeforeRead();
  void ReSetBeforeRead();
  void SetAfterWrite();
  void ReSetAfterWrite();
  std::string GetDefWordSize(const std::string& device, const std::string& name, int& width);

  // ---- links
  // Adds a source to the link of that destination range in the list the kind selects (a
  // new link when none has it). Returns the link's position and the source's in
  // sourceIndex; -1 when a range does not lie inside its resource.
  int AddLink(unsigned kind, dev::CResourceData* source, std::uint32_t sFirst, std::uint32_t sFirstBit,
              std::uint32_t sLast, std::uint32_t sLastBit, dev::CResourceData* dest, std::uint32_t dFirst,
              std::uint32_t dFirstBit, std::uint32_t dLast, std::uint32_t dLastBit, int& sourceIndex);
  void FreeLinks();
  void ProcessLinks() { FPolledLinks.Process(); }
  // Whether ProcessLinks would copy nothing now.
  bool GetHasLinks() const { return !FPolledLinks.Empty(); }
  CLinks& GetPolledLinks() { return FPolledLinks; }
  CLinks& GetReadLinks() { return FReadLinks; }
  CReadConnects& GetReadConnects() { return *FReadConnects; }
  CWriteConnects& GetWriteConnects() { return *FWriteConnects; }
  // Registers one more link source of this device in its write connects.
  void AddSourceRegistration();

  // ---- views
  void AddView(IHostedView* view);
  void DelView(IHostedView* view);
  void AddBad(IHostedView* view);
  void DelBad(IHostedView* view);
  void DestroyBads();
  void CloseViews();
  void GetViewsList(core::CStrings& list) const;
  IHostedView* GetView(const std::string& caption) const;
  void GetViewsProps(core::CSectionsList& list) const;
  bool GetHasViews() const { return !FViews.empty(); }
  bool GetHasDeviceViews() const { return FViewsData && FViewsData->ViewsCount != 0; }
  void GetDeviceViewsList(core::CStrings& list) const;
  win::CDeviceViewData* CreateView(const std::string& type, HWND parent);
  void BeginUpdate() { ++FUpdateNesting; }
  void EndUpdate();
  void UpdateViews();
  void UpdateViewsIfNeed();
  void ThreadUpdateViews() { FullUpdateViews(); }
  // A view update asked for on the worker and left for the main thread's next refresh.
  void MarkViewsWanted() {
    if (!FViewsWanted.load(std::memory_order_relaxed)) FViewsWanted.store(true, std::memory_order_relaxed);
  }
  bool TakeViewsWanted() { return FViewsWanted.exchange(false, std::memory_order_relaxed); }
  bool AddSPHandler(IHostedView* view, CSPHandler callback);
  void RemoveSPHandler(IHostedView* view);
  void UpdateSPHandlers();
  void UpdateSPHandlersIfNeed();
  win::CDeviceViewsData* GetViewsData() const { return FViewsData; }

  void ThreadAddText();
  CDevicesManager* GetManager() const { return FManager; }

 protected:
  // Set by processor hosts.
  void SetProcessorData(cpu::CProcessorData* data) { FProcessor = data; }
  void AddText(unsigned kind, const std::string& text);
  IDevicesTree* Tree() const;

  std::string FNickname;
  int FCounts[5] = {};
  double FPeriod = 1;
  CDevicesManager* FManager;
  std::uint32_t FSPSegment = 0, FSPValue = 0;
  dev::CResourceData* FCodeMemory = nullptr;
  dev::CResourceData* FDataMemory = nullptr;
  dev::CResourceData* FStackMemory = nullptr;
  dev::CResourceData* FSPRegister = nullptr;
  int FCodeMemoryIndex = -1, FStackMemoryIndex = -1;
  unsigned FPendingKind = 0;
  std::string FPendingText;
  dev::CDeviceData* FData;
  win::CDeviceViewsData* FViewsData = nullptr;
  int FUpdateNesting = 0;
  int FSourceRegistrations = 0;
  CLinks FReadLinks;
  int FPolledCount = 0;
  struct CSPHandlerInfo {
    IHostedView* View;
    CSPHandler Callback;
  };
  std::vector<CSPHandlerInfo> FSPHandlers;  // newest first
  struct CMemoryInfo {
    cpu::CMemoryData* Memory;
    std::string Name;
  };
  std::vector<CMemoryInfo> FMemoryCache;  // most recently used first
  int FReadNotifyCount = 0, FWriteNotifyCount = 0;
  bool FUpdateAfterExecute = false;
  cpu::CProcessorData* FProcessor = nullptr;
  dev::CResourceData* FIPRegister = nullptr;
  std::unique_ptr<core::CParamList> FParams;
  int FBeforeExecuteCount = 0;
  CLinks FPolledLinks;
  std::unique_ptr<CReadConnects> FReadConnects;
  std::unique_ptr<CWriteConnects> FWriteConnects;
  std::vector<IHostedView*> FViews;  // newest first
  std::vector<IHostedView*> FBads;   // newest first
  std::atomic<bool> FViewsWanted{false};
};

// What the device host needs of a processor host beyond the device wrapper. The
// simulation engine's processor host derives from it; by default every operation does
// what a processor without a debugger would.
class CProcessorBase : public CDevice {
 public:
  CProcessorBase(const std::string& nickname, cpu::CProcessorData* data, std::unique_ptr<core::CParamList> params,
                 CDevicesManager* manager)
      : CDevice(nickname, data, std::move(params), manager) {
    SetProcessorData(data);
  }

  // Activates the processor's project and debugger state.
  virtual void Activate() {}
  // Brackets of a link rebuild for the outside libraries of the processor.
  virtual void BeginChangeLinks() {}
  virtual void EndChangeLinks() {}
  // The outside library with a device window of that nick and the window's device index.
  virtual IOutsideDevices* GetDeviceWindow(const std::string& nick, int& index) {
    (void)nick;
    index = -1;
    return nullptr;
  }
  // The view marked active, or null.
  virtual IHostedView* GetActiveView() { return nullptr; }
  // Project commands; false without a project.
  virtual bool SelectPlatform() { return false; }
  virtual bool ProjectOptions() { return false; }
  virtual bool ExportHEX() { return false; }
  virtual bool EmptyProject() { return false; }
};
