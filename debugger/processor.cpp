#include "debugger/processor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "debugger/devicestree.h"
#include "debugger/runservices.h"
#include "debugger/taskqueue.h"
#include "devicehost/manager.h"
#include "project/texts.h"

using core::CCompareType;
using core::CParamList;
using core::CStrings;
using core::GetName;

namespace {

std::uint64_t TickCount() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The message text with each "%s" replaced by the next argument.
std::string FormatText(std::string text, std::initializer_list<std::string> args) {
  std::size_t from = 0;
  for (const std::string& a : args) {
    const std::size_t p = text.find("%s", from);
    if (p == std::string::npos) break;
    text.replace(p, 2, a);
    from = p + a.size();
  }
  return text;
}

template <class T>
void MoveToFront(std::vector<T>& list, typename std::vector<T>::iterator i) {
  std::rotate(list.begin(), i, i + 1);
}

}  // namespace

// ---------------------------------------------------------------- breakpoint table

CBreakTable::~CBreakTable() {
  FreeTree(FRoot.load(), 0);
  FreeRetired();
}

void CBreakTable::FreeTree(CNode* node, int level) {
  if (!node) return;
  if (level < 3)
    for (auto& p : node->P) FreeTree(static_cast<CNode*>(p.load(std::memory_order_relaxed)), level + 1);
  delete node;
}

bool CBreakTable::Add(std::uint32_t address, CEntry entry) {
  if (!entry || Find(address)) return false;
  const unsigned index[4] = {address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF};
  // Walk down the existing levels; the first missing one is built complete (down to the
  // entry) before it is linked in, so a concurrent lookup sees either nothing or all of it.
  std::atomic<void*>* slot = nullptr;  // where the new part is linked in (null: the root)
  CNode* node = FRoot.load(std::memory_order_acquire);
  int level = 0;
  if (node) {
    for (; level < 3; ++level) {
      std::atomic<void*>& next = node->P[index[level]];
      CNode* child = static_cast<CNode*>(next.load(std::memory_order_acquire));
      if (!child) {
        slot = &next;
        break;
      }
      node = child;
    }
    if (level == 3) {
      node->P[index[3]].store(entry, std::memory_order_release);
      FGeneration.fetch_add(1, std::memory_order_release);
      return true;
    }
    ++level;  // the first level to build below the slot
  }
  // Build levels [level .. 3] bottom-up.
  void* part = entry;
  for (int l = 3; l >= level; --l) {
    CNode* n = new CNode;
    n->P[index[l]].store(part, std::memory_order_relaxed);
    part = n;
  }
  if (slot)
    slot->store(part, std::memory_order_release);
  else
    FRoot.store(static_cast<CNode*>(part), std::memory_order_release);
  FGeneration.fetch_add(1, std::memory_order_release);
  return true;
}

CBreakTable::CEntry CBreakTable::Remove(std::uint32_t address) {
  const unsigned index[4] = {address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF};
  CNode* path[4];
  CNode* node = FRoot.load(std::memory_order_acquire);
  for (int l = 0; l < 4; ++l) {
    if (!node) return nullptr;
    path[l] = node;
    if (l < 3) node = static_cast<CNode*>(node->P[index[l]].load(std::memory_order_acquire));
  }
  auto entry = static_cast<CEntry>(path[3]->P[index[3]].load(std::memory_order_acquire));
  if (!entry) return nullptr;
  path[3]->P[index[3]].store(nullptr, std::memory_order_release);
  // Unlink emptied arrays from the leaf up; they are freed later (FreeRetired).
  for (int l = 3; l >= 0; --l) {
    if (!path[l]->AllNull()) break;
    if (l > 0)
      path[l - 1]->P[index[l - 1]].store(nullptr, std::memory_order_release);
    else
      FRoot.store(nullptr, std::memory_order_release);
    FRetired.push_back(path[l]);
  }
  FGeneration.fetch_add(1, std::memory_order_release);
  return entry;
}

void CBreakTable::FreeRetired() {
  for (CNode* n : FRetired) delete n;
  FRetired.clear();
}

// ---------------------------------------------------------------- life

CProcessor::CProcessor(const std::string& nickname, cpu::CProcessorData* data, std::unique_ptr<CParamList> params,
                       CDevicesManager* manager)
    : CProcessorBase(nickname, data, std::move(params), manager) {
  FUpdateAfterExecute = false;
  if (IEngineDebugger* d = Debugger()) FCompanion = d->CreateCompanion(*this);
  GetEngine();
  if (FManager) FDisAssembler = FManager->GetDisAssembler(GetType());
  void* window = nullptr;
  if (FProcessor->Processor && FProcessor->Processor->QueryData(&IID_RunWindow, &window) == S_OK) {
    FProcessor->Processor->Release();  // the record lives as long as the model, which we hold
    // A model that answered with its processor record did not know the question.
    if (window != nullptr && window != static_cast<void*>(FProcessor)) FWindow = static_cast<cpu::CRunWindow*>(window);
  }
  if (FWindow) {
    FWindow->Until = -std::numeric_limits<double>::infinity();
    FWindow->Closed.store(0);
    FWindow->Time = &Time;
    void* stops = nullptr;
    if (FProcessor->Processor->QueryData(&IID_RunWindowStops, &stops) == S_OK) {
      FProcessor->Processor->Release();
      FWindowStops = stops == static_cast<void*>(FWindow);
    }
  }
  if (FWindowStops) {
    FWindow->Untimed = 0;
    FWindow->StopMap = nullptr;
  }
}

