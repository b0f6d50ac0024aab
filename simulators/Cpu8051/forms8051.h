// The MCS-51 instruction set as data: one form per opcode with its operation,
// operands, length, machine cycles and the kind the core reports to the host.
// The executor specialises one handler per opcode from this table at compile
// time, so an encoding is written down once; each mnemonic is written once, with its
// operation.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/interfaces.h"
#include "simulators/framework/forms.h"

namespace cpu8051 {

// What an instruction does.
enum class Op : uint8_t {
  // clang-format off
  Undefined, Nop, Ajmp, Ljmp, Sjmp, JmpADptr, Acall, Lcall, Ret, Reti,
  // The order is fixed: Mnemonic uses the enumerator's value as the row index into kOperations, so
  // a new operation needs its row at the same position there.
  Rr, Rrc, Rl, Rlc, Swap, ClrA, CplA, Da, Mul, Div,
  Inc, Dec, IncDptr, Add, Addc, Subb, Orl, Anl, Xrl,
  // Mov covers all byte moves, with the operand forms telling source and destination apart.
  // MovDptr is separate because it loads 16 bits, as IncDptr is separate from Inc.
  Mov, MovDptr, Movc, Movx, Push, Pop, Xch, Xchd,
  Jc, Jnc, Jz, Jnz, Jb, Jnb, Jbc, Cjne, Djnz,
  // The C and bit operations are kept apart from the byte ones although they share mnemonics.
  // OrlCN and AnlCN use the complement of the bit. CplC is named as the end of the list in the
  // order assertion, so an operation added after it changes that assertion too.
  OrlC, OrlCN, AnlC, AnlCN, MovCBit, MovBitC, ClrBit, SetbBit, CplBit, ClrC, SetbC, CplC,
  // clang-format on
};

// Operand forms. R takes the register number from the opcode's low three bits,
// IR the index register (R0 or R1) from its low bit.
enum class Opd : uint8_t {
  // clang-format off
  None, A, AB, C, DPTR, R, IR, Dir, Imm, Bit, NBit, Rel, Addr11, Addr16, Imm16,
  // These are addressed through registers, so they add no bytes to the instruction. AtADptr serves
  // both JMP (73h) and MOVC (93h). XIR is external data through R0 or R1, where IR is internal
  // data.
  AtADptr, AtAPc, AtDptr, XIR,
  // clang-format on
};

// The mnemonic of each operation; row i is Op(i).
struct Operation {
  // Repeats the row's own index so that the assertion below can check the order; Mnemonic does not
  // read it.
  Op op;
  // Not unique: Inc and IncDptr are both "INC", so the text cannot stand for the operation.
  const char* mnemonic;
};

// clang-format off
inline constexpr Operation kOperations[] = {
  {Op::Undefined, "???"}, {Op::Nop, "NOP"}, {Op::Ajmp, "AJMP"}, {Op::Ljmp, "LJMP"}, {Op::Sjmp, "SJMP"},
  {Op::JmpADptr, "JMP"}, {Op::Acall, "ACALL"}, {Op::Lcall, "LCALL"}, {Op::Ret, "RET"}, {Op::Reti, "RETI"},
  {Op::Rr, "RR"}, {Op::Rrc, "RRC"}, {Op::Rl, "RL"}, {Op::Rlc, "RLC"}, {Op::Swap, "SWAP"}, {Op::ClrA, "CLR"},
  {Op::CplA, "CPL"}, {Op::Da, "DA"}, {Op::Mul, "MUL"}, {Op::Div, "DIV"}, {Op::Inc, "INC"}, {Op::Dec, "DEC"},
  {Op::IncDptr, "INC"}, {Op::Add, "ADD"}, {Op::Addc, "ADDC"}, {Op::Subb, "SUBB"}, {Op::Orl, "ORL"},
  {Op::Anl, "ANL"}, {Op::Xrl, "XRL"}, {Op::Mov, "MOV"}, {Op::MovDptr, "MOV"}, {Op::Movc, "MOVC"},
  {Op::Movx, "MOVX"}, {Op::Push, "PUSH"}, {Op::Pop, "POP"}, {Op::Xch, "XCH"}, {Op::Xchd, "XCHD"},
  {Op::Jc, "JC"}, {Op::Jnc, "JNC"}, {Op::Jz, "JZ"}, {Op::Jnz, "JNZ"}, {Op::Jb, "JB"}, {Op::Jnb, "JNB"},
  {Op::Jbc, "JBC"}, {Op::Cjne, "CJNE"}, {Op::Djnz, "DJNZ"}, {Op::OrlC, "ORL"}, {Op::OrlCN, "ORL"},
  {Op::AnlC, "ANL"}, {Op::AnlCN, "ANL"}, {Op::MovCBit, "MOV"}, {Op::MovBitC, "MOV"}, {Op::ClrBit, "CLR"},
  {Op::SetbBit, "SETB"}, {Op::CplBit, "CPL"}, {Op::ClrC, "CLR"}, {Op::SetbC, "SETB"}, {Op::CplC, "CPL"},
};
// clang-format on

static_assert(sim::OperationsInOrder(kOperations, Op::CplC), "one row per operation, in the order of Op");

// A plain index with no search and no range check; op must be an enumerator of Op.
constexpr const char* Mnemonic(Op op) { return kOperations[unsigned(op)].mnemonic; }

// The defaults describe an undefined opcode: one byte, one cycle, plain kind. A5h keeps them,
// since no row of kRows covers it.
struct Form {
  Op op = Op::Undefined;
  // In assembler order, destination first. This is not always the order of the bytes in code
  // memory, which p1 to p3 give.
  Opd o1 = Opd::None, o2 = Opd::None, o3 = Opd::None;
  // Counts the opcode byte too, so it is also the distance to the next instruction.
  uint8_t len = 1;
  uint8_t cycles = 1;
  uint8_t kind = cpu::KindPlain;  // as the host's hook receives it
  // Byte position (1 or 2 after the opcode) of each operand that has one; 0 = none.
  uint8_t p1 = 0, p2 = 0, p3 = 0;
  const char* name = "???";  // the operation's mnemonic
};

namespace detail {

// A row stands for one or more opcodes: {0x08,8,1} covers 08h to 0Fh, {0x01,8,0x20} covers 01h,
// 21h and so on up to E1h. Length, kind and byte positions are left out because build derives
// them.
struct Row {
  uint8_t opcode;
  uint8_t variants;  // 1, 2 (@R0/@R1), 8 (R0..R7 or the eight AJMP/ACALL pages)
  // 0 in the rows with a single variant, where it has no effect.
  uint8_t step;      // opcode distance between variants
  Op op;
  Opd o1, o2, o3;
  // Given per row because the operands matter: ORL dir,A takes 1 cycle, ORL dir,#imm takes 2.
  uint8_t cycles;
};

// Bytes an operand adds after the opcode. A new form that has bytes must be listed here: the
// default of 0 would make the instruction too short and misplace the operands behind it.
constexpr uint8_t bytesOf(Opd o) {
  switch (o) {
    // clang-format off
    case Opd::Dir: case Opd::Imm: case Opd::Bit: case Opd::NBit: case Opd::Rel: case Opd::Addr11:
      // Addr11 has only its low eight bits here; the upper three are in the opcode, which is why
      // AJMP and ACALL have eight opcodes each.
      return 1;
    case Opd::Addr16: case Opd::Imm16:
      return 2;
    default:
      return 0;
      // clang-format on
  }
}

// The kind follows from the operation alone, so a conditional jump is a KindJump whether or not it
// is taken.
constexpr uint8_t kindOf(Op op) {
  switch (op) {
    case Op::Acall:
    case Op::Lcall: return cpu::KindCall;
    case Op::Ret: return cpu::KindReturn;
    // Kept apart from RET, so that the end of an interrupt routine can be told from an ordinary
    // return.
    case Op::Reti: return cpu::KindReturnInterrupt;
    // clang-format off
    case Op::Ajmp: case Op::Ljmp: case Op::Sjmp: case Op::JmpADptr: case Op::Jc: case Op::Jnc:
    case Op::Jz: case Op::Jnz: case Op::Jb: case Op::Jnb: case Op::Jbc: case Op::Cjne: case Op::Djnz:
      return cpu::KindJump;
    // clang-format on
    default: return cpu::KindPlain;
  }
}

using O = Opd;
// clang-format off
inline constexpr Row kRows[] = {
  {0x00,1,0,Op::Nop,O::None,O::None,O::None,1},
  {0x01,8,0x20,Op::Ajmp,O::Addr11,O::None,O::None,2},
  {0x02,1,0,Op::Ljmp,O::Addr16,O::None,O::None,2},
  {0x03,1,0,Op::Rr,O::A,O::None,O::None,1},
  {0x04,1,0,Op::Inc,O::A,O::None,O::None,1},
  {0x05,1,0,Op::Inc,O::Dir,O::None,O::None,1},
  {0x06,2,1,Op::Inc,O::IR,O::None,O::None,1},
  {0x08,8,1,Op::Inc,O::R,O::None,O::None,1},
  {0x10,1,0,Op::Jbc,O::Bit,O::Rel,O::None,2},
  {0x11,8,0x20,Op::Acall,O::Addr11,O::None,O::None,2},
  {0x12,1,0,Op::Lcall,O::Addr16,O::None,O::None,2},
  {0x13,1,0,Op::Rrc,O::A,O::None,O::None,1},
  {0x14,1,0,Op::Dec,O::A,O::None,O::None,1},
  {0x15,1,0,Op::Dec,O::Dir,O::None,O::None,1},
  {0x16,2,1,Op::Dec,O::IR,O::None,O::None,1},
  {0x18,8,1,Op::Dec,O::R,O::None,O::None,1},
  {0x20,1,0,Op::Jb,O::Bit,O::Rel,O::None,2},
  {0x22,1,0,Op::Ret,O::None,O::None,O::None,2},
  {0x23,1,0,Op::Rl,O::A,O::None,O::None,1},
  {0x24,1,0,Op::Add,O::A,O::Imm,O::None,1},
  {0x25,1,0,Op::Add,O::A,O::Dir,O::None,1},
  {0x26,2,1,Op::Add,O::A,O::IR,O::None,1},
  {0x28,8,1,Op::Add,O::A,O::R,O::None,1},
  {0x30,1,0,Op::Jnb,O::Bit,O::Rel,O::None,2},
  {0x32,1,0,Op::Reti,O::None,O::None,O::None,2},
  {0x33,1,0,Op::Rlc,O::A,O::None,O::None,1},
  {0x34,1,0,Op::Addc,O::A,O::Imm,O::None,1},
  {0x35,1,0,Op::Addc,O::A,O::Dir,O::None,1},
  {0x36,2,1,Op::Addc,O::A,O::IR,O::None,1},
  {0x38,8,1,Op::Addc,O::A,O::R,O::None,1},
  {0x40,1,0,Op::Jc,O::Rel,O::None,O::None,2},
  {0x42,1,0,Op::Orl,O::Dir,O::A,O::None,1},
  {0x43,1,0,Op::Orl,O::Dir,O::Imm,O::None,2},
  {0x44,1,0,Op::Orl,O::A,O::Imm,O::None,1},
  {0x45,1,0,Op::Orl,O::A,O::Dir,O::None,1},
  {0x46,2,1,Op::Orl,O::A,O::IR,O::None,1},
  {0x48,8,1,Op::Orl,O::A,O::R,O::None,1},
  {0x50,1,0,Op::Jnc,O::Rel,O::None,O::None,2},
  {0x52,1,0,Op::Anl,O::Dir,O::A,O::None,1},
  {0x53,1,0,Op::Anl,O::Dir,O::Imm,O::None,2},
  {0x54,1,0,Op::Anl,O::A,O::Imm,O::None,1},
  {0x55,1,0,Op::Anl,O::A,O::Dir,O::None,1},
  {0x56,2,1,Op::Anl,O::A,O::IR,O::None,1},
  {0x58,8,1,Op::Anl,O::A,O::R,O::None,1},
  {0x60,1,0,Op::Jz,O::Rel,O::None,O::None,2},
  {0x62,1,0,Op::Xrl,O::Dir,O::A,O::None,1},
  {0x63,1,0,Op::Xrl,O::Dir,O::Imm,O::None,2},
  {0x64,1,0,Op::Xrl,O::A,O::Imm,O::None,1},
  {0x65,1,0,Op::Xrl,O::A,O::Dir,O::None,1},
  {0x66,2,1,Op::Xrl,O::A,O::IR,O::None,1},
  {0x68,8,1,Op::Xrl,O::A,O::R,O::None,1},
  {0x70,1,0,Op::Jnz,O::Rel,O::None,O::None,2},
  {0x72,1,0,Op::OrlC,O::C,O::Bit,O::None,2},
  {0x73,1,0,Op::JmpADptr,O::AtADptr,O::None,O::None,2},
  {0x74,1,0,Op::Mov,O::A,O::Imm,O::None,1},
  {0x75,1,0,Op::Mov,O::Dir,O::Imm,O::None,2},
  {0x76,2,1,Op::Mov,O::IR,O::Imm,O::None,1},
  {0x78,8,1,Op::Mov,O::R,O::Imm,O::None,1},
  {0x80,1,0,Op::Sjmp,O::Rel,O::None,O::None,2},
  {0x82,1,0,Op::AnlC,O::C,O::Bit,O::None,2},
  {0x83,1,0,Op::Movc,O::A,O::AtAPc,O::None,2},
  {0x84,1,0,Op::Div,O::AB,O::None,O::None,4},
  {0x85,1,0,Op::Mov,O::Dir,O::Dir,O::None,2},   // source byte first
  {0x86,2,1,Op::Mov,O::Dir,O::IR,O::None,2},
  {0x88,8,1,Op::Mov,O::Dir,O::R,O::None,2},
  {0x90,1,0,Op::MovDptr,O::DPTR,O::Imm16,O::None,2},
  {0x92,1,0,Op::MovBitC,O::Bit,O::C,O::None,2},
  {0x93,1,0,Op::Movc,O::A,O::AtADptr,O::None,2},
  {0x94,1,0,Op::Subb,O::A,O::Imm,O::None,1},
  {0x95,1,0,Op::Subb,O::A,O::Dir,O::None,1},
  {0x96,2,1,Op::Subb,O::A,O::IR,O::None,1},
  {0x98,8,1,Op::Subb,O::A,O::R,O::None,1},
  {0xA0,1,0,Op::OrlCN,O::C,O::NBit,O::None,2},
  {0xA2,1,0,Op::MovCBit,O::C,O::Bit,O::None,1},
  {0xA3,1,0,Op::IncDptr,O::DPTR,O::None,O::None,2},
  {0xA4,1,0,Op::Mul,O::AB,O::None,O::None,4},
  {0xA6,2,1,Op::Mov,O::IR,O::Dir,O::None,2},
  {0xA8,8,1,Op::Mov,O::R,O::Dir,O::None,2},
  {0xB0,1,0,Op::AnlCN,O::C,O::NBit,O::None,2},
  {0xB2,1,0,Op::CplBit,O::Bit,O::None,O::None,1},
  {0xB3,1,0,Op::CplC,O::C,O::None,O::None,1},
  {0xB4,1,0,Op::Cjne,O::A,O::Imm,O::Rel,2},
  {0xB5,1,0,Op::Cjne,O::A,O::Dir,O::Rel,2},
  {0xB6,2,1,Op::Cjne,O::IR,O::Imm,O::Rel,2},
  {0xB8,8,1,Op::Cjne,O::R,O::Imm,O::Rel,2},
  {0xC0,1,0,Op::Push,O::Dir,O::None,O::None,2},
  {0xC2,1,0,Op::ClrBit,O::Bit,O::None,O::None,1},
  {0xC3,1,0,Op::ClrC,O::C,O::None,O::None,1},
  {0xC4,1,0,Op::Swap,O::A,O::None,O::None,1},
  {0xC5,1,0,Op::Xch,O::A,O::Dir,O::None,1},
  {0xC6,2,1,Op::Xch,O::A,O::IR,O::None,1},
  {0xC8,8,1,Op::Xch,O::A,O::R,O::None,1},
  {0xD0,1,0,Op::Pop,O::Dir,O::None,O::None,2},
  {0xD2,1,0,Op::SetbBit,O::Bit,O::None,O::None,1},
  {0xD3,1,0,Op::SetbC,O::C,O::None,O::None,1},
  {0xD4,1,0,Op::Da,O::A,O::None,O::None,1},
  {0xD5,1,0,Op::Djnz,O::Dir,O::Rel,O::None,2},
  {0xD6,2,1,Op::Xchd,O::A,O::IR,O::None,1},
  {0xD8,8,1,Op::Djnz,O::R,O::Rel,O::None,2},
  {0xE0,1,0,Op::Movx,O::A,O::AtDptr,O::None,2},
  {0xE2,2,1,Op::Movx,O::A,O::XIR,O::None,2},
  {0xE4,1,0,Op::ClrA,O::A,O::None,O::None,1},
  {0xE5,1,0,Op::Mov,O::A,O::Dir,O::None,1},
  {0xE6,2,1,Op::Mov,O::A,O::IR,O::None,1},
  {0xE8,8,1,Op::Mov,O::A,O::R,O::None,1},
  {0xF0,1,0,Op::Movx,O::AtDptr,O::A,O::None,2},
  {0xF2,2,1,Op::Movx,O::XIR,O::A,O::None,2},
  {0xF4,1,0,Op::CplA,O::A,O::None,O::None,1},
  {0xF5,1,0,Op::Mov,O::Dir,O::A,O::None,1},
  {0xF6,2,1,Op::Mov,O::IR,O::A,O::None,1},
  {0xF8,8,1,Op::Mov,O::R,O::A,O::None,1},
};
// clang-format on

constexpr std::array<Form, 256> build() {
  // All 256 entries start as undefined forms, and the rows then fill in theirs.
  std::array<Form, 256> t{};
  for (const Row& s : kRows) {
    for (int v = 0; v < s.variants; ++v) {
      Form f;
      f.op = s.op;
      f.o1 = s.o1;
      f.o2 = s.o2;
      f.o3 = s.o3;
      f.cycles = s.cycles;
      f.kind = kindOf(s.op);
      f.name = Mnemonic(s.op);
      // Byte 0 is the opcode, so operands start at 1 and 0 is free to mean that there is no byte.
      uint8_t pos = 1;
      const Opd ops[3] = {s.o1, s.o2, s.o3};
      uint8_t p[3] = {0, 0, 0};
      // Places the operand bytes one after another. CJNE A,#imm,rel: A adds nothing, the immediate
      // gets position 1, the jump offset 2, and pos ends at 3, the length.
      for (int i = 0; i < 3; ++i) {
        uint8_t n = bytesOf(ops[i]);
        if (n) {
          p[i] = pos;
          pos = uint8_t(pos + n);
        }
      }
      // The loop has given the destination position 1 and the source 2; only these are exchanged,
      // the length stays 3.
      if (s.opcode == 0x85) {  // MOV dir,dir encodes the source before the destination
        p[0] = 2;
        p[1] = 1;
      }
      f.p1 = p[0];
      f.p2 = p[1];
      f.p3 = p[2];
      f.len = pos;
      // ACALL: 11h + 7 * 20h = F1h is its last opcode. A later row replaces an earlier one at the
      // same opcode, so rows must not overlap.
      t[uint8_t(s.opcode + v * (s.step ? s.step : 1))] = f;
    }
  }
  return t;
}

}  // namespace detail

// Indexed directly by the opcode byte, which cannot run past the 256 entries.
inline constexpr std::array<Form, 256> kForms = detail::build();

// A count of 255 together with an undefined A5h proves that each other opcode has a form; the
// count alone would not tell which one is missing.
constexpr bool formsComplete() {
  int defined = 0;
  for (const Form& f : kForms) defined += f.op != Op::Undefined;
  return defined == 255 && kForms[0xA5].op == Op::Undefined;
}
static_assert(formsComplete(), "every opcode but A5h has a form");

}  // namespace cpu8051
