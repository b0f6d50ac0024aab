// The Cpu8051 plug-in: the 8051 core behind the simulator framework, with the
// resources the host sees (pins, memories, registers, flags, bits) pointing into
// the core state.
#include "simulators/Cpu8051/cpu8051.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "simulators/framework/devices.h"

namespace cpu8051 {

namespace {

constexpr uint32_t kOwn = dev::ResourceOwn;

// The internal data memory and every register, flag and bit kept in it are built with the
// framework's host-write classes: a host write takes effect as the same write by an
// instruction would (a new bank in PSW switches R0..R7, a port latch drives its pins, ACC
// sets the parity). The area number is unused: everything is in the internal data memory.
constexpr unsigned kInternal = 0;

// R0..R7: a host write goes on into the internal data memory of the current bank.
class CRegWriteBankReg : public sim::CRegisterImp {
 public:
  CRegWriteBankReg(uint32_t flags, const char* name, dev::CResourceData* next, Cpu8051* core, int reg, void* storage)
      : CRegisterImp(flags, name, next, 8, storage), Core(core), Reg(reg) {
    EnableAfterWrite();
  }
  void AfterWrite(unsigned, unsigned) override { Core->HostWroteBankReg(Reg); }

 private:
  Cpu8051* Core;
  int Reg;
};

}  // namespace

Cpu8051::Cpu8051(const char* name) : CCoreProcessor(kTypeName, name, 12.0) {
  State& s = St;
  uint8_t* const ram = s.Iram;

  // Bits and flags, alphabetical in the chain.
  auto bitsOf = [&](uint32_t flags) {
    return [&, flags](const ShownName& b) {
      Add<sim::CBitHostWrite>(flags, b.Text, this, kInternal, b.Sfr, b.Bit, &ram[b.Sfr]);
    };
  };
  AddRows(kShownBits, bitsOf(0));
  EndGroup(&dev::CDeviceData::Bits);
  AddRows(kShownFlags, bitsOf(kOwn));
  EndGroup(&dev::CDeviceData::Flags);

  // Registers, listed A .. TMOD in the chain. The byte SFRs come
  // from the table of names; A, DPTR, PC and R0..R7 are views of their own.
  enum class RegKind { Sfr, A, Dptr, Pc, Bank };
  struct RegDef {
    const char* name;
    RegKind kind;
    uint8_t index;  // SFR address or bank register number
  };
  static const char* const kRegNames[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
  std::vector<RegDef> regs = {{"A", RegKind::A, ACC}, {"DPTR", RegKind::Dptr, DPL}, {"PC", RegKind::Pc, 0}};
  for (uint8_t n = 0; n < 8; ++n) regs.push_back({kRegNames[n], RegKind::Bank, n});
  for (const ShownName& r : kShownSfrs) regs.push_back({r.Text, RegKind::Sfr, r.Sfr});
  std::sort(regs.begin(), regs.end(), [](const RegDef& a, const RegDef& b) { return std::strcmp(a.name, b.name) < 0; });
  sim::CRegHostWrite* sp = nullptr;
  sim::CRegisterImp* pc = nullptr;
  AddRows(regs, [&](const RegDef& r) {
    switch (r.kind) {
      case RegKind::A: Add<sim::CRegHostWrite>(kOwn, r.name, this, kInternal, ACC, 8, &ram[ACC]); break;
      case RegKind::Dptr:
        Add<sim::CRegHostWrite>(kOwn, r.name, this, kInternal, DPL, 16, &ram[DPL]);
        break;  // DPL, DPH: a pair
      case RegKind::Pc: pc = Add<sim::CRegisterImp>(0, r.name, 16, &s.Pc); break;
      case RegKind::Bank: Add<CRegWriteBankReg>(kOwn, r.name, this, r.index, &s.Bank[r.index]); break;
      case RegKind::Sfr:
        // clang-format off
        if (r.index == SP) sp = Add<sim::CRegHostWrite>(kOwn, r.name, this, kInternal, SP, 8, &ram[SP]);
        else Add<sim::CRegHostWrite>(r.index == B || r.index == PSW ? kOwn : 0, r.name, this, kInternal, r.index, 8,
                                     &ram[r.index]);
        // clang-format on
        break;
    }
  });
  EndGroup(&dev::CDeviceData::Registers);

  // Memories: internal data, code, external data in the chain.
  Add<sim::CMemoryImp>(0, "External Data Memory", nullptr, 8, kXramSize, 0, s.Xram);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code Memory", &pc->Data, 8, kCodeSize, 0, s.Code);
  Add<sim::CMemHostWrite>(dev::ResourceStackMemory, "Internal Data Memory", &sp->Data, this, kInternal, 8, 256, 0, ram);
  EndGroup(&dev::CDeviceData::Memories);
  CodeMemory = &code->Data;
  s.CodeRecord = CodeMemory;

  // Pins: the port groups and the named pins of P3, and RST which only the outside drives.
  auto pin = [&](const char* n, uint32_t width, uint32_t bit, int port) {
    Add<sim::CPinImp>(0, n, width, bit, &s.Out[port].Contact, &s.In[port]);
  };
  pin("INT1", 1, 3, 3);
  pin("INT0", 1, 2, 3);
  pin("RXD", 1, 0, 3);
  Add<sim::CPinImp>(0, "RST", 1, 0, nullptr, &s.In[4]);
  pin("TXD", 1, 1, 3);
  pin("WR", 1, 6, 3);
  pin("RD", 1, 7, 3);
  pin("T1", 1, 5, 3);
  pin("T0", 1, 4, 3);
  pin("P3", 8, 0, 3);
  pin("P2", 8, 0, 2);
  pin("P1", 8, 0, 1);
  pin("P0", 8, 0, 0);
  EndGroup(&dev::CDeviceData::Pins);
}

void Cpu8051::ResetCore() {
  ResetCoreState();
  Core<Host>::Reset(St, Env);
}

void Cpu8051::HostWrote(unsigned, uint32_t first, uint32_t count) {
  Core<Host>::HostWroteInternal(St, Env, first, count);
}

void Cpu8051::HostWroteBankReg(int n) { Core<Host>::HostWroteBankReg(St, Env, n); }

namespace {
sim::CProcessorImp* CreateCpu8051(const char* name) { return new Cpu8051(name); }
const sim::ProcessorInfo kInfo = {kTypeName, &CreateCpu8051};
}  // namespace

}  // namespace cpu8051

TARLIN_SIMULATOR_PLUGIN(cpu8051::kInfo)
