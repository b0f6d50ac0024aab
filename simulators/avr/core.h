// The AVR core shared by the CpuDazaze and Cpu2313 models: the data space, code memory,
// program counter and EEPROM, the instruction set (forms.h), the two ports, power-on and
// start-up, and interrupt entry and return. The peripherals are components, one file
// each (timer0.h, timer1.h, watchdog.h, eeprom.h, external_interrupts.h, comparator.h);
// a model is a declaration of its peripherals, its interrupt sources and its names on
// AvrModel (model.h).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "simulators/avr/forms.h"
#include "simulators/avr/registers.h"
#include "simulators/framework/framework.h"

namespace avr {

// One 8-pin port: its data addresses and the pins it has.
struct PortMap {
  std::uint8_t Pin, Ddr, Port;
  std::uint8_t Pins;  // mask of the pins that exist
};

// What distinguishes the models at the core's level.
struct Variant {
  bool ReturnHighFirst;  // return addresses: high byte at [SP] (else low byte at [SP])
  PortMap Ports[2];      // contact word 0 and 1 (input word n, output word n)
  unsigned PortD;        // which of the two is port D (T0, T1, INT0, INT1, ICP)
};

// Pin state as the peripherals see it: level in bit 0, undriven in bit 1.
enum PinCode : std::uint8_t { DrivenLow = 0, DrivenHigh = 1 };

// A prescaled timer clock: clock select cache, 10-bit prescaler count and the memory of
// the external clock pin.
struct TimerClock {
  std::uint8_t Select = 0;
  std::uint8_t PinMemory = DrivenHigh;
  std::uint16_t Prescaler = 0;
};

// One entry of a table of names: a bit of a register.
struct BitDef {
  const char* Name;
  std::uint8_t Address;
  std::uint8_t Bit;
};

// One entry of a table of names: a register and how the host sees it.
enum RegisterForm : std::uint8_t { SfrRegister, PlainRegister, PairRegister, CounterRegister };
struct RegisterDef {
  const char* Name;
  std::uint8_t Address;  // data address (pairs: of the low byte)
  RegisterForm Form;
  std::uint32_t Flags;
};

// Base cycles and kind of an operation, from its form.
constexpr const Form& FormFor(Op op) {
  for (const Form& f : Forms)
    if (f.Operation == op) return f;
  return Forms[0];
}

class AvrCore : public sim::CProcessorImp {
 public:
  static constexpr unsigned CodeWords = 512;
  static constexpr unsigned EepromBytes = 128;
  static constexpr unsigned MaxWords = 16;

  // One instruction (called by RunInstructions).
  inline void Step();

  // The state the resources point into.
  std::uint8_t D[256] = {};
  std::uint16_t Code[CodeWords] = {};
  std::uint16_t Pc[2] = {};  // the program counter and the spare word after it
  std::uint8_t Eeprom[EepromBytes] = {};
  std::uint32_t In[MaxWords] = {};
  sim::OutputWord Out[MaxWords];
  std::uint64_t WatchdogCount = 0;  // the watchdog's count, cleared by WDR

