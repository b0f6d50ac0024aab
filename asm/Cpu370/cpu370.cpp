// AsmCpu370: the assembler engine with the Cpu370 back end. The grammar hands over the
// opcode and the register or peripheral number of each instruction and fires the action of
// its byte layout; this file lays the bytes out with the operand fields (8 bits, or 16 bits
// high byte first, relative operands counted from the next instruction), and supplies the
// memory and the predefined names; its low and high are the engine's whole-value forms.
#include <cstdint>
#include <memory>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpu370_grammar.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- fields

CRangeField* B8() { return new CRangeField(kRelocationRange, -128, 255, 1, 8, 0); }
// Bits 8-15 of the value in the first byte, bits 0-7 in the second.
CRangeField2* W16() { return new CRangeField2(kRelocationRange, -32768, 65535, 2, 8, 8, 8, 0); }

// ---------------------------------------------------------------- memory and names

CMemorySpace* g_code = nullptr;

void SetUpCpu370Memories(CMemoryTable* table) {
  g_code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0x7FFF, 0, 8, true);
  table->Add(g_code);
}

void PredefineCpu370Symbols(CSymbolList*) {}

void PredefineCpu370Names(CProcessorNames* names) {
  names->AddRegister("PC", 1, 8);
  names->AddFlag("c");
}

// ---------------------------------------------------------------- the assembler

class CCpu370Assembler : public CAssembler {
 public:
  explicit CCpu370Assembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_code); }

  void Action(int action) override {
    using namespace cpu370_grammar;
    switch (action) {
      case D_CSEG: SetSegmentAddress(g_code); break;
      // Data bytes and words, in the code memory only.
      case D_BYTES: DefineCodeData(1, B8()); break;
      case D_WORDS: DefineCodeData(2, W16()); break;
      case O_LOW: ActUnary(OpWholeLow); break;
      case O_HIGH: ActUnary(OpSignedHigh); break;
      case F_OP: Emit({I(0)}); break;
      case F_OP_REG: Emit({I(0), I(1)}); break;
      case F_REG_OP: Emit({I(1), I(0)}); break;
      case F_IMM: Emit({I(0)}, B8(), 1); break;
      case F_REL8: Emit({I(0)}, new CRelativeField(1, 8, 0), 1, 2); break;
      case F_IMM_REG: Emit({I(0)}, B8(), 1, 0, I(1)); break;
      case F_ADDR: Emit({I(0)}, W16(), 2); break;
      case F_REL16: Emit({I(0)}, W16(), 2, 3); break;
      case F_REG_REL8: Emit({I(0), I(1)}, new CRelativeField(1, 8, 0), 1, 3); break;
      case A_BIT: {
        // The bit number: 0 to 7 ("Invalid range" otherwise), moved to the number stack.
        Ints().Push(TakeIndex(7));
        break;
      }
      case F_CLEAR_BIT: Emit({I(0), ~(1u << I(2)) & 0xFF, I(1)}); break;
      case F_SET_BIT: Emit({I(0), 1u << I(2), I(1)}); break;
      // Bit test and jump: the mask, the register, then the target counted from the next
      // instruction (four bytes on).
      case F_TEST_NOT_BIT: Emit({I(0), ~(1u << I(2)) & 0xFF, I(1)}, new CRelativeField(1, 8, 0), 1, 4); break;
      case F_TEST_BIT: Emit({I(0), 1u << I(2), I(1)}, new CRelativeField(1, 8, 0), 1, 4); break;
      default: break;
    }
  }

 private:
  static constexpr std::uint32_t kNoByte = 0x100;

  // The i-th number the grammar pushed for the statement, from the bottom.
  std::uint32_t I(std::size_t i) { return Ints().Count() > i ? static_cast<std::uint32_t>(Ints().At(i)) & 0xFF : 0; }

  // The fixed bytes, then the operand expression through field (units bytes; relative to
  // the address after the instruction when length is given), then a last fixed byte.
  void Emit(std::initializer_list<std::uint32_t> fixed, COperandField* field = nullptr, std::uint32_t units = 0,
            std::uint32_t length = 0, std::uint32_t last = kNoByte) {
    std::unique_ptr<COperandField> f(field);
    CSegment* seg = GetCodeSegment();
    CExpression* e = nullptr;
    if (f) {
      e = NeedExpression(length ? TakeNewestExpression() : TakeExpression());
      if (length) e->MakeRelative(seg, static_cast<std::int32_t>(length));
    }
    const std::uint32_t size = std::uint32_t(fixed.size()) + units + (last != kNoByte);
    seg->ReserveLine(GetLine(), size);
    for (std::uint32_t b : fixed) seg->CurrentBlock()->AppendBits(b, 1);
    if (f) seg->CurrentBlock()->AppendField(e, f.release(), 0, units);
    if (last != kNoByte) seg->CurrentBlock()->AppendBits(last, 1);
  }
};

CAsmParser* CreateCpu370Assembler(CSourceJob* job) { return new CCpu370Assembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpu370_grammar::kConstantNames, cpu370_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpu370Assembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpCpu370Memories;
  b.PredefineSymbols = PredefineCpu370Symbols;
  b.PredefineNames = PredefineCpu370Names;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
