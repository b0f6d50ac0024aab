// Runs 8- and 16-bit x86 operations on the host processor itself, to check the flags the
// simulated processors compute in software (the ones the instruction set leaves
// undefined included) against a real one.
#pragma once

#include <cstdint>

namespace hostalu {

#if defined(__x86_64__)
// Runs one real x86 instruction per call between loading the flags and reading them back, so a
// caller can compare result and flags with a software model. The shift and binary macros stamp out
// one function per operation and width, Shift picks among the shift functions by reg field and
// width, and Mul has its own assembly. Flags travel through a reference that is both input and
// output, so a reused variable carries one call's flags into the next.
inline constexpr bool Available = true;

// Flags the host lets a user program set and read back.
inline constexpr std::uint64_t Settable = 0x8D5 | 0x400;

// Loading, operation and read-back share one asm block, so the compiler can't put a flag-changing
// instruction between them. RCL and RCR take their carry from the loaded flags: Rcl8(0x80, 1) with
// CF set gives 0x01 and CF set. A count whose low five bits are 0 returns the loaded flags
// unchanged. The flags come back unmasked, with bits outside Settable such as the always-set bit
// 1, so comparisons need a mask.
#define HOSTALU_SHIFT(name, insn, reg, type)                                                 \
  inline std::uint16_t name(std::uint16_t value, std::uint8_t count, std::uint16_t& flags) { \
    std::uint64_t f = flags & Settable;                                                      \
    type v = static_cast<type>(value);                                                       \
    asm volatile("push %[f]\n\tpopfq\n\t" insn " %%cl, %[v]\n\tpushfq\n\tpop %[f]"           \
                 : [v] "+" reg(v), [f] "+r"(f)                                               \
                 : "c"(count)                                                                \
                 : "cc");                                                                    \
    flags = static_cast<std::uint16_t>(f);                                                   \
    return static_cast<std::uint16_t>(v);                                                    \
  }
// AT&T order puts the source first, so the result is a op b: Sub8(5, 3) gives 2. ADC and SBB also
// use the loaded CF: Sbb16(5, 3) with CF set gives 1.
#define HOSTALU_BINARY(name, insn, reg, type)                                         \
  inline std::uint16_t name(std::uint16_t a, std::uint16_t b, std::uint16_t& flags) { \
    std::uint64_t f = flags & Settable;                                               \
    type v = static_cast<type>(a);                                                    \
    type w = static_cast<type>(b);                                                    \
    asm volatile("push %[f]\n\tpopfq\n\t" insn " %[w], %[v]\n\tpushfq\n\tpop %[f]"    \
                 : [v] "+" reg(v), [f] "+r"(f)                                        \
                 : [w] reg(w)                                                         \
                 : "cc");                                                             \
    flags = static_cast<std::uint16_t>(f);                                            \
    return static_cast<std::uint16_t>(v);                                             \
  }

// Suffix, constraint and type must agree in each row, because the type decides whether the operand
// is printed as a byte or a word register.
HOSTALU_SHIFT(Rol8, "rolb", "q", std::uint8_t)
HOSTALU_SHIFT(Ror8, "rorb", "q", std::uint8_t)
HOSTALU_SHIFT(Rcl8, "rclb", "q", std::uint8_t)
HOSTALU_SHIFT(Rcr8, "rcrb", "q", std::uint8_t)
HOSTALU_SHIFT(Shl8, "shlb", "q", std::uint8_t)
HOSTALU_SHIFT(Shr8, "shrb", "q", std::uint8_t)
HOSTALU_SHIFT(Sar8, "sarb", "q", std::uint8_t)
HOSTALU_SHIFT(Rol16, "rolw", "r", std::uint16_t)
HOSTALU_SHIFT(Ror16, "rorw", "r", std::uint16_t)
HOSTALU_SHIFT(Rcl16, "rclw", "r", std::uint16_t)
HOSTALU_SHIFT(Rcr16, "rcrw", "r", std::uint16_t)
HOSTALU_SHIFT(Shl16, "shlw", "r", std::uint16_t)
HOSTALU_SHIFT(Shr16, "shrw", "r", std::uint16_t)
HOSTALU_SHIFT(Sar16, "sarw", "r", std::uint16_t)
HOSTALU_BINARY(And8, "andb", "q", std::uint8_t)
HOSTALU_BINARY(Or8, "orb", "q", std::uint8_t)
HOSTALU_BINARY(Xor8, "xorb", "q", std::uint8_t)
HOSTALU_BINARY(And16, "andw", "r", std::uint16_t)
HOSTALU_BINARY(Or16, "orw", "r", std::uint16_t)
HOSTALU_BINARY(Xor16, "xorw", "r", std::uint16_t)
HOSTALU_BINARY(Add8, "addb", "q", std::uint8_t)
HOSTALU_BINARY(Sub8, "subb", "q", std::uint8_t)
HOSTALU_BINARY(Adc16, "adcw", "r", std::uint16_t)
HOSTALU_BINARY(Sbb16, "sbbw", "r", std::uint16_t)

// The shift and rotate of reg field op (0-7, 6 = 4) on a W-bit value.
inline std::uint16_t Shift(unsigned width, unsigned op, std::uint16_t v, std::uint8_t c, std::uint16_t& f) {
  if (width == 8) {
    switch (op) {
      case 0: return Rol8(v, c, f);
      case 1: return Ror8(v, c, f);
      case 2: return Rcl8(v, c, f);
      case 3: return Rcr8(v, c, f);
      case 5: return Shr8(v, c, f);
      case 7: return Sar8(v, c, f);
      // Takes 4 and 6 alike, so the host runs its ordinary SHL for both.
      default: return Shl8(v, c, f);
    }
  }
  // Any width other than 8 is handled as 16.
  switch (op) {
    case 0: return Rol16(v, c, f);
    case 1: return Ror16(v, c, f);
    case 2: return Rcl16(v, c, f);
    case 3: return Rcr16(v, c, f);
    case 5: return Shr16(v, c, f);
    case 7: return Sar16(v, c, f);
    default: return Shl16(v, c, f);
  }
}

// MUL and IMUL of AL (AX) by the operand; returns AX (DX:AX as 32 bits).
inline std::uint32_t Mul(unsigned width, bool sign, std::uint16_t a, std::uint16_t b, std::uint16_t& flags) {
  std::uint64_t f = flags & Settable;
  std::uint32_t ax = a, dx = 0;
  if (width == 8) {
    std::uint8_t m = static_cast<std::uint8_t>(b);
    // Signedness changes product and flags: AL = FFh times 2 is FFFEh with CF and OF clear for
    // IMUL, but 01FEh with both set for MUL.
    if (sign)
      // clang-format off
      asm volatile("push %[f]\n\tpopfq\n\timulb %[m]\n\tpushfq\n\tpop %[f]" : "+a"(ax), [f] "+r"(f) : [m] "q"(m) : "cc");
    // clang-format on
    else
      asm volatile("push %[f]\n\tpopfq\n\tmulb %[m]\n\tpushfq\n\tpop %[f]" : "+a"(ax), [f] "+r"(f) : [m] "q"(m) : "cc");
    flags = static_cast<std::uint16_t>(f);
    return ax & 0xFFFF;
  }
  std::uint16_t m = b;
  // The word forms overwrite DX, so it must be an operand here, unlike in the byte forms.
  if (sign)
    // clang-format off
    asm volatile("push %[f]\n\tpopfq\n\timulw %[m]\n\tpushfq\n\tpop %[f]" : "+a"(ax), "+d"(dx), [f] "+r"(f) : [m] "r"(m) : "cc");
  else
    asm volatile("push %[f]\n\tpopfq\n\tmulw %[m]\n\tpushfq\n\tpop %[f]" : "+a"(ax), "+d"(dx), [f] "+r"(f) : [m] "r"(m) : "cc");
  // clang-format on
  flags = static_cast<std::uint16_t>(f);
  // 1234h times 0100h leaves DX = 0012h and AX = 3400h, joined as 00123400h.
  return ((dx & 0xFFFF) << 16) | (ax & 0xFFFF);
}
#else
// Other targets get only this constant, so callers must leave out uses of the functions at
// preprocessing; a run-time test of Available would not compile.
inline constexpr bool Available = false;
#endif

}  // namespace hostalu
