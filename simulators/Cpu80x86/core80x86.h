// The Cpu80x86 core: power-on, the run loop and the instruction handlers of the 16-bit
// x86 subset, on a State kept apart from the plug-in.
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop: HookInstalled, BeforeExecute, StopRequested, Tackts,
// Instructions) and SendText(kind, text), which does nothing when the host has no sink.
// sim::CProcessorImp::Host is the plug-in's Env.
//
// Each instruction: RIP is taken from IP (so a host write of IP counts), 8 bytes are
// prefetched at CS:RIP (masked into the memory) and the operand bytes come from them, the
// segment registers become 0, the handler runs, IP = RIP = the next address; one clock.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "plugin/interfaces.h"
#include "simulators/Cpu80x86/alu.h"
#include "simulators/Cpu80x86/state80x86.h"
#include "simulators/framework/countinghost.h"
#include "simulators/framework/inline.h"
#include "simulators/framework/runloop.h"
#include "simulators/framework/runner.h"

static_assert(std::endian::native == std::endian::little, "byte registers are the halves of word registers");

namespace x86sim {

inline constexpr char kUnknownInstruction[] = "Unknown instruction";

// Clears the state and sets the size words of the output contact words.
inline void InitState(State& s) {
  sim::ZeroState(s);
  s.OutA.Size = s.OutD.Size = 2;
  for (sim::OutputWord& w : s.Out) w.Size = 1;
}

template <class Env>
struct Core {
  // Power-on: the input words, RIP, IP, the flags and the counters. The general and
  // segment registers, the memory, the I/O space and the debug registers keep their values.
  static void Reset(State& s, Env& env) {
    for (std::uint32_t& w : s.In) w = 0xFFFFFFFFu;
    s.InD[0] = s.InD[1] = 0xFFFFFFFFu;
    SetRip(s, 0);
    s.R[IP] = 0;
    s.Flags = 0x0002;
    sim::ResetCounting(s, env);
  }

  // The framework's instruction loop over this core. An unknown opcode ends the run with
  // a message, IP still on it.
  static void Run(State& s, Env& env) { sim::RunCounting<Runner>(s, env, s.R[IP]); }

  // Executes the instruction at IP; false when it does not exist (nothing executed or
  // counted, IP still on it). Out provides SendText. pc is where the last step left IP: it
  // is taken while IP still holds it, so that the next opcode is fetched without waiting
  // for IP to come back from memory; a host write of IP is seen all the same.
  template <class Out>
  static TARLIN_SIM_INLINE bool Step(State& s, Out& out, std::uint16_t& pc) {
    std::uint16_t* const r = s.R;
    std::uint16_t ip = pc;
    if (const std::uint16_t stored = r[IP]; stored != ip) [[unlikely]] {
      ip = stored;
      asm volatile("");  // a branch, not a select: the fetch must not wait for the compare
    }
    const unsigned op = s.Mem[ip];
    SetRip(s, ip);
    Exec<Out> x{s, out, 0, 1, ip, 0, false};
    const std::uint32_t base = std::uint32_t{r[CS]} << 4;
    if (base == 0 && ip <= 0x10000 - sizeof s.Prefetch) [[likely]] {
      std::memcpy(&x.Pf, s.Mem + ip, sizeof x.Pf);
    } else {
      // Physical addresses are masked to the one 64 KB memory.
      std::uint8_t bytes[sizeof s.Prefetch];
      for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = s.Mem[(base + ((ip + i) & 0xFFFFu)) & 0xFFFFu];
      std::memcpy(&x.Pf, bytes, sizeof x.Pf);
    }
    std::memcpy(s.Prefetch, &x.Pf, sizeof s.Prefetch);
    s.Hidden[SegPrefAt] = 0;
    r[CS] = r[SS] = r[DS] = r[ES] = 0;
    bool known;
    switch (op) {
#define CPU80X86_CASE(n) \
  case n: known = x.Dispatch(n); break;
      TARLIN_SIM_CASES256(CPU80X86_CASE, 0)
#undef CPU80X86_CASE
      default: __builtin_unreachable();
    }
    if (!known) [[unlikely]]
      return false;
    const std::uint16_t next = x.Jumped ? x.Target : static_cast<std::uint16_t>(ip + x.Len);
    SetRip(s, next);
    r[IP] = next;
    pc = next;
    return true;
  }

