// The Cpu17C4x processor object: the framework's processor with the PIC17 core state as a
// member and the framework's host binding as the core's Env.
#pragma once

#include "simulators/Cpu17C4x/core17C4x.h"
#include "simulators/framework/framework.h"

namespace cpu17c4x {

inline constexpr char kTypeName[] = "Cpu17C4x";

class Cpu17C4x final : public sim::CProcessorImp {
 public:
  explicit Cpu17C4x(const char* name);

  void InitCore() override { initCore(St); }
  void PinBeforeRead(unsigned n) override { pinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { pinAfterWrite(St, Env, n); }
  void HostWrote(unsigned area, uint32_t first, uint32_t count) override { hostWrote(St, Env, area, first, count); }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  State St{};
  Host Env{this};
};

}  // namespace cpu17c4x
