// The CpuC54x processor object: the framework's processor over the CpuC54x core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/CpuC54x/coreC54x.h"
#include "simulators/framework/framework.h"

namespace cpuc54x {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "CpuC54x";

class CpuC54x final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit CpuC54x(const char* name);
};

}  // namespace cpuc54x
