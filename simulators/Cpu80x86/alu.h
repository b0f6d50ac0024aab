// Arithmetic of the 16-bit x86 instruction set, shared by the Cpu80x86 and Cpu8086
// models: the operations on 8- and 16-bit operands with their flags as an 80386-class
// processor leaves them (its undefined flags included).
//
// Every operation takes the whole FLAGS word by reference and changes only the bits it
// defines among CF, PF, AF, ZF, SF and OF; each model merges the rest as it needs.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "simulators/framework/inline.h"

// On an x86-64 host the flags of an addition, a subtraction and a logical result come from
// the host's own operation (LAHF and SETO hand them over in this very layout), a handful of
// instructions in place of the twenty of the portable code. Only flags the architecture
// defines for the operation are taken from the host, so the result is the same on every
// maker's processor; the portable code is the reference, and serves other hosts.
#if defined(__x86_64__) && defined(__GNUC__)
#define TARLIN_X86_HOST_FLAGS 1
#else
#define TARLIN_X86_HOST_FLAGS 0
#endif

namespace x86 {

enum Flag : std::uint16_t {
  CF = 0x0001,
  PF = 0x0004,
  AF = 0x0010,
  ZF = 0x0040,
  SF = 0x0080,
  TF = 0x0100,
  IF = 0x0200,
  DF = 0x0400,
  OF = 0x0800,
};
inline constexpr std::uint16_t ArithFlags = CF | PF | AF | ZF | SF | OF;

inline constexpr std::array<std::uint8_t, 256> ParityTable = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned bits = 0;
    for (unsigned v = i; v != 0; v >>= 1) bits += v & 1;
    t[i] = (bits & 1) == 0 ? PF : 0;
  }
  return t;
}();

// Condition codes 0-15 of Jcc (low four bits of 70h-7Fh).
inline bool Condition(unsigned cc, std::uint16_t f) {
  bool r;
  switch (cc >> 1) {
    case 0: r = (f & OF) != 0; break;
    case 1: r = (f & CF) != 0; break;
    case 2: r = (f & ZF) != 0; break;
    case 3: r = (f & (CF | ZF)) != 0; break;
    case 4: r = (f & SF) != 0; break;
    case 5: r = (f & PF) != 0; break;
    case 6: r = ((f & SF) != 0) != ((f & OF) != 0); break;
    default: r = (f & ZF) != 0 || (((f & SF) != 0) != ((f & OF) != 0)); break;
  }
  return (cc & 1) != 0 ? !r : r;
}

// Result of a division: quotient and remainder, or why there is none.
enum class DivStatus { Ok, DivideByZero, Overflow };

template <unsigned W>
struct Alu {
  static_assert(W == 8 || W == 16);
  static constexpr std::uint32_t Mask = W == 8 ? 0xFFu : 0xFFFFu;
  static constexpr std::uint32_t Sign = W == 8 ? 0x80u : 0x8000u;
  using Value = std::conditional_t<W == 8, std::uint8_t, std::uint16_t>;

  static std::int32_t Signed(std::uint32_t v) {
    return W == 8 ? static_cast<std::int8_t>(v) : static_cast<std::int16_t>(v);
  }
  static std::uint16_t Szp(std::uint32_t r) {
    r &= Mask;
    return static_cast<std::uint16_t>((r == 0 ? ZF : 0) | ((r & Sign) != 0 ? SF : 0) | ParityTable[r & 0xFF]);
  }
  static void Set(std::uint16_t& f, std::uint16_t mask, std::uint32_t bits) {
    f = static_cast<std::uint16_t>((f & ~mask) | (bits & mask));
  }

