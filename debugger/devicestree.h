// The simulation thread and its scheduler. All processor and device models run on one
// worker thread; each participant keeps its own simulated time (microseconds) and the
// worker advances whichever is earliest until the debugged processor is, then lets the
// debugged processor execute through its run operations. The schedule is a binary
// min-heap when several participants take part and a one-entry list otherwise.
//
// The main thread starts runs, stops them, and pauses the worker (counted) around every
// change it makes to models, links or the schedule. The worker reaches the main thread
// only through the synchronous call (the main-thread queue): the stop notice, animation
// frames, update actions and view updates.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "debugger/engine.h"
#include "debugger/processor.h"
#include "devicehost/services.h"

class CDevicesTree;

// One scheduled participant: a device, and its processor host when it is a processor.
struct CParticipant {
  CDevice* Device;
  CProcessor* Processor;
};

class CDevicesList {
 public:
  virtual ~CDevicesList() = default;
  virtual void Build(int count) = 0;
  virtual CParticipant Top() = 0;
  virtual void Renormalise() = 0;
  virtual void Reheap() = 0;
  virtual void ClearHooks() = 0;
  virtual void UpdateIPHandlers() = 0;
  virtual void ForceUpdateViews() = 0;
};

class CDevicesListAsSingle final : public CDevicesList {
 public:
  explicit CDevicesListAsSingle(CDevicesTree* tree) : FTree(tree) {}
  void Build(int count) override;
  CParticipant Top() override { return {FParticipant, FParticipant}; }
  void Renormalise() override;
  void Reheap() override {}
  void ClearHooks() override;
  void UpdateIPHandlers() override;
  void ForceUpdateViews() override;

 private:
  CDevicesTree* FTree;
  CProcessor* FParticipant = nullptr;
};

class CDevicesListAsHeap final : public CDevicesList {
 public:
  explicit CDevicesListAsHeap(CDevicesTree* tree) : FTree(tree) {}
  void Build(int count) override;
  CParticipant Top() override { return FHeap.front(); }
  void Renormalise() override;
  // Inline and reached through the final class on the hooks' path, so a switch between
  // participants costs no indirect call.
  void Reheap() override { SiftTop(FHeap.data(), FHeap.size()); }
  // The top sinks behind every child whose time is not later than its own; between two
  // children of equal time the right one is taken, so participants of equal time take turns.
  // The array and its size are passed in: the entries' pointers stored below could
  // otherwise alias the vector's own and force them to be read again, and a caller that
  // knows the size as a constant gets the loop unrolled.
  [[gnu::always_inline]] static void SiftTop(CParticipant* const h, const std::size_t n) {
    std::size_t i = 0;
    const CParticipant moving = h[0];
    const double t = moving.Device->Time;
    for (;;) {
      const std::size_t l = 2 * i + 1;
      if (l >= n) break;
      const std::size_t r = l + 1;
      std::size_t c = l;
      double ct = h[l].Device->Time;
      if (r < n) {
        const double rt = h[r].Device->Time;
        if (rt <= ct) {
          c = r;
          ct = rt;
        }
      }
      if (!(ct <= t)) break;
      h[i] = h[c];
      i = c;
    }
    h[i] = moving;
  }
  // SiftTop of a heap of N entries, from index I down: each level in line.
  template <std::size_t N, std::size_t I = 0>
  [[gnu::always_inline]] static void SiftTopOf(CParticipant* const h, const CParticipant& moving, const double t) {
    constexpr std::size_t l = 2 * I + 1;
    if constexpr (l >= N) {
      h[I] = moving;
    } else {
      std::size_t c = l;
      double ct = h[l].Device->Time;
      if constexpr (l + 1 < N) {
        const double rt = h[l + 1].Device->Time;
        if (rt <= ct) {
          c = l + 1;
          ct = rt;
        }
      }
      if (!(ct <= t)) {
        h[I] = moving;
        return;
      }
      h[I] = h[c];
      if constexpr (l + 1 < N) {
        if (c != l) return SiftTopOf<N, l + 1>(h, moving, t);
      }
      SiftTopOf<N, l>(h, moving, t);
    }
  }
  template <std::size_t N>
  [[gnu::always_inline]] static void SiftTopOf(CParticipant* const h) {
    const CParticipant moving = h[0];
    SiftTopOf<N, 0>(h, moving, moving.Device->Time);
  }
  // Reheap where the heap is expected to hold N entries (any for N = 0). Looked at again
  // after a step: a step may wait for the main thread, which may rebuild the schedule.
  template <std::size_t N>
  [[gnu::always_inline]] void ReheapOf() {
    if constexpr (N != 0)
      if (FHeap.size() == N) [[likely]]
        return SiftTopOf<N>(FHeap.data());
    Reheap();
  }
  // The earliest time of the participants below the top: while the top's time stays
  // below it, the top keeps its place and nobody else is due.
  double NextTime() const {
    // The heap keeps the earliest of the others among the top's two children.
    const CParticipant* const h = FHeap.data();
    const std::size_t n = FHeap.size();
    if (n < 2) return std::numeric_limits<double>::infinity();
    const double left = h[1].Device->Time;
    if (n == 2) return left;
    return std::min(left, h[2].Device->Time);
  }
  void ClearHooks() override;
  void UpdateIPHandlers() override;
  void ForceUpdateViews() override;
  const std::vector<CParticipant>& Entries() const { return FHeap; }

