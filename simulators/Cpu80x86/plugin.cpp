// The Cpu80x86 plug-in: the factory export over the model.
#include "simulators/Cpu80x86/cpu80x86.h"

namespace {
sim::CProcessorImp* CreateCpu80x86(const char* name) { return new x86sim::Cpu80x86(name); }
const sim::ProcessorInfo Info = {x86sim::Cpu80x86::TypeName, &CreateCpu80x86};
}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