  // a + b + carry and a - b - borrow of W-bit operands (carry and borrow 0 or 1), and
  // the flags of a logical result.
  TARLIN_SIM_INLINE static std::uint32_t Add(std::uint32_t a, std::uint32_t b, std::uint32_t carry, std::uint16_t& f) {
#if TARLIN_X86_HOST_FLAGS
    Value v = static_cast<Value>(a);
    std::uint32_t ax;
    if (__builtin_constant_p(carry) && carry == 0)
      asm("add %[b], %[v]\n\tlahf\n\tseto %%al" : [v] "+q"(v), "=a"(ax) : [b] "q"(static_cast<Value>(b)) : "cc");
    else
      asm("bt $0, %k[c]\n\tadc %[b], %[v]\n\tlahf\n\tseto %%al"
          : [v] "+q"(v), "=a"(ax)
          : [b] "q"(static_cast<Value>(b)), [c] "r"(carry)
          : "cc");
    Set(f, ArithFlags, HostArith(ax));
    return v;
#else
    return AddPortable(a, b, carry, f);
#endif
  }
  TARLIN_SIM_INLINE static std::uint32_t Sub(std::uint32_t a, std::uint32_t b, std::uint32_t borrow, std::uint16_t& f) {
#if TARLIN_X86_HOST_FLAGS
    Value v = static_cast<Value>(a);
    std::uint32_t ax;
    if (__builtin_constant_p(borrow) && borrow == 0)
      asm("sub %[b], %[v]\n\tlahf\n\tseto %%al" : [v] "+q"(v), "=a"(ax) : [b] "q"(static_cast<Value>(b)) : "cc");
    else
      asm("bt $0, %k[c]\n\tsbb %[b], %[v]\n\tlahf\n\tseto %%al"
          : [v] "+q"(v), "=a"(ax)
          : [b] "q"(static_cast<Value>(b)), [c] "r"(borrow)
          : "cc");
    Set(f, ArithFlags, HostArith(ax));
    return v;
#else
    return SubPortable(a, b, borrow, f);
#endif
  }
  TARLIN_SIM_INLINE static std::uint32_t Logic(std::uint32_t r, std::uint16_t& f) {
#if TARLIN_X86_HOST_FLAGS
    std::uint32_t ax;
    asm("test %[v], %[v]\n\tlahf" : "=a"(ax) : [v] "q"(static_cast<Value>(r)) : "cc");
    Set(f, ArithFlags, static_cast<std::uint16_t>((ax >> 8) & (SF | ZF | PF)));
    return r & Mask;
#else
    return LogicPortable(r, f);
#endif
  }

  // The same in portable code: the reference for the host's flags, and the operations on
  // other hosts.
  static std::uint32_t AddPortable(std::uint32_t a, std::uint32_t b, std::uint32_t carry, std::uint16_t& f) {
    const std::uint32_t r = a + b + carry;
    Set(f, ArithFlags,
        Szp(r) | ((r >> W) & 1 ? CF : 0) | ((a ^ b ^ r) & 0x10 ? AF : 0) | (((a ^ r) & (b ^ r) & Sign) != 0 ? OF : 0));
    return r & Mask;
  }
  static std::uint32_t SubPortable(std::uint32_t a, std::uint32_t b, std::uint32_t borrow, std::uint16_t& f) {
    const std::uint32_t r = a - b - borrow;
    Set(f, ArithFlags,
        Szp(r) | ((r >> W) & 1 ? CF : 0) | ((a ^ b ^ r) & 0x10 ? AF : 0) | (((a ^ b) & (a ^ r) & Sign) != 0 ? OF : 0));
    return r & Mask;
  }
  static std::uint32_t LogicPortable(std::uint32_t r, std::uint16_t& f) {
    Set(f, ArithFlags, Szp(r));
    return r & Mask;
  }
  static std::uint32_t Inc(std::uint32_t a, std::uint16_t& f) {
    const std::uint16_t cf = f & CF;
    const std::uint32_t r = Add(a, 1, 0, f);
    f = static_cast<std::uint16_t>((f & ~CF) | cf);
    return r;
  }
  static std::uint32_t Dec(std::uint32_t a, std::uint16_t& f) {
    const std::uint16_t cf = f & CF;
    const std::uint32_t r = Sub(a, 1, 0, f);
    f = static_cast<std::uint16_t>((f & ~CF) | cf);
    return r;
  }
  static std::uint32_t Neg(std::uint32_t a, std::uint16_t& f) { return Sub(0, a & Mask, 0, f); }

  // The eight operations of group 1 (ADD OR ADC SBB AND SUB XOR CMP) by their reg field.
  // CMP returns the destination unchanged.
  TARLIN_SIM_INLINE static std::uint32_t Group1(unsigned op, std::uint32_t a, std::uint32_t b, std::uint16_t& f) {
    switch (op & 7) {
      case 0: return Add(a, b, 0, f);
      case 1: return Logic(a | b, f);
      case 2: return Add(a, b, f & CF, f);
      case 3: return Sub(a, b, f & CF, f);
      case 4: return Logic(a & b, f);
      case 5: return Sub(a, b, 0, f);
      case 6: return Logic(a ^ b, f);
      default: Sub(a, b, 0, f); return a;
    }
  }

