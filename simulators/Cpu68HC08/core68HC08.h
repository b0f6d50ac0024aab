// The CPU08 core: its state, power-on, the port pins and one handler per form of the
// instruction table, each specialised at compile time and run by the framework's loop.
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop: HookInstalled, BeforeExecute, StopRequested, Tackts,
// Instructions), SendText(kind, text), NotifyRead(address, size) and what the changed
// words' flush needs (WriteNotifyInstalled, NotifyWrite). sim::CProcessorImp::Host is the
// plug-in's Env; the tests bring their own.
//
// Addresses are 16-bit and every access goes through a 16-bit index into the 64 KB
// memory, so no program reaches outside the state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "plugin/contact.h"
#include "simulators/Cpu68HC08/forms68HC08.h"
#include "simulators/framework/changed.h"
#include "simulators/framework/plaincore.h"

namespace hc08 {

static_assert(std::endian::native == std::endian::little, "the register pairs are little-endian in the block");

// The register block as the host sees it ("CPU", 17 bytes): CCR, A, X, H, SP and PC as
// little-endian pairs, then nine bytes nothing writes. AX and HX are the pairs A:X and X:H.
struct Registers {
  uint8_t ccr, a, x, h;
  uint16_t sp, pc;
  uint8_t spare[9];
};
static_assert(offsetof(Registers, ccr) == 0 && offsetof(Registers, a) == 1 && offsetof(Registers, x) == 2 &&
              offsetof(Registers, h) == 3 && offsetof(Registers, sp) == 4 && offsetof(Registers, pc) == 6 &&
              offsetof(Registers, spare) + sizeof(Registers::spare) == 17);
inline constexpr unsigned kRegisterBytes = 17;

// Port n: 0 = A (address 0), 1 = B (address 1), 2 = D (address 3).
inline constexpr uint16_t kPortAddress[3] = {kPortA, kPortB, kPortD};
inline constexpr uint16_t kDdrAddress[3] = {kDdrA, kDdrB, kDdrD};

struct State {
  uint8_t mem[65536];
  Registers r;
  // What the outside drives on ports A, B, D and the reset pin (the pins' write storage).
  uint32_t outside[4];
  uint32_t readMarks;  // bit n: port n's outside word was refreshed in this instruction
  // What the processor drives on ports A, B and D (the pins' read storage), each with its
  // size word in front.
  sim::OutputWord own[3];
  sim::ChangedWords<3> changed;
  unsigned kind;    // of the last instruction
  unsigned cycles;  // of the last instruction
};

// Creation: everything zero, the size words of the own contact words 1.
inline void InitState(State& s) { sim::ZeroStateDriving(s); }

// Power-on keeps memory, A, X, H, SP, CCR and the own words: the loaded program stays. PC
// comes from the reset vector (high byte at FFFEh).
inline void ResetState(State& s) {
  sim::PowerOnPorts(s);
  s.r.pc = uint16_t(s.mem[0xFFFE] << 8 | s.mem[0xFFFF]);
  s.kind = cpu::KindRunEntry;
}

// An unknown opcode ends the run with a message, leaving PC on it.
template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // The host wrote the outside word of port n: input bits take the pin levels, output
  // bits keep their latch.
  static void PinAfterWrite(State& s, Env& env, unsigned n) {
    s.readMarks |= 1u << n;
    uint8_t& port = s.mem[kPortAddress[n]];
    const uint8_t ddr = s.mem[kDdrAddress[n]];
    port = uint8_t((port & ddr) | (dev::ContactToVal(s.outside[n] & s.own[n].Contact) & ~ddr));
    s.changed.Flush(env);
  }

  // The host wrote count bytes of the address space from first (count 0: all of it) in
  // place: a port's data register tells the devices, as a store by an instruction does.
  static void HostWrote(State& s, Env& env, uint32_t first, uint32_t count) {
    if (count == 0) first = 0, count = 4;
    for (uint32_t a = first; a < first + count && a < 4; ++a)
      if (IsPort(uint16_t(a))) s.changed.Queue(PortOf(uint16_t(a)), s.own[PortOf(uint16_t(a))]);
    s.changed.Flush(env);
  }

