// The Orvo plug-in: the processor's register block, data and code memories, flags and the
// reset pin behind the simulator framework, every resource pointing into the core state.
#include "simulators/Orvo/orvo.h"

#include <iterator>

#include "simulators/framework/devices.h"

namespace orvo {

Orvo::Orvo(const char* name) : CProcessorImp(kTypeName, name, 12.0) {
  State& s = St;
  auto* bytes = reinterpret_cast<uint8_t*>(s.regs);
  auto low = [bytes](Reg r) { return bytes + 2 * r; };
  auto high = [bytes](Reg r) { return bytes + 2 * r + 1; };
  constexpr uint32_t kOwn = dev::ResourceOwn;

  // Each group is built from the last of its chain order to the first.
  Add<sim::CBitImp>(0, "LEFT_BIT", 8, &s.regs[RPSW]);
  EndGroup(&dev::CDeviceData::Bits);

  static constexpr struct {
    const char* name;
    uint8_t bit;
  } kFlags[] = {{"AC", 4}, {"C", 0}, {"I", 1}, {"P", 2}, {"R", 3}, {"S", 7}, {"V", 5}, {"Z", 6}};
  for (std::size_t i = std::size(kFlags); i-- > 0;)
    Add<sim::CBitImp>(kOwn, kFlags[i].name, kFlags[i].bit, &s.regs[RPSW]);
  EndGroup(&dev::CDeviceData::Flags);

  const struct {
    const char* name;
    uint32_t width, flags;
    void* storage;
  } registers[] = {
      {"A", 16, kOwn, &s.regs[RA]},     {"AH", 8, 0, high(RA)},           {"AL", 8, 0, low(RA)},
      {"B", 16, kOwn, &s.regs[RB]},     {"BH", 8, 0, high(RB)},           {"BL", 8, 0, low(RB)},
      {"CPSW", 8, 0, low(RPSW)},        {"DI", 16, kOwn, &s.regs[RDI]},   {"PC", 16, kOwn, &s.regs[RPC]},
      {"PG0", 16, kOwn, &s.regs[RPG0]}, {"PG1", 16, kOwn, &s.regs[RPG1]}, {"PSW", 16, kOwn, &s.regs[RPSW]},
      {"RP", 16, kOwn, &s.regs[RRP]},   {"SI", 16, kOwn, &s.regs[RSI]},   {"SP", 16, kOwn, &s.regs[RSP]},
      {"SPSW", 8, 0, high(RPSW)},
  };
  dev::CResourceData* pc = nullptr;
  for (std::size_t i = std::size(registers); i-- > 0;) {
    auto* r = Add<sim::CRegisterImp>(registers[i].flags, registers[i].name, registers[i].width, registers[i].storage);
    if (registers[i].storage == &s.regs[RPC]) pc = &r->Data;
  }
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

void Orvo::ResetCore() {
  ResetCoreState();
  resetCore(St);
}

namespace {
sim::CProcessorImp* CreateOrvo(const char* name) { return new Orvo(name); }
const sim::ProcessorInfo kInfo = {kTypeName, &CreateOrvo};
}  // namespace

}  // namespace orvo

TARLIN_SIMULATOR_PLUGIN(orvo::kInfo)
