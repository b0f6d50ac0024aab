#include "debugger/devicestree.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_set>

#include "debugger/taskqueue.h"
#include "devicehost/manager.h"

namespace {

// The seven priority levels as nice values of a thread (idle .. time critical).
constexpr int kNice[7] = {19, 10, 5, 0, -5, -10, -20};

int ClampIndex(int i) { return i < 0 ? 0 : (i > 6 ? 6 : i); }

// Best effort: an unprivileged process may lower a thread's priority but not raise it.
void SetThreadNice(pid_t tid, int nice) { setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice); }

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace

// ---------------------------------------------------------------- single list

void CDevicesListAsSingle::Build(int) { FParticipant = FTree->GetDebugged(); }

void CDevicesListAsSingle::Renormalise() {
  if (FParticipant) FParticipant->Time = 0;
}

void CDevicesListAsSingle::ClearHooks() {
  if (FParticipant) FParticipant->GetProcessorData()->BeforeExecute = nullptr;
}

void CDevicesListAsSingle::UpdateIPHandlers() {
  if (FParticipant) FParticipant->UpdateIPHandlers();
}

void CDevicesListAsSingle::ForceUpdateViews() {
  if (FParticipant) FParticipant->ForceUpdateViews();
}

// ---------------------------------------------------------------- heap

void CDevicesListAsHeap::Build(int count) {
  FHeap.clear();
  FHeap.reserve(static_cast<std::size_t>(count));
  CProcessor* debugged = FTree->GetDebugged();
  FHeap.push_back({debugged, debugged});
  CDevicesManager* manager = FTree->GetDebugger()->GetDevicesManager();
  manager->ForEachProcessor([&](CProcessorBase& p) {
    if (&p == debugged) return;
    auto* host = dynamic_cast<CProcessor*>(&p);
    if (host) FHeap.push_back({host, host});
  });
  manager->ForEachDevice([&](CDevice& d) {
    if (!d.IsProcessor() && d.GetExecutable()) FHeap.push_back({&d, nullptr});
  });
  // Sift each entry up; equal times keep their order, so the debugged processor stays on
  // top when all times are equal.
  for (std::size_t i = 1; i < FHeap.size(); ++i) {
    std::size_t k = i;
    while (k > 0) {
      const std::size_t parent = (k - 1) / 2;
      if (!(FHeap[parent].Device->Time > FHeap[k].Device->Time)) break;
      std::swap(FHeap[parent], FHeap[k]);
      k = parent;
    }
  }
}

void CDevicesListAsHeap::Renormalise() {
  const double t = FHeap.front().Device->Time;
  for (CParticipant& p : FHeap) p.Device->Time -= t;
}

void CDevicesListAsHeap::ClearHooks() {
  for (CParticipant& p : FHeap)
    if (p.Device->GetProcessorData()) p.Device->GetProcessorData()->BeforeExecute = nullptr;
}

void CDevicesListAsHeap::UpdateIPHandlers() {
  for (CParticipant& p : FHeap)
    if (p.Device->GetData()->Execute) p.Device->UpdateIPHandlers();
}

void CDevicesListAsHeap::ForceUpdateViews() {
  for (CParticipant& p : FHeap) p.Device->ForceUpdateViews();
}

// ---------------------------------------------------------------- thread

CDevicesTree::CDevicesTree(IEngineDebugger* debugger)
    : FDebugger(debugger),
      FSingle(std::make_unique<CDevicesListAsSingle>(this)),
      FHeap(std::make_unique<CDevicesListAsHeap>(this)) {
  FThread = std::thread([this] { Body(); });
}

CDevicesTree::~CDevicesTree() {
  StopAll();
  if (FThread.joinable()) FThread.join();
}

