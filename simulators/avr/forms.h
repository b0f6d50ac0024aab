// The AVR instruction set as the two AVR models execute it, written down once as data:
// one form per instruction class with its encoding pattern and mask, its cycles (taken /
// skipping variants add theirs in the handler), the kind the core reports to the host's
// hook, and where its operands lie in the instruction. The decoder table (one entry per
// 16-bit instruction word) is built from it; each handler of Core::Step reads its
// operands through the layouts and ends its instruction with the cycles and kind of its
// form (Core::Done); the assembler back end places operands through the same layouts
// and the disassembler reads them back; the assembler's grammar takes its opcodes from the
// forms by their names.
#pragma once

#include <cstdint>

namespace avr {

enum class Op : std::uint8_t {
  Unknown,
  // clang-format off
  Nop, Sleep, Wdr,
  Add, Adc, Sub, Sbc, Subi, Sbci, Cp, Cpc, Cpi, And, Eor, Or, Andi, Ori, Adiw, Sbiw,
  Com, Neg, Swap, Inc, Dec, Asr, Lsr, Ror, Ldi, Mov, Bset, Bclr, Bld, Bst, Cbi, Sbi, Mul,
  Rjmp, Ijmp, Rcall, Icall, Ret, Reti, Brbs, Brbc, Cpse, Sbrc, Sbrs, Sbic, Sbis,
  LdX, LdXInc, LdXDec, LdYInc, LdYDec, LdZInc, LdZDec, LddY, LddZ, Lds,
  StX, StXInc, StXDec, StYInc, StYDec, StZInc, StZDec, StdY, StdZ, Sts,
  Lpm, Push, Pop, In, Out,
  // clang-format on
  Count
};

// The operand fields of the instruction set. An instruction is read as one 32-bit value:
// its first word in bits 0..15 and, for LDS and STS, the second word in bits 16..31.
enum class Field : std::uint8_t {
  None,
  Rd,         // r0..r31, bits 4..8
  Rr,         // r0..r31, bits 0..3 and 9
  RdHigh,     // r16..r31, bits 4..7
  RdPair,     // r24, r26, r28, r30, bits 4..5
  Imm8,       // K, bits 0..3 and 8..11
  Imm6,       // K of ADIW and SBIW, bits 0..3 and 6..7
  Io5,        // I/O address 0..31 of the bit instructions, bits 3..7
  Io6,        // I/O address 0..63 of IN and OUT, bits 0..3 and 9..10
  Bit,        // bit number, bits 0..2
  SregBit,    // status bit of BSET and BCLR, bits 4..6
  Branch7,    // signed displacement in words, bits 3..9
  Jump12,     // signed displacement in words, bits 0..11
  Disp6,      // q of LDD and STD, bits 0..2, 10..11 and 13
  Address16,  // the second word
  Pointer,    // X, X+, -X, Y+, ... : written in the form's name, no bits of its own
  Count
};

// Where a field lies: up to three runs of bits, the value's low bits in the first run.
// The value is Base + Step * (the bits gathered); a signed field is sign-extended.
struct BitRun {
  std::uint8_t Width = 0;
  std::uint8_t Position = 0;
};
struct Layout {
  BitRun Runs[3] = {};
  std::uint8_t Base = 0;
  std::uint8_t Step = 1;
  bool Signed = false;

