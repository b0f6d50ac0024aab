// The CpuArm7 plug-in: sixteen registers and the status registers, a 2 KB memory for
// code, data and stack, port A on pins, the reset pin; the resources point into the
// core state.
#include "simulators/CpuArm7/cpuArm7.h"

#include "simulators/framework/plugininfo.h"

namespace arm7 {

CpuArm7::CpuArm7(const char* name) : CCoreProcessor(kTypeName, name, 10.0) {
  State& s = St;
  constexpr std::uint32_t kOwn = dev::ResourceOwn;
  std::uint32_t* cpsr = &s.r[kCpsr];

  static constexpr BitRow kBits[] = {{"F", 6}, {"I", 7}, {"T", 5}};
  AddBits(kOwn, kBits, cpsr);
  EndGroup(&dev::CDeviceData::Bits);
  static constexpr BitRow kFlags[] = {{"C", 29}, {"N", 31}, {"V", 28}, {"Z", 30}};
  AddBits(kOwn, kFlags, cpsr);
  EndGroup(&dev::CDeviceData::Flags);

  // Registers in name order: "R10" .. "R15" sort between "R1" and "R2".
  const RegisterRow registers[] = {
      {"CPSR", kOwn, 32, cpsr},    {"LR", kOwn, 32, &s.r[kLr]}, {"PC", kOwn, 32, &s.r[kPc]},
      {"R0", kOwn, 32, &s.r[0]},   {"R1", kOwn, 32, &s.r[1]},   {"R10", kOwn, 32, &s.r[10]},
      {"R11", kOwn, 32, &s.r[11]}, {"R12", kOwn, 32, &s.r[12]}, {"R13", kOwn, 32, &s.r[13]},
      {"R14", kOwn, 32, &s.r[14]}, {"R15", kOwn, 32, &s.r[15]}, {"R2", kOwn, 32, &s.r[2]},
      {"R3", kOwn, 32, &s.r[3]},   {"R4", kOwn, 32, &s.r[4]},   {"R5", kOwn, 32, &s.r[5]},
      {"R6", kOwn, 32, &s.r[6]},   {"R7", kOwn, 32, &s.r[7]},   {"R8", kOwn, 32, &s.r[8]},
      {"R9", kOwn, 32, &s.r[9]},   {"SP", kOwn, 32, &s.r[kSp]}, {"SPSR", kOwn, 32, &s.r[kSpsr]},
  };
  dev::CResourceData* pc = AddRegisters(registers, &s.r[kPc]);
  EndGroup(&dev::CDeviceData::Registers);

  Add<sim::CMemoryImp>(0, "Registers", nullptr, 32, 18, 0, s.r);
  auto* memory = Add<sim::CMemHostWrite>(dev::ResourceCodeMemory | dev::ResourceStackMemory, "Global Memory", pc, this,
                                         0u, 8, kMemorySize, 0, s.mem);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &memory->Data;

  Add<sim::CPinImp>(0, "RST", 1, 0, &s.reset, &s.reset);
  Add<sim::CPinAfterWrite0BeforeRead0>(0, "PA", this, 8, 0, &s.portOwn.Contact, &s.portIn);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<CpuArm7>(kTypeName);
}  // namespace

}  // namespace arm7

TARLIN_SIMULATOR_PLUGIN(arm7::kInfo)