  // ---- services of the core to its peripherals
  using Event = sim::CoreEvent;
  const Variant& Var;
  // Cycles of the current instruction.
  unsigned InstructionCycles() const { return Cycles; }
  double Frequency() const { return Data.Frequency; }
  void ScheduleCycles(Event& event, std::int32_t countdown) { Schedule(CycleEvents, event, countdown); }
  void AnnounceInput(unsigned n) { NotifyInput(n, &In[n]); }
  void UpdateSelect(TimerClock& clock, unsigned select) {
    if (select != clock.Select) {
      clock.Select = static_cast<std::uint8_t>(select);
      if (select == 0) clock.Prescaler = 0;
    }
  }
  // Ticks of a prescaled clock over the cycles a timer advances by; pin = T0 (4) or T1 (5)
  // of port D.
  unsigned ClockTicks(TimerClock& clock, unsigned pin, unsigned cycles) {
    const unsigned old = clock.Prescaler;
    const unsigned now = (old + cycles) & 1023;
    clock.Prescaler = static_cast<std::uint16_t>(now);
    switch (clock.Select) {
      case 1: return cycles;
      case 2: return FellBit(old, now, 2);
      case 3: return FellBit(old, now, 5);
      case 4: return FellBit(old, now, 7);
      case 5: return FellBit(old, now, 9);
      default: {
        const unsigned code = PortPin(Var.PortD, pin);
        const unsigned previous = clock.PinMemory;
        clock.PinMemory = static_cast<std::uint8_t>(code);
        if (clock.Select == 6) return previous == DrivenLow && code == DrivenHigh ? 1 : 0;
        return previous == DrivenHigh && code == DrivenLow ? 1 : 0;
      }
    }
  }
  // Level code of port pin (input word AND output word), the input word announced once.
  unsigned PortPin(unsigned port, unsigned pin) {
    NotifyInput(port, &In[port]);
    const std::uint16_t seen = dev::ContactToPin(In[port] & Out[port].Contact);
    return ((seen >> pin) & 1u) | (((seen >> (8 + pin)) & 1u) << 1);
  }
  // External interrupt on a pin with its sense field (0 low level, 2 falling, 3 rising).
  static bool ExternalEdge(std::uint8_t& memory, unsigned code, unsigned sense) {
    const unsigned previous = memory;
    memory = static_cast<std::uint8_t>(code);
    switch (sense) {
      case 0: return code == DrivenLow;
      case 2: return previous == DrivenHigh && code == DrivenLow;
      case 3: return previous == DrivenLow && code == DrivenHigh;
      default: return false;
    }
  }
  // Sets an output word to a value and queues it.
  void SetOutput(unsigned n, std::uint32_t contact) {
    Out[n].Contact = contact;
    QueueChanged(n, Out[n]);
  }
  // Cycles of a delay in milliseconds at the current clock (rounded, kept in range).
  std::int32_t DelayCycles(double milliseconds) const;
  // Runs the start-up event: Tackts grows by 16 ms of cycles, then ResetPeripherals.
  void StartUp();

  template <std::uint8_t Address, std::uint8_t Mask>
  static void ClearFlag(sim::CProcessorImp& core) {
    static_cast<AvrCore&>(core).D[Address] &= static_cast<std::uint8_t>(~Mask);
  }

 protected:
  AvrCore(const char* type, const char* name, const Variant& variant);

  // ---- describing the resources (in the model's constructor)
  // Bits, in case-insensitive alphabetical chain order (the tables together).
  void AddBits(std::initializer_list<std::span<const BitDef>> tables);
  // The eight status flags, C H I N S T V Z.
  void AddStatusFlags();
  // The given registers with r0-r31 and PC, in case-insensitive alphabetical chain order.
  void AddRegisters(std::initializer_list<std::span<const RegisterDef>> tables);
  // "Data Memory", "Code Memory", "EEPROM", "Program Counter" (after AddRegisters).
  void AddMemories();

  // ---- model hooks (not on the hot path)
  // The 3 ms power-on event: the model's power-on flag.
  virtual void PoweredOn() {}
  // The 16 ms start-up event, also run by a watchdog reset: the registers' reset values.
  virtual void ResetPeripherals() = 0;

  // ---- framework entries
  void ResetCore() override;
  void PinBeforeRead(unsigned n) override;
  void PinAfterWrite(unsigned n) override;
  // A register or data-memory byte the host wrote takes effect as an instruction's write
  // would: a port latch drives its pins.
  void WriteSFR(std::uint32_t address) override;
  void HostWrote(unsigned area, std::uint32_t first, std::uint32_t count) override;

  // Selects and enters an interrupt when they may be accepted. entry / exit: run at
  // entry and by the return from it (nullptr: nothing).
  bool MayAccept() const { return (D[SREG] & FI) != 0 && AcceptState == -2; }
  void EnterInterrupt(int vector, void (*entry)(sim::CProcessorImp&), void (*exit)(sim::CProcessorImp&));

  std::int32_t AcceptState = -2;
  std::int32_t InService = -1;
  sim::InterruptStack<8> Contexts;
  // Per I/O address: 0x10 | n port n input, 0x20 | n output, 0x40 the register itself is
  // announced to the host when read and written (the UART's data register).
  std::uint8_t IoEffect[64] = {};

