// The Orvo plug-in: the processor's register block, data and code memories, flags and the
// reset pin behind the simulator framework, every resource pointing into the core state.
#include "simulators/Orvo/orvo.h"

#include "simulators/framework/plugininfo.h"

namespace orvo {

Orvo::Orvo(const char* name) : CCoreProcessor(kTypeName, name, 12.0) {
  State& s = St;
  auto* bytes = reinterpret_cast<uint8_t*>(s.regs);
  auto low = [bytes](Reg r) { return bytes + 2 * r; };
  auto high = [bytes](Reg r) { return bytes + 2 * r + 1; };
  constexpr uint32_t kOwn = dev::ResourceOwn;

  // Each group is built from the last of its chain order to the first.
  Add<sim::CBitImp>(0, "LEFT_BIT", 8, &s.regs[RPSW]);
  EndGroup(&dev::CDeviceData::Bits);

  static constexpr BitRow kFlags[] = {{"AC", 4}, {"C", 0}, {"I", 1}, {"P", 2}, {"R", 3}, {"S", 7}, {"V", 5}, {"Z", 6}};
  AddBits(kOwn, kFlags, &s.regs[RPSW]);
  EndGroup(&dev::CDeviceData::Flags);

  const RegisterRow registers[] = {
      {"A", kOwn, 16, &s.regs[RA]},     {"AH", 0, 8, high(RA)},           {"AL", 0, 8, low(RA)},
      {"B", kOwn, 16, &s.regs[RB]},     {"BH", 0, 8, high(RB)},           {"BL", 0, 8, low(RB)},
      {"CPSW", 0, 8, low(RPSW)},        {"DI", kOwn, 16, &s.regs[RDI]},   {"PC", kOwn, 16, &s.regs[RPC]},
      {"PG0", kOwn, 16, &s.regs[RPG0]}, {"PG1", kOwn, 16, &s.regs[RPG1]}, {"PSW", kOwn, 16, &s.regs[RPSW]},
      {"RP", kOwn, 16, &s.regs[RRP]},   {"SI", kOwn, 16, &s.regs[RSI]},   {"SP", kOwn, 16, &s.regs[RSP]},
      {"SPSW", 0, 8, high(RPSW)},
  };
  dev::CResourceData* pc = AddRegisters(registers, &s.regs[RPC]);
  EndGroup(&dev::CDeviceData::Registers);

  // Memories, listed data, code, CPU (the register block from A to PC).
  Add<sim::CMemoryImp>(0, "CPU", nullptr, 8, 2 * (RPC + 1), 0, bytes);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code memory", pc, 16, kCodeWords, 0, s.code);
  Add<sim::CMemoryImp>(0, "Data memory", nullptr, 8, 256, 0, s.data);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &code->Data;

  // The reset pin: the outside writes it, nothing in the model reads it.
  Add<sim::CPinImp>(0, "RST", 1, 0, nullptr, &s.reset);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<Orvo>(kTypeName);
}  // namespace

}  // namespace orvo

TARLIN_SIMULATOR_PLUGIN(orvo::kInfo)
