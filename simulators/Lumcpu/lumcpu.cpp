// The Lumcpu plug-in: the bare processor (three memories, six registers and a reset
// pin) behind the simulator framework, its resources pointing into the core state.
#include "simulators/Lumcpu/lumcpu.h"

#include "simulators/framework/plugininfo.h"

namespace lumcpu {

Lumcpu::Lumcpu(const char* name) : CCoreProcessor(kTypeName, name, 1.0) {
  State& s = St;
  EndGroup(&dev::CDeviceData::Bits);
  EndGroup(&dev::CDeviceData::Flags);

  // Registers, listed A, B, PC, R1, R2, SP in the chain: built from the last to the first.
  constexpr uint32_t kOwn = dev::ResourceOwn;
  auto* sp = Add<sim::CRegisterImp>(0, "SP", 8, &s.sp);
  Add<sim::CRegisterImp>(kOwn, "R2", 8, &s.data[kR2]);
  Add<sim::CRegisterImp>(kOwn, "R1", 8, &s.data[kR1]);
  auto* pc = Add<sim::CRegisterImp>(0, "PC", 8, &s.pc);
  Add<sim::CRegisterImp>(kOwn, "B", 8, &s.data[kB]);
  Add<sim::CRegisterImp>(kOwn, "A", 8, &s.data[kA]);
  EndGroup(&dev::CDeviceData::Registers);

  // Memories, listed Data, Code, Hidden, Stack.
  Add<sim::CMemoryImp>(dev::ResourceStackMemory, "Stack", &sp->Data, 8, 256, 0, s.stack);
  Add<sim::CMemoryImp>(0x10, "Hidden", nullptr, 8, 2, 0, &s.pc);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code", &pc->Data, 8, 256, 0, s.code);
  Add<sim::CMemoryImp>(0, "Data", nullptr, 8, 256, 0, s.data);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &code->Data;

  // The reset pin: the outside writes it, nothing in the model reads it.
  Add<sim::CPinImp>(0, "RST", 1, 0, &s.reset, &s.reset);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<Lumcpu>(kTypeName);
}  // namespace

}  // namespace lumcpu

TARLIN_SIMULATOR_PLUGIN(lumcpu::kInfo)
