// AsmOrvo: the assembler engine with the Orvo back end. The grammar hands over the fixed
// numbers of each form and fires the action of its word shape; this file combines them
// with the operands into 16-bit words (formsOrvo.h describes the shapes), and supplies the
// memories, the predefined names and the data directives.
#include <cstdint>
#include <string>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "orvo_grammar.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- fields

// Each field lies in one 16-bit word at bit 0.
CRangeField* ByteField() { return new CRangeField(kRelocationRange, -128, 255, 2, 8, 0); }
CRangeField* WordField() { return new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0); }

// ---------------------------------------------------------------- memories and names

struct Spaces {
  CMemorySpace* code = nullptr;
  CMemorySpace* data = nullptr;
};
Spaces g_spaces;

// The registers the LD operands mark as used: A, B, SI, DI, PG0, PG1, SP.
constexpr int kReferenced = 7;
CProcessorName* g_registers[kReferenced];

void SetUpOrvoMemories(CMemoryTable* table) {
  g_spaces.code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0x7FFF, 0, 16, true);
  g_spaces.data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0xFF, 0, 8, false);
  table->Add(g_spaces.code);
  table->Add(g_spaces.data);
}

void PredefineOrvoSymbols(CSymbolList*) {}

void PredefineOrvoNames(CProcessorNames* names) {
  static const struct {
    const char* name;
    int bytes;
  } kRegisters[] = {{"pc", 2}, {"A", 2},  {"AH", 1},  {"AL", 1},  {"B", 2},  {"BH", 1},  {"BL", 1},   {"RP", 2},
                    {"SI", 2}, {"DI", 2}, {"PG0", 2}, {"PG1", 2}, {"SP", 2}, {"PSW", 2}, {"SPSW", 1}, {"CPSW", 1}};
  static const char* const kReferencedNames[kReferenced] = {"A", "B", "SI", "DI", "PG0", "PG1", "SP"};
  for (const auto& r : kRegisters) {
    CProcessorName* item = names->AddRegister(r.name, r.bytes, 8);
    for (int k = 0; k < kReferenced; ++k)
      if (std::string(r.name) == kReferencedNames[k]) g_registers[k] = item;
  }
  for (const char* f : {"s", "z", "v", "ac", "r", "p", "i", "c"}) names->AddFlag(f);
}

// ---------------------------------------------------------------- the assembler

class COrvoAssembler : public CAssembler {
 public:
  explicit COrvoAssembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_spaces.code); }

  void Action(int action) override {
    using namespace orvo_grammar;
    if (ActRegisterReference(action, R_FIRST, R_LAST, g_registers)) return;
    switch (action) {
      case D_CSEG: SetSegmentAddress(g_spaces.code); break;
      case D_DSEG: SetSegmentAddress(g_spaces.data); break;
      // Bytes packed two to a code word, the first in the low half.
      case D_BYTES: DefinePackedBytes(GetCodeSegment()); break;
      // One word per item.
      case D_WORDS: DefineCodeData(1, WordField()); break;
      // Storage in the data memory only: a constant number of bytes.
      case D_RESERVE: ReserveUnits({g_spaces.data}, "ds"); break;
      case I_PLAIN: EmitFixed(I(0), 1); break;
      case I_BYTE: EmitWord(I(0), ByteField(), false); break;
      case I_HIGH_BYTE: EmitWord(I(0) << 8 | I(1), ByteField(), false); break;
      case I_REGISTER:
        if (I(0) >= 2) throw CPosException("Invalid Register", GetLine(), GetColumn());
        EmitWord(I(0) << 9 | I(1), ByteField(), false);
        break;
      case I_BIT: {
        const std::int32_t bit = Names().TopNumber();
        if (bit < 0 || bit > 7) throw CPosException("Invalid bit", GetLine(), GetColumn());
        Names().Pop();
        EmitWord(std::uint32_t(bit) << 8 | I(0), ByteField(), false);
        break;
      }
      case I_LONG_REL: EmitWord(I(0), new CRelativeField(2, 12, 0), true); break;
      case I_SHORT_REL: EmitWord(I(0) << 8 | I(1), new CRelativeField(2, 8, 0), true); break;
      case I_IMMEDIATE: Immediate(I(0) << 8 | I(1)); break;
      case I_CHECK: {
        const std::int32_t v = Names().TopNumber();
        if (v != 0) throw CPosException("Invalid operand", GetLine(), GetColumn());
        Names().Pop();
        break;
      }
      default: break;
    }
  }

 private:
  // The i-th number the grammar pushed for the statement, from the bottom.
  std::uint32_t I(std::size_t i) { return Ints().Count() > i ? static_cast<std::uint32_t>(Ints().At(i)) & 0xFFFF : 0; }

  // One word with the oldest expression in its field; a relative field takes the newest,
  // counted in words from the word after the instruction.
  void EmitWord(std::uint32_t word, COperandField* field, bool relative) {
    EmitWithOperand(word & 0xFFFF, field, 1, relative ? 1 : 0);
  }

  // A constant 1 .. 254 fits the low byte; any other value, and one not known yet, follows
  // in a second word, the low byte 0xFF marking it.
  void Immediate(std::uint32_t word) {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(TakeExpression());
    std::int32_t v = 0;
    if (e->GetConstant(v)) {
      if (v >= 1 && v <= 254) {
        seg->ReserveLine(GetLine(), 1);
        seg->CurrentBlock()->AppendBits(word | std::uint32_t(v), 1);
      } else {
        seg->ReserveLine(GetLine(), 2);
        seg->CurrentBlock()->AppendBits((word | 0xFF) | (std::uint32_t(v) & 0xFFFF) << 16, 2);
      }
      return;
    }
    seg->ReserveLine(GetLine(), 2);
    seg->CurrentBlock()->AppendBits(word | 0xFF, 1);
    seg->CurrentBlock()->AppendField(e, WordField(), 0, 1);
  }
};

CAsmParser* CreateOrvoAssembler(CSourceJob* job) { return new COrvoAssembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, orvo_grammar::kConstantNames, orvo_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateOrvoAssembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpOrvoMemories;
  b.PredefineSymbols = PredefineOrvoSymbols;
  b.PredefineNames = PredefineOrvoNames;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
