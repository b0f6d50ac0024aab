// AsmCpu68HC08: the assembler engine with the 68HC08 back end. The grammar hands over the
// opcode of the instruction's form and fires the action of its layout; this file places
// the operands into the layouts (prefix byte, operand fields, branch displacements, the
// bit number in the opcode) and chooses the short or long form where the CPU08 has both.
#include <cstdint>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpu68HC08_grammar.h"
#include "simulators/Cpu68HC08/forms68HC08.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- fields

CByteField* ByteField() { return new CByteField(); }
// 16-bit operands and words: high byte first.
CRangeField2* WordField() { return new CRangeField2(kRelocationRange, -32768, 65535, 2, 8, 8, 8, 0); }
// A displacement out of reach is a warning that keeps the low eight bits.
CRangeField* RelativeField() { return new CRangeField(kRelocationRange, -128, 127, 1, 8, 0); }

// ---------------------------------------------------------------- memory and names

CMemorySpace* g_code = nullptr;

// The control registers' items, by reference action number - R_FIRST (every third).
CProcessorName* g_io[std::size(hc08::kIoNames)];

void SetUpCpu68HC08Memories(CMemoryTable* table) {
  g_code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFF, 0, 8, true);
  table->Add(g_code);
}

void PredefineCpu68HC08Symbols(CSymbolList*) {}

void PredefineCpu68HC08Names(CProcessorNames* names) {
  for (const char* r : {"CCR", "A", "X", "SPL", "SPH", "PCL", "PCH"}) names->AddRegister(r, 1, 8);
  for (const char* r : {"AX", "HX", "SP", "PC"}) names->AddRegister(r, 2, 8);
  for (std::size_t k = 0; k < std::size(hc08::kIoNames); ++k)
    g_io[k] = names->AddRegister(hc08::kIoNames[k].name, 1, 8);
  for (const char* f : {"c", "z", "n", "i", "h", "v"}) names->AddFlag(f);
}

// ---------------------------------------------------------------- the assembler