  // The host is about to read the own word of port n: rebuilt from the latch and DDR,
  // inputs presenting the pulled-up code. Ports B and D first let the host refresh their
  // outside word (whose answer may update the port byte).
  static void PinBeforeRead(State& s, Env& env, unsigned n) {
    s.changed.Mark(n);
    if (n != 0) Refresh(s, env, n);
    const uint8_t port = s.mem[kPortAddress[n]], ddr = s.mem[kDdrAddress[n]];
    uint32_t v = uint8_t((port & ddr) | ~ddr);
    uint32_t pins = 0xFF;
    if (n == 0) v &= 0x7F, pins = 0x7F;  // port A has seven pins
    s.own[n].Contact = pins | v << 16 | v << 24;
    s.changed.Flush(env);
  }

  // Executes the instruction at PC (sim::StepResult). No peripherals and no interrupts:
  // only the changed port words are reported after an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    s.readMarks = 0;
    const uint16_t pc = s.r.pc;
    switch (s.mem[pc]) {
// clang-format off
#define HC08_CASE(c) \
  case (c) & 0xFF: return Exec<c>(s, env, pc);
      TARLIN_SIM_CASES64(HC08_CASE, 0) TARLIN_SIM_CASES64(HC08_CASE, 64)
      TARLIN_SIM_CASES16(HC08_CASE, 128) TARLIN_SIM_CASES4(HC08_CASE, 144) TARLIN_SIM_CASES4(HC08_CASE, 148)
      HC08_CASE(152) HC08_CASE(153) HC08_CASE(154) HC08_CASE(155) HC08_CASE(156) HC08_CASE(157) HC08_CASE(159)
      TARLIN_SIM_CASES16(HC08_CASE, 160) TARLIN_SIM_CASES16(HC08_CASE, 176) TARLIN_SIM_CASES64(HC08_CASE, 192)
      case kPrefix: return Prefixed(s, env, pc);
    }
    return sim::kUnknownInstruction;
  }

 private:
  static sim::StepResult Prefixed(State& s, Env& env, uint16_t pc) {
    switch (s.mem[uint16_t(pc + 1)]) {
      TARLIN_SIM_CASES256(HC08_CASE, 256)
    }
    return sim::kUnknownInstruction;
  }
