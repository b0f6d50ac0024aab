// The Cpu8086 core: power-on, the run loop and the instruction handlers, on a State kept
// apart from the plug-in. Every instruction takes one cycle; reads and writes of operands
// are announced to the host as they happen.
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop: HookInstalled, BeforeExecute, StopRequested, Tackts,
// Instructions) and the sinks:
//   void NotifyRead(const void*, unsigned);  void NotifyWrite(const void*, unsigned);
//   void SendText(unsigned kind, const char* text);
//   bool Int(unsigned number);   the DOS service of INT number: false ends the run
// NotifyRead, NotifyWrite and SendText do nothing when the host has no sink. The plug-in's
// Env is CProcessor::DosHost (cpu8086.h), the framework's host binding with the processor's
// DOS services.
//
// Decoding: the first two bytes of an instruction index HandlerTable (decoder.h), which
// names the form and width; each form's handler is specialised from its row of the pattern
// table at compile time, so decoder and operation are constants in it.
#pragma once

#include <bit>
#include <cstdint>

#include "plugin/interfaces.h"
#include "simulators/Cpu8086/decoder.h"
#include "simulators/Cpu80x86/alu.h"
#include "simulators/framework/countinghost.h"
#include "simulators/framework/inline.h"
#include "simulators/framework/runloop.h"

static_assert(std::endian::native == std::endian::little, "byte registers are the halves of word registers");

namespace cpu8086 {

inline constexpr char kUnknownInstruction[] = "Unknown instruction";

enum Reg : unsigned { AX, BX, CX, DX, SP, BP, DI, SI, IP, FL, RegCount };

// The state of one processor, in the order the host sees it: the memory ("Code" and
// "Data"), the registers (AL and AH the low and high byte of AX, and so on), the port space.
struct State {
  std::uint8_t Mem[65536];
  std::uint16_t R[RegCount];
  std::uint8_t Ports[65536];
  // Kind and cycles of the last instruction, as the next run's first hook call reports
  // them (cycles 0 when the last step ended a run).
  std::uint32_t Kind;
  std::uint32_t Clocks;
};

template <class Env>
struct Core {
  // Power-on: IP, SP, the flags and the counters; memory, ports and the other registers
  // keep their values.
  static void Reset(State& s, Env& env) {
    s.R[IP] = s.R[SP] = s.R[FL] = 0;
    sim::ResetCounting(s, env);
  }

  // The framework's instruction loop over this core. An instruction that ends the run
  // (unknown, a division error, an INT whose service says stop) puts IP back and is not
  // counted.
  static void Run(State& s, Env& env) { sim::RunCounting<Runner>(s, env, s.R[IP]); }

  // Executes the instruction at IP with kind set to what the hook hears of it; false when
  // it ends the run (IP is then not yet put back). Out provides the sinks of Env and, for
  // INT, either Int or Publish, Outer().Int and Reload (sim::CountingHost). ip is where the
  // last step left IP, taken while IP still holds it so that the opcode is fetched without
  // waiting for IP to come back from memory (a host write of IP is seen all the same); a
  // step that executes leaves there where it put IP.
  template <class Out>
  static TARLIN_SIM_INLINE bool Step(State& s, Out& out, unsigned& kind, std::uint16_t& ip) {
    if (const std::uint16_t stored = s.R[IP]; stored != ip) [[unlikely]] {
      ip = stored;
      asm volatile("");  // a branch, not a select: the fetch must not wait for the compare
    }
    const unsigned index = s.Mem[ip] | (s.Mem[static_cast<std::uint16_t>(ip + 1)] << 8);
    Exec<Out> x{s, out, kind, ip, ip};
    bool done = false;  // every byte value has its case (those past the forms name none)
    // clang-format off
    switch (HandlerTable[index]) {
#define CPU8086_CASE(n) case n: done = x.template Run<n>(); break;
#define CPU8086_CASE4(n) CPU8086_CASE(n) CPU8086_CASE(n + 1) CPU8086_CASE(n + 2) CPU8086_CASE(n + 3)
#define CPU8086_CASE16(n) CPU8086_CASE4(n) CPU8086_CASE4(n + 4) CPU8086_CASE4(n + 8) CPU8086_CASE4(n + 12)
#define CPU8086_CASE64(n) CPU8086_CASE16(n) CPU8086_CASE16(n + 16) CPU8086_CASE16(n + 32) CPU8086_CASE16(n + 48)
      CPU8086_CASE64(0) CPU8086_CASE64(64) CPU8086_CASE64(128) CPU8086_CASE64(192)
#undef CPU8086_CASE64
#undef CPU8086_CASE16
#undef CPU8086_CASE4
#undef CPU8086_CASE
    }
    // clang-format on
    if (done) ip = x.Next;
    return done;
  }

