// The Cpu68HC08 processor object: the framework's processor over the CPU08 core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/Cpu68HC08/core68HC08.h"
#include "simulators/framework/framework.h"

namespace hc08 {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "Cpu68HC08";

class Cpu68HC08 final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Cpu68HC08(const char* name);

  void PinBeforeRead(unsigned n) override { Core<Host>::PinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { Core<Host>::PinAfterWrite(St, Env, n); }
  void HostWrote(unsigned, uint32_t first, uint32_t count) override { Core<Host>::HostWrote(St, Env, first, count); }
};

}  // namespace hc08