 private:
  // The core as the run loop sees it; kind and clocks of the last instruction live in the
  // run's locals.
  template <class Out>
  struct Runner : sim::CountingRunnerBase<State, Out, std::uint16_t> {
    TARLIN_SIM_INLINE bool Step() {
      if (!Core::Step(this->s, this->out, this->pc)) [[unlikely]] {
        this->out.SendText(dev::TextError, kUnknownInstruction);
        return false;
      }
      this->kind = cpu::KindPlain;
      this->clocks = 1;
      return true;
    }
  };

  // Where an operand lives: a register (Ptr set) or a memory offset.
  struct Operand {
    std::uint8_t* Ptr;
    std::uint16_t Addr;
  };

  static constexpr unsigned Map16[8] = {AX, CX, DX, BX, SP, BP, SI, DI};

  // One instruction: the prefetched bytes and the decoder scratch, kept in registers.
  template <class Out>
  struct Exec {
    State& s;
    Out& out;
    std::uint64_t Pf;      // the prefetch buffer
    unsigned Len;          // instruction length so far
    std::uint16_t Start;   // RIP of the instruction
    std::uint16_t Target;  // where a jump goes
    bool Jumped;

    TARLIN_SIM_INLINE std::uint8_t Fetch8() { return static_cast<std::uint8_t>(Pf >> (8 * Len++)); }
    TARLIN_SIM_INLINE std::uint16_t Fetch16() {
      const auto v = static_cast<std::uint16_t>(Pf >> (8 * Len));
      Len += 2;
      return v;
    }
    TARLIN_SIM_INLINE void Jump(std::uint16_t target) {
      Target = target;
      Jumped = true;
    }
    TARLIN_SIM_INLINE void Message(const char* text) { out.SendText(dev::TextError, text); }

    TARLIN_SIM_INLINE std::uint16_t ReadWord(std::uint16_t a) const {
      return static_cast<std::uint16_t>(s.Mem[a] | (s.Mem[static_cast<std::uint16_t>(a + 1)] << 8));
    }
    TARLIN_SIM_INLINE void WriteWord(std::uint16_t a, std::uint16_t v) {
      s.Mem[a] = static_cast<std::uint8_t>(v);
      s.Mem[static_cast<std::uint16_t>(a + 1)] = static_cast<std::uint8_t>(v >> 8);
    }
    TARLIN_SIM_INLINE std::uint8_t* Reg8(unsigned n) {
      return reinterpret_cast<std::uint8_t*>(&s.R[Map16[n & 3]]) + (n >> 2);
    }
    TARLIN_SIM_INLINE std::uint16_t& Reg16(unsigned n) { return s.R[Map16[n & 7]]; }
    TARLIN_SIM_INLINE void Push(std::uint16_t v) {
      s.R[SP] = static_cast<std::uint16_t>(s.R[SP] - 2);
      WriteWord(s.R[SP], v);
    }
    TARLIN_SIM_INLINE std::uint16_t Pop() {
      const std::uint16_t v = ReadWord(s.R[SP]);
      s.R[SP] = static_cast<std::uint16_t>(s.R[SP] + 2);
      return v;
    }

    template <unsigned W>
    TARLIN_SIM_INLINE std::uint32_t Get(const Operand& o) const {
      if (o.Ptr != nullptr) {
        if constexpr (W == 8) return *o.Ptr;
        std::uint16_t v;
        std::memcpy(&v, o.Ptr, 2);
        return v;
      }
      if constexpr (W == 8) return s.Mem[o.Addr];
      return ReadWord(o.Addr);
    }
    template <unsigned W>
    TARLIN_SIM_INLINE void Put(const Operand& o, std::uint32_t v) {
      if (o.Ptr != nullptr) {
        if constexpr (W == 8) {
          *o.Ptr = static_cast<std::uint8_t>(v);
        } else {
          const auto w = static_cast<std::uint16_t>(v);
          std::memcpy(o.Ptr, &w, 2);
        }
        return;
      }
      if constexpr (W == 8)
        s.Mem[o.Addr] = static_cast<std::uint8_t>(v);
      else
        WriteWord(o.Addr, static_cast<std::uint16_t>(v));
    }
    template <unsigned W>
    TARLIN_SIM_INLINE Operand RegOperand(unsigned n) {
      if constexpr (W == 8) return {Reg8(n), 0};
      return {reinterpret_cast<std::uint8_t*>(&Reg16(n)), 0};
    }