CProcessor::~CProcessor() {
  if (FWindow) FWindow->Time = nullptr;
  if (FWindowStops) {
    FWindow->Untimed = 0;
    FWindow->StopMap = nullptr;
  }
  while (!FLibraries.empty()) {
    IOutsideLibrary* lib = FLibraries.front();
    lib->DisConnect();
    if (!FLibraries.empty() && FLibraries.front() == lib) FLibraries.erase(FLibraries.begin());
  }
  CloseViews();
  FValueCache.clear();
  if (FDisAssembler) FDisAssembler->DisAssembler->Release();
  FDisAssembler = nullptr;
  if (FCompanion) FCompanion->Destroy();
  FCompanion = nullptr;
}

void CProcessor::Install(CDevicesManager& manager) {
  manager.ProcessorFactory = [](const std::string& nick, cpu::CProcessorData* data, std::unique_ptr<CParamList> params,
                                CDevicesManager* m) -> CProcessorBase* {
    return new CProcessor(nick, data, std::move(params), m);
  };
}

IEngineDebugger* CProcessor::Debugger() const {
  return FManager ? dynamic_cast<IEngineDebugger*>(FManager->GetDebugger()) : nullptr;
}

CDevicesTree* CProcessor::GetEngine() {
  if (!FEngine)
    if (IEngineDebugger* d = Debugger()) FEngine = dynamic_cast<CDevicesTree*>(d->GetDevicesTree());
  return FEngine;
}

// ---------------------------------------------------------------- overrides

void CProcessor::UpdateIPHandlers() {
  if (!FIPRegister) return;
  if (!FIPHandlers.empty()) {
    FLastIPSegment = 0;
    FLastIP = ReadIP();
    for (CIPHandlerInfo& h : std::vector<CIPHandlerInfo>(FIPHandlers)) h.Show(FCodeMemory, FLastIPSegment, FLastIP);
  }
  if (FCompanion) FCompanion->IPChanged(FCodeMemory);
}

void CProcessor::CheckResources() {
  CProcessorBase::CheckResources();
  IMessagesManager* messages = FManager ? FManager->GetMessagesManager() : nullptr;
  IEngineDebugger* d = Debugger();
  if (!messages || !d) return;
  if (!FCodeMemory)
    messages->AddMain(GetName(), "", FormatText(d->GetMessage(emDebugger, dmNoCodeMemory), {GetName()}), mtWarning);
  else if (!FIPRegister)
    messages->AddMain(
        GetName(), "",
        FormatText(d->GetMessage(emDebugger, dmNoInstructionPointer), {GetName(), FCodeMemory->Name ? FCodeMemory->Name : ""}), mtError);
}

void CProcessor::SetProps(const CStrings* lines, int& index) {
  if (FCompanion) FCompanion->SetProps(lines, index);
  CProcessorBase::SetProps(lines, index);
}

void CProcessor::GetProps(CStrings& list) {
  if (FCompanion) FCompanion->GetProps(list);
  CProcessorBase::GetProps(list);
}

void CProcessor::ForceUpdateViews() {
  IEngineDebugger* d = Debugger();
  if (d && FCompanion && d->GetOpenSources() &&
      (!d->GetOpenOnlyCurrent() || (FManager && FManager->GetProcessor(FManager->CurrentProcessor) == this))) {
    IHostedView* front = FActiveControls.empty() ? nullptr : FActiveControls.front().View;
    if (!front || front->GetClassName() != "CDisAsmView") FCompanion->OpenCurrent();
  }
  UpdateIPHandlers();
  CProcessorBase::ForceUpdateViews();
  // The windows of outside libraries are drawn before each instruction: after the last one
  // of a run they show the state it left only when drawn once more.
  UpdateLibraryViews();
}

void CProcessor::FullUpdateViews() {
  UpdateIPHandlersIfNeed();
  CProcessorBase::FullUpdateViews();
}

bool CProcessor::PowerOn() {
  FProcessor->Instructions = 0;
  if (!CProcessorBase::PowerOn()) return false;
  for (IOutsideLibrary* lib : FLibraries) lib->ResetViews();
  CollectRetired();
  return true;
}

bool CProcessor::Prepare() {
  CProcessorBase::Prepare();
  FGranularity = sgFree;
  FStepMode = smRun;
  FLastRunNumber.store(0, std::memory_order_relaxed);
  GetEngine();
  CollectRetired();
  return true;
}

void CProcessor::Activate() {
  IEngineDebugger* d = Debugger();
  CCriticalSectionGuard guard(d ? d->GetDevicesTree() : nullptr);
  if (FCompanion) FCompanion->Activate();
  if (d && d->GetIsLoaded() && d->GetDevicesTree()) d->GetDevicesTree()->Build();
}

namespace {
bool OnProject(IProcessorCompanion* companion, bool (IRunProject::*command)()) {
  IRunProject* p = companion ? companion->GetProject() : nullptr;
  return p && (p->*command)();
}
}  // namespace

