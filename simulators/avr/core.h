// The AVR core shared by the CpuDazaze and Cpu2313 models: the instruction set (forms.h),
// the two ports, power-on and start-up, and interrupt entry and return, over the state of
// state.h. The peripherals are components, one file each (timer0.h, timer1.h,
// watchdog.h, eeprom.h, external_interrupts.h, comparator.h); a model is a declaration
// of its variant, peripherals, interrupt sources and start-up values (below; the models
// are simulators/CpuDazaze/dazaze_model.h and simulators/Cpu2313/model2313.h).
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop: HookInstalled, BeforeExecute, StopRequested, Tackts,
// Instructions, and optionally Window) and
//   void NotifyRead(const void*, unsigned);  void NotifyWrite(const void*, unsigned);
//   bool WriteNotifyInstalled();  void SendText(unsigned kind, const char* text);
//   double Frequency();   the clock in MHz
// sim::CProcessorImp::Host is the plug-in's Env.
#pragma once

#include <cstdint>

#include "simulators/avr/forms.h"
#include "simulators/avr/state.h"
#include "simulators/framework/countinghost.h"
#include "simulators/framework/runner.h"

namespace avr {

// Base cycles and kind of an operation, from its form.
constexpr const Form& FormFor(Op op) {
  for (const Form& f : Forms)
    if (f.Operation == op) return f;
  return Forms[0];
}

// A model as the core sees it (CpuDazaze and Cpu2313 declare one each):
//   static constexpr Variant Var;                      return-address order, ports
//   using Parts = Units<Timer0, ...>;                  its peripherals, advanced in this order
//   static constexpr InterruptSource Sources[];       by priority
//   static constexpr std::uint8_t ClearedAtStartUp[]; the registers its start-up clears
//   static void StartUpValues(State&);                 the reset values that are not zero, the outputs
//   static void PoweredOn(State&);                     its power-on flag
// After each instruction the peripherals advance in list order; while I is set they
// sample their interrupt inputs, and while no interrupt is in service the first source
// of the table that requests and is enabled is entered.
template <class Model, class Env>
struct Core {
  using S = StateOf<Model>;
  static constexpr unsigned CodeWords = State::CodeWords;
  static_assert(sim::InPriorityOrder(Model::Sources), "interrupt sources must be listed by priority");

  // Power-on: Tackts grows by 3 ms of cycles, then the model's power-on flag and the
  // start-up (16 ms more, then the registers' reset values).
  static void Reset(S& s, Env& env) {
    env.Tackts() = 0;
    env.Instructions() = 0;
    s.Parts.Reset(s);
    s.Kind = cpu::KindRunEntry;
    s.Cycles = 0;
    s.ReadNotified = 0;
    s.Changed.Reset();
    s.CycleEvents.Clear();
    s.InstructionEvents.Clear();
    for (std::uint32_t& w : s.In) w = 0xFFFFFFFFu;
    s.AcceptState = -2;
    s.InService = -1;
    s.Contexts.Reset();
    s.WatchdogCount = 0;
    const std::int32_t delay = DelayCycles(env.Frequency(), 3);
    env.Tackts() += static_cast<std::uint32_t>(delay);
    s.CycleEvents.Advance(s, static_cast<std::uint32_t>(delay));
    Model::PoweredOn(s);
    StartUp(s, env);
  }

  // The framework's instruction loop over this core. An unknown instruction ends the run
  // with a message.
  // The host may have changed anything since the last run: the first instruction is
  // followed by the whole work after it. A run that starts with a hook installed calls
  // out to it before every instruction, which makes that work due every time: it runs
  // without looking at State::Due, its counters kept in place.
  static void Run(S& s, Env& env) {
    s.Kind = cpu::KindRunEntry;
    s.Due = true;
    if (env.HookInstalled()) {
      sim::LoopHost<Env> host{env, env.Tackts(), env.Instructions()};
      sim::RunLoop(Runner<typename sim::LoopHost<Env>::Checks, false>{s, host.checks}, host);
    } else {
      RunHost<Env> host(env, s);
      sim::RunLoop(Runner<RunHost<Env>, true>{s, host}, host);
    }
  }

