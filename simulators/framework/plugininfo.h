// The record of a processor whose object is built from its instance name alone, as most
// plug-ins describe theirs:
//
//   const sim::ProcessorInfo kInfo = sim::InfoOf<Cpu370>(kTypeName);
//   TARLIN_SIMULATOR_PLUGIN(kInfo)
#pragma once

#include "simulators/framework/devices.h"

namespace sim {

template <class Processor>
CProcessorImp* CreateProcessor(const char* name) {
  return new Processor(name);
}

template <class Processor>
constexpr ProcessorInfo InfoOf(const char* type) {
  return {type, &CreateProcessor<Processor>};
}

}  // namespace sim