bool CProcessor::SelectPlatform() { return OnProject(FCompanion, &IRunProject::SelectPlatform); }
bool CProcessor::ProjectOptions() { return OnProject(FCompanion, &IRunProject::Options); }
bool CProcessor::ExportHEX() { return OnProject(FCompanion, &IRunProject::ExportHEX); }
bool CProcessor::EmptyProject() { return OnProject(FCompanion, &IRunProject::Empty); }

void CProcessor::BeginChangeLinks() {
  for (IOutsideLibrary* lib : FLibraries) lib->BeginLinkLines();
}

void CProcessor::EndChangeLinks() {
  for (IOutsideLibrary* lib : FLibraries) lib->EndLinkLines();
}

IOutsideDevices* CProcessor::GetDeviceWindow(const std::string& nick, int& index) {
  for (IOutsideLibrary* lib : FLibraries) {
    const int i = lib->GetDeviceWindowIndex(nick);
    if (i >= 0) {
      index = i;
      return lib;
    }
  }
  index = -1;
  return nullptr;
}

IHostedView* CProcessor::GetActiveView() { return FActiveControls.empty() ? nullptr : FActiveControls.front().View; }

// ---------------------------------------------------------------- run-mode setters

namespace {
CStepGranularity SourceGranularity(IProcessorCompanion* c) {
  return c && c->GetTraceIntoLib() ? sgAnyLine : sgProjectLine;
}
}  // namespace

int CProcessor::Trace() {
  FGranularity = sgInstruction;
  FStepMode = smStep;
  FAnimateCount = 0;
  return 1;
}
int CProcessor::SourceTrace() {
  FGranularity = SourceGranularity(FCompanion);
  FStepMode = smStep;
  FAnimateCount = 0;
  return 1;
}
int CProcessor::TraceOver() {
  FGranularity = sgInstruction;
  FStepMode = smStepOver;
  FCallDepth = FDepthReload = 0;
  FAnimateCount = 0;
  return 1;
}
int CProcessor::SourceTraceOver() {
  TraceOver();
  FGranularity = SourceGranularity(FCompanion);
  return 1;
}
int CProcessor::TraceUntilReturn() {
  TraceOver();
  FCallDepth = 1;
  return 1;
}
int CProcessor::SourceTraceUntilReturn() {
  TraceUntilReturn();
  FGranularity = SourceGranularity(FCompanion);
  return 1;
}
int CProcessor::SourceTraceUntilBegin() {
  FGranularity = FCompanion && FCompanion->GetSkipStartUp() ? sgProjectLine : sgAnyLine;
  FStepMode = smUntilBegin;
  FAnimateCount = 0;
  return 1;
}
int CProcessor::AnimateTrace() {
  Trace();
  IEngineDebugger* d = Debugger();
  FAnimateCount = d ? d->GetAnimatePass() : 0;
  FAnimateStamp = TickCount();
  return 1;
}
int CProcessor::AnimateSourceTrace() {
  AnimateTrace();
  FGranularity = SourceGranularity(FCompanion);
  return 1;
}
int CProcessor::AnimateTraceOver() {
  AnimateTrace();
  FStepMode = smStepOver;
  FCallDepth = FDepthReload = 0;
  return 1;
}
int CProcessor::AnimateSourceTraceOver() {
  AnimateTraceOver();
  FGranularity = SourceGranularity(FCompanion);
  return 1;
}
int CProcessor::RunTo(unsigned segment, unsigned address) {
  FGranularity = sgTarget;
  FStepMode = smRun;
  FTargetSegment = segment;
  FTargetAddress = address;
  return 1;
}
int CProcessor::RunTo() {
  unsigned segment = 0, address = 0;
  if (FActiveControls.empty() || !FActiveControls.front().Position ||
      !FActiveControls.front().Position(nullptr, &segment, &address))
    return 0;
  return RunTo(segment, address);
}
int CProcessor::Run() {
  FGranularity = sgFree;
  FStepMode = smRun;
  return 2;
}

void CProcessor::Execute() {
  FStepMode = FEngine && !FEngine->GetSwitchEveryInstruction() ? smBatch : smStopNext;
  FProcessor->BeforeExecute = static_cast<cpu::IBeforeExecute*>(this);
  if (FData->Execute) FData->Execute->Execute();
  if (FBeforeExecuteCount == 0) FProcessor->BeforeExecute = nullptr;
}

// ---------------------------------------------------------------- the hook

bool CProcessor::IsStopPoint() {
  switch (FGranularity) {
    case sgAnyLine:
    case sgProjectLine: {
      if (!FCompanion) return true;  // without a tracer every instruction is a line
      const dbg::CLineInfo* line = FCompanion->GetExactCurrentLineInfo();
      if (!line) return false;
      if (FGranularity == sgAnyLine) return true;
      return line->Area && line->Area->Name && FCompanion->IsInProject(line->Area->Name);
    }
    default: return true;
  }
}

bool CProcessor::StopPoint() {
  if (!IsStopPoint()) return false;
  if (FAnimateCount == 0) return true;
  ProcessAnimate();
  return false;
}

void CProcessor::ProcessAnimate() {
  if (--FAnimateCount != 0) return;
  IEngineDebugger* d = Debugger();
  if (CDevicesTree* tree = FEngine) tree->Execute([tree] { tree->ForceUpdateViews(); });
  const std::uint64_t next = FAnimateStamp + (d ? d->GetAnimateDelay() : 0);
  const std::uint64_t now = TickCount();
  if (next > now) std::this_thread::sleep_for(std::chrono::milliseconds(next - now));
  FAnimateStamp = TickCount();
  FAnimateCount = d ? d->GetAnimatePass() : 0;
}