 private:
  // The core as the run loop sees it; kind and cycles of the last instruction live in the
  // run's locals.
  template <class Out>
  struct Runner : sim::CountingRunnerBase<State, Out, std::uint16_t> {
    TARLIN_SIM_INLINE bool Step() {
      this->kind = cpu::KindPlain;
      this->clocks = 0;
      if (!Core::Step(this->s, this->out, this->kind, this->pc)) [[unlikely]] {
        this->s.R[IP] = this->pc;
        return false;
      }
      this->clocks = 1;
      return true;
    }
  };

  static constexpr unsigned Map16[8] = {AX, CX, DX, BX, SP, BP, SI, DI};

  // One instruction of the form HandlerTable names.
  template <class Out>
  struct Exec {
    State& S;
    Out& out;
    unsigned& Kind;
    std::uint16_t Ip;    // of the instruction
    std::uint16_t Next;  // IP as the instruction last wrote it, kept in a register as well

    // IP is written in place (a call out during the instruction sees it) and kept for the
    // next step's fetch; a host's write of IP after it is seen there all the same.
    TARLIN_SIM_INLINE void SetIp(std::uint16_t v) {
      S.R[IP] = v;
      Next = v;
    }

    TARLIN_SIM_INLINE std::uint8_t* Reg8(unsigned n) {
      return reinterpret_cast<std::uint8_t*>(&S.R[Map16[n & 3]]) + (n >> 2);
    }
    TARLIN_SIM_INLINE std::uint8_t* Reg16(unsigned n) { return reinterpret_cast<std::uint8_t*>(&S.R[Map16[n & 7]]); }
    TARLIN_SIM_INLINE std::uint8_t* RegPtr(unsigned n, bool wide) { return wide ? Reg16(n) : Reg8(n); }
    TARLIN_SIM_INLINE std::uint32_t Load(const std::uint8_t* p, bool wide) const {
      if (!wide) return *p;
      if (p == &S.Mem[0xFFFF]) return S.Mem[0xFFFF] | (S.Mem[0] << 8);  // a word at FFFFh wraps
      return p[0] | (p[1] << 8);
    }
    TARLIN_SIM_INLINE void Store(std::uint8_t* p, std::uint32_t v, bool wide) {
      p[0] = static_cast<std::uint8_t>(v);
      if (wide) (p == &S.Mem[0xFFFF] ? S.Mem[0] : p[1]) = static_cast<std::uint8_t>(v >> 8);
    }
    TARLIN_SIM_INLINE unsigned SizeOf(const std::uint8_t* p, bool wide) const {
      return wide && p != &S.Mem[0xFFFF] ? 2 : 1;
    }
    TARLIN_SIM_INLINE void Push(std::uint16_t v) {
      S.R[SP] = static_cast<std::uint16_t>(S.R[SP] - 2);
      Store(&S.Mem[S.R[SP]], v, true);
    }
    TARLIN_SIM_INLINE std::uint16_t Pop() {
      const auto v = static_cast<std::uint16_t>(Load(&S.Mem[S.R[SP]], true));
      S.R[SP] = static_cast<std::uint16_t>(S.R[SP] + 2);
      return v;
    }
    TARLIN_SIM_INLINE void Normalise() { S.R[FL] = static_cast<std::uint16_t>((S.R[FL] & ~0x28u) | 0x02u); }
    TARLIN_SIM_INLINE void NotifyRead(const void* p, unsigned size = 1) { out.NotifyRead(p, size); }
    TARLIN_SIM_INLINE void NotifyWrite(const void* p, unsigned size = 1) { out.NotifyWrite(p, size); }
    // The announcements of an operand, its size worked out only when the host listens.
    TARLIN_SIM_INLINE void AnnounceRead(std::uint8_t* p, bool wide) {
      if constexpr (requires { out.Outer().ReadNotifyInstalled(); })
        if (!out.Outer().ReadNotifyInstalled()) return;
      NotifyRead(p, SizeOf(p, wide));
    }
    TARLIN_SIM_INLINE void AnnounceWrite(std::uint8_t* p, bool wide) {
      if constexpr (requires { out.Outer().WriteNotifyInstalled(); })
        if (!out.Outer().WriteNotifyInstalled()) return;
      NotifyWrite(p, SizeOf(p, wide));
    }
    TARLIN_SIM_INLINE void Text(unsigned kind, const char* text) { out.SendText(kind, text); }
    TARLIN_SIM_INLINE bool DosService(unsigned number) {
      if constexpr (requires { out.Int(number); }) {
        return out.Int(number);
      } else {
        out.Publish();
        const bool goOn = out.Outer().Int(number);
        out.Reload();
        return goOn;
      }
    }

