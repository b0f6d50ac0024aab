#include "simulators/avr/core.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "simulators/avr/names.h"

namespace avr {

namespace {

struct Tables {
  std::array<Op, 65536> Decode{};
  std::array<const Form*, static_cast<unsigned>(Op::Count)> ByOp{};
  Tables() {
    Decode.fill(Op::Unknown);
    for (const Form& f : Forms) ByOp[static_cast<unsigned>(f.Operation)] = &f;
    // The first form that matches a word decides it; no two forms overlap (tested).
    for (unsigned w = 0; w < 65536; ++w) {
      for (const Form& f : Forms) {
        if ((w & f.Mask) == f.Pattern) {
          Decode[w] = f.Operation;
          break;
        }
      }
    }
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

AvrCore& Core(sim::CProcessorImp& core) { return static_cast<AvrCore&>(core); }

}  // namespace

const Form* FormOf(Op op) {
  const unsigned i = static_cast<unsigned>(op);
  return i < TheTables().ByOp.size() ? TheTables().ByOp[i] : nullptr;
}

const Op* DecodeTable() { return TheTables().Decode.data(); }

AvrCore::AvrCore(const char* type, const char* name, const Variant& variant)
    : CProcessorImp(type, name, 10.0), Var(variant), Decode(DecodeTable()) {
  for (unsigned n = 0; n < 2; ++n) {
    IoEffect[Var.Ports[n].Pin - 0x20] = static_cast<std::uint8_t>(0x10 | n);
    IoEffect[Var.Ports[n].Port - 0x20] = static_cast<std::uint8_t>(0x20 | n);
  }
  // The UART's data register is announced to the host: a device linked to it (a terminal)
  // takes the byte the program writes and hands over the byte the program reads.
  IoEffect[UDR - 0x20] |= 0x40;
  IClearEvent.Callback = [](sim::CProcessorImp& c) { Core(c).D[SREG] &= ~FI; };
  ISetEvent.Callback = [](sim::CProcessorImp& c) { Core(c).D[SREG] |= FI; };
  RetiEvent.Callback = [](sim::CProcessorImp& c) {
    AvrCore& a = Core(c);
    a.Schedule(a.InstructionEvents, a.ISetEvent, 1);
  };
  StartUpEvent.Callback = [](sim::CProcessorImp& c) { Core(c).ResetPeripherals(); };
  PowerOnEvent.Callback = [](sim::CProcessorImp& c) {
    AvrCore& a = Core(c);
    a.PoweredOn();
    a.StartUp();
  };
  // Nothing schedules the external reset (the RST pin has no behaviour).
  ExternalResetEvent.Callback = nullptr;
}

namespace {
bool NameBefore(const char* a, const char* b) { return strcasecmp(a, b) < 0; }
}  // namespace

void AvrCore::AddBits(std::initializer_list<std::span<const BitDef>> tables) {
  std::vector<BitDef> sorted;
  for (std::span<const BitDef> t : tables) sorted.insert(sorted.end(), t.begin(), t.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const BitDef& a, const BitDef& b) { return NameBefore(a.Name, b.Name); });
  for (std::size_t i = sorted.size(); i-- > 0;)
    Add<sim::CBitHostWrite>(0, sorted[i].Name, this, 0u, sorted[i].Address, sorted[i].Bit, &D[sorted[i].Address]);
  EndGroup(&dev::CDeviceData::Bits);
}

void AvrCore::AddStatusFlags() {
  const char* const* names = StatusFlagNames;
  static constexpr std::uint8_t chainOrder[8] = {0, 5, 7, 2, 4, 6, 3, 1};  // C H I N S T V Z
  for (std::size_t i = 8; i-- > 0;) Add<sim::CBitImp>(dev::ResourceOwn, names[chainOrder[i]], chainOrder[i], &D[SREG]);
  EndGroup(&dev::CDeviceData::Flags);
}

void AvrCore::AddRegisters(std::initializer_list<std::span<const RegisterDef>> tables) {
  std::vector<RegisterDef> all;
  for (std::span<const RegisterDef> t : tables) all.insert(all.end(), t.begin(), t.end());
  for (std::uint8_t i = 0; i < 32; ++i) all.push_back({GeneralRegisterNames[i], i, PlainRegister, 0});
  all.push_back({"PC", 0, CounterRegister, dev::ResourceOwn});
  std::stable_sort(all.begin(), all.end(),
                   [](const RegisterDef& a, const RegisterDef& b) { return NameBefore(a.Name, b.Name); });
  for (std::size_t i = all.size(); i-- > 0;) {
    const RegisterDef& r = all[i];
    switch (r.Form) {
      case SfrRegister: {
        auto* made = Add<sim::CRegWriteSFR>(r.Flags, r.Name, std::uint32_t{r.Address}, this, 8u, &D[r.Address]);
        if (r.Address == SPL) SplRecord = &made->Data;
        break;
      }
      case PlainRegister: Add<sim::CRegisterImp>(r.Flags, r.Name, 8u, &D[r.Address]); break;
      case PairRegister: Add<sim::CRegisterImp>(r.Flags, r.Name, 16u, &D[r.Address]); break;
      case CounterRegister: PcRecord = &Add<sim::CRegisterImp>(r.Flags, r.Name, 10u, &Pc[0])->Data; break;
    }
  }
  EndGroup(&dev::CDeviceData::Registers);
}

void AvrCore::AddMemories() {
  Add<sim::CMemoryImp>(0, "Program Counter", nullptr, 10u, 2u, 0u, &Pc[0]);
  Add<sim::CMemoryImp>(0, "EEPROM", nullptr, 8u, EepromBytes, 0u, Eeprom);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code Memory", PcRecord, 16u, CodeWords, 0u, Code);
  CodeMemory = &code->Data;
  Add<sim::CMemHostWrite>(dev::ResourceStackMemory, "Data Memory", SplRecord, this, 0u, 8u, 256u, 0u, D);
  EndGroup(&dev::CDeviceData::Memories);
}

std::int32_t AvrCore::DelayCycles(double milliseconds) const {
  const double cycles = std::round(Data.Frequency * 1000.0 * milliseconds);
  if (!(cycles > 0)) return 0;  // also a clock that is not a number
  if (cycles >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(cycles);
}

void AvrCore::StartUp() {
  const std::int32_t delay = DelayCycles(16);
  Schedule(CycleEvents, StartUpEvent, delay);
  Data.Tackts += static_cast<std::uint32_t>(delay);
  AdvanceCycleEvents(static_cast<std::uint32_t>(delay));
}

void AvrCore::ResetCore() {
  ResetCoreState();
  for (std::uint32_t& w : In) w = 0xFFFFFFFFu;
  AcceptState = -2;
  InService = -1;
  Contexts.Reset();
  WatchdogCount = 0;
  const std::int32_t delay = DelayCycles(3);
  Schedule(CycleEvents, PowerOnEvent, delay);
  Data.Tackts += static_cast<std::uint32_t>(delay);
  AdvanceCycleEvents(static_cast<std::uint32_t>(delay));
}

void AvrCore::PinBeforeRead(unsigned n) {
  if (n < 2) {
    const PortMap& p = Var.Ports[n];
    MarkChanged(n);
    const unsigned ddr = D[p.Ddr];
    const unsigned level = ((D[p.Port] & ddr) | ~ddr) & p.Pins;
    const std::uint32_t pins = p.Pins * 0x01010101u;
    Out[n].Contact = (Out[n].Contact & ~pins) | p.Pins | (level << 16) | (level << 24);
  }
  FlushChanges();
}

void AvrCore::WriteSFR(std::uint32_t address) {
  LastWrittenSFR = address;
  HostWrote(0, address, 1);
}

// Only the ports follow: a data register the outside writes (the UART's, from a linked
// terminal) holds received data and sends nothing.
void AvrCore::HostWrote(unsigned, std::uint32_t first, std::uint32_t count) {
  if (count == 0) first = 0, count = 256;
  for (std::uint32_t a = first; a < first + count && a < 256; ++a)
    if (a >= 0x20 && a < 0x60)
      if (const unsigned e = IoEffect[a - 0x20]; (e & 0x20) != 0) QueueChanged(e & 1, Out[e & 1]);
  FlushChanges();
}

void AvrCore::PinAfterWrite(unsigned n) {
  if (n < 2) {
    const PortMap& p = Var.Ports[n];
    MarkInputRead(n);
    const unsigned ddr = D[p.Ddr];
    const unsigned level = dev::ContactToVal(In[n] & Out[n].Contact);
    const unsigned taken = ~ddr & p.Pins;
    D[p.Pin] = static_cast<std::uint8_t>((D[p.Pin] & ~taken) | (level & taken));
  }
  FlushChanges();
}

void AvrCore::EnterInterrupt(int vector, void (*entry)(sim::CProcessorImp&), void (*exit)(sim::CProcessorImp&)) {
  AcceptState = -1;
  Schedule(CycleEvents, IClearEvent, 4);
  Data.Tackts += 4;
  AdvanceCycleEvents(4);
  Contexts.Push({-1, vector, exit});
  InService = vector;
  if (entry != nullptr) entry(*this);
  PushReturn(Pc[0] & 1023);
  Pc[0] = static_cast<std::uint16_t>(vector & 1023);
  Kind = cpu::KindInterrupt;
  AdvanceCycleEvents(Cycles);
  AdvanceInstructionEvents();
}

}  // namespace avr