 private:
  friend class CDevicesTree;  // CatchUp looks at the entries around the top
  CDevicesTree* FTree;
  std::vector<CParticipant> FHeap;  // index 0 is the top
};

class CDevicesTree final : public IDevicesTree {
 public:
  // Renormalisation threshold of simulated times, microseconds.
  static constexpr double RenormaliseLimit = 1e10;

  explicit CDevicesTree(IEngineDebugger* debugger);
  ~CDevicesTree();
  CDevicesTree(const CDevicesTree&) = delete;
  CDevicesTree& operator=(const CDevicesTree&) = delete;

  // ---- IDevicesTree
  bool EnterCriticalSection() override;
  void LeaveCriticalSection() override;
  bool GetNeedSynchronize() override { return FRunning.load() || !FSuspended.load(); }
  void Execute(const std::function<void()>& method) override;
  void Build() override;
  bool DeferViewUpdate(CDevice& device) override;

  // With deferred view updates (a window that refreshes its views during a run) a device
  // that asks for a view update on the worker does not wait for the main thread: the
  // request is noted and served by the next RefreshViews.
  void SetDeferViewUpdates(bool value) { FDeferViews.store(value); }
  // The main thread's refresh during a run: pauses the worker, draws the views of the
  // devices that asked for it and, with processors set, the resource views of every
  // processor, then lets the run go on; the windows of outside libraries drawn before each
  // instruction are drawn on every refresh. Nothing when no run is in progress.
  void RefreshViews(bool processors);

  // ---- run commands (main thread); ignored while a run is in progress
  void Trace() { Command(&CProcessor::Trace); }
  void SourceTrace() { Command(&CProcessor::SourceTrace); }
  void TraceOver() { Command(&CProcessor::TraceOver); }
  void SourceTraceOver() { Command(&CProcessor::SourceTraceOver); }
  void TraceUntilReturn() { Command(&CProcessor::TraceUntilReturn); }
  void SourceTraceUntilReturn() { Command(&CProcessor::SourceTraceUntilReturn); }
  void SourceTraceUntilBegin() { Command(&CProcessor::SourceTraceUntilBegin); }
  void AnimateTrace() { Command(&CProcessor::AnimateTrace); }
  void AnimateSourceTrace() { Command(&CProcessor::AnimateSourceTrace); }
  void AnimateTraceOver() { Command(&CProcessor::AnimateTraceOver); }
  void AnimateSourceTraceOver() { Command(&CProcessor::AnimateSourceTraceOver); }
  void Run() { Command(&CProcessor::Run); }
  void RunTo() { Command(static_cast<int (CProcessor::*)()>(&CProcessor::RunTo)); }
  void RunTo(unsigned segment, unsigned address);

  void Start();
  // Ends the run window of every processor at its next instruction (a stop or a pause).
  void CloseRunWindows();
  bool Stop();
  bool Reset();
  void StopAll();
  bool WaitForStop();
  bool WaitForStop(unsigned milliseconds);
  void UpdateIPHandlers();
  void ForceUpdateViews();
  // Priorities: indexes 0..6 from idle to time-critical; applied as far as the system lets.
  void UpdatePriority(int mainIndex, int executeIndex);