// The debugged processor of a free run on the heap, once a hook call of the same run
// segment found nothing else for the hook to do (FFastSegment): the time, the switch, the
// breakpoint table and the window, in line.
bool CProcessor::BeforeExecute(cpu::CMemoryData* code, unsigned kind, unsigned cycles) {
  CDevicesTree* const tree = FEngine;
  if (tree && FFastSegment == tree->GetSegment() && kind != cpu::KindRunEntry) [[likely]] {
    FWindow->Until = -std::numeric_limits<double>::infinity();
    if (FWindowStops) FWindow->Untimed = 0;
    if (tree->GetStopFlag()) return true;
    const double step = static_cast<double>(cycles) / FData->Frequency;
    Time += step;
    if (!(Time < tree->GetFreeUntil()) && !tree->CatchUp()) return true;
    if (!FBreaks.Empty() || !FUpdateLibraries.empty()) [[unlikely]]
      return HookTail(tree, step);
    FLastRunNumber.store(tree->GetRunNumber(), std::memory_order_relaxed);
    if (Time + step < tree->GetFreeUntil()) OpenWindow(tree, step);
    return false;
  }
  return BeforeExecuteSlow(code, kind, cycles);
}

bool CProcessor::BeforeExecuteSlow(cpu::CMemoryData*, unsigned kind, unsigned cycles) {
  CDevicesTree* const tree = FEngine;
  double step = 0;  // the time of the instruction just executed
  if (FWindow) {
    FWindow->Until = -std::numeric_limits<double>::infinity();
    if (FWindowStops) FWindow->Untimed = 0;
  }
  if (tree && tree->GetStopFlag()) return true;
  if (kind != cpu::KindRunEntry) [[likely]] {
    if (FUpdateAfterExecute && GetHasViews()) [[unlikely]]
      NeedUpdate(1);
    if (tree && tree->GetHeapActive()) {
      step = static_cast<double>(cycles) / FData->Frequency;
      Time += step;
      // The debugged processor stays on top, with nobody due, until its time reaches the
      // next participant's: then the re-sort and the catch-up would change nothing.
      if (this != tree->GetDebugged()) {
        if (!(Time < tree->GetStepUntil())) tree->GetHeap()->Reheap();
      } else if (!(Time < tree->GetFreeUntil())) {
        if (!tree->CatchUp()) return true;
      }
    }
    // A free run without a target needs nothing of the step modes.
    if ((FStepMode != smRun || FGranularity == sgTarget) && StepModeStops(kind)) return true;
  } else if (FStepMode == smUntilBegin) {
    if (StopPoint()) return true;
    FStepMode = smStep;
  }
  // What the fast path needs unchanged for the rest of the run segment: only a pause (or
  // a new run) changes the schedule, the links, the step modes and the per-step views;
  // the breakpoints and the per-step libraries it looks at itself.
  if (tree && FWindow && tree->GetHeapActive() && this == tree->GetDebugged() && FStepMode == smRun &&
      FGranularity != sgTarget && !FUpdateAfterExecute && FPolledLinks.Empty())
    FFastSegment = tree->GetSegment();
  return HookTail(tree, step);
}

// The hook's breakpoint stage, link copies and window, after the time and the step modes.
bool CProcessor::HookTail(CDevicesTree* tree, double step) {
  if (!FUpdateLibraries.empty()) [[unlikely]]
    return CheckBreakpoints(nullptr);
  CBreakTable::CEntry entry = nullptr;
  if (!FBreaks.Empty() && (entry = FBreaks.Find(ReadIP(), FCursor)) != nullptr) {
    if (CheckBreakpoints(entry)) return true;
  } else {
    // No break item here: whatever the run number, nothing stops.
    FLastRunNumber.store(tree ? tree->GetRunNumber() : 0, std::memory_order_relaxed);
    if (!FPolledLinks.Empty()) {
      ProcessLinks();
      return false;
    }
  }
  if (FWindow && tree) OpenWindow(tree, step);
  return false;
}

// Until the time reaches the point where the hook would re-sort the schedule (or, stepped
// for the catch-up, give the turn back), and while nothing else of the hook has work (no
// per-step views or polled links, a free run or a catch-up step), the model may go on
// without calling it: it adds the times itself. Breakpoints and a run-to target leave it
// open where the model looks at the stop map: it calls the hook at their addresses. Without
// the heap nobody follows the time and the window stays open until something closes it.
//
// A window that an instruction as long as the last one would not fit in is not opened: it
// would most likely only send the next instruction to the hook after all (which is all a
// window that takes no instruction does), at the cost of opening it.
void CProcessor::OpenWindow(CDevicesTree* tree, double step) {
  const bool debugged = this == tree->GetDebugged();
  const bool timed = tree->GetHeapActive();
  if (!timed && !FWindowStops) return;
  const double until = !timed     ? std::numeric_limits<double>::infinity()
                       : debugged ? tree->GetFreeUntil()
                                  : tree->GetStepUntil();
  if (!(Time + step < until)) return;  // another participant is due at once (or after one more)
  if (debugged ? FStepMode != smRun : FStepMode != smBatch) return;
  if (!WindowMayOpen(tree, debugged && FGranularity == sgTarget)) return;
  FWindow->Until = until;
  if (FWindowStops) FWindow->Untimed = timed ? 0 : 1;
}

