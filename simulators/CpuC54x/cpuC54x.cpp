// The CpuC54x plug-in: the data, program and I/O spaces, the memory-mapped registers, the
// ST0 flags and the outside-only pins behind the simulator framework, every resource
// pointing into the core state.
#include "simulators/CpuC54x/cpuC54x.h"

#include "simulators/framework/plugininfo.h"

namespace cpuc54x {

CpuC54x::CpuC54x(const char* name) : CCoreProcessor(kTypeName, name, 10.0) {
  State& s = St;
  constexpr uint32_t kP = dev::ResourceOwn;

  // Each group is built from the last of its chain order to the first.
  Add<sim::CBitImp>(0, "PCMode", 0, &s.data[PMST]);
  EndGroup(&dev::CDeviceData::Bits);

  static constexpr BitRow kFlags[] = {{"C", 11}, {"OVA", 10}, {"OVB", 9}, {"TC", 12}};
  AddBits(kP, kFlags, &s.data[ST0]);
  EndGroup(&dev::CDeviceData::Flags);

  const RegisterRow registers[] = {
      {"A", kP, 48, &s.data[AL]},       {"AG", 0, 16, &s.data[AG]},       {"AH", 0, 16, &s.data[AH]},
      {"AL", 0, 16, &s.data[AL]},       {"AR0", 0, 16, &s.data[AR0]},     {"AR1", 0, 16, &s.data[AR0 + 1]},
      {"AR2", 0, 16, &s.data[AR0 + 2]}, {"AR3", 0, 16, &s.data[AR0 + 3]}, {"AR4", 0, 16, &s.data[AR0 + 4]},
      {"AR5", 0, 16, &s.data[AR0 + 5]}, {"AR6", 0, 16, &s.data[AR0 + 6]}, {"AR7", 0, 16, &s.data[AR0 + 7]},
      {"B", kP, 48, &s.data[BL]},       {"BG", 0, 16, &s.data[BG]},       {"BH", 0, 16, &s.data[BH]},
      {"BK", 0, 16, &s.data[BK]},       {"BL", 0, 16, &s.data[BL]},       {"BRC", kP, 16, &s.data[BRC]},
      {"IFR", 0, 16, &s.data[IFR]},     {"IMR", 0, 16, &s.data[IMR]},     {"PC", kP, 16, &s.cpu[0]},
      {"PMST", 0, 16, &s.data[PMST]},   {"REA", kP, 16, &s.data[REA]},    {"RSA", kP, 16, &s.data[RSA]},
      {"SP", kP, 16, &s.data[SP]},      {"ST0", 0, 16, &s.data[ST0]},     {"ST1", 0, 16, &s.data[ST1]},
      {"T", kP, 16, &s.data[T]},        {"TRN", 0, 16, &s.data[TRN]},     {"XPC", 0, 16, &s.data[XPC]},
  };
  dev::CResourceData* pc = AddRegisters(registers, &s.cpu[0]);
  EndGroup(&dev::CDeviceData::Registers);

  // Memories, listed data, program, I/O, CPU.
  Add<sim::CMemoryImp>(0, "CPU memory", nullptr, 16, 2, 0, s.cpu);
  Add<sim::CMemoryImp>(0, "I/O memory", nullptr, 16, 0x10000, 0, s.io);
  auto* program = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Program memory", pc, 16, kProgramWords, 0, s.program);
  Add<sim::CMemoryImp>(dev::ResourceStackMemory, "Data memory", nullptr, 16, 0x10000, 0, s.data);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &program->Data;

  // Pins that only the outside drives.
  Add<sim::CPinImp>(0, "XTAL2", 1, 0, &s.outside[2], &s.outside[2]);
  Add<sim::CPinImp>(0, "XTAL1", 1, 0, &s.outside[1], &s.outside[1]);
  Add<sim::CPinImp>(0, "RST", 1, 0, &s.outside[0], &s.outside[0]);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<CpuC54x>(kTypeName);
}  // namespace

}  // namespace cpuc54x

TARLIN_SIMULATOR_PLUGIN(cpuc54x::kInfo)