#undef HC08_CASE
  // clang-format on

  // ---- ports: addresses 0, 1 and 3 are watched
  static constexpr bool IsPort(uint16_t a) { return a < 4 && a != 2; }
  static constexpr unsigned PortOf(uint16_t a) { return unsigned(a - (a >> 1)); }

  static TARLIN_SIM_INLINE void Refresh(State& s, Env& env, unsigned n) {
    if (sim::MarkInput(s.readMarks, n)) env.NotifyRead(&s.outside[n], 1);
  }
  static TARLIN_SIM_INLINE uint8_t Read(State& s, Env& env, uint16_t a) {
    if (a < 4) [[unlikely]]
      if (IsPort(a)) Refresh(s, env, PortOf(a));
    return s.mem[a];
  }
  static TARLIN_SIM_INLINE void Write(State& s, uint16_t a, uint8_t v) {
    s.mem[a] = v;
    if (a < 4) [[unlikely]]
      if (IsPort(a)) {
        const unsigned n = PortOf(a);
        s.changed.Queue(n, s.own[n]);
      }
  }

  // ---- stack: plain memory, never a port access
  static TARLIN_SIM_INLINE void Push(State& s, uint8_t v) {
    s.mem[s.r.sp] = v;
    s.r.sp = uint16_t(s.r.sp - 1);
  }
  static TARLIN_SIM_INLINE uint8_t Pull(State& s) {
    s.r.sp = uint16_t(s.r.sp + 1);
    return s.mem[s.r.sp];
  }
  static TARLIN_SIM_INLINE void PushPc(State& s) {
    Push(s, uint8_t(s.r.pc));
    Push(s, uint8_t(s.r.pc >> 8));
  }

  static TARLIN_SIM_INLINE uint16_t Hx(const State& s) { return uint16_t(s.r.h << 8 | s.r.x); }
  static TARLIN_SIM_INLINE void SetHx(State& s, uint16_t v) {
    s.r.h = uint8_t(v >> 8);
    s.r.x = uint8_t(v);
  }

  // ---- condition codes
  static TARLIN_SIM_INLINE void Nz(State& s, uint8_t v, uint8_t clear = kN | kZ) {
    s.r.ccr = uint8_t((s.r.ccr & ~clear) | (v & 0x80 ? kN : 0) | (v == 0 ? kZ : 0));
  }
  // N, Z, V cleared: loads, stores, logic, moves.
  static TARLIN_SIM_INLINE void Logic(State& s, uint8_t v) { Nz(s, v, kN | kZ | kV); }
  // Shifts and rotates: C from the bit shifted out, V = N XOR C.
  static TARLIN_SIM_INLINE void Shifted(State& s, uint8_t v, bool c) {
    const bool n = v & 0x80;
    s.r.ccr =
        uint8_t((s.r.ccr & ~(kN | kZ | kV | kC)) | (n ? kN : 0) | (v == 0 ? kZ : 0) | (n != c ? kV : 0) | (c ? kC : 0));
  }

  static TARLIN_SIM_INLINE bool Condition(const State& s, uint8_t cond) {
    const uint8_t c = s.r.ccr;
    const bool C = c & kC, Z = c & kZ, N = c & kN, V = c & kV, H = c & kH, I = c & kI;
    switch (cond) {
      case kBra: return true;
      case kBrn: return false;
      case kBhi: return !(C || Z);
      case kBls: return C || Z;
      case kBcc: return !C;
      case kBcs: return C;
      case kBne: return !Z;
      case kBeq: return Z;
      case kBhcc: return !H;
      case kBhcs: return H;
      case kBpl: return !N;
      case kBmi: return N;
      case kBmc: return !I;
      case kBms: return I;
      case kBil:
      case kBih: return false;  // no IRQ pin
      case kBge: return N == V;
      case kBlt: return N != V;
      case kBgt: return !Z && N == V;
      default: return Z || N != V;  // kBle
    }
  }

  static TARLIN_SIM_INLINE void Branch(State& s, bool taken, uint8_t rel) {
    if (taken) s.r.pc = uint16_t(s.r.pc + int8_t(rel));
  }

  static TARLIN_SIM_INLINE uint8_t& RegOf(State& s, Reg r) {
    switch (r) {
      case Reg::X: return s.r.x;
      case Reg::H: return s.r.h;
      default: return s.r.a;
    }
  }

  // The effective address of a memory operand; o is the index of the first operand byte.
  template <Mode M>
  static TARLIN_SIM_INLINE uint16_t Address(const State& s, uint16_t pc, int o) {
    auto b = [&](int k) { return s.mem[uint16_t(pc + k)]; };
    auto w = [&](int k) { return uint16_t(b(k) << 8 | b(k + 1)); };
    // clang-format off
    if constexpr (M == Mode::Dir) return b(o);
    else if constexpr (M == Mode::Ext) return w(o);
    else if constexpr (M == Mode::Ix2) return uint16_t(Hx(s) + w(o));
    else if constexpr (M == Mode::Ix1) return uint16_t(Hx(s) + b(o));
    else if constexpr (M == Mode::Ix) return Hx(s);
    else if constexpr (M == Mode::Sp2) return uint16_t(s.r.sp + w(o));
    else if constexpr (M == Mode::Sp1) return uint16_t(s.r.sp + b(o));
    else static_assert(M == Mode::Dir, "mode has no memory operand");
    // clang-format on
  }

  // The operand value of an accumulator or index operation.
  template <Mode M>
  static TARLIN_SIM_INLINE uint8_t Operand(State& s, Env& env, uint16_t pc, int o) {
    if constexpr (M == Mode::Imm)
      return s.mem[uint16_t(pc + o)];
    else
      return Read(s, env, Address<M>(s, pc, o));
  }

  static TARLIN_SIM_INLINE uint8_t Subtract(State& s, uint8_t a, uint8_t m, bool carry) {
    const unsigned r = unsigned(a) - m - carry;
    const uint8_t v = uint8_t(r);
    s.r.ccr = uint8_t((s.r.ccr & ~(kN | kZ | kV | kC)) | (v & 0x80 ? kN : 0) | (v == 0 ? kZ : 0) |
                      ((a ^ m) & (a ^ v) & 0x80 ? kV : 0) | (r > 0xFF ? kC : 0));
    return v;
  }
  static TARLIN_SIM_INLINE uint8_t Addition(State& s, uint8_t a, uint8_t m, bool carry) {
    const unsigned r = unsigned(a) + m + carry;
    const uint8_t v = uint8_t(r);
    s.r.ccr = uint8_t((s.r.ccr & ~(kN | kZ | kV | kC | kH)) | (v & 0x80 ? kN : 0) | (v == 0 ? kZ : 0) |
                      ((a ^ v) & (m ^ v) & 0x80 ? kV : 0) | (r > 0xFF ? kC : 0) | ((a ^ m ^ v) & 0x10 ? kH : 0));
    return v;
  }

  // Read-modify-write operations on one value; Tst leaves it as it is.
  template <Op O>
  static TARLIN_SIM_INLINE uint8_t Modify(State& s, uint8_t v) {
    const bool c = s.r.ccr & kC;
    if constexpr (O == Op::Neg) {
      const uint8_t r = uint8_t(0 - v);
      s.r.ccr = uint8_t((s.r.ccr & ~(kN | kZ | kV | kC)) | (r & 0x80 ? kN : 0) | (r == 0 ? kZ : 0) |
                        (r == 0x80 ? kV : 0) | (r != 0 ? kC : 0));
      return r;
    } else if constexpr (O == Op::Com) {
      const uint8_t r = uint8_t(~v);
      Logic(s, r);
      s.r.ccr |= kC;
      return r;
    } else if constexpr (O == Op::Lsr) {
      const uint8_t r = uint8_t(v >> 1);
      Shifted(s, r, v & 1);
      return r;
    } else if constexpr (O == Op::Ror) {
      const uint8_t r = uint8_t(v >> 1 | (c ? 0x80 : 0));
      Shifted(s, r, v & 1);
      return r;
    } else if constexpr (O == Op::Asr) {
      const uint8_t r = uint8_t((v >> 1) | (v & 0x80));
      Shifted(s, r, v & 1);
      return r;
    } else if constexpr (O == Op::Lsl) {
      const uint8_t r = uint8_t(v << 1);
      Shifted(s, r, v & 0x80);
      return r;
    } else if constexpr (O == Op::Rol) {
      const uint8_t r = uint8_t(v << 1 | (c ? 1 : 0));
      Shifted(s, r, v & 0x80);
      return r;
    } else if constexpr (O == Op::Dec) {
      const uint8_t r = uint8_t(v - 1);
      Nz(s, r, kN | kZ | kV);
      if (r == 0x7F) s.r.ccr |= kV;
      return r;
    } else if constexpr (O == Op::Inc) {
      const uint8_t r = uint8_t(v + 1);
      Nz(s, r, kN | kZ | kV);
      if (r == 0x80) s.r.ccr |= kV;
      return r;
    } else if constexpr (O == Op::Tst) {
      Logic(s, v);
      return v;
    } else {
      static_assert(O == Op::Clr, "a read-modify-write operation");
      s.r.ccr = uint8_t((s.r.ccr & ~(kN | kV)) | kZ);
      return 0;
    }
  }

  static constexpr bool IsRmw(Op o) {
    return o == Op::Neg || o == Op::Com || o == Op::Lsr || o == Op::Ror || o == Op::Asr || o == Op::Lsl ||
           o == Op::Rol || o == Op::Dec || o == Op::Inc || o == Op::Tst || o == Op::Clr;
  }

  template <int I>
  static TARLIN_SIM_INLINE sim::StepResult Exec(State& s, Env& env, uint16_t pc) {
    constexpr Form f = kForms[I];
    if constexpr (!Executed(f)) {
      return sim::kUnknownInstruction;
    } else {
      constexpr int o = f.prefix ? 2 : 1;  // first operand byte
      auto b = [&](int k) { return s.mem[uint16_t(pc + k)]; };
      s.r.pc = uint16_t(pc + f.len);
      constexpr Op op = f.op;
      constexpr Mode m = f.mode;

      if constexpr (IsRmw(op)) {
        if constexpr (m == Mode::Inh) {
          uint8_t& r = RegOf(s, f.reg);
          r = Modify<op>(s, r);
        } else {
          const uint16_t a = Address<m>(s, pc, o);
          if constexpr (op == Op::Clr) {
            Write(s, a, Modify<op>(s, 0));
          } else if constexpr (op == Op::Tst) {
            Modify<op>(s, Read(s, env, a));
          } else {
            const uint8_t v = Read(s, env, a);
            Write(s, a, Modify<op>(s, v));
          }
        }
      } else if constexpr (op == Op::Sub || op == Op::Sbc) {
        s.r.a = Subtract(s, s.r.a, Operand<m>(s, env, pc, o), op == Op::Sbc && (s.r.ccr & kC));
      } else if constexpr (op == Op::Cmp) {
        Subtract(s, RegOf(s, f.reg), Operand<m>(s, env, pc, o), false);
      } else if constexpr (op == Op::Add || op == Op::Adc) {
        s.r.a = Addition(s, s.r.a, Operand<m>(s, env, pc, o), op == Op::Adc && (s.r.ccr & kC));
      } else if constexpr (op == Op::And) {
        s.r.a &= Operand<m>(s, env, pc, o);
        Logic(s, s.r.a);
      } else if constexpr (op == Op::Ora) {
        s.r.a |= Operand<m>(s, env, pc, o);
        Logic(s, s.r.a);
      } else if constexpr (op == Op::Eor) {
        s.r.a ^= Operand<m>(s, env, pc, o);
        Logic(s, s.r.a);
      } else if constexpr (op == Op::Bit) {
        Logic(s, uint8_t(s.r.a & Operand<m>(s, env, pc, o)));
      } else if constexpr (op == Op::Ld) {
        uint8_t& r = RegOf(s, f.reg);
        r = Operand<m>(s, env, pc, o);
        Logic(s, r);
      } else if constexpr (op == Op::St) {
        const uint8_t v = RegOf(s, f.reg);
        Write(s, Address<m>(s, pc, o), v);
        Logic(s, v);
      } else if constexpr (op == Op::Jmp) {
        s.r.pc = Address<m>(s, pc, o);
      } else if constexpr (op == Op::Jsr) {
        const uint16_t target = Address<m>(s, pc, o);
        PushPc(s);
        s.r.pc = target;
      } else if constexpr (op == Op::Bsr) {
        PushPc(s);
        Branch(s, true, b(o));
      } else if constexpr (op == Op::Branch) {
        Branch(s, Condition(s, f.aux), b(o));
      } else if constexpr (op == Op::Brset || op == Op::Brclr) {
        // CCR stays as it is: C does not receive the tested bit.
        const bool set = Read(s, env, b(o)) & (1u << f.aux);
        Branch(s, set == (op == Op::Brset), b(o + 1));
      } else if constexpr (op == Op::Bset || op == Op::Bclr) {
        const uint16_t a = b(o);
        const uint8_t v = Read(s, env, a);
        Write(s, a, op == Op::Bset ? uint8_t(v | 1u << f.aux) : uint8_t(v & ~(1u << f.aux)));
      } else if constexpr (op == Op::Cbeq) {
        uint8_t value;
        uint8_t rel = b(o + 1);
        if constexpr (m == Mode::ImmRel) {
          value = b(o);
        } else if constexpr (m == Mode::DirRel) {
          value = Read(s, env, b(o));
        } else if constexpr (m == Mode::Sp1Rel) {
          value = Read(s, env, uint16_t(s.r.sp + b(o)));
        } else if constexpr (m == Mode::Ix1pRel) {
          value = Read(s, env, uint16_t(Hx(s) + b(o)));
          SetHx(s, uint16_t(Hx(s) + 1));
        } else {
          static_assert(m == Mode::IxpRel);
          value = Read(s, env, Hx(s));
          SetHx(s, uint16_t(Hx(s) + 1));
          rel = b(o);
        }
        Branch(s, RegOf(s, f.reg) == value, rel);
      } else if constexpr (op == Op::Mov) {
        uint8_t v;
        if constexpr (m == Mode::MovDD) {
          v = Read(s, env, b(o));
          Write(s, b(o + 1), v);
        } else if constexpr (m == Mode::MovImD) {
          v = b(o);
          Write(s, b(o + 1), v);
        } else if constexpr (m == Mode::MovDIxp) {
          v = Read(s, env, b(o));
          Write(s, Hx(s), v);
          SetHx(s, uint16_t(Hx(s) + 1));
        } else {
          static_assert(m == Mode::MovIxpD);
          v = Read(s, env, Hx(s));
          Write(s, b(o), v);
          SetHx(s, uint16_t(Hx(s) + 1));
        }
        Logic(s, v);
      } else if constexpr (op == Op::Ldhx) {
        if constexpr (m == Mode::Imm16) {
          s.r.h = b(o);
          s.r.x = b(o + 1);
        } else {
          const uint16_t a = b(o);
          s.r.h = Read(s, env, a);
          s.r.x = Read(s, env, uint16_t(a + 1));
        }
        Sixteen(s);
      } else if constexpr (op == Op::Sthx) {
        const uint16_t a = b(o);
        Write(s, a, s.r.h);
        Write(s, uint16_t(a + 1), s.r.x);
        Sixteen(s);
      } else if constexpr (op == Op::Mul) {
        const unsigned r = unsigned(s.r.x) * s.r.a;
        s.r.x = uint8_t(r >> 8);
        s.r.a = uint8_t(r);
        s.r.ccr &= uint8_t(~(kH | kC));
      } else if constexpr (op == Op::Div) {
        Divide(s);
      } else if constexpr (op == Op::Nsa) {
        s.r.a = uint8_t(s.r.a << 4 | s.r.a >> 4);
      } else if constexpr (op == Op::Daa) {
        DecimalAdjust(s);
      } else if constexpr (op == Op::Ais) {
        s.r.sp = uint16_t(s.r.sp + int8_t(b(o)));
      } else if constexpr (op == Op::Aix) {
        SetHx(s, uint16_t(Hx(s) + int8_t(b(o))));
      } else if constexpr (op == Op::Tap) {
        s.r.ccr = uint8_t(s.r.a | 0x60);
      } else if constexpr (op == Op::Tpa) {
        s.r.a = uint8_t(s.r.ccr | 0x60);
      } else if constexpr (op == Op::Psh) {
        Push(s, RegOf(s, f.reg));
      } else if constexpr (op == Op::Pul) {
        RegOf(s, f.reg) = Pull(s);
      } else if constexpr (op == Op::Stop || op == Op::Wait || op == Op::Cli) {
        // STOP and WAIT do not halt: nothing could wake the processor.
        s.r.ccr &= uint8_t(~kI);
      } else if constexpr (op == Op::Sei) {
        s.r.ccr |= kI;
      } else if constexpr (op == Op::Clc) {
        s.r.ccr &= uint8_t(~kC);
      } else if constexpr (op == Op::Sec) {
        s.r.ccr |= kC;
      } else if constexpr (op == Op::Txs) {
        s.r.sp = uint16_t(Hx(s) - 1);
      } else if constexpr (op == Op::Tsx) {
        SetHx(s, uint16_t(s.r.sp + 1));
      } else if constexpr (op == Op::Tax) {
        s.r.x = s.r.a;
      } else if constexpr (op == Op::Txa) {
        s.r.a = s.r.x;
      } else if constexpr (op == Op::Rsp) {
        s.r.sp = uint16_t(s.r.sp | 0x00FF);
      } else if constexpr (op == Op::Rts) {
        const uint8_t hi = Pull(s);
        s.r.pc = uint16_t(hi << 8 | Pull(s));
      } else if constexpr (op == Op::Rti) {
        s.r.ccr = Pull(s);
        s.r.a = Pull(s);
        s.r.x = Pull(s);
        const uint8_t hi = Pull(s);
        s.r.pc = uint16_t(hi << 8 | Pull(s));
      } else if constexpr (op == Op::Swi) {
        PushPc(s);
        Push(s, s.r.x);
        Push(s, s.r.a);
        Push(s, s.r.ccr);
        s.r.ccr |= kI;
        s.r.pc = uint16_t(s.mem[0xFFFC] << 8 | s.mem[0xFFFD]);
      } else {
        static_assert(op == Op::Nop, "every executed operation has a handler");
      }
      s.cycles = f.cycles;
      s.kind = f.kind;
      return sim::kStepped;
    }
  }

  // LDHX and STHX: N from bit 15, Z when HX is 0, V cleared.
  static TARLIN_SIM_INLINE void Sixteen(State& s) {
    s.r.ccr = uint8_t((s.r.ccr & ~(kN | kZ | kV)) | (s.r.h & 0x80 ? kN : 0) | (Hx(s) == 0 ? kZ : 0));
  }

  // H:A / X: quotient in A, remainder in H. Division by zero and a quotient that does not
  // fit eight bits leave A and H as they were and set C; by zero Z is set as well.
  static void Divide(State& s) {
    const unsigned dividend = unsigned(s.r.h) << 8 | s.r.a;
    if (s.r.x == 0) {
      s.r.ccr |= kC | kZ;
      return;
    }
    const unsigned q = dividend / s.r.x;
    if (q > 0xFF) {
      s.r.ccr |= kC;
      return;
    }
    s.r.a = uint8_t(q);
    s.r.h = uint8_t(dividend % s.r.x);
    s.r.ccr = uint8_t((s.r.ccr & ~(kZ | kC)) | (q == 0 ? kZ : 0));
  }

  // Decimal adjust from A, C and H; only C is written.
  static void DecimalAdjust(State& s) {
    const uint8_t a = s.r.a;
    const bool c = s.r.ccr & kC, h = s.r.ccr & kH;
    uint8_t add = 0;
    bool carry = c;
    if (h || (a & 0x0F) > 9) add |= 0x06;
    if (c || a > 0x99) add |= 0x60, carry = true;
    s.r.a = uint8_t(a + add);
    s.r.ccr = uint8_t((s.r.ccr & ~kC) | (carry ? kC : 0));
  }
};

}  // namespace hc08