  // ---- worker side (also read by the processor hosts' hooks)
  void Stopped(CProcessor* p);
  bool SimulateToCurrent();
  // The debugged processor's hook when its time reached the earliest of the others: the
  // re-sort and the catch-up, false when the run was stopped.
  //
  // The pair found at the last switch (CatchUpFull) or at the end of the last catch-up
  // (KeepPair) is kept while the heap has not changed but for the two times, so the others'
  // times (the sibling's and those below the other) still hold: the next switch compares the
  // times and steps the other in place.
  bool CatchUp() {
    if (CDevice* const other = FPairDevice) {
      const double t = FDebugged->Time;
      if (other->Time <= t && t < FPairBound && t < FPairBelow && !FStopFlag.load(std::memory_order_relaxed)) {
        FFreeUntil = -std::numeric_limits<double>::infinity();
        FStepUntil = t;
        if (CProcessor* const p = FPairProcessor) {
          if (p->GetStepSegment() == FSegment && p->StepPaired(t)) return PairStepped(t);
        } else {
          return PairDeviceStep(t);
        }
      } else if (!FSwitchEveryInstruction) {
        // CatchUpFull would find the same pair in the same heap and go the general way.
        FPairDevice = nullptr;
        return Resort();
      }
      FPairDevice = nullptr;
    }
    return CatchUpFull();
  }
  bool GetStopFlag() const { return FStopFlag.load(std::memory_order_relaxed); }
  std::uint32_t GetRunNumber() const { return FRunNumber.load(std::memory_order_relaxed); }
  // Changes whenever the worker starts or continues a run: what only a pause or a new run
  // can change stays as it is within one segment.
  std::uint32_t GetSegment() const { return FSegment; }
  bool GetHeapActive() const { return FHeapActive; }
  CDevicesListAsHeap* GetHeap() const { return FHeap.get(); }
  // While the debugged processor's time stays below this, re-sorting the schedule would
  // leave it on top and no one else would be due: its hook need not switch.
  double GetFreeUntil() const { return FFreeUntil; }
  // The time below which the participant stepped for the catch-up stays on top.
  double GetStepUntil() const { return FStepUntil; }
  // Whether a processor stepped for the catch-up may go on with its next instruction in
  // the same step call: it must still be the earliest participant, with nothing asked
  // to stop and no renormalisation due.
  bool MayContinueStep(const CProcessor* p) const {
    return p->Time < FStepUntil && !FStopFlag.load(std::memory_order_relaxed);
  }
  // Without the shortcuts every switch goes through the re-sort and the catch-up, one
  // instruction per step call: the reference the tests compare the shortcuts with.
  void SetSwitchEveryInstruction(bool value) { FSwitchEveryInstruction = value; }
  bool GetSwitchEveryInstruction() const { return FSwitchEveryInstruction; }
  // Whether processors that keep a run window may run inside it without their hook (see
  // CProcessor::BeforeExecute). Off for a trace that needs every hook call. Without the
  // heap nobody follows the time: the window is an untimed one.
  void SetRunWindows(bool value) { FRunWindows = value; }
  bool GetWindowsAllowed() const { return FRunWindows && !FSwitchEveryInstruction; }
  CProcessor* GetDebugged() const { return FDebugged; }
  CProcessor* GetShown() const { return FShown; }
  bool GetRunning() const { return FRunning.load(); }
  bool GetSuspended() const { return FSuspended.load(); }
  int GetPauseCount() const { return FPauseCount; }
  int GetRunKind() const { return FRunKind; }
  IEngineDebugger* GetDebugger() const { return FDebugger; }
  CMainThreadQueue& Queue() const { return FDebugger->GetMainQueue(); }

