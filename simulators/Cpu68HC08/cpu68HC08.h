// The Cpu68HC08 processor object: the framework's processor with the CPU08 core state as
// a member and the framework's host binding as the core's Env.
#pragma once

#include "simulators/Cpu68HC08/core68HC08.h"
#include "simulators/framework/framework.h"

namespace hc08 {

inline constexpr char kTypeName[] = "Cpu68HC08";

class Cpu68HC08 final : public sim::CProcessorImp {
 public:
  explicit Cpu68HC08(const char* name);

  void InitCore() override { initCore(St); }
  void PinBeforeRead(unsigned n) override { Core<Host>::pinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { Core<Host>::pinAfterWrite(St, Env, n); }
  void HostWrote(unsigned, uint32_t first, uint32_t count) override { Core<Host>::hostWrote(St, Env, first, count); }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  State St{};
  Host Env{this};
};

}  // namespace hc08
