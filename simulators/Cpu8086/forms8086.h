// The Cpu8086 instruction forms, written once: each row is one pattern of the first two
// instruction bytes (bits and wildcards) with its operation, its operand decoder and its
// mnemonics. The simulator's dispatch table and the disassembler's tables are both
// expanded from these rows, and the assembler's grammar and encoders take their opcodes
// from them (EncodingOf) and from AssemblerOpcodes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cpu8086 {

// How the operands after the first byte are laid out (the disassembler shows each kind
// one way, the simulator fetches each kind one way).
enum class Decoder : std::uint8_t {
  Unknown,
  RmRegDir,     // r/m and reg, swapped by the d bit
  RmReg,        // r/m, then reg
  RmImmSigned,  // r/m, then an immediate that the s bit shortens to a sign-extended byte
  RmImm,        // r/m, then an immediate of the operand size
  RegImm,       // register in bits 0-2, size in bit 3, then an immediate
  AccImm,       // accumulator, then an immediate
  AccMem,       // accumulator and a direct address, swapped by the d bit
  XchgAcc,      // AX and a word register in bits 0-2
  RmWord,       // r/m, always a word
  RegWord,      // a word register in bits 0-2
  Rm,           // r/m of the size bit
  Lea,          // word reg, then r/m
  PortDx,       // the port in DX
  Rel8,         // a byte displacement from the next instruction
  Rel16,        // a word displacement from the next instruction
  Imm8,         // a byte after the opcode
  Imm16,        // a word after the opcode
  None,
};

enum class Op : std::uint8_t {
  Unknown,
  // clang-format off
  Mov, Push, Pop, Xchg, Xlat, Lea, Lahf, Sahf, Pushf, Popf,
  Add, Adc, Sub, Sbb, Cmp, And, Test, Or, Xor, Inc, Dec,
  Jmp, Call, Ret, RetN, Jcc, Loop, Loope, Loopne, Jcxz,
  Mul, Imul, Div, Idiv, Cbw, Cwd, Aaa, Neg, Not,
  Shift1, ShiftCl,
  Int, In, Out, Cld, Cli, Cmc, Clc, Stc, Std, Sti,
  // clang-format on
};

// One form. The pattern's first eight characters are bits 7-0 of the first byte, the next
// eight (when given) bits 7-0 of the second; "0"/"1" are fixed, "X" and "W" free, "W" also
// the size bit. Operations of rows with a "W" are byte or word by that bit: Mnemonic is
// the byte one, WideMnemonic (null without "W") the word one.
struct PatternRow {
  const char* Pattern;
  Op Operation;
  Decoder Dec;
  std::uint8_t Shift;  // for shifts and rotates: ROL ROR RCL RCR SHL SHR SHL SAR (0-7)
  const char* Mnemonic;
  const char* WideMnemonic;
};

inline constexpr std::size_t PatternCount = 111;

namespace forms_detail {
using D = Decoder;
}  // namespace forms_detail

