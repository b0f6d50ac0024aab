// The Cpu8051 processor object: the framework's processor over the 8051 core state, which it
// owns, with the framework's host binding as the core's Env (sim::CCoreProcessor).
#pragma once

#include "simulators/Cpu8051/core8051.h"
#include "simulators/framework/framework.h"

namespace cpu8051 {

// The core keeps the run contract of the framework's loop (contract.h).
static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);
// The loop calls what the core puts off and catches up around the host's hook.
static_assert(sim::QuietModel<Core<sim::CProcessorImp::Host>, State> &&
              sim::BeforeHostModel<Core<sim::CProcessorImp::Host>, State> &&
              sim::HostRanModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

inline constexpr char kTypeName[] = "Cpu8051";

class Cpu8051 final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Cpu8051(const char* name);

  // Write hooks of the resources.
  void HostWrote(unsigned area, uint32_t first, uint32_t count) override;
  void HostWroteBankReg(int n);

 protected:
  void ResetCore() override;
};

}  // namespace cpu8051
