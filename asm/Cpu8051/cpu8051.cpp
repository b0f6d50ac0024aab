// AsmCpu8051: the assembler engine with the 8051 back end. The grammar hands over the
// opcode (and the register number of Rn and @Ri forms) and fires the action of the
// instruction's layout; this file places the operands into the layouts, with their range
// checks, and supplies the memories, the predefined names and the three operators of
// the 8051 syntax (bit address byte.bit, low, high).
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/literals.h"
#include "asm/engine/tolm_exception.h"
#include "cpu8051_grammar.h"
#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/names8051.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- operators

bool Known(const CExprNode* n) { return n->folded; }

// byte.bit: a bit-addressable byte (20h..2Fh, or an SFR at a multiple of 8) and a bit 0..7.
bool EvalBitAddress(CExprNode* n) {
  const std::uint32_t l = n->left->Kind(), r = n->right->Kind();
  if (l != kKindAddress && l != kKindNumber && l != 0) return false;
  if (r != kKindNumber && r != 0) return false;
  n->SetKind(kKindAddress);
  n->count = 0;
  n->folded = Known(n->left) && Known(n->right);
  if (!n->folded) return true;
  const std::int32_t e = n->left->Value(), d = n->right->Value();
  const bool low = e >= 0x20 && e <= 0x2F;
  const bool sfr = e >= 0x80 && e <= 0xFF && (e & 7) == 0;
  if (d < 0 || d > 7 || (!low && !sfr)) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%.*X", 2, static_cast<unsigned>(e));
    throw CStrException(CString(GetMessageText(Msg::InvalidBitAddress)) + " " + hex + "h." + std::to_string(d).c_str());
  }
  n->SetValue(low ? (e - 0x20) * 8 + d : e + d);
  return true;
}

const CExprOperator OpBitAddress(kOpCodeBitAddress, 15, EvalBitAddress);

// ---------------------------------------------------------------- fields

CByteField* ByteOperand() { return new CByteField(); }
CRangeField* Displacement() { return new CRelativeField(1, 8, 0); }
// 16-bit operands and words: high byte first.
CRangeField2* WordOperand() { return new CRangeField2(kRelocationRange, -32768, 65535, 2, 8, 8, 8, 0); }

// The 11-bit address of AJMP and ACALL: bits 0..7 into the second byte, 8..10 into the top
// of the opcode byte. A target outside the 2 KB page of the next instruction cannot be
// reached: when the field's place is known at assembly time (an absolute segment) such a
// target is an error of the statement, also when the target is a label defined later;
// otherwise the linker refuses it.
class CPageField : public COperandField2 {
 public:
  CPageField(CAsmParser* owner, std::int32_t next, bool checked, int line, int column)
      // clang-format off
      : COperandField2(2, 8, 8, 3, 5), owner_(owner), next_(next), checked_(checked),
        line_(line), column_(column), file_(owner ? owner->Job()->Files().Current() : nullptr) {
    // clang-format on
    // In a relocatable segment the linker makes the same check once the field is placed.
    part_[1].Kind = kRelocationSamePage;
    part_[1].Minimum = 2;
    part_[1].Maximum = 0x7FF;
  }
  COperandField* Clone() const override { return new CPageField(*this); }
  void Insert(std::int32_t v) override {
    COperandField::Insert(v);
    if (checked_ && ((v ^ next_) & ~0x7FF) != 0 && owner_)
      owner_->ReportErrorIn(file_, line_, column_, Text(v, next_).c_str());
  }
  static CString Text(std::int32_t target, std::int32_t next) {
    char b[96];
    std::snprintf(b, sizeof b, " %04Xh: not in the 2 KB page %04Xh..%04Xh", static_cast<unsigned>(target) & 0xFFFFu,
                  static_cast<unsigned>(next) & 0xF800u, (static_cast<unsigned>(next) & 0xF800u) + 0x7FFu);
    return CString(GetMessageText(Msg::InvalidRange)) + b;
  }

 private:
  CAsmParser* owner_;
  std::int32_t next_;
  bool checked_;
  int line_, column_;
  const CSourceFile* file_;
};

// ---------------------------------------------------------------- memories and names

struct Spaces {
  CMemorySpace* bit = nullptr;
  CMemorySpace* code = nullptr;
  CMemorySpace* data = nullptr;
  CMemorySpace* idata = nullptr;
  CMemorySpace* xdata = nullptr;
};
Spaces g_spaces;

// The register items the register actions mark, by action number - 285 (285 .. 399).
CProcessorName* g_registers[399 - 285 + 1];

