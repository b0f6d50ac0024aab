// The processor host: the environment's wrapper of one processor model. It keeps the
// device wrapper's behaviour and adds the per-instruction hook (time keeping, catch-up of
// the other participants, step modes, breakpoints with conditions, pass counts and
// actions, link propagation), the breakpoint table, the registrations of views
// (instruction-pointer handlers, breakpoint-change handlers, active controls), the program
// values of the processor's resources and the outside libraries attached to it.
//
// Threads: BeforeExecute, Execute and the value reads and writes they make run on the
// simulation worker; everything else runs on the main thread. Breakpoints may be set and
// removed from the main thread while a run goes on (see CBreakTable).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "debugger/breaks.h"
#include "debugger/engine.h"
#include "devicehost/device.h"

class CDevicesTree;

// smBatch: a processor stepped for the catch-up goes on from instruction to instruction
// while it stays the earliest participant (smStopNext stops after one).
enum CStepMode : std::uint8_t { smStopNext = 0, smRun = 1, smStep = 2, smStepOver = 3, smUntilBegin = 4, smBatch = 5 };
enum CStepGranularity : std::uint8_t { sgInstruction = 0, sgAnyLine = 1, sgProjectLine = 2, sgTarget = 3, sgFree = 4 };

// A four-level table of breakpoints keyed by the bytes of a code address. Lookups may run
// on the worker while the main thread adds and removes entries: every array is complete
// before it is linked in, the entry is stored last, and arrays that a removal empties are
// unlinked at once but freed only by FreeRetired, which the owner calls while no lookup
// can run (the worker suspended).
class CBreakTable {
 public:
  using CEntry = dbg::CLineInfo**;
  CBreakTable() = default;
  ~CBreakTable();
  CBreakTable(const CBreakTable&) = delete;
  CBreakTable& operator=(const CBreakTable&) = delete;

  // Four array indexings; null when the address has no entry.
  CEntry Find(std::uint32_t address) const noexcept { return Leaf(FindLeaf(address), address); }
  // The lookup of the hook: the leaf of the last address's upper 24 bits is kept in the
  // cursor until the address leaves it or the table changes, so most instructions cost
  // one comparison and one indexing. A kept leaf that a removal unlinked is only retired
  // (its entries null), never freed while the worker may hold it.
  struct CCursor {
    std::uint32_t Generation = ~0u;
    std::uint32_t High = 0;
    const void* Leaf = nullptr;
  };
  CEntry Find(std::uint32_t address, CCursor& cursor) const noexcept {
    const std::uint32_t generation = FGeneration.load(std::memory_order_acquire);
    if (generation != cursor.Generation || (address >> 8) != cursor.High) {
      cursor.Leaf = FindLeaf(address);
      cursor.High = address >> 8;
      cursor.Generation = generation;
    }
    return Leaf(static_cast<const CNode*>(cursor.Leaf), address);
  }
  bool Empty() const noexcept { return FRoot.load(std::memory_order_acquire) == nullptr; }
  // Changes with every change of the table; read it before a walk that must see them.
  std::uint32_t Generation() const noexcept { return FGeneration.load(std::memory_order_acquire); }
  // Calls f(address) for every entry (also while entries are added and removed: each is
  // seen or not).
  template <class F>
  void ForEach(F&& f) const {
    Walk(FRoot.load(std::memory_order_acquire), 0, 0, f);
  }
  // False when the address has an entry already.
  bool Add(std::uint32_t address, CEntry entry);
  // The removed entry, or null when there was none.
  CEntry Remove(std::uint32_t address);
  void FreeRetired();
  std::size_t RetiredCount() const { return FRetired.size(); }

