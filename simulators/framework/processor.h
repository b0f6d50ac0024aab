// The processor object every simulator plug-in builds its model on.
//
// A model derives from CProcessorImp, keeps its core state as members of its own class,
// builds its resources in its constructor (with Add and EndGroup), and implements
// ResetCore, RunCore and Step (see plugin/README.md). The object itself is the current
// core: every entry from the host (PowerOn, Trace, Run, Execute, the resource hooks)
// arrives on the object whose state it concerns, so two processors of one plug-in never
// share state and nothing global has to be switched.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "plugin/plugin.h"
#include "simulators/framework/core.h"
#include "simulators/framework/runner.h"

namespace sim {

class CProcessorImp : public CUnknownData<IProcessorBase> {
 public:
  // The record the host reads and writes in place.
  cpu::CProcessorData Data{};

  // ---- boundary operations
  HRESULT QueryData(const GUID* iid, void** data) override;
  HRESULT GetConfig() override { return E_FAIL; }
  HRESULT SetConfig(const char*) override { return E_FAIL; }
  HRESULT PowerOn() override;
  HRESULT Trace() override;
  HRESULT Run() override;
  HRESULT Stop() override;
  HRESULT SetBreakpoint(unsigned, unsigned) override { return S_OK; }
  HRESULT ReSetBreakpoint(unsigned, unsigned) override { return S_OK; }
  unsigned Execute() override;

  // ---- core entries reached through the hook resources (resources.h)
  // Rebuild output word n for the host / take over input word n after the host wrote it.
  // The defaults only flush the changed words.
  virtual void PinBeforeRead(unsigned n);
  virtual void PinAfterWrite(unsigned n);
  // After the host wrote a register built as CRegWriteSFR; address is the register's
  // data-space address. The default notes it in LastWrittenSFR and flushes.
  virtual void WriteSFR(std::uint32_t address);
  // After the host wrote count elements from address first of one area of the core's state
  // through a register, bit or memory built with the CHostWrite classes (count 0: the whole
  // area). The core makes the write take effect as the same write by an instruction would.
  // The default only flushes.
  virtual void HostWrote(unsigned area, std::uint32_t first, std::uint32_t count);

  // Called once by the factory after construction; the object is complete by then.
  virtual void InitCore() {}

  CProcessorImp(const CProcessorImp&) = delete;
  CProcessorImp& operator=(const CProcessorImp&) = delete;

 protected:
  // type: the processor name (a static text); name: the instance name (copied).
  CProcessorImp(const char* type, const char* name, double frequency);
  ~CProcessorImp() override;

  // Power-on reset. Implementations call ResetCoreState first.
  virtual void ResetCore() = 0;
  // Runs instructions; implementations are one line: RunInstructions<MyCore>().
  virtual void RunCore() = 0;

  // The instruction loop (runloop.h), inlined into the model. Core must provide
  //   void Step();              fetch, dispatch and execute one instruction: add its cycles
  //                             to Cycles, set Kind, advance the event lists (Finish does
  //                             all three), or call UnknownInstruction / LeaveCore;
  // and may provide
  //   void AfterInstruction();  peripherals and interrupt acceptance, after the counters.
  // Step and AfterInstruction must be accessible to CProcessorImp (public, or befriend it).
  template <class Core>
  void RunInstructions();
  void AfterInstruction() {}

  // Ends a normally executed instruction: adds its cycles, sets its kind, and advances
  // the cycle event list by the instruction's cycles and the instruction list by one.
  void Finish(unsigned cycles, unsigned kind) {
    Cycles += cycles;
    Kind = kind;
    AdvanceCycleEvents(Cycles);
    AdvanceInstructionEvents();
  }

