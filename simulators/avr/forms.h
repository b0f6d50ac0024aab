// The AVR instruction set as the two AVR models execute it, written down once as data:
// one form per instruction class with its encoding pattern and mask, its cycles (taken /
// skipping variants add theirs in the handler), and the kind the core reports to the
// host's hook. The decoder table (one entry per 16-bit instruction word) is built from it,
// and each handler of AvrCore::Step ends its instruction with the cycles and kind of its
// form (AvrCore::Done).
#pragma once

#include <cstdint>

namespace avr {

enum class Op : std::uint8_t {
  Unknown,
  Nop, Sleep, Wdr,
  Add, Adc, Sub, Sbc, Subi, Sbci, Cp, Cpc, Cpi, And, Eor, Or, Andi, Ori, Adiw, Sbiw,
  Com, Neg, Swap, Inc, Dec, Asr, Lsr, Ror, Ldi, Mov, Bset, Bclr, Bld, Bst, Cbi, Sbi, Mul,
  Rjmp, Ijmp, Rcall, Icall, Ret, Reti, Brbs, Brbc, Cpse, Sbrc, Sbrs, Sbic, Sbis,
  LdX, LdXInc, LdXDec, LdYInc, LdYDec, LdZInc, LdZDec, LddY, LddZ, Lds,
  StX, StXInc, StXDec, StYInc, StYDec, StZInc, StZDec, StdY, StdZ, Sts,
  Lpm, Push, Pop, In, Out,
  Count
};

struct Form {
  std::uint16_t Pattern;
  std::uint16_t Mask;
  Op Operation;
  std::uint8_t Words;   // 2 for LDS and STS
  std::uint8_t Cycles;  // base cycles
  std::uint8_t Kind;    // cpu::InstructionKind
  const char* Name;
};

// Kinds as the host receives them (cpu::InstructionKind).
inline constexpr std::uint8_t KPlain = 0, KCall = 1, KReturn = 3, KReturnI = 4, KJump = 5;

// clang-format off
inline constexpr Form Forms[] = {
  {0x0000, 0xFFFF, Op::Nop,    1, 1, KPlain,   "NOP"},
  {0x9588, 0xFFEF, Op::Sleep,  1, 1, KPlain,   "SLEEP"},
  {0x95A8, 0xFFEF, Op::Wdr,    1, 1, KPlain,   "WDR"},
  {0x0C00, 0xFC00, Op::Add,    1, 1, KPlain,   "ADD"},
  {0x1C00, 0xFC00, Op::Adc,    1, 1, KPlain,   "ADC"},
  {0x1800, 0xFC00, Op::Sub,    1, 1, KPlain,   "SUB"},
  {0x0800, 0xFC00, Op::Sbc,    1, 1, KPlain,   "SBC"},
  {0x5000, 0xF000, Op::Subi,   1, 1, KPlain,   "SUBI"},
  {0x4000, 0xF000, Op::Sbci,   1, 1, KPlain,   "SBCI"},
  {0x1400, 0xFC00, Op::Cp,     1, 1, KPlain,   "CP"},
  {0x0400, 0xFC00, Op::Cpc,    1, 1, KPlain,   "CPC"},
  {0x3000, 0xF000, Op::Cpi,    1, 1, KPlain,   "CPI"},
  {0x2000, 0xFC00, Op::And,    1, 1, KPlain,   "AND"},
  {0x2400, 0xFC00, Op::Eor,    1, 1, KPlain,   "EOR"},
  {0x2800, 0xFC00, Op::Or,     1, 1, KPlain,   "OR"},
  {0x7000, 0xF000, Op::Andi,   1, 1, KPlain,   "ANDI"},
  {0x6000, 0xF000, Op::Ori,    1, 1, KPlain,   "ORI"},
  {0x9600, 0xFF00, Op::Adiw,   1, 2, KPlain,   "ADIW"},
  {0x9700, 0xFF00, Op::Sbiw,   1, 2, KPlain,   "SBIW"},
  {0x9400, 0xFE0F, Op::Com,    1, 1, KPlain,   "COM"},
  {0x9401, 0xFE0F, Op::Neg,    1, 1, KPlain,   "NEG"},
  {0x9402, 0xFE0F, Op::Swap,   1, 1, KPlain,   "SWAP"},
  {0x9403, 0xFE0F, Op::Inc,    1, 1, KPlain,   "INC"},
  {0x940A, 0xFE0F, Op::Dec,    1, 1, KPlain,   "DEC"},
  {0x9405, 0xFE0F, Op::Asr,    1, 1, KPlain,   "ASR"},
  {0x9406, 0xFE0F, Op::Lsr,    1, 1, KPlain,   "LSR"},
  {0x9407, 0xFE0F, Op::Ror,    1, 1, KPlain,   "ROR"},
  {0xE000, 0xF000, Op::Ldi,    1, 1, KPlain,   "LDI"},
  {0x2C00, 0xFC00, Op::Mov,    1, 1, KPlain,   "MOV"},
  {0x9408, 0xFF8F, Op::Bset,   1, 1, KPlain,   "BSET"},
  {0x9488, 0xFF8F, Op::Bclr,   1, 1, KPlain,   "BCLR"},
  {0xF800, 0xFE00, Op::Bld,    1, 1, KPlain,   "BLD"},
  {0xFA00, 0xFE00, Op::Bst,    1, 1, KPlain,   "BST"},
  {0x9800, 0xFF00, Op::Cbi,    1, 2, KPlain,   "CBI"},
  {0x9A00, 0xFF00, Op::Sbi,    1, 2, KPlain,   "SBI"},
  {0x9C00, 0xFC00, Op::Mul,    1, 2, KPlain,   "MUL"},
  {0xC000, 0xF000, Op::Rjmp,   1, 2, KJump,    "RJMP"},
  {0x9409, 0xFF0F, Op::Ijmp,   1, 2, KJump,    "IJMP"},
  {0xD000, 0xF000, Op::Rcall,  1, 3, KCall,    "RCALL"},
  {0x9509, 0xFF0F, Op::Icall,  1, 3, KCall,    "ICALL"},
  {0x9508, 0xFF9F, Op::Ret,    1, 4, KReturn,  "RET"},
  {0x9518, 0xFF9F, Op::Reti,   1, 4, KReturnI, "RETI"},
  {0xF000, 0xFC00, Op::Brbs,   1, 1, KJump,    "BRBS"},
  {0xF400, 0xFC00, Op::Brbc,   1, 1, KJump,    "BRBC"},
  {0x1000, 0xFC00, Op::Cpse,   1, 1, KJump,    "CPSE"},
  {0xFC00, 0xFE00, Op::Sbrc,   1, 2, KJump,    "SBRC"},
  {0xFE00, 0xFE00, Op::Sbrs,   1, 2, KJump,    "SBRS"},
  {0x9900, 0xFF00, Op::Sbic,   1, 2, KJump,    "SBIC"},
  {0x9B00, 0xFF00, Op::Sbis,   1, 2, KJump,    "SBIS"},
  {0x900C, 0xFE0F, Op::LdX,    1, 2, KPlain,   "LD X"},
  {0x900D, 0xFE0F, Op::LdXInc, 1, 2, KPlain,   "LD X+"},
  {0x900E, 0xFE0F, Op::LdXDec, 1, 2, KPlain,   "LD -X"},
  {0x9009, 0xFE0F, Op::LdYInc, 1, 2, KPlain,   "LD Y+"},
  {0x900A, 0xFE0F, Op::LdYDec, 1, 2, KPlain,   "LD -Y"},
  {0x9001, 0xFE0F, Op::LdZInc, 1, 2, KPlain,   "LD Z+"},
  {0x9002, 0xFE0F, Op::LdZDec, 1, 2, KPlain,   "LD -Z"},
  {0x8008, 0xD208, Op::LddY,   1, 2, KPlain,   "LDD Y"},
  {0x8000, 0xD208, Op::LddZ,   1, 2, KPlain,   "LDD Z"},
  {0x9000, 0xFE0F, Op::Lds,    2, 3, KPlain,   "LDS"},
  {0x920C, 0xFE0F, Op::StX,    1, 2, KPlain,   "ST X"},
  {0x920D, 0xFE0F, Op::StXInc, 1, 2, KPlain,   "ST X+"},
  {0x920E, 0xFE0F, Op::StXDec, 1, 2, KPlain,   "ST -X"},
  {0x9209, 0xFE0F, Op::StYInc, 1, 2, KPlain,   "ST Y+"},
  {0x920A, 0xFE0F, Op::StYDec, 1, 2, KPlain,   "ST -Y"},
  {0x9201, 0xFE0F, Op::StZInc, 1, 2, KPlain,   "ST Z+"},
  {0x9202, 0xFE0F, Op::StZDec, 1, 2, KPlain,   "ST -Z"},
  {0x8208, 0xD208, Op::StdY,   1, 2, KPlain,   "STD Y"},
  {0x8200, 0xD208, Op::StdZ,   1, 2, KPlain,   "STD Z"},
  {0x9200, 0xFE0F, Op::Sts,    2, 3, KPlain,   "STS"},
  {0x95C8, 0xFFEF, Op::Lpm,    1, 1, KPlain,   "LPM"},
  {0x920F, 0xFE0F, Op::Push,   1, 2, KPlain,   "PUSH"},
  {0x900F, 0xFE0F, Op::Pop,    1, 2, KPlain,   "POP"},
  {0xB000, 0xF800, Op::In,     1, 1, KPlain,   "IN"},
  {0xB800, 0xF800, Op::Out,    1, 1, KPlain,   "OUT"},
};
// clang-format on

// The form of every operation, indexed by Op (Unknown has none).
const Form* FormOf(Op op);

// The operation of every 16-bit instruction word (65536 entries); words no form matches
// are Op::Unknown.
const Op* DecodeTable();

}  // namespace avr