bool CProcessor::WindowMayOpen(CDevicesTree* tree, bool target) {
  if (!tree->GetWindowsAllowed() || (FUpdateAfterExecute && GetHasViews()) || !FPolledLinks.Empty() ||
      !FUpdateLibraries.empty())
    return false;
  // Cleared before the table is looked at: a breakpoint set after this still closes it.
  // Only a set flag is cleared (a locked exchange on every switch costs more than the
  // switch's other work); an unset one read here is one no store can be lost from.
  if (FWindow->Closed.load(std::memory_order_acquire) != 0) FWindow->Closed.exchange(0, std::memory_order_acq_rel);
  return PrepareStops(target);
}

// The window's stop map: null while the hook has no address to look at; otherwise a byte
// set for each breakpoint's and the target's address (their low bits: a byte shared with
// another address only costs a hook call there). False when there are such addresses but
// the model cannot look at them.
bool CProcessor::PrepareStops(bool target) {
  if (!target && FBreaks.Empty()) {
    if (FWindowStops) FWindow->StopMap = nullptr;
    return true;
  }
  dev::CResourceData* const ip = FIPRegister;
  if (!FWindowStops || !ip || !ip->ReadValue || ip->BeforeRead) return false;
  // The low bits of the address as ReadIP gives it.
  const std::uint32_t mask =
      (ip->TotalBits >= 16 ? 0xFFFFu : (1u << ip->TotalBits) - 1) & (ip->Size >= 2 ? 0xFFFFu : 0xFFu);
  const std::uint32_t generation = FBreaks.Generation();  // before the walk: a later change is seen next time
  const std::int64_t stopTarget = target ? std::int64_t{FTargetAddress} : -1;
  if (generation != FStopGeneration || stopTarget != FStopTarget || mask != FStopMask) {
    // Made when first needed: a desktop of many processors, most without breakpoints,
    // would otherwise hold one for each.
    FStopMap.assign(StopMapSize, 0);
    const auto mark = [this, mask](std::uint32_t address) { FStopMap[address & mask] = 1; };
    FBreaks.ForEach(mark);
    if (target) mark(FTargetAddress);
    FStopGeneration = generation;
    FStopTarget = stopTarget;
    FStopMask = mask;
  }
  FWindow->StopAddress = ip->ReadValue;
  FWindow->StopWide = ip->Size >= 2 ? 1 : 0;
  FWindow->StopMask = mask;
  FWindow->StopMap = FStopMap.data();
  return true;
}

bool CProcessor::StepInWindow(bool resort) {
  CDevicesTree* const tree = FEngine;
  // WindowMayOpen without the stop map: the window's own runs look at none, so they go
  // only without breakpoints.
  if (!FWindow || !tree || !tree->GetWindowsAllowed() || (FUpdateAfterExecute && GetHasViews()) ||
      !FPolledLinks.Empty() || !FUpdateLibraries.empty())
    return false;
  if (FWindow->Closed.load(std::memory_order_acquire) != 0) FWindow->Closed.exchange(0, std::memory_order_acq_rel);
  if (!FBreaks.Empty()) return false;
  // Per-step views would need every step's update: only without them may StepPaired go on.
  FStepSegment = FUpdateAfterExecute ? ~0u : tree->GetSegment();
  FStepMode = smBatch;
  FLastRunNumber.store(tree->GetRunNumber(), std::memory_order_relaxed);
  const double until = tree->GetStepUntil();
  FWindow->Until = until;
  FProcessor->BeforeExecute = static_cast<cpu::IBeforeExecute*>(this);  // the model looks at its window only then
  if (FWindowStops) FWindow->Untimed = 0;
  FWindow->Runner->RunWindow();
  if (FBeforeExecuteCount == 0) FProcessor->BeforeExecute = nullptr;
  FWindow->Until = -std::numeric_limits<double>::infinity();
  // As the hook after the last instruction: the re-sort once the time reached the others'.
  if (resort && !(Time < until)) tree->GetHeap()->Reheap();
  return true;
}

bool CProcessor::StepModeStops(unsigned kind) {
  switch (FStepMode) {
    case smStopNext: return true;
    case smBatch:
      // Going on is what the catch-up would do next: step this processor again.
      return !FEngine->MayContinueStep(this);
    case smRun: return FGranularity == sgTarget && ReadIP() == FTargetAddress;
    case smStep: return StopPoint();
    default:
      if (kind == cpu::KindCall || kind == cpu::KindInterrupt)
        ++FCallDepth;
      else if (kind == cpu::KindReturn || kind == cpu::KindReturnInterrupt)
        --FCallDepth;
      if (FCallDepth <= 0) {
        if (StopPoint()) return true;
        FCallDepth = FDepthReload;
      }
      return false;
  }
}

