// The Cpu370 plug-in: the 64 KB memory with the register and peripheral files, the CPU
// registers, the ST flags and ports A and D behind the simulator framework, every resource
// pointing into the core state.
#include "simulators/Cpu370/cpu370.h"

#include <cstring>

#include "simulators/framework/plugininfo.h"

namespace cpu370 {

Cpu370::Cpu370(const char* name) : CCoreProcessor(kTypeName, name, 10.0) {
  State& s = St;
  constexpr uint32_t kP = dev::ResourceOwn;
  auto* cpuBytes = reinterpret_cast<uint8_t*>(&s.cpu);

  // Each group is built from the last of its chain order to the first.
  Add<sim::CBitHostWrite>(0, "PCMode", this, 0u, 0x1010u, 0u, &s.mem[0x1010]);
  EndGroup(&dev::CDeviceData::Bits);

  static constexpr BitRow kFlags[] = {{"C", 7}, {"IE1", 2}, {"IE2", 3}, {"N", 6}, {"V", 4}, {"Z", 5}};
  AddBits(kP, kFlags, &s.cpu.st);
  EndGroup(&dev::CDeviceData::Flags);

  // A register over a memory cell takes effect as a store there does.
  const RegisterRow registers[] = {
      {"A", kP, 8, &s.mem[0x0000]},      {"ADATA", 0, 8, &s.mem[0x1022]},  {"ADIR", 0, 8, &s.mem[0x1023]},
      {"APORT1", 0, 8, &s.mem[0x1020]},  {"APRT2", 0, 8, &s.mem[0x1021]},  {"B", kP, 8, &s.mem[0x0001]},
      {"BDATA", 0, 8, &s.mem[0x1026]},   {"BDIR", 0, 8, &s.mem[0x1027]},   {"BPORT1", 0, 8, &s.mem[0x1024]},
      {"BPORT2", 0, 8, &s.mem[0x1025]},  {"CDATA", 0, 8, &s.mem[0x102A]},  {"CDIR", 0, 8, &s.mem[0x102B]},
      {"CPORT1", 0, 8, &s.mem[0x1028]},  {"CPORT2", 0, 8, &s.mem[0x1029]}, {"DDATA", 0, 8, &s.mem[0x102E]},
      {"DDIR", 0, 8, &s.mem[0x102F]},    {"DEECTL", 0, 8, &s.mem[0x101A]}, {"DPORT1", 0, 8, &s.mem[0x102C]},
      {"DPORT2", 0, 8, &s.mem[0x102D]},  {"EPCTL", 0, 8, &s.mem[0x101C]},  {"INT1", 0, 8, &s.mem[0x1017]},
      {"INT2", 0, 8, &s.mem[0x1018]},    {"INT3", 0, 8, &s.mem[0x1019]},   {"PC", kP, 16, &s.cpu.pc},
      {"PCH", kP, 8, cpuBytes + 1},      {"PCL", kP, 8, cpuBytes},         {"SCCR0", 0, 8, &s.mem[0x1010]},
      {"SCCR1", 0, 8, &s.mem[0x1011]},   {"SCCR2", 0, 8, &s.mem[0x1012]},  {"SP", kP, 8, &s.cpu.sp},
      {"ST", kP, 8, &s.cpu.st},          {"T1C", 0, 16, &s.mem[0x1042]},   {"T1CC", 0, 16, &s.mem[0x1044]},
      {"T1CNTR", 0, 16, &s.mem[0x1040]}, {"T1CTL1", 0, 8, &s.mem[0x1049]}, {"T1CTL2", 0, 8, &s.mem[0x104A]},
      {"T1CTL3", 0, 8, &s.mem[0x104B]},  {"T1CTL4", 0, 8, &s.mem[0x104C]}, {"T1PC1", 0, 8, &s.mem[0x104D]},
      {"T1PC2", 0, 8, &s.mem[0x104E]},   {"T1PRI", 0, 8, &s.mem[0x104F]},  {"WDCNTR", 0, 16, &s.mem[0x1046]},
      {"WDRST", 0, 8, &s.mem[0x1048]},
  };
  const HostCells memory = {0, s.mem, sizeof s.mem};
  dev::CResourceData* pc = AddRegisters(registers, &s.cpu.pc, &memory);
  EndGroup(&dev::CDeviceData::Registers);

  // Memories, listed CPU, global memory.
  auto* global = Add<sim::CMemHostWrite>(dev::ResourceCodeMemory | dev::ResourceStackMemory, "Global memory", pc, this,
                                         0u, 8, 0x10000, 0, s.mem);
  Add<sim::CMemoryImp>(0, "CPU", nullptr, 8, 17, 0, cpuBytes);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &global->Data;

  // Pins: ports A and D (read: the words the processor drives; written: the outside's),
  // the reset pin and the crystal pins, which only the outside drives.
  Add<sim::CPinImp>(0, "XTAL2", 1, 0, &s.outside[4], &s.outside[4]);
  Add<sim::CPinImp>(0, "XTAL1", 1, 0, &s.outside[3], &s.outside[3]);
  Add<sim::CPinImp>(0, "RST", 1, 0, &s.outside[2], &s.outside[2]);
  Add<sim::CPinAfterWrite1BeforeRead1>(0, "PD", this, 5, 0, &s.own[1].Contact, &s.outside[1]);
  Add<sim::CPinAfterWrite0BeforeRead0>(0, "PA", this, 8, 0, &s.own[0].Contact, &s.outside[0]);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<Cpu370>(kTypeName);
}  // namespace

}  // namespace cpu370

TARLIN_SIMULATOR_PLUGIN(cpu370::kInfo)