void CDevicesTree::Body() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FGateMutex);
      FGate.wait(lock, [&] { return FGo || FTerminated; });
      if (FTerminated) return;
      FGo = false;
    }
    const int priority = FExecutePriority.load();
    if (priority != FAppliedExecutePriority) {
      FAppliedExecutePriority = priority;
      SetThreadNice(CurrentTid(), kNice[priority]);
    }
    ++FSegment;
    if (SimulateToCurrent()) {
      if (FRunKind == 1)
        FModel->Trace();
      else
        FModel->Run();
    }
    FRunning.store(false);
    Execute([this] { ThreadStop(); });
    {
      std::lock_guard<std::mutex> lock(FGateMutex);
      FSuspended.store(true);
    }
    Queue().Wake();
  }
}

void CDevicesTree::Resume() {
  {
    std::lock_guard<std::mutex> lock(FGateMutex);
    FSuspended.store(false);
    FGo = true;
  }
  FGate.notify_all();
}

// The run's counted installation of the hook: a stepping run always needs it, a free run
// only when other participants are scheduled. Taken and released on the main thread so
// that the count never changes on two threads at once.
void CDevicesTree::TakeRunHook() {
  if (FRunHook || !FDebugged) return;
  if (FRunKind == 1 || GetHeapActive()) {
    FDebugged->SetBeforeExecute();
    FRunHook = true;
  }
}

void CDevicesTree::ReleaseRunHook() {
  if (!FRunHook) return;
  FRunHook = false;
  if (FDebugged) FDebugged->ReSetBeforeExecute();
}

void CDevicesTree::ApplyMainPriority(bool running) {
  // The main thread is only ever raised: lowering it could not be undone without privileges.
  const int nice = running ? kNice[FMainPriority] : 0;
  if (nice < 0 || !running) SetThreadNice(CurrentTid(), nice < 0 ? nice : 0);
}

// A run that has just ended hands its stop to the main thread before the worker suspends;
// a command given in that moment (Run pressed right after a load) waits for the hand-over
// instead of being lost. Inside a synchronous call of the worker it cannot wait.
bool CDevicesTree::ReadyForCommand() {
  if (FRunning.load()) return false;
  if (FSuspended.load()) return true;
  if (FTerminated || FSyncDepth > 0 || !Queue().IsMainThread()) return false;
  Queue().PumpUntil([this] { return FSuspended.load() || FRunning.load(); });
  return FSuspended.load() && !FRunning.load();
}

void CDevicesTree::Command(int (CProcessor::*setter)()) {
  if (!ReadyForCommand()) return;
  if (!ScheduleValid()) DoBuild();
  if (!FDebugged || !FActive) return;
  FRunKind = (FDebugged->*setter)();
  if (FRunKind != 0) Start();
}

void CDevicesTree::RunTo(unsigned segment, unsigned address) {
  if (!ReadyForCommand()) return;
  if (!ScheduleValid()) DoBuild();
  if (!FDebugged || !FActive) return;
  FRunKind = FDebugged->RunTo(segment, address);
  if (FRunKind != 0) Start();
}

void CDevicesTree::Start() {
  if (FTerminated || !FDebugged || !FActive) return;
  FRunning.store(true);
  FDebugger->SetRunStatus();
  FStopFlag.store(false);
  FUpdateAtStop = true;
  FShown = FDebugged;
  FRunNumber.fetch_add(1);
  Queue().Pump();
  TakeRunHook();
  ApplyMainPriority(true);
  Resume();
}

// A processor being caught up may be inside a long run window, which looks only at its own
// model's stop flag: every window ends at its next instruction.
void CDevicesTree::CloseRunWindows() {
  if (CDevicesManager* m = FDebugger ? FDebugger->GetDevicesManager() : nullptr)
    m->ForEachProcessor([](CProcessorBase& p) {
      if (auto* c = dynamic_cast<CProcessor*>(&p)) c->CloseWindow();
    });
}

bool CDevicesTree::Stop() {
  if (!FRunning.load()) return true;
  CloseRunWindows();
  if (FModel && FModel->Stop() == S_OK) {
    FStopFlag.store(true);
    return true;
  }
  return false;
}

bool CDevicesTree::Reset() {
  FUpdateAtStop = false;
  Stop();
  WaitForStop();
  return true;
}