class CCpu68HC08Assembler : public CAssembler {
 public:
  explicit CCpu68HC08Assembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_code); }

  void Action(int action) override {
    using namespace cpu68HC08_grammar;
    if (ActRegisterReference(action, R_FIRST, R_LAST, g_io)) return;
    switch (action) {
      case D_CSEG: SetSegmentAddress(g_code); break;
      case D_BYTES: DefineCodeData(1, ByteField()); break;
      case D_WORDS: DefineCodeData(2, WordField()); break;
      case I_PLAIN: Emit(0, {}); break;
      case I_BYTE: Emit(0, {ByteOperand()}); break;
      case I_WORD: Emit(0, {WordOperand()}); break;
      case I_TWO_BYTES: {
        const Operand second = ByteOperand(true);
        Emit(0, {ByteOperand(), second});
        break;
      }
      case I_REL: Emit(0, {}, true); break;
      case I_BYTE_REL: Emit(0, {}, true, true); break;
      case I_BIT: Emit(0, {ByteOperand()}, false, false, BitNumber()); break;
      case I_BIT_REL: Emit(0, {}, true, true, BitNumber()); break;
      case I_SP1: Emit(hc08::kPrefix, {ByteOperand()}); break;
      case I_SP_REL: Emit(hc08::kPrefix, {}, true, true); break;
      case I_DIR: Chosen(0, 0, 0x10); break;
      case I_IX: Chosen(0, 0x10, 0); break;
      case I_SP: Chosen(hc08::kPrefix, 0x10, 0); break;
      default: break;
    }
  }

 private:
  struct Operand {
    CExpression* expr;
    COperandField* field;
    unsigned bytes;
  };

  Operand ByteOperand(bool newest = false) {
    return {NeedExpression(newest ? TakeNewestExpression() : TakeExpression()), ByteField(), 1};
  }
  Operand WordOperand() { return {NeedExpression(TakeExpression()), WordField(), 2}; }

  int Opcode() { return Ints().Count() ? Ints().At(0) & 0xFF : 0; }

  // Bit number 0..7 from the name stack: twice the number is added to the opcode.
  int BitNumber() { return 2 * TopIndex(7); }

  std::int32_t TopIndex(std::int32_t limit) {
    if (Names().Empty()) throw CPosException(GetMessageText(Msg::InvalidRange), GetLine(), GetColumn());
    return Names().TopIndex(limit);
  }

  // Prefix (0: none), opcode (+ add), the operand fields in order and, with `relative`, a
  // displacement from the newest expression; `withByte`: the relative form has one byte
  // operand (the oldest expression) before the displacement.
  void Emit(int prefix, std::initializer_list<Operand> operands, bool relative = false, bool withByte = false,
            int add = 0) {
    CSegment* seg = GetCodeSegment();
    const unsigned fixed = prefix ? 2 : 1;
    CExpression* displacement = nullptr;
    Operand first{nullptr, nullptr, 0};
    if (relative) {
      displacement = NeedExpression(TakeNewestExpression());
      if (withByte) {
        first.expr = TakeExpression();
        if (!first.expr) {
          FreeExpression(displacement);
          NeedExpression(nullptr);
        }
        first.field = ByteField();
        first.bytes = 1;
      }
    }
    unsigned length = fixed + first.bytes + (relative ? 1 : 0);
    for (const Operand& o : operands) length += o.bytes;
    if (displacement) displacement->MakeRelative(seg, std::int32_t(length));
    seg->ReserveLine(GetLine(), length);
    CSegmentBlock* block = seg->CurrentBlock();
    if (prefix) block->AppendBits(std::uint32_t(prefix), 1);
    block->AppendBits(std::uint32_t((Opcode() + add) & 0xFF), 1);
    if (first.expr) seg->CurrentBlock()->AppendField(first.expr, first.field, 0, 1);
    for (const Operand& o : operands) seg->CurrentBlock()->AppendField(o.expr, o.field, 0, o.bytes);
    if (displacement) seg->CurrentBlock()->AppendField(displacement, RelativeField(), 0, 1);
  }

  // The short (8-bit) or long (16-bit) form: the short one for a constant 0..255, the long
  // one for any other constant and for anything not known yet. shortAdd and longAdd are
  // what each form adds to the opcode the grammar passed.
  void Chosen(int prefix, int shortAdd, int longAdd) {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(TakeExpression());
    const unsigned fixed = prefix ? 2 : 1;
    const int op = Opcode();
    std::int32_t v = 0;
    if (e->GetConstant(v)) {  // the expression is used up
      const bool small = v >= 0 && v <= 255;
      seg->ReserveLine(GetLine(), fixed + (small ? 1 : 2));
      CSegmentBlock* block = seg->CurrentBlock();
      if (prefix) block->AppendBits(std::uint32_t(prefix), 1);
      if (small) {
        block->AppendBits(std::uint32_t((op + shortAdd) & 0xFF), 1);
        block->AppendBits(std::uint32_t(v), 1);
      } else {
        block->AppendBits(std::uint32_t((op + longAdd) & 0xFF), 1);
        block->AppendBits(std::uint32_t(v >> 8) & 0xFF, 1);
        block->AppendBits(std::uint32_t(v) & 0xFF, 1);
      }
      return;
    }
    seg->ReserveLine(GetLine(), fixed + 2);
    CSegmentBlock* block = seg->CurrentBlock();
    if (prefix) block->AppendBits(std::uint32_t(prefix), 1);
    block->AppendBits(std::uint32_t((op + longAdd) & 0xFF), 1);
    seg->CurrentBlock()->AppendField(e, WordField(), 0, 2);
  }
};

CAsmParser* CreateCpu68HC08Assembler(CSourceJob* job) { return new CCpu68HC08Assembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpu68HC08_grammar::kConstantNames, cpu68HC08_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpu68HC08Assembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpCpu68HC08Memories;
  b.PredefineSymbols = PredefineCpu68HC08Symbols;
  b.PredefineNames = PredefineCpu68HC08Names;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