// The breakpoint stage for an address with break items (entry), or for a processor with
// per-step libraries (entry null: looked up here).
bool CProcessor::CheckBreakpoints(CBreakTable::CEntry entry) {
  CDevicesTree* const tree = FEngine;
  const std::uint32_t run = tree ? tree->GetRunNumber() : 0;
  if (!entry) {
    for (IOutsideLibrary* lib : FUpdateLibraries) lib->UpdateViews();
    if (FBreaks.Empty()) {
      FLastRunNumber.store(run, std::memory_order_relaxed);
      ProcessLinks();
      return false;
    }
    entry = FBreaks.Find(ReadIP(), FCursor);
  }
  bool stop = false;
  if (entry) {
    const dbg::CLineInfo* line = *entry;
    const std::uint32_t count = line ? line->BreakCount : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      dbg::CBreakInfo& b = line->Breaks[i];
      const std::uint32_t flags = b.Flags;
      if (BreakStateOf(flags) != bsActive) continue;
      if (const CCompareType c = BreakConditionOf(flags); c != CCompareType::ctNone) {
        const dbg::CValueInfo* v = b.Condition;
        if (!v || v->ValueBytes > FBuffer1.size()) continue;
        std::memset(FBuffer1.data(), 0, v->ValueBytes);
        if (!ReadValue(v, FBuffer1.data())) continue;
        if (!CompareValues(FBuffer1.data(), b.ConditionData, b.ConditionData ? b.ConditionSize : 0, v->TotalBits,
                           (flags & BreakSignedCondition) != 0, c))
          continue;
      }
      if (b.PassCounter != b.PassCount) {
        ++b.PassCounter;
        continue;
      }
      if (b.PassCounter) b.PassCounter = 0;  // the plain breakpoints share one item: no needless write
      switch (BreakActionOf(flags)) {
        case baStop: stop = true; break;
        case baUpdate:
          if (tree)
            tree->Execute([this] { ThreadUpdateViews(); });
          else
            ThreadUpdateViews();
          break;
        case baSet: {
          const dbg::CValueInfo* v = b.Action;
          if (!v || v->ValueBytes > FBuffer2.size()) break;
          // The data is extended with zeros when it is shorter than the value.
          std::memset(FBuffer2.data(), 0, v->ValueBytes);
          if (b.ActionData) std::memcpy(FBuffer2.data(), b.ActionData, std::min(b.ActionSize, v->ValueBytes));
          WriteValue(v, FBuffer2.data());
          break;
        }
        case baVerify: {
          const dbg::CValueInfo* v = b.Action;
          bool good = false;
          if (v && v->ValueBytes <= FBuffer2.size()) {
            std::memset(FBuffer2.data(), 0, v->ValueBytes);
            good = ReadValue(v, FBuffer2.data()) &&
                   CompareValues(FBuffer2.data(), b.ActionData, b.ActionData ? b.ActionSize : 0, v->TotalBits,
                                 (flags & BreakSignedVerify) != 0, BreakVerifyOf(flags));
          }
          if (!good) {
            BadVerify();
            stop = true;
          }
          break;
        }
        case baError:
          BadVerify();
          stop = true;
          break;
        default: break;
      }
    }
  }
  if (run != FLastRunNumber.load(std::memory_order_relaxed)) {
    FLastRunNumber.store(run, std::memory_order_relaxed);
    ProcessLinks();
    return false;
  }
  if (!stop) {
    ProcessLinks();
    return false;
  }
  if (tree) tree->Stopped(this);
  return true;
}

void CProcessor::BadVerify() {
  IEngineDebugger* d = Debugger();
  if (!d) return;
  if (d->GetTesting()) {
    d->SetVerifyFailed();
    return;
  }
  const std::string text = d->GetMessage(emApplication, CProjectTexts::amCheckPointFailed);
  d->GetMainQueue().Call([d, text] { d->ShowWarning(text); });
}

// ---------------------------------------------------------------- views and handlers

bool CProcessor::AddIPHandler(IHostedView* view, CHideCallback hide, CShowCallback show) {
  if (FIPHandlers.empty()) {
    FLastIPSegment = 0;
    FLastIP = ReadIP();
  }
  FIPHandlers.insert(FIPHandlers.begin(), CIPHandlerInfo{view, std::move(hide), std::move(show)});
  return FIPHandlers.front().Show ? FIPHandlers.front().Show(FCodeMemory, FLastIPSegment, FLastIP) : false;
}

void CProcessor::RemoveIPHandler(IHostedView* view) {
  auto i =
      std::find_if(FIPHandlers.begin(), FIPHandlers.end(), [&](const CIPHandlerInfo& h) { return h.View == view; });
  if (i != FIPHandlers.end()) FIPHandlers.erase(i);
}

void CProcessor::HideIPSelections() {
  for (CIPHandlerInfo& h : std::vector<CIPHandlerInfo>(FIPHandlers))
    if (h.Hide) h.Hide(FCodeMemory, FLastIPSegment, FLastIP);
}

void CProcessor::UpdateIPHandlersIfNeed() {
  if (!FIPRegister) return;
  const std::uint32_t ip = ReadIP();
  if (ip == FLastIP && FLastIPSegment == 0) return;
  FLastIPSegment = 0;
  FLastIP = ip;
  for (CIPHandlerInfo& h : std::vector<CIPHandlerInfo>(FIPHandlers)) {
    const bool r = h.Show ? h.Show(FCodeMemory, 0, ip) : true;
    if (h.View) h.View->SetRedraw(h.View->GetRedraw() && r);
  }
  if (FCompanion) FCompanion->IPChanged(FCodeMemory);
}

