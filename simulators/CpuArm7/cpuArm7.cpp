// The CpuArm7 plug-in: sixteen registers and the status registers, a 2 KB memory for
// code, data and stack, port A on pins, the reset pin; the resources point into the
// core state.
#include "simulators/CpuArm7/cpuArm7.h"

#include "simulators/framework/devices.h"

namespace arm7 {

CpuArm7::CpuArm7(const char* name) : CProcessorImp(kTypeName, name, 10.0) {
  State& s = St;
  constexpr std::uint32_t kOwn = dev::ResourceOwn;
  std::uint32_t* cpsr = &s.r[kCpsr];

  // Each group is built from the last name of the chain to the first.
  Add<sim::CBitImp>(kOwn, "T", 5, cpsr);
  Add<sim::CBitImp>(kOwn, "I", 7, cpsr);
  Add<sim::CBitImp>(kOwn, "F", 6, cpsr);
  EndGroup(&dev::CDeviceData::Bits);
  Add<sim::CBitImp>(kOwn, "Z", 30, cpsr);
  Add<sim::CBitImp>(kOwn, "V", 28, cpsr);
  Add<sim::CBitImp>(kOwn, "N", 31, cpsr);
  Add<sim::CBitImp>(kOwn, "C", 29, cpsr);
  EndGroup(&dev::CDeviceData::Flags);

  static const char* const kNumbered[] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                          "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
  Add<sim::CRegisterImp>(kOwn, "SPSR", 32, &s.r[kSpsr]);
  Add<sim::CRegisterImp>(kOwn, "SP", 32, &s.r[kSp]);
  // "R10" .. "R15" sort between "R1" and "R2" in the chain.
  for (int i = 9; i >= 2; --i) Add<sim::CRegisterImp>(kOwn, kNumbered[i], 32, &s.r[i]);
  for (int i = 15; i >= 10; --i) Add<sim::CRegisterImp>(kOwn, kNumbered[i], 32, &s.r[i]);
  Add<sim::CRegisterImp>(kOwn, "R1", 32, &s.r[1]);
  Add<sim::CRegisterImp>(kOwn, "R0", 32, &s.r[0]);
  auto* pc = Add<sim::CRegisterImp>(kOwn, "PC", 32, &s.r[kPc]);
  Add<sim::CRegisterImp>(kOwn, "LR", 32, &s.r[kLr]);
  Add<sim::CRegisterImp>(kOwn, "CPSR", 32, cpsr);
  EndGroup(&dev::CDeviceData::Registers);

  Add<sim::CMemoryImp>(0, "Registers", nullptr, 32, 18, 0, s.r);
  auto* memory = Add<sim::CMemHostWrite>(dev::ResourceCodeMemory | dev::ResourceStackMemory, "Global Memory", &pc->Data,
                                         this, 0u, 8, kMemorySize, 0, s.mem);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &memory->Data;

  Add<sim::CPinImp>(0, "RST", 1, 0, &s.reset, &s.reset);
  Add<sim::CPinAfterWrite0BeforeRead0>(0, "PA", this, 8, 0, &s.portOwn.Contact, &s.portIn);
  EndGroup(&dev::CDeviceData::Pins);
}

void CpuArm7::ResetCore() {
  ResetCoreState();
  resetCore(St);
}

namespace {
sim::CProcessorImp* CreateCpuArm7(const char* name) { return new CpuArm7(name); }
const sim::ProcessorInfo kInfo = {kTypeName, &CreateCpuArm7};
}  // namespace

}  // namespace arm7

TARLIN_SIMULATOR_PLUGIN(arm7::kInfo)
