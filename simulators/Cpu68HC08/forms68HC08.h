// The CPU08 instruction set as data: one form per opcode of the two opcode pages (the
// main page and the page behind the prefix 9Eh), with its operation, addressing mode,
// length, cycles and the kind the core reports to the host. The simulator specialises one
// handler per form at compile time, the disassembler prints from the same rows and the
// assembler's grammar is written from them, so every encoding is written down once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "plugin/interfaces.h"

namespace hc08 {

// What an instruction does. Reg (below) says which register an operation works on where
// the mnemonic names one (NEGA, LDX, PSHH, CBEQX, ...).
enum class Op : uint8_t {
  Undefined,
  // read-modify-write and its relatives
  // clang-format off
  Neg, Com, Lsr, Ror, Asr, Lsl, Rol, Dec, Inc, Tst, Clr,
  // accumulator and index arithmetic
  Sub, Cmp, Sbc, And, Bit, Ld, St, Eor, Adc, Ora, Add,
  // jumps, calls, branches
  Jmp, Jsr, Bsr, Branch, Brset, Brclr, Bset, Bclr, Cbeq, Dbnz, Rts, Rti, Swi,
  // the rest
  Mul, Div, Nsa, Daa, Ldhx, Sthx, Cphx, Mov, Ais, Aix, Tap, Tpa, Pul, Psh, Stop, Wait,
  Txs, Tsx, Tax, Txa, Clc, Sec, Cli, Sei, Rsp, Nop, Clrh,
  // clang-format on
};

enum class Reg : uint8_t { None, A, X, H };

// Addressing modes, each with its operand bytes after the opcode (and after the prefix).
enum class Mode : uint8_t {
  Inh,        // no operand
  Imm,        // #ii
  Imm16,      // #iiii (LDHX, CPHX)
  Dir,        // dd
  Ext,        // hhll
  Ix2,        // eeff,X
  Ix1,        // ff,X
  Ix,         // ,X
  Sp2,        // eeff,SP (prefixed)
  Sp1,        // ff,SP (prefixed)
  Rel,        // rr
  BitDir,     // n,dd (BSET, BCLR; n from the opcode)
  BitDirRel,  // n,dd,rr (BRSET, BRCLR)
  DirRel,     // dd,rr (CBEQ, DBNZ)
  ImmRel,     // #ii,rr (CBEQA, CBEQX)
  InhRel,     // rr (DBNZA, DBNZX)
  Ix1pRel,    // ff,X+,rr (CBEQ)
  IxpRel,     // ,X+,rr (CBEQ)
  Ix1Rel,     // ff,X,rr (DBNZ)
  IxRel,      // ,X,rr (DBNZ)
  Sp1Rel,     // ff,SP,rr (prefixed CBEQ, DBNZ)
  MovDD,      // dd,dd
  MovDIxp,    // dd,X+
  MovImD,     // #ii,dd
  MovIxpD,    // X+,dd
};

// Operand bytes of a mode (without opcode and prefix).
constexpr uint8_t OperandBytes(Mode m) {
  switch (m) {
    // clang-format off
    case Mode::Inh: case Mode::Ix: return 0;
    case Mode::Imm: case Mode::Dir: case Mode::Ix1: case Mode::Sp1: case Mode::Rel: case Mode::BitDir:
    case Mode::InhRel: case Mode::IxpRel: case Mode::IxRel: case Mode::MovDIxp: case Mode::MovIxpD:
      return 1;
    // clang-format on
    default: return 2;  // two bytes: a 16-bit operand, or a byte and a displacement, or two bytes
  }
}

inline constexpr uint8_t kPrefix = 0x9E;

struct Form {
  Op op = Op::Undefined;
  Mode mode = Mode::Inh;
  Reg reg = Reg::None;
  uint8_t prefix = 0;  // 9Eh for the stack-pointer forms, else 0
  uint8_t code = 0;    // the opcode (on the prefix page: the byte after 9Eh)
  uint8_t len = 1;     // bytes, prefix included
  uint8_t cycles = 0;  // as this model counts them
  uint8_t kind = cpu::KindPlain;
  uint8_t aux = 0;        // branch condition (0..19) or bit number (0..7)
  bool modelled = false;  // false: in the published set, but neither executed nor decoded here
  const char* mnemonic = nullptr;
};

// Branch conditions: 0..15 are the codes 20h..2Fh, 16..19 the signed branches 90h..93h.
enum Cond : uint8_t {
  // clang-format off
  kBra, kBrn, kBhi, kBls, kBcc, kBcs, kBne, kBeq, kBhcc, kBhcs, kBpl, kBmi, kBmc, kBms, kBil, kBih,
  kBge, kBlt, kBgt, kBle,
  // clang-format on
};

namespace detail {

struct Row {
  uint16_t at;  // page * 256 + code
  Op op;
  Mode mode;
  Reg reg;
  uint8_t cycles;
  const char* mnemonic;
  uint8_t aux = 0;
  bool modelled = true;
};

constexpr uint8_t KindOf(Op op) {
  switch (op) {
    case Op::Bsr:
    case Op::Jsr:
    // A software interrupt is one call level deeper: RTI, which returns from it, reports
    // a return, so step over and step out pair the two.
    case Op::Swi: return cpu::KindCall;
    case Op::Rts:
    case Op::Rti: return cpu::KindReturn;
    case Op::Jmp: return cpu::KindJump;
    default: return cpu::KindPlain;
  }
}

// The column of the accumulator and index operations (low nibble of A0h..FFh): operation,
// register, and whether the immediate, the store-free and the stack forms exist.
struct AluCol {
  Op op;
  Reg reg;
  const char* mnemonic;
};
inline constexpr AluCol kAlu[16] = {
    {Op::Sub, Reg::A, "SUB"},    {Op::Cmp, Reg::A, "CMP"},    {Op::Sbc, Reg::A, "SBC"}, {Op::Cmp, Reg::X, "CPX"},
    {Op::And, Reg::A, "AND"},    {Op::Bit, Reg::A, "BIT"},    {Op::Ld, Reg::A, "LDA"},  {Op::St, Reg::A, "STA"},
    {Op::Eor, Reg::A, "EOR"},    {Op::Adc, Reg::A, "ADC"},    {Op::Ora, Reg::A, "ORA"}, {Op::Add, Reg::A, "ADD"},
    {Op::Jmp, Reg::None, "JMP"}, {Op::Jsr, Reg::None, "JSR"}, {Op::Ld, Reg::X, "LDX"},  {Op::St, Reg::X, "STX"},
};

// The column of the read-modify-write operations (low nibble of 30h..7Fh and 9E60h..9E6Fh).
struct RmwCol {
  Op op;
  const char* mem;
  const char* a;
  const char* x;
};
inline constexpr RmwCol kRmw[16] = {
    // clang-format off
    {Op::Neg, "NEG", "NEGA", "NEGX"}, {}, {}, {Op::Com, "COM", "COMA", "COMX"},
    {Op::Lsr, "LSR", "LSRA", "LSRX"}, {}, {Op::Ror, "ROR", "RORA", "RORX"}, {Op::Asr, "ASR", "ASRA", "ASRX"},
    {Op::Lsl, "LSL", "LSLA", "LSLX"}, {Op::Rol, "ROL", "ROLA", "ROLX"}, {Op::Dec, "DEC", "DECA", "DECX"}, {},
    {Op::Inc, "INC", "INCA", "INCX"}, {Op::Tst, "TST", "TSTA", "TSTX"}, {}, {Op::Clr, "CLR", "CLRA", "CLRX"},
    // clang-format on
};

inline constexpr const char* kBranchNames[20] = {
    "BRA", "BRN", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ", "BHCC", "BHCS",
    "BPL", "BMI", "BMC", "BMS", "BIL", "BIH", "BGE", "BLT", "BGT",  "BLE",
};

constexpr uint16_t P(uint8_t code) { return uint16_t(0x100 | code); }

// Forms that are neither an ALU, RMW, bit nor branch column.
// clang-format off
inline constexpr Row kOther[] = {
  {0x31, Op::Cbeq, Mode::DirRel,  Reg::A,    5, "CBEQ"},
  {0x35, Op::Sthx, Mode::Dir,     Reg::None, 4, "STHX"},
  {0x3B, Op::Dbnz, Mode::DirRel,  Reg::None, 5, "DBNZ", 0, false},
  {0x41, Op::Cbeq, Mode::ImmRel,  Reg::A,    4, "CBEQA"},
  {0x42, Op::Mul,  Mode::Inh,     Reg::None, 5, "MUL"},
  {0x45, Op::Ldhx, Mode::Imm16,   Reg::None, 3, "LDHX"},
  {0x4B, Op::Dbnz, Mode::InhRel,  Reg::A,    3, "DBNZA", 0, false},
  {0x4E, Op::Mov,  Mode::MovDD,   Reg::None, 5, "MOV"},
  {0x51, Op::Cbeq, Mode::ImmRel,  Reg::X,    4, "CBEQX"},
  {0x52, Op::Div,  Mode::Inh,     Reg::None, 7, "DIV"},
  {0x55, Op::Ldhx, Mode::Dir,     Reg::None, 4, "LDHX"},
  {0x5B, Op::Dbnz, Mode::InhRel,  Reg::X,    3, "DBNZX", 0, false},
  {0x5E, Op::Mov,  Mode::MovDIxp, Reg::None, 4, "MOV"},
  {0x61, Op::Cbeq, Mode::Ix1pRel, Reg::A,    5, "CBEQ"},
  {0x62, Op::Nsa,  Mode::Inh,     Reg::None, 3, "NSA"},
  {0x65, Op::Cphx, Mode::Imm16,   Reg::None, 3, "CPHX", 0, false},
  {0x6B, Op::Dbnz, Mode::Ix1Rel,  Reg::None, 5, "DBNZ", 0, false},
  {0x6E, Op::Mov,  Mode::MovImD,  Reg::None, 4, "MOV"},
  {0x71, Op::Cbeq, Mode::IxpRel,  Reg::A,    4, "CBEQ"},
  {0x72, Op::Daa,  Mode::Inh,     Reg::None, 2, "DAA"},
  {0x75, Op::Cphx, Mode::Dir,     Reg::None, 4, "CPHX", 0, false},
  {0x7B, Op::Dbnz, Mode::IxRel,   Reg::None, 4, "DBNZ", 0, false},
  {0x7E, Op::Mov,  Mode::MovIxpD, Reg::None, 4, "MOV"},
  {0x80, Op::Rti,  Mode::Inh,     Reg::None, 7, "RTI"},
  {0x81, Op::Rts,  Mode::Inh,     Reg::None, 4, "RTS"},
  {0x83, Op::Swi,  Mode::Inh,     Reg::None, 9, "SWI"},
  {0x84, Op::Tap,  Mode::Inh,     Reg::None, 2, "TAP"},
  {0x85, Op::Tpa,  Mode::Inh,     Reg::None, 1, "TPA"},
  {0x86, Op::Pul,  Mode::Inh,     Reg::A,    2, "PULA"},
  {0x87, Op::Psh,  Mode::Inh,     Reg::A,    2, "PSHA"},
  {0x88, Op::Pul,  Mode::Inh,     Reg::X,    2, "PULX"},
  {0x89, Op::Psh,  Mode::Inh,     Reg::X,    2, "PSHX"},
  {0x8A, Op::Pul,  Mode::Inh,     Reg::H,    2, "PULH"},
  {0x8B, Op::Psh,  Mode::Inh,     Reg::H,    2, "PSHH"},
  {0x8C, Op::Clrh, Mode::Inh,     Reg::H,    1, "CLRH", 0, false},
  {0x8E, Op::Stop, Mode::Inh,     Reg::None, 1, "STOP"},
  {0x8F, Op::Wait, Mode::Inh,     Reg::None, 1, "WAIT"},
  {0x94, Op::Txs,  Mode::Inh,     Reg::None, 2, "TXS"},
  {0x95, Op::Tsx,  Mode::Inh,     Reg::None, 2, "TSX"},
  {0x97, Op::Tax,  Mode::Inh,     Reg::None, 1, "TAX"},
  {0x98, Op::Clc,  Mode::Inh,     Reg::None, 1, "CLC"},
  {0x99, Op::Sec,  Mode::Inh,     Reg::None, 1, "SEC"},
  {0x9A, Op::Cli,  Mode::Inh,     Reg::None, 2, "CLI"},
  {0x9B, Op::Sei,  Mode::Inh,     Reg::None, 2, "SEI"},
  {0x9C, Op::Rsp,  Mode::Inh,     Reg::None, 1, "RSP"},
  {0x9D, Op::Nop,  Mode::Inh,     Reg::None, 1, "NOP"},
  {0x9F, Op::Txa,  Mode::Inh,     Reg::None, 1, "TXA"},
  {0xA7, Op::Ais,  Mode::Imm,     Reg::None, 2, "AIS"},
  {0xAD, Op::Bsr,  Mode::Rel,     Reg::None, 4, "BSR"},
  {0xAF, Op::Aix,  Mode::Imm,     Reg::None, 2, "AIX"},
  {P(0x61), Op::Cbeq, Mode::Sp1Rel, Reg::A,  6, "CBEQ"},
  {P(0x6B), Op::Dbnz, Mode::Sp1Rel, Reg::None, 6, "DBNZ", 0, false},
};
// clang-format on

struct Table {
  std::array<Form, 512> forms{};
};

constexpr void Put(Table& t, uint16_t at, Op op, Mode mode, Reg reg, uint8_t cycles, const char* m, uint8_t aux = 0,
                   bool modelled = true) {
  Form& f = t.forms[at];
  f.op = op;
  f.mode = mode;
  f.reg = reg;
  f.prefix = at >= 0x100 ? kPrefix : 0;
  f.code = uint8_t(at);
  f.len = uint8_t(1 + (at >= 0x100) + OperandBytes(mode));
  f.cycles = cycles;
  f.kind = KindOf(op);
  f.aux = aux;
  f.modelled = modelled;
  f.mnemonic = m;
}

constexpr Table Build() {
  Table t{};
  for (int i = 0; i < 512; ++i) t.forms[i].code = uint8_t(i), t.forms[i].prefix = i >= 256 ? kPrefix : 0;
  // Bit test and branch, bit set and clear: the bit number is (opcode >> 1) & 7.
  for (int n = 0; n < 8; ++n) {
    Put(t, uint16_t(2 * n), Op::Brset, Mode::BitDirRel, Reg::None, 5, "BRSET", uint8_t(n));
    Put(t, uint16_t(2 * n + 1), Op::Brclr, Mode::BitDirRel, Reg::None, 5, "BRCLR", uint8_t(n));
    Put(t, uint16_t(0x10 + 2 * n), Op::Bset, Mode::BitDir, Reg::None, 4, "BSET", uint8_t(n));
    Put(t, uint16_t(0x11 + 2 * n), Op::Bclr, Mode::BitDir, Reg::None, 4, "BCLR", uint8_t(n));
  }
  // Branches; BIL and BIH exist but never branch (there is no IRQ pin).
  for (int c = 0; c < 16; ++c)
    Put(t, uint16_t(0x20 + c), Op::Branch, Mode::Rel, Reg::None, 3, kBranchNames[c], uint8_t(c));
  for (int c = 16; c < 20; ++c)
    Put(t, uint16_t(0x90 + c - 16), Op::Branch, Mode::Rel, Reg::None, 3, kBranchNames[c], uint8_t(c));
  // Read-modify-write: direct, A, X, 8-bit index offset, no offset, 8-bit stack offset.
  for (int c = 0; c < 16; ++c) {
    const RmwCol& r = kRmw[c];
    if (r.op == Op::Undefined) continue;
    const bool tst = r.op == Op::Tst, clr = r.op == Op::Clr;
    // clang-format off
    const uint8_t dir = tst || clr ? 3 : 4, ix1 = tst || clr ? 3 : 4, ix = tst || clr ? 2 : 3,
                  sp1 = tst || clr ? 4 : 5;
    // clang-format on
    Put(t, uint16_t(0x30 + c), r.op, Mode::Dir, Reg::None, dir, r.mem);
    Put(t, uint16_t(0x40 + c), r.op, Mode::Inh, Reg::A, 1, r.a);
    Put(t, uint16_t(0x50 + c), r.op, Mode::Inh, Reg::X, 1, r.x);
    Put(t, uint16_t(0x60 + c), r.op, Mode::Ix1, Reg::None, ix1, r.mem);
    Put(t, uint16_t(0x70 + c), r.op, Mode::Ix, Reg::None, ix, r.mem);
    Put(t, P(uint8_t(0x60 + c)), r.op, Mode::Sp1, Reg::None, sp1, r.mem);
  }
  // Accumulator and index operations in their eight addressing modes.
  for (int c = 0; c < 16; ++c) {
    const AluCol& a = kAlu[c];
    const bool jmp = a.op == Op::Jmp, jsr = a.op == Op::Jsr, st = a.op == Op::St;
    if (!jmp && !jsr && !st) Put(t, uint16_t(0xA0 + c), a.op, Mode::Imm, a.reg, 2, a.mnemonic);
    // Stores are counted as this model has always counted them (see docs/processors.md).
    Put(t, uint16_t(0xB0 + c), a.op, Mode::Dir, a.reg, jmp ? 2 : jsr ? 4 : st ? 2 : 3, a.mnemonic);
    Put(t, uint16_t(0xC0 + c), a.op, Mode::Ext, a.reg, jmp ? 3 : jsr ? 5 : st ? 3 : 4, a.mnemonic);
    Put(t, uint16_t(0xD0 + c), a.op, Mode::Ix2, a.reg, jmp ? 4 : jsr ? 6 : 4, a.mnemonic);
    Put(t, uint16_t(0xE0 + c), a.op, Mode::Ix1, a.reg, jmp ? 3 : jsr ? 5 : st ? 5 : 3, a.mnemonic);
    Put(t, uint16_t(0xF0 + c), a.op, Mode::Ix, a.reg, jmp ? 2 : jsr ? 4 : 2, a.mnemonic);
    if (!jmp && !jsr) {
      Put(t, P(uint8_t(0xD0 + c)), a.op, Mode::Sp2, a.reg, st ? 4 : 5, a.mnemonic);
      Put(t, P(uint8_t(0xE0 + c)), a.op, Mode::Sp1, a.reg, 4, a.mnemonic);
    }
  }
  for (const Row& r : kOther) Put(t, r.at, r.op, r.mode, r.reg, r.cycles, r.mnemonic, r.aux, r.modelled);
  return t;
}

}  // namespace detail

// The forms of both pages: index = code on the main page, 256 + the byte after 9Eh on the
// prefix page. Undefined entries have Op::Undefined.
inline constexpr std::array<Form, 512> kForms = detail::Build().forms;

// A form that the simulator executes and the disassembler shows.
constexpr bool Executed(const Form& f) { return f.op != Op::Undefined && f.modelled; }

constexpr bool FormsComplete() {
  int main = 0, prefixed = 0, listedOnly = 0;
  for (int i = 0; i < 512; ++i) {
    if (!Executed(kForms[std::size_t(i)])) {
      listedOnly += kForms[std::size_t(i)].op != Op::Undefined;
      continue;
    }
    (i < 256 ? main : prefixed) += 1;
  }
  // 9Eh itself is the prefix, not a form.
  return main == 241 && prefixed == 40 && listedOnly == 9 && kForms[kPrefix].op == Op::Undefined;
}
static_assert(FormsComplete(), "241 main-page and 40 prefixed forms executed, nine listed only");

// ---------------------------------------------------------------- names

// The named control registers: address in the 64 KB space. The simulator's register
// resources, the assembler's predefined I/O names (in this order) and the documentation
// all read this list.
struct IoName {
  const char* name;
  uint16_t address;
};
inline constexpr IoName kIoNames[] = {
    {"PTA", 0x0000},    {"PTB", 0x0001},     {"PTD", 0x0003},     {"DDRA", 0x0004},   {"DDRB", 0x0005},
    {"DDRD", 0x0007},   {"PDCR", 0x000A},    {"PTAPUE", 0x000D},  {"KBSCR", 0x001A},  {"KBIER", 0x001B},
    {"INTSCR", 0x001D}, {"CONFIG2", 0x001E}, {"CONFIG1", 0x001F}, {"TSC", 0x0020},    {"TCNTH", 0x0021},
    {"TCNTL", 0x0022},  {"TMODH", 0x0023},   {"TMODL", 0x0024},   {"TSC0", 0x0025},   {"TCH0H", 0x0026},
    {"TCH0L", 0x0027},  {"TSC1", 0x0028},    {"TCH1H", 0x0029},   {"TCH1L", 0x002A},  {"ADSCR", 0x002C},
    {"ADR", 0x002D},    {"ADICLK", 0x002E},  {"BSR", 0xFE00},     {"RSR", 0xFE01},    {"SUBAR", 0xFE02},
    {"BFCR", 0xFE03},   {"INT1", 0xFE04},    {"INT2", 0xFE05},    {"INT3", 0xFE06},   {"FLCR", 0xFE08},
    {"FLBPR", 0xFE09},  {"BRKH", 0xFE0C},    {"BRKL", 0xFE0D},    {"BRKSCR", 0xFE0E}, {"COPCTRL", 0xFFFF},
};
static_assert(std::size(kIoNames) == 40);

// Port addresses and data-direction registers.
inline constexpr uint16_t kPortA = 0x0000, kPortB = 0x0001, kPortD = 0x0003;
inline constexpr uint16_t kDdrA = 0x0004, kDdrB = 0x0005, kDdrD = 0x0007;

// The CCR bits.
enum Ccr : uint8_t { kC = 0x01, kZ = 0x02, kN = 0x04, kI = 0x08, kH = 0x10, kV = 0x80 };

}  // namespace hc08
