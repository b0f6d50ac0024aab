// The Orvo processor object: the framework's processor over the Orvo core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/Orvo/coreOrvo.h"
#include "simulators/framework/framework.h"

namespace orvo {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "Orvo";

class Orvo final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Orvo(const char* name);
};

}  // namespace orvo