    // Decodes the ModR/M byte at the current length: the r/m operand of width W (register
    // or memory), the reg field in reg; mem reports whether r/m named memory.
    template <unsigned W>
    TARLIN_SIM_INLINE Operand ModRm(unsigned& reg, bool& mem) {
      const std::uint8_t m = Fetch8();
      reg = (m >> 3) & 7;
      const unsigned rm = m & 7;
      const unsigned mod = m >> 6;
      if (mod == 3) {
        mem = false;
        return RegOperand<W>(rm);
      }
      mem = true;
      const std::uint16_t* r = s.R;
      unsigned a;
      switch (rm) {
        case 0: a = r[BX] + r[SI]; break;
        case 1: a = r[BX] + r[DI]; break;
        case 2: a = r[BP] + r[SI]; break;
        case 3: a = r[BP] + r[DI]; break;
        case 4: a = r[SI]; break;
        case 5: a = r[DI]; break;
        case 6: a = mod == 0 ? Fetch16() : r[BP]; break;
        default: a = r[BX]; break;
      }
      if (mod == 1)
        a += static_cast<unsigned>(static_cast<std::int8_t>(Fetch8()));
      else if (mod == 2)
        a += Fetch16();
      return {nullptr, static_cast<std::uint16_t>(a)};
    }

    // 00-3D: the eight operations with r/m and register in both directions, and with the
    // accumulator and an immediate. One instance per opcode, so that width, direction and
    // operation are constants.
    template <unsigned Opcode>
    TARLIN_SIM_INLINE void AluOp() {
      constexpr unsigned W = (Opcode & 1) != 0 ? 16 : 8;
      constexpr unsigned op = (Opcode >> 3) & 7;
      if constexpr ((Opcode & 4) != 0) {
        const std::uint32_t imm = W == 8 ? Fetch8() : Fetch16();
        const Operand acc{reinterpret_cast<std::uint8_t*>(&s.R[AX]), 0};
        const std::uint32_t r = x86::Alu<W>::Group1(op, Get<W>(acc), imm, s.Flags);
        if (op != 7) Put<W>(acc, r);
      } else {
        unsigned reg;
        bool mem;
        Operand rm = ModRm<W>(reg, mem);
        Operand rr = RegOperand<W>(reg);
        const Operand& dst = (Opcode & 2) != 0 ? rr : rm;
        const Operand& src = (Opcode & 2) != 0 ? rm : rr;
        const std::uint32_t r = x86::Alu<W>::Group1(op, Get<W>(dst), Get<W>(src), s.Flags);
        if (op != 7) Put<W>(dst, r);
      }
    }

    // 80-83: group 1 with an immediate.
    template <unsigned W>
    TARLIN_SIM_INLINE bool Group1(unsigned opcode) {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<W>(reg, mem);
      std::uint32_t imm;
      if (opcode >= 0x82) {
        // One immediate byte: only ADD, ADC, SBB, SUB and CMP exist in this form.
        if (reg == 1 || reg == 4 || reg == 6) return false;
        imm = Fetch8();
        if (W == 16) imm = static_cast<std::uint16_t>(static_cast<std::int8_t>(imm));
      } else {
        imm = W == 8 ? Fetch8() : Fetch16();
      }
      const std::uint32_t r = x86::Alu<W>::Group1(reg, Get<W>(rm), imm, s.Flags);
      if (reg != 7) Put<W>(rm, r);
      return true;
    }

    // D0-D3: rotates and shifts by 1 or by CL (modulo 32).
    template <unsigned W>
    TARLIN_SIM_INLINE bool ShiftGroup(unsigned opcode) {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<W>(reg, mem);
      if (reg == 6) return false;
      const unsigned count = (opcode & 2) != 0 ? (s.R[CX] & 31) : 1;
      if (count == 0) return true;
      Put<W>(rm, x86::Alu<W>::Shift(reg, Get<W>(rm), count, s.Flags));
      return true;
    }

