// The CpuArm7 processor object: the framework's processor with the core state as a
// member and the framework's host binding as the core's Env.
#pragma once

#include "simulators/CpuArm7/coreArm7.h"
#include "simulators/framework/framework.h"

namespace arm7 {

inline constexpr char kTypeName[] = "CpuArm7";

class CpuArm7 final : public sim::CProcessorImp {
 public:
  explicit CpuArm7(const char* name);

  void InitCore() override { initCore(St); }
  void PinBeforeRead(unsigned) override {
    Host env{this};
    pinBeforeRead(St, env);
  }
  void PinAfterWrite(unsigned) override {
    Host env{this};
    pinAfterWrite(St, env);
  }
  void HostWrote(unsigned, std::uint32_t first, std::uint32_t count) override {
    Host env{this};
    hostWrote(St, env, first, count);
  }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  State St{};
  Host Env{this};
};

}  // namespace arm7
