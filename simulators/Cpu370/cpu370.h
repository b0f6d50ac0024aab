// The Cpu370 processor object: the framework's processor over the Cpu370 core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/Cpu370/core370.h"
#include "simulators/framework/framework.h"

namespace cpu370 {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "Cpu370";

class Cpu370 final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Cpu370(const char* name);

  void PinBeforeRead(unsigned n) override { cpu370::PinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { cpu370::PinAfterWrite(St, Env, n); }
  void HostWrote(unsigned, uint32_t first, uint32_t count) override { cpu370::HostWrote(St, Env, first, count); }
};

}  // namespace cpu370