    // F6/F7: TEST with an immediate, NOT, NEG, MUL, IMUL, DIV, IDIV.
    template <unsigned W>
    TARLIN_SIM_INLINE bool Group3() {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<W>(reg, mem);
      std::uint16_t& f = s.Flags;
      std::uint16_t& ax = s.R[AX];
      std::uint16_t& dx = s.R[DX];
      using A = x86::Alu<W>;
      switch (reg) {
        case 0: {
          const std::uint32_t imm = W == 8 ? Fetch8() : Fetch16();
          A::Logic(Get<W>(rm) & imm, f);
          return true;
        }
        case 1: return false;
        case 2: Put<W>(rm, ~Get<W>(rm)); return true;
        case 3: Put<W>(rm, A::Neg(Get<W>(rm), f)); return true;
        case 4:
        case 5: {
          const std::uint32_t r = reg == 4 ? A::Mul(ax, Get<W>(rm), f) : A::IMul(ax, Get<W>(rm), f);
          if constexpr (W == 8) {
            ax = static_cast<std::uint16_t>(r);
          } else {
            ax = static_cast<std::uint16_t>(r);
            dx = static_cast<std::uint16_t>(r >> 16);
          }
          return true;
        }
        default: {
          const std::uint32_t dividend = W == 8 ? ax : (std::uint32_t{dx} << 16 | ax);
          std::uint32_t q = 0, rem = 0;
          const x86::DivStatus st =
              reg == 6 ? A::Div(dividend, Get<W>(rm), q, rem) : A::IDiv(dividend, Get<W>(rm), q, rem);
          if (st == x86::DivStatus::DivideByZero) {
            Message("Division by zero");
            return true;
          }
          if (st == x86::DivStatus::Overflow) {
            Message("Division overflow");
            return true;
          }
          if constexpr (W == 8) {
            ax = static_cast<std::uint16_t>((rem << 8) | q);
          } else {
            ax = static_cast<std::uint16_t>(q);
            dx = static_cast<std::uint16_t>(rem);
          }
          return true;
        }
      }
    }

    // One iteration of a string instruction (A4-A7, AA-AF); source DS:SI, destination
    // ES:DI (segments 0).
    template <unsigned W>
    TARLIN_SIM_INLINE void StringOp(unsigned opcode) {
      std::uint16_t* r = s.R;
      const std::uint16_t step = (s.Flags & x86::DF) != 0 ? static_cast<std::uint16_t>(-(W / 8)) : W / 8;
      const Operand src{nullptr, r[SI]};
      const Operand dst{nullptr, r[DI]};
      const Operand acc{reinterpret_cast<std::uint8_t*>(&r[AX]), 0};
      switch (opcode & ~1u) {
        // clang-format off
        case 0xA4: Put<W>(dst, Get<W>(src)); r[SI] += step; r[DI] += step; return;
        case 0xA6: x86::Alu<W>::Sub(Get<W>(src), Get<W>(dst), 0, s.Flags); r[SI] += step; r[DI] += step; return;
        case 0xAA: Put<W>(dst, Get<W>(acc)); r[DI] += step; return;
        case 0xAC: Put<W>(acc, Get<W>(src)); r[SI] += step; return;
        case 0xAE: x86::Alu<W>::Sub(Get<W>(acc), Get<W>(dst), 0, s.Flags); r[DI] += step; return;
        // clang-format on
        default: return;
      }
    }

    // F2 / F3 followed by a string instruction: all iterations in one instruction step.
    TARLIN_SIM_INLINE bool Rep(bool repne) {
      const unsigned opcode = Fetch8();
      const unsigned base = opcode & ~1u;
      const bool compares = base == 0xA6 || base == 0xAE;
      const bool allowed = compares || (!repne && (base == 0xA4 || base == 0xAA || base == 0xAC));
      if (!allowed) return false;
      std::uint16_t& cx = s.R[CX];
      while (cx != 0) {
        if ((opcode & 1) != 0)
          StringOp<16>(opcode);
        else
          StringOp<8>(opcode);
        --cx;
        if (compares && ((s.Flags & x86::ZF) != 0) == repne) break;
      }
      return true;
    }