void CDevicesTree::StopAll() {
  if (!FThread.joinable()) return;
  if (FRunning.load()) {
    if (FActive) FActive->ClearHooks();
    Stop();
  }
  if (Queue().IsMainThread()) Queue().PumpUntil([this] { return FSuspended.load(); });
  {
    std::lock_guard<std::mutex> lock(FGateMutex);
    FTerminated = true;
  }
  FGate.notify_all();
  FThread.join();
  ReleaseRunHook();
  ApplyMainPriority(false);
}

bool CDevicesTree::WaitForStop() {
  if (FSuspended.load() || FTerminated) return true;
  // A model's run clears its stop request as it starts, and a run window opened just after
  // the stop closed the windows is a new one, so a stop asked for just before either is
  // lost: ask again while waiting for it.
  while (!Queue().PumpUntil([this] { return FSuspended.load(); }, std::chrono::milliseconds(20)))
    if (FStopFlag.load() && FModel) {
      CloseRunWindows();
      FModel->Stop();
    }
  return !FStopFlag.load();
}

bool CDevicesTree::WaitForStop(unsigned milliseconds) {
  if (FSuspended.load() || FTerminated) return true;
  const auto start = std::chrono::steady_clock::now();
  bool timedOut = false;
  for (;;) {
    if (Queue().PumpUntil([this] { return FSuspended.load(); }, std::chrono::milliseconds(10))) break;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > std::chrono::milliseconds(milliseconds) && !FStopFlag.load()) {
      Stop();
      timedOut = true;
    } else if (FStopFlag.load() && FModel) {
      CloseRunWindows();  // asked again: see WaitForStop()
      FModel->Stop();
    }
  }
  return !timedOut;
}

void CDevicesTree::ThreadStop() {
  ReleaseRunHook();
  ApplyMainPriority(false);
  if (FPausedRun) return;  // the last resume continues the run
  Queue().Pump();
  // What the run left for a refresh is drawn by the update below (the devices that asked
  // keep their update flag, so their own views are drawn too).
  if (FViewsWanted.exchange(false))
    if (CDevicesManager* manager = FDebugger->GetDevicesManager())
      manager->ForEachDevice([](CDevice& d) { d.TakeViewsWanted(); });
  if (FUpdateAtStop) ForceUpdateViews();
  FDebugger->SetReadyStatus();
}

bool CDevicesTree::EnterCriticalSection() {
  // The worker already owns the models; a pause asked from it has nothing to wait for.
  if (!Queue().IsMainThread()) return true;
  if (++FPauseCount != 1) return true;
  if (FSyncDepth > 0) {
    // Inside a synchronous call of the worker: it waits for this call and touches no
    // model until the call returns, so waiting for its suspension would never end.
    FPausedRun = false;
    return true;
  }
  FPausedRun = FRunning.load();
  if (FPausedRun) CloseRunWindows();
  if (FPausedRun && FModel && FModel->Stop() == S_OK) FStopFlag.store(true);
  WaitForStop();
  return true;
}

void CDevicesTree::LeaveCriticalSection() {
  if (!Queue().IsMainThread()) return;
  if (FPauseCount <= 0 || --FPauseCount != 0) return;
  if (!FPausedRun) return;
  FPausedRun = false;
  if (!ScheduleValid()) {
    // A participant went during the pause: the interrupted run ends here.
    DoBuild();
    FDebugger->SetReadyStatus();
    return;
  }
  if (FTerminated || !FDebugged || !FActive) return;
  FRunning.store(true);
  FStopFlag.store(false);
  Queue().Pump();
  TakeRunHook();
  ApplyMainPriority(true);
  Resume();
}

void CDevicesTree::Execute(const std::function<void()>& method) {
  if (Queue().IsMainThread()) {
    method();
    return;
  }
  Queue().Call([this, &method] {
    struct CDepth {
      int& D;
      explicit CDepth(int& d) : D(d) { ++D; }
      ~CDepth() { --D; }
    } depth(FSyncDepth);
    method();
  });
}

