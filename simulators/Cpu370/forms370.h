// The Cpu370 instruction set as data: one form per opcode with its mnemonic, its operand
// text as the disassembler writes it, its length, cycles and the kind the core reports to
// the host. The core and the disassembler look forms up by opcode; the assembler's grammar
// names each form by its text and the build takes the opcode from here (and stops when a
// form has no way to be written), so each encoding is written down once.
//
// Operand text: %2 and %3 stand for the second and third byte (two hexadecimal digits),
// %W for the 16-bit value of the second (high) and third (low) byte (four digits).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "plugin/interfaces.h"
#include "simulators/framework/forms.h"

namespace cpu370 {

struct Form {
  uint8_t opcode = 0;
  const char* mnemonic = nullptr;  // nullptr: not an instruction of the model
  const char* operands = "";
  uint8_t len = 1, cycles = 1, kind = cpu::KindPlain;  // as the host's hook receives it
};

namespace detail {

constexpr Form Row(uint8_t opcode, const char* mnemonic, const char* operands, uint8_t kind = cpu::KindPlain) {
  Form f;
  f.opcode = opcode;
  f.mnemonic = mnemonic;
  f.operands = operands;
  const std::string_view o = operands;
  f.len = o.find("%3") != o.npos || o.find("%W") != o.npos ? 3 : o.find("%2") != o.npos ? 2 : 1;
  f.cycles = kind == cpu::KindCall ? 2 : f.len;
  f.kind = kind;
  return f;
}

}  // namespace detail

// clang-format off
inline constexpr Form kDefinedForms[] = {
  detail::Row(0x00, "JMP",   "%2",          cpu::KindJump),
  detail::Row(0x02, "JZ",    "%2",          cpu::KindJump),
  detail::Row(0x06, "JNE",   "%2",          cpu::KindJump),
  detail::Row(0x12, "MOV",   "r%2, A"),
  detail::Row(0x21, "MOV",   "A, P0%2"),
  detail::Row(0x22, "MOV",   "#%2h, A"),
  detail::Row(0x23, "AND",   "#%2h, A"),
  detail::Row(0x2D, "CMP",   "#%2h, A"),
  detail::Row(0x51, "MOV",   "B, P0%2"),
  detail::Row(0x52, "MOV",   "#%2h, B"),
  detail::Row(0x53, "AND",   "#%2h, B"),
  detail::Row(0x69, "ADC",   "B, A"),
  detail::Row(0x80, "MOV",   "P0%2, A"),
  detail::Row(0x8A, "MOV",   "%Wh, A"),
  detail::Row(0x8F, "CALLR", "%Wh",         cpu::KindCall),
  detail::Row(0xA3, "AND",   "#%2, P0%3"),
  detail::Row(0xA4, "OR",    "#%2, P0%3"),
  detail::Row(0xAA, "MOV",   "%Wh (B), A"),
  detail::Row(0xB3, "INC",   "A"),
  detail::Row(0xB5, "CLR",   "A"),
  detail::Row(0xBA, "DJNZ",  "A, #%2h",     cpu::KindJump),
  detail::Row(0xBD, "RRC",   "A"),
  detail::Row(0xBF, "RLC",   "A"),
  detail::Row(0xC0, "MOV",   "A, B"),
  detail::Row(0xC3, "INC",   "B"),
  detail::Row(0xC5, "CLR",   "B"),
  detail::Row(0xCA, "DJNZ",  "B, #%2h",     cpu::KindJump),
  detail::Row(0xCD, "RRC",   "B"),
  detail::Row(0xCF, "RLC",   "B"),
  detail::Row(0xD0, "MOV",   "A, r%2"),
  detail::Row(0xD1, "MOV",   "B, r%2"),
  detail::Row(0xD3, "INC",   "r%2"),
  detail::Row(0xD5, "CLR",   "r%2"),
  detail::Row(0xDA, "DJNZ",  "r%2, %3",     cpu::KindJump),
  detail::Row(0xDD, "RRC",   "r%2"),
  detail::Row(0xDF, "RLC",   "r%2"),
  detail::Row(0xF7, "MOV",   "#%2, P0%3"),
  detail::Row(0xF9, "RTS",   "",            cpu::KindReturn),
  detail::Row(0xFD, "LDSP",  ""),
  detail::Row(0xFF, "NOP",   ""),
};
// clang-format on

// The form of every opcode; an opcode outside the model has no mnemonic.
inline constexpr std::array<Form, 256> kForms = sim::FormsByOpcode(kDefinedForms);

static_assert(std::size(kDefinedForms) == 40 && kForms[0x8F].len == 3 && kForms[0x8F].cycles == 2 &&
                  kForms[0xDA].len == 3 && kForms[0x69].len == 1 && kForms[0x01].mnemonic == nullptr,
              "40 opcodes with their lengths");

// Bit test and jump, which the assembler also builds (jbit0 and jbit1 on a register or a
// peripheral register: the opcode, the one-bit mask, the register and the displacement from
// the next instruction). The model does not execute them: the simulator stops on the opcode
// as unknown and the disassembler shows it as a data byte.
struct BitJumpForm {
  uint8_t opcode;
  const char* syntax;
};

inline constexpr BitJumpForm kBitJumpForms[] = {
    {0x76, "jbit1 rNN, bit, target"},   // BTJO #mask, Rn
    {0x77, "jbit0 rNN, bit, target"},   // BTJZ #mask, Rn
    {0xA6, "jbit1 P0NN, bit, target"},  // BTJOP #mask, Pn
    {0xA7, "jbit0 P0NN, bit, target"},  // BTJZP #mask, Pn
};

static_assert(kForms[0x76].mnemonic == nullptr && kForms[0x77].mnemonic == nullptr &&
                  kForms[0xA6].mnemonic == nullptr && kForms[0xA7].mnemonic == nullptr,
              "bit test and jump lies outside the model");

}  // namespace cpu370
