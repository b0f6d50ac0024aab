// The CpuC54x processor object: the framework's processor with the CpuC54x core state as a
// member and the framework's host binding as the core's Env.
#pragma once

#include <memory>

#include "simulators/CpuC54x/coreC54x.h"
#include "simulators/framework/framework.h"

namespace cpuc54x {

inline constexpr char kTypeName[] = "CpuC54x";

class CpuC54x final : public sim::CProcessorImp {
 public:
  explicit CpuC54x(const char* name);

  void InitCore() override { initCore(St); }

 protected:
  void ResetCore() override;
  void RunCore() override { Core<Host>::run(St, Env); }

 private:
  std::unique_ptr<State> Owned = std::make_unique<State>();
  State& St = *Owned;
  Host Env{this};
};

}  // namespace cpuc54x