bool CDevicesTree::DeferViewUpdate(CDevice& device) {
  if (!FDeferViews.load(std::memory_order_relaxed) || Queue().IsMainThread()) return false;
  device.MarkViewsWanted();
  if (!FViewsWanted.load(std::memory_order_relaxed)) FViewsWanted.store(true, std::memory_order_relaxed);
  return true;
}

void CDevicesTree::RefreshViews(bool processors) {
  // Inside a pause or a synchronous call the worker stands still and whoever holds it
  // draws; the stop notice draws everything anyway.
  if (!FRunning.load() || FPauseCount > 0 || FSyncDepth > 0 || !Queue().IsMainThread()) return;
  CDevicesManager* manager = FDebugger->GetDevicesManager();
  if (!manager) return;
  bool libraries = false;
  manager->ForEachProcessor([&libraries](CProcessorBase& p) {
    if (auto* c = dynamic_cast<CProcessor*>(&p)) libraries = libraries || c->HasLibraryViews();
  });
  const bool wanted = FViewsWanted.exchange(false);
  if (!wanted && !processors && !libraries) return;
  CCriticalSectionGuard pause(this);
  if (libraries)
    manager->ForEachProcessor([](CProcessorBase& p) {
      if (auto* c = dynamic_cast<CProcessor*>(&p)) c->UpdateLibraryViews();
    });
  if (wanted)
    manager->ForEachDevice([](CDevice& d) {
      if (d.TakeViewsWanted()) d.FullUpdateViews();
    });
  // The resource views only: the instruction-pointer marks and the source windows follow
  // the program when it stops, not while it runs.
  if (processors) manager->ForEachProcessor([](CProcessorBase& p) { p.CDevice::ForceUpdateViews(); });
}

void CDevicesTree::Build() {
  CCriticalSectionGuard guard(this);
  DoBuild();
}

bool CDevicesTree::ScheduleValid() {
  CDevicesManager* manager = FDebugger->GetDevicesManager();
  if (!FActive) return true;
  if (!manager) return false;
  std::unordered_set<const CDevice*> alive;
  manager->ForEachDevice([&](CDevice& d) { alive.insert(&d); });
  if (!FDebugged || !alive.count(FDebugged)) return false;
  if (FHeapActive)
    for (const CParticipant& p : FHeap->Entries())
      if (!alive.count(p.Device)) return false;
  for (const CDevice* d : FNonScheduled)
    if (!alive.count(d)) return false;
  return true;
}

void CDevicesTree::DoBuild() {
  CDevicesManager* manager = FDebugger->GetDevicesManager();
  FNonScheduled.clear();
  FDebugged = manager ? dynamic_cast<CProcessor*>(manager->GetProcessor(manager->CurrentProcessor)) : nullptr;
  FModel = FDebugged ? FDebugged->GetProcessorData()->Processor : nullptr;
  FShown = FDebugged;
  FPairDevice = nullptr;
  FRunNumber.store(0);
  if (!manager || !FDebugged) {
    FActive = nullptr;
    FHeapActive = false;
    return;
  }
  int count = 0;
  manager->ForEachProcessor([&](CProcessorBase& p) {
    p.Prepare();
    ++count;
  });
  manager->ForEachDevice([&](CDevice& d) {
    if (d.IsProcessor()) return;
    d.Prepare();
    if (d.GetExecutable())
      ++count;
    else
      FNonScheduled.push_back(&d);
  });
  FActive = count == 1 ? static_cast<CDevicesList*>(FSingle.get()) : FHeap.get();
  FHeapActive = FActive == FHeap.get();
  FActive->Build(count);
}

void CDevicesTree::UpdateIPHandlers() {
  if (FActive) FActive->UpdateIPHandlers();
}

void CDevicesTree::ForceUpdateViews() {
  if (FActive) FActive->ForceUpdateViews();
  for (CDevice* d : FNonScheduled) d->ForceUpdateViews();
  if (FDebugger->GetOpenSources() && FShown && FShown->GetCompanion()) FShown->GetCompanion()->ShowCurrent();
}

void CDevicesTree::UpdatePriority(int mainIndex, int executeIndex) {
  FMainPriority = ClampIndex(mainIndex);
  FExecutePriority.store(ClampIndex(executeIndex));
}