 private:
  struct CNode {
    std::atomic<void*> P[256];
    CNode() {
      for (auto& p : P) p.store(nullptr, std::memory_order_relaxed);
    }
    bool AllNull() const {
      for (const auto& p : P)
        if (p.load(std::memory_order_relaxed)) return false;
      return true;
    }
  };
  static void FreeTree(CNode* node, int level);
  template <class F>
  static void Walk(const CNode* node, int level, std::uint32_t high, F& f) {
    if (!node) return;
    for (std::uint32_t i = 0; i < 256; ++i) {
      void* p = node->P[i].load(std::memory_order_acquire);
      if (!p) continue;
      if (level == 3)
        f((high << 8) | i);
      else
        Walk(static_cast<const CNode*>(p), level + 1, (high << 8) | i, f);
    }
  }
  const CNode* FindLeaf(std::uint32_t address) const noexcept {
    const CNode* n = FRoot.load(std::memory_order_acquire);
    if (!n) return nullptr;
    n = static_cast<const CNode*>(n->P[address >> 24].load(std::memory_order_acquire));
    if (!n) return nullptr;
    n = static_cast<const CNode*>(n->P[(address >> 16) & 0xFF].load(std::memory_order_acquire));
    if (!n) return nullptr;
    return static_cast<const CNode*>(n->P[(address >> 8) & 0xFF].load(std::memory_order_acquire));
  }
  static CEntry Leaf(const CNode* leaf, std::uint32_t address) noexcept {
    return leaf ? static_cast<CEntry>(leaf->P[address & 0xFF].load(std::memory_order_acquire)) : nullptr;
  }
  std::atomic<CNode*> FRoot{nullptr};
  std::atomic<std::uint32_t> FGeneration{0};  // changes with every change of the table
  std::vector<CNode*> FRetired;
};

// An outside plain-C device library attached to a processor, as the host drives it.
class IOutsideLibrary : public IOutsideDevices {
 public:
  virtual void DisConnect() = 0;
  virtual void UpdateViews() = 0;
  virtual void ResetViews() = 0;
  virtual void MakeDeviceWindowsList(core::CStrings& list) = 0;
  // The library's window of that nick (its index), or -1.
  virtual int GetDeviceWindowIndex(const std::string& nick) = 0;
  // Brackets of a rebuild of the library's link-description list (begin and clear, end).
  virtual void BeginLinkLines() = 0;
  virtual void EndLinkLines() = 0;

 protected:
  ~IOutsideLibrary() = default;
};

class CProcessor : public CProcessorBase {
 public:
  using CHideCallback = std::function<void(dev::CResourceData* code, unsigned segment, unsigned address)>;
  using CShowCallback = std::function<bool(dev::CResourceData* code, unsigned segment, unsigned address)>;
  using CBreakCallback = std::function<void(dev::CResourceData* code, unsigned segment, unsigned address)>;
  using CPositionCallback = std::function<bool(dev::CResourceData** memory, unsigned* segment, unsigned* address)>;

  CProcessor(const std::string& nickname, cpu::CProcessorData* data, std::unique_ptr<core::CParamList> params,
             CDevicesManager* manager);
  ~CProcessor() override;

  // Makes the devices manager create processor hosts of this class.
  static void Install(CDevicesManager& manager);

  // ---- overrides of the device wrapper
  void UpdateIPHandlers() override;
  void CheckResources() override;
  void SetProps(const core::CStrings* lines, int& index) override;
  void GetProps(core::CStrings& list) override;
  dev::CResourceData* GetResource(const std::string& qualifiedName) override;
  std::string GetResDefWordSize(const std::string& qualifiedName, int& width) override;
  std::string GetVarDefWordSize(const std::string& name, int& width) override;
  void GetResourcesList(std::uint32_t mask, std::uint32_t exclude, core::CStrings& list) override;
  void GetVariablesList(core::CStrings& list) override;
  void ForceUpdateViews() override;
  // The windows of the outside libraries drawn before every instruction.
  bool HasLibraryViews() const { return !FUpdateLibraries.empty(); }
  void UpdateLibraryViews() {
    for (IOutsideLibrary* lib : FUpdateLibraries) lib->UpdateViews();
  }
  void FullUpdateViews() override;
  // The project commands reach the processor's project.
  bool SelectPlatform() override;
  bool ProjectOptions() override;
  bool ExportHEX() override;
  bool EmptyProject() override;
  bool PowerOn() override;
  bool Prepare() override;
  bool BeforeExecute(cpu::CMemoryData* code, unsigned kind, unsigned cycles) override;
  void Activate() override;
  void BeginChangeLinks() override;
  void EndChangeLinks() override;
  IOutsideDevices* GetDeviceWindow(const std::string& nick, int& index) override;
  IHostedView* GetActiveView() override;

  // A program variable of the global scope as a link end (null when unknown).
  const CVariableInfo* GetVariable(const std::string& name) override;
  // The program variable of that name in the global scope, or null.
  dbg::CValueInfo* GetProgramVariable(const std::string& name);