 private:
  // StepInWindow of a processor stepped for the catch-up up to FStepUntil, through
  // StepPaired where a StepInWindow of this segment found the window usable.
  // N: the heap's size when known as a constant (see SimulateOnHeapOf).
  template <std::size_t N = 0>
  bool StepOther(CProcessor* p, bool resort) {
    if (p->GetStepSegment() == FSegment && p->StepPaired(FStepUntil)) {
      if (resort && !(p->Time < FStepUntil)) FHeap->template ReheapOf<N>();
      return true;
    }
    return p->StepInWindow(resort);
  }
  bool CatchUpFull();
  bool Resort();
  // The kept pair's other one went up to (at least) t: where the two re-sorts would leave
  // the two as they stand, the debugged processor goes on; otherwise PairLeft.
  bool PairStepped(double t) {
    const double reached = FPairDevice->Time;
    if (reached < t || !(reached < FPairBelow)) [[unlikely]]
      return PairLeft(reached, t);
    if (FStopFlag.load(std::memory_order_relaxed)) return false;
    FFreeUntil = std::min(reached, FPairBound);
    return true;
  }
  bool PairDeviceStep(double t);
  // With the debugged processor on top again, the pair the next switch would find: the
  // child the re-sort would take (the right one on equal times), a device or a processor
  // whose window was found usable in this segment. CatchUpFull would find the same in the
  // same heap, which changes only in the debugged processor's time until then.
  // The heap holds n entries.
  void KeepPair(std::size_t n) {
    const CParticipant* const e = FHeap->FHeap.data();
    const std::size_t q = n > 2 && e[2].Device->Time <= e[1].Device->Time ? 2 : 1;
    const CParticipant other = e[q];
    if (!other.Processor || !other.Device->GetData()->Execute || other.Processor->GetStepSegment() == FSegment)
      KeepPairAt(q, n);
  }
  // The pair KeepPair found: the other at index q of the heap, its sibling's time and the
  // earliest time below it. In line: it follows every catch-up that ends on the heap.
  void KeepPairAt(std::size_t q, std::size_t n) {
    constexpr double never = std::numeric_limits<double>::infinity();
    const CParticipant* const e = FHeap->FHeap.data();
    const std::size_t c = 2 * q + 1;
    FPairDevice = e[q].Device;
    FPairProcessor = e[q].Processor && e[q].Device->GetData()->Execute ? e[q].Processor : nullptr;
    FPairIndex = q;
    FPairBound = n <= 2 ? RenormaliseLimit : std::min(e[3 - q].Device->Time, RenormaliseLimit);
    FPairBelow = c >= n ? never : (c + 1 >= n ? e[c].Device->Time : std::min(e[c].Device->Time, e[c + 1].Device->Time));
  }
  bool PairLeft(double reached, double t);
  bool SimulateOnHeap();
  // SimulateOnHeap for a heap of N entries, or of any size for N = 0; with sift, after
  // the top's re-sort (Resort).
  template <std::size_t N>
  bool SimulateOnHeapOf(bool sift);
  // One step of the catch-up's top participant p, which stays on top until the time until
  // (the earliest of the others): the debugged processor is left to its own run, another
  // processor's hook or run window advances its time and re-sorts the heap itself, a
  // device (or a processor model without a step operation, which then only follows its
  // links) is stepped and the caller re-sorts.
  enum class CTopStep { Debugged, Processor, Device, Failed };
  template <std::size_t N = 0>
  [[gnu::always_inline]] CTopStep StepTop(const CParticipant& p, double until) {
    if (p.Processor == FDebugged) {
      FFreeUntil = until;
      return CTopStep::Debugged;
    }
    if (p.Processor && p.Device->GetData()->Execute) {
      FStepUntil = until;
      if (!StepOther<N>(p.Processor, true)) p.Processor->Execute();
      return CTopStep::Processor;
    }
    CDevice& d = *p.Device;
    if (!d.GetData()->Execute && !(d.GetUpdateAfterExecute() && d.GetHasViews())) [[likely]]
      StepPassive(d, until);
    else if (!StepDevice(d, until))
      return CTopStep::Failed;
    return CTopStep::Device;
  }
  // Steps a device while it stays the earliest participant (its time below until, which
  // is minus infinity for one step); false when a stop ended a device that asked to be
  // executed again at once. In line, so that the catch-up's step of a device costs no call.
  bool StepDevice(CDevice& d, double until) {
    dev::IExecute* const e = d.GetData()->Execute;
    CLinks& links = d.GetPolledLinks();
    for (;;) {
      links.Process();
      if (e) {
        const unsigned ticks = e->Execute();
        if (ticks == 0) {  // executed again at once, without a re-sort; only a stop ends this
          if (FStopFlag.load(std::memory_order_relaxed)) return false;
          continue;
        }
        if (d.GetUpdateAfterExecute() && d.GetHasViews()) d.NeedUpdate(1);
        d.Time += static_cast<double>(ticks) / d.GetData()->Frequency;
      } else {
        const bool views = d.GetUpdateAfterExecute() && d.GetHasViews();
        if (views) d.NeedUpdate(1);
        const double period = d.GetPeriod();
        d.Time += period;
        if (!views && d.Time < until && links.Quiet())
          for (unsigned n = 1; d.Time < until; ++n) {
            if ((n & 0xFFF) == 0 && FStopFlag.load(std::memory_order_relaxed)) break;
            d.Time += period;
          }
      }
      if (!(d.Time < until) || FStopFlag.load(std::memory_order_relaxed)) return true;
    }
  }
  // StepDevice of a device without a step operation or per-step views: each step copies
  // its polled links and adds its period, and nothing it calls can change either.
  void StepPassive(CDevice& d, double until) {
    CLinks& links = d.GetPolledLinks();
    const double period = d.GetPeriod();
    for (;;) {
      links.Process();
      d.Time += period;
      // Nothing else runs while this device stays on top, so once its links hold no
      // change its further steps would only advance its time: add the periods one by
      // one (the same sums as stepping), looking at the stop flag now and then.
      if (d.Time < until && links.Quiet())
        for (unsigned n = 1; d.Time < until; ++n) {
          if ((n & 0xFFF) == 0 && FStopFlag.load(std::memory_order_relaxed)) break;
          d.Time += period;
        }
      if (!(d.Time < until) || FStopFlag.load(std::memory_order_relaxed)) return;
    }
  }
  bool ReadyForCommand();
  void Command(int (CProcessor::*setter)());
  void DoBuild();
  // False when a participant of the schedule was deleted since it was built (devices
  // are deleted inside a pause).
  bool ScheduleValid();
  void Resume();
  void Body();
  void ThreadStop();
  void TakeRunHook();
  void ReleaseRunHook();
  void ApplyMainPriority(bool running);

