// One processor core tested alone: its state (on the heap, some are large) and a host,
// created and powered on as the plug-in does it. A family's tests derive their machine
// from it and add loading and the registers they look at.
#pragma once

#include <memory>

namespace simtest {

// State is the core's state, Core<Env> its core, Env the host it is tested with (usually
// a CCoreHost or one derived from it). The creation calls the core's InitState(State&) where
// it has one; the power-on its ResetState(State&), or Core<Env>::Reset(State&, Env&) where
// the power-on needs the host.
template <class State, template <class> class Core, class Env>
struct CoreMachine {
  std::unique_ptr<State> state = std::make_unique<State>();
  Env env;
  State& s = *state;

  CoreMachine() {
    if constexpr (requires(State & st) { InitState(st); }) InitState(s);
    if constexpr (requires(State & st) { ResetState(st); })
      ResetState(s);
    else
      Core<Env>::Reset(s, env);
  }
  CoreMachine(const CoreMachine&) = delete;
  CoreMachine& operator=(const CoreMachine&) = delete;

  // Lets at most n instructions through the host's hook (fewer when the run ends on its
  // own: an unknown instruction, a message).
  void Run(long n) {
    env.budget = n;
    Core<Env>::Run(s, env);
  }
  void Step(long n = 1) { Run(n); }
};

}  // namespace simtest