  // ---- run-mode setters: 1 a stepping run (Trace), 2 a free run (Run), 0 refused
  int Trace();
  int SourceTrace();
  int TraceOver();
  int SourceTraceOver();
  int TraceUntilReturn();
  int SourceTraceUntilReturn();
  int SourceTraceUntilBegin();
  int AnimateTrace();
  int AnimateSourceTrace();
  int AnimateTraceOver();
  int AnimateSourceTraceOver();
  int RunTo(unsigned segment, unsigned address);
  int RunTo();
  int Run();

  // One instruction of a processor that is not the debugged one (worker).
  void Execute();
  std::uint64_t GetInstructions() const { return FProcessor->Instructions; }
  void SetInstructions(std::uint64_t value) { FProcessor->Instructions = value; }

  // ---- views and handlers (main thread)
  bool AddIPHandler(IHostedView* view, CHideCallback hide, CShowCallback show);
  void RemoveIPHandler(IHostedView* view);
  void HideIPSelections();
  void UpdateIPHandlersIfNeed();
  bool GetCurrentIP(unsigned* segment, unsigned* address);
  void SetActiveControl(IHostedView* view, CPositionCallback position, bool isSource);
  void SetSource(IHostedView* view, bool isSource);
  void RemoveActiveControl(IHostedView* view);
  bool GetActiveIsSource() const { return FActiveIsSource; }
  // The tracer sets the source flag after a load: on when the program has line information.
  void SetSourceMode(bool value) { FActiveIsSource = value; }
  void AddToBreakList(IHostedView* view, CBreakCallback callback);
  void RemoveFromBreakList(IHostedView* view);
  IHostedView* GetDisAsmView() const;
  std::string GetEmptyText(unsigned* length);
  IProcessorCompanion* GetCompanion() const { return FCompanion; }
  // The disassembler bound to the processor's type name, or null.
  dis::CDisAssemblerData* GetDisAssembler() const { return FDisAssembler; }
  // The source mode of the tracer: the front active control shows source text and the
  // tracer's line information is on.
  bool GetSourceMode();

  // ---- breakpoints
  bool SetBreakpoint(dev::CResourceData* memory, unsigned segment, unsigned address);
  bool SetBreakpoint(dbg::CLineInfo** line);
  bool ReSetBreakpoint(dev::CResourceData* memory, unsigned segment, unsigned address);
  bool ReSetBreakpoints(dev::CResourceData* memory, unsigned segment, unsigned address);
  bool IsBreakpoint(dev::CResourceData* memory, unsigned segment, unsigned address) const;
  static bool IsStopBreak(const dbg::CLineInfo* line);
  // Reports a failed verification: marks the batch test, or shows the verify box.
  void BadVerify();
  // The line handle every plain address breakpoint shares.
  static dbg::CLineInfo** PlainBreak();

  // ---- program values and resources
  static const char* GetResourceTypeName(dbg::CResourceType type);
  static dbg::CResourceType GetResourceType(const std::string& text);
  dev::CResourceData* GetResourceWithType(const std::string& name, dbg::CResourceType type);
  dev::CResourceData* GetResourceWithType(const std::string& name, dbg::CResourceType* type);
  dbg::CValueInfo* GetValueInfo(const std::string& name, dbg::CValueInfo* info);
  dbg::CValueInfo* GetValueInfo(const std::string& name);
  dbg::CValueInfo* CreateValueInfo(dbg::CValueInfo* info, const std::string& name, const std::string& typeText,
                                   unsigned first, unsigned firstBit, unsigned last, unsigned lastBit);
  bool ReadValue(const dbg::CValueInfo* value, void* data);
  bool WriteValue(const dbg::CValueInfo* value, const void* data);
  bool GetValueDescribe(const dbg::CValueInfo* value, std::string* device, std::string* resource, std::string* type,
                        unsigned* first, unsigned* firstBit, unsigned* last, unsigned* lastBit);
  std::string GetValueDescribe(const dbg::CValueInfo& value);
  dev::CResourceData* CreateLinkResource(const std::string& name, CVariableInfo* link);
  dev::CResourceData* CreateLinkResource(const std::string& qualifiedName, unsigned first, unsigned firstBit,
                                         unsigned last, unsigned lastBit, CVariableInfo* link);
  static std::uint32_t BitMask(unsigned n) { return ~(static_cast<std::uint32_t>(-2) << ((n - 1) & 31)); }
  static unsigned BytesToBits(unsigned n) { return n * 8; }