    template <unsigned H>
    TARLIN_SIM_INLINE bool Run() {
      using x86::Alu16;
      using x86::Alu8;
      std::uint16_t* r = S.R;
      std::uint8_t* mem = S.Mem;
      const std::uint16_t ip = Ip;
      auto at = [&](unsigned k)
                    TARLIN_SIM_LAMBDA_INLINE -> std::uint8_t { return mem[static_cast<std::uint16_t>(ip + k)]; };
      const std::uint8_t b0 = mem[ip];
      const std::uint8_t b1 = at(1);
      constexpr Entry e = EntryOf(H);
      constexpr bool wide = e.Wide != 0;
      constexpr unsigned size = wide ? 2 : 1;

      std::uint8_t* dst = nullptr;
      std::uint8_t* src = nullptr;
      std::uint32_t value = 0;
      unsigned len = 1;

      // The r/m operand of the ModR/M byte b1: a register or a byte of memory; ea gets the
      // effective address of the memory forms.
      std::uint16_t ea = 0;
      bool isMem = false;
      auto modrm = [&](bool w) TARLIN_SIM_LAMBDA_INLINE -> std::uint8_t* {
        const unsigned mod = b1 >> 6, rm = b1 & 7;
        len = 2;
        if (mod == 3) return RegPtr(rm, w);
        isMem = true;
        unsigned a;
        switch (rm) {
          case 0: a = r[BX] + r[SI]; break;
          case 1: a = r[BX] + r[DI]; break;
          case 2: a = r[BP] + r[SI]; break;
          case 3: a = r[BP] + r[DI]; break;
          case 4: a = r[SI]; break;
          case 5: a = r[DI]; break;
          case 6:
            if (mod == 0) {
              a = at(2) | (at(3) << 8);
              len = 4;
            } else {
              a = r[BP];
            }
            break;
          default: a = r[BX]; break;
        }
        if (mod == 1) {
          a += static_cast<unsigned>(static_cast<std::int8_t>(at(2)));
          len = 3;
        } else if (mod == 2) {
          a += at(2) | (at(3) << 8);
          len = 4;
        }
        ea = static_cast<std::uint16_t>(a);
        return &mem[ea];
      };
      auto imm = [&](bool w) TARLIN_SIM_LAMBDA_INLINE -> std::uint32_t {
        const std::uint32_t v = w ? (at(len) | (at(len + 1) << 8)) : at(len);
        len += w ? 2 : 1;
        return v;
      };
      auto announce = [&](std::uint8_t* p, bool w) TARLIN_SIM_LAMBDA_INLINE { AnnounceRead(p, w); };

      switch (e.Dec) {
        case Decoder::Unknown: Text(dev::TextError, kUnknownInstruction); return false;
        case Decoder::RmRegDir: {
          std::uint8_t* rm = modrm(wide);
          std::uint8_t* reg = RegPtr((b1 >> 3) & 7, wide);
          if ((b0 & 2) != 0) {
            dst = reg;
            src = rm;
          } else {
            dst = rm;
            src = reg;
          }
          announce(dst, wide);
          announce(src, wide);
          value = Load(src, wide);
          break;
        }
        case Decoder::RmReg: {
          dst = modrm(wide);
          src = RegPtr((b1 >> 3) & 7, wide);
          announce(dst, wide);
          announce(src, wide);
          value = Load(src, wide);
          break;
        }
        case Decoder::RmImmSigned:
          dst = modrm(wide);
          announce(dst, wide);
          if (wide && (b0 & 2) != 0)
            value = static_cast<std::uint16_t>(static_cast<std::int8_t>(imm(false)));
          else
            value = imm(wide);
          break;
        case Decoder::RmImm:
          dst = modrm(wide);
          announce(dst, wide);
          value = imm(wide);
          break;
        case Decoder::RegImm:
          dst = RegPtr(b0 & 7, wide);
          announce(dst, wide);
          value = imm(wide);
          break;
        case Decoder::AccImm:
          dst = RegPtr(0, wide);
          announce(dst, wide);
          value = imm(wide);
          break;
        case Decoder::AccMem: {
          std::uint8_t* m = &mem[static_cast<std::uint16_t>(at(1) | (at(2) << 8))];
          len = 3;
          std::uint8_t* acc = RegPtr(0, wide);
          if ((b0 & 2) != 0) {
            dst = m;
            src = acc;
          } else {
            dst = acc;
            src = m;
          }
          announce(dst, wide);
          announce(src, wide);
          value = Load(src, wide);
          break;
        }
        case Decoder::XchgAcc:
          dst = Reg16(0);  // AX
          src = Reg16(b0 & 7);
          announce(dst, true);
          announce(src, true);
          value = Load(src, true);
          break;
        case Decoder::RmWord:
          dst = src = modrm(true);
          announce(src, true);
          value = Load(src, true);
          break;
        case Decoder::RegWord:
          dst = src = Reg16(b0 & 7);
          announce(src, true);
          value = Load(src, true);
          break;
        case Decoder::Rm:
          dst = src = modrm(wide);
          announce(src, wide);
          value = Load(src, wide);
          break;
        case Decoder::Lea:
          src = modrm(true);
          dst = Reg16((b1 >> 3) & 7);
          // With a register operand there is no address: the destination keeps its value.
          value = isMem ? ea : Load(dst, true);
          break;
        case Decoder::PortDx: value = r[DX]; break;
        case Decoder::Rel8:
          value = static_cast<std::uint16_t>(ip + 2 + static_cast<std::int8_t>(b1));
          len = 2;
          break;
        case Decoder::Rel16:
          value = static_cast<std::uint16_t>(ip + 3 + (b1 | (at(2) << 8)));
          len = 3;
          break;
        case Decoder::Imm8:
          value = b1;
          len = 2;
          break;
        case Decoder::Imm16:
          value = b1 | (at(2) << 8);
          len = 3;
          break;
        case Decoder::None: break;
      }
      SetIp(static_cast<std::uint16_t>(ip + len));

      std::uint16_t& f = r[FL];
      auto group1 = [&](unsigned code) TARLIN_SIM_LAMBDA_INLINE {
        const std::uint32_t d = Load(dst, wide);
        const std::uint32_t res = wide ? Alu16::Group1(code, d, value, f) : Alu8::Group1(code, d, value, f);
        Normalise();
        if (code != 7) {
          Store(dst, res, wide);
          AnnounceWrite(dst, wide);
        }
      };
      auto write = [&](std::uint8_t* p, std::uint32_t v, bool w) TARLIN_SIM_LAMBDA_INLINE {
        Store(p, v, w);
        AnnounceWrite(p, w);
      };
      auto* al = reinterpret_cast<std::uint8_t*>(&r[AX]);
      auto* ah = al + 1;

      switch (e.Operation) {
        case Op::Unknown: Text(dev::TextError, kUnknownInstruction); return false;
        case Op::Mov: write(dst, value, wide); break;
        case Op::Add: group1(0); break;
        case Op::Or: group1(1); break;
        case Op::Adc: group1(2); break;
        case Op::Sbb: group1(3); break;
        case Op::And: group1(4); break;
        case Op::Sub: group1(5); break;
        case Op::Xor: group1(6); break;
        case Op::Cmp: group1(7); break;
        case Op::Test:
          if (wide)
            Alu16::Logic(Load(dst, true) & value, f);
          else
            Alu8::Logic(Load(dst, false) & value, f);
          Normalise();
          break;
        case Op::Inc:
        case Op::Dec:
        case Op::Neg:
        case Op::Not: {
          std::uint32_t res;
          if (e.Operation == Op::Not)
            res = ~value;
          else if (wide)
            res = e.Operation == Op::Inc   ? Alu16::Inc(value, f)
                  : e.Operation == Op::Dec ? Alu16::Dec(value, f)
                                           : Alu16::Neg(value, f);
          else
            res = e.Operation == Op::Inc   ? Alu8::Inc(value, f)
                  : e.Operation == Op::Dec ? Alu8::Dec(value, f)
                                           : Alu8::Neg(value, f);
          Normalise();
          write(dst, res, wide);
          break;
        }
        case Op::Shift1:
        case Op::ShiftCl: {
          unsigned count = 1;
          if (e.Operation == Op::ShiftCl) {
            NotifyRead(&r[CX], 1);
            count = r[CX] & 31;
          }
          std::uint32_t res = value;
          if (count != 0) res = wide ? Alu16::Shift(e.Shift, value, count, f) : Alu8::Shift(e.Shift, value, count, f);
          Normalise();
          write(dst, res, wide);
          break;
        }
        case Op::Xchg: {
          const std::uint32_t d = Load(dst, wide);
          write(dst, value, wide);
          write(src, d, wide);
          break;
        }
        case Op::Xlat: {
          NotifyRead(al, 1);
          NotifyRead(&r[BX], 2);
          std::uint8_t* p = &mem[static_cast<std::uint16_t>(r[BX] + *al)];
          NotifyRead(p, 1);
          write(al, *p, false);
          break;
        }
        case Op::Lea: write(dst, value, true); break;
        case Op::Lahf:
          NotifyRead(&f, 1);
          write(ah, f & 0xFF, false);
          break;
        case Op::Sahf:
          NotifyRead(ah, 1);
          f = static_cast<std::uint16_t>((f & 0xFF00) | *ah);
          break;
        case Op::Push: {
          // A push subtracts first: PUSH SP stores the new stack pointer.
          r[SP] = static_cast<std::uint16_t>(r[SP] - 2);
          const std::uint32_t v = src == Reg16(4) ? r[SP] : value;
          Store(&mem[r[SP]], v, true);
          break;
        }
        case Op::Pop: {
          const std::uint16_t v = Pop();
          Store(dst, v, true);
          break;
        }
        case Op::Pushf: Push(f); break;
        case Op::Popf: f = Pop(); break;
        case Op::Mul:
        case Op::Imul:
          if (!wide) {
            NotifyRead(al, 1);
            const std::uint32_t p = e.Operation == Op::Mul ? Alu8::Mul(*al, value, f) : Alu8::IMul(*al, value, f);
            Normalise();
            write(al, p, true);
          } else {
            NotifyRead(&r[AX], 2);
            const std::uint32_t p = e.Operation == Op::Mul ? Alu16::Mul(r[AX], value, f) : Alu16::IMul(r[AX], value, f);
            Normalise();
            write(al, p, true);
            write(reinterpret_cast<std::uint8_t*>(&r[DX]), p >> 16, true);
          }
          break;
        case Op::Div:
        case Op::Idiv: {
          std::uint32_t q = 0, rem = 0;
          x86::DivStatus st;
          if (!wide)
            st = e.Operation == Op::Div ? Alu8::Div(r[AX], value, q, rem) : Alu8::IDiv(r[AX], value, q, rem);
          else
            st = e.Operation == Op::Div ? Alu16::Div(std::uint32_t{r[DX]} << 16 | r[AX], value, q, rem)
                                        : Alu16::IDiv(std::uint32_t{r[DX]} << 16 | r[AX], value, q, rem);
          if (st != x86::DivStatus::Ok) {
            Text(dev::TextError, st == x86::DivStatus::DivideByZero ? "Division by zero" : "Integer overflow");
            return false;
          }
          if (!wide) {
            r[AX] = static_cast<std::uint16_t>((rem << 8) | q);
          } else {
            r[AX] = static_cast<std::uint16_t>(q);
            r[DX] = static_cast<std::uint16_t>(rem);
          }
          break;
        }
        case Op::Cbw: r[AX] = static_cast<std::uint16_t>(static_cast<std::int8_t>(*al)); break;
        case Op::Cwd: r[DX] = (r[AX] & 0x8000) != 0 ? 0xFFFF : 0; break;
        case Op::Aaa:
          x86::Aaa(r[AX], f);
          Normalise();
          break;
        case Op::Jmp: SetIp(static_cast<std::uint16_t>(value)); break;
        case Op::Call:
          Push(Next);
          SetIp(static_cast<std::uint16_t>(value));
          Kind = cpu::KindCall;
          break;
        case Op::Ret:
          SetIp(Pop());
          Kind = cpu::KindReturn;
          break;
        case Op::RetN:
          SetIp(Pop());
          r[SP] = static_cast<std::uint16_t>(r[SP] + value);
          Kind = cpu::KindReturn;
          break;
        case Op::Jcc:
          if (x86::Condition(b0 & 15, f)) SetIp(static_cast<std::uint16_t>(value));
          break;
        case Op::Loop:
        case Op::Loope:
        case Op::Loopne: {
          const std::uint16_t cx = --r[CX];
          const bool zf = (f & x86::ZF) != 0;
          if (cx != 0 && (e.Operation == Op::Loop || (e.Operation == Op::Loope ? zf : !zf)))
            SetIp(static_cast<std::uint16_t>(value));
          break;
        }
        case Op::Jcxz:
          if (r[CX] == 0) SetIp(static_cast<std::uint16_t>(value));
          break;
        case Op::In: {
          const auto port = static_cast<std::uint16_t>(value);
          NotifyRead(&S.Ports[port], wide && port != 0xFFFF ? 2 : 1);
          std::uint32_t v = S.Ports[port];
          if (wide) v |= S.Ports[static_cast<std::uint16_t>(port + 1)] << 8;
          write(al, v, wide);
          break;
        }
        case Op::Out: {
          const auto port = static_cast<std::uint16_t>(value);
          NotifyRead(al, size);
          S.Ports[port] = *al;
          if (wide) S.Ports[static_cast<std::uint16_t>(port + 1)] = *ah;
          NotifyWrite(&S.Ports[port], wide && port != 0xFFFF ? 2 : 1);
          break;
        }
        case Op::Int:
          if (!DosService(value)) return false;
          break;
        case Op::Cld: f &= ~x86::DF; break;
        case Op::Cli: f &= ~x86::IF; break;
        case Op::Cmc: f ^= x86::CF; break;
        case Op::Clc: f &= ~x86::CF; break;
        case Op::Stc: f |= x86::CF; break;
        case Op::Std: f |= x86::DF; break;
        case Op::Sti: f |= x86::IF; break;
      }
      return true;
    }
  };
};

}  // namespace cpu8086