  // Rotates and shifts by their reg field (ROL ROR RCL RCR SHL SHR SHL SAR), count
  // already taken modulo 32. A count of 0 changes neither the operand nor the flags.
  static std::uint32_t Shift(unsigned op, std::uint32_t a, unsigned count, std::uint16_t& f) {
    a &= Mask;
    if (count == 0) return a;
    std::uint32_t r;
    switch (op & 7) {
      case 0: {  // ROL
        const unsigned c = count % W;
        r = ((a << c) | (a >> ((W - c) % W))) & Mask;
        Set(f, CF | OF, ((r & 1) ? CF : 0) | RotateLeftOf(a));
        return r;
      }
      case 1: {  // ROR
        const unsigned c = count % W;
        r = ((a >> c) | (a << ((W - c) % W))) & Mask;
        Set(f, CF | OF, (((r >> (W - 1)) & 1) ? CF : 0) | ((((a >> (W - 1)) ^ a) & 1) ? OF : 0));
        return r;
      }
      case 2: {  // RCL: rotate the W+1 bits CF:operand
        const unsigned c = count % (W + 1);
        if (c == 0) return a;
        const std::uint32_t wide = (a | ((f & CF) << W));  // W+1 bits, CF on top
        const std::uint32_t rot = ((wide << c) | (wide >> (W + 1 - c))) & ((Mask << 1) | 1);
        r = rot & Mask;
        Set(f, CF | OF, ((rot >> W) & 1 ? CF : 0) | RotateLeftOf(a));
        return r;
      }
      case 3: {  // RCR
        const unsigned c = count % (W + 1);
        if (c == 0) return a;
        const std::uint32_t wide = (a | ((f & CF) << W));
        const std::uint32_t rot = ((wide >> c) | (wide << (W + 1 - c))) & ((Mask << 1) | 1);
        r = rot & Mask;
        Set(f, CF | OF, ((rot >> W) & 1 ? CF : 0) | ((((a >> (W - 1)) & 1) ^ (f & CF)) ? OF : 0));
        return r;
      }
      case 4:
      case 6: {  // SHL (reg field 6 shifts left too)
        const std::uint64_t t = static_cast<std::uint64_t>(a) << count;
        r = static_cast<std::uint32_t>(t) & Mask;
        const std::uint32_t cf = static_cast<std::uint32_t>(t >> W) & 1;
        Set(f, ArithFlags, Szp(r) | (cf ? CF : 0) | RotateLeftOf(a) | ShiftAf(count));
        return r;
      }
      case 5: {  // SHR
        r = count >= 32 ? 0 : a >> count;
        const std::uint32_t cf = count > W ? 0 : (a >> (count - 1)) & 1;
        Set(f, ArithFlags, Szp(r) | (cf ? CF : 0) | (((a >> (W - 1)) & 1) != 0 ? OF : 0) | ShiftAf(count));
        return r;
      }
      default: {  // SAR
        const std::int32_t s = Signed(a);
        r = static_cast<std::uint32_t>(s >> (count > 31 ? 31 : count)) & Mask;
        const std::uint32_t cf = static_cast<std::uint32_t>(s >> (count - 1 > 30 ? 30 : count - 1)) & 1;
        Set(f, ArithFlags, Szp(r) | (cf ? CF : 0) | ShiftAf(count));
        return r;
      }
    }
  }

  // Unsigned (MUL) and signed (IMUL) products: W-bit operands, 2W-bit result.
  static std::uint32_t Mul(std::uint32_t a, std::uint32_t b, std::uint16_t& f) {
    const std::uint32_t r = (a & Mask) * (b & Mask);
    const bool high = (r >> W) != 0;
    Set(f, ArithFlags, MulSzp(r) | (high ? CF | OF : 0));
    return r;
  }
  static std::uint32_t IMul(std::uint32_t a, std::uint32_t b, std::uint16_t& f) {
    const std::int32_t r = Signed(a) * Signed(b);
    const bool high = r != Signed(static_cast<std::uint32_t>(r));
    Set(f, ArithFlags, MulSzp(static_cast<std::uint32_t>(r)) | (high ? CF | OF : 0));
    return static_cast<std::uint32_t>(r) & (Mask << W | Mask);
  }

  // Divides the 2W-bit dividend; quotient and remainder of W bits.
  static DivStatus Div(std::uint32_t dividend, std::uint32_t divisor, std::uint32_t& q, std::uint32_t& rem) {
    divisor &= Mask;
    if (divisor == 0) return DivStatus::DivideByZero;
    const std::uint32_t quotient = dividend / divisor;
    if (quotient > Mask) return DivStatus::Overflow;
    q = quotient;
    rem = dividend % divisor;
    return DivStatus::Ok;
  }
  static DivStatus IDiv(std::uint32_t dividend, std::uint32_t divisor, std::uint32_t& q, std::uint32_t& rem) {
    const std::int64_t d = Signed(divisor);
    if (d == 0) return DivStatus::DivideByZero;
    const std::int64_t n = W == 8 ? static_cast<std::int16_t>(dividend) : static_cast<std::int32_t>(dividend);
    const std::int64_t quotient = n / d;  // rounds towards zero; the remainder takes the dividend's sign
    const std::int64_t lo = W == 8 ? -128 : -32768;
    const std::int64_t hi = W == 8 ? 127 : 32767;
    if (quotient < lo || quotient > hi) return DivStatus::Overflow;
    q = static_cast<std::uint32_t>(quotient) & Mask;
    rem = static_cast<std::uint32_t>(n % d) & Mask;
    return DivStatus::Ok;
  }