void CDevicesTree::Stopped(CProcessor* p) {
  FStopFlag.store(true);
  FShown = p;
  if (p != FDebugged && FModel) FModel->Stop();
}

// The usual switch takes turns between the debugged processor and the earliest other one,
// a processor stepped through its run window up to the debugged one's time while all the
// others are later still. The re-sort before that step would swap the two and the one
// after it would swap them back: when the times show that it comes to that, the step is
// made without touching the schedule. Any other case (a third participant due, a tie with
// one, a step that ended early) takes the general way from the same state.

// The kept pair's step went past the times that keep the two where they stand: what the
// two re-sorts would have made of it, then the general catch-up.
bool CDevicesTree::PairLeft(double reached, double t) {
  FPairDevice = nullptr;
  std::swap(FHeap->FHeap[0], FHeap->FHeap[FPairIndex]);
  if (!(reached < t)) FHeap->Reheap();
  return SimulateToCurrent();
}

// The kept pair's other one is a device: stepped as the catch-up would step it on top, up
// to the debugged processor's time. One that asked to be executed again at once and was
// stopped is left where the catch-up would have left it: on top, the debugged processor
// where it sank.
bool CDevicesTree::PairDeviceStep(double t) {
  CDevice& d = *FPairDevice;
  if (!(d.GetData()->Execute || (d.GetUpdateAfterExecute() && d.GetHasViews()))) {
    StepPassive(d, t);
  } else if (!StepDevice(d, t)) {
    FPairDevice = nullptr;
    std::swap(FHeap->FHeap[0], FHeap->FHeap[FPairIndex]);
    return false;
  }
  return PairStepped(t);
}

// The general switch: the re-sort and the catch-up. Reached only with the shortcuts on the
// heap and no pair kept, so the catch-up goes straight to SimulateOnHeap.
bool CDevicesTree::Resort() {
  switch (FHeap->FHeap.size()) {
    case 2: return SimulateOnHeapOf<2>(true);
    case 3: return SimulateOnHeapOf<3>(true);
    case 4: return SimulateOnHeapOf<4>(true);
    default: return SimulateOnHeapOf<0>(true);
  }
}

bool CDevicesTree::CatchUpFull() {
  constexpr double never = std::numeric_limits<double>::infinity();
  CDevicesListAsHeap& heap = *FHeap;
  std::vector<CParticipant>& e = heap.FHeap;
  const std::size_t n = e.size();
  if (!FSwitchEveryInstruction && n >= 2 && e[0].Processor == FDebugged) {
    const double t = e[0].Device->Time;
    // The child the re-sort would take (the right one on equal times), its sibling's time
    // and the earliest time below it.
    std::size_t q = 1;
    double sibling = never;
    if (n > 2) {
      const double left = e[1].Device->Time, right = e[2].Device->Time;
      if (right <= left) {
        q = 2;
        sibling = left;
      } else {
        sibling = right;
      }
    }
    const CParticipant other = e[q];
    const std::size_t c = 2 * q + 1;
    const double below =
        c >= n ? never : (c + 1 >= n ? e[c].Device->Time : std::min(e[c].Device->Time, e[c + 1].Device->Time));
    // Sinking, the debugged processor would stop at q: the sibling and q's children are
    // later. The other one, on top then, would be stepped up to the debugged one's time.
    if (other.Device->Time <= t && t < sibling && t < below && t < RenormaliseLimit &&
        !FStopFlag.load(std::memory_order_relaxed)) {
      FFreeUntil = -never;
      FStepUntil = t;  // the earliest of the others once the two changed places
      bool stepped = true;
      if (other.Processor && other.Device->GetData()->Execute) {
        stepped = StepOther(other.Processor, false);
      } else {
        CDevice& d = *other.Device;
        if (!(d.GetData()->Execute || (d.GetUpdateAfterExecute() && d.GetHasViews()))) {
          StepPassive(d, t);
        } else if (!StepDevice(d, t)) {
          std::swap(e[0], e[q]);  // where the catch-up would have left the two
          return false;
        }
      }
      if (stepped) {
        const double reached = other.Device->Time;
        if (!(reached < t) && reached < below) {
          // Sorted back, the two would stand where they stand now.
          if (FStopFlag.load(std::memory_order_relaxed)) return false;
          FFreeUntil = std::min(heap.NextTime(), RenormaliseLimit);
          FPairDevice = other.Device;
          FPairProcessor = other.Processor && other.Device->GetData()->Execute ? other.Processor : nullptr;
          FPairIndex = q;
          FPairBound = std::min(sibling, RenormaliseLimit);
          FPairBelow = below;
          return true;
        }
        // What the two re-sorts would have made of it, then the general catch-up.
        std::swap(e[0], e[q]);
        if (!(reached < t)) heap.Reheap();
        return SimulateToCurrent();
      }
    }
  }
  heap.Reheap();
  return SimulateToCurrent();
}

