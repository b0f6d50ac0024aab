// The CpuArm7 core: its state, power-on, port A and one handler per form of the
// instruction table, each specialised at compile time, run by the framework's loop.
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop) and NotifyRead(address, size), NotifyWrite(address, size),
// WriteNotifyInstalled() and SendText(kind, text). sim::CProcessorImp::Host is the
// plug-in's Env; the tests bring their own.
//
// Every access is checked against the 2 KB memory: a fetch, load or store outside it
// stops the run with a message and changes nothing, so no program reaches outside the
// state.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/contact.h"
#include "simulators/CpuArm7/formsArm7.h"
#include "simulators/framework/changed.h"
#include "simulators/framework/plaincore.h"

namespace arm7 {

inline constexpr char kFetchOutside[] = "Instruction fetch outside the memory";
inline constexpr char kAccessOutside[] = "Data access outside the memory";

inline constexpr std::uint32_t kMemorySize = 2048;
// Port A's registers in the memory.
inline constexpr std::uint32_t kPortData = 4, kPortDirection = 8;

inline constexpr unsigned kSp = 13, kLr = 14, kPc = 15, kSpsr = 16, kCpsr = 17;
inline constexpr std::uint32_t kN = 1u << 31, kZ = 1u << 30, kC = 1u << 29, kV = 1u << 28;

struct State {
  std::uint32_t r[18];  // R0..R15, SPSR, CPSR: the host's "Registers" memory
  std::uint8_t mem[kMemorySize];
  std::uint32_t portIn;          // port A's outside contact word (the host writes it)
  std::uint32_t reset;           // the reset pin's word; nothing reads it
  std::uint32_t readMarks;       // bit 0: port A's outside word announced in this instruction
  sim::OutputWord portOwn;       // port A's own contact word with its size word
  sim::ChangedWords<1> changed;  // port A's own word, queued for the host
  unsigned kind;                 // of the last instruction
  unsigned cycles;               // of the last instruction
};

// Creation: everything zero but the size word of port A's own word.
inline void InitState(State& s) {
  sim::ZeroState(s);
  s.portOwn.Size = 1;
}

inline std::uint32_t Load32(const State& s, std::uint32_t a) {
  std::uint32_t v;
  std::memcpy(&v, s.mem + a, 4);
  return v;  // the memory is little-endian, as the host is
}
inline void Store32(State& s, std::uint32_t a, std::uint32_t v) { std::memcpy(s.mem + a, &v, 4); }

// Power-on keeps SPSR, the memory and port A's own word; PC comes from the word at 0.
inline void ResetState(State& s) {
  sim::ReleaseOutside(s.portIn);
  sim::ReleaseOutside(s.reset);
  s.readMarks = 0;
  s.changed.Reset();
  s.r[kCpsr] = 0;
  for (unsigned i = 0; i < 15; ++i) s.r[i] = 0;
  s.r[kPc] = Load32(s, 0);
  sim::ClearLastInstruction(s);
}

// The host wrote port A's outside word: the input pins reach the data register.
template <class Env>
inline void PinAfterWrite(State& s, Env& env) {
  s.readMarks |= 1;
  const std::uint8_t dir = s.mem[kPortDirection];
  s.mem[kPortData] =
      static_cast<std::uint8_t>((s.mem[kPortData] & dir) | (dev::ContactToVal(s.portIn & s.portOwn.Contact) & ~dir));
  s.changed.Flush(env);
}

// The host wrote count bytes of the memory from first (count 0: all of it) in place: port A's
// data register tells the devices, as a store by an instruction does.
template <class Env>
inline void HostWrote(State& s, Env& env, std::uint32_t first, std::uint32_t count) {
  if (count == 0 || (kPortData >= first && kPortData - first < count)) s.changed.Queue(0, s.portOwn);
  s.changed.Flush(env);
}

// The host is about to read port A's own word: outputs drive their latch bit, inputs 1.
template <class Env>
inline void PinBeforeRead(State& s, Env& env) {
  sim::RebuildForHost(s.changed, s.readMarks, env, 0, &s.portIn, s.portOwn, [&] {
    const std::uint8_t dir = s.mem[kPortDirection];
    const std::uint32_t v = static_cast<std::uint8_t>((s.mem[kPortData] & dir) | ~dir);
    return 0xFFu | v << 16 | v << 24;
  });
}

template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // Executes the instruction at PC (sim::StepResult): one that does not run (unknown, or
  // a fetch or data access outside the memory) changes nothing. No peripherals and no
  // interrupts: only the changed port word is reported after an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    s.readMarks = 0;
    const std::uint32_t pc = s.r[kPc];
    if (pc > kMemorySize - 4) [[unlikely]]
      return kFetchOutside;
    const std::uint32_t w = Load32(s, pc);
    switch (FormOf(w)) {
// clang-format off
#define ARM7_CASE(n) \
  case n: return Exec<n>(s, env, w);
#define ARM7_CASE5(n) ARM7_CASE(n) ARM7_CASE(n + 1) ARM7_CASE(n + 2) ARM7_CASE(n + 3) ARM7_CASE(n + 4)
      ARM7_CASE5(0) ARM7_CASE5(5) ARM7_CASE5(10) ARM7_CASE5(15) ARM7_CASE5(20) ARM7_CASE5(25)
      ARM7_CASE5(30) ARM7_CASE5(35) ARM7_CASE5(40) ARM7_CASE5(45) ARM7_CASE5(50)
#undef ARM7_CASE5
#undef ARM7_CASE
      // clang-format on
    }
    return sim::kUnknownInstruction;
  }

 private:
  static_assert(kFormCount == 55, "every form has a case");

  static TARLIN_SIM_INLINE bool Condition(std::uint32_t cpsr, unsigned cond) {
    const bool n = cpsr & kN, z = cpsr & kZ, c = cpsr & kC, v = cpsr & kV;
    switch (cond) {
      case 0: return z;
      case 1: return !z;
      case 2: return c;
      case 3: return !c;
      case 4: return n;
      case 5: return !n;
      case 6: return v;
      case 7: return !v;
      case 8: return c && !z;
      case 9: return !c || z;
      case 10: return n == v;
      case 11: return n != v;
      case 12: return !z && n == v;
      case 13: return z || n != v;
      default: return true;
    }
  }

  // The second operand of a data-processing instruction; carry receives the last bit
  // shifted out, 0 when nothing was shifted.
  static TARLIN_SIM_INLINE std::uint32_t Operand2(const State& s, std::uint32_t w, std::uint32_t& carry) {
    if (w & (1u << 25)) {
      const unsigned n = ((w >> 8) & 15) * 2;
      const std::uint64_t v = std::uint64_t(w & 0xFF) << n;
      carry = n ? std::uint32_t(v >> 32) & 1 : 0;  // bits past bit 31 are lost, not rotated in
      return std::uint32_t(v);
    }
    const std::uint32_t x = s.r[w & 15];
    const unsigned type = (w >> 5) & 3;
    unsigned n;
    if (w & 0x10) {
      n = s.r[(w >> 8) & 15] & 0xFF;
      if (n == 0 || type == 3) {
        carry = 0;
        return x;
      }
    } else {
      n = (w >> 7) & 31;
      if (type == 3 || (n == 0 && type == 0)) {
        carry = 0;
        return x;
      }
      if (n == 0) n = 32;  // LSR and ASR by 0 stand for 32
    }
    switch (type) {
      case 0:  // LSL
        if (n < 32) {
          carry = (x >> (32 - n)) & 1;
          return x << n;
        }
        carry = n == 32 ? x & 1 : 0;
        return 0;
      case 1:  // LSR
        if (n < 32) {
          carry = (x >> (n - 1)) & 1;
          return x >> n;
        }
        carry = n == 32 ? x >> 31 : 0;
        return 0;
      default:  // ASR
        if (n < 32) {
          carry = (x >> (n - 1)) & 1;
          return std::uint32_t(std::int32_t(x) >> n);
        }
        carry = x >> 31;
        return x & kN ? 0xFFFFFFFFu : 0;
    }
  }

  // x + y + carry with the flags of an addition: C the carry out, V the signed overflow.
  static TARLIN_SIM_INLINE std::uint32_t Addc(std::uint32_t x, std::uint32_t y, std::uint32_t cin,
                                              std::uint32_t& flags) {
    const std::uint64_t sum = std::uint64_t(x) + y + cin;
    const std::uint32_t r = std::uint32_t(sum);
    flags = (r & kN) | (r == 0 ? kZ : 0) | (std::uint32_t(sum >> 32) << 29) | ((~(x ^ y) & (x ^ r)) >> 31 << 28);
    return r;
  }

  static TARLIN_SIM_INLINE sim::StepResult Finish(State& s, unsigned kind) {
    s.cycles = 1;
    s.kind = kind;
    return sim::kStepped;
  }

  template <unsigned F>
  static TARLIN_SIM_INLINE sim::StepResult Exec(State& s, Env& env, std::uint32_t w) {
    constexpr Form f = kForms[F];
    if constexpr (f.cls == Cls::Unknown) {
      return sim::kUnknownInstruction;
    } else if constexpr (f.cls == Cls::Dp) {
      s.r[kPc] += 4;
      return DataProcessing<f.op, f.s>(s, w);
    } else if constexpr (f.cls == Cls::Byte) {
      return ByteTransfer<f.load>(s, env, w);
    } else if constexpr (f.cls == Cls::Block) {
      return BlockTransfer<f.load, f.pre, f.up>(s, w);
    } else {
      const std::uint32_t next = s.r[kPc] + 4;
      const std::uint32_t target = next + (std::uint32_t(std::int32_t(w << 8) >> 8) << 2);
      if constexpr (f.cls == Cls::Link) {
        s.r[kLr] = next;
        s.r[kPc] = target;
      } else {
        s.r[kPc] = Condition(s.r[kCpsr], f.op) ? target : next;
      }
      return Finish(s, cpu::KindJump);
    }
  }

  template <unsigned Op, bool S>
  static TARLIN_SIM_INLINE sim::StepResult DataProcessing(State& s, std::uint32_t w) {
    std::uint32_t shiftCarry = 0;
    const std::uint32_t b = Operand2(s, w, shiftCarry);
    const std::uint32_t a = s.r[(w >> 16) & 15];
    const std::uint32_t c = (s.r[kCpsr] >> 29) & 1;
    std::uint32_t& cpsr = s.r[kCpsr];
    if constexpr (IsLogical(Op)) {
      std::uint32_t r;
      // clang-format off
      if constexpr (Op == kAnd || Op == kTst) r = a & b;
      else if constexpr (Op == kEor || Op == kTeq) r = a ^ b;
      else if constexpr (Op == kOrr) r = a | b;
      else if constexpr (Op == kMov) r = b;
      else if constexpr (Op == kBic) r = a & ~b;
      else r = ~b;
      // clang-format on
      if constexpr (IsCompare(Op)) {
        // The S bit clear is another instruction of the architecture: here it does nothing.
        if (!(w & (1u << 20))) return Finish(s, cpu::KindPlain);
      } else {
        s.r[(w >> 12) & 15] = r;
      }
      if constexpr (S) cpsr = (cpsr & ~(kN | kZ | kC)) | (r & kN) | (r == 0 ? kZ : 0) | shiftCarry << 29;
    } else {
      std::uint32_t flags, r;
      // clang-format off
      if constexpr (Op == kAdd || Op == kCmn) r = Addc(a, b, 0, flags);
      else if constexpr (Op == kAdc) r = Addc(a, b, c, flags);
      else if constexpr (Op == kSub || Op == kCmp) r = Addc(a, ~b, 1, flags);
      else if constexpr (Op == kSbc) r = Addc(a, ~b, c, flags);
      else if constexpr (Op == kRsb) r = Addc(b, ~a, 1, flags);
      else r = Addc(b, ~a, c, flags);  // RSC
      // clang-format on
      if constexpr (IsCompare(Op)) {
        if (!(w & (1u << 20))) return Finish(s, cpu::KindPlain);
      } else {
        s.r[(w >> 12) & 15] = r;
      }
      if constexpr (S) cpsr = (cpsr & 0x0FFFFFFFu) | flags;
    }
    return Finish(s, cpu::KindPlain);
  }

  template <bool Load>
  static TARLIN_SIM_INLINE sim::StepResult ByteTransfer(State& s, Env& env, std::uint32_t w) {
    // Rn as R15 reads as the instruction's address + 4.
    std::uint32_t address = s.r[(w >> 16) & 15] + ((w >> 16 & 15) == kPc ? 4 : 0);
    const std::uint32_t offset = w & 0xFFF;
    if ((w & (1u << 25)) == 0 && (w & (1u << 24)) && offset != 0)
      address = w & (1u << 23) ? address + offset : address - offset;
    if (address >= kMemorySize) [[unlikely]]
      return kAccessOutside;
    s.r[kPc] += 4;
    const unsigned d = (w >> 12) & 15;
    if constexpr (Load) {
      if (address == kPortData && sim::MarkInput(s.readMarks, 0)) env.NotifyRead(&s.portIn, 1);
      s.r[d] = s.mem[address];
    } else {
      s.mem[address] = static_cast<std::uint8_t>(s.r[d]);
      if (address == kPortData) s.changed.Queue(0, s.portOwn);
    }
    return Finish(s, cpu::KindPlain);
  }

  template <bool Load, bool Pre, bool Up>
  static TARLIN_SIM_INLINE sim::StepResult BlockTransfer(State& s, std::uint32_t w) {
    const unsigned n = unsigned(__builtin_popcount(w & 0xFFFF));
    const unsigned rn = (w >> 16) & 15;
    const std::uint32_t base = s.r[rn] + (rn == kPc ? 4 : 0);
    const std::uint32_t bytes = 4 * n;
    const std::uint32_t lowest = Up ? base + (Pre ? 4 : 0) : base - bytes + (Pre ? 0 : 4);
    if (std::uint64_t(lowest) + bytes > kMemorySize) [[unlikely]]
      return kAccessOutside;
    s.r[kPc] += 4;
    const std::uint32_t final = Up ? base + bytes : base - bytes;
    std::uint32_t a = lowest;
    if constexpr (Load) {
      if (w & (1u << 21)) s.r[rn] = final;
      for (std::uint32_t list = w & 0xFFFF; list; list &= list - 1, a += 4) s.r[__builtin_ctz(list)] = Load32(s, a);
    } else {
      for (std::uint32_t list = w & 0xFFFF; list; list &= list - 1, a += 4) Store32(s, a, s.r[__builtin_ctz(list)]);
      if (w & (1u << 21)) s.r[rn] = final;
    }
    return Finish(s, cpu::KindPlain);
  }
};

}  // namespace arm7