bool CProcessor::GetCurrentIP(unsigned* segment, unsigned* address) {
  if (FActiveControls.empty() || !FActiveControls.front().Position) return false;
  return FActiveControls.front().Position(nullptr, segment, address);
}

void CProcessor::SetActiveControl(IHostedView* view, CPositionCallback position, bool isSource) {
  auto i = std::find_if(FActiveControls.begin(), FActiveControls.end(),
                        [&](const CActiveInfo& a) { return a.View == view; });
  if (i != FActiveControls.end())
    MoveToFront(FActiveControls, i);
  else
    FActiveControls.insert(FActiveControls.begin(), CActiveInfo{view, std::move(position), isSource});
  FActiveControls.front().IsSource = isSource;
  FActiveIsSource = isSource;
}

void CProcessor::SetSource(IHostedView* view, bool isSource) {
  auto i = std::find_if(FActiveControls.begin(), FActiveControls.end(),
                        [&](const CActiveInfo& a) { return a.View == view; });
  if (i == FActiveControls.end()) return;
  i->IsSource = isSource;
  if (i == FActiveControls.begin()) FActiveIsSource = isSource;
}

void CProcessor::RemoveActiveControl(IHostedView* view) {
  auto i = std::find_if(FActiveControls.begin(), FActiveControls.end(),
                        [&](const CActiveInfo& a) { return a.View == view; });
  if (i != FActiveControls.end()) FActiveControls.erase(i);
}

void CProcessor::AddToBreakList(IHostedView* view, CBreakCallback callback) {
  FBreakHandlers.insert(FBreakHandlers.begin(), CBreakHandlerInfo{view, std::move(callback)});
}

void CProcessor::RemoveFromBreakList(IHostedView* view) {
  auto i = std::find_if(FBreakHandlers.begin(), FBreakHandlers.end(),
                        [&](const CBreakHandlerInfo& h) { return h.View == view; });
  if (i != FBreakHandlers.end()) FBreakHandlers.erase(i);
}

IHostedView* CProcessor::GetDisAsmView() const {
  for (IHostedView* v : FViews)
    if (v->GetClassName() == "CDisAsmView") return v;
  return nullptr;
}

std::string CProcessor::GetEmptyText(unsigned* length) {
  if (length) ++*length;
  return {};
}

bool CProcessor::GetSourceMode() { return FActiveIsSource && FCompanion && FCompanion->GetLineInfo(); }

// ---------------------------------------------------------------- breakpoints

dbg::CLineInfo** CProcessor::PlainBreak() {
  static dbg::CBreakInfo item{5, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0};
  static dbg::CLineInfo line{0, 0, 0, nullptr, 1, &item, 0, nullptr};
  static dbg::CLineInfo* handle = &line;
  return &handle;
}

void CProcessor::CollectRetired() {
  CDevicesTree* tree = GetEngine();
  if (!tree || !tree->GetNeedSynchronize()) FBreaks.FreeRetired();
}

void CProcessor::NotifyBreakHandlers(unsigned segment, unsigned address) {
  for (CBreakHandlerInfo& h : std::vector<CBreakHandlerInfo>(FBreakHandlers))
    if (h.Callback) h.Callback(FCodeMemory, segment, address);
}

bool CProcessor::AddBreak(unsigned segment, unsigned address, dbg::CLineInfo** entry) {
  CollectRetired();
  if (FBreaks.Find(address)) return false;
  if (FProcessor->Processor->SetBreakpoint(segment, address) != S_OK) return false;
  if (FBreaks.Empty()) {
    CDevicesTree* tree = GetEngine();
    if (tree && tree->GetRunning()) FLastRunNumber.store(tree->GetRunNumber(), std::memory_order_relaxed);
    SetBeforeExecute();
  }
  FBreaks.Add(address, entry);
  if (FWindow) FWindow->Closed.store(1);  // a run in progress looks at the new breakpoint at once
  NotifyBreakHandlers(segment, address);
  return true;
}

bool CProcessor::SetBreakpoint(dev::CResourceData* memory, unsigned segment, unsigned address) {
  if (!memory || memory != FCodeMemory) return false;
  return AddBreak(segment, address, PlainBreak());
}

bool CProcessor::SetBreakpoint(dbg::CLineInfo** line) {
  if (!line || !*line || !FCodeMemory) return false;
  return AddBreak((*line)->Segment, (*line)->Address, line);
}

bool CProcessor::ReSetBreakpoint(dev::CResourceData* memory, unsigned segment, unsigned address) {
  if (!memory || memory != FCodeMemory || !FBreaks.Find(address)) return false;
  if (FProcessor->Processor->ReSetBreakpoint(segment, address) != S_OK) return false;
  FBreaks.Remove(address);
  if (FBreaks.Empty()) ReSetBeforeExecute();
  CollectRetired();
  NotifyBreakHandlers(segment, address);
  return true;
}

bool CProcessor::ReSetBreakpoints(dev::CResourceData* memory, unsigned segment, unsigned address) {
  if (!memory || memory != FCodeMemory) return false;
  CBreakTable::CEntry entry = FBreaks.Find(address);
  if (!entry) return false;
  if (entry == PlainBreak()) return ReSetBreakpoint(memory, segment, address);
  return FCompanion && FCompanion->ReSetBreakpoints(entry);
}

