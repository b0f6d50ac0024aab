/*
 * Turns the operator chains of a parsed program into Lumcpu machine code and writes a readable
 * listing beside it. Generate drives the work: it gives variables their cells, emits data
 * initialisation, main and the other functions, and ends with a dispatch table. GenerateChain
 * records source lines and hands each operator to GenerateOp, which calls GenerateChain again for
 * nested bodies. Calls and returns are plain jumps to the table with a number in a, so call sites
 * and returns are collected on the way and patched once the table's address is known. Registers a,
 * b, r1 and r2 are scratch for nearly every sequence, so the order of loads matters throughout.
 */
#include "lumcc/codegen.h"

#include <algorithm>
#include <cstring>

#include "lumcc/messages.h"
#include "simulators/Lumcpu/formsLumcpu.h"

namespace lumcc {

namespace {

using lumcpu::Opd;

// Evaluated at compile time: if FindForm gave a null pointer here, dereferencing it in a constant
// expression would stop the build instead of producing a wrong opcode.
constexpr uint8_t Opc(const char* mnemonic, Opd o1 = Opd::None, Opd o2 = Opd::None) {
  return lumcpu::FindForm(mnemonic, o1, o2)->opcode;
}

// The forms the generators use, looked up once in the processor's table.
constexpr uint8_t kMovAImm = Opc("mov", Opd::A, Opd::Imm);
constexpr uint8_t kMovR1Imm = Opc("mov", Opd::R1, Opd::Imm);
constexpr uint8_t kMovR2Imm = Opc("mov", Opd::R2, Opd::Imm);
constexpr uint8_t kMovR1A = Opc("mov", Opd::R1, Opd::A);
constexpr uint8_t kMovR2A = Opc("mov", Opd::R2, Opd::A);
constexpr uint8_t kMovAR1 = Opc("mov", Opd::A, Opd::R1);
constexpr uint8_t kMovAR2 = Opc("mov", Opd::A, Opd::R2);
constexpr uint8_t kMovADir = Opc("mov", Opd::A, Opd::Dir);
constexpr uint8_t kMovAAtR2 = Opc("mov", Opd::A, Opd::AtR2);
constexpr uint8_t kMovAAtR1 = Opc("mov", Opd::A, Opd::AtR1);
constexpr uint8_t kMovAtR1A = Opc("mov", Opd::AtR1, Opd::A);
constexpr uint8_t kMovAtR2A = Opc("mov", Opd::AtR2, Opd::A);
constexpr uint8_t kMovBImm = Opc("mov", Opd::B, Opd::Imm);
constexpr uint8_t kMovAB = Opc("mov", Opd::A, Opd::B);
constexpr uint8_t kMovBA = Opc("mov", Opd::B, Opd::A);
constexpr uint8_t kPushA = Opc("push", Opd::A);
constexpr uint8_t kPopA = Opc("pop", Opd::A);
constexpr uint8_t kPushAtR1 = Opc("push", Opd::AtR1);
constexpr uint8_t kPopAtR1 = Opc("pop", Opd::AtR1);
constexpr uint8_t kStrst = Opc("strst");
constexpr uint8_t kJmp = Opc("jmp", Opd::Label);
constexpr uint8_t kJaz = Opc("jaz", Opd::Label);
constexpr uint8_t kAddAImm = Opc("add", Opd::A, Opd::Imm);
constexpr uint8_t kSubAImm = Opc("sub", Opd::A, Opd::Imm);
constexpr uint8_t kAddAtR1Imm = Opc("add", Opd::AtR1, Opd::Imm);
constexpr uint8_t kSubAtR1Imm = Opc("sub", Opd::AtR1, Opd::Imm);
constexpr uint8_t kAddAtR1A = Opc("add", Opd::AtR1, Opd::A);
constexpr uint8_t kSubAtR1A = Opc("sub", Opd::AtR1, Opd::A);
constexpr uint8_t kAndAB = Opc("and", Opd::A, Opd::B);
constexpr uint8_t kOrAB = Opc("or", Opd::A, Opd::B);
constexpr uint8_t kXorAB = Opc("xor", Opd::A, Opd::B);
constexpr uint8_t kNotA = Opc("not", Opd::A);

std::string N(int64_t v) { return std::to_string(v); }
std::string U(uint64_t v) { return std::to_string(v); }

// A forward label: the jumps to patch where it is placed; named by the first one.
struct CForward {
  // Holds addresses of operand bytes, not of the jump opcodes, because the operand is what Patch
  // overwrites.
  std::vector<uint32_t> Jumps;
  uint32_t Number() const { return Jumps.empty() ? 0 : Jumps.front(); }
};

// Cells 0 to 3 are the registers a, b, r1 and r2 seen as data memory, as AssignAddresses maps
// them. They need special handling because the usual load and store sequences overwrite them.
bool IsRegisterCell(const CVar* v) { return v->Plain() && v->Address >= 0 && v->Address <= 3; }

}  // namespace

CCodeImage::CCodeImage(CProgram& program, const COptions& options, const std::string& listingName)
    : FProgram(program), FOptions(options) {
  FListing.open(listingName, std::ios::trunc);  // without a listing the compilation goes on
}

void CCodeImage::Column0(const std::string& text) {
  if (FListing.is_open()) FListing << text << '\n';
}

void CCodeImage::Line(const std::string& text) {
  if (FListing.is_open()) FListing << std::string(static_cast<std::size_t>(FIndent), ' ') << text << '\n';
}

// Labels stand eight columns left of the instructions, and the clamp keeps the width from going
// negative at the outermost level.
void CCodeImage::Label(const std::string& text) {
  if (FListing.is_open())
    FListing << std::string(static_cast<std::size_t>(std::max(FIndent - 8, 0)), ' ') << text << '\n';
}

// Emits code without a listing line. The limit is checked before the byte is added, so Code does
// not grow past CodeLimit.
void CCodeImage::Quiet1(uint8_t opcode) {
  if (Here() + 1 > FOptions.CodeLimit) throw CCalculatorException{0, 0, "", Msg(kCodeMemoryFull)};
  Code.push_back(opcode);
}

// Returns the address of the operand byte, which is what Patch takes and what labels are numbered
// by. Only the low eight bits are kept, so an operand of -1 is stored as 255.
uint32_t CCodeImage::Quiet2(uint8_t opcode, int64_t operand) {
  if (Here() + 2 > FOptions.CodeLimit) throw CCalculatorException{0, 0, "", Msg(kCodeMemoryFull)};
  Code.push_back(opcode);
  Code.push_back(static_cast<uint8_t>(operand & 0xFF));
  return Here() - 1;
}

void CCodeImage::Op1(uint8_t opcode, const std::string& comment) {
  Quiet1(opcode);
  Line(Shown(opcode, {}) + comment);
}

// An empty shown text means the operand is listed as a decimal number; jumps pass a label name
// instead, since their operand may still be a placeholder.
uint32_t CCodeImage::Op2(uint8_t opcode, int64_t operand, const std::string& shown, const std::string& comment) {
  const uint32_t at = Quiet2(opcode, operand);
  Line(Shown(opcode, shown.empty() ? N(operand) : shown) + comment);
  return at;
}

// The text is made from the unsigned value, because the conversion to int64_t would list a very
// large constant as negative.
void CCodeImage::Constant(uint8_t opcode, uint64_t value) { Op2(opcode, static_cast<int64_t>(value), U(value)); }

// Emits 0 as the operand and returns its address. The caller has to patch it later, otherwise the
// instruction keeps 0 as its target or value.
uint32_t CCodeImage::Forward(uint8_t opcode, const std::string& shown) { return Op2(opcode, 0, shown); }

uint32_t CCodeImage::QuietForward(uint8_t opcode) { return Quiet2(opcode, 0); }

// The opcode serves directly as the index into kForms, so the table must stay ordered by opcode.
std::string CCodeImage::Shown(uint8_t opcode, const std::string& operand) {
  return lumcpu::Text(lumcpu::kForms[opcode], operand);
}

void CCodeImage::Patch(uint32_t operandAddress, uint32_t target) {
  Code[operandAddress] = static_cast<uint8_t>(target & 0xFF);
}

// Several operators can start at one address when the earlier ones emit no code. The first keeps
// the line and scope, and later ones only add their break values.
void CCodeImage::AddLineRecord(int32_t line, uint32_t address, CScope* scope, uint32_t breakValue) {
  auto it = Lines.find(address);
  if (it == Lines.end()) {
    CLineEntry& e = Lines[address];
    e.Line = static_cast<uint32_t>(line);
    e.Scope = scope;
    if (breakValue) e.Breaks.push_back(breakValue);
  } else if (breakValue) {
    it->second.Breaks.push_back(breakValue);
  }
}

// Gives each variable a fixed cell for the whole program, from 128 upwards. Cells are not shared
// between scopes or reused, so a function's variables keep the same place on each call. Sizes are
// in bits and rounded up to bytes: a 12-bit variable takes (12 + 7) / 8 = 2 cells, and ten
// elements of 4 bits take 10.
void CCodeImage::AssignAddresses() {
  uint32_t next = 128;
  for (CScope* s : FProgram.Scopes) {
    for (auto& [order, v] : s->Variables) {
      (void)order;
      // The special names are bound to the low cells and use no space from the pool. _Data counts
      // as special only in the first scope; elsewhere it is an ordinary variable.
      const char* n = v->Name;
      // clang-format off
      if (!std::strcmp(n, "_A")) v->Address = 0;
      else if (!std::strcmp(n, "_B")) v->Address = 1;
      else if (!std::strcmp(n, "_R1")) v->Address = 2;
      else if (!std::strcmp(n, "_R2")) v->Address = 3;
      else if (!std::strcmp(n, "_Data") && s == FProgram.Scopes.front()) v->Address = 0;
      // clang-format on
      else {
        // An array keeps one cell per element, whatever the element's width, because
        // elements are addressed as base + index.
        const uint32_t bytes =
            v->IsArray ? v->Count * ((v->Type->Complex->Element->Size + 7) / 8) : (v->Size() + 7) / 8;
        // Checked before the address is given out, so a variable that ends exactly at DataLimit
        // still fits.
        if (next + bytes > FOptions.DataLimit)
          throw CCalculatorException{0, 0, "", Msg(kDataMemoryFull) + std::string(n)};
        v->Address = static_cast<int32_t>(next);
        next += bytes;
      }
    }
  }
}

void CCodeImage::GenerateChain(const CChain& chain) {
  for (COperator* op : chain) {
    if (op->Line != 0) AddLineRecord(op->Line, Here(), op->Scope, op->Break);
    GenerateOp(*op);
  }
}

// FContinues and FBreaks work as stacks. A loop notes their sizes before its body, and all entries
// above those marks are its own, since inner loops have already removed theirs. Breaks go to
// Here(), so this must be called when the next byte is the first one after the loop.
void CCodeImage::PatchLoopJumps(std::size_t continueStart, std::size_t breakStart, uint32_t continueTarget) {
  for (std::size_t i = continueStart; i < FContinues.size(); ++i) Patch(FContinues[i], continueTarget);
  for (std::size_t i = breakStart; i < FBreaks.size(); ++i) Patch(FBreaks[i], Here());
  FContinues.resize(continueStart);
  FBreaks.resize(breakStart);
}

// Leaves the value in a. An array element also overwrites r2: with the array at 130 and index 3, a
// becomes 133, moves to r2 and is read through it. Neither b nor r1 changes, and many callers rely
// on that to keep a first operand or a destination address there.
void CCodeImage::LoadOperand(const CVar* v, const std::string& role) {
  if (v->IsRef) {
    LoadOperand(v->Index, "Index");
    Op2(kAddAImm, v->Array->Address);
    Op1(kMovR2A);
    Op1(kMovAAtR2);
  } else if (v->IsConst) {
    Constant(kMovAImm, v->Value);
  } else {
    Op2(kMovADir, v->Address, {}, " ;" + Shown(kMovADir, role));
  }
}

// Anything but a constant passes through a, so b has to be loaded before the operand that is meant
// to stay in a.
void CCodeImage::LoadOperandB(const CVar* v, const std::string& role) {
  if (v->IsConst) {
    Constant(kMovBImm, v->Value);
  } else {
    LoadOperand(v, role);
    Op1(kMovBA);
  }
}

// Keeps a but overwrites r1. It uses the variable's own address, so array elements as destinations
// go through DestinationToR1 instead.
void CCodeImage::StoreResult(const CVar* v, const std::string& role) {
  Op2(kMovR1Imm, v->Address, {}, " ;" + Shown(kMovR1Imm, role));
  Op1(kMovAtR1A);
}

// r1 := the address of a destination; an element's address is computed (a and r2 change).
void CCodeImage::DestinationToR1(const CVar* v) {
  if (v->IsRef) {
    LoadOperand(v->Index, "Index");
    Op2(kAddAImm, v->Array->Address);
    Op1(kMovR1A);
  } else {
    Op2(kMovR1Imm, v->Address);
  }
}

// Handles assignments that involve register cells, where the general sequence would overwrite the
// register it reads or writes. Returns false without having emitted anything when the general
// sequence in GenerateOp should be used.
bool CCodeImage::AssignToRegister(const CVar* source, const CVar* destination) {
  if (!destination->IsRef && source->Plain()) {
    // The value is already in a, and storing it changes only r1.
    if (source->Address == 0) {
      StoreResult(destination, "Result");
      return true;
    }
    // r1 is needed for the destination address, so its value is first copied to a and also kept on
    // the stack.
    if (source->Address == 2) {
      Op1(kPushA);
      Op1(kMovAR1);
      Op1(kPushA);
      Op2(kMovR1Imm, destination->Address);
      Op1(kMovAtR1A);
      Op1(kPopA);
      Op1(kMovR1A);
      Op1(kPopA);
      return true;
    }
    // Both a and r1 are used for the copy, so they are pushed first, r1 by way of a, and popped in
    // reverse order.
    if (source->Address == 1 || source->Address == 3) {
      Op1(kPushA);
      Op1(kMovAR1);
      Op1(kPushA);
      LoadOperand(source, "Left");
      StoreResult(destination, "Result");
      Op1(kPopA);
      Op1(kMovR1A);
      Op1(kPopA);
      return true;
    }
  }
  if (destination->IsRef) {
    if (!IsRegisterCell(source)) return false;
    // The element's address takes a and r2: read the register first.
    LoadOperand(source, "Left");
    // The element's value waits on the stack while its address is worked out in a and moved to r1.
    Op1(kPushA);
    DestinationToR1(destination);
    Op1(kPopA);
    Op1(kMovAtR1A);
    return true;
  }
  if (!destination->Plain()) return false;
  switch (destination->Address) {
    case 0:
      if (source->IsConst)
        Constant(kMovAImm, source->Value);
      else
        LoadOperand(source, "Left");
      return true;
    case 2:
      if (source->IsConst) {
        Constant(kMovR1Imm, source->Value);
      } else if (source->IsRef) {
        LoadOperand(source, "Left");
        Op1(kMovR1A);
      } else {
        // Copies through the stack to leave a alone: the source cell is pushed through r1, then r1
        // is pointed at its own cell, 2, and popped into itself.
        Op2(kMovR1Imm, source->Address);
        Op1(kPushAtR1);
        Op2(kMovR1Imm, 2, {}, "   ;; 2 -> r1 address");
        Op1(kPopAtR1);
      }
      return true;
    // For b and r2 the store goes through r1, so a and r1 are saved around it and restored
    // afterwards.
    case 1:
    case 3:
      Op1(kPushA);
      Op1(kMovAR1);
      Op1(kPushA);
      LoadOperand(source, "Left");
      Op2(kMovR1Imm, destination->Address);
      Op1(kMovAtR1A);
      Op1(kPopA);
      Op1(kMovR1A);
      Op1(kPopA);
      return true;
    default: return false;
  }
}

// a = the counter, b = the addend, r1 = the cell that accumulates.
void CCodeImage::MultiplyLoop() {
  const uint32_t loop = Here();
  Label("next_mul_" + N(loop) + ": ");
  Op2(kSubAImm, 1);
  CForward stop;
  stop.Jumps.push_back(QuietForward(kJaz));
  Line("jaz stop_mul_" + N(stop.Number()));
  // The counter is parked on the stack because the addend can reach the cell only through a.
  Op1(kPushA);
  Op1(kMovAB);
  Op1(kAddAtR1A);
  Op1(kPopA);
  Op2(kJmp, loop, "next_mul_" + N(loop));
  for (uint32_t j : stop.Jumps) Patch(j, Here());
  Label("stop_mul_" + N(stop.Number()) + ": ");
}

// The count is on the stack; the cell result is shifted right once per count.
void CCodeImage::ShiftRightLoop(const CVar* result) {
  const uint32_t outer = Here();
  Label("next_shift_" + N(outer) + ":");
  Op1(kPopA);
  CForward end;
  end.Jumps.push_back(QuietForward(kJaz));
  Line("jaz end_loop_" + N(end.Number()));
  Op2(kSubAImm, 1);
  // The remaining count stays on the stack during the bit loop, and the pop at the start of the
  // next round takes it back.
  Op1(kPushA);
  Op2(kMovR1Imm, result->Address);
  Op1(kMovAAtR1);
  Op1(kMovR2A);
  Op2(kMovAImm, 0);
  Op1(kMovAtR1A);
  Op2(kMovBImm, 1);
  const uint32_t bit = Here();
  Label("next_bit_" + N(bit) + ":");
  Op1(kMovAB);
  // Cell 0 is a itself, so adding a to it doubles a. After weight 128 the result wraps to 0, which
  // ends the round.
  Op2(kMovR1Imm, 0);
  Op1(kAddAtR1A);
  Op2(kJaz, outer, "next_shift_" + N(outer));
  Op1(kMovR1A);
  Op1(kMovAB);
  // The weight is saved because a and b are needed for the test. The set-bit path pops it, adds it
  // and pushes it again, so that both paths reach zero_bit_ with it on the stack.
  Op1(kPushA);
  Op1(kMovAR1);
  Op1(kMovBA);
  Op1(kMovAR2);
  Op1(kAndAB);
  CForward zero;
  zero.Jumps.push_back(QuietForward(kJaz));
  Line("jaz zero_bit_" + N(zero.Number()));
  Op1(kPopA);
  Op2(kMovR1Imm, result->Address);
  Op1(kAddAtR1A);
  Op1(kPushA);
  for (uint32_t j : zero.Jumps) Patch(j, Here());
  Label("zero_bit_" + N(zero.Number()) + ":");
  Op1(kPopA);
  Op2(kJmp, bit, "next_bit_" + N(bit));
  for (uint32_t j : end.Jumps) Patch(j, Here());
  Label("end_loop_" + N(end.Number()) + ":");
}

// Generates x < y or x <= y; the greater operators swap the operands, so a > b becomes b < a.
// Equality is settled first, then both values count down together and the one that reaches zero
// first is the smaller. With 3 and 5, x is 0 while y is still 2, so the result is 1.
void CCodeImage::Relational(COperator& op, bool swap, bool orEqual, const char* header) {
  const CVar* x = swap ? op.Right : op.Left;
  const CVar* y = swap ? op.Left : op.Right;
  const std::string rx = swap ? "Right" : "Left", ry = swap ? "Left" : "Right";
  Header(header);
  CForward t, f;
  auto jaz = [&](CForward& label, const char* prefix) {
    label.Jumps.push_back(QuietForward(kJaz));
    Line(std::string("jaz ") + prefix + N(label.Number()));
  };
  LoadOperand(x, rx);
  // A negative signed value is below any unsigned one. The and followed by xor with 0x80 gives 0
  // exactly when the top bit is set, so the jump on zero means negative.
  if (x->Kind() == kSigned && y->Kind() == kUnsigned) {
    Op1(kMovR1A);
    Op2(kMovBImm, 0x80, "10000000b");
    Op1(kAndAB);
    Op1(kXorAB);
    jaz(t, "true_");
    Op1(kMovAR1);
  }
  Op1(kMovBA);
  LoadOperand(y, ry);
  Op1(kMovR1A);
  // The xor destroys y in a, which is why a copy was put in r1 for the sign test that may follow.
  Op1(kXorAB);
  if (orEqual)
    jaz(t, "true_");
  else
    jaz(f, "false_");
  Op1(kMovAR1);
  // The mirror case: a negative y cannot be greater than an unsigned x, so the answer is false.
  if (x->Kind() == kUnsigned && y->Kind() == kSigned) {
    Op2(kMovBImm, 0x80, "10000000b");
    Op1(kAndAB);
    Op1(kXorAB);
    jaz(f, "false_");
  }
  // Both operands are loaded afresh because the tests above used a and may have left the sign mask
  // in b.
  LoadOperand(y, ry);
  Op1(kMovBA);
  LoadOperand(x, rx);
  const uint32_t loop = Here();
  Label("next_" + N(loop) + ": ");
  jaz(t, "true_");
  Op2(kSubAImm, 1);
  // r1 keeps the lowered x while a is used for y. The equality test before the loop means both
  // cannot be zero in the same round.
  Op1(kMovR1A);
  Op1(kMovAB);
  jaz(f, "false_");
  Op2(kSubAImm, 1);
  Op1(kMovBA);
  Op1(kMovAR1);
  Op2(kJmp, loop, "next_" + N(loop));
  for (uint32_t j : t.Jumps) Patch(j, Here());
  Label("true_" + N(t.Number()) + ": ");
  // Jumps to false_ come from a jump on zero, so a is already 0 there. The true path sets 1 and
  // falls through to the same store.
  Op2(kMovAImm, 1);
  for (uint32_t j : f.Jumps) Patch(j, Here());
  Label("false_" + N(f.Number()) + ": ");
  StoreResult(op.Result, "Result");
  Footer();
}

void CCodeImage::GenerateOp(COperator& op) {
  FIndent += 8;
  CForward fwd;
  // The jump is emitted first and listed afterwards, because the label's name contains the address
  // of the jump's operand.
  auto jazTo = [&](CForward& label, const std::string& prefix) {
    label.Jumps.push_back(QuietForward(kJaz));
    Line("jaz " + prefix + N(label.Number()));
  };
  auto place = [&](CForward& label, const std::string& text) {
    for (uint32_t j : label.Jumps) Patch(j, Here());
    Label(text);
  };
  auto bitwise = [&](uint8_t opcode, const char* header) {
    Header(header);
    LoadOperandB(op.Right, "Left");
    LoadOperand(op.Left, "Left");
    Op1(opcode);
    StoreResult(op.Result, "Result");
    Footer();
  };
  // In compound assignments Left is the value on the right of the sign, and Result is both the
  // other operand and the destination.
  auto assignBitwise = [&](uint8_t opcode, const char* header) {
    Header(header);
    LoadOperandB(op.Left, "Left");
    LoadOperand(op.Result, "Left");
    Op1(opcode);
    Op2(kMovR1Imm, op.Result->Address);
    Op1(kMovAtR1A);
    Footer();
  };
  // Division and remainder have no generated sequence; compilation stops with an error.
  auto noDivision = [] { throw CCalculatorException{0, 0, "", Msg(kNoDivision)}; };

  switch (op.Kind) {
    case EOp::Empty: break;
    case EOp::Plus:
    case EOp::Minus: {
      const bool plus = op.Kind == EOp::Plus;
      Header(plus ? ";; plus" : ";; minus");
      LoadOperand(op.Left, "Left");
      if (op.Right->IsConst) {
        Constant(plus ? kAddAImm : kSubAImm, op.Right->Value);
        Op2(kMovR1Imm, op.Result->Address);
        Op1(kMovAtR1A);
      } else {
        // The left value waits in the result cell while a is used to load the right one, which is
        // then added or subtracted there.
        StoreResult(op.Result, "Result");
        LoadOperand(op.Right, "Right");
        Op2(kMovR1Imm, op.Result->Address);
        Op1(plus ? kAddAtR1A : kSubAtR1A);
      }
      Footer();
      break;
    }
    case EOp::BitAnd: bitwise(kAndAB, ";; & operator"); break;
    case EOp::BitXor: bitwise(kXorAB, ";; ^ operator"); break;
    case EOp::BitOr: bitwise(kOrAB, ";; | operator"); break;
    case EOp::Div:
    case EOp::Mod:
    case EOp::AssignDiv:
    case EOp::AssignMod: noDivision(); break;
    case EOp::Mult:
      Header(";; multiplication");
      LoadOperand(op.Left, "Left");
      // The result cell gets the first copy of the left operand, as MultiplyLoop expects, and b
      // keeps the addend.
      Op2(kMovR1Imm, op.Result->Address);
      Op1(kMovAtR1A);
      Op1(kMovBA);
      LoadOperand(op.Right, "Right");
      MultiplyLoop();
      Footer();
      break;
    case EOp::LShift: {
      Header(";; << operator");
      LoadOperand(op.Right, "Right");
      // Only the low four bits of the count are used, so a shift by 18 shifts by 2.
      Op2(kMovBImm, 15, "1111b");
      Op1(kAndAB);
      Op1(kMovBA);
      LoadOperand(op.Left, "Left");
      Op2(kMovR1Imm, op.Result->Address);
      const uint32_t loop = Here();
      Label("next_shift" + N(loop) + ": ");
      Op1(kPushA);
      Op1(kMovAB);
      jazTo(fwd, "shift_stop");
      Op2(kSubAImm, 1);
      Op1(kMovBA);
      Op1(kPopA);
      // Storing a and adding it to the same cell doubles the value: 3 << 2 goes 3, 6, 12.
      Op1(kMovAtR1A);
      Op1(kAddAtR1A);
      Op1(kMovAAtR1);
      Op2(kJmp, loop, "next_shift" + N(loop));
      place(fwd, "shift_stop" + N(fwd.Number()) + ": ");
      // The loop leaves with the value still pushed. Popping it balances the stack, and storing it
      // gives the result when the count was 0 and nothing had been stored yet.
      Op1(kPopA);
      Op1(kMovAtR1A);
      Footer();
      break;
    }
    case EOp::RShift:
      Header(";; >> operator");
      LoadOperand(op.Left, "Left");
      StoreResult(op.Result, "Left");
      LoadOperand(op.Right, "Left");
      Op1(kPushA);
      ShiftRightLoop(op.Result);
      Footer();
      break;
    case EOp::BitInverse:
    case EOp::UnaryMinus:
    case EOp::UnaryPlus:
      // Unary plus gives its operand's value, like any other unary operator gives its result.
      Header(op.Kind == EOp::BitInverse   ? ";; bit inverse"
             : op.Kind == EOp::UnaryMinus ? ";; unary minus"
                                          : ";; unary plus");
      LoadOperand(op.Left, "Left");
      if (op.Kind != EOp::UnaryPlus) Op1(kNotA);
      // Two's complement negation: 5 inverts to 250, and adding 1 gives 251, which is -5 in eight
      // bits.
      if (op.Kind == EOp::UnaryMinus) Op2(kAddAImm, 1);
      StoreResult(op.Result, "Result");
      Footer();
      break;
    case EOp::Not: {
      Header(";; ! operator");
      // An element operand takes r2 for its address: then the result's address is set last.
      const bool late = op.Left->IsRef;
      if (!late) Quiet2(kMovR2Imm, op.Result->Address);
      LoadOperand(op.Left, "Left");
      jazTo(fwd, "true_");
      // Zero skips this load and becomes 1 by the add below, while any other value becomes 255 and
      // wraps to 0.
      Op2(kMovAImm, -1);
      place(fwd, "true_" + N(fwd.Number()) + ": ");
      Op2(kAddAImm, 1);
      if (late) Op2(kMovR2Imm, op.Result->Address);
      Op1(kMovAtR2A);
      Footer();
      break;
    }
    case EOp::Increment:
    case EOp::Decrement: {
      const bool inc = op.Kind == EOp::Increment;
      Header(inc ? ";; ++ operator" : ";; -- operator");
      Op2(kMovR1Imm, op.Result->Address);
      Op2(inc ? kAddAtR1Imm : kSubAtR1Imm, 1);
      Footer();
      break;
    }
    case EOp::Equal:
    case EOp::NotEqual: {
      const bool eq = op.Kind == EOp::Equal;
      Header(eq ? ";; == operator" : ";; != operator");
      LoadOperand(op.Right, "Right");
      Op1(kMovBA);
      LoadOperand(op.Left, "Left");
      Op1(kXorAB);
      jazTo(fwd, "equal_");
      // After the xor, a is 0 only for equal operands. For == the add turns 0 into 1 and 255 into
      // 0; for != the 0 stays and a difference gives 1.
      Op2(kMovAImm, eq ? 255 : 1);
      place(fwd, "equal_" + N(fwd.Number()) + ": ");
      if (eq) Op2(kAddAImm, 1);
      StoreResult(op.Result, "Result");
      Footer();
      break;
    }
    case EOp::And:
    case EOp::Or: {
      const bool isAnd = op.Kind == EOp::And;
      Header(isAnd ? ";; && operator" : ";; || operator");
      // LoadOperand uses r2 for elements, so the result's address may be put there early only when
      // neither operand is one.
      const bool late = op.Left->IsRef || op.Right->IsRef;
      if (!late) Op2(kMovR2Imm, op.Result->Address);
      LoadOperand(op.Left, "Left");
      if (isAnd) {
        // Both jumps of && share one label, and each arrives with a equal to 0, which is then
        // stored as the result.
        jazTo(fwd, "false_");
        LoadOperand(op.Right, "Right");
      } else {
        Op1(kMovBA);
        LoadOperand(op.Right, "Right");
        Op1(kOrAB);
      }
      jazTo(fwd, "false_");
      Op2(kMovAImm, 1);
      place(fwd, "false_" + N(fwd.Number()) + ": ");
      if (late) Op2(kMovR2Imm, op.Result->Address);
      Op1(kMovAtR2A);
      Footer();
      break;
    }
    case EOp::Less: Relational(op, false, false, ";; less operator"); break;
    case EOp::LessEqual: Relational(op, false, true, ";; less or equal operator"); break;
    case EOp::Greater: Relational(op, true, false, ";; greater operator"); break;
    case EOp::GreaterEqual: Relational(op, true, true, ";; greater or equal operator"); break;
    case EOp::Assign:
      Header(";; assign operator");
      if (!AssignToRegister(op.Left, op.Result)) {
        // The address is worked out first because that uses a and r2. Loading the value afterwards
        // leaves r1 alone.
        if (op.Result->IsRef) DestinationToR1(op.Result);
        LoadOperand(op.Left, "Left");
        if (op.Result->IsRef)
          Op1(kMovAtR1A);
        else
          StoreResult(op.Result, "Result");
      }
      Footer();
      break;
    case EOp::AssignPlus:
    case EOp::AssignMinus: {
      const bool plus = op.Kind == EOp::AssignPlus;
      Header(";; assign operator");
      if (op.Left->IsConst) {
        Op2(kMovR1Imm, op.Result->Address);
        Constant(plus ? kAddAtR1Imm : kSubAtR1Imm, op.Left->Value);
      } else {
        LoadOperand(op.Left, "Left");
        Op2(kMovR1Imm, op.Result->Address);
        Op1(plus ? kAddAtR1A : kSubAtR1A);
      }
      Footer();
      break;
    }
    case EOp::AssignMult:
      Header(";; *= operator");
      // The destination already holds the first copy MultiplyLoop needs, so its value is only
      // copied to b as the addend.
      Op2(kMovR1Imm, op.Result->Address);
      Op1(kMovAAtR1);
      Op1(kMovBA);
      LoadOperand(op.Left, "Left");
      MultiplyLoop();
      Footer();
      break;
    case EOp::AssignLShift: {
      Header(";; <<= operator");
      LoadOperand(op.Left, "Left");
      Op2(kMovBImm, 15, "1111b");
      Op1(kAndAB);
      Op1(kMovBA);
      Op2(kMovR1Imm, op.Result->Address);
      const uint32_t loop = Here();
      // Emitted quietly because the label line below lists this instruction itself; loop already
      // points at it.
      Quiet1(kMovAB);
      Label("next_shift" + N(loop) + ": mov a, b");
      jazTo(fwd, "shift_stop");
      Op2(kSubAImm, 1);
      Op1(kMovBA);
      Op1(kMovAAtR1);
      Op1(kAddAtR1A);
      Op2(kJmp, loop, "next_shift" + N(loop));
      place(fwd, "shift_stop" + N(fwd.Number()) + ":");
      Footer();
      break;
    }
    case EOp::AssignRShift:
      Header(";; >> operator");
      LoadOperand(op.Left, "Left");
      Op1(kPushA);
      ShiftRightLoop(op.Result);
      Footer();
      break;
    case EOp::AssignBitAnd: assignBitwise(kAndAB, ";; &= operator"); break;
    case EOp::AssignBitXor: assignBitwise(kXorAB, ";; ^= operator"); break;
    case EOp::AssignBitOr: assignBitwise(kOrAB, ";; |= operator"); break;
    case EOp::If: {
      Column0("");
      Column0(";; begin if");
      GenerateChain(op.Cond);
      LoadOperand(op.CondValue, "ConditionValue");
      jazTo(fwd, "else_");
      // The label number is kept because the end label uses it too, whether or not there is an
      // else part.
      const uint32_t e = fwd.Number();
      GenerateChain(op.Then);
      if (op.HasElse) {
        const uint32_t end = Forward(kJmp, "end_if_" + N(e));
        place(fwd, "else_" + N(e) + ":");
        GenerateChain(op.Else);
        Patch(end, Here());
      } else {
        place(fwd, "else_" + N(e) + ":");
      }
      Label("end_if_" + N(e) + ":");
      Column0(";;;; end if");
      break;
    }
    case EOp::While: {
      Column0("");
      Column0(";; begin while");
      const uint32_t cond = Here();
      Label("cond_" + N(cond) + ": ");
      GenerateChain(op.Cond);
      LoadOperand(op.CondValue, "ConditionValue");
      jazTo(fwd, "end_");
      // Marks are taken before the body so that only jumps made inside it are bound to this loop.
      const std::size_t c0 = FContinues.size(), b0 = FBreaks.size();
      GenerateChain(op.Body);
      Op2(kJmp, cond, "cond_" + N(cond));
      place(fwd, "end_" + N(fwd.Number()) + ": ");
      PatchLoopJumps(c0, b0, cond);
      Column0(";;;; end while");
      break;
    }
    case EOp::DoWhile: {
      Column0("");
      Column0(";; begin do");
      const std::size_t c0 = FContinues.size(), b0 = FBreaks.size();
      const uint32_t body = Here();
      Label("body_" + N(body) + ": ");
      GenerateChain(op.Body);
      // A continue goes on with the condition, as in C.
      const uint32_t cond = Here();
      GenerateChain(op.Cond);
      LoadOperand(op.CondValue, "ConditionValue");
      // The conditional jump is taken on zero, so it leaves the loop, and a separate jump repeats
      // the body.
      jazTo(fwd, "end_false_");
      Op2(kJmp, body, "body_" + N(body));
      place(fwd, "end_false_" + N(fwd.Number()) + ": ");
      PatchLoopJumps(c0, b0, cond);
      Column0(";;;; end do");
      break;
    }
    case EOp::For: {
      Column0("");
      Column0(";; begin for");
      GenerateChain(op.Init);
      const uint32_t cond = Here();
      Label("cond_" + N(cond) + ":");
      GenerateChain(op.Cond);
      // Without a condition value no exit jump is made, and the loop ends only through a break or
      // a return.
      if (op.CondValue) {
        LoadOperand(op.CondValue, "ConditionValue");
        jazTo(fwd, "end_");
      }
      const std::size_t c0 = FContinues.size(), b0 = FBreaks.size();
      GenerateChain(op.Body);
      // A continue lands here, so the step still runs before the condition is tested again.
      const uint32_t step = Here();
      GenerateChain(op.Step);
      Op2(kJmp, cond, "cond_" + N(cond));
      if (op.CondValue) place(fwd, "end_" + N(fwd.Number()) + ":");
      PatchLoopJumps(c0, b0, step);
      Column0(";;;; end for");
      break;
    }
    case EOp::Break:
    case EOp::Continue:
      Header(op.Kind == EOp::Break ? ";; break operator" : ";; continue operator");
      (op.Kind == EOp::Break ? FBreaks : FContinues).push_back(QuietForward(kJmp));
      Column0(";;;;");
      break;
    case EOp::Switch: {
      Header(";; switch operator");
      const std::size_t b0 = FBreaks.size();
      GenerateChain(op.Cond);
      LoadOperand(op.CondValue, "Value");
      // The value stays in b through all comparisons: each case value is loaded into a, and the
      // xor changes only a.
      Op1(kMovBA, "  ;; B - original value");
      Column0(";;;; cases");
      std::vector<CForward> cases(op.Cases.size());
      for (std::size_t i = 0; i < op.Cases.size(); ++i) {
        LoadOperand(op.Cases[i].first, "Left");
        Op1(kXorAB);
        jazTo(cases[i], "case_");
      }
      CForward def;
      // Reached when no case matched. Without a default part the label simply falls at the end of
      // the switch.
      def.Jumps.push_back(QuietForward(kJmp));
      Line("jmp default_" + N(def.Number()));
      // Bodies follow one another without jumps, so a case without a break runs on into the next
      // one and finally into the default.
      for (std::size_t i = 0; i < op.Cases.size(); ++i) {
        place(cases[i], "case_" + N(cases[i].Number()) + ": ");
        GenerateChain(op.Cases[i].second);
      }
      place(def, "default_" + N(def.Number()) + ": ");
      GenerateChain(op.Default);
      // Only the breaks end here: a continue belongs to the enclosing loop.
      PatchLoopJumps(FContinues.size(), b0, 0);
      Column0(";;;;");
      break;
    }
    case EOp::Return:
      Header(";; ret ");
      if (op.Result && op.Left) {
        // The result is stored before the pop below, which overwrites a with the number of the
        // call to return to.
        LoadOperand(op.Left, "RetValue");
        StoreResult(op.Result, "RetResult");
      }
      if (op.InMain) {
        // main was not called: its return ends the pass, where the loop starts it again.
        FMainReturns.push_back(Forward(kJmp, "main_end"));
      } else {
        Op1(kPopA);
        FDispatcherJumps.push_back(Forward(kJmp, "virtual_table"));
      }
      break;
    case EOp::Call: {
      Header(";; call " + std::string(op.Function->Name));
      // The call's number is its position in FCalls. It is pushed as the return ticket before the
      // arguments, since loading them uses a.
      const int64_t k = static_cast<int64_t>(FCalls.size());
      Op2(kMovAImm, k);
      Op1(kPushA);
      // Arguments are copied into the parameters' own cells. Surplus ones on either side are
      // ignored, as are null entries.
      for (std::size_t i = 0; i < op.Args.size() && i < op.Function->Params.size(); ++i) {
        const CVar* param = op.Function->Params[i];
        if (!param || !op.Args[i]) continue;
        LoadOperand(op.Args[i], op.Args[i]->Name);
        StoreResult(param, param->Name);
      }
      // The function's number depends on the total count of calls, so Generate patches it at the
      // end. This instruction and the jump must stay adjacent: Generate finds the jump's operand
      // at site + 2 and the return point at site + 3.
      const uint32_t site = Forward(kMovAImm, "index_of(" + std::string(op.Function->Name) + ")");
      FCalls.push_back({site, op.Function});
      const uint32_t ret = Forward(kJmp, "virtual_table");
      Label("ret_" + N(ret) + ": ");
      break;
    }
  }
  FIndent -= 8;
}

// The order is fixed by the addresses: main must be laid out before its returns can be bound, and
// the table comes last, when every call site and function entry is known.
void CCodeImage::Generate() {
  AssignAddresses();
  CScope* global = FProgram.Scopes.front();
  GenerateChain(FProgram.DataInit.Chain);
  GenerateChain(FProgram.Main->Chain);
  const uint32_t mainEnd = Here();

  // Outputs narrower than a byte are masked to their width on every pass.
  bool masking = false;
  for (CScope* s : FProgram.Scopes)
    for (auto& [order, v] : s->Variables) {
      (void)order;
      if (v->Modifier != kOut || v->IsArray || v->Size() >= 8) continue;
      // The saving of a is emitted once, at the first narrow output, and matched by one pop after
      // the last.
      if (!masking) {
        Quiet1(kStrst);
        Quiet1(kPushA);
        masking = true;
      }
      Quiet2(kMovADir, v->Address);
      // A 3-bit output gets the mask (1 << 3) - 1 = 7.
      Quiet2(kMovBImm, (1 << v->Size()) - 1);
      Quiet1(kAndAB);
      Quiet2(kMovR1Imm, v->Address);
      Quiet1(kMovAtR1A);
    }
  if (masking) Quiet1(kPopA);
  for (CScope* s : FProgram.Scopes)
    for (auto& [order, v] : s->Variables) {
      (void)order;
      // The width is changed only after the masking code has read the sizes, as the type object
      // may be shared. The cell assignment stays valid, since 1 to 8 bits all take one byte.
      if (v->Modifier == kIn && !v->IsArray && v->Size() < 8) v->Type->Size = 8;
    }

  // Returns in main land before the masking code, so an early return does not skip it.
  for (uint32_t j : FMainReturns) Patch(j, mainEnd);
  MainLoopEnd = static_cast<int32_t>(Here());
  AddLineRecord(FProgram.MainLine, Here(), global, 5);
  // Jumps back to address 0, where the data initialisation code starts, so that code runs again on
  // each pass.
  Quiet2(kJmp, 0);
  // A call of main starts a pass, as the loop does.
  FProgram.Main->Entry = 0;

  for (CFunction* f : FProgram.Functions) {
    if (f == FProgram.Main) continue;
    f->Entry = static_cast<int32_t>(Here());
    Column0("");
    Column0("func_" + N(f->Entry) + ":  ;function " + f->Name);
    GenerateChain(f->Chain);
    FIndent += 8;
    // The same exit as a return operator, needed for functions that run off their end: the call
    // number pushed by the caller is popped and the table finds the way back.
    Op1(kPopA);
    FDispatcherJumps.push_back(Forward(kJmp, "virtual_table"));
    FIndent -= 8;
  }

  Column0(";;;; virtual table ;;;;");
  Column0(";;;;;;;;");
  Column0("virtual_table: ");
  const uint32_t table = Here();
  for (uint32_t j : FDispatcherJumps) Patch(j, table);
  // The operand of the jump that follows each call's load of the function number.
  for (const CCallSite& c : FCalls) Patch(c.Operand + 2, table);
  FIndent += 8;
  // The table counts a down to zero, one entry per call site and then one per function. With two
  // calls, numbers 0 and 1 return to those calls, and 3 reaches the function at position 1. The
  // order here must match the numbers given in GenerateOp and in the patch loop below.
  for (const CCallSite& c : FCalls) {
    Op2(kJaz, c.Operand + 3, "ret_" + N(c.Operand + 2), std::string("  ; ret from ") + c.Function->Name);
    Op2(kSubAImm, 1);
  }
  for (CFunction* f : FProgram.Functions) {
    Op2(kJaz, f->Entry, "func_" + N(f->Entry), std::string("  ; call to ") + f->Name);
    Op2(kSubAImm, 1);
  }
  FIndent -= 8;
  // Function numbers start after all call numbers, so they can be filled in only now: with two
  // calls, the function at position 1 gets 2 + 1 = 3.
  for (const CCallSite& c : FCalls) {
    const auto position =
        std::find(FProgram.Functions.begin(), FProgram.Functions.end(), c.Function) - FProgram.Functions.begin();
    Patch(c.Operand, static_cast<uint32_t>(FCalls.size() + static_cast<std::size_t>(position)));
  }
  if (Here() > FOptions.CodeLimit) throw CCalculatorException{0, 0, "", Msg(kCodeMemoryFull)};
  FListing.flush();
}

}  // namespace lumcc