 public:
  // The binding of a core to this object's record and sinks, as the run loop, the
  // changed-word queue and the peripherals reach the host. Cores whose state is kept
  // apart from the object (with their own tests) take it as their Env.
  struct Host {
    CProcessorImp* P;
    bool HookInstalled() const { return P->Data.BeforeExecute != nullptr; }
    bool BeforeExecute(unsigned kind, unsigned cycles) {
      return P->Data.BeforeExecute->BeforeExecute(P->CodeMemory, kind, cycles);
    }
    bool StopRequested() const { return P->CoreStop.load(std::memory_order_relaxed) != 0; }
    // The host's run window (cpu::CRunWindow): Inside, the instruction's time is added
    // here exactly as the hook would add it (none in an untimed window) and the run goes
    // on without the hook; Hook, the hook is called as usual; End, a run through the
    // window's runner ends (its time added).
    WindowAnswer Window(unsigned kind, unsigned cycles) { return WindowOf<WindowAnswer::Inside>(kind, cycles); }
    // Window, but Plain instead of its Inside for an untimed window, which nothing but
    // Closed, a stop request and the stop map ends (runloop.h).
    WindowAnswer WindowOrPlain(unsigned kind, unsigned cycles) { return WindowOf<WindowAnswer::Plain>(kind, cycles); }
    template <WindowAnswer Open>
    WindowAnswer WindowOf(unsigned kind, unsigned cycles) {
      cpu::CRunWindow& w = P->Window;
      // First: a host that never fills in Time never opens the window, nor sets Untimed,
      // and its hook pays this one test.
      double* const time = w.Time;
      if (time == nullptr) return WindowAnswer::Hook;
      if (w.Untimed != 0) {  // open; never in the runner's runs
        if (kind == cpu::KindRunEntry) return WindowAnswer::Hook;
        if (w.StopMap != nullptr && PlainWindowStops().Marks()) return WindowAnswer::Hook;
        return StayInPlainWindow() ? Open : WindowAnswer::Hook;
      }
      if (kind == cpu::KindRunEntry) return P->WindowRun ? WindowAnswer::Inside : WindowAnswer::Hook;
      if (!P->WindowRun) {
        if (!(*time < w.Until)) return WindowAnswer::Hook;  // closed (no sum can be below it): the hook
        if (w.StopMap != nullptr && PlainWindowStops().Marks()) return WindowAnswer::Hook;
      }
      const double t = *time + static_cast<double>(cycles) / P->Data.Frequency;
      if (t < w.Until && StayInPlainWindow()) {
        *time = t;
        return WindowAnswer::Inside;
      }
      if (!P->WindowRun) return WindowAnswer::Hook;
      *time = t;
      return WindowAnswer::End;
    }
    // The window's stop map, as it stays while the window is open (the host rewrites it only
    // after a new breakpoint has closed the window).
    struct WindowStopMap {
      const std::uint8_t* map;  // nullptr: none is looked at
      const void* address;      // where the instruction pointer is read
      std::uint32_t mask;
      bool wide;
      explicit operator bool() const { return map != nullptr; }
      // Whether the map marks the next instruction's address, read as the host reads it.
      bool Marks() const {
        std::uint32_t ip;
        if (wide) {
          std::uint16_t h;
          std::memcpy(&h, address, 2);
          ip = h;
        } else {
          ip = *static_cast<const std::uint8_t*>(address);
        }
        return MarksAt(ip);
      }
      // Given the instruction pointer the host would read at address.
      bool MarksAt(std::uint32_t ip) const { return map[ip & mask] != 0; }
    };
    WindowStopMap PlainWindowStops() const {
      const cpu::CRunWindow& w = P->Window;
      return {w.StopMap, w.StopAddress, w.StopMask, w.StopWide != 0};
    }
    // What Window looked at that stays as it is while the window is open, copied into the
    // loop's registers when it enters the window: the host changes it (and the time) only
    // in its hook, which the window does not call.
    struct WindowStay {
      double* time;  // nullptr: an untimed window
      double now;    // *time
      double until;
      double frequency;
      WindowStopMap stops;  // none in a window's runner's run
    };
    WindowStay EnterWindow() const {
      const cpu::CRunWindow& w = P->Window;
      const bool timed = w.Untimed == 0;
      const bool map = !P->WindowRun && w.StopMap != nullptr;
      return {timed ? w.Time : nullptr,
              timed ? *w.Time : 0.0,
              w.Until,
              P->Data.Frequency,
              {map ? w.StopMap : nullptr, w.StopAddress, w.StopMask, w.StopWide != 0}};
    }
    // After an instruction inside a window for which WindowOrPlain answered Plain, whether it
    // stays open (otherwise Window is asked): Closed and the stop request in one branch.
    bool StayInPlainWindow() const {
      return (P->Window.Closed.load(std::memory_order_relaxed) | P->CoreStop.load(std::memory_order_relaxed)) == 0;
    }
    // Window's answer after an instruction inside the window (runloop.h): Inside and End
    // as Window gives them, with their work done; Hook with nothing changed, Window is asked.
    WindowAnswer StayInWindow(WindowStay& stay, unsigned cycles) {
      if (stay.stops && stay.stops.Marks()) return WindowAnswer::Hook;
      if (stay.time == nullptr) return StayInPlainWindow() ? WindowAnswer::Inside : WindowAnswer::Hook;
      const double t = stay.now + static_cast<double>(cycles) / stay.frequency;
      if (t < stay.until && StayInPlainWindow()) {
        *stay.time = t;
        stay.now = t;
        return WindowAnswer::Inside;
      }
      if (!P->WindowRun) return WindowAnswer::Hook;
      *stay.time = t;
      return WindowAnswer::End;
    }
    void NotifyRead(const void* address, unsigned size) { P->NotifyRead(address, size); }
    void NotifyWrite(const void* address, unsigned size) { P->NotifyWrite(address, size); }
    bool WriteNotifyInstalled() const { return P->Data.WriteNotify != nullptr; }
    bool ReadNotifyInstalled() const { return P->Data.ReadNotify != nullptr; }
    void SendText(unsigned kind, const char* text) {
      if (dev::ISendText* sink = P->Data.SendText) sink->SendText(kind, text);
    }
    std::uint64_t& Tackts() { return P->Data.Tackts; }
    std::uint64_t& Instructions() { return P->Data.Instructions; }
    double Frequency() const { return P->Data.Frequency; }  // the clock in MHz
  };

