// The CpuArm7 instruction set as data: one form per handler (data processing by opcode
// and S bit, the byte transfers, the block transfers by mode, the branch of each
// condition, the branch with link), and the decode table that maps bits 31..20 of an
// instruction word to its form. The simulator dispatches through the table, the
// disassembler names its lines from it and the assembler's grammar is written from it
// with the base codes below, so an encoding is written down once.
//
// The subset is ARM state of an ARM7TDMI with this system's rules: an immediate operand
// is its 8-bit value shifted left (not rotated right) by twice its 4-bit field, R15 reads
// as the instruction's address + 4, a branch target is address + 4 + offset, and only B
// looks at the condition field.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/interfaces.h"

namespace arm7 {

enum class Cls : std::uint8_t { Unknown, Dp, Byte, Block, Branch, Link };

// How the data-processing operations take their operands in the source and the listing.
enum class DpShape : std::uint8_t { Three, Move, Compare };

// Data-processing opcodes (bits 24..21).
enum DpOp : std::uint8_t {
  // clang-format off
  kAnd, kEor, kSub, kRsb, kAdd, kAdc, kSbc, kRsc, kTst, kTeq, kCmp, kCmn, kOrr, kMov, kBic, kMvn
  // clang-format on
};

constexpr bool IsCompare(unsigned op) { return op >= kTst && op <= kCmn; }
constexpr bool IsLogical(unsigned op) {
  return op == kAnd || op == kEor || op == kTst || op == kTeq || op == kOrr || op == kMov || op == kBic || op == kMvn;
}
constexpr DpShape ShapeOf(unsigned op) {
  return IsCompare(op) ? DpShape::Compare : (op == kMov || op == kMvn) ? DpShape::Move : DpShape::Three;
}

struct Form {
  Cls cls = Cls::Unknown;
  std::uint8_t op = 0;  // data processing: opcode; branch: condition
  bool s = false;       // data processing: flags set (always for the compares)
  bool load = false;    // transfers: L
  bool pre = false;     // block transfers: P (before)
  bool up = false;      // block transfers: U (increment)
  const char* mnemonic = "DB";
  std::uint8_t kind = cpu::KindPlain;
};

inline constexpr const char* kConditionNames[16] = {"EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC",
                                                    "HI", "LS", "GE", "LT", "GT", "LE", "AL", ""};
inline constexpr unsigned kAlways = 14;

namespace detail {

constexpr Form Dp(std::uint8_t op, bool s, const char* m) {
  return {Cls::Dp, op, s, false, false, false, m, cpu::KindPlain};
}
constexpr Form Byte(bool load, const char* m) { return {Cls::Byte, 0, false, load, false, false, m, cpu::KindPlain}; }
constexpr Form Block(bool load, bool pre, bool up, const char* m) {
  return {Cls::Block, 0, false, load, pre, up, m, cpu::KindPlain};
}
constexpr Form Branch(std::uint8_t cond, const char* m) {
  return {Cls::Branch, cond, false, false, false, false, m, cpu::KindJump};
}

}  // namespace detail

// Form 0 is the unknown word; the others are the 54 handlers.
// clang-format off
inline constexpr Form kForms[] = {
  {},
  detail::Dp(kAnd, false, "AND"), detail::Dp(kAnd, true, "ANDS"),
  detail::Dp(kEor, false, "EOR"), detail::Dp(kEor, true, "EORS"),
  detail::Dp(kSub, false, "SUB"), detail::Dp(kSub, true, "SUBS"),
  detail::Dp(kRsb, false, "RSB"), detail::Dp(kRsb, true, "RSBS"),
  detail::Dp(kAdd, false, "ADD"), detail::Dp(kAdd, true, "ADDS"),
  detail::Dp(kAdc, false, "ADC"), detail::Dp(kAdc, true, "ADCS"),
  detail::Dp(kSbc, false, "SBC"), detail::Dp(kSbc, true, "SBCS"),
  detail::Dp(kRsc, false, "RSC"), detail::Dp(kRsc, true, "RSCS"),
  detail::Dp(kTst, true, "TST"), detail::Dp(kTeq, true, "TEQ"),
  detail::Dp(kCmp, true, "CMP"), detail::Dp(kCmn, true, "CMN"),
  detail::Dp(kOrr, false, "ORR"), detail::Dp(kOrr, true, "ORRS"),
  detail::Dp(kMov, false, "MOV"), detail::Dp(kMov, true, "MOVS"),
  detail::Dp(kBic, false, "BIC"), detail::Dp(kBic, true, "BICS"),
  detail::Dp(kMvn, false, "MVN"), detail::Dp(kMvn, true, "MVNS"),
  detail::Byte(true, "LDRB"), detail::Byte(false, "STRB"),
  detail::Block(false, false, false, "STMDA"), detail::Block(true, false, false, "LDMDA"),
  detail::Block(false, false, true, "STMIA"),  detail::Block(true, false, true, "LDMIA"),
  detail::Block(false, true, false, "STMDB"),  detail::Block(true, true, false, "LDMDB"),
  detail::Block(false, true, true, "STMIB"),   detail::Block(true, true, true, "LDMIB"),
  detail::Branch(0, "BEQ"), detail::Branch(1, "BNE"), detail::Branch(2, "BCS"), detail::Branch(3, "BCC"),
  detail::Branch(4, "BMI"), detail::Branch(5, "BPL"), detail::Branch(6, "BVS"), detail::Branch(7, "BVC"),
  detail::Branch(8, "BHI"), detail::Branch(9, "BLS"), detail::Branch(10, "BGE"), detail::Branch(11, "BLT"),
  detail::Branch(12, "BGT"), detail::Branch(13, "BLE"), detail::Branch(14, "BAL"),
  {Cls::Link, 0, false, false, false, false, "BL", cpu::KindJump},
};
// clang-format on

inline constexpr unsigned kFormCount = sizeof kForms / sizeof kForms[0];
static_assert(kFormCount == 55, "54 handlers and the unknown word");

// The form of a data-processing opcode and S bit, of a byte transfer, of a block mode, of
// a branch condition.
constexpr unsigned DpForm(unsigned op, bool s) {
  if (IsCompare(op)) return 17 + (op - kTst);
  const unsigned base = op < kTst ? 1 + 2 * op : 21 + 2 * (op - kOrr);
  return base + (s ? 1 : 0);
}
constexpr unsigned ByteForm(bool load) { return load ? 29 : 30; }
constexpr unsigned BlockForm(bool load, bool pre, bool up) {
  return 31 + (pre ? 4 : 0) + (up ? 2 : 0) + (load ? 1 : 0);
}
constexpr unsigned BranchForm(unsigned cond) { return 39 + cond; }
inline constexpr unsigned kLinkForm = 54;

// The form of an instruction word by its bits 31..20 (condition and bits 27..20).
constexpr unsigned FormOfKey(unsigned key) {
  const unsigned cond = key >> 8, b = key & 0xFF;
  switch (b >> 6) {
    case 0: return DpForm((b >> 1) & 15, b & 1);
    case 1: return (b & 0x04) ? ByteForm(b & 1) : 0;  // word transfers are not executed
    case 2:
      if ((b >> 5) == 4) return BlockForm(b & 1, b & 0x10, b & 0x08);
      if ((b >> 4) == 0xA) return cond < 15 ? BranchForm(cond) : 0;
      return kLinkForm;
    default: return 0;  // coprocessor instructions and the software interrupt
  }
}

namespace detail {

constexpr std::array<std::array<std::uint8_t, 256>, 16> BuildDecode() {
  std::array<std::array<std::uint8_t, 256>, 16> t{};
  for (unsigned low = 0; low < 16; ++low)
    for (unsigned high = 0; high < 256; ++high) t[low][high] = static_cast<std::uint8_t>(FormOfKey(high << 4 | low));
  return t;
}

constexpr bool FormsConsistent() {
  for (unsigned op = 0; op < 16; ++op)
    for (bool s : {false, true}) {
      const Form& f = kForms[DpForm(op, s)];
      if (f.cls != Cls::Dp || f.op != op || f.s != (s || IsCompare(op))) return false;
    }
  for (unsigned i = 0; i < 8; ++i) {
    const Form& f = kForms[BlockForm(i & 1, i & 4, i & 2)];
    if (f.cls != Cls::Block || f.load != bool(i & 1) || f.pre != bool(i & 4) || f.up != bool(i & 2)) return false;
  }
  for (unsigned c = 0; c < 15; ++c)
    if (kForms[BranchForm(c)].cls != Cls::Branch || kForms[BranchForm(c)].op != c) return false;
  unsigned unknown = 0;
  for (unsigned k = 0; k < 4096; ++k) unknown += FormOfKey(k) == 0;
  return kForms[ByteForm(true)].load && !kForms[ByteForm(false)].load && unknown == 1552;
}
static_assert(FormsConsistent(), "the forms and their numbering agree");

}  // namespace detail

// The decode table: a table of 16 rows by bits 23..20, each of 256 entries by bits 31..24.
inline constexpr auto kDecode = detail::BuildDecode();

constexpr unsigned FormOf(std::uint32_t word) { return kDecode[(word >> 20) & 15][word >> 24]; }

// ---- base codes the assembler's grammar hands over, by layout
// Data processing (placed at bit 21): condition and opcode; the operand word adds bit 25.
constexpr std::uint32_t DpBase(unsigned op, unsigned cond) { return cond << 7 | op; }
// Byte transfers (placed at bit 20): condition, class, byte and load bits; the addressing
// mode adds the register-offset, pre-indexed and up bits.
constexpr std::uint32_t ByteBase(bool load, unsigned cond) { return cond << 8 | 0x44 | (load ? 1 : 0); }
// Block transfers (placed at bit 20): condition, class and the P, U and L bits.
constexpr std::uint32_t BlockBase(const Form& f, unsigned cond) {
  return cond << 8 | 0x80 | (f.pre ? 0x10 : 0) | (f.up ? 0x08 : 0) | (f.load ? 1 : 0);
}
// Branches (placed at bit 24): condition and class with the link bit.
constexpr std::uint32_t BranchBase(bool link, unsigned cond) { return cond << 4 | (link ? 0xB : 0xA); }

}  // namespace arm7
