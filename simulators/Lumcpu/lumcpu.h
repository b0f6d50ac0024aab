// The Lumcpu processor object: the framework's processor with the Lumcpu core state as
// a member and the framework's host binding as the core's Env.
#pragma once

#include "simulators/Lumcpu/coreLumcpu.h"
#include "simulators/framework/framework.h"

namespace lumcpu {

inline constexpr char kTypeName[] = "Lumcpu";

class Lumcpu final : public sim::CProcessorImp {
 public:
  explicit Lumcpu(const char* name);

  void InitCore() override { initCore(St); }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  State St{};
  Host Env{this};
};

}  // namespace lumcpu