 protected:
  // Leaves the instruction loop right after the current Step: nothing of this step is
  // counted. The next Trace, Run or Execute starts a new run.
  void LeaveCore() { Leave = true; }
  // Sends "Unknown instruction" (kind 2) when a message sink is installed, then leaves.
  // The program counter must still address the instruction.
  void UnknownInstruction();

  // ---- building the resource chain (in the constructor)
  // Resources are built group by group in the order bits, flags, registers, memories,
  // pins; within a group in the reverse of the order the chain lists them. Each new
  // resource is prepended to the chain built so far. R's constructor takes
  // (flags, name, next, rest...).
  template <class R, class... A>
  R* Add(std::uint32_t flags, const char* name, A&&... rest) {
    R* r = new R(flags, name, ChainHead, std::forward<A>(rest)...);
    ChainHead = &r->Data;
    return r;
  }
  // Marks the resources built so far as the start of a group: call after building the
  // bits, the flags, the registers, the memories and the pins, with that group. A group
  // with nothing built in it thereby starts where the next one does.
  void EndGroup(dev::CResourceData* dev::CDeviceData::*group) { Data.*group = ChainHead; }
  // ---- tables of names
  // A flag or a bit: one bit of the register its table shares.
  struct BitRow {
    const char* Name;
    std::uint32_t Bit;
  };
  // A register: its name, resource flags, width in bits and storage in the core state.
  struct RegisterRow {
    const char* Name;
    std::uint32_t Flags;
    std::uint32_t Width;
    void* Storage;
  };
  // The cells of a core's memory that registers may lie over: a host write of such a
  // register takes effect as the same store by an instruction would (CRegHostWrite, with
  // the cell's offset as its address).
  struct HostCells {
    unsigned Area;
    const void* Base;
    std::uint32_t Size;  // bytes
  };
  // Builds one resource per row of a table, listed in the chain in the table's order (so
  // built from the last row to the first): add(row) builds the row's resource with Add.
  template <class Rows, class AddRow>
  void AddRows(const Rows& rows, AddRow&& add) {
    for (auto i = std::size(rows); i-- > 0;) add(rows[i]);
  }
  // The bits of the register at storage, one per row.
  void AddBits(std::uint32_t flags, std::span<const BitRow> rows, void* storage);
  // The registers, one per row; one whose storage lies in cells is built over that memory.
  // Returns the record of the row whose storage is `find` (the program counter, which the
  // code memory names), or nullptr.
  dev::CResourceData* AddRegisters(std::span<const RegisterRow> rows, const void* find = nullptr,
                                   const HostCells* cells = nullptr);
  // A processor with settings the host edits in place (CDeviceData::Params) builds its
  // parameters in the constructor; each new one is prepended to the chain. P's
  // constructor takes (rest..., next). A processor without pins builds no pin group:
  // EndGroup(&CDeviceData::Pins) after the memories leaves it empty.
  template <class P, class... A>
  P* AddParameter(A&&... rest) {
    P* p = new P(std::forward<A>(rest)..., Data.Params);
    Data.Params = &p->Data;
    return p;
  }

  // ---- calls out to the host
  // Announces a read of storage the outside may supply (ReadNotify), when installed.
  void NotifyRead(const void* address, unsigned size = 1) {
    if (dev::IAccessNotify* sink = Data.ReadNotify) sink->Notify(address, size);
  }
  // Announces a write of storage others may follow (WriteNotify), when installed.
  void NotifyWrite(const void* address, unsigned size = 1) {
    if (dev::IAccessNotify* sink = Data.WriteNotify) sink->Notify(address, size);
  }
  // Input contact word n (n < 32) is about to be read: announced at most once per
  // instruction.
  void NotifyInput(unsigned n, const void* word) {
    if (MarkInput(ReadNotified, n)) NotifyRead(word, 1);
  }
  // Input word n was just brought up to date by the host: no need to announce it.
  // Output word n (n < 32) changed: queued once until the next flush.
  // Marks output word n as queued without queuing it: used while rebuilding the word for
  // the host, so that the rebuild is not reported back to it.
  // Reports the queued words to the write sink in queue order and empties the queue.
  // A nested call (a sink that calls back into a hook of this core) returns at once;
  // words queued meanwhile are reported by the outer call.
  void FlushChanges() {
    Host host{this};
    Changed.Flush(host);
  }