    // The handler of opcode op; false for an opcode (or extension) that does not exist.
    // step calls it with each opcode as a constant, so that the switch folds to that case
    // and every opcode gets its own handler.
    TARLIN_SIM_INLINE bool Dispatch(unsigned op) {
      using x86::Alu16;
      using x86::Alu8;
      std::uint16_t* const r = s.R;
      std::uint16_t& f = s.Flags;
      switch (op) {
#define CPU80X86_ALU_ROW(b)                \
  case b + 0: AluOp<b + 0>(); return true; \
  case b + 1: AluOp<b + 1>(); return true; \
  case b + 2: AluOp<b + 2>(); return true; \
  case b + 3: AluOp<b + 3>(); return true; \
  case b + 4: AluOp<b + 4>(); return true; \
  case b + 5: AluOp<b + 5>(); return true;
        CPU80X86_ALU_ROW(0x00)
        CPU80X86_ALU_ROW(0x08)
        CPU80X86_ALU_ROW(0x10)
        CPU80X86_ALU_ROW(0x18)
        CPU80X86_ALU_ROW(0x20)
        CPU80X86_ALU_ROW(0x28)
        CPU80X86_ALU_ROW(0x30)
        CPU80X86_ALU_ROW(0x38)
#undef CPU80X86_ALU_ROW
        // clang-format off
        case 0x06: case 0x0E: case 0x16: case 0x1E: {
          // clang-format on
          static constexpr unsigned seg[4] = {ES, CS, SS, DS};
          Push(r[seg[(op >> 3) & 3]]);
          return true;
        }
        // clang-format off
        case 0x07: case 0x0F: case 0x17: case 0x1F: {
          // clang-format on
          static constexpr unsigned seg[4] = {ES, CS, SS, DS};
          r[seg[(op >> 3) & 3]] = Pop();
          return true;
        }
        case 0x27: x86::Daa(*reinterpret_cast<std::uint8_t*>(&r[AX]), f); return true;
        case 0x2F: x86::Das(*reinterpret_cast<std::uint8_t*>(&r[AX]), f); return true;
        case 0x37: x86::Aaa(r[AX], f); return true;
        case 0x3F: x86::Aas(r[AX], f); return true;
        // clang-format off
        case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
          Reg16(op) = static_cast<std::uint16_t>(Alu16::Inc(Reg16(op), f));
          return true;
        case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
          Reg16(op) = static_cast<std::uint16_t>(Alu16::Dec(Reg16(op), f));
          return true;
        case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
          // clang-format on
          // A push subtracts first, so PUSH SP stores the decremented value.
          r[SP] = static_cast<std::uint16_t>(r[SP] - 2);
          WriteWord(r[SP], Reg16(op));
          return true;
        // clang-format off
        case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
          // clang-format on
          const std::uint16_t v = Pop();
          Reg16(op) = v;
          return true;
        }
        case 0x68: Push(Fetch16()); return true;
        case 0x6A: Push(static_cast<std::uint16_t>(static_cast<std::int8_t>(Fetch8()))); return true;
        // clang-format off
        case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
        case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
          // clang-format on
          const auto d = static_cast<std::int8_t>(Fetch8());
          if (x86::Condition(op & 15, f)) Jump(static_cast<std::uint16_t>(Start + Len + d));
          return true;
        }
        // clang-format off
        case 0x80: case 0x82: return Group1<8>(op);
        case 0x81: case 0x83: return Group1<16>(op);
        case 0x84: case 0x85: case 0x86: case 0x87: case 0x88: case 0x89: case 0x8A: case 0x8B: {
          // clang-format on
          unsigned reg;
          bool mem;
          if ((op & 1) == 0) {
            const Operand rm = ModRm<8>(reg, mem);
            const Operand rr = RegOperand<8>(reg);
            if (op == 0x84) {
              Alu8::Logic(Get<8>(rm) & Get<8>(rr), f);
            } else if (op == 0x86) {
              const std::uint32_t t = Get<8>(rm);
              Put<8>(rm, Get<8>(rr));
              Put<8>(rr, t);
            } else if (op == 0x88) {
              Put<8>(rm, Get<8>(rr));
            } else {
              Put<8>(rr, Get<8>(rm));
            }
          } else {
            const Operand rm = ModRm<16>(reg, mem);
            const Operand rr = RegOperand<16>(reg);
            if (op == 0x85) {
              Alu16::Logic(Get<16>(rm) & Get<16>(rr), f);
            } else if (op == 0x87) {
              const std::uint32_t t = Get<16>(rm);
              Put<16>(rm, Get<16>(rr));
              Put<16>(rr, t);
            } else if (op == 0x89) {
              Put<16>(rm, Get<16>(rr));
            } else {
              Put<16>(rr, Get<16>(rm));
            }
          }
          return true;
        }
        case 0x8D: {
          unsigned reg;
          bool mem;
          const Operand rm = ModRm<16>(reg, mem);
          if (!mem)
            Message("Destination operand to LEA instruction must by REGISTER!");
          else
            Reg16(reg) = rm.Addr;
          return true;
        }
        case 0x8F: {
          unsigned reg;
          bool mem;
          const Operand rm = ModRm<16>(reg, mem);
          if (reg != 0) return false;
          Put<16>(rm, Pop());
          return true;
        }
        case 0x90: return true;
        // clang-format off
        case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
          // clang-format on
          const std::uint16_t t = r[AX];
          r[AX] = Reg16(op);
          Reg16(op) = t;
          return true;
        }
        case 0x98: r[AX] = static_cast<std::uint16_t>(static_cast<std::int8_t>(r[AX])); return true;
        case 0x99: r[DX] = (r[AX] & 0x8000) != 0 ? 0xFFFF : 0; return true;
        case 0x9C: Push(f); return true;
        case 0x9D: f = Pop(); return true;
        case 0x9E: f = static_cast<std::uint16_t>((f & ~0xD5u) | ((r[AX] >> 8) & 0xD5u)); return true;
        case 0x9F: r[AX] = static_cast<std::uint16_t>((r[AX] & 0x00FF) | ((f & 0xFF) << 8)); return true;
        case 0xA0: r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | s.Mem[Fetch16()]); return true;
        case 0xA1: r[AX] = ReadWord(Fetch16()); return true;
        case 0xA2: s.Mem[Fetch16()] = static_cast<std::uint8_t>(r[AX]); return true;
        case 0xA3: WriteWord(Fetch16(), r[AX]); return true;
        // clang-format off
        case 0xA4: case 0xA6: case 0xAA: case 0xAC: case 0xAE: StringOp<8>(op); return true;
        case 0xA5: case 0xA7: case 0xAB: case 0xAD: case 0xAF: StringOp<16>(op); return true;
        // clang-format on
        case 0xA8: Alu8::Logic(r[AX] & Fetch8(), f); return true;
        case 0xA9: Alu16::Logic(r[AX] & Fetch16(), f); return true;
        // clang-format off
        case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
          *Reg8(op & 7) = Fetch8();
          return true;
        case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
          Reg16(op) = Fetch16();
          return true;
        // clang-format on
        case 0xC2: {
          const std::uint16_t n = Fetch16();
          Jump(Pop());
          r[SP] = static_cast<std::uint16_t>(r[SP] + n);
          return true;
        }
        case 0xC3: Jump(Pop()); return true;
        case 0xC6:
        case 0xC7: {
          unsigned reg;
          bool mem;
          if (op == 0xC6) {
            const Operand rm = ModRm<8>(reg, mem);
            if (reg != 0) return false;
            Put<8>(rm, Fetch8());
          } else {
            const Operand rm = ModRm<16>(reg, mem);
            if (reg != 0) return false;
            Put<16>(rm, Fetch16());
          }
          return true;
        }
        case 0xD0:
        case 0xD2: return ShiftGroup<8>(op);
        case 0xD1:
        case 0xD3: return ShiftGroup<16>(op);
        case 0xD4:
          if (Fetch8() != 0x0A) return false;
          x86::Aam(r[AX], f);
          return true;
        case 0xD5:
          if (Fetch8() != 0x0A) return false;
          x86::Aad(r[AX], f);
          return true;
        case 0xD6: r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | ((f & x86::CF) != 0 ? 0xFF : 0)); return true;
        case 0xD7:
          r[AX] =
              static_cast<std::uint16_t>((r[AX] & 0xFF00) | s.Mem[static_cast<std::uint16_t>(r[BX] + (r[AX] & 0xFF))]);
          return true;
        case 0xE0:
        case 0xE1:
        case 0xE2: {
          const auto d = static_cast<std::int8_t>(Fetch8());
          const std::uint16_t cx = --r[CX];
          const bool zf = (f & x86::ZF) != 0;
          const bool take = cx != 0 && (op == 0xE2 || (op == 0xE1 ? zf : !zf));
          if (take) Jump(static_cast<std::uint16_t>(Start + Len + d));
          return true;
        }
        case 0xE3: {
          const auto d = static_cast<std::int8_t>(Fetch8());
          if (r[CX] == 0) Jump(static_cast<std::uint16_t>(Start + Len + d));
          return true;
        }
        // clang-format off
        case 0xE4: case 0xE5: case 0xEC: case 0xED: {
          // clang-format on
          const std::uint16_t port = op <= 0xE5 ? Fetch8() : r[DX];
          if ((op & 1) != 0) {
            if (port == 0xFFFF) Message("Invalid IO address!");
            r[AX] = static_cast<std::uint16_t>(s.Io[port] | (s.Io[static_cast<std::uint16_t>(port + 1)] << 8));
          } else {
            r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | s.Io[port]);
          }
          return true;
        }
        // clang-format off
        case 0xE6: case 0xE7: case 0xEE: case 0xEF: {
          // clang-format on
          const std::uint16_t port = op <= 0xE7 ? Fetch8() : r[DX];
          if ((op & 1) != 0) {
            if (port == 0xFFFF) Message("Invalid IO address!");
            s.Io[port] = static_cast<std::uint8_t>(r[AX]);
            s.Io[static_cast<std::uint16_t>(port + 1)] = static_cast<std::uint8_t>(r[AX] >> 8);
          } else {
            s.Io[port] = static_cast<std::uint8_t>(r[AX]);
          }
          return true;
        }
        case 0xE8: {
          const std::uint16_t d = Fetch16();
          const auto next = static_cast<std::uint16_t>(Start + Len);
          Push(next);
          Jump(static_cast<std::uint16_t>(next + d));
          return true;
        }
        case 0xE9: {
          const std::uint16_t d = Fetch16();
          Jump(static_cast<std::uint16_t>(Start + Len + d));
          return true;
        }
        case 0xEA: {
          const std::uint16_t offset = Fetch16();
          const std::uint16_t segment = Fetch16();
          Jump(offset);
          r[CS] = segment;
          return true;
        }
        case 0xEB: {
          const auto d = static_cast<std::int8_t>(Fetch8());
          Jump(static_cast<std::uint16_t>(Start + Len + d));
          return true;
        }
        case 0xF2: return Rep(true);
        case 0xF3: return Rep(false);
        case 0xF5: f ^= x86::CF; return true;
        case 0xF6: return Group3<8>();
        case 0xF7: return Group3<16>();
        case 0xF8: f &= ~x86::CF; return true;
        case 0xF9: f |= x86::CF; return true;
        case 0xFA: f &= ~x86::IF; return true;
        case 0xFB: f |= x86::IF; return true;
        case 0xFC: f &= ~x86::DF; return true;
        case 0xFD: f |= x86::DF; return true;
        case 0xFE: {
          unsigned reg;
          bool mem;
          const Operand rm = ModRm<8>(reg, mem);
          if (reg > 1) return false;
          Put<8>(rm, reg == 0 ? Alu8::Inc(Get<8>(rm), f) : Alu8::Dec(Get<8>(rm), f));
          return true;
        }
        case 0xFF: {
          unsigned reg;
          bool mem;
          const Operand rm = ModRm<16>(reg, mem);
          if (reg == 0) {
            Put<16>(rm, Alu16::Inc(Get<16>(rm), f));
          } else if (reg == 1) {
            Put<16>(rm, Alu16::Dec(Get<16>(rm), f));
          } else if (reg == 6) {
            // Subtract first, then read: PUSH SP stores the decremented value in this form too.
            r[SP] = static_cast<std::uint16_t>(r[SP] - 2);
            WriteWord(r[SP], static_cast<std::uint16_t>(Get<16>(rm)));
          } else {
            return false;
          }
          return true;
        }
        default: return false;
      }
    }
  };
};

}  // namespace x86sim
