#include "simulators/Cpu8086/decoder.h"

#include <mutex>
#include <stdexcept>

namespace cpu8086 {

Entry DispatchTable[65536];

namespace {
using D = Decoder;
}  // namespace

// Operations of rows with a "W" are byte or word by that bit; the table names the
// operation once and the width comes from the bit.
const PatternRow PatternTable[PatternCount] = {
    {"1100011WXX000XXX", Op::Mov, D::RmImm, 0},
    {"100010XW", Op::Mov, D::RmRegDir, 0},
    {"1011WXXX", Op::Mov, D::RegImm, 0},
    {"101000XW", Op::Mov, D::AccMem, 0},
    {"11111111XX110XXX", Op::Push, D::RmWord, 0},
    {"01010XXX", Op::Push, D::RegWord, 0},
    {"10001111XX000XXX", Op::Pop, D::RmWord, 0},
    {"01011XXX", Op::Pop, D::RegWord, 0},
    {"1000011W", Op::Xchg, D::RmReg, 0},
    {"10010XXX", Op::Xchg, D::XchgAcc, 0},
    {"11010111", Op::Xlat, D::None, 0},
    {"10001101", Op::Lea, D::Lea, 0},
    {"10011111", Op::Lahf, D::None, 0},
    {"10011110", Op::Sahf, D::None, 0},
    {"10011100", Op::Pushf, D::None, 0},
    {"10011101", Op::Popf, D::None, 0},
    {"000000XW", Op::Add, D::RmRegDir, 0},
    {"100000XWXX000XXX", Op::Add, D::RmImmSigned, 0},
    {"0000010W", Op::Add, D::AccImm, 0},
    {"000100XW", Op::Adc, D::RmRegDir, 0},
    {"100000XWXX010XXX", Op::Adc, D::RmImmSigned, 0},
    {"0001010W", Op::Adc, D::AccImm, 0},
    {"001010XW", Op::Sub, D::RmRegDir, 0},
    {"100000XWXX101XXX", Op::Sub, D::RmImmSigned, 0},
    {"0010110W", Op::Sub, D::AccImm, 0},
    {"000110XW", Op::Sbb, D::RmRegDir, 0},
    {"100000XWXX011XXX", Op::Sbb, D::RmImmSigned, 0},
    {"0001110W", Op::Sbb, D::AccImm, 0},
    {"001110XW", Op::Cmp, D::RmRegDir, 0},
    {"100000XWXX111XXX", Op::Cmp, D::RmImmSigned, 0},
    {"0011110W", Op::Cmp, D::AccImm, 0},
    {"001000XW", Op::And, D::RmRegDir, 0},
    {"1000000WXX100XXX", Op::And, D::RmImm, 0},
    {"0010010W", Op::And, D::AccImm, 0},
    {"1000010W", Op::Test, D::RmReg, 0},
    {"1111011WXX000XXX", Op::Test, D::RmImm, 0},
    {"1010100W", Op::Test, D::AccImm, 0},
    {"000010XW", Op::Or, D::RmRegDir, 0},
    {"1000000WXX001XXX", Op::Or, D::RmImm, 0},
    {"0000110W", Op::Or, D::AccImm, 0},
    {"001100XW", Op::Xor, D::RmRegDir, 0},
    {"1000000WXX110XXX", Op::Xor, D::RmImm, 0},
    {"0011010W", Op::Xor, D::AccImm, 0},
    {"1111111WXX000XXX", Op::Inc, D::Rm, 0},
    {"01000XXX", Op::Inc, D::RegWord, 0},
    {"1111111WXX001XXX", Op::Dec, D::Rm, 0},
    {"01001XXX", Op::Dec, D::RegWord, 0},
    {"11101011", Op::Jmp, D::Rel8, 0},
    {"11101001", Op::Jmp, D::Rel16, 0},
    {"11111111XX100XXX", Op::Jmp, D::RmWord, 0},
    {"11101000", Op::Call, D::Rel16, 0},
    {"11111111XX010XXX", Op::Call, D::RmWord, 0},
    {"11000011", Op::Ret, D::None, 0},
    {"11000010", Op::RetN, D::Imm16, 0},
    {"01110100", Op::Jcc, D::Rel8, 0},
    {"01111100", Op::Jcc, D::Rel8, 0},
    {"01111110", Op::Jcc, D::Rel8, 0},
    {"01110010", Op::Jcc, D::Rel8, 0},
    {"01110110", Op::Jcc, D::Rel8, 0},
    {"01111010", Op::Jcc, D::Rel8, 0},
    {"01110000", Op::Jcc, D::Rel8, 0},
    {"01111000", Op::Jcc, D::Rel8, 0},
    {"01110101", Op::Jcc, D::Rel8, 0},
    {"01111101", Op::Jcc, D::Rel8, 0},
    {"01111111", Op::Jcc, D::Rel8, 0},
    {"01110011", Op::Jcc, D::Rel8, 0},
    {"01110111", Op::Jcc, D::Rel8, 0},
    {"01111011", Op::Jcc, D::Rel8, 0},
    {"01110001", Op::Jcc, D::Rel8, 0},
    {"01111001", Op::Jcc, D::Rel8, 0},
    {"11100010", Op::Loop, D::Rel8, 0},
    {"11100001", Op::Loope, D::Rel8, 0},
    {"11100000", Op::Loopne, D::Rel8, 0},
    {"11100011", Op::Jcxz, D::Rel8, 0},
    {"1111011WXX100XXX", Op::Mul, D::Rm, 0},
    {"1111011WXX101XXX", Op::Imul, D::Rm, 0},
    {"1111011WXX110XXX", Op::Div, D::Rm, 0},
    {"1111011WXX111XXX", Op::Idiv, D::Rm, 0},
    {"10011000", Op::Cbw, D::None, 0},
    {"10011001", Op::Cwd, D::None, 0},
    {"00110111", Op::Aaa, D::None, 0},
    {"1111011WXX011XXX", Op::Neg, D::Rm, 0},
    {"1111011WXX010XXX", Op::Not, D::Rm, 0},
    {"1101000WXX000XXX", Op::Shift1, D::Rm, 0},
    {"1101000WXX001XXX", Op::Shift1, D::Rm, 1},
    {"1101000WXX010XXX", Op::Shift1, D::Rm, 2},
    {"1101000WXX011XXX", Op::Shift1, D::Rm, 3},
    {"1101000WXX100XXX", Op::Shift1, D::Rm, 4},
    {"1101000WXX101XXX", Op::Shift1, D::Rm, 5},
    {"1101000WXX110XXX", Op::Shift1, D::Rm, 4},
    {"1101000WXX111XXX", Op::Shift1, D::Rm, 7},
    {"1101001WXX000XXX", Op::ShiftCl, D::Rm, 0},
    {"1101001WXX001XXX", Op::ShiftCl, D::Rm, 1},
    {"1101001WXX010XXX", Op::ShiftCl, D::Rm, 2},
    {"1101001WXX011XXX", Op::ShiftCl, D::Rm, 3},
    {"1101001WXX100XXX", Op::ShiftCl, D::Rm, 4},
    {"1101001WXX101XXX", Op::ShiftCl, D::Rm, 5},
    {"1101001WXX110XXX", Op::ShiftCl, D::Rm, 4},
    {"1101001WXX111XXX", Op::ShiftCl, D::Rm, 7},
    {"11001101", Op::Int, D::Imm8, 0},
    {"1110010W", Op::In, D::Imm8, 0},
    {"1110110W", Op::In, D::PortDx, 0},
    {"1110011W", Op::Out, D::Imm8, 0},
    {"1110111W", Op::Out, D::PortDx, 0},
    {"11111100", Op::Cld, D::None, 0},
    {"11111010", Op::Cli, D::None, 0},
    {"11110101", Op::Cmc, D::None, 0},
    {"11111000", Op::Clc, D::None, 0},
    {"11111001", Op::Stc, D::None, 0},
    {"11111101", Op::Std, D::None, 0},
    {"11111011", Op::Sti, D::None, 0},
};

namespace {

// Bit of the table index that pattern character i describes: characters 0-7 are bits
// 7-0 of the first byte, characters 8-15 bits 7-0 of the second.
unsigned IndexBit(unsigned i) { return i < 8 ? 7 - i : 15 - (i - 8) + 0; }

void Expand() {
  for (Entry& e : DispatchTable) e = {Decoder::Unknown, Op::Unknown, 0, 0};
  for (const PatternRow& row : PatternTable) {
    unsigned length = 0;
    while (row.Pattern[length] != '\0') ++length;
    if (length != 8 && length != 16) throw std::logic_error("bad instruction pattern");
    unsigned base = 0;
    unsigned free[16];
    unsigned freeCount = 0;
    int wBit = -1;
    for (unsigned i = 0; i < length; ++i) {
      const unsigned bit = IndexBit(i);
      switch (row.Pattern[i]) {
        case '1': base |= 1u << bit; break;
        case '0': break;
        case 'W': wBit = static_cast<int>(bit); free[freeCount++] = bit; break;
        default: free[freeCount++] = bit; break;
      }
    }
    if (length == 8)
      for (unsigned bit = 8; bit < 16; ++bit) free[freeCount++] = bit;
    for (unsigned combo = 0; combo < (1u << freeCount); ++combo) {
      unsigned index = base;
      for (unsigned k = 0; k < freeCount; ++k)
        if ((combo >> k) & 1) index |= 1u << free[k];
      // Rows without a W bit whose decoder takes a word (INC, DEC, XCHG, PUSH and POP of
      // a word register or operand, LEA) name the word operation.
      const bool wordOnly = row.Dec == Decoder::RegWord || row.Dec == Decoder::XchgAcc ||
                            row.Dec == Decoder::RmWord || row.Dec == Decoder::Lea;
      const bool wide = wBit >= 0 ? ((index >> wBit) & 1) != 0 : wordOnly;
      DispatchTable[index] = {row.Dec, row.Operation, static_cast<std::uint8_t>(wide), row.Shift};
    }
  }
}

std::once_flag Built;

}  // namespace

void BuildDispatchTables() { std::call_once(Built, Expand); }

unsigned InstructionLength(const std::uint8_t* b) {
  const Entry& e = DispatchTable[b[0] | (b[1] << 8)];
  auto disp = [&]() -> unsigned {
    const unsigned mod = b[1] >> 6, rm = b[1] & 7;
    if (mod == 3) return 0;
    if (mod == 0) return rm == 6 ? 2 : 0;
    return mod == 1 ? 1 : 2;
  };
  const unsigned w = e.Wide ? 2 : 1;
  switch (e.Dec) {
    case Decoder::Unknown: return 0;
    case Decoder::RmRegDir:
    case Decoder::RmReg:
    case Decoder::RmWord:
    case Decoder::Rm:
    case Decoder::Lea: return 2 + disp();
    case Decoder::RmImmSigned: return 2 + disp() + ((e.Wide && (b[0] & 2) != 0) ? 1 : w);
    case Decoder::RmImm: return 2 + disp() + w;
    case Decoder::RegImm:
    case Decoder::AccImm: return 1 + w;
    case Decoder::AccMem: return 3;
    case Decoder::XchgAcc:
    case Decoder::RegWord:
    case Decoder::PortDx:
    case Decoder::None: return 1;
    case Decoder::Rel8:
    case Decoder::Imm8: return 2;
    case Decoder::Rel16:
    case Decoder::Imm16: return 3;
  }
  return 0;
}

}  // namespace cpu8086