 private:
  static unsigned FellBit(unsigned old, unsigned now, unsigned bit) { return (old >> bit) & ~(now >> bit) & 1u; }
  void Unknown() { UnknownInstruction(); }
  // Ends an instruction of operation O with its cycles and kind from the instruction
  // table; extra: the cycles a taken branch or a skip adds. The other operations a
  // handler serves share O's timing.
  template <Op O, Op... Same>
  void Done(unsigned extra = 0) {
    constexpr const Form& f = FormFor(O);
    static_assert(f.Operation == O, "operation without a form");
    static_assert(((FormFor(Same).Cycles == f.Cycles && FormFor(Same).Kind == f.Kind) && ...),
                  "operations of one handler differ in timing");
    Finish(f.Cycles + extra, f.Kind);
  }

  void PushReturn(unsigned address) {
    std::uint8_t& sp = D[SPL];
    const auto lo = static_cast<std::uint8_t>(address), hi = static_cast<std::uint8_t>(address >> 8);
    D[sp] = Var.ReturnHighFirst ? hi : lo;
    D[static_cast<std::uint8_t>(sp - 1)] = Var.ReturnHighFirst ? lo : hi;
    sp = static_cast<std::uint8_t>(sp - 2);
  }
  unsigned PopReturn() {
    std::uint8_t& sp = D[SPL];
    const unsigned first = D[static_cast<std::uint8_t>(sp + 1)];
    const unsigned second = D[static_cast<std::uint8_t>(sp + 2)];
    sp = static_cast<std::uint8_t>(sp + 2);
    return (Var.ReturnHighFirst ? first | (second << 8) : (first << 8) | second) & 1023;
  }
  unsigned Pair(unsigned low) const { return D[low] | (D[low + 1] << 8); }
  void SetPair(unsigned low, unsigned value) {
    D[low] = static_cast<std::uint8_t>(value);
    D[low + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void Advance(unsigned words) { Pc[0] = static_cast<std::uint16_t>((Pc[0] + words) & 1023); }
  // Length in words of the instruction at the program counter (for skips: always one).
  void Skip() { Advance(1); }
  void IoRead(unsigned a) {
    const unsigned e = IoEffect[a];
    if ((e & 0x10) != 0) NotifyInput(e & 1, &In[e & 1]);
    if ((e & 0x40) != 0) NotifyRead(&D[0x20 + a]);
  }
  void IoWritten(unsigned a) {
    const unsigned e = IoEffect[a];
    if ((e & 0x20) != 0) QueueChanged(e & 1, Out[e & 1]);
    if ((e & 0x40) != 0) NotifyWrite(&D[0x20 + a]);
  }
  void Flags(std::uint8_t keep, unsigned set) { D[SREG] = static_cast<std::uint8_t>((D[SREG] & keep) | set); }
  static unsigned Nzs(unsigned r, unsigned v) {
    const unsigned n = (r & 0x80) != 0 ? FN : 0;
    return n | v | ((r & 0xFF) == 0 ? FZ : 0) | (((n != 0) != (v != 0)) ? FS : 0);
  }
  void AddFlags(unsigned d, unsigned s, unsigned r) {
    const unsigned carries = (d & s) | (s & ~r) | (~r & d);
    const unsigned v = ((d & s & ~r) | (~d & ~s & r)) & 0x80 ? FV : 0;
    Flags(FI | FT, Nzs(r, v) | ((carries & 0x08) ? FH : 0) | ((carries & 0x80) ? FC : 0));
  }
  // keepZ: SBC, SBCI, CPC leave Z set only when it was set and the result is zero.
  void SubFlags(unsigned d, unsigned s, unsigned r, bool keepZ) {
    const unsigned borrows = (~d & s) | (s & r) | (r & ~d);
    const unsigned v = ((d & ~s & ~r) | (~d & s & r)) & 0x80 ? FV : 0;
    unsigned f = Nzs(r, v) | ((borrows & 0x08) ? FH : 0) | ((borrows & 0x80) ? FC : 0);
    if (keepZ && (D[SREG] & FZ) == 0) f &= ~unsigned{FZ};
    Flags(FI | FT, f);
  }
  void LogicFlags(unsigned r) { Flags(FI | FT | FH | FC, Nzs(r, 0)); }
  void ShiftFlags(unsigned r, unsigned c) {
    const unsigned n = (r & 0x80) != 0;
    const unsigned v = n ^ c;
    Flags(FI | FT | FH, (c ? FC : 0) | (n ? FN : 0) | (v ? FV : 0) | ((n ^ v) ? FS : 0) | ((r & 0xFF) == 0 ? FZ : 0));
  }

  const Op* const Decode;
  dev::CResourceData* PcRecord = nullptr;
  dev::CResourceData* SplRecord = nullptr;
  sim::CoreEvent IClearEvent, ISetEvent, RetiEvent, StartUpEvent, PowerOnEvent, ExternalResetEvent;
};

inline void AvrCore::Step() {
  const unsigned pc = Pc[0] & 1023;
  const unsigned op = Code[pc & (CodeWords - 1)];
  const unsigned rd = Get<Field::Rd>(op);
  const unsigned rr = Get<Field::Rr>(op);
  const unsigned rh = Get<Field::RdHigh>(op);  // r16..r31 of the immediate forms
  const unsigned k8 = Get<Field::Imm8>(op);
  switch (Decode[op]) {
    case Op::Unknown: Unknown(); return;
    case Op::Nop:
    case Op::Sleep:
      Advance(1);
      Done<Op::Nop, Op::Sleep>();
      return;
    case Op::Wdr:
      Advance(1);
      WatchdogCount = 0;
      Done<Op::Wdr>();
      return;
    case Op::Add:
    case Op::Adc: {
      Advance(1);
      const unsigned d = D[rd], s = D[rr];
      const unsigned r = d + s + (Decode[op] == Op::Adc ? (D[SREG] & FC) : 0);
      AddFlags(d, s, r);
      D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Add, Op::Adc>();
      return;
    }
    case Op::Sub:
    case Op::Cp: {
      Advance(1);
      const unsigned d = D[rd], s = D[rr], r = d - s;
      SubFlags(d, s, r, false);
      if (Decode[op] == Op::Sub) D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Sub, Op::Cp>();
      return;
    }
    case Op::Sbc:
    case Op::Cpc: {
      Advance(1);
      const unsigned d = D[rd], s = D[rr], r = d - s - (D[SREG] & FC);
      SubFlags(d, s, r, true);
      if (Decode[op] == Op::Sbc) D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Sbc, Op::Cpc>();
      return;
    }
    case Op::Subi:
    case Op::Cpi: {
      Advance(1);
      const unsigned d = D[rh], r = d - k8;
      SubFlags(d, k8, r, false);
      if (Decode[op] == Op::Subi) D[rh] = static_cast<std::uint8_t>(r);
      Done<Op::Subi, Op::Cpi>();
      return;
    }
    case Op::Sbci: {
      Advance(1);
      const unsigned d = D[rh], r = d - k8 - (D[SREG] & FC);
      SubFlags(d, k8, r, true);
      D[rh] = static_cast<std::uint8_t>(r);
      Done<Op::Sbci>();
      return;
    }
    // clang-format off
    case Op::And: Advance(1); D[rd] &= D[rr]; LogicFlags(D[rd]); Done<Op::And>(); return;
    case Op::Eor: Advance(1); D[rd] ^= D[rr]; LogicFlags(D[rd]); Done<Op::Eor>(); return;
    case Op::Or: Advance(1); D[rd] |= D[rr]; LogicFlags(D[rd]); Done<Op::Or>(); return;
    case Op::Andi: Advance(1); D[rh] &= static_cast<std::uint8_t>(k8); LogicFlags(D[rh]); Done<Op::Andi>(); return;
    case Op::Ori: Advance(1); D[rh] |= static_cast<std::uint8_t>(k8); LogicFlags(D[rh]); Done<Op::Ori>(); return;
    // clang-format on
    case Op::Adiw:
    case Op::Sbiw: {
      Advance(1);
      const unsigned low = Get<Field::RdPair>(op);
      const unsigned k = Get<Field::Imm6>(op);
      const unsigned w = Pair(low);
      const unsigned r = (Decode[op] == Op::Adiw ? w + k : w - k) & 0xFFFF;
      const unsigned hi7 = (w >> 15) & 1, r15 = (r >> 15) & 1;
      const unsigned v = Decode[op] == Op::Adiw ? (~hi7 & r15) : (hi7 & ~r15 & 1);
      const unsigned c = Decode[op] == Op::Adiw ? (~r15 & hi7) : (r15 & ~hi7 & 1);
      Flags(FI | FT | FH,
            (c ? FC : 0) | (r15 ? FN : 0) | ((v & 1) ? FV : 0) | (((r15 ^ v) & 1) ? FS : 0) | (r == 0 ? FZ : 0));
      SetPair(low, r);
      Done<Op::Adiw, Op::Sbiw>();
      return;
    }
    case Op::Com:
      Advance(1);
      D[rd] = static_cast<std::uint8_t>(~D[rd]);
      Flags(FI | FT | FH, Nzs(D[rd], 0) | FC);
      Done<Op::Com>();
      return;
    case Op::Neg: {
      Advance(1);
      const unsigned d = D[rd], r = (0u - d) & 0xFF;
      Flags(FI | FT, Nzs(r, r == 0x80 ? FV : 0) | (((r | d) & 0x08) ? FH : 0) | (r != 0 ? FC : 0));
      D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Neg>();
      return;
    }
    case Op::Swap:
      Advance(1);
      D[rd] = static_cast<std::uint8_t>((D[rd] << 4) | (D[rd] >> 4));
      Done<Op::Swap>();
      return;
    case Op::Inc: {
      Advance(1);
      const unsigned r = (D[rd] + 1u) & 0xFF;
      Flags(FI | FT | FH | FC, Nzs(r, r == 0x80 ? FV : 0));
      D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Inc>();
      return;
    }
    case Op::Dec: {
      Advance(1);
      const unsigned r = (D[rd] - 1u) & 0xFF;
      Flags(FI | FT | FH | FC, Nzs(r, r == 0x7F ? FV : 0));
      D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Dec>();
      return;
    }
    case Op::Asr:
    case Op::Lsr:
    case Op::Ror: {
      Advance(1);
      const unsigned d = D[rd];
      const unsigned top = Decode[op] == Op::Asr ? (d & 0x80) : Decode[op] == Op::Ror ? ((D[SREG] & FC) << 7) : 0;
      const unsigned r = (d >> 1) | top;
      ShiftFlags(r, d & 1);
      D[rd] = static_cast<std::uint8_t>(r);
      Done<Op::Asr, Op::Lsr, Op::Ror>();
      return;
    }
    // clang-format off
    case Op::Ldi: Advance(1); D[rh] = static_cast<std::uint8_t>(k8); Done<Op::Ldi>(); return;
    case Op::Mov: Advance(1); D[rd] = D[rr]; Done<Op::Mov>(); return;
    case Op::Bset: Advance(1); D[SREG] |= static_cast<std::uint8_t>(1u << Get<Field::SregBit>(op)); Done<Op::Bset>(); return;
    case Op::Bclr: Advance(1); D[SREG] &= static_cast<std::uint8_t>(~(1u << Get<Field::SregBit>(op))); Done<Op::Bclr>(); return;
    // clang-format on
    case Op::Bld: {
      Advance(1);
      const unsigned bit = 1u << Get<Field::Bit>(op);
      D[rd] = static_cast<std::uint8_t>((D[SREG] & FT) ? (D[rd] | bit) : (D[rd] & ~bit));
      Done<Op::Bld>();
      return;
    }
    case Op::Bst:
      Advance(1);
      D[SREG] = static_cast<std::uint8_t>((D[rd] >> Get<Field::Bit>(op)) & 1 ? (D[SREG] | FT) : (D[SREG] & ~FT));
      Done<Op::Bst>();
      return;
    case Op::Cbi:
    case Op::Sbi: {
      Advance(1);
      const unsigned a = Get<Field::Io5>(op), bit = 1u << Get<Field::Bit>(op);
      IoRead(a);
      D[0x20 + a] = static_cast<std::uint8_t>(Decode[op] == Op::Sbi ? (D[0x20 + a] | bit) : (D[0x20 + a] & ~bit));
      IoWritten(a);
      Done<Op::Cbi, Op::Sbi>();
      return;
    }
    case Op::Mul: {
      Advance(1);
      const unsigned p = unsigned{D[rd]} * D[rr];
      D[0] = static_cast<std::uint8_t>(p);
      D[1] = static_cast<std::uint8_t>(p >> 8);
      Flags(static_cast<std::uint8_t>(~(FC | FZ)), ((p >> 15) & 1 ? FC : 0) | (p == 0 ? FZ : 0));
      Done<Op::Mul>();
      return;
    }
    case Op::Rjmp:
    case Op::Rcall: {
      Advance(1);
      const int k = static_cast<int>(Get<Field::Jump12>(op));
      if (Decode[op] == Op::Rcall) PushReturn(Pc[0]);
      Pc[0] = static_cast<std::uint16_t>((Pc[0] + k) & 1023);
      if (Decode[op] == Op::Rcall)
        Done<Op::Rcall>();
      else
        Done<Op::Rjmp>();
      return;
    }
    // clang-format off
    case Op::Ijmp: Advance(1); Pc[0] = static_cast<std::uint16_t>(Pair(30) & 1023); Done<Op::Ijmp>(); return;
    // clang-format on
    case Op::Icall:
      Advance(1);
      PushReturn(Pc[0]);
      Pc[0] = static_cast<std::uint16_t>(Pair(30) & 1023);
      Done<Op::Icall>();
      return;
    // clang-format off
    case Op::Ret: Advance(1); Pc[0] = static_cast<std::uint16_t>(PopReturn()); Done<Op::Ret>(); return;
    // clang-format on
    case Op::Reti: {
      Advance(1);
      Pc[0] = static_cast<std::uint16_t>(PopReturn());
      Done<Op::Reti>();
      if (auto* exit = Contexts.Top().Exit) exit(*this);
      Schedule(CycleEvents, RetiEvent, 4);
      Data.Tackts += 4;
      AdvanceCycleEvents(4);
      // Without an interrupt in service the stack stays on its sentinel.
      const sim::InterruptContext& top = Contexts.Pop();
      AcceptState = top.State;
      InService = top.Vector;
      return;
    }
    case Op::Brbs:
    case Op::Brbc: {
      Advance(1);
      NotifyRead(&D[SREG]);
      const bool set = (D[SREG] >> Get<Field::Bit>(op)) & 1;
      if (set == (Decode[op] == Op::Brbs)) {
        const int k = static_cast<int>(Get<Field::Branch7>(op));
        Pc[0] = static_cast<std::uint16_t>((Pc[0] + k) & 1023);
        Done<Op::Brbs, Op::Brbc>(1);
      } else {
        Done<Op::Brbs, Op::Brbc>();
      }
      return;
    }
    case Op::Cpse:
      Advance(1);
      if (D[rd] == D[rr]) Skip();
      Done<Op::Cpse>();
      return;
    case Op::Sbrc:
    case Op::Sbrs: {
      Advance(1);
      const bool set = (D[rd] >> Get<Field::Bit>(op)) & 1;
      if (set == (Decode[op] == Op::Sbrs)) {
        Skip();
        Done<Op::Sbrc, Op::Sbrs>(1);
      } else {
        Done<Op::Sbrc, Op::Sbrs>();
      }
      return;
    }
    case Op::Sbic:
    case Op::Sbis: {
      Advance(1);
      const unsigned a = Get<Field::Io5>(op);
      IoRead(a);
      const bool set = (D[0x20 + a] >> Get<Field::Bit>(op)) & 1;
      if (set == (Decode[op] == Op::Sbis)) {
        Skip();
        Done<Op::Sbic, Op::Sbis>(1);
      } else {
        Done<Op::Sbic, Op::Sbis>();
      }
      return;
    }
    // clang-format off
    case Op::LdX: Advance(1); D[rd] = D[Pair(26) & 0xFF]; Done<Op::LdX>(); return;
    // clang-format on
    case Op::LdXInc: {
      Advance(1);
      const unsigned p = Pair(26);
      SetPair(26, p + 1);
      D[rd] = D[p & 0xFF];
      Done<Op::LdXInc>();
      return;
    }
    case Op::LdXDec: {
      Advance(1);
      const unsigned p = (Pair(26) - 1) & 0xFFFF;
      SetPair(26, p);
      D[rd] = D[p & 0xFF];
      Done<Op::LdXDec>();
      return;
    }
    case Op::LdYInc:
    case Op::LdZInc: {
      Advance(1);
      const unsigned low = Decode[op] == Op::LdYInc ? 28 : 30;
      const unsigned p = Pair(low);
      SetPair(low, p + 1);
      D[rd] = D[p & 0xFF];
      Done<Op::LdYInc, Op::LdZInc>();
      return;
    }
    case Op::LdYDec:
    case Op::LdZDec: {
      Advance(1);
      const unsigned low = Decode[op] == Op::LdYDec ? 28 : 30;
      const unsigned p = (Pair(low) - 1) & 0xFFFF;
      SetPair(low, p);
      D[rd] = D[p & 0xFF];
      Done<Op::LdYDec, Op::LdZDec>();
      return;
    }
    case Op::LddY:
    case Op::LddZ: {
      Advance(1);
      const unsigned q = Get<Field::Disp6>(op);
      D[rd] = D[(Pair(Decode[op] == Op::LddY ? 28 : 30) + q) & 0xFF];
      Done<Op::LddY, Op::LddZ>();
      return;
    }
    case Op::Lds: {
      const unsigned address = Code[(pc + 1) & (CodeWords - 1)];
      Advance(2);
      D[rd] = D[address & 0xFF];
      Done<Op::Lds>();
      return;
    }
    // clang-format off
    case Op::StX: Advance(1); D[Pair(26) & 0xFF] = D[rd]; Done<Op::StX>(); return;
    // clang-format on
    case Op::StXInc: {
      Advance(1);
      const unsigned p = Pair(26);
      const std::uint8_t v = D[rd];
      SetPair(26, p + 1);
      D[p & 0xFF] = v;
      Done<Op::StXInc>();
      return;
    }
    case Op::StXDec: {
      Advance(1);
      const std::uint8_t v = D[rd];
      const unsigned p = (Pair(26) - 1) & 0xFFFF;
      SetPair(26, p);
      D[p & 0xFF] = v;
      Done<Op::StXDec>();
      return;
    }
    case Op::StYInc:
    case Op::StZInc: {
      Advance(1);
      const unsigned low = Decode[op] == Op::StYInc ? 28 : 30;
      const unsigned p = Pair(low);
      const std::uint8_t v = D[rd];
      SetPair(low, p + 1);
      D[p & 0xFF] = v;
      Done<Op::StYInc, Op::StZInc>();
      return;
    }
    case Op::StYDec:
    case Op::StZDec: {
      Advance(1);
      const unsigned low = Decode[op] == Op::StYDec ? 28 : 30;
      const std::uint8_t v = D[rd];
      const unsigned p = (Pair(low) - 1) & 0xFFFF;
      SetPair(low, p);
      D[p & 0xFF] = v;
      Done<Op::StYDec, Op::StZDec>();
      return;
    }
    case Op::StdY:
    case Op::StdZ: {
      Advance(1);
      const unsigned q = Get<Field::Disp6>(op);
      D[(Pair(Decode[op] == Op::StdY ? 28 : 30) + q) & 0xFF] = D[rd];
      Done<Op::StdY, Op::StdZ>();
      return;
    }
    case Op::Sts: {
      const unsigned address = Code[(pc + 1) & (CodeWords - 1)];
      Advance(2);
      D[address & 0xFF] = D[rd];
      Done<Op::Sts>();
      return;
    }
    case Op::Lpm: {
      Advance(1);
      const unsigned z = Pair(30);
      const unsigned w = Code[(z >> 1) & (CodeWords - 1)];
      D[0] = static_cast<std::uint8_t>((z & 1) ? (w >> 8) : w);
      Done<Op::Lpm>();
      return;
    }
    case Op::Push: {
      Advance(1);
      std::uint8_t& sp = D[SPL];
      D[sp] = D[rd];
      sp = static_cast<std::uint8_t>(sp - 1);
      Done<Op::Push>();
      return;
    }
    case Op::Pop: {
      Advance(1);
      std::uint8_t& sp = D[SPL];
      sp = static_cast<std::uint8_t>(sp + 1);
      D[rd] = D[sp];
      Done<Op::Pop>();
      return;
    }
    case Op::In: {
      Advance(1);
      const unsigned a = Get<Field::Io6>(op);
      IoRead(a);
      D[rd] = D[0x20 + a];
      Done<Op::In>();
      return;
    }
    case Op::Out: {
      Advance(1);
      const unsigned a = Get<Field::Io6>(op);
      D[0x20 + a] = D[rd];
      IoWritten(a);
      Done<Op::Out>();
      return;
    }
    case Op::Count: break;
  }
  Unknown();
}

}  // namespace avr