  // ---- outside device libraries
  void AddToDevicesList(IOutsideLibrary* library);
  void RemoveFromDevicesList(IOutsideLibrary* library);
  void AddToUpdateList(IOutsideLibrary* library);
  void RemoveFromUpdateList(IOutsideLibrary* library);
  void GetDeviceWindowsList(core::CStrings& list);
  // Notification records of an outside library on elements first .. first + count - 1 of a
  // resource: after the processor wrote them (after-write) or before it reads them
  // (before-read) the callback gets (tag, resource id, device element, elements, bit,
  // bits), the elements counted from deviceFirst in units of deviceWidth bits. The first
  // record of a sink installs the sink. False for a range outside the resource.
  bool AddToAfterWriteList(dev::CResourceData* resource, unsigned first, unsigned count, IOutsideLibrary* library,
                           int tag, int resourceId, unsigned deviceFirst, unsigned deviceWidth,
                           CAccessHandler callback);
  bool AddToBeforeReadList(dev::CResourceData* resource, unsigned first, unsigned count, IOutsideLibrary* library,
                           int tag, int resourceId, unsigned deviceFirst, unsigned deviceWidth,
                           CAccessHandler callback);
  // Removes the records of that library and tag from both sinks; an emptied sink is
  // uninstalled.
  void RemoveFromNotifyList(IOutsideLibrary* library, int tag);
  int GetNotifyRecords(bool write) const { return write ? FAfterWriteRecords : FBeforeReadRecords; }

  // The engine this processor runs in (null without a debugger).
  CDevicesTree* GetEngine();

 protected:
  // The four kinds of stop point of the granularity; at a stop point the animation decides.
  bool StopPoint();
  bool IsStopPoint();
  void ProcessAnimate();
  bool CheckBreakpoints(CBreakTable::CEntry entry);
  bool StepModeStops(unsigned kind);
  IEngineDebugger* Debugger() const;
  // Reads the instruction pointer as one value (segment 0). Fixed-size loads: a copy of
  // variable length would stall the load that follows it.
  std::uint32_t ReadIP() const {
    dev::CResourceData* r = FIPRegister;
    if (!r || !r->ReadValue) return 0;
    if (r->BeforeRead) r->BeforeRead->BeforeRead(0, 0);
    std::uint32_t v;
    if (r->Size >= 4) {
      std::memcpy(&v, r->ReadValue, 4);
    } else if (r->Size >= 2) {
      std::uint16_t h;
      std::memcpy(&h, r->ReadValue, 2);
      v = h;
      if (r->Size == 3) v |= std::uint32_t{static_cast<const std::uint8_t*>(r->ReadValue)[2]} << 16;
    } else {
      v = *static_cast<const std::uint8_t*>(r->ReadValue);
    }
    return r->TotalBits >= 32 ? v : v & ((1u << r->TotalBits) - 1);
  }
  bool ValueElement(const dbg::CValueInfo* value, std::uint8_t*& storage, unsigned& bit, bool write,
                    std::uint32_t& element, unsigned& width);
  void NotifyBreakHandlers(unsigned segment, unsigned address);
  bool AddBreak(unsigned segment, unsigned address, dbg::CLineInfo** entry);
  void CollectRetired();

  struct CIPHandlerInfo {
    IHostedView* View;
    CHideCallback Hide;
    CShowCallback Show;
  };
  struct CBreakHandlerInfo {
    IHostedView* View;
    CBreakCallback Callback;
  };
  struct CActiveInfo {
    IHostedView* View;
    CPositionCallback Position;
    bool IsSource;
  };
  struct CResValueInfo {
    std::string Name;
    dbg::CValueInfo Value;
  };