  // Executes the instruction at PC. False for an unknown instruction: then nothing was
  // executed or counted and PC stays on it.
  // Lazy: the work around the instruction is done only while due (State::Due).
  template <bool Lazy, class H>
  static TARLIN_SIM_INLINE bool Step(S& s, H& env) {
    std::uint8_t* const mem = s.D;
    const unsigned pc = s.Pc[0];
    unsigned op = s.Code[pc & (CodeWords - 1)];
    // Hides that op fits 16 bits: the compiler would otherwise spill it with a 16-bit
    // store and read the spill back 32 bits wide, which the processor cannot forward
    // from the store (a stall of many cycles on most instructions).
    asm("" : "+r"(op));
    // The operand fields most forms share, read where a handler uses them.
    const auto rd = [op] { return Get<Field::Rd>(op); };
    const auto rr = [op] { return Get<Field::Rr>(op); };
    const auto rh = [op] { return Get<Field::RdHigh>(op); };  // r16..r31 of the immediate forms
    const auto k8 = [op] { return Get<Field::Imm8>(op); };
    const Op o = DecodedOperations[op];
    switch (o) {
      case Op::Unknown: return false;
      case Op::Nop:
      case Op::Sleep:
        Advance(s, 1);
        Done<Lazy, Op::Nop, Op::Sleep>(s);
        return true;
      case Op::Wdr:
        Advance(s, 1);
        s.WatchdogCount = 0;
        Done<Lazy, Op::Wdr>(s);
        return true;
      case Op::Add:
      case Op::Adc: {
        Advance(s, 1);
        const unsigned d = mem[rd()], src = mem[rr()];
        const unsigned r = d + src + (o == Op::Adc ? (mem[SREG] & FC) : 0);
        AddFlags(mem, d, src, r);
        mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Add, Op::Adc>(s);
        return true;
      }
      case Op::Sub:
      case Op::Cp: {
        Advance(s, 1);
        const unsigned d = mem[rd()], src = mem[rr()], r = d - src;
        SubFlags(mem, d, src, r, false);
        if (o == Op::Sub) mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Sub, Op::Cp>(s);
        return true;
      }
      case Op::Sbc:
      case Op::Cpc: {
        Advance(s, 1);
        const unsigned d = mem[rd()], src = mem[rr()], r = d - src - (mem[SREG] & FC);
        SubFlags(mem, d, src, r, true);
        if (o == Op::Sbc) mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Sbc, Op::Cpc>(s);
        return true;
      }
      case Op::Subi:
      case Op::Cpi: {
        Advance(s, 1);
        const unsigned d = mem[rh()], r = d - k8();
        SubFlags(mem, d, k8(), r, false);
        if (o == Op::Subi) mem[rh()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Subi, Op::Cpi>(s);
        return true;
      }
      case Op::Sbci: {
        Advance(s, 1);
        const unsigned d = mem[rh()], r = d - k8() - (mem[SREG] & FC);
        SubFlags(mem, d, k8(), r, true);
        mem[rh()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Sbci>(s);
        return true;
      }
        // clang-format off
    case Op::And: Advance(s, 1); mem[rd()] &= mem[rr()]; LogicFlags(mem, mem[rd()]); Done<Lazy, Op::And>(s); return true;
    case Op::Eor: Advance(s, 1); mem[rd()] ^= mem[rr()]; LogicFlags(mem, mem[rd()]); Done<Lazy, Op::Eor>(s); return true;
    case Op::Or: Advance(s, 1); mem[rd()] |= mem[rr()]; LogicFlags(mem, mem[rd()]); Done<Lazy, Op::Or>(s); return true;
    case Op::Andi: Advance(s, 1); mem[rh()] &= static_cast<std::uint8_t>(k8()); LogicFlags(mem, mem[rh()]); Done<Lazy, Op::Andi>(s); return true;
    case Op::Ori: Advance(s, 1); mem[rh()] |= static_cast<std::uint8_t>(k8()); LogicFlags(mem, mem[rh()]); Done<Lazy, Op::Ori>(s); return true;
      // clang-format on
      case Op::Adiw:
      case Op::Sbiw: {
        Advance(s, 1);
        const unsigned low = Get<Field::RdPair>(op);
        const unsigned k = Get<Field::Imm6>(op);
        const unsigned w = Pair(mem, low);
        const unsigned r = (o == Op::Adiw ? w + k : w - k) & 0xFFFF;
        const unsigned hi7 = (w >> 15) & 1, r15 = (r >> 15) & 1;
        const unsigned v = o == Op::Adiw ? (~hi7 & r15) : (hi7 & ~r15 & 1);
        const unsigned c = o == Op::Adiw ? (~r15 & hi7) : (r15 & ~hi7 & 1);
        Flags(mem, FI | FT | FH,
              (c ? FC : 0) | (r15 ? FN : 0) | ((v & 1) ? FV : 0) | (((r15 ^ v) & 1) ? FS : 0) | (r == 0 ? FZ : 0));
        SetPair(mem, low, r);
        Done<Lazy, Op::Adiw, Op::Sbiw>(s);
        return true;
      }
      case Op::Com:
        Advance(s, 1);
        mem[rd()] = static_cast<std::uint8_t>(~mem[rd()]);
        Flags(mem, FI | FT | FH, Nzs(mem[rd()], 0) | FC);
        Done<Lazy, Op::Com>(s);
        return true;
      case Op::Neg: {
        Advance(s, 1);
        const unsigned d = mem[rd()], r = (0u - d) & 0xFF;
        Flags(mem, FI | FT, Nzs(r, r == 0x80 ? FV : 0) | (((r | d) & 0x08) ? FH : 0) | (r != 0 ? FC : 0));
        mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Neg>(s);
        return true;
      }
      case Op::Swap:
        Advance(s, 1);
        mem[rd()] = static_cast<std::uint8_t>((mem[rd()] << 4) | (mem[rd()] >> 4));
        Done<Lazy, Op::Swap>(s);
        return true;
      case Op::Inc: {
        Advance(s, 1);
        const unsigned r = (mem[rd()] + 1u) & 0xFF;
        Flags(mem, FI | FT | FH | FC, Nzs(r, r == 0x80 ? FV : 0));
        mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Inc>(s);
        return true;
      }
      case Op::Dec: {
        Advance(s, 1);
        const unsigned r = (mem[rd()] - 1u) & 0xFF;
        Flags(mem, FI | FT | FH | FC, Nzs(r, r == 0x7F ? FV : 0));
        mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Dec>(s);
        return true;
      }
      case Op::Asr:
      case Op::Lsr:
      case Op::Ror: {
        Advance(s, 1);
        const unsigned d = mem[rd()];
        const unsigned top = o == Op::Asr ? (d & 0x80) : o == Op::Ror ? ((mem[SREG] & FC) << 7) : 0;
        const unsigned r = (d >> 1) | top;
        ShiftFlags(mem, r, d & 1);
        mem[rd()] = static_cast<std::uint8_t>(r);
        Done<Lazy, Op::Asr, Op::Lsr, Op::Ror>(s);
        return true;
      }
        // clang-format off
    case Op::Ldi: Advance(s, 1); mem[rh()] = static_cast<std::uint8_t>(k8()); Done<Lazy, Op::Ldi>(s); return true;
    case Op::Mov: Advance(s, 1); mem[rd()] = mem[rr()]; Done<Lazy, Op::Mov>(s); return true;
    case Op::Bset: Advance(s, 1); mem[SREG] |= static_cast<std::uint8_t>(1u << Get<Field::SregBit>(op)); if (Get<Field::SregBit>(op) == 7) s.Due = true; Done<Lazy, Op::Bset>(s); return true;
    case Op::Bclr: Advance(s, 1); mem[SREG] &= static_cast<std::uint8_t>(~(1u << Get<Field::SregBit>(op))); Done<Lazy, Op::Bclr>(s); return true;
      // clang-format on
      case Op::Bld: {
        Advance(s, 1);
        const unsigned bit = 1u << Get<Field::Bit>(op);
        mem[rd()] = static_cast<std::uint8_t>((mem[SREG] & FT) ? (mem[rd()] | bit) : (mem[rd()] & ~bit));
        Done<Lazy, Op::Bld>(s);
        return true;
      }
      case Op::Bst:
        Advance(s, 1);
        mem[SREG] =
            static_cast<std::uint8_t>((mem[rd()] >> Get<Field::Bit>(op)) & 1 ? (mem[SREG] | FT) : (mem[SREG] & ~FT));
        Done<Lazy, Op::Bst>(s);
        return true;
      case Op::Cbi:
      case Op::Sbi: {
        Advance(s, 1);
        const unsigned a = Get<Field::Io5>(op), bit = 1u << Get<Field::Bit>(op);
        IoRead(s, env, a);
        mem[0x20 + a] = static_cast<std::uint8_t>(o == Op::Sbi ? (mem[0x20 + a] | bit) : (mem[0x20 + a] & ~bit));
        IoWritten(s, env, a);
        Done<Lazy, Op::Cbi, Op::Sbi>(s);
        return true;
      }
      case Op::Mul: {
        Advance(s, 1);
        const unsigned p = unsigned{mem[rd()]} * mem[rr()];
        mem[0] = static_cast<std::uint8_t>(p);
        mem[1] = static_cast<std::uint8_t>(p >> 8);
        Flags(mem, static_cast<std::uint8_t>(~(FC | FZ)), ((p >> 15) & 1 ? FC : 0) | (p == 0 ? FZ : 0));
        Done<Lazy, Op::Mul>(s);
        return true;
      }
      case Op::Rjmp:
      case Op::Rcall: {
        Advance(s, 1);
        const int k = static_cast<int>(Get<Field::Jump12>(op));
        if (o == Op::Rcall) PushReturn(s, s.Pc[0]);
        s.Pc[0] = static_cast<std::uint16_t>((s.Pc[0] + k) & 1023);
        if (o == Op::Rcall)
          Done<Lazy, Op::Rcall>(s);
        else
          Done<Lazy, Op::Rjmp>(s);
        return true;
      }
        // clang-format off
    case Op::Ijmp: Advance(s, 1); s.Pc[0] = static_cast<std::uint16_t>(Pair(mem, 30) & 1023); Done<Lazy, Op::Ijmp>(s); return true;
      // clang-format on
      case Op::Icall:
        Advance(s, 1);
        PushReturn(s, s.Pc[0]);
        s.Pc[0] = static_cast<std::uint16_t>(Pair(mem, 30) & 1023);
        Done<Lazy, Op::Icall>(s);
        return true;
        // clang-format off
    case Op::Ret: Advance(s, 1); s.Pc[0] = static_cast<std::uint16_t>(PopReturn(mem)); Done<Lazy, Op::Ret>(s); return true;
      // clang-format on
      case Op::Reti: {
        Advance(s, 1);
        s.Pc[0] = static_cast<std::uint16_t>(PopReturn(mem));
        Done<Lazy, Op::Reti>(s);
        s.Due = true;
        if (auto* exit = s.Contexts.Top().Exit) exit(s);
        s.CycleEvents.Schedule(s.RetiEvent, 4);
        env.Tackts() += 4;
        s.CycleEvents.Advance(s, 4);
        // Without an interrupt in service the stack stays on its sentinel.
        const InterruptContext& top = s.Contexts.Pop();
        s.AcceptState = top.State;
        s.InService = top.Vector;
        return true;
      }
      case Op::Brbs:
      case Op::Brbc: {
        Advance(s, 1);
        env.NotifyRead(&mem[SREG], 1);
        const bool set = (mem[SREG] >> Get<Field::Bit>(op)) & 1;
        if (set == (o == Op::Brbs)) {
          const int k = static_cast<int>(Get<Field::Branch7>(op));
          s.Pc[0] = static_cast<std::uint16_t>((s.Pc[0] + k) & 1023);
          Done<Lazy, Op::Brbs, Op::Brbc>(s, 1);
        } else {
          Done<Lazy, Op::Brbs, Op::Brbc>(s);
        }
        return true;
      }
      case Op::Cpse:
        Advance(s, 1);
        if (mem[rd()] == mem[rr()]) Advance(s, 1);
        Done<Lazy, Op::Cpse>(s);
        return true;
      case Op::Sbrc:
      case Op::Sbrs: {
        Advance(s, 1);
        const bool set = (mem[rd()] >> Get<Field::Bit>(op)) & 1;
        if (set == (o == Op::Sbrs)) {
          Advance(s, 1);
          Done<Lazy, Op::Sbrc, Op::Sbrs>(s, 1);
        } else {
          Done<Lazy, Op::Sbrc, Op::Sbrs>(s);
        }
        return true;
      }
      case Op::Sbic:
      case Op::Sbis: {
        Advance(s, 1);
        const unsigned a = Get<Field::Io5>(op);
        IoRead(s, env, a);
        const bool set = (mem[0x20 + a] >> Get<Field::Bit>(op)) & 1;
        if (set == (o == Op::Sbis)) {
          Advance(s, 1);
          Done<Lazy, Op::Sbic, Op::Sbis>(s, 1);
        } else {
          Done<Lazy, Op::Sbic, Op::Sbis>(s);
        }
        return true;
      }
        // clang-format off
    case Op::LdX: Advance(s, 1); mem[rd()] = mem[Pair(mem, 26) & 0xFF]; Done<Lazy, Op::LdX>(s); return true;
      // clang-format on
      case Op::LdXInc: {
        Advance(s, 1);
        const unsigned p = Pair(mem, 26);
        SetPair(mem, 26, p + 1);
        mem[rd()] = mem[p & 0xFF];
        Done<Lazy, Op::LdXInc>(s);
        return true;
      }
      case Op::LdXDec: {
        Advance(s, 1);
        const unsigned p = (Pair(mem, 26) - 1) & 0xFFFF;
        SetPair(mem, 26, p);
        mem[rd()] = mem[p & 0xFF];
        Done<Lazy, Op::LdXDec>(s);
        return true;
      }
      case Op::LdYInc:
      case Op::LdZInc: {
        Advance(s, 1);
        const unsigned low = o == Op::LdYInc ? 28 : 30;
        const unsigned p = Pair(mem, low);
        SetPair(mem, low, p + 1);
        mem[rd()] = mem[p & 0xFF];
        Done<Lazy, Op::LdYInc, Op::LdZInc>(s);
        return true;
      }
      case Op::LdYDec:
      case Op::LdZDec: {
        Advance(s, 1);
        const unsigned low = o == Op::LdYDec ? 28 : 30;
        const unsigned p = (Pair(mem, low) - 1) & 0xFFFF;
        SetPair(mem, low, p);
        mem[rd()] = mem[p & 0xFF];
        Done<Lazy, Op::LdYDec, Op::LdZDec>(s);
        return true;
      }
      case Op::LddY:
      case Op::LddZ: {
        Advance(s, 1);
        const unsigned q = Get<Field::Disp6>(op);
        mem[rd()] = mem[(Pair(mem, o == Op::LddY ? 28 : 30) + q) & 0xFF];
        Done<Lazy, Op::LddY, Op::LddZ>(s);
        return true;
      }
      case Op::Lds: {
        const unsigned address = s.Code[(pc + 1) & (CodeWords - 1)];
        Advance(s, 2);
        mem[rd()] = mem[address & 0xFF];
        Done<Lazy, Op::Lds>(s);
        return true;
      }
        // clang-format off
    case Op::StX: Advance(s, 1); Put(s, Pair(mem, 26) & 0xFF, mem[rd()]); Done<Lazy, Op::StX>(s); return true;
      // clang-format on
      case Op::StXInc: {
        Advance(s, 1);
        const unsigned p = Pair(mem, 26);
        const std::uint8_t v = mem[rd()];
        SetPair(mem, 26, p + 1);
        Put(s, p & 0xFF, v);
        Done<Lazy, Op::StXInc>(s);
        return true;
      }
      case Op::StXDec: {
        Advance(s, 1);
        const std::uint8_t v = mem[rd()];
        const unsigned p = (Pair(mem, 26) - 1) & 0xFFFF;
        SetPair(mem, 26, p);
        Put(s, p & 0xFF, v);
        Done<Lazy, Op::StXDec>(s);
        return true;
      }
      case Op::StYInc:
      case Op::StZInc: {
        Advance(s, 1);
        const unsigned low = o == Op::StYInc ? 28 : 30;
        const unsigned p = Pair(mem, low);
        const std::uint8_t v = mem[rd()];
        SetPair(mem, low, p + 1);
        Put(s, p & 0xFF, v);
        Done<Lazy, Op::StYInc, Op::StZInc>(s);
        return true;
      }
      case Op::StYDec:
      case Op::StZDec: {
        Advance(s, 1);
        const unsigned low = o == Op::StYDec ? 28 : 30;
        const std::uint8_t v = mem[rd()];
        const unsigned p = (Pair(mem, low) - 1) & 0xFFFF;
        SetPair(mem, low, p);
        Put(s, p & 0xFF, v);
        Done<Lazy, Op::StYDec, Op::StZDec>(s);
        return true;
      }
      case Op::StdY:
      case Op::StdZ: {
        Advance(s, 1);
        const unsigned q = Get<Field::Disp6>(op);
        Put(s, (Pair(mem, o == Op::StdY ? 28 : 30) + q) & 0xFF, mem[rd()]);
        Done<Lazy, Op::StdY, Op::StdZ>(s);
        return true;
      }
      case Op::Sts: {
        const unsigned address = s.Code[(pc + 1) & (CodeWords - 1)];
        Advance(s, 2);
        Put(s, address & 0xFF, mem[rd()]);
        Done<Lazy, Op::Sts>(s);
        return true;
      }
      case Op::Lpm: {
        Advance(s, 1);
        const unsigned z = Pair(mem, 30);
        const unsigned w = s.Code[(z >> 1) & (CodeWords - 1)];
        mem[0] = static_cast<std::uint8_t>((z & 1) ? (w >> 8) : w);
        Done<Lazy, Op::Lpm>(s);
        return true;
      }
      case Op::Push: {
        Advance(s, 1);
        const unsigned sp = mem[SPL];
        Put(s, sp, mem[rd()]);
        mem[SPL] = static_cast<std::uint8_t>(sp - 1);
        Done<Lazy, Op::Push>(s);
        return true;
      }
      case Op::Pop: {
        Advance(s, 1);
        std::uint8_t& sp = mem[SPL];
        sp = static_cast<std::uint8_t>(sp + 1);
        mem[rd()] = mem[sp];
        Done<Lazy, Op::Pop>(s);
        return true;
      }
      case Op::In: {
        Advance(s, 1);
        const unsigned a = Get<Field::Io6>(op);
        IoRead(s, env, a);
        mem[rd()] = mem[0x20 + a];
        Done<Lazy, Op::In>(s);
        return true;
      }
      case Op::Out: {
        Advance(s, 1);
        const unsigned a = Get<Field::Io6>(op);
        mem[0x20 + a] = mem[rd()];
        IoWritten(s, env, a);
        Done<Lazy, Op::Out>(s);
        return true;
      }
      case Op::Count:
      default: __builtin_unreachable();  // the decode table holds operations only
    }
  }

  // After the counters, while that work is due (State::Due): the peripherals, interrupt
  // acceptance, and the report of the changed port words. Then (Lazy) whether it is due
  // after the next instruction: while an event waits, a word waits to be reported, a
  // peripheral would act (its sampling too, while I is set) or an interrupt would be
  // entered, it is; otherwise the next instructions skip it until something they do (or
  // the host) sets Due again. It runs with the host itself,
  // the counters published to it: that keeps a run's counters in registers.
  template <bool Lazy>
  static TARLIN_SIM_INLINE void AfterInstruction(S& s, Env& env) {
    AdvanceParts(s.Parts, s, env, s.Cycles);
    if ((s.D[SREG] & FI) != 0) {
      SampleParts(s.Parts, s, env);
      if (s.AcceptState == -2) env.Tackts() += Accept(s);
    }
    s.Changed.Flush(env);
    if constexpr (Lazy)
      s.Due = s.CycleEvents.Head != nullptr || s.InstructionEvents.Head != nullptr || s.Changed.Members != 0 ||
              !AllQuiet(s.Parts, s, env) || ((s.D[SREG] & FI) != 0 && s.AcceptState == -2 && WouldAccept(s));
  }

  // The host reads port n's output word: rebuilt from the latch and the direction
  // register, without reporting the rebuild back to it.
  static void PinBeforeRead(S& s, Env& env, unsigned n) {
    if (n < 2) {
      const PortMap& p = s.Var.Ports[n];
      s.Changed.Mark(n);
      const unsigned ddr = s.D[p.Ddr];
      const unsigned level = ((s.D[p.Port] & ddr) | ~ddr) & p.Pins;
      const std::uint32_t pins = p.Pins * 0x01010101u;
      s.Out[n].Contact = (s.Out[n].Contact & ~pins) | p.Pins | (level << 16) | (level << 24);
    }
    s.Changed.Flush(env);
  }

  // The host wrote port n's input word: the input pins of the port take it.
  static void PinAfterWrite(S& s, Env& env, unsigned n) {
    if (n < 2) {
      const PortMap& p = s.Var.Ports[n];
      s.ReadNotified |= std::uint32_t{1} << n;
      s.Due = true;
      const unsigned ddr = s.D[p.Ddr];
      const unsigned level = dev::ContactToVal(s.In[n] & s.Out[n].Contact);
      const unsigned taken = ~ddr & p.Pins;
      s.D[p.Pin] = static_cast<std::uint8_t>((s.D[p.Pin] & ~taken) | (level & taken));
    }
    s.Changed.Flush(env);
  }

  // The host wrote count data bytes from first (count 0: all of them); they take effect
  // as an instruction's writes would. Only the ports follow: a data register the outside
  // writes (the UART's, from a linked terminal) holds received data and sends nothing.
  static void HostWrote(S& s, Env& env, std::uint32_t first, std::uint32_t count) {
    if (count == 0) first = 0, count = 256;
    s.Due = true;
    for (std::uint32_t a = first; a < first + count && a < 256; ++a)
      if (a >= 0x20 && a < 0x60)
        if (const unsigned e = s.IoEffect[a - 0x20]; (e & 0x20) != 0) s.Changed.Queue(e & 1, s.Out[e & 1]);
    s.Changed.Flush(env);
  }

 private:
  // The host as a run sees it: the framework's counting host (the counters in locals for
  // the run, written back at every instruction boundary and around every call out), which
  // also makes the work after the instruction due after every call out to the host (its
  // hook, a sink), as the host may change anything there.
  template <class E>
  struct RunHost : sim::CountingHost<E> {
    using Base = sim::CountingHost<E>;
    State& St;
    RunHost(E& env, State& s) : Base(env), St(s) {}

    TARLIN_SIM_INLINE bool BeforeExecute(unsigned kind, unsigned cycles) {
      const bool stop = Base::BeforeExecute(kind, cycles);
      St.Due = true;
      return stop;
    }
    TARLIN_SIM_INLINE void NotifyRead(const void* address, unsigned size) {
      if (!ReadSink(this->Outer())) return;
      Base::NotifyRead(address, size);
      St.Due = true;
    }
    TARLIN_SIM_INLINE void NotifyWrite(const void* address, unsigned size) {
      if (!this->Outer().WriteNotifyInstalled()) return;
      Base::NotifyWrite(address, size);
      St.Due = true;
    }
    TARLIN_SIM_INLINE bool ReadNotifyInstalled() { return ReadSink(this->Outer()); }
    TARLIN_SIM_INLINE bool WriteNotifyInstalled() { return this->Outer().WriteNotifyInstalled(); }
    TARLIN_SIM_INLINE double Frequency() { return this->Outer().Frequency(); }
  };

  // The core as the run loop sees it: with the work after an instruction done only while
  // it is due (Lazy, with RunHost), or after every instruction.
  template <class H, bool Lazy>
  struct Runner {
    S& s;
    H& env;
    TARLIN_SIM_INLINE bool Step() {
      s.ReadNotified = 0;
      if (Core::template Step<Lazy>(s, env)) [[likely]]
        return true;
      env.SendText(2, sim::kUnknownInstruction);
      return false;
    }
    TARLIN_SIM_INLINE void AfterInstruction() {
      if constexpr (!Lazy) {
        Core::template AfterInstruction<false>(s, env);
      } else if (s.Due) [[unlikely]] {
        env.Publish();
        if constexpr (sim::LoopHost<Env>::kHandle) {
          Env outer = env.Outer();
          Core::template AfterInstruction<true>(s, outer);
        } else {
          Core::template AfterInstruction<true>(s, env.Outer());
        }
        env.Reload();
      }
    }
    unsigned LastKind() const { return s.Kind; }
    unsigned LastCycles() const { return s.Cycles; }
  };

  // The peripherals' hooks in list order, inlined into the loop (as the set's own
  // calls may not be).
  template <class... P, class H>
  static TARLIN_SIM_INLINE void AdvanceParts(sim::PeripheralSet<State, P...>& parts, S& s, H& env, unsigned cycles) {
    (static_cast<P&>(parts).Advance(s, env, cycles), ...);
  }
  template <class... P, class H>
  static TARLIN_SIM_INLINE void SampleParts(sim::PeripheralSet<State, P...>& parts, S& s, H& env) {
    (static_cast<P&>(parts).SampleRequests(s, env), ...);
  }

  // Whether every peripheral would do nothing after an instruction that changes none of
  // its registers (State::Due).
  template <class... P, class H>
  static TARLIN_SIM_INLINE bool AllQuiet(sim::PeripheralSet<State, P...>& parts, const State& s, H& env) {
    return (static_cast<P&>(parts).Quiet(s, env) && ...);
  }

  // Ends an instruction of operation O with its cycles and kind from the instruction
  // table; extra: the cycles a taken branch or a skip adds. The other operations a
  // handler serves share O's timing.
  template <bool Lazy, Op O, Op... Same>
  static TARLIN_SIM_INLINE void Done(S& s, unsigned extra = 0) {
    constexpr const Form& f = FormFor(O);
    static_assert(f.Operation == O, "operation without a form");
    static_assert(((FormFor(Same).Cycles == f.Cycles && FormFor(Same).Kind == f.Kind) && ...),
                  "operations of one handler differ in timing");
    s.Cycles = f.Cycles + extra;
    s.Kind = f.Kind;
    // An event waits only while the work around the instruction is due.
    if (!Lazy || s.Due) [[unlikely]] {
      s.CycleEvents.Advance(s, s.Cycles);
      s.InstructionEvents.Advance(s, 1);
    }
  }

  // Whether a source requests and is enabled.
  static bool WouldAccept(const S& s) {
    std::int32_t level;
    return sim::SelectInterrupt(Model::Sources, s.D, -1, &level) != nullptr;
  }

  // Enters the first requesting and enabled source, if any; returns the cycles the entry
  // adds to Tackts.
  static __attribute__((noinline)) unsigned Accept(S& s) {
    std::int32_t level;
    if (const InterruptSource* src = sim::SelectInterrupt(Model::Sources, s.D, -1, &level))
      return EnterInterrupt(s, src->Vector, src->Entry, src->Exit);
    return 0;
  }

  // The interrupt response: 4 cycles into Tackts only (I cleared at their end), the
  // context pushed, the entry action, the return address pushed and the jump to the
  // vector, reported to the host as an interrupt entry.
  static unsigned EnterInterrupt(S& s, int vector, void (*entry)(State&), void (*exit)(State&)) {
    s.AcceptState = -1;
    s.CycleEvents.Schedule(s.IClearEvent, 4);
    s.CycleEvents.Advance(s, 4);
    s.Contexts.Push({-1, vector, exit});
    s.InService = vector;
    if (entry != nullptr) entry(s);
    PushReturn(s, s.Pc[0] & 1023);
    s.Pc[0] = static_cast<std::uint16_t>(vector & 1023);
    s.Kind = cpu::KindInterrupt;
    s.CycleEvents.Advance(s, s.Cycles);
    s.InstructionEvents.Advance(s, 1);
    return 4;
  }

  static TARLIN_SIM_INLINE void PushReturn(S& s, unsigned address) {
    const unsigned sp = s.D[SPL];
    const auto lo = static_cast<std::uint8_t>(address), hi = static_cast<std::uint8_t>(address >> 8);
    Put(s, sp, Model::Var.ReturnHighFirst ? hi : lo);
    Put(s, (sp - 1) & 0xFF, Model::Var.ReturnHighFirst ? lo : hi);
    s.D[SPL] = static_cast<std::uint8_t>(sp - 2);
  }
  // A store of an instruction to a computed data address (0..255): one in the I/O space
  // may change what a peripheral or the interrupt logic reads, so the work after the
  // instruction is due. The fixed stores need no such test: the registers r0-r31 and
  // the status flags other than I are no peripheral's, nor is the stack pointer.
  static TARLIN_SIM_INLINE void Put(S& s, unsigned address, std::uint8_t value) {
    s.D[address] = value;
    if (address - 0x20u < 0x40u) [[unlikely]]
      s.Due = true;
  }
  static TARLIN_SIM_INLINE unsigned PopReturn(std::uint8_t* d) {
    const std::uint8_t sp = d[SPL];
    const unsigned first = d[static_cast<std::uint8_t>(sp + 1)];
    const unsigned second = d[static_cast<std::uint8_t>(sp + 2)];
    d[SPL] = static_cast<std::uint8_t>(sp + 2);
    return (Model::Var.ReturnHighFirst ? first | (second << 8) : (first << 8) | second) & 1023;
  }
  static TARLIN_SIM_INLINE unsigned Pair(const std::uint8_t* d, unsigned low) { return d[low] | (d[low + 1] << 8); }
  static TARLIN_SIM_INLINE void SetPair(std::uint8_t* d, unsigned low, unsigned value) {
    d[low] = static_cast<std::uint8_t>(value);
    d[low + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  static TARLIN_SIM_INLINE void Advance(S& s, unsigned words) {
    s.Pc[0] = static_cast<std::uint16_t>((s.Pc[0] + words) & 1023);
  }
  template <class H>
  static TARLIN_SIM_INLINE void IoRead(S& s, H& env, unsigned a) {
    const unsigned e = s.IoEffect[a];
    if ((e & 0x10) != 0) [[unlikely]]
      NotifyInput(s, env, e & 1);
    if ((e & 0x40) != 0) [[unlikely]]
      env.NotifyRead(&s.D[0x20 + a], 1);
  }
  // An I/O register was written by an instruction: the work after it is due.
  template <class H>
  static TARLIN_SIM_INLINE void IoWritten(S& s, H& env, unsigned a) {
    s.Due = true;
    const unsigned e = s.IoEffect[a];
    if ((e & 0x20) != 0) s.Changed.Queue(e & 1, s.Out[e & 1]);
    if ((e & 0x40) != 0) [[unlikely]]
      env.NotifyWrite(&s.D[0x20 + a], 1);
  }
  static TARLIN_SIM_INLINE void Flags(std::uint8_t* d, std::uint8_t keep, unsigned set) {
    d[SREG] = static_cast<std::uint8_t>((d[SREG] & keep) | set);
  }
  // N, Z and S of result r with v, 0 or FV.
  static TARLIN_SIM_INLINE unsigned Nzs(unsigned r, unsigned v) {
    static_assert(FN << 2 == FS && FV << 1 == FS);
    const unsigned n = (r >> 5) & FN;
    return n | v | ((r & 0xFF) == 0 ? FZ : 0) | (((n << 2) ^ (v << 1)) & FS);
  }
  static TARLIN_SIM_INLINE void AddFlags(std::uint8_t* d, unsigned a, unsigned b, unsigned r) {
    const unsigned v = (((a ^ r) & (b ^ r)) >> 4) & FV;
    Flags(d, FI | FT, Nzs(r, v) | (((a ^ b ^ r) << 1) & FH) | ((r >> 8) & FC));
  }
  // r: the difference a - b - C as an unsigned word, so that bit 4 of a ^ b ^ r is the
  // borrow out of bit 3 (H) and bit 8 of r the borrow out of bit 7 (C). keepZ: SBC, SBCI,
  // CPC leave Z set only when it was set and the result is zero.
  static TARLIN_SIM_INLINE void SubFlags(std::uint8_t* d, unsigned a, unsigned b, unsigned r, bool keepZ) {
    const unsigned v = (((a ^ b) & (a ^ r)) >> 4) & FV;
    unsigned f = Nzs(r, v) | (((a ^ b ^ r) << 1) & FH) | ((r >> 8) & FC);
    if (keepZ && (d[SREG] & FZ) == 0) f &= ~unsigned{FZ};
    Flags(d, FI | FT, f);
  }
  static TARLIN_SIM_INLINE void LogicFlags(std::uint8_t* d, unsigned r) { Flags(d, FI | FT | FH | FC, Nzs(r, 0)); }
  // c: the bit shifted out, 0 or 1. V = N ^ C, so S = N ^ V = C.
  static TARLIN_SIM_INLINE void ShiftFlags(std::uint8_t* d, unsigned r, unsigned c) {
    static_assert(FC == 1 && FN == 4 && FV == 8 && FS == 16);
    const unsigned n = (r >> 7) & 1;
    Flags(d, FI | FT | FH, c | (n << 2) | ((n ^ c) << 3) | (c << 4) | ((r & 0xFF) == 0 ? FZ : 0));
  }
};

}  // namespace avr