  // ---- timed events
  void Schedule(EventList& list, CoreEvent& event, std::int32_t countdown) { list.Schedule(event, countdown); }
  void AdvanceCycleEvents(std::uint32_t cycles) { CycleEvents.Advance(*this, cycles); }
  void AdvanceInstructionEvents() { InstructionEvents.Advance(*this, 1); }
  void Advance(EventList& list, std::uint32_t amount) { list.Advance(*this, amount); }

  // Resets what the framework keeps: counters, kind and cycles, the changed queue and
  // its guard, and both event lists. Models call it at the start of ResetCore.
  void ResetCoreState();

  // ---- framework state the models use
  struct CWindowRunner final : cpu::IRunWindow {
    CProcessorImp* P;
    explicit CWindowRunner(CProcessorImp* p) : P(p) {}
    void RunWindow() override;
  } WindowRunner{this};
  // Answered to IID_RunWindow and IID_RunWindowStops, filled by the host.
  cpu::CRunWindow Window{&WindowRunner, nullptr, 0.0, {0}, 0, 0, 0, nullptr, nullptr};
  bool WindowRun = false;                  // running through WindowRunner: no hook calls at all
  cpu::CMemoryData* CodeMemory = nullptr;  // first argument of every BeforeExecute call
  unsigned Kind = cpu::KindRunEntry;       // kind of the last instruction
  unsigned Cycles = 0;                     // cycles of the current (then last) instruction
  std::uint32_t ReadNotified = 0;          // input words announced in this instruction
  std::uint32_t LastWrittenSFR = 0;        // address published by the last CRegWriteSFR write
  bool Leave = false;
  std::atomic<std::uint8_t> CoreStop{0};  // written by Stop from any thread
  EventList CycleEvents;
  EventList InstructionEvents;
  ChangedWords<32> Changed;

 private:
  // Drives a model's Step and AfterInstruction through the run loop: clears the
  // per-instruction state before the step, keeps the last counted cycles when the step
  // leaves, and flushes the changed words after each instruction.
  template <class Core>
  struct Runner {
    Core& C;
    bool Step() {
      CProcessorImp& p = C;
      const unsigned last = p.Cycles;
      p.ReadNotified = 0;
      p.Cycles = 0;
      C.Step();
      if (p.Leave) [[unlikely]] {
        p.Leave = false;
        p.Cycles = last;  // the step is not counted; the next run reports the last real one
        return false;
      }
      return true;
    }
    void AfterInstruction() {
      C.AfterInstruction();
      static_cast<CProcessorImp&>(C).FlushChanges();
    }
    unsigned LastKind() const { return static_cast<const CProcessorImp&>(C).Kind; }
    unsigned LastCycles() const { return static_cast<const CProcessorImp&>(C).Cycles; }
  };

  char* NameCopy = nullptr;
  dev::CResourceData* ChainHead = nullptr;
};

template <class Core>
inline void CProcessorImp::RunInstructions() {
  Kind = cpu::KindRunEntry;
  Leave = false;
  Runner<Core> runner{static_cast<Core&>(*this)};
  Host host{this};
  RunLoop(runner, host);
}

// The processor object of a core kept apart from it (runner.h): the core's state, made with
// the object (on the heap: a state may hold large memories), and the host binding the core
// runs with. Core<Env> is the core's class template, whose run drives it. The creation and
// the power-on call the core's InitState(State&) and ResetState(State&) where it has them; a
// model whose power-on needs the host overrides ResetCore. The model adds its table of
// names and passes the host's other entries on to its core.
template <class State, template <class> class Core>
class CCoreProcessor : public CProcessorImp {
 public:
  static_assert(RunnableModel<Core<Host>, State, Host>);

  void InitCore() override {
    if constexpr (requires(State & s) { InitState(s); }) InitState(St);
  }

 protected:
  using CProcessorImp::CProcessorImp;
  void ResetCore() override {
    ResetCoreState();
    if constexpr (requires(State & s) { ResetState(s); }) ResetState(St);
  }
  void RunCore() override { Core<Host>::Run(St, Env); }

  std::unique_ptr<State> Owned = std::make_unique<State>();
  State& St = *Owned;
  Host Env{this};
};

}  // namespace sim