 private:
  // The flags an 80386-class processor leaves undefined come out as the host processors
  // give them: OF of a rotate or shift by more than one is that of the first single
  // step, AF of a shift is 0, and a product leaves ZF 0 with SF and PF of its low half.
  static std::uint16_t RotateLeftOf(std::uint32_t a) { return (((a >> (W - 1)) ^ (a >> (W - 2))) & 1) != 0 ? OF : 0; }
  static std::uint16_t ShiftAf(unsigned) { return 0; }
  static std::uint16_t MulSzp(std::uint32_t r) { return Szp(r) & ~ZF; }
  // The arithmetic flags of the host's LAHF (in AH) and SETO (in AL).
  TARLIN_SIM_INLINE static std::uint16_t HostArith(std::uint32_t ax) {
    return static_cast<std::uint16_t>(((ax >> 8) & (SF | ZF | AF | PF | CF)) | ((ax & 1) << 11));
  }
};

using Alu8 = Alu<8>;
using Alu16 = Alu<16>;

// Decimal and ASCII adjustments of AL (and AH), with the flags they define, as x86
// processors execute them: the second step of DAA and DAS looks at AL and CF as they were
// before the instruction, and AAA and AAS adjust AX as a whole.
inline void Daa(std::uint8_t& al, std::uint16_t& f) {
  const std::uint8_t old = al;
  const bool oldCf = (f & CF) != 0;
  std::uint16_t n = 0;
  if ((al & 0x0F) > 9 || (f & AF) != 0) {
    if (al > 0xF9 || oldCf) n |= CF;  // carry out of AL + 6
    al = static_cast<std::uint8_t>(al + 6);
    n |= AF;
  }
  if (old > 0x99 || oldCf) {
    al = static_cast<std::uint8_t>(al + 0x60);
    n |= CF;
  } else {
    n &= ~CF;
  }
  f = static_cast<std::uint16_t>((f & ~ArithFlags) | n | Alu8::Szp(al));
}
inline void Das(std::uint8_t& al, std::uint16_t& f) {
  const std::uint8_t old = al;
  const bool oldCf = (f & CF) != 0;
  std::uint16_t n = 0;
  if ((al & 0x0F) > 9 || (f & AF) != 0) {
    if (al < 6 || oldCf) n |= CF;  // borrow of AL - 6
    al = static_cast<std::uint8_t>(al - 6);
    n |= AF;
  }
  if (old > 0x99 || oldCf) {
    al = static_cast<std::uint8_t>(al - 0x60);
    n |= CF;
  }
  f = static_cast<std::uint16_t>((f & ~ArithFlags) | n | Alu8::Szp(al));
}
// AAA and AAS on AX.
inline void Aaa(std::uint16_t& ax, std::uint16_t& f) {
  std::uint16_t n = 0;
  if ((ax & 0x0F) > 9 || (f & AF) != 0) {
    ax = static_cast<std::uint16_t>(ax + 0x106);
    n = AF | CF;
  }
  ax &= 0xFF0F;
  f = static_cast<std::uint16_t>((f & ~ArithFlags) | n | Alu8::Szp(ax & 0xFF));
}
inline void Aas(std::uint16_t& ax, std::uint16_t& f) {
  std::uint16_t n = 0;
  if ((ax & 0x0F) > 9 || (f & AF) != 0) {
    ax = static_cast<std::uint16_t>(ax - 6);
    ax = static_cast<std::uint16_t>(ax - 0x100);
    n = AF | CF;
  }
  ax &= 0xFF0F;
  f = static_cast<std::uint16_t>((f & ~ArithFlags) | n | Alu8::Szp(ax & 0xFF));
}

// AAM and AAD with base 10.
inline void Aam(std::uint16_t& ax, std::uint16_t& f) {
  const std::uint8_t al = static_cast<std::uint8_t>(ax);
  ax = static_cast<std::uint16_t>(((al / 10) << 8) | (al % 10));
  f = static_cast<std::uint16_t>((f & ~ArithFlags) | Alu8::Szp(ax & 0xFF));
}
inline void Aad(std::uint16_t& ax, std::uint16_t& f) {
  // An 8-bit addition of AH * 10 to AL: its flags are the ones processors leave.
  const std::uint32_t al = Alu8::Add(ax & 0xFF, ((ax >> 8) * 10) & 0xFF, 0, f);
  ax = static_cast<std::uint16_t>(al);
}

}  // namespace x86