// Shift rows 89 and 97 (reg field 6) act as SHL but keep their own mnemonic, so code of
// either spelling shows as it was written.
inline constexpr PatternRow PatternTable[PatternCount] = {
    {"1100011WXX000XXX", Op::Mov, forms_detail::D::RmImm, 0, "movb", "movw"},
    {"100010XW", Op::Mov, forms_detail::D::RmRegDir, 0, "movb", "movw"},
    {"1011WXXX", Op::Mov, forms_detail::D::RegImm, 0, "movb", "movw"},
    {"101000XW", Op::Mov, forms_detail::D::AccMem, 0, "movb", "movw"},
    {"11111111XX110XXX", Op::Push, forms_detail::D::RmWord, 0, "push", nullptr},
    {"01010XXX", Op::Push, forms_detail::D::RegWord, 0, "push", nullptr},
    {"10001111XX000XXX", Op::Pop, forms_detail::D::RmWord, 0, "pop", nullptr},
    {"01011XXX", Op::Pop, forms_detail::D::RegWord, 0, "pop", nullptr},
    {"1000011W", Op::Xchg, forms_detail::D::RmReg, 0, "xchgb", "xchgw"},
    {"10010XXX", Op::Xchg, forms_detail::D::XchgAcc, 0, "xchgw", nullptr},
    {"11010111", Op::Xlat, forms_detail::D::None, 0, "xlat", nullptr},
    {"10001101", Op::Lea, forms_detail::D::Lea, 0, "lea", nullptr},
    {"10011111", Op::Lahf, forms_detail::D::None, 0, "lahf", nullptr},
    {"10011110", Op::Sahf, forms_detail::D::None, 0, "sahf", nullptr},
    {"10011100", Op::Pushf, forms_detail::D::None, 0, "pushf", nullptr},
    {"10011101", Op::Popf, forms_detail::D::None, 0, "popf", nullptr},
    {"000000XW", Op::Add, forms_detail::D::RmRegDir, 0, "addb", "addw"},
    {"100000XWXX000XXX", Op::Add, forms_detail::D::RmImmSigned, 0, "addb", "addw"},
    {"0000010W", Op::Add, forms_detail::D::AccImm, 0, "addb", "addw"},
    {"000100XW", Op::Adc, forms_detail::D::RmRegDir, 0, "adcb", "adcw"},
    {"100000XWXX010XXX", Op::Adc, forms_detail::D::RmImmSigned, 0, "adcb", "adcw"},
    {"0001010W", Op::Adc, forms_detail::D::AccImm, 0, "adcb", "adcw"},
    {"001010XW", Op::Sub, forms_detail::D::RmRegDir, 0, "subb", "subw"},
    {"100000XWXX101XXX", Op::Sub, forms_detail::D::RmImmSigned, 0, "subb", "subw"},
    {"0010110W", Op::Sub, forms_detail::D::AccImm, 0, "subb", "subw"},
    {"000110XW", Op::Sbb, forms_detail::D::RmRegDir, 0, "sbbb", "sbbw"},
    {"100000XWXX011XXX", Op::Sbb, forms_detail::D::RmImmSigned, 0, "sbbb", "sbbw"},
    {"0001110W", Op::Sbb, forms_detail::D::AccImm, 0, "sbbb", "sbbw"},
    {"001110XW", Op::Cmp, forms_detail::D::RmRegDir, 0, "cmpb", "cmpw"},
    {"100000XWXX111XXX", Op::Cmp, forms_detail::D::RmImmSigned, 0, "cmpb", "cmpw"},
    {"0011110W", Op::Cmp, forms_detail::D::AccImm, 0, "cmpb", "cmpw"},
    {"001000XW", Op::And, forms_detail::D::RmRegDir, 0, "andb", "andw"},
    {"1000000WXX100XXX", Op::And, forms_detail::D::RmImm, 0, "andb", "andw"},
    {"0010010W", Op::And, forms_detail::D::AccImm, 0, "andb", "andw"},
    {"1000010W", Op::Test, forms_detail::D::RmReg, 0, "testb", "testw"},
    {"1111011WXX000XXX", Op::Test, forms_detail::D::RmImm, 0, "testb", "testw"},
    {"1010100W", Op::Test, forms_detail::D::AccImm, 0, "testb", "testw"},
    {"000010XW", Op::Or, forms_detail::D::RmRegDir, 0, "orb", "orw"},
    {"1000000WXX001XXX", Op::Or, forms_detail::D::RmImm, 0, "orb", "orw"},
    {"0000110W", Op::Or, forms_detail::D::AccImm, 0, "orb", "orw"},
    {"001100XW", Op::Xor, forms_detail::D::RmRegDir, 0, "xorb", "xorw"},
    {"1000000WXX110XXX", Op::Xor, forms_detail::D::RmImm, 0, "xorb", "xorw"},
    {"0011010W", Op::Xor, forms_detail::D::AccImm, 0, "xorb", "xorw"},
    {"1111111WXX000XXX", Op::Inc, forms_detail::D::Rm, 0, "incb", "incw"},
    {"01000XXX", Op::Inc, forms_detail::D::RegWord, 0, "incw", nullptr},
    {"1111111WXX001XXX", Op::Dec, forms_detail::D::Rm, 0, "decb", "decw"},
    {"01001XXX", Op::Dec, forms_detail::D::RegWord, 0, "decw", nullptr},
    {"11101011", Op::Jmp, forms_detail::D::Rel8, 0, "jmp", nullptr},
    {"11101001", Op::Jmp, forms_detail::D::Rel16, 0, "jmp", nullptr},
    {"11111111XX100XXX", Op::Jmp, forms_detail::D::RmWord, 0, "jmp", nullptr},
    {"11101000", Op::Call, forms_detail::D::Rel16, 0, "call", nullptr},
    {"11111111XX010XXX", Op::Call, forms_detail::D::RmWord, 0, "call", nullptr},
    {"11000011", Op::Ret, forms_detail::D::None, 0, "ret", nullptr},
    {"11000010", Op::RetN, forms_detail::D::Imm16, 0, "retn", nullptr},
    {"01110100", Op::Jcc, forms_detail::D::Rel8, 0, "je", nullptr},
    {"01111100", Op::Jcc, forms_detail::D::Rel8, 0, "jl", nullptr},
    {"01111110", Op::Jcc, forms_detail::D::Rel8, 0, "jng", nullptr},
    {"01110010", Op::Jcc, forms_detail::D::Rel8, 0, "jb", nullptr},
    {"01110110", Op::Jcc, forms_detail::D::Rel8, 0, "jna", nullptr},
    {"01111010", Op::Jcc, forms_detail::D::Rel8, 0, "jp", nullptr},
    {"01110000", Op::Jcc, forms_detail::D::Rel8, 0, "jo", nullptr},
    {"01111000", Op::Jcc, forms_detail::D::Rel8, 0, "js", nullptr},
    {"01110101", Op::Jcc, forms_detail::D::Rel8, 0, "jne", nullptr},
    {"01111101", Op::Jcc, forms_detail::D::Rel8, 0, "jnl", nullptr},
    {"01111111", Op::Jcc, forms_detail::D::Rel8, 0, "jg", nullptr},
    {"01110011", Op::Jcc, forms_detail::D::Rel8, 0, "jnb", nullptr},
    {"01110111", Op::Jcc, forms_detail::D::Rel8, 0, "ja", nullptr},
    {"01111011", Op::Jcc, forms_detail::D::Rel8, 0, "jnp", nullptr},
    {"01110001", Op::Jcc, forms_detail::D::Rel8, 0, "jno", nullptr},
    {"01111001", Op::Jcc, forms_detail::D::Rel8, 0, "jns", nullptr},
    {"11100010", Op::Loop, forms_detail::D::Rel8, 0, "loop", nullptr},
    {"11100001", Op::Loope, forms_detail::D::Rel8, 0, "loopz", nullptr},
    {"11100000", Op::Loopne, forms_detail::D::Rel8, 0, "loopnz", nullptr},
    {"11100011", Op::Jcxz, forms_detail::D::Rel8, 0, "jcxz", nullptr},
    {"1111011WXX100XXX", Op::Mul, forms_detail::D::Rm, 0, "mulb", "mulw"},
    {"1111011WXX101XXX", Op::Imul, forms_detail::D::Rm, 0, "imulb", "imulw"},
    {"1111011WXX110XXX", Op::Div, forms_detail::D::Rm, 0, "divb", "divw"},
    {"1111011WXX111XXX", Op::Idiv, forms_detail::D::Rm, 0, "idivb", "idivw"},
    {"10011000", Op::Cbw, forms_detail::D::None, 0, "cbw", nullptr},
    {"10011001", Op::Cwd, forms_detail::D::None, 0, "cwd", nullptr},
    {"00110111", Op::Aaa, forms_detail::D::None, 0, "aaa", nullptr},
    {"1111011WXX011XXX", Op::Neg, forms_detail::D::Rm, 0, "negb", "negw"},
    {"1111011WXX010XXX", Op::Not, forms_detail::D::Rm, 0, "notb", "notw"},
    {"1101000WXX000XXX", Op::Shift1, forms_detail::D::Rm, 0, "rolb", "rolw"},
    {"1101000WXX001XXX", Op::Shift1, forms_detail::D::Rm, 1, "rorb", "rorw"},
    {"1101000WXX010XXX", Op::Shift1, forms_detail::D::Rm, 2, "rclb", "rclw"},
    {"1101000WXX011XXX", Op::Shift1, forms_detail::D::Rm, 3, "rcrb", "rcrw"},
    {"1101000WXX100XXX", Op::Shift1, forms_detail::D::Rm, 4, "shlb", "shlw"},
    {"1101000WXX101XXX", Op::Shift1, forms_detail::D::Rm, 5, "shrb", "shrw"},
    {"1101000WXX110XXX", Op::Shift1, forms_detail::D::Rm, 4, "salb", "salw"},
    {"1101000WXX111XXX", Op::Shift1, forms_detail::D::Rm, 7, "sarb", "sarw"},
    {"1101001WXX000XXX", Op::ShiftCl, forms_detail::D::Rm, 0, "rolcb", "rolcw"},
    {"1101001WXX001XXX", Op::ShiftCl, forms_detail::D::Rm, 1, "rorcb", "rorcw"},
    {"1101001WXX010XXX", Op::ShiftCl, forms_detail::D::Rm, 2, "rclcb", "rclcw"},
    {"1101001WXX011XXX", Op::ShiftCl, forms_detail::D::Rm, 3, "rcrcb", "rcrcw"},
    {"1101001WXX100XXX", Op::ShiftCl, forms_detail::D::Rm, 4, "shlcb", "shlcw"},
    {"1101001WXX101XXX", Op::ShiftCl, forms_detail::D::Rm, 5, "shrcb", "shrcw"},
    {"1101001WXX110XXX", Op::ShiftCl, forms_detail::D::Rm, 4, "salcb", "salcw"},
    {"1101001WXX111XXX", Op::ShiftCl, forms_detail::D::Rm, 7, "sarcb", "sarcw"},
    {"11001101", Op::Int, forms_detail::D::Imm8, 0, "int", nullptr},
    {"1110010W", Op::In, forms_detail::D::Imm8, 0, "inb", "inw"},
    {"1110110W", Op::In, forms_detail::D::PortDx, 0, "inb", "inw"},
    {"1110011W", Op::Out, forms_detail::D::Imm8, 0, "outb", "outw"},
    {"1110111W", Op::Out, forms_detail::D::PortDx, 0, "outb", "outw"},
    {"11111100", Op::Cld, forms_detail::D::None, 0, "cld", nullptr},
    {"11111010", Op::Cli, forms_detail::D::None, 0, "cli", nullptr},
    {"11110101", Op::Cmc, forms_detail::D::None, 0, "cmc", nullptr},
    {"11111000", Op::Clc, forms_detail::D::None, 0, "clc", nullptr},
    {"11111001", Op::Stc, forms_detail::D::None, 0, "stc", nullptr},
    {"11111101", Op::Std, forms_detail::D::None, 0, "std", nullptr},
    {"11111011", Op::Sti, forms_detail::D::None, 0, "sti", nullptr},
};

