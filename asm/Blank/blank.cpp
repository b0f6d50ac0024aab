// AsmBlank: the assembler engine with the shared directives, two code bytes and the debug
// declarations, for a processor without an instruction set of its own.
#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "blank_grammar.h"

namespace {

using namespace Tolm;

class CBlankAssembler : public CAssembler {
 public:
  explicit CBlankAssembler(CSourceJob* job) : CAssembler(job) {
    StartInCodeMemory(job->Memories().Find("CODE"));
  }

  void Action(int action) override {
    using namespace blank_grammar;
    switch (action) {
      case A_LABEL: ActLabel(); break;
      case A_LABEL_TYPE: ActLabelType(); break;
      case A_END: ResetStatement(); break;
      case A_SELECT_SEGMENT: SelectSegment(); break;
      case A_DEFINE_LABEL: DefineLabel(); break;
      case A_DEFINE_SEGMENT: DefineSegment(); break;
      case A_EXTERNALS: DeclareExternals(); break;
      case A_PUBLICS: DeclarePublics(); break;
      case A_END_SOURCE: EndSource(); break;
      case A_ORG: DoOrg(); break;
      case D_MEM_NONE: SetCurrentMemory(nullptr); break;
      case D_MEM_CODE: SetCurrentMemory(CodeMemory()); break;
      case D_CSEG: SetSegmentAddress(CodeMemory()); break;
      case A_DUP: ActRepeat(); break;
      case A_STRING: ActString(); break;
      case I_BYTE: {
        // One code byte: the first number of the statement, its low 8 bits, unchecked.
        const int v = Ints().Count() ? Ints().At(0) : 0;
        CSegment* seg = CurrentSegment();
        seg->ReserveLine(GetLine(), 1);
        seg->CurrentBlock()->AppendBits(static_cast<std::uint32_t>(v) & 0xFFu, 1);
        break;
      }
      case A_MODULE_NAME: ActModuleName(); break;
      case A_LINE: ActLine(); break;
      case D_VAR: ActAddVariable(9); break;
      case D_COND: ActAddVariable(5); break;
      case D_ACT: ActAddVariable(25); break;
      case D_SETVAR: ActAddVariable(21); break;
      case D_WATCH: ActOpenGroup(5); break;
      case D_BREAK: ActOpenGroup(17); break;
      case D_TRACE: ActOpenGroup(13); break;
      case D_PC: ActPcGroup(Job()->Names().FindRegister("pc")); break;
      case D_COUNT: ActCount(); break;
      case D_T32: ActModifier(32); break;
      case D_T64: ActModifier(64); break;
      case D_T128: ActModifier(128); break;
      case D_T192: ActModifier(192); break;
      case D_T96: ActModifier(96); break;
      case D_T160: ActModifier(160); break;
      // Every segment lies in the code memory: no check.
      case D_LINES: ActGroupLines(false); break;
      case D_NEG: ActSecondFlag(); break;
      case D_INIT_NUM: ActInitNumber(); break;
      case D_INIT_FLOAT: ActInitFloat(); break;
      case D_INIT_CHAR: ActInitChar(); break;
      case D_INIT_NAME: ActInitValue(); break;
      case D_BIND_REG: ActBoundVariable(NameKind::kRegister); break;
      case D_BIND_PIN: ActBoundVariable(NameKind::kPin); break;
      case D_BIND_FLAG: ActBoundVariable(NameKind::kFlag); break;
      case D_BIND_BIT: ActBoundVariable(NameKind::kBit); break;
      case D_BIND_MEM: ActNamedVariable(); break;
      case D_BIND_SYM: ActSymbolVariable(); break;
      case D_FIRST_BIT: ActFirstBit(); break;
      case D_ADD_FIRST: ActAddFirst(); break;
      case D_TOTAL_BITS: ActTotalBits(); break;
      case A_EX_END: ActEndExpression(); break;
      case A_EX_OPEN: ActOpen(); break;
      case A_EX_CLOSE: ActClose(); break;
      case A_EX_NUMBER: ActNumber(); break;
      case A_EX_SYMBOL: ActSymbol(); break;
      case A_EX_LOCATION: ActLocation(); break;
      case A_EX_CHAR: ActChar(); break;
      case A_NOT: ActUnary(OpNot); break;
      case A_NEG: ActUnary(OpNegate); break;
      case A_POS: ActUnary(OpPlus); break;
      case A_AND: ActBinary(OpAnd); break;
      case A_OR: ActBinary(OpOr); break;
      case A_XOR: ActBinary(OpXor); break;
      case A_ADD: ActBinary(OpAdd); break;
      case A_SUB: ActBinary(OpSubtract); break;
      case A_MUL: ActBinary(OpMultiply); break;
      case A_DIV: ActBinary(OpDivide); break;
      case A_MOD: ActBinary(OpModulo); break;
      case A_SHL: ActBinary(OpShiftLeft); break;
      case A_SHR: ActBinary(OpShiftRight); break;
      case A_LT: ActBinary(OpLess); break;
      case A_NE: ActBinary(OpNotEqual); break;
      case A_GT: ActBinary(OpGreater); break;
      case A_LE: ActBinary(OpLessEqual); break;
      case A_GE: ActBinary(OpGreaterEqual); break;
      case A_EQ: ActBinary(OpEqual); break;
      default: break;  // numbers this back end does not handle
    }
  }
};

CAsmParser* CreateBlankAssembler(CSourceJob* job) { return new CBlankAssembler(job); }

void SetUpBlankMemories(CMemoryTable* table) {
  table->Add(new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFF, 0, 8, true));
}

void PredefineBlankSymbols(CSymbolList*) {}

void PredefineBlankNames(CProcessorNames* names) {
  names->AddRegister("pc", 1, 8);
  names->AddFlag("c");
}

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateBlankAssembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpBlankMemories;
  b.PredefineSymbols = PredefineBlankSymbols;
  b.PredefineNames = PredefineBlankNames;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
