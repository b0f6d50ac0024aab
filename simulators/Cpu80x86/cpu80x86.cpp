#include "simulators/Cpu80x86/cpu80x86.h"

namespace x86sim {

// The core runs over the framework's loop (contract.h) through its counting host.
static_assert(sim::RunnableModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

namespace {
constexpr std::uint32_t Own = dev::ResourceOwn;
constexpr std::uint32_t Pin = dev::ResourcePin;
constexpr std::uint32_t NoNoise = dev::ResourceNoNoise;
}  // namespace

Cpu80x86::Cpu80x86(const char* name) : CProcessorImp(TypeName, name, 12.0) {
  using dev::CDeviceData;
  State& s = St;
  auto* regBytes = reinterpret_cast<std::uint8_t*>(s.R);

  Add<sim::CBitImp>(0, "HB", 0, &s.Hidden[BitRegAt]);
  EndGroup(&CDeviceData::Bits);

  // Flags, built last first: the chain reads AF CF DF IF OF PF SF TF ZF.
  static constexpr struct {
    const char* Name;
    unsigned Bit;
  } flags[] = {{"ZF", 6}, {"TF", 8}, {"SF", 7}, {"PF", 2}, {"OF", 11}, {"IF", 9}, {"DF", 10}, {"CF", 0}, {"AF", 4}};
  for (const auto& f : flags) Add<sim::CBitImp>(Own, f.Name, f.Bit, &s.Flags);
  EndGroup(&CDeviceData::Flags);

  // Registers, built last first: the chain is in alphabetical order.
  Add<sim::CRegisterImp>(Own, "SS", 16, &s.R[SS]);
  Add<sim::CRegisterImp>(Own, "SP", 16, &s.R[SP]);
  Add<sim::CRegisterImp>(Own, "SI", 16, &s.R[SI]);
  Add<sim::CRegisterImp>(Own, "SFLAGS", 16, &s.Flags);
  Add<sim::CRegisterImp>(0, "SEGPREF", 8, &s.Hidden[SegPrefAt]);
  Add<sim::CRegisterImp>(0, "RIP", 16, &s.Hidden[RipAt]);
  auto* ip = Add<sim::CRegisterImp>(Own, "IP", 16, &s.R[IP]);
  Add<sim::CRegisterImp>(Own, "ES", 16, &s.R[ES]);
  Add<sim::CRegisterImp>(Own, "DX", 16, &s.R[DX]);
  for (int i = 3; i >= 0; --i) {
    static constexpr const char* names[] = {"DW1", "DW2", "DW3", "DW4"};
    Add<sim::CRegisterImp>(Own, names[i], 16, &s.DW[i]);
  }
  Add<sim::CRegisterImp>(Own, "DS", 16, &s.R[DS]);
  Add<sim::CRegisterImp>(0, "DL", 8, regBytes + 2 * DX);
  Add<sim::CRegisterImp>(Own, "DI", 16, &s.R[DI]);
  Add<sim::CRegisterImp>(0, "DH", 8, regBytes + 2 * DX + 1);
  for (int i = 3; i >= 0; --i) {
    static constexpr const char* names[] = {"DB1", "DB2", "DB3", "DB4"};
    Add<sim::CRegisterImp>(Own, names[i], 8, &s.DB[i]);
  }
  Add<sim::CRegisterImp>(Own, "CX", 16, &s.R[CX]);
  Add<sim::CRegisterImp>(Own, "CS", 16, &s.R[CS]);
  Add<sim::CRegisterImp>(0, "CL", 8, regBytes + 2 * CX);
  Add<sim::CRegisterImp>(0, "CH", 8, regBytes + 2 * CX + 1);
  Add<sim::CRegisterImp>(Own, "BX", 16, &s.R[BX]);
  Add<sim::CRegisterImp>(Own, "BP", 16, &s.R[BP]);
  Add<sim::CRegisterImp>(0, "BL", 8, regBytes + 2 * BX);
  Add<sim::CRegisterImp>(0, "BITREG", 8, &s.Hidden[BitRegAt]);
  Add<sim::CRegisterImp>(0, "BH", 8, regBytes + 2 * BX + 1);
  Add<sim::CRegisterImp>(Own, "AX", 16, &s.R[AX]);
  Add<sim::CRegisterImp>(0, "AL", 8, regBytes + 2 * AX);
  Add<sim::CRegisterImp>(0, "AH", 8, regBytes + 2 * AX + 1);
  EndGroup(&CDeviceData::Registers);

  // Memories, built last first. The register-file window covers the register file only
  // (AX up to the flags), so a host access through it cannot reach beyond the state.
  Add<sim::CMemoryImp>(0, "Debug Word memory", nullptr, 16, 4, 0, s.DW);
  Add<sim::CMemoryImp>(0, "Debug Byte memory", nullptr, 8, 4, 0, s.DB);
  Add<sim::CMemoryImp>(0, "IO memory", nullptr, 8, 65536, 0, s.Io);
  Add<sim::CMemoryImp>(NoNoise, "Hidden Code memory", nullptr, 8, 8, 0, s.Prefetch);
  Add<sim::CMemoryImp>(NoNoise, "Hidden memory", nullptr, 8, 16, 0, s.Hidden);
  Add<sim::CMemoryImp>(NoNoise, "Flags memory", nullptr, 8, 4, 0, &s.Flags);
  Add<sim::CMemoryImp>(NoNoise, "Special memory", nullptr, 8, sizeof s.R, 0, s.R);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "All memory", &ip->Data, 8, 65536, 0, s.Mem);
  CodeMemory = &code->Data;
  EndGroup(&CDeviceData::Memories);

  // Pins, built last first. Single output words 0-7: D_C, BE0, BE1, W_R, ADS, M_IO, HLDA,
  // LOCK; single input words 0-9: NA, NMI, RST, BUSY, HOLD, CLK2, INTR, READY, ERROR,
  // PEREQ.
  auto in = [&](const char* n, unsigned i) { Add<sim::CPinImp>(Pin, n, 1, 0, nullptr, &s.In[i]); };
  auto out = [&](const char* n, unsigned i) { Add<sim::CPinImp>(Pin, n, 1, 0, &s.Out[i].Contact, nullptr); };
  in("PEREQ", 9);
  in("ERROR", 8);
  in("READY", 7);
  in("INTR", 6);
  in("CLK2", 5);
  out("LOCK", 7);
  out("HLDA", 6);
  in("HOLD", 4);
  out("M_IO", 5);
  in("BUSY", 3);
  in("RST", 2);
  out("ADS", 4);
  out("W_R", 3);
  out("BE1", 2);
  out("BE0", 1);
  out("D_C", 0);
  in("NMI", 1);
  in("NA", 0);
  Add<sim::CPinImp>(Pin, "D", 16, 0, s.OutD.Contact, s.InD);
  Add<sim::CPinImp>(Pin, "A", 16, 0, s.OutA.Contact, nullptr);
  EndGroup(&CDeviceData::Pins);
}

void Cpu80x86::InitCore() { InitState(St); }

void Cpu80x86::ResetCore() {
  ResetCoreState();
  Core<Host>::Reset(St, Env);
}

// The framework's run loop over the core state, which stays apart from the object so that
// the core runs (and is tested) without the plug-in around it.
void Cpu80x86::RunCore() { Core<Host>::Run(St, Env); }

}  // namespace x86sim