// First bytes of instructions the assembler also builds that the rows above do not hold
// (90h, NOP, the model runs as XCHG AX, AX).
struct AssemblerOpcode {
  std::uint8_t Code;
  const char* Mnemonic;
};

// clang-format off
inline constexpr AssemblerOpcode AssemblerOpcodes[] = {
    {0x27, "daa"},   {0x2F, "das"},   {0x3F, "aas"},   {0xD4, "aam"},   {0xD5, "aad"},
    {0xF3, "rep"},   {0xF2, "repne"}, {0xF0, "lock"},  {0xF4, "hlt"},   {0x90, "nop"},
    {0xCC, "int3"},  {0xCE, "into"},  {0xC5, "lds"},   {0xC4, "les"},
    {0xA4, "movsb"}, {0xA5, "movsw"}, {0xAC, "lodsb"}, {0xAD, "lodsw"}, {0xAA, "stosb"},
    {0xAB, "stosw"}, {0xA6, "cmpsb"}, {0xA7, "cmpsw"}, {0xAE, "scasb"}, {0xAF, "scasw"},
};
// clang-format on

// How the assembler encodes a row: its first byte with every free bit clear, the size bit
// of that byte (0 without one) and the reg field (bits 5-3) of its second byte (-1 when the
// row has none).
struct Encoding {
  int First = -1;  // -1: no row, or more than one
  unsigned SizeBit = 0;
  int Reg = -1;
};

