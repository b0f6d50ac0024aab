// The host as one run of a core sees it: the instruction and cycle counters held in
// locals for the run, and, for a host that is a plain handle (CProcessorImp::Host), the
// handle copied for the run, so that all of them stay in registers. Reached through the
// host itself, each would be read back from memory after every byte the core stores, as
// such a store may change anything.
//
// The counters are still written to the host at every instruction boundary (two stores,
// nothing read back), so another thread watching them sees them move as before; before
// every call out of the core (the hook, a message, a notification) they are written and
// afterwards read again, so whatever the host sees or changes there is exactly what it
// would with the counters kept in place; the run's end publishes them once more.
//
// sim::LoopHost (runner.h) differs in where the counters live during a run, and in what
// follows from it: it adds to the host's own counters through references, so the core
// calls out through its Env directly and nothing is published or read back; this host
// adds to copies, which stay in registers whatever the core stores, and so stands between
// the core and every call out. The x86 cores run with this one, the cores driven by
// sim::DriveCore with that one.
#pragma once

#include <cstdint>
#include <type_traits>

#include "plugin/interfaces.h"
#include "simulators/framework/contract.h"
#include "simulators/framework/inline.h"
#include "simulators/framework/runloop.h"

namespace sim {

template <class Env>
class CountingHost {
 public:
  explicit CountingHost(Env& env) : E(env), T(env.Tackts()), I(env.Instructions()) {}
  TARLIN_SIM_INLINE ~CountingHost() { Publish(); }
  CountingHost(const CountingHost&) = delete;
  CountingHost& operator=(const CountingHost&) = delete;

  // ---- what the run loop asks of a host (RunHost, WindowHost: contract.h)
  TARLIN_SIM_INLINE bool HookInstalled() { return E.HookInstalled(); }
  TARLIN_SIM_INLINE bool StopRequested() {
    Publish();
    return E.StopRequested();
  }
  TARLIN_SIM_INLINE bool BeforeExecute(unsigned kind, unsigned cycles) {
    Publish();
    const bool stop = E.BeforeExecute(kind, cycles);
    Reload();
    return stop;
  }
  TARLIN_SIM_INLINE WindowAnswer Window(unsigned kind, unsigned cycles) requires WindowHost<Env>
  { return E.Window(kind, cycles); }
  TARLIN_SIM_INLINE std::uint64_t& Tackts() { return T; }
  TARLIN_SIM_INLINE std::uint64_t& Instructions() { return I; }

  // ---- calls out of the core, for the hosts that provide them
  TARLIN_SIM_INLINE void SendText(unsigned kind, const char* text) {
    Publish();
    E.SendText(kind, text);
    Reload();
  }
  // A notification publishes the counters only when its sink is installed (for a host
  // that says so).
  TARLIN_SIM_INLINE void NotifyRead(const void* address, unsigned size) {
    if constexpr (requires(Env & e) { e.ReadNotifyInstalled(); })
      if (!E.ReadNotifyInstalled()) return;
    Publish();
    E.NotifyRead(address, size);
    Reload();
  }
  TARLIN_SIM_INLINE void NotifyWrite(const void* address, unsigned size) {
    if constexpr (requires(Env & e) { e.WriteNotifyInstalled(); })
      if (!E.WriteNotifyInstalled()) return;
    Publish();
    E.NotifyWrite(address, size);
    Reload();
  }

  // The host itself, for calls the core makes around the run loop's back (its counters
  // published first with Publish, read again with Reload).
  TARLIN_SIM_INLINE Env& Outer() { return E; }
  TARLIN_SIM_INLINE void Publish() {
    E.Tackts() = T;
    E.Instructions() = I;
  }
  TARLIN_SIM_INLINE void Reload() {
    T = E.Tackts();
    I = E.Instructions();
  }

 private:
  static constexpr bool Handle =
      std::is_trivially_copyable_v<Env> && sizeof(Env) == sizeof(void*) && requires(Env & e) {
    e.P;
  };
  std::conditional_t<Handle, Env, Env&> E;
  std::uint64_t T, I;
};

// What the runner of a run over CountingHost shares with every other: the state, the host
// (Out), and the run's locals it keeps the last instruction's kind and cycles and the
// program counter in. A core's runner derives from it and adds Step:
//   template <class Out>
//   struct Runner : sim::CountingRunnerBase<State, Out, std::uint16_t> {
//     TARLIN_SIM_INLINE bool Step() { ... this->s, this->out, this->kind, this->clocks ... }
//   };
template <class State, class Out, class Pc>
struct CountingRunnerBase {
  State& s;
  Out& out;
  unsigned& kind;
  unsigned& clocks;
  Pc& pc;
  TARLIN_SIM_INLINE void AfterInstruction() {}
  TARLIN_SIM_INLINE unsigned LastKind() const { return kind; }
  TARLIN_SIM_INLINE unsigned LastCycles() const { return clocks; }
};

// A run over CountingHost<Env> (the x86 cores): the loop over
// Runner<CountingHost<Env>>{{s, host, kind, clocks, pc}}, which starts with the run-entry
// kind, the cycles the state kept of the last instruction (s.Clocks) and the program
// counter pc, and leaves the last kind and cycles in the state (s.Kind, s.Clocks) for the
// next run's first hook call.
template <template <class> class Runner, class State, class Env, class Pc>
TARLIN_SIM_INLINE void RunCounting(State& s, Env& env, Pc pc) {
  CountingHost<Env> host(env);
  unsigned kind = cpu::KindRunEntry, clocks = s.Clocks;
  RunLoop(Runner<CountingHost<Env>>{{s, host, kind, clocks, pc}}, host);
  s.Kind = kind;
  s.Clocks = clocks;
}

// The power-on of a core run with RunCounting: a run entry after no cycles for the next
// run's first hook call, and the host's counters zero.
template <class State, class Env>
inline void ResetCounting(State& s, Env& env) {
  s.Kind = cpu::KindRunEntry;
  s.Clocks = 0;
  env.Tackts() = 0;
  env.Instructions() = 0;
}

}  // namespace sim
