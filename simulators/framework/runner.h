// What every core kept apart from its processor object shares: the message of an unknown
// opcode, the host adapter that keeps the counters in registers, and the runner that
// drives the core through the framework's loop (the contract it keeps: contract.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "plugin/interfaces.h"
#include "simulators/framework/contract.h"
#include "simulators/framework/inline.h"
#include "simulators/framework/runloop.h"

namespace sim {

// The message of an opcode no form defines.
inline constexpr char kUnknownInstruction[] = "Unknown instruction";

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
  TARLIN_SIM_INLINE WindowAnswer Window(unsigned kind, unsigned cycles) requires WindowHost<Env>
  { return checks.Window(kind, cycles); }
  TARLIN_SIM_INLINE auto EnterWindow() requires WindowLoopHost<Env>
  { return checks.EnterWindow(); }
  template <class W>
  TARLIN_SIM_INLINE WindowAnswer StayInWindow(W& w, unsigned cycles) requires WindowLoopHost<Env>
  { return checks.StayInWindow(w, cycles); }
  TARLIN_SIM_INLINE WindowAnswer WindowOrPlain(unsigned kind, unsigned cycles) requires PlainWindowHost<Env>
  { return checks.WindowOrPlain(kind, cycles); }
  TARLIN_SIM_INLINE bool StayInPlainWindow() requires PlainWindowHost<Env>
  { return checks.StayInPlainWindow(); }
  TARLIN_SIM_INLINE auto PlainWindowStops() requires PlainWindowHost<Env>
  { return checks.PlainWindowStops(); }
  // The host's checks, as the core's Env (a copy of a handle).
  TARLIN_SIM_INLINE Env& CoreEnv() { return checks; }
  TARLIN_SIM_INLINE std::uint64_t& Tackts() { return tackts; }
  TARLIN_SIM_INLINE std::uint64_t& Instructions() { return instructions; }
};

// A core kept apart from its processor object (SteppedModel, contract.h) as the run loop
// sees it: its step, the message of a step that did not run sent to the host, and the
// optional functions the core has, offered to the loop as its own optional calls.
template <class Core, class State, class Env>
  requires SteppedModel<Core, State, Env>
struct CoreRunner {
  State& s;
  Env& env;

  // A core that declares kPlainWindow = true runs a plain window in a loop of its own
  // (runloop.h): its benchmark shows where that gains.
  static constexpr bool kPlainWindow = requires { requires Core::kPlainWindow; };

  TARLIN_SIM_INLINE bool Step() {
    const StepResult result = Core::Step(s, env);
    if (result == kStepped) [[likely]]
      return true;
    if (*result != 0) env.SendText(dev::TextError, result);
    return false;
  }
  TARLIN_SIM_INLINE void AfterInstruction() {
    if constexpr (QuietModel<Core, State>)
      if (Core::Quiet(s)) [[likely]]
        return;
    if constexpr (AfterInstructionModel<Core, State, Env>) Core::AfterInstruction(s, env);
    if constexpr (ChangedWordsState<State, Env>) s.changed.Flush(env);
  }
  TARLIN_SIM_INLINE void BeforeHost()
    requires BeforeHostModel<Core, State>
  {
    Core::BeforeHost(s);
  }
  // With a LoopHost the core is given the handle the loop keeps in a register: its own
  // Env would be read back from memory after the hook's call.
  template <class Host>
  TARLIN_SIM_INLINE void HostRan(Host& host)
    requires HostRanModel<Core, State, Env>
  {
    if constexpr (requires { host.CoreEnv(); })
      Core::HostRan(s, host.CoreEnv());
    else
      Core::HostRan(s, env);
  }
  TARLIN_SIM_INLINE std::uint32_t NextAddress() const
    requires NextAddressModel<Core, State>
  {
    return Core::NextAddress(s);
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
