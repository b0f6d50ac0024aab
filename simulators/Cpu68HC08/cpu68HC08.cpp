// The Cpu68HC08 plug-in: the CPU08 core with one flat 64 KB space, ports A, B and D as
// pins, and the control registers named over plain memory cells.
#include "simulators/Cpu68HC08/cpu68HC08.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "simulators/framework/plugininfo.h"

namespace hc08 {

Cpu68HC08::Cpu68HC08(const char* name) : CCoreProcessor(kTypeName, name, 10.0) {
  State& s = St;
  constexpr uint32_t kOwn = dev::ResourceOwn;
  uint8_t* const regs = reinterpret_cast<uint8_t*>(&s.r);

  // Bits: only PTA1, which is bit 0 of port A.
  Add<sim::CBitHostWrite>(0, "PTA1", this, 0u, kPortA, 0u, &s.mem[kPortA]);
  EndGroup(&dev::CDeviceData::Bits);

  // Flags, single bits of CCR.
  static constexpr BitRow kFlags[] = {{"C", 0}, {"H", 4}, {"I", 3}, {"N", 2}, {"V", 7}, {"Z", 1}};
  AddBits(kOwn, kFlags, &s.r.ccr);
  EndGroup(&dev::CDeviceData::Flags);

  // Registers in name order: the CPU's own (with the processor-register flag where the
  // register is one) and the control registers over their memory cells, where a host write
  // takes effect as a store there does.
  RegisterRow defs[std::size(kIoNames) + 12] = {
      {"A", kOwn, 8, &s.r.a},    {"AX", 0, 16, &s.r.a},     {"CCR", kOwn, 8, &s.r.ccr}, {"H", kOwn, 8, &s.r.h},
      {"HX", 0, 16, &s.r.x},     {"PC", kOwn, 16, &s.r.pc}, {"PCH", 0, 8, regs + 7},    {"PCL", 0, 8, regs + 6},
      {"SP", kOwn, 16, &s.r.sp}, {"SPH", 0, 8, regs + 5},   {"SPL", 0, 8, regs + 4},    {"X", kOwn, 8, &s.r.x},
  };
  size_t n = 12;
  for (const IoName& io : kIoNames) defs[n++] = {io.name, 0, 8, &s.mem[io.address]};
  std::sort(std::begin(defs), std::end(defs),
            [](const RegisterRow& a, const RegisterRow& b) { return std::strcmp(a.Name, b.Name) < 0; });
  const HostCells memory = {0, s.mem, sizeof s.mem};
  dev::CResourceData* pc = AddRegisters(defs, &s.r.pc, &memory);
  EndGroup(&dev::CDeviceData::Registers);

  // Memories: the register block, then the one address space.
  auto* global = Add<sim::CMemHostWrite>(dev::ResourceCodeMemory | dev::ResourceStackMemory, "Global memory", pc, this,
                                         0u, 8, 65536, 0, s.mem);
  Add<sim::CMemoryImp>(0, "CPU", nullptr, 8, kRegisterBytes, 0, regs);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &global->Data;

  // Pins: the three ports (read: what the processor drives; write: what the outside
  // drives) and the reset pin, which only the outside writes and nothing reads.
  Add<sim::CPinImp>(0, "RST", 1, 0, &s.outside[3], &s.outside[3]);
  Add<sim::CPinAfterWrite2BeforeRead2>(0, "PTD", this, 8, 0, &s.own[2].Contact, &s.outside[2]);
  Add<sim::CPinAfterWrite1BeforeRead1>(0, "PTB", this, 8, 0, &s.own[1].Contact, &s.outside[1]);
  Add<sim::CPinAfterWrite0BeforeRead0>(0, "PTA", this, 7, 0, &s.own[0].Contact, &s.outside[0]);
  EndGroup(&dev::CDeviceData::Pins);
}

namespace {
const sim::ProcessorInfo kInfo = sim::InfoOf<Cpu68HC08>(kTypeName);
}  // namespace

}  // namespace hc08

TARLIN_SIMULATOR_PLUGIN(hc08::kInfo)