  bool FActiveIsSource = false;
  std::uint32_t FLastIPSegment = 0, FLastIP = 0;
  IProcessorCompanion* FCompanion = nullptr;
  dis::CDisAssemblerData* FDisAssembler = nullptr;  // one reference held
  CDevicesTree* FEngine = nullptr;
  std::vector<CIPHandlerInfo> FIPHandlers;         // newest first
  std::vector<CBreakHandlerInfo> FBreakHandlers;   // newest first
  std::vector<IOutsideLibrary*> FLibraries;        // newest first
  std::vector<IOutsideLibrary*> FUpdateLibraries;  // newest first
  int FAfterWriteRecords = 0, FBeforeReadRecords = 0;
  bool AddNotifyRecord(bool write, dev::CResourceData* resource, unsigned first, unsigned count,
                       IOutsideLibrary* library, int tag, int resourceId, unsigned deviceFirst, unsigned deviceWidth,
                       CAccessHandler callback);
  void RemoveNotifyRecords(IOutsideLibrary* library, int tag, bool anyTag);
  std::vector<std::unique_ptr<CResValueInfo>> FValueCache;  // most recently used first
  CStepGranularity FGranularity = sgFree;
  CStepMode FStepMode = smRun;
  std::int32_t FCallDepth = 0;
  std::int32_t FDepthReload = 0;
  std::uint32_t FTargetSegment = 0, FTargetAddress = 0;
  std::uint32_t FAnimateCount = 0;
  std::uint64_t FAnimateStamp = 0;
  std::vector<CActiveInfo> FActiveControls;  // front first
  CBreakTable FBreaks;
  CBreakTable::CCursor FCursor;  // the hook's (worker's) cursor into FBreaks
  // Written by the hook and, when a first breakpoint is set during a run, by the main thread.
  std::atomic<std::uint32_t> FLastRunNumber{0};
  // The model's run window (nullptr when the model keeps none): opened by the hook while
  // it would only add the instructions' times, closed at every hook call and from the main
  // thread when the breakpoints change.
  cpu::CRunWindow* FWindow = nullptr;
  void OpenWindow(CDevicesTree* tree, double step);
  bool BeforeExecuteSlow(cpu::CMemoryData* code, unsigned kind, unsigned cycles);
  bool HookTail(CDevicesTree* tree, double step);
  // The engine's run segment in which the hook found the fast path usable (see BeforeExecute).
  std::uint32_t FFastSegment = ~0u;
  // The run segment in which StepInWindow found the window usable (see StepPaired).
  std::uint32_t FStepSegment = ~0u;
  bool WindowMayOpen(CDevicesTree* tree, bool target);
  // The model also honours the window's stop map and untimed windows (IID_RunWindowStops).
  bool FWindowStops = false;
  // One byte per value of the instruction pointer's low bits (StopMask), 1 where the hook
  // has work inside a window: the breakpoints and the run-to target. Built on the worker
  // when the table or the target changed since (FStopGeneration, FStopTarget); empty until
  // the first.
  static constexpr std::uint32_t StopMapSize = 0x10000;
  std::vector<std::uint8_t> FStopMap;
  std::uint32_t FStopGeneration = ~0u;
  std::int64_t FStopTarget = -1;  // the target address marked, -1 none
  std::uint32_t FStopMask = 0;
  bool PrepareStops(bool target);

 public:
  // A catch-up step through the model's run window: what Execute does while the hook
  // would only add the instructions' times, without any hook call. False (nothing done)
  // when the model keeps no window or the hook has other work. Without resort the
  // schedule is left as it is even when the time reached the others' (the caller re-sorts).
  bool StepInWindow(bool resort = true);
  // StepInWindow without the resort, after a StepInWindow of the same run segment found
  // the window usable (GetStepSegment): what it looked at changes during a segment only
  // with a breakpoint set (which also closes the window) or a stop. False (nothing done)
  // when either happened. until is the engine's step limit (GetStepUntil).
  bool StepPaired(double until) {
    if (FWindow->Closed.load(std::memory_order_relaxed) != 0 || !FBreaks.Empty()) return false;
    FStepMode = smBatch;
    FWindow->Until = until;
    FProcessor->BeforeExecute = static_cast<cpu::IBeforeExecute*>(this);
    FWindow->Runner->RunWindow();
    if (FBeforeExecuteCount == 0) FProcessor->BeforeExecute = nullptr;
    FWindow->Until = -std::numeric_limits<double>::infinity();
    return true;
  }
  std::uint32_t GetStepSegment() const { return FStepSegment; }
  // Ends a run window at the model's next instruction (from any thread): a stop or a pause
  // must not wait for a long window of a processor that is being caught up.
  void CloseWindow() {
    if (FWindow) FWindow->Closed.store(1, std::memory_order_release);
  }

 private:
  bool FUpdateListHook = false;
  CVariableInfo FLinkVariable;
  std::array<std::uint8_t, 4096> FBuffer1{};
  std::array<std::uint8_t, 4096> FBuffer2{};
  // Elements of values stored with reversed bytes, while they are read or written.
  std::array<std::uint8_t, 4096> FSwap{};
};
