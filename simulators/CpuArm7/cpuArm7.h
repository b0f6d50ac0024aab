// The CpuArm7 processor object: the framework's processor over the ARM7 core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/CpuArm7/coreArm7.h"
#include "simulators/framework/framework.h"

namespace arm7 {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "CpuArm7";

class CpuArm7 final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit CpuArm7(const char* name);

  void PinBeforeRead(unsigned) override { arm7::PinBeforeRead(St, Env); }
  void PinAfterWrite(unsigned) override { arm7::PinAfterWrite(St, Env); }
  void HostWrote(unsigned, std::uint32_t first, std::uint32_t count) override { arm7::HostWrote(St, Env, first, count); }
};

}  // namespace arm7
