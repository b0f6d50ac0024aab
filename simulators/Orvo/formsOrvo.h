// The Orvo instruction forms as data: the mnemonic, the word shape the assembler builds, the
// fixed numbers the grammar hands over with it, and the operation the simulator runs and the
// disassembler names. The assembler's grammar is written from this table at build time, the
// simulator and the disassembler dispatch through the two 256-entry tables built from it, so
// every encoding is written down once.
//
// Only NOP, NOT and SHRZ are executed and shown by name; the other forms build words of the
// remaining shapes, which the simulator stops on as unknown and the disassembler shows as
// data.
#pragma once

#include <array>
#include <cstdint>

namespace orvo {

// What a word does when executed.
enum class Op : uint8_t { Unknown, Nop, Not, Shrz };

// How the assembler builds the words of a form (I0 and I1 are the form's fixed numbers, e1
// the operand expression):
//   Plain           I0
//   Byte            I0 | e1 (8 bits)
//   HighByte        (I0 << 8) | I1 | e1 (8 bits)
//   Register        (r << 9) | I1 | e1 (8 bits); r is the register operand's number, below 2
//   Bit             (bit << 8) | I0 | e1 (8 bits); bit 0 .. 7
//   LongRelative    I0 | e1 - (address + 1) (12 bits, signed)
//   ShortRelative   (I0 << 8) | I1 | e1 - (address + 1) (8 bits, signed)
//   Immediate       (I0 << 8) | I1 | v for a constant 1 <= v <= 254; else that word with the
//                   low byte 0xFF followed by a word holding the 16-bit value
//   Check           no word; the operand must be the number 0
enum class Shape : uint8_t { Plain, Byte, HighByte, Register, Bit, LongRelative, ShortRelative, Immediate, Check };

struct Form {
  const char* mnemonic;
  Shape shape;
  uint16_t i0, i1;
  Op op;
};

// clang-format off
inline constexpr Form kForms[] = {
  {"NOP",  Shape::Plain,         0x0000, 0x00, Op::Nop},
  {"NOT",  Shape::Byte,          0xF000, 0x00, Op::Not},
  {"SHRZ", Shape::Byte,          0xF100, 0x00, Op::Shrz},
  {"LDA",  Shape::HighByte,      0x10,   0x00, Op::Unknown},
  {"LD",   Shape::Register,      0,      0x2000, Op::Unknown},
  {"SETB", Shape::Bit,           0x3000, 0x00, Op::Unknown},
  {"JMP",  Shape::LongRelative,  0x4000, 0x00, Op::Unknown},
  {"JZ",   Shape::ShortRelative, 0x50,   0x00, Op::Unknown},
  {"LDI",  Shape::Immediate,     0x60,   0x00, Op::Unknown},
  {"PAGE", Shape::Check,         0,      0x00, Op::Unknown},
};
// clang-format on

// The register operands of the Register shape, with the numbers the grammar pushes; only
// A and B (0 and 1) fit the shape's one register bit.
inline constexpr const char* kRegisterOperands[] = {"A", "B", "SI", "DI", "PG0", "PG1", "SP"};

namespace detail {

struct Dispatch {
  std::array<Op, 256> high{};   // by the word's high byte
  std::array<Op, 256> page0{};  // by the low byte, for high byte 0x00
};

constexpr Dispatch Build() {
  Dispatch d{};
  for (const Form& f : kForms) {
    if (f.op == Op::Unknown) continue;
    if (f.shape == Shape::Plain && (f.i0 >> 8) == 0)
      d.page0[f.i0 & 0xFF] = f.op;
    else
      d.high[f.i0 >> 8] = f.op;
  }
  return d;
}

inline constexpr Dispatch kDispatch = Build();

}  // namespace detail

// The operation of a code word.
constexpr Op OpOf(uint16_t word) {
  const unsigned high = word >> 8;
  return high == 0 ? detail::kDispatch.page0[word & 0xFF] : detail::kDispatch.high[high];
}

static_assert(OpOf(0x0000) == Op::Nop && OpOf(0x0001) == Op::Unknown && OpOf(0xF0FF) == Op::Not &&
                  OpOf(0xF100) == Op::Shrz && OpOf(0xF200) == Op::Unknown && OpOf(0x1000) == Op::Unknown,
              "three executed words: 0x0000, 0xF0nn and 0xF1nn");

}  // namespace orvo