  constexpr unsigned RunCount() const { return Runs[2].Width ? 3 : Runs[1].Width ? 2 : Runs[0].Width ? 1 : 0; }
  constexpr unsigned Width() const { return unsigned{Runs[0].Width} + Runs[1].Width + Runs[2].Width; }
};

// clang-format off
inline constexpr Layout Layouts[static_cast<unsigned>(Field::Count)] = {
  /* None      */ {},
  /* Rd        */ {{{5, 4}}},
  /* Rr        */ {{{4, 0}, {1, 9}}},
  /* RdHigh    */ {{{4, 4}}, 16},
  /* RdPair    */ {{{2, 4}}, 24, 2},
  /* Imm8      */ {{{4, 0}, {4, 8}}},
  /* Imm6      */ {{{4, 0}, {2, 6}}},
  /* Io5       */ {{{5, 3}}},
  /* Io6       */ {{{4, 0}, {2, 9}}},
  /* Bit       */ {{{3, 0}}},
  /* SregBit   */ {{{3, 4}}},
  /* Branch7   */ {{{7, 3}}, 0, 1, true},
  /* Jump12    */ {{{12, 0}}, 0, 1, true},
  /* Disp6     */ {{{3, 0}, {2, 10}, {1, 13}}},
  /* Address16 */ {{{16, 16}}},
  /* Pointer   */ {},
};
// clang-format on

constexpr const Layout& LayoutOf(Field f) { return Layouts[static_cast<unsigned>(f)]; }

// The value of field f in an instruction.
template <Field F>
constexpr unsigned Get(std::uint32_t instruction) {
  constexpr Layout l = LayoutOf(F);
  unsigned v = 0, shift = 0;
  for (const BitRun& r : l.Runs) {
    // One shift and one mask per run: the run moved straight to its place in the value.
    const std::uint32_t mask = ((1u << r.Width) - 1) << shift;
    v |= (r.Position >= shift ? instruction >> (r.Position - shift) : instruction << (shift - r.Position)) & mask;
    shift += r.Width;
  }
  if constexpr (l.Signed) return static_cast<unsigned>(static_cast<int>(v << (32 - l.Width())) >> (32 - l.Width()));
  return l.Base + l.Step * v;
}

// The bits of field f holding value (outside bits of the field's width are dropped).
constexpr std::uint32_t Put(Field f, unsigned value) {
  const Layout& l = LayoutOf(f);
  const unsigned v = (value - l.Base) / l.Step;
  std::uint32_t bits = 0;
  unsigned shift = 0;
  for (const BitRun& r : l.Runs) {
    bits |= ((v >> shift) & ((1u << r.Width) - 1)) << r.Position;
    shift += r.Width;
  }
  return bits;
}

struct Form {
  std::uint16_t Pattern;
  std::uint16_t Mask;
  Op Operation;
  std::uint8_t Words;   // 2 for LDS and STS
  std::uint8_t Cycles;  // base cycles
  std::uint8_t Kind;    // cpu::InstructionKind
  const char* Name;
  Field Operands[2] = {};  // in the order the assembler writes them
};

// Kinds as the host receives them (cpu::InstructionKind).
inline constexpr std::uint8_t KPlain = 0, KCall = 1, KReturn = 3, KReturnI = 4, KJump = 5;

using F = Field;
// clang-format off
inline constexpr Form Forms[] = {
  {0x0000, 0xFFFF, Op::Nop,    1, 1, KPlain,   "NOP"},
  {0x9588, 0xFFEF, Op::Sleep,  1, 1, KPlain,   "SLEEP"},
  {0x95A8, 0xFFEF, Op::Wdr,    1, 1, KPlain,   "WDR"},
  {0x0C00, 0xFC00, Op::Add,    1, 1, KPlain,   "ADD",       {F::Rd, F::Rr}},
  {0x1C00, 0xFC00, Op::Adc,    1, 1, KPlain,   "ADC",       {F::Rd, F::Rr}},
  {0x1800, 0xFC00, Op::Sub,    1, 1, KPlain,   "SUB",       {F::Rd, F::Rr}},
  {0x0800, 0xFC00, Op::Sbc,    1, 1, KPlain,   "SBC",       {F::Rd, F::Rr}},
  {0x5000, 0xF000, Op::Subi,   1, 1, KPlain,   "SUBI",      {F::RdHigh, F::Imm8}},
  {0x4000, 0xF000, Op::Sbci,   1, 1, KPlain,   "SBCI",      {F::RdHigh, F::Imm8}},
  {0x1400, 0xFC00, Op::Cp,     1, 1, KPlain,   "CP",        {F::Rd, F::Rr}},
  {0x0400, 0xFC00, Op::Cpc,    1, 1, KPlain,   "CPC",       {F::Rd, F::Rr}},
  {0x3000, 0xF000, Op::Cpi,    1, 1, KPlain,   "CPI",       {F::RdHigh, F::Imm8}},
  {0x2000, 0xFC00, Op::And,    1, 1, KPlain,   "AND",       {F::Rd, F::Rr}},
  {0x2400, 0xFC00, Op::Eor,    1, 1, KPlain,   "EOR",       {F::Rd, F::Rr}},
  {0x2800, 0xFC00, Op::Or,     1, 1, KPlain,   "OR",        {F::Rd, F::Rr}},
  {0x7000, 0xF000, Op::Andi,   1, 1, KPlain,   "ANDI",      {F::RdHigh, F::Imm8}},
  {0x6000, 0xF000, Op::Ori,    1, 1, KPlain,   "ORI",       {F::RdHigh, F::Imm8}},
  {0x9600, 0xFF00, Op::Adiw,   1, 2, KPlain,   "ADIW",      {F::RdPair, F::Imm6}},
  {0x9700, 0xFF00, Op::Sbiw,   1, 2, KPlain,   "SBIW",      {F::RdPair, F::Imm6}},
  {0x9400, 0xFE0F, Op::Com,    1, 1, KPlain,   "COM",       {F::Rd}},
  {0x9401, 0xFE0F, Op::Neg,    1, 1, KPlain,   "NEG",       {F::Rd}},
  {0x9402, 0xFE0F, Op::Swap,   1, 1, KPlain,   "SWAP",      {F::Rd}},
  {0x9403, 0xFE0F, Op::Inc,    1, 1, KPlain,   "INC",       {F::Rd}},
  {0x940A, 0xFE0F, Op::Dec,    1, 1, KPlain,   "DEC",       {F::Rd}},
  {0x9405, 0xFE0F, Op::Asr,    1, 1, KPlain,   "ASR",       {F::Rd}},
  {0x9406, 0xFE0F, Op::Lsr,    1, 1, KPlain,   "LSR",       {F::Rd}},
  {0x9407, 0xFE0F, Op::Ror,    1, 1, KPlain,   "ROR",       {F::Rd}},
  {0xE000, 0xF000, Op::Ldi,    1, 1, KPlain,   "LDI",       {F::RdHigh, F::Imm8}},
  {0x2C00, 0xFC00, Op::Mov,    1, 1, KPlain,   "MOV",       {F::Rd, F::Rr}},
  {0x9408, 0xFF8F, Op::Bset,   1, 1, KPlain,   "BSET",      {F::SregBit}},
  {0x9488, 0xFF8F, Op::Bclr,   1, 1, KPlain,   "BCLR",      {F::SregBit}},
  {0xF800, 0xFE00, Op::Bld,    1, 1, KPlain,   "BLD",       {F::Rd, F::Bit}},
  {0xFA00, 0xFE00, Op::Bst,    1, 1, KPlain,   "BST",       {F::Rd, F::Bit}},
  {0x9800, 0xFF00, Op::Cbi,    1, 2, KPlain,   "CBI",       {F::Io5, F::Bit}},
  {0x9A00, 0xFF00, Op::Sbi,    1, 2, KPlain,   "SBI",       {F::Io5, F::Bit}},
  {0x9C00, 0xFC00, Op::Mul,    1, 2, KPlain,   "MUL",       {F::Rd, F::Rr}},
  {0xC000, 0xF000, Op::Rjmp,   1, 2, KJump,    "RJMP",      {F::Jump12}},
  {0x9409, 0xFF0F, Op::Ijmp,   1, 2, KJump,    "IJMP"},
  {0xD000, 0xF000, Op::Rcall,  1, 3, KCall,    "RCALL",     {F::Jump12}},
  {0x9509, 0xFF0F, Op::Icall,  1, 3, KCall,    "ICALL"},
  {0x9508, 0xFF9F, Op::Ret,    1, 4, KReturn,  "RET"},
  {0x9518, 0xFF9F, Op::Reti,   1, 4, KReturnI, "RETI"},
  {0xF000, 0xFC00, Op::Brbs,   1, 1, KJump,    "BRBS",      {F::Bit, F::Branch7}},
  {0xF400, 0xFC00, Op::Brbc,   1, 1, KJump,    "BRBC",      {F::Bit, F::Branch7}},
  {0x1000, 0xFC00, Op::Cpse,   1, 1, KJump,    "CPSE",      {F::Rd, F::Rr}},
  {0xFC00, 0xFE00, Op::Sbrc,   1, 2, KJump,    "SBRC",      {F::Rd, F::Bit}},
  {0xFE00, 0xFE00, Op::Sbrs,   1, 2, KJump,    "SBRS",      {F::Rd, F::Bit}},
  {0x9900, 0xFF00, Op::Sbic,   1, 2, KJump,    "SBIC",      {F::Io5, F::Bit}},
  {0x9B00, 0xFF00, Op::Sbis,   1, 2, KJump,    "SBIS",      {F::Io5, F::Bit}},
  {0x900C, 0xFE0F, Op::LdX,    1, 2, KPlain,   "LD X",      {F::Rd, F::Pointer}},
  {0x900D, 0xFE0F, Op::LdXInc, 1, 2, KPlain,   "LD X+",     {F::Rd, F::Pointer}},
  {0x900E, 0xFE0F, Op::LdXDec, 1, 2, KPlain,   "LD -X",     {F::Rd, F::Pointer}},
  {0x9009, 0xFE0F, Op::LdYInc, 1, 2, KPlain,   "LD Y+",     {F::Rd, F::Pointer}},
  {0x900A, 0xFE0F, Op::LdYDec, 1, 2, KPlain,   "LD -Y",     {F::Rd, F::Pointer}},
  {0x9001, 0xFE0F, Op::LdZInc, 1, 2, KPlain,   "LD Z+",     {F::Rd, F::Pointer}},
  {0x9002, 0xFE0F, Op::LdZDec, 1, 2, KPlain,   "LD -Z",     {F::Rd, F::Pointer}},
  {0x8008, 0xD208, Op::LddY,   1, 2, KPlain,   "LDD Y",     {F::Rd, F::Disp6}},
  {0x8000, 0xD208, Op::LddZ,   1, 2, KPlain,   "LDD Z",     {F::Rd, F::Disp6}},
  {0x9000, 0xFE0F, Op::Lds,    2, 3, KPlain,   "LDS",       {F::Rd, F::Address16}},
  {0x920C, 0xFE0F, Op::StX,    1, 2, KPlain,   "ST X",      {F::Pointer, F::Rd}},
  {0x920D, 0xFE0F, Op::StXInc, 1, 2, KPlain,   "ST X+",     {F::Pointer, F::Rd}},
  {0x920E, 0xFE0F, Op::StXDec, 1, 2, KPlain,   "ST -X",     {F::Pointer, F::Rd}},
  {0x9209, 0xFE0F, Op::StYInc, 1, 2, KPlain,   "ST Y+",     {F::Pointer, F::Rd}},
  {0x920A, 0xFE0F, Op::StYDec, 1, 2, KPlain,   "ST -Y",     {F::Pointer, F::Rd}},
  {0x9201, 0xFE0F, Op::StZInc, 1, 2, KPlain,   "ST Z+",     {F::Pointer, F::Rd}},
  {0x9202, 0xFE0F, Op::StZDec, 1, 2, KPlain,   "ST -Z",     {F::Pointer, F::Rd}},
  {0x8208, 0xD208, Op::StdY,   1, 2, KPlain,   "STD Y",     {F::Disp6, F::Rd}},
  {0x8200, 0xD208, Op::StdZ,   1, 2, KPlain,   "STD Z",     {F::Disp6, F::Rd}},
  {0x9200, 0xFE0F, Op::Sts,    2, 3, KPlain,   "STS",       {F::Address16, F::Rd}},
  {0x95C8, 0xFFEF, Op::Lpm,    1, 1, KPlain,   "LPM"},
  {0x920F, 0xFE0F, Op::Push,   1, 2, KPlain,   "PUSH",      {F::Rd}},
  {0x900F, 0xFE0F, Op::Pop,    1, 2, KPlain,   "POP",       {F::Rd}},
  {0xB000, 0xF800, Op::In,     1, 1, KPlain,   "IN",        {F::Rd, F::Io6}},
  {0xB800, 0xF800, Op::Out,    1, 1, KPlain,   "OUT",       {F::Io6, F::Rd}},
};
// clang-format on

// Every field a form names has its bits inside the form's free bits (or the second word).
constexpr bool FieldsFitForms() {
  for (const Form& f : Forms) {
    std::uint32_t used = 0;
    for (Field o : f.Operands) {
      const std::uint32_t bits = Put(o, LayoutOf(o).Base + LayoutOf(o).Step * 0xFFFFu);  // all its bits
      if ((bits & used) != 0 || (bits & 0xFFFF & f.Mask) != 0 || ((bits >> 16) != 0 && f.Words != 2)) return false;
      used |= bits;
    }
  }
  return true;
}
static_assert(FieldsFitForms(), "operand fields overlap each other or a form's fixed bits");

// The form of every operation, indexed by Op (Unknown has none).
const Form* FormOf(Op op);

// The operation of every 16-bit instruction word (65536 entries); words no form matches
// are Op::Unknown. Built by the first call of DecodeTable (every core state makes one),
// the array itself at a fixed address so that the core's dispatch needs no register for
// it.
extern Op DecodedOperations[65536];
const Op* DecodeTable();

}  // namespace avr
