// What every core kept apart from its processor object shares: the mark that inlines the
// instruction's path, the result of one step, and the runner that drives the core through
// the framework's loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "plugin/interfaces.h"
#include "simulators/framework/inline.h"
#include "simulators/framework/runloop.h"

namespace sim {

// The message of an opcode no form defines.
inline constexpr char kUnknownInstruction[] = "Unknown instruction";

// What a core's step returns: kStepped when the instruction ran; otherwise the message the
// run ends with, sent to the host as an error (an empty text ends it without a message).
// An instruction that did not run was neither executed nor counted, and the program
// counter stays on it.
using StepResult = const char*;
inline constexpr StepResult kStepped = nullptr;

// The host as the run loop sees it: the counters through references taken once per run
// and, for a host that is a plain handle (the plug-in's), the handle copied for the run, so
// that all of them stay in registers. Reached through the core's Env, they would be read
// back from memory after every byte an instruction stores, as such a store may change
// anything.
template <class Env>
struct LoopHost {
  static constexpr bool kHandle =
      std::is_trivially_copyable_v<Env> && sizeof(Env) == sizeof(void*) && requires(Env & e) {
    e.P;
  };
  using Checks = std::conditional_t<kHandle, Env, Env&>;
  Checks checks;
  std::uint64_t& tackts;
  std::uint64_t& instructions;

  TARLIN_SIM_INLINE bool HookInstalled() { return checks.HookInstalled(); }
  TARLIN_SIM_INLINE bool BeforeExecute(unsigned kind, unsigned cycles) { return checks.BeforeExecute(kind, cycles); }
  TARLIN_SIM_INLINE bool StopRequested() { return checks.StopRequested(); }
  TARLIN_SIM_INLINE int Window(unsigned kind, unsigned cycles) requires requires(Env& e) { e.Window(0u, 0u); }
  { return checks.Window(kind, cycles); }
  TARLIN_SIM_INLINE auto EnterWindow() requires requires(Env& e) { e.EnterWindow(); }
  { return checks.EnterWindow(); }
  template <class W>
  TARLIN_SIM_INLINE int StayInWindow(W& w, unsigned cycles) requires requires(Env& e) {
    e.EnterWindow();
  }
  { return checks.StayInWindow(w, cycles); }
  TARLIN_SIM_INLINE int WindowOrPlain(unsigned kind, unsigned cycles) requires requires(Env& e) {
    e.WindowOrPlain(0u, 0u);
  }
  { return checks.WindowOrPlain(kind, cycles); }
  TARLIN_SIM_INLINE bool StayInPlainWindow() requires requires(Env& e) { e.StayInPlainWindow(); }
  { return checks.StayInPlainWindow(); }
  // The host's checks, as the core's Env (a copy of a handle).
  TARLIN_SIM_INLINE Env& CoreEnv() { return checks; }
  TARLIN_SIM_INLINE std::uint64_t& Tackts() { return tackts; }
  TARLIN_SIM_INLINE std::uint64_t& Instructions() { return instructions; }
};

// A core kept apart from its processor object, as the run loop sees it. Core provides
//   static StepResult step(State&, Env&);          one instruction: sets s.kind and s.cycles
//                                                   when it ran, leaves them when it did not;
// and may provide
//   static void afterInstruction(State&, Env&);    peripherals and interrupt acceptance;
//   static bool quiet(State&);                     true when the work after an instruction
//                                                   (afterInstruction and the flush of the
//                                                   changed words) would change nothing, as
//                                                   no peripheral runs, no interrupt can be
//                                                   taken and nothing waits: it is skipped;
//   static void beforeHost(State&);                the host's hook is called next: what
//                                                   the core has put off must be done;
//   static void hostRan(State&, Env&);             the host's hook ran (and may have
//                                                   changed what the core keeps).
// State holds `kind` and `cycles` of the last instruction and may hold `changed`, the
// queue of changed output words (changed.h), which is flushed after every instruction.
template <class Core, class State, class Env>
struct CoreRunner {
  State& s;
  Env& env;

  // A core that declares kPlainWindow = true runs a plain window in a loop of its own
  // (runloop.h): its benchmark shows where that gains.
  static constexpr bool kPlainWindowLoop = requires { requires Core::kPlainWindow; };

  TARLIN_SIM_INLINE bool Step() {
    const StepResult result = Core::step(s, env);
    if (result == kStepped) [[likely]]
      return true;
    if (*result != 0) env.SendText(dev::TextError, result);
    return false;
  }
  TARLIN_SIM_INLINE void AfterInstruction() {
    if constexpr (requires { Core::quiet(s); })
      if (Core::quiet(s)) [[likely]]
        return;
    if constexpr (requires { Core::afterInstruction(s, env); }) Core::afterInstruction(s, env);
    if constexpr (requires { s.changed.Flush(env); }) s.changed.Flush(env);
  }
  TARLIN_SIM_INLINE void BeforeHost() {
    if constexpr (requires { Core::beforeHost(s); }) Core::beforeHost(s);
  }
  // With a LoopHost the core is given the handle the loop keeps in a register: its own
  // Env would be read back from memory after the hook's call.
  template <class Host>
  TARLIN_SIM_INLINE void HostRan(Host& host) {
    if constexpr (requires { Core::hostRan(s, env); }) {
      if constexpr (requires { host.CoreEnv(); })
        Core::hostRan(s, host.CoreEnv());
      else
        Core::hostRan(s, env);
    }
  }
  unsigned LastKind() const { return s.kind; }
  unsigned LastCycles() const { return s.cycles; }
};

// The framework's instruction loop over a core kept apart: the run entry, then RunLoop with
// the core's runner, inlined into the caller (the core's run). A core that declares
//   static constexpr bool kLoopHost = true;
// runs with LoopHost around its Env, the others with their Env as it is: which one is
// faster depends on the core's code (the 8051's many byte stores gain by it, the PIC17
// loses), so a core takes it where its benchmark shows the gain.
template <class Core, class State, class Env>
TARLIN_SIM_INLINE void DriveCore(State& s, Env& env) {
  s.kind = cpu::KindRunEntry;
  if constexpr (requires { requires Core::kLoopHost; }) {
    LoopHost<Env> host{env, env.Tackts(), env.Instructions()};
    RunLoop(CoreRunner<Core, State, Env>{s, env}, host);
  } else {
    RunLoop(CoreRunner<Core, State, Env>{s, env}, env);
  }
}

// A core's state at its creation: every byte zero (the state is a plain struct).
template <class State>
inline void ZeroState(State& s) {
  std::memset(static_cast<void*>(&s), 0, sizeof s);
}

// What a power-on leaves for the next run's first hook call: a run entry after no cycles.
template <class State>
inline void ClearLastInstruction(State& s) {
  s.kind = cpu::KindRunEntry;
  s.cycles = 0;
}

}  // namespace sim
