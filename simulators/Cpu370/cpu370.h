// The Cpu370 processor object: the framework's processor with the Cpu370 core state as a
// member and the framework's host binding as the core's Env.
#pragma once

#include <memory>

#include "simulators/Cpu370/core370.h"
#include "simulators/framework/framework.h"

namespace cpu370 {

inline constexpr char kTypeName[] = "Cpu370";

class Cpu370 final : public sim::CProcessorImp {
 public:
  explicit Cpu370(const char* name);

  void InitCore() override { initCore(St); }
  void PinBeforeRead(unsigned n) override { pinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { pinAfterWrite(St, Env, n); }
  void HostWrote(unsigned, uint32_t first, uint32_t count) override { hostWrote(St, Env, first, count); }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  std::unique_ptr<State> Owned = std::make_unique<State>();
  State& St = *Owned;
  Host Env{this};
};

}  // namespace cpu370
