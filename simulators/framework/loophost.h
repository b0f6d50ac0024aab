// The host as a core's run loop (runloop.h) sees it, for a core whose state is kept apart
// from the processor object and driven with any host binding Env: the counters through
// references taken once per run and, for a binding that is a plain handle (the plug-in's
// CProcessorImp::Host), the handle copied for the run, so that all of them stay in
// registers. Reached through a binding kept in memory, they would be read back after
// every byte an instruction stores, as such a store may change anything.
#pragma once

#include <cstdint>
#include <type_traits>

namespace sim {

template <class Env>
struct LoopHost {
  static constexpr bool Handle = std::is_trivially_copyable_v<Env> && sizeof(Env) == sizeof(void*);
  // What the core's instructions reach the host through during the run.
  using BoundEnv = std::conditional_t<Handle, Env, Env&>;
  BoundEnv Bound;
  std::uint64_t& TacktsRef;
  std::uint64_t& InstructionsRef;

  __attribute__((always_inline)) bool HookInstalled() { return Bound.HookInstalled(); }
  __attribute__((always_inline)) bool BeforeExecute(unsigned kind, unsigned cycles) {
    return Bound.BeforeExecute(kind, cycles);
  }
  __attribute__((always_inline)) bool StopRequested() { return Bound.StopRequested(); }
  __attribute__((always_inline)) int Window(unsigned kind, unsigned cycles) requires requires(Env& e) {
    e.Window(0u, 0u);
  }
  { return Bound.Window(kind, cycles); }
  __attribute__((always_inline)) std::uint64_t& Tackts() { return TacktsRef; }
  __attribute__((always_inline)) std::uint64_t& Instructions() { return InstructionsRef; }
};

}  // namespace sim