  std::vector<CDevice*> FNonScheduled;
  IEngineDebugger* FDebugger;
  cpu::IProcessor* FModel = nullptr;
  CProcessor* FShown = nullptr;
  int FRunKind = 0;
  std::atomic<std::uint32_t> FRunNumber{0};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStopFlag{false};
  bool FUpdateAtStop = true;
  int FPauseCount = 0;
  bool FPausedRun = false;
  int FMainPriority = 3;
  std::atomic<int> FExecutePriority{3};
  int FAppliedExecutePriority = 3;
  CProcessor* FDebugged = nullptr;
  CDevicesList* FActive = nullptr;
  bool FHeapActive = false;  // FActive is the heap
  double FFreeUntil = -std::numeric_limits<double>::infinity();
  double FStepUntil = -std::numeric_limits<double>::infinity();
  std::uint32_t FSegment = 0;  // see GetSegment
  // The debugged processor taking turns with another participant (see CatchUp): the other
  // one, its place in the heap, the time below which the debugged one stays ahead of the
  // rest (its sibling there, or the renormalisation) and the earliest time below the other.
  CDevice* FPairDevice = nullptr;
  CProcessor* FPairProcessor = nullptr;  // the other one when it is stepped in its window
  std::size_t FPairIndex = 0;
  double FPairBound = 0, FPairBelow = 0;
  bool FSwitchEveryInstruction = false;
  bool FRunWindows = true;
  std::unique_ptr<CDevicesListAsSingle> FSingle;
  std::unique_ptr<CDevicesListAsHeap> FHeap;
  bool FRunHook = false;  // the run's counted installation of the debugged processor's hook
  // Synchronous calls of the worker being run on the main thread now: the worker waits
  // for them, so a pause asked inside one has nothing to wait for.
  int FSyncDepth = 0;
  std::atomic<bool> FDeferViews{false};
  std::atomic<bool> FViewsWanted{false};  // some device's views wait for RefreshViews

  // The resume gate.
  std::mutex FGateMutex;
  std::condition_variable FGate;
  bool FGo = false;
  bool FTerminated = false;
  std::atomic<bool> FSuspended{true};
  std::thread FThread;
};