void SetUp8051Memories(CMemoryTable* table) {
  g_spaces.code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFF, 0, 8, true);
  g_spaces.data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0x7F, 0, 8, false);
  // 00h..07h are R0..R7 of register bank 0, the bank a program starts in.
  g_spaces.data->SetRelocatableFrom(0x08);
  g_spaces.idata = new CMemorySpace("IDATA", "%DefaultDataMemory", 0x80, 0xFF, 0x80, 8, false);
  g_spaces.xdata = new CMemorySpace("XDATA", "External Data Memory", 0, 0xFFFF, 0, 8, false);
  g_spaces.bit = new CMemorySpace("BIT", "%DefaultDataMemory", 0, 0x7F, 0, 1, false);
  table->Add(g_spaces.bit);
  table->Add(g_spaces.code);
  table->Add(g_spaces.data);
  table->Add(g_spaces.idata);
  table->Add(g_spaces.xdata);
}

void Predefine8051Symbols(CSymbolList*) {}

void Predefine8051Names(CProcessorNames* names) {
  // pc, a, r0..r7, the byte SFRs of the table of names, dptr.
  const char* registers[36] = {"pc", "a", "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};
  static_assert(std::size(cpu8051::kSfrNames) == 25);
  for (std::size_t i = 0; i < 25; ++i) registers[10 + i] = cpu8051::kSfrNames[i].Name;
  registers[35] = "dptr";
  // Action number of each register that has a reference action (0: none).
  static const int kActions[] = {0,   285, 299, 302, 305, 308, 311, 314, 317, 320, 327, 330,
                                 0,   0,   0,   339, 345, 348, 351, 354, 357, 360, 366, 369,
                                 372, 375, 378, 381, 384, 387, 363, 393, 399, 390, 396, 294};
  static_assert(sizeof kActions / sizeof kActions[0] == 36);
  for (auto& r : g_registers) r = nullptr;
  for (int i = 0; i < 36; ++i) {
    CProcessorName* item = names->AddRegister(registers[i], 1, 8);
    if (kActions[i]) g_registers[kActions[i] - 285] = item;
  }
  for (const cpu8051::BitName& f : cpu8051::kFlagNames) names->AddFlag(f.Name);
  for (const cpu8051::BitName& b : cpu8051::kBitNames) names->AddBit(b.Name);
  for (const char* p : {"ALE", "PME", "EA", "XTAL1", "XTAL2", "RST", "P0", "P1", "P2", "P3", "RXD", "TXD", "INT0",
                        "INT1", "T0", "T1", "WR", "RD"})
    names->AddPin(p, 1);
}

// ---------------------------------------------------------------- the assembler

class CCpu8051Assembler : public CAssembler {
 public:
  explicit CCpu8051Assembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_spaces.code); }

  void Action(int action) override {
    using namespace cpu8051_grammar;
    if (action >= R_FIRST && action <= R_LAST) {
      ActUseName(g_registers[action - R_FIRST]);
      return;
    }
    switch (action) {
      case D_BYTES: DefineCodeData(1, ByteOperand()); break;
      case D_WORDS: DefineCodeData(2, WordOperand()); break;
      case D_DWORD: Data32(); break;
      case D_FLOAT: DataFloat(); break;
      case D_RESERVE: ReserveUnits({g_spaces.data, g_spaces.idata, g_spaces.xdata}, "ds"); break;
      case D_RESERVE_BITS: ReserveUnits({g_spaces.bit}, "dbit"); break;
      case I_PLAIN: EmitFixed(static_cast<std::uint32_t>(Ints().Count() ? Ints().At(0) : 0) & 0xFF, 1); break;
      case I_PLAIN_REG: EmitFixed(static_cast<std::uint32_t>(Opcode(true)), 1); break;
      case I_BYTE: EmitWithByte(Opcode(false), false); break;
      case I_BYTE_REG: EmitWithByte(Opcode(true), false); break;
      case I_WORD:
      case I_DPTR_WORD: EmitWithWord(); break;
      case I_TWO_BYTES: EmitWithTwoBytes(Opcode(false), false, false); break;
      case I_MOV_DIRECT: EmitWithTwoBytes(Opcode(false), false, true); break;
      case I_PAGE: EmitPage(); break;
      case I_REL: EmitWithByte(Opcode(false), true); break;
      case I_REL_REG: EmitWithByte(Opcode(true), true); break;
      case I_BYTE_REL: EmitWithTwoBytes(Opcode(false), true, false); break;
      case I_BYTE_REL_REG: EmitWithTwoBytes(Opcode(true), true, false); break;
      case A_BIT_ADDRESS: ActBinary(OpBitAddress); break;
      default: break;
    }
  }

 private:
  // The opcode: the first number, plus the register number for Rn and @Ri forms.
  int Opcode(bool withRegister) {
    const std::size_t n = Ints().Count();
    int op = n ? Ints().At(0) : 0;
    if (withRegister && n > 1) op += Ints().At(1);
    return op & 0xFF;
  }

  // byte.bit gives a bit address, which an operand of a direct byte would take as the byte
  // at that address (mov a, acc.7 reading the byte at E7h): refused. The operands with an
  // expression are the form's one-byte operands in source order.
  static void RefuseBitForByte(int opcode, std::initializer_list<const CExpression*> operands) {
    const cpu8051::Form& f = cpu8051::kForms[static_cast<std::size_t>(opcode & 0xFF)];
    auto e = operands.begin();
    for (cpu8051::Opd o : {f.o1, f.o2, f.o3}) {
      if (e == operands.end()) break;
      if (cpu8051::detail::bytesOf(o) != 1) continue;
      const CExpression* x = *e++;
      if (o == cpu8051::Opd::Dir && x && x->Root() && x->Root()->op == &OpBitAddress)
        throw CPosException(GetMessageText(Msg::InvalidInstruction), x->Line(), x->Column());
    }
  }

  // One operand byte: the oldest expression, or the newest as a displacement.
  void EmitWithByte(int opcode, bool relative) {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(relative ? TakeNewestExpression() : TakeExpression());
    RefuseBitForByte(opcode, {e});
    if (relative) e->MakeRelative(seg, 2);
    seg->ReserveLine(GetLine(), 2);
    seg->CurrentBlock()->AppendBits(static_cast<std::uint32_t>(opcode), 1);
    seg->CurrentBlock()->AppendField(e, relative ? static_cast<COperandField*>(Displacement()) : ByteOperand(), 0, 1);
  }

  // Two operand bytes: oldest then next; swapped for MOV direct,direct; the second one a
  // displacement in the compare and bit jumps.
  void EmitWithTwoBytes(int opcode, bool relative, bool reversed) {
    CSegment* seg = GetCodeSegment();
    CExpression* second = NeedExpression(TakeNewestExpression());
    CExpression* first = TakeExpression();
    if (!first) {
      FreeExpression(second);
      NeedExpression(nullptr);
    }
    RefuseBitForByte(opcode, {first, second});
    if (relative) second->MakeRelative(seg, 3);
    if (reversed) std::swap(first, second);
    seg->ReserveLine(GetLine(), 3);
    CSegmentBlock* block = seg->CurrentBlock();
    block->AppendBits(static_cast<std::uint32_t>(opcode), 1);
    block->AppendField(first, ByteOperand(), 0, 1);
    block = seg->CurrentBlock();
    block->AppendField(second, relative ? static_cast<COperandField*>(Displacement()) : ByteOperand(), 0, 1);
  }

  void EmitWithWord() {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(TakeExpression());
    seg->ReserveLine(GetLine(), 3);
    seg->CurrentBlock()->AppendBits(static_cast<std::uint32_t>(Opcode(false)), 1);
    seg->CurrentBlock()->AppendField(e, WordOperand(), 0, 2);
  }

  void EmitPage() {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(TakeExpression());
    const int line = e->Line() >= 0 ? e->Line() : GetLine();
    const int column = e->Line() >= 0 ? e->Column() : GetColumn();
    const bool absolute = !seg->Relocatable();
    const std::int32_t next = static_cast<std::int32_t>(seg->GetLocation()) + 2;
    if (absolute && e->IsFolded()) {
      // Known now: refuse before anything is emitted.
      const std::int32_t v = e->Root() ? e->Root()->Value() : e->GetResult().value;
      if (((v ^ next) & ~0x7FF) != 0) {
        FreeExpression(e);
        throw CPosException(CPageField::Text(v, next), line, column);
      }
    }
    seg->ReserveLine(GetLine(), 2);
    seg->CurrentBlock()->AppendField(e, new CPageField(this, next, absolute, line, column),
                                     static_cast<std::uint32_t>(Opcode(false)) & 0xFF, 2);
  }

  void Data32() {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(TakeExpression());
    seg->ReserveLine(GetLine(), 4);
    seg->CurrentBlock()->AppendField(e, new COperandField(4, 32, 0), 0, 4);
    if (CSymbol* s = PendingLabel()) {
      s->SetType(Job()->Types().AddType(1, "signed", 32));
      s->SetCount(4);
    }
  }

  void DataFloat() {
    CSegment* seg = GetCodeSegment();
    const float f = ParseFloat(Names().Empty() ? "" : Names().TopName());
    if (!Names().Empty()) Names().Pop();
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    seg->ReserveLine(GetLine(), 4);
    seg->CurrentBlock()->AppendBits(bits, 4);
    if (CSymbol* s = PendingLabel()) {
      s->SetType(Job()->Types().AddType(3, "fload", 32));
      s->SetCount(4);
    }
  }
};

CAsmParser* Create8051Assembler(CSourceJob* job) { return new CCpu8051Assembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpu8051_grammar::kConstantNames, cpu8051_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = Create8051Assembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUp8051Memories;
  b.PredefineSymbols = Predefine8051Symbols;
  b.PredefineNames = Predefine8051Names;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
