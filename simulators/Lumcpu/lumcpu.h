// The Lumcpu processor object: the framework's processor over the Lumcpu core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/Lumcpu/coreLumcpu.h"
#include "simulators/framework/framework.h"

namespace lumcpu {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "Lumcpu";

class Lumcpu final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Lumcpu(const char* name);
};

}  // namespace lumcpu
