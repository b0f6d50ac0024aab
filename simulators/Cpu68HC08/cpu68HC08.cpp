// The Cpu68HC08 plug-in: the CPU08 core with one flat 64 KB space, ports A, B and D as
// pins, and the control registers named over plain memory cells.
#include "simulators/Cpu68HC08/cpu68HC08.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "simulators/framework/devices.h"

namespace hc08 {

Cpu68HC08::Cpu68HC08(const char* name) : CProcessorImp(kTypeName, name, 10.0) {
  State& s = St;
  constexpr uint32_t kOwn = dev::ResourceOwn;
  uint8_t* const regs = reinterpret_cast<uint8_t*>(&s.r);

  // Bits: only PTA1, which is bit 0 of port A.
  Add<sim::CBitHostWrite>(0, "PTA1", this, 0u, kPortA, 0u, &s.mem[kPortA]);
  EndGroup(&dev::CDeviceData::Bits);

  // Flags, single bits of CCR, listed C, H, I, N, V, Z: built from the last to the first.
  struct FlagDef {
    const char* name;
    uint8_t bit;
  };
  static constexpr FlagDef kFlags[] = {{"C", 0}, {"H", 4}, {"I", 3}, {"N", 2}, {"V", 7}, {"Z", 1}};
  for (size_t i = std::size(kFlags); i-- > 0;) Add<sim::CBitImp>(kOwn, kFlags[i].name, kFlags[i].bit, &s.r.ccr);
  EndGroup(&dev::CDeviceData::Flags);

  // Registers in name order: the CPU's own (with the processor-register flag where the
  // register is one) and the control registers over their memory cells.
  struct RegDef {
    const char* name;
    uint32_t width, flags;
    void* storage;
  };
  RegDef defs[std::size(kIoNames) + 12] = {
      {"A", 8, kOwn, &s.r.a},    {"AX", 16, 0, &s.r.a},     {"CCR", 8, kOwn, &s.r.ccr}, {"H", 8, kOwn, &s.r.h},
      {"HX", 16, 0, &s.r.x},     {"PC", 16, kOwn, &s.r.pc}, {"PCH", 8, 0, regs + 7},    {"PCL", 8, 0, regs + 6},
      {"SP", 16, kOwn, &s.r.sp}, {"SPH", 8, 0, regs + 5},   {"SPL", 8, 0, regs + 4},    {"X", 8, kOwn, &s.r.x},
  };
  size_t n = 12;
  for (const IoName& io : kIoNames) defs[n++] = {io.name, 8, 0, &s.mem[io.address]};
  std::sort(std::begin(defs), std::end(defs),
            [](const RegDef& a, const RegDef& b) { return std::strcmp(a.name, b.name) < 0; });
  dev::CResourceData* pc = nullptr;
  for (size_t i = std::size(defs); i-- > 0;) {
    // A control register over its memory cell takes effect as a store there does.
    const auto* cell = static_cast<const uint8_t*>(defs[i].storage);
    const bool inMemory = cell >= s.mem && cell < s.mem + sizeof s.mem;
    const uint32_t address = inMemory ? uint32_t(cell - s.mem) : 0u;
    sim::CRegisterImp* r =
        inMemory
            ? Add<sim::CRegHostWrite>(defs[i].flags, defs[i].name, this, 0u, address, defs[i].width, defs[i].storage)
            : Add<sim::CRegisterImp>(defs[i].flags, defs[i].name, defs[i].width, defs[i].storage);
    if (defs[i].storage == &s.r.pc) pc = &r->Data;
  }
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

void Cpu68HC08::ResetCore() {
  ResetCoreState();
  resetCore(St);
}

namespace {
sim::CProcessorImp* CreateCpu68HC08(const char* name) { return new Cpu68HC08(name); }
const sim::ProcessorInfo kInfo = {kTypeName, &CreateCpu68HC08};
}  // namespace

}  // namespace hc08

TARLIN_SIMULATOR_PLUGIN(hc08::kInfo)