bool CProcessor::IsBreakpoint(dev::CResourceData* memory, unsigned, unsigned address) const {
  return memory && memory == FCodeMemory && FBreaks.Find(address) != nullptr;
}

bool CProcessor::IsStopBreak(const dbg::CLineInfo* line) {
  if (!line) return false;
  for (std::uint32_t i = 0; i < line->BreakCount; ++i)
    if ((line->Breaks[i].Flags & 0x7FC) == 4) return true;
  return false;
}

// ---------------------------------------------------------------- outside libraries

void CProcessor::AddToDevicesList(IOutsideLibrary* library) { FLibraries.insert(FLibraries.begin(), library); }

void CProcessor::RemoveFromDevicesList(IOutsideLibrary* library) {
  auto i = std::find(FLibraries.begin(), FLibraries.end(), library);
  if (i != FLibraries.end()) FLibraries.erase(i);
  // A detached library's callbacks must not be called any more.
  RemoveNotifyRecords(library, 0, true);
}

bool CProcessor::AddNotifyRecord(bool write, dev::CResourceData* resource, unsigned first, unsigned count,
                                 IOutsideLibrary* library, int tag, int resourceId, unsigned deviceFirst,
                                 unsigned deviceWidth, CAccessHandler callback) {
  if (!resource || !callback || count == 0 || resource->Width == 0 || first < resource->BaseIndex ||
      std::uint64_t(first - resource->BaseIndex) + count > resource->Count)
    return false;
  const auto* storage = static_cast<const std::uint8_t*>(write ? resource->WriteValue : resource->ReadValue);
  if (!storage) return false;
  const std::uint64_t bytes = dev::ElementBytes(resource->Width);
  CCriticalSectionGuard pause(GetEngine());
  CConnectsBase& sink =
      write ? static_cast<CConnectsBase&>(GetWriteConnects()) : static_cast<CConnectsBase&>(GetReadConnects());
  CConnectsData& d = sink.AddHandler(storage + (first - resource->BaseIndex) * bytes, std::uint32_t(count * bytes));
  d.Object = resource;
  d.FirstElement = first;
  d.StorageBase = storage;
  d.CallbackData = tag;
  d.ExtraArgument = resourceId;
  d.IndexBase = deviceFirst;
  d.UnitWidth = deviceWidth ? deviceWidth : resource->Width;
  d.Callback = callback;
  d.Library = library;
  d.Tag = tag;
  sink.Index().Settle();  // while paused, not on the worker's first lookup
  int& records = write ? FAfterWriteRecords : FBeforeReadRecords;
  if (records++ == 0) {
    if (write)
      SetAfterWrite();
    else
      SetBeforeRead();
  }
  return true;
}

bool CProcessor::AddToAfterWriteList(dev::CResourceData* resource, unsigned first, unsigned count,
                                     IOutsideLibrary* library, int tag, int resourceId, unsigned deviceFirst,
                                     unsigned deviceWidth, CAccessHandler callback) {
  return AddNotifyRecord(true, resource, first, count, library, tag, resourceId, deviceFirst, deviceWidth, callback);
}

bool CProcessor::AddToBeforeReadList(dev::CResourceData* resource, unsigned first, unsigned count,
                                     IOutsideLibrary* library, int tag, int resourceId, unsigned deviceFirst,
                                     unsigned deviceWidth, CAccessHandler callback) {
  return AddNotifyRecord(false, resource, first, count, library, tag, resourceId, deviceFirst, deviceWidth, callback);
}

void CProcessor::RemoveFromNotifyList(IOutsideLibrary* library, int tag) { RemoveNotifyRecords(library, tag, false); }

void CProcessor::RemoveNotifyRecords(IOutsideLibrary* library, int tag, bool anyTag) {
  if (FAfterWriteRecords == 0 && FBeforeReadRecords == 0) return;
  CCriticalSectionGuard pause(GetEngine());
  const int written = int(GetWriteConnects().Index().RemoveHandlerEntries(library, tag, anyTag));
  const int read = int(GetReadConnects().Index().RemoveHandlerEntries(library, tag, anyTag));
  if (written && (FAfterWriteRecords -= written) <= 0) {
    FAfterWriteRecords = 0;
    ReSetAfterWrite();
  }
  if (read && (FBeforeReadRecords -= read) <= 0) {
    FBeforeReadRecords = 0;
    ReSetBeforeRead();
  }
}

void CProcessor::AddToUpdateList(IOutsideLibrary* library) {
  if (FUpdateLibraries.empty()) SetBeforeExecute();
  FUpdateLibraries.insert(FUpdateLibraries.begin(), library);
}

void CProcessor::RemoveFromUpdateList(IOutsideLibrary* library) {
  auto i = std::find(FUpdateLibraries.begin(), FUpdateLibraries.end(), library);
  if (i == FUpdateLibraries.end()) return;
  FUpdateLibraries.erase(i);
  if (FUpdateLibraries.empty()) ReSetBeforeExecute();
}

void CProcessor::GetDeviceWindowsList(CStrings& list) {
  list.BeginUpdate();
  list.Clear();
  for (IOutsideLibrary* lib : FLibraries) lib->MakeDeviceWindowsList(list);
  list.EndUpdate();
}