bool CDevicesTree::SimulateToCurrent() {
  CDevicesList* list = FActive;
  const bool shortcuts = FHeapActive && !FSwitchEveryInstruction;
  FFreeUntil = FStepUntil = -std::numeric_limits<double>::infinity();
  FPairDevice = nullptr;  // the heap changes from here on
  if (shortcuts) return SimulateOnHeap();
  while (!FStopFlag.load(std::memory_order_relaxed)) {
    CParticipant p = FHeapActive ? FHeap->Top() : list->Top();  // the heap's own Top needs no indirect call
    if (p.Device->Time >= RenormaliseLimit) list->Renormalise();
    // Without the shortcuts every step ends where the top participant's own step ends.
    switch (StepTop(p, -std::numeric_limits<double>::infinity())) {
      case CTopStep::Debugged: return true;
      case CTopStep::Failed: return false;
      case CTopStep::Device:
        if (FHeapActive) FHeap->Reheap();  // the single list has nothing to re-sort
        break;
      case CTopStep::Processor: break;
    }
  }
  return false;
}

// SimulateToCurrent on the heap with the shortcuts: the same steps, the heap's entries
// reached through locals. The usual desktops have a few participants: their heaps get
// loops of a constant size, unrolled.
bool CDevicesTree::SimulateOnHeap() {
  switch (FHeap->FHeap.size()) {
    case 2: return SimulateOnHeapOf<2>(false);
    case 3: return SimulateOnHeapOf<3>(false);
    case 4: return SimulateOnHeapOf<4>(false);
    default: return SimulateOnHeapOf<0>(false);
  }
}

template <std::size_t N>
bool CDevicesTree::SimulateOnHeapOf(bool sift) {
  CDevicesListAsHeap& heap = *FHeap;
  if (sift) {
    if constexpr (N != 0)
      CDevicesListAsHeap::SiftTopOf<N>(heap.FHeap.data());
    else
      CDevicesListAsHeap::SiftTop(heap.FHeap.data(), heap.FHeap.size());
    FFreeUntil = FStepUntil = -std::numeric_limits<double>::infinity();
  }
  for (;;) {
    if (FStopFlag.load(std::memory_order_relaxed)) return false;
    CParticipant* const h = heap.FHeap.data();
    const std::size_t size = heap.FHeap.size();
    if (N != 0 && size != N) [[unlikely]]
      return SimulateOnHeap();
    const std::size_t n = N != 0 ? N : size;
    const CParticipant p = h[0];
    if (p.Device->Time >= RenormaliseLimit) heap.Renormalise();
    // Until its time reaches the earliest of the others (or the renormalisation), the top
    // participant stays on top: stepping it again needs no re-sort.
    double next = h[1].Device->Time;
    if (n > 2) next = std::min(next, h[2].Device->Time);
    switch (StepTop<N>(p, std::min(next, RenormaliseLimit))) {
      case CTopStep::Debugged: KeepPair(n); return true;
      case CTopStep::Failed: return false;
      case CTopStep::Device: heap.ReheapOf<N>(); break;
      case CTopStep::Processor: break;
    }
  }
}
