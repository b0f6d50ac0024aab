// The Cpu8051 processor object: the framework's processor with the 8051 core
// state as a member and the framework's host binding as the core's Env.
#pragma once

#include "simulators/Cpu8051/core8051.h"
#include "simulators/framework/framework.h"

namespace cpu8051 {

inline constexpr char kTypeName[] = "Cpu8051";

class Cpu8051 final : public sim::CProcessorImp {
 public:
  explicit Cpu8051(const char* name);

  void InitCore() override;

  // Write hooks of the resources.
  void HostWrote(unsigned area, uint32_t first, uint32_t count) override;
  void HostWroteBankReg(int n);

  State& CoreState() { return St; }

 protected:
  void ResetCore() override;
  void RunCore() override;

 private:
  State St{};
  Host Env{this};
};

}  // namespace cpu8051
