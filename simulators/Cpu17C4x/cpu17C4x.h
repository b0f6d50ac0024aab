// The Cpu17C4x processor object: the framework's processor over the PIC17 core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/Cpu17C4x/core17C4x.h"
#include "simulators/framework/framework.h"

namespace cpu17c4x {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "Cpu17C4x";

class Cpu17C4x final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Cpu17C4x(const char* name);

  void PinBeforeRead(unsigned n) override { cpu17c4x::PinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { cpu17c4x::PinAfterWrite(St, Env, n); }
  void HostWrote(unsigned area, uint32_t first, uint32_t count) override { cpu17c4x::HostWrote(St, Env, area, first, count); }
};

}  // namespace cpu17c4x