// The encoding of the one row with this byte mnemonic and decoder.
constexpr Encoding EncodingOf(std::string_view mnemonic, Decoder dec) {
  Encoding e;
  int rows = 0;
  for (const PatternRow& row : PatternTable) {
    if (row.Dec != dec || mnemonic != row.Mnemonic) continue;
    ++rows;
    e.First = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (row.Pattern[i] == '1') e.First |= 1 << (7 - i);
      if (row.Pattern[i] == 'W') e.SizeBit = 1u << (7 - i);
    }
    if (row.Pattern[8] != '\0' && row.Pattern[10] != 'X')
      e.Reg = (row.Pattern[10] - '0') << 2 | (row.Pattern[11] - '0') << 1 | (row.Pattern[12] - '0');
  }
  return rows == 1 ? e : Encoding{};
}

// Calls visit(key, sizeBitSet, hasSizeBit) for every two-byte key the row covers. A row of
// eight characters leaves the whole second byte free. Returns false for a malformed
// pattern (length other than 8 or 16).
template <class Visit>
constexpr bool ForEachKey(const PatternRow& row, Visit&& visit) {
  unsigned length = 0;
  while (row.Pattern[length] != '\0') ++length;
  if (length != 8 && length != 16) return false;
  unsigned base = 0;
  unsigned free[16] = {};
  unsigned freeCount = 0;
  int wBit = -1;
  for (unsigned i = 0; i < length; ++i) {
    const unsigned bit = i < 8 ? 7 - i : 15 - (i - 8);
    switch (row.Pattern[i]) {
      case '1': base |= 1u << bit; break;
      case '0': break;
      // clang-format off
      case 'W': wBit = static_cast<int>(bit); free[freeCount++] = bit; break;
      // clang-format on
      default: free[freeCount++] = bit; break;
    }
  }
  if (length == 8)
    for (unsigned bit = 8; bit < 16; ++bit) free[freeCount++] = bit;
  for (unsigned combo = 0; combo < (1u << freeCount); ++combo) {
    unsigned key = base;
    for (unsigned k = 0; k < freeCount; ++k)
      if ((combo >> k) & 1) key |= 1u << free[k];
    visit(key, wBit >= 0 && ((key >> wBit) & 1) != 0, wBit >= 0);
  }
  return true;
}

}  // namespace cpu8086
