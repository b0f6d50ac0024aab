// The Lumcpu instruction set as data: one form per opcode with its operation, operands,
// length and the kind the core reports to the host. The core specialises one handler
// per opcode from this table at compile time; the assembler looks a form up by its
// mnemonic and operand shapes, the compiler writes its listing lines from them. Each
// encoding is written once, and each mnemonic once, with its operation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/interfaces.h"
#include "simulators/framework/forms.h"

namespace lumcpu {

// What an instruction does.
enum class Op : uint8_t { Undefined, Nop, Mov, Push, Pop, Strst, Jmp, Jaz, Add, Sub, Daa, Das, And, Or, Xor, Not };

// Operand shapes. Imm is the operand byte as a value ("n"), Dir the data byte it
// addresses ("#n"), Label a code address; A, B, R1 and R2 are data bytes 0 to 3.
enum class Opd : uint8_t { None, A, B, R1, R2, Imm, Dir, AtR1, AtR2, Label };

// Data addresses of the registers.
inline constexpr uint8_t kA = 0, kB = 1, kR1 = 2, kR2 = 3;

// The mnemonic of each operation; row i is Op(i).
struct Operation {
  Op op;
  const char* mnemonic;
};

// clang-format off
inline constexpr Operation kOperations[] = {
  {Op::Undefined, nullptr}, {Op::Nop, "nop"}, {Op::Mov, "mov"}, {Op::Push, "push"}, {Op::Pop, "pop"},
  {Op::Strst, "strst"},     {Op::Jmp, "jmp"}, {Op::Jaz, "jaz"}, {Op::Add, "add"},   {Op::Sub, "sub"},
  {Op::Daa, "daa"},         {Op::Das, "das"}, {Op::And, "and"}, {Op::Or, "or"},     {Op::Xor, "xor"},
  {Op::Not, "not"},
};
// clang-format on

static_assert(sim::OperationsInOrder(kOperations, Op::Not), "one row per operation, in the order of Op");

constexpr const char* Mnemonic(Op op) { return kOperations[unsigned(op)].mnemonic; }

struct Form {
  uint8_t opcode = 0;
  Op op = Op::Undefined;
  Opd o1 = Opd::None, o2 = Opd::None;
  uint8_t len = 1;                 // bytes; every instruction takes one cycle
  uint8_t kind = cpu::KindPlain;   // as the host's hook receives it
  const char* mnemonic = nullptr;  // the operation's
};

constexpr bool TakesByte(Opd o) { return o == Opd::Imm || o == Opd::Dir || o == Opd::Label; }

namespace detail {

constexpr Form Row(uint8_t opcode, Op op, Opd o1 = Opd::None, Opd o2 = Opd::None) {
  Form f;
  f.opcode = opcode;
  f.op = op;
  f.o1 = o1;
  f.o2 = o2;
  f.len = uint8_t(1 + (TakesByte(o1) || TakesByte(o2)));
  f.kind = op == Op::Jmp || op == Op::Jaz ? cpu::KindJump : cpu::KindPlain;
  f.mnemonic = Mnemonic(op);
  return f;
}

}  // namespace detail

using O = Opd;
// clang-format off
inline constexpr Form kDefinedForms[] = {
  detail::Row(0x00, Op::Nop),
  detail::Row(0x01, Op::Mov,    O::A,    O::Imm),
  detail::Row(0x02, Op::Mov,    O::R1,   O::Imm),
  detail::Row(0x03, Op::Mov,    O::R2,   O::Imm),
  detail::Row(0x04, Op::Mov,    O::R1,   O::A),
  detail::Row(0x05, Op::Mov,    O::R2,   O::A),
  detail::Row(0x06, Op::Mov,    O::A,    O::R1),
  detail::Row(0x07, Op::Mov,    O::A,    O::R2),
  detail::Row(0x08, Op::Mov,    O::A,    O::Dir),
  detail::Row(0x09, Op::Mov,    O::A,    O::AtR1),
  detail::Row(0x0A, Op::Mov,    O::A,    O::AtR2),
  detail::Row(0x0B, Op::Mov,    O::AtR1, O::A),
  detail::Row(0x0C, Op::Mov,    O::AtR2, O::A),
  detail::Row(0x0D, Op::Mov,    O::B,    O::Imm),
  detail::Row(0x0E, Op::Mov,    O::A,    O::B),
  detail::Row(0x0F, Op::Mov,    O::B,    O::A),
  detail::Row(0x10, Op::Push,   O::A),
  detail::Row(0x11, Op::Pop,    O::A),
  detail::Row(0x12, Op::Push,   O::AtR1),
  detail::Row(0x13, Op::Pop,    O::AtR1),
  detail::Row(0x1F, Op::Strst),
  detail::Row(0x20, Op::Jmp,    O::Label),
  detail::Row(0x21, Op::Jaz,    O::Label),
  detail::Row(0x30, Op::Add,    O::A,    O::Imm),
  detail::Row(0x31, Op::Sub,    O::A,    O::Imm),
  detail::Row(0x32, Op::Add,    O::AtR1, O::Imm),
  detail::Row(0x33, Op::Sub,    O::AtR1, O::Imm),
  detail::Row(0x34, Op::Add,    O::R1,   O::Imm),
  detail::Row(0x35, Op::Sub,    O::R1,   O::Imm),
  detail::Row(0x36, Op::Add,    O::R2,   O::Imm),
  detail::Row(0x37, Op::Sub,    O::R2,   O::Imm),
  detail::Row(0x38, Op::Add,    O::AtR1, O::A),
  detail::Row(0x39, Op::Sub,    O::AtR1, O::A),
  detail::Row(0x3A, Op::Daa),
  detail::Row(0x3B, Op::Das),
  detail::Row(0x40, Op::And,    O::A,    O::B),
  detail::Row(0x41, Op::Or,     O::A,    O::B),
  detail::Row(0x42, Op::Xor,    O::A,    O::B),
  detail::Row(0x43, Op::Not,    O::A),
};
// clang-format on

// The form of every opcode; an undefined opcode has Op::Undefined.
inline constexpr std::array<Form, 256> kForms = sim::FormsByOpcode(kDefinedForms);

constexpr bool FormsComplete() {
  int defined = 0;
  for (const Form& f : kForms) defined += f.op != Op::Undefined;
  return defined == 39 && std::size(kDefinedForms) == 39;
}
static_assert(FormsComplete(), "39 opcodes, each listed once");

// The form an assembler line names, by mnemonic and operand shapes, or nullptr.
constexpr const Form* FindForm(std::string_view mnemonic, Opd o1 = Opd::None, Opd o2 = Opd::None) {
  for (const Form& f : kDefinedForms)
    if (mnemonic == f.mnemonic && f.o1 == o1 && f.o2 == o2) return &f;
  return nullptr;
}

// Encodes a form with its operand byte (ignored by one-byte forms) into out; returns the
// number of bytes written.
constexpr unsigned Encode(const Form& f, uint8_t operand, uint8_t* out) {
  out[0] = f.opcode;
  if (f.len == 2) out[1] = operand;
  return f.len;
}

// The assembler text of an operand shape, with n standing for the operand byte.
constexpr const char* OperandText(Opd o) {
  switch (o) {
    case Opd::A: return "a";
    case Opd::B: return "b";
    case Opd::R1: return "r1";
    case Opd::R2: return "r2";
    case Opd::Imm: return "n";
    case Opd::Dir: return "#n";
    case Opd::AtR1: return "@r1";
    case Opd::AtR2: return "@r2";
    case Opd::Label: return "label";
    case Opd::None: break;
  }
  return "";
}

// The assembler text of a form with its operand byte written as operand: "mov a, #12" for
// the form "mov a, #n" and the operand "12", "jmp loop" for a jump to loop.
inline std::string Text(const Form& f, std::string_view operand = {}) {
  std::string t = f.mnemonic;
  const Opd shapes[2] = {f.o1, f.o2};
  for (int i = 0; i < 2 && shapes[i] != Opd::None; ++i) {
    t += i ? ", " : " ";
    if (shapes[i] == Opd::Dir) t += '#';
    if (TakesByte(shapes[i]))
      t += operand;
    else
      t += OperandText(shapes[i]);
  }
  return t;
}

}  // namespace lumcpu
