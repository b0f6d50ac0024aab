// The Orvo processor object: the framework's processor with the Orvo core state as a member
// and the framework's host binding as the core's Env.
#pragma once

#include "simulators/Orvo/coreOrvo.h"
#include "simulators/framework/framework.h"

namespace orvo {

inline constexpr char kTypeName[] = "Orvo";

class Orvo final : public sim::CProcessorImp {
 public:
  explicit Orvo(const char* name);

  void InitCore() override { initCore(St); }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  State St{};
  Host Env{this};
};

}  // namespace orvo
