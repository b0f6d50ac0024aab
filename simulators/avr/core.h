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
  static void reset(S& s, Env& env) {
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
  static void run(S& s, Env& env) {
    s.Kind = cpu::KindRunEntry;
    sim::LoopHost<Env> host{env, env.Tackts(), env.Instructions()};
    Runner runner{s, host.checks, s.Decode};
    sim::RunLoop(runner, host);
  }

  // Executes the instruction at PC. False for an unknown instruction: then nothing was
  // executed or counted and PC stays on it.
  static TARLIN_SIM_INLINE bool step(S& s, Env& env, const Op* decode) {
    std::uint8_t* const mem = s.D;
    const unsigned pc = s.Pc[0] & 1023;
    const unsigned op = s.Code[pc & (CodeWords - 1)];
    // The operand fields most forms share, read where a handler uses them.
    const auto rd = [op] { return Get<Field::Rd>(op); };
    const auto rr = [op] { return Get<Field::Rr>(op); };
    const auto rh = [op] { return Get<Field::RdHigh>(op); };  // r16..r31 of the immediate forms
    const auto k8 = [op] { return Get<Field::Imm8>(op); };
    const Op o = decode[op];
    switch (o) {
      case Op::Unknown: return false;
      case Op::Nop:
      case Op::Sleep:
        advance(s, 1);
        done<Op::Nop, Op::Sleep>(s);
        return true;
      case Op::Wdr:
        advance(s, 1);
        s.WatchdogCount = 0;
        done<Op::Wdr>(s);
        return true;
      case Op::Add:
      case Op::Adc: {
        advance(s, 1);
        const unsigned d = mem[rd()], src = mem[rr()];
        const unsigned r = d + src + (o == Op::Adc ? (mem[SREG] & FC) : 0);
        addFlags(mem, d, src, r);
        mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Add, Op::Adc>(s);
        return true;
      }
      case Op::Sub:
      case Op::Cp: {
        advance(s, 1);
        const unsigned d = mem[rd()], src = mem[rr()], r = d - src;
        subFlags(mem, d, src, r, false);
        if (o == Op::Sub) mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Sub, Op::Cp>(s);
        return true;
      }
      case Op::Sbc:
      case Op::Cpc: {
        advance(s, 1);
        const unsigned d = mem[rd()], src = mem[rr()], r = d - src - (mem[SREG] & FC);
        subFlags(mem, d, src, r, true);
        if (o == Op::Sbc) mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Sbc, Op::Cpc>(s);
        return true;
      }
      case Op::Subi:
      case Op::Cpi: {
        advance(s, 1);
        const unsigned d = mem[rh()], r = d - k8();
        subFlags(mem, d, k8(), r, false);
        if (o == Op::Subi) mem[rh()] = static_cast<std::uint8_t>(r);
        done<Op::Subi, Op::Cpi>(s);
        return true;
      }
      case Op::Sbci: {
        advance(s, 1);
        const unsigned d = mem[rh()], r = d - k8() - (mem[SREG] & FC);
        subFlags(mem, d, k8(), r, true);
        mem[rh()] = static_cast<std::uint8_t>(r);
        done<Op::Sbci>(s);
        return true;
      }
        // clang-format off
    case Op::And: advance(s, 1); mem[rd()] &= mem[rr()]; logicFlags(mem, mem[rd()]); done<Op::And>(s); return true;
    case Op::Eor: advance(s, 1); mem[rd()] ^= mem[rr()]; logicFlags(mem, mem[rd()]); done<Op::Eor>(s); return true;
    case Op::Or: advance(s, 1); mem[rd()] |= mem[rr()]; logicFlags(mem, mem[rd()]); done<Op::Or>(s); return true;
    case Op::Andi: advance(s, 1); mem[rh()] &= static_cast<std::uint8_t>(k8()); logicFlags(mem, mem[rh()]); done<Op::Andi>(s); return true;
    case Op::Ori: advance(s, 1); mem[rh()] |= static_cast<std::uint8_t>(k8()); logicFlags(mem, mem[rh()]); done<Op::Ori>(s); return true;
      // clang-format on
      case Op::Adiw:
      case Op::Sbiw: {
        advance(s, 1);
        const unsigned low = Get<Field::RdPair>(op);
        const unsigned k = Get<Field::Imm6>(op);
        const unsigned w = pair(mem, low);
        const unsigned r = (o == Op::Adiw ? w + k : w - k) & 0xFFFF;
        const unsigned hi7 = (w >> 15) & 1, r15 = (r >> 15) & 1;
        const unsigned v = o == Op::Adiw ? (~hi7 & r15) : (hi7 & ~r15 & 1);
        const unsigned c = o == Op::Adiw ? (~r15 & hi7) : (r15 & ~hi7 & 1);
        flags(mem, FI | FT | FH,
              (c ? FC : 0) | (r15 ? FN : 0) | ((v & 1) ? FV : 0) | (((r15 ^ v) & 1) ? FS : 0) | (r == 0 ? FZ : 0));
        setPair(mem, low, r);
        done<Op::Adiw, Op::Sbiw>(s);
        return true;
      }
      case Op::Com:
        advance(s, 1);
        mem[rd()] = static_cast<std::uint8_t>(~mem[rd()]);
        flags(mem, FI | FT | FH, nzs(mem[rd()], 0) | FC);
        done<Op::Com>(s);
        return true;
      case Op::Neg: {
        advance(s, 1);
        const unsigned d = mem[rd()], r = (0u - d) & 0xFF;
        flags(mem, FI | FT, nzs(r, r == 0x80 ? FV : 0) | (((r | d) & 0x08) ? FH : 0) | (r != 0 ? FC : 0));
        mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Neg>(s);
        return true;
      }
      case Op::Swap:
        advance(s, 1);
        mem[rd()] = static_cast<std::uint8_t>((mem[rd()] << 4) | (mem[rd()] >> 4));
        done<Op::Swap>(s);
        return true;
      case Op::Inc: {
        advance(s, 1);
        const unsigned r = (mem[rd()] + 1u) & 0xFF;
        flags(mem, FI | FT | FH | FC, nzs(r, r == 0x80 ? FV : 0));
        mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Inc>(s);
        return true;
      }
      case Op::Dec: {
        advance(s, 1);
        const unsigned r = (mem[rd()] - 1u) & 0xFF;
        flags(mem, FI | FT | FH | FC, nzs(r, r == 0x7F ? FV : 0));
        mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Dec>(s);
        return true;
      }
      case Op::Asr:
      case Op::Lsr:
      case Op::Ror: {
        advance(s, 1);
        const unsigned d = mem[rd()];
        const unsigned top = o == Op::Asr ? (d & 0x80) : o == Op::Ror ? ((mem[SREG] & FC) << 7) : 0;
        const unsigned r = (d >> 1) | top;
        shiftFlags(mem, r, d & 1);
        mem[rd()] = static_cast<std::uint8_t>(r);
        done<Op::Asr, Op::Lsr, Op::Ror>(s);
        return true;
      }
        // clang-format off
    case Op::Ldi: advance(s, 1); mem[rh()] = static_cast<std::uint8_t>(k8()); done<Op::Ldi>(s); return true;
    case Op::Mov: advance(s, 1); mem[rd()] = mem[rr()]; done<Op::Mov>(s); return true;
    case Op::Bset: advance(s, 1); mem[SREG] |= static_cast<std::uint8_t>(1u << Get<Field::SregBit>(op)); done<Op::Bset>(s); return true;
    case Op::Bclr: advance(s, 1); mem[SREG] &= static_cast<std::uint8_t>(~(1u << Get<Field::SregBit>(op))); done<Op::Bclr>(s); return true;
      // clang-format on
      case Op::Bld: {
        advance(s, 1);
        const unsigned bit = 1u << Get<Field::Bit>(op);
        mem[rd()] = static_cast<std::uint8_t>((mem[SREG] & FT) ? (mem[rd()] | bit) : (mem[rd()] & ~bit));
        done<Op::Bld>(s);
        return true;
      }
      case Op::Bst:
        advance(s, 1);
        mem[SREG] =
            static_cast<std::uint8_t>((mem[rd()] >> Get<Field::Bit>(op)) & 1 ? (mem[SREG] | FT) : (mem[SREG] & ~FT));
        done<Op::Bst>(s);
        return true;
      case Op::Cbi:
      case Op::Sbi: {
        advance(s, 1);
        const unsigned a = Get<Field::Io5>(op), bit = 1u << Get<Field::Bit>(op);
        ioRead(s, env, a);
        mem[0x20 + a] = static_cast<std::uint8_t>(o == Op::Sbi ? (mem[0x20 + a] | bit) : (mem[0x20 + a] & ~bit));
        ioWritten(s, env, a);
        done<Op::Cbi, Op::Sbi>(s);
        return true;
      }
      case Op::Mul: {
        advance(s, 1);
        const unsigned p = unsigned{mem[rd()]} * mem[rr()];
        mem[0] = static_cast<std::uint8_t>(p);
        mem[1] = static_cast<std::uint8_t>(p >> 8);
        flags(mem, static_cast<std::uint8_t>(~(FC | FZ)), ((p >> 15) & 1 ? FC : 0) | (p == 0 ? FZ : 0));
        done<Op::Mul>(s);
        return true;
      }
      case Op::Rjmp:
      case Op::Rcall: {
        advance(s, 1);
        const int k = static_cast<int>(Get<Field::Jump12>(op));
        if (o == Op::Rcall) pushReturn(mem, s.Pc[0]);
        s.Pc[0] = static_cast<std::uint16_t>((s.Pc[0] + k) & 1023);
        if (o == Op::Rcall)
          done<Op::Rcall>(s);
        else
          done<Op::Rjmp>(s);
        return true;
      }
        // clang-format off
    case Op::Ijmp: advance(s, 1); s.Pc[0] = static_cast<std::uint16_t>(pair(mem, 30) & 1023); done<Op::Ijmp>(s); return true;
      // clang-format on
      case Op::Icall:
        advance(s, 1);
        pushReturn(mem, s.Pc[0]);
        s.Pc[0] = static_cast<std::uint16_t>(pair(mem, 30) & 1023);
        done<Op::Icall>(s);
        return true;
        // clang-format off
    case Op::Ret: advance(s, 1); s.Pc[0] = static_cast<std::uint16_t>(popReturn(mem)); done<Op::Ret>(s); return true;
      // clang-format on
      case Op::Reti: {
        advance(s, 1);
        s.Pc[0] = static_cast<std::uint16_t>(popReturn(mem));
        done<Op::Reti>(s);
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
        advance(s, 1);
        env.NotifyRead(&mem[SREG], 1);
        const bool set = (mem[SREG] >> Get<Field::Bit>(op)) & 1;
        if (set == (o == Op::Brbs)) {
          const int k = static_cast<int>(Get<Field::Branch7>(op));
          s.Pc[0] = static_cast<std::uint16_t>((s.Pc[0] + k) & 1023);
          done<Op::Brbs, Op::Brbc>(s, 1);
        } else {
          done<Op::Brbs, Op::Brbc>(s);
        }
        return true;
      }
      case Op::Cpse:
        advance(s, 1);
        if (mem[rd()] == mem[rr()]) advance(s, 1);
        done<Op::Cpse>(s);
        return true;
      case Op::Sbrc:
      case Op::Sbrs: {
        advance(s, 1);
        const bool set = (mem[rd()] >> Get<Field::Bit>(op)) & 1;
        if (set == (o == Op::Sbrs)) {
          advance(s, 1);
          done<Op::Sbrc, Op::Sbrs>(s, 1);
        } else {
          done<Op::Sbrc, Op::Sbrs>(s);
        }
        return true;
      }
      case Op::Sbic:
      case Op::Sbis: {
        advance(s, 1);
        const unsigned a = Get<Field::Io5>(op);
        ioRead(s, env, a);
        const bool set = (mem[0x20 + a] >> Get<Field::Bit>(op)) & 1;
        if (set == (o == Op::Sbis)) {
          advance(s, 1);
          done<Op::Sbic, Op::Sbis>(s, 1);
        } else {
          done<Op::Sbic, Op::Sbis>(s);
        }
        return true;
      }
        // clang-format off
    case Op::LdX: advance(s, 1); mem[rd()] = mem[pair(mem, 26) & 0xFF]; done<Op::LdX>(s); return true;
      // clang-format on
      case Op::LdXInc: {
        advance(s, 1);
        const unsigned p = pair(mem, 26);
        setPair(mem, 26, p + 1);
        mem[rd()] = mem[p & 0xFF];
        done<Op::LdXInc>(s);
        return true;
      }
      case Op::LdXDec: {
        advance(s, 1);
        const unsigned p = (pair(mem, 26) - 1) & 0xFFFF;
        setPair(mem, 26, p);
        mem[rd()] = mem[p & 0xFF];
        done<Op::LdXDec>(s);
        return true;
      }
      case Op::LdYInc:
      case Op::LdZInc: {
        advance(s, 1);
        const unsigned low = o == Op::LdYInc ? 28 : 30;
        const unsigned p = pair(mem, low);
        setPair(mem, low, p + 1);
        mem[rd()] = mem[p & 0xFF];
        done<Op::LdYInc, Op::LdZInc>(s);
        return true;
      }
      case Op::LdYDec:
      case Op::LdZDec: {
        advance(s, 1);
        const unsigned low = o == Op::LdYDec ? 28 : 30;
        const unsigned p = (pair(mem, low) - 1) & 0xFFFF;
        setPair(mem, low, p);
        mem[rd()] = mem[p & 0xFF];
        done<Op::LdYDec, Op::LdZDec>(s);
        return true;
      }
      case Op::LddY:
      case Op::LddZ: {
        advance(s, 1);
        const unsigned q = Get<Field::Disp6>(op);
        mem[rd()] = mem[(pair(mem, o == Op::LddY ? 28 : 30) + q) & 0xFF];
        done<Op::LddY, Op::LddZ>(s);
        return true;
      }
      case Op::Lds: {
        const unsigned address = s.Code[(pc + 1) & (CodeWords - 1)];
        advance(s, 2);
        mem[rd()] = mem[address & 0xFF];
        done<Op::Lds>(s);
        return true;
      }
        // clang-format off
    case Op::StX: advance(s, 1); mem[pair(mem, 26) & 0xFF] = mem[rd()]; done<Op::StX>(s); return true;
      // clang-format on
      case Op::StXInc: {
        advance(s, 1);
        const unsigned p = pair(mem, 26);
        const std::uint8_t v = mem[rd()];
        setPair(mem, 26, p + 1);
        mem[p & 0xFF] = v;
        done<Op::StXInc>(s);
        return true;
      }
      case Op::StXDec: {
        advance(s, 1);
        const std::uint8_t v = mem[rd()];
        const unsigned p = (pair(mem, 26) - 1) & 0xFFFF;
        setPair(mem, 26, p);
        mem[p & 0xFF] = v;
        done<Op::StXDec>(s);
        return true;
      }
      case Op::StYInc:
      case Op::StZInc: {
        advance(s, 1);
        const unsigned low = o == Op::StYInc ? 28 : 30;
        const unsigned p = pair(mem, low);
        const std::uint8_t v = mem[rd()];
        setPair(mem, low, p + 1);
        mem[p & 0xFF] = v;
        done<Op::StYInc, Op::StZInc>(s);
        return true;
      }
      case Op::StYDec:
      case Op::StZDec: {
        advance(s, 1);
        const unsigned low = o == Op::StYDec ? 28 : 30;
        const std::uint8_t v = mem[rd()];
        const unsigned p = (pair(mem, low) - 1) & 0xFFFF;
        setPair(mem, low, p);
        mem[p & 0xFF] = v;
        done<Op::StYDec, Op::StZDec>(s);
        return true;
      }
      case Op::StdY:
      case Op::StdZ: {
        advance(s, 1);
        const unsigned q = Get<Field::Disp6>(op);
        mem[(pair(mem, o == Op::StdY ? 28 : 30) + q) & 0xFF] = mem[rd()];
        done<Op::StdY, Op::StdZ>(s);
        return true;
      }
      case Op::Sts: {
        const unsigned address = s.Code[(pc + 1) & (CodeWords - 1)];
        advance(s, 2);
        mem[address & 0xFF] = mem[rd()];
        done<Op::Sts>(s);
        return true;
      }
      case Op::Lpm: {
        advance(s, 1);
        const unsigned z = pair(mem, 30);
        const unsigned w = s.Code[(z >> 1) & (CodeWords - 1)];
        mem[0] = static_cast<std::uint8_t>((z & 1) ? (w >> 8) : w);
        done<Op::Lpm>(s);
        return true;
      }
      case Op::Push: {
        advance(s, 1);
        std::uint8_t& sp = mem[SPL];
        mem[sp] = mem[rd()];
        sp = static_cast<std::uint8_t>(sp - 1);
        done<Op::Push>(s);
        return true;
      }
      case Op::Pop: {
        advance(s, 1);
        std::uint8_t& sp = mem[SPL];
        sp = static_cast<std::uint8_t>(sp + 1);
        mem[rd()] = mem[sp];
        done<Op::Pop>(s);
        return true;
      }
      case Op::In: {
        advance(s, 1);
        const unsigned a = Get<Field::Io6>(op);
        ioRead(s, env, a);
        mem[rd()] = mem[0x20 + a];
        done<Op::In>(s);
        return true;
      }
      case Op::Out: {
        advance(s, 1);
        const unsigned a = Get<Field::Io6>(op);
        mem[0x20 + a] = mem[rd()];
        ioWritten(s, env, a);
        done<Op::Out>(s);
        return true;
      }
      case Op::Count: break;
      default: break;
    }
    __builtin_unreachable();  // the decode table holds operations only
  }

  // After the counters: the peripherals, interrupt acceptance, and the report of the
  // changed port words.
  static TARLIN_SIM_INLINE void afterInstruction(S& s, Env& env) {
    s.Parts.Advance(s, env, s.Cycles);
    if ((s.D[SREG] & FI) != 0) {
      s.Parts.SampleRequests(s, env);
      if (s.AcceptState == -2) accept(s, env);
    }
    s.Changed.Flush(env);
  }

  // The host reads port n's output word: rebuilt from the latch and the direction
  // register, without reporting the rebuild back to it.
  static void pinBeforeRead(S& s, Env& env, unsigned n) {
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
  static void pinAfterWrite(S& s, Env& env, unsigned n) {
    if (n < 2) {
      const PortMap& p = s.Var.Ports[n];
      s.ReadNotified |= std::uint32_t{1} << n;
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
  static void hostWrote(S& s, Env& env, std::uint32_t first, std::uint32_t count) {
    if (count == 0) first = 0, count = 256;
    for (std::uint32_t a = first; a < first + count && a < 256; ++a)
      if (a >= 0x20 && a < 0x60)
        if (const unsigned e = s.IoEffect[a - 0x20]; (e & 0x20) != 0) s.Changed.Queue(e & 1, s.Out[e & 1]);
    s.Changed.Flush(env);
  }

 private:
  // The core as the run loop sees it.
  struct Runner {
    S& s;
    typename sim::LoopHost<Env>::Checks& env;
    const Op* decode;
    TARLIN_SIM_INLINE bool Step() {
      s.ReadNotified = 0;
      if (step(s, env, decode)) [[likely]]
        return true;
      env.SendText(2, sim::kUnknownInstruction);
      return false;
    }
    TARLIN_SIM_INLINE void AfterInstruction() { afterInstruction(s, env); }
    unsigned LastKind() const { return s.Kind; }
    unsigned LastCycles() const { return s.Cycles; }
  };

  // Ends an instruction of operation O with its cycles and kind from the instruction
  // table; extra: the cycles a taken branch or a skip adds. The other operations a
  // handler serves share O's timing.
  template <Op O, Op... Same>
  static TARLIN_SIM_INLINE void done(S& s, unsigned extra = 0) {
    constexpr const Form& f = FormFor(O);
    static_assert(f.Operation == O, "operation without a form");
    static_assert(((FormFor(Same).Cycles == f.Cycles && FormFor(Same).Kind == f.Kind) && ...),
                  "operations of one handler differ in timing");
    s.Cycles = f.Cycles + extra;
    s.Kind = f.Kind;
    s.CycleEvents.Advance(s, s.Cycles);
    s.InstructionEvents.Advance(s, 1);
  }

  static __attribute__((noinline)) void accept(S& s, Env& env) {
    std::int32_t level;
    if (const InterruptSource* src = sim::SelectInterrupt(Model::Sources, s.D, -1, &level))
      enterInterrupt(s, env, src->Vector, src->Entry, src->Exit);
  }

  // The interrupt response: 4 cycles into Tackts only (I cleared at their end), the
  // context pushed, the entry action, the return address pushed and the jump to the
  // vector, reported to the host as an interrupt entry.
  static void enterInterrupt(S& s, Env& env, int vector, void (*entry)(State&), void (*exit)(State&)) {
    s.AcceptState = -1;
    s.CycleEvents.Schedule(s.IClearEvent, 4);
    env.Tackts() += 4;
    s.CycleEvents.Advance(s, 4);
    s.Contexts.Push({-1, vector, exit});
    s.InService = vector;
    if (entry != nullptr) entry(s);
    pushReturn(s.D, s.Pc[0] & 1023);
    s.Pc[0] = static_cast<std::uint16_t>(vector & 1023);
    s.Kind = cpu::KindInterrupt;
    s.CycleEvents.Advance(s, s.Cycles);
    s.InstructionEvents.Advance(s, 1);
  }

  static TARLIN_SIM_INLINE void pushReturn(std::uint8_t* d, unsigned address) {
    std::uint8_t& sp = d[SPL];
    const auto lo = static_cast<std::uint8_t>(address), hi = static_cast<std::uint8_t>(address >> 8);
    d[sp] = Model::Var.ReturnHighFirst ? hi : lo;
    d[static_cast<std::uint8_t>(sp - 1)] = Model::Var.ReturnHighFirst ? lo : hi;
    sp = static_cast<std::uint8_t>(sp - 2);
  }
  static TARLIN_SIM_INLINE unsigned popReturn(std::uint8_t* d) {
    const std::uint8_t sp = d[SPL];
    const unsigned first = d[static_cast<std::uint8_t>(sp + 1)];
    const unsigned second = d[static_cast<std::uint8_t>(sp + 2)];
    d[SPL] = static_cast<std::uint8_t>(sp + 2);
    return (Model::Var.ReturnHighFirst ? first | (second << 8) : (first << 8) | second) & 1023;
  }
  static TARLIN_SIM_INLINE unsigned pair(const std::uint8_t* d, unsigned low) { return d[low] | (d[low + 1] << 8); }
  static TARLIN_SIM_INLINE void setPair(std::uint8_t* d, unsigned low, unsigned value) {
    d[low] = static_cast<std::uint8_t>(value);
    d[low + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  static TARLIN_SIM_INLINE void advance(S& s, unsigned words) {
    s.Pc[0] = static_cast<std::uint16_t>((s.Pc[0] + words) & 1023);
  }
  static TARLIN_SIM_INLINE void ioRead(S& s, Env& env, unsigned a) {
    const unsigned e = s.IoEffect[a];
    if ((e & 0x10) != 0) [[unlikely]]
      NotifyInput(s, env, e & 1);
    if ((e & 0x40) != 0) [[unlikely]]
      env.NotifyRead(&s.D[0x20 + a], 1);
  }
  static TARLIN_SIM_INLINE void ioWritten(S& s, Env& env, unsigned a) {
    const unsigned e = s.IoEffect[a];
    if ((e & 0x20) != 0) s.Changed.Queue(e & 1, s.Out[e & 1]);
    if ((e & 0x40) != 0) [[unlikely]]
      env.NotifyWrite(&s.D[0x20 + a], 1);
  }
  static TARLIN_SIM_INLINE void flags(std::uint8_t* d, std::uint8_t keep, unsigned set) {
    d[SREG] = static_cast<std::uint8_t>((d[SREG] & keep) | set);
  }
  static TARLIN_SIM_INLINE unsigned nzs(unsigned r, unsigned v) {
    const unsigned n = (r & 0x80) != 0 ? FN : 0;
    return n | v | ((r & 0xFF) == 0 ? FZ : 0) | (((n != 0) != (v != 0)) ? FS : 0);
  }
  static TARLIN_SIM_INLINE void addFlags(std::uint8_t* d, unsigned a, unsigned b, unsigned r) {
    const unsigned v = (((a ^ r) & (b ^ r)) >> 4) & FV;
    flags(d, FI | FT, nzs(r, v) | (((a ^ b ^ r) << 1) & FH) | ((r >> 8) & FC));
  }
  // r: the difference a - b - C as an unsigned word, so that bit 4 of a ^ b ^ r is the
  // borrow out of bit 3 (H) and bit 8 of r the borrow out of bit 7 (C). keepZ: SBC, SBCI,
  // CPC leave Z set only when it was set and the result is zero.
  static TARLIN_SIM_INLINE void subFlags(std::uint8_t* d, unsigned a, unsigned b, unsigned r, bool keepZ) {
    const unsigned v = (((a ^ b) & (a ^ r)) >> 4) & FV;
    unsigned f = nzs(r, v) | (((a ^ b ^ r) << 1) & FH) | ((r >> 8) & FC);
    if (keepZ && (d[SREG] & FZ) == 0) f &= ~unsigned{FZ};
    flags(d, FI | FT, f);
  }
  static TARLIN_SIM_INLINE void logicFlags(std::uint8_t* d, unsigned r) { flags(d, FI | FT | FH | FC, nzs(r, 0)); }
  static TARLIN_SIM_INLINE void shiftFlags(std::uint8_t* d, unsigned r, unsigned c) {
    const unsigned n = (r & 0x80) != 0;
    const unsigned v = n ^ c;
    flags(d, FI | FT | FH,
          (c ? FC : 0) | (n ? FN : 0) | (v ? FV : 0) | ((n ^ v) ? FS : 0) | ((r & 0xFF) == 0 ? FZ : 0));
  }
};

}  // namespace avr
