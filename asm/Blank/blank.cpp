// AsmBlank: the assembler engine with the shared directives, two code bytes and the debug
// declarations, for a processor without an instruction set of its own.
#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"

namespace {

using namespace Tolm;

class CBlankAssembler : public CAssembler {
 public:
  explicit CBlankAssembler(CSourceJob* job) : CAssembler(job) {
    StartInCodeMemory(job->Memories().Find("CODE"));
  }

  void Action(int action) override {
    switch (action) {
      case 0: ActLabel(); break;
      case 1: ActLabelType(); break;
      case 2: ResetStatement(); break;
      case 5: SelectSegment(); break;
      case 6: DefineLabel(); break;
      case 11: DefineSegment(); break;
      case 16: DeclareExternals(); break;
      case 23: DeclarePublics(); break;
      case 26: EndSource(); break;
      case 29: DoOrg(); break;
      case 32: SetCurrentMemory(nullptr); break;
      case 46: SetCurrentMemory(CodeMemory()); break;
      case 43: SetSegmentAddress(CodeMemory()); break;
      case 35: ActRepeat(); break;
      case 36: ActString(); break;
      case 47: {
        // One code byte: the first number of the statement, its low 8 bits, unchecked.
        const int v = Ints().Count() ? Ints().At(0) : 0;
        CSegment* seg = CurrentSegment();
        seg->ReserveLine(GetLine(), 1);
        seg->CurrentBlock()->AppendBits(static_cast<std::uint32_t>(v) & 0xFFu, 1);
        break;
      }
      case 48: ActModuleName(); break;
      case 49: ActLine(); break;
      case 50: ActAddVariable(9); break;
      case 51: ActAddVariable(5); break;
      case 52: ActAddVariable(25); break;
      case 53: ActAddVariable(21); break;
      case 54: ActOpenGroup(5); break;
      case 55: ActOpenGroup(17); break;
      case 56: ActOpenGroup(13); break;
      case 57: ActPcGroup(Job()->Names().FindRegister("pc")); break;
      case 58: ActCount(); break;
      case 59: ActModifier(32); break;
      case 61: ActModifier(64); break;
      case 62: ActModifier(128); break;
      case 63: ActModifier(192); break;
      case 64: ActModifier(96); break;
      case 65: ActModifier(160); break;
      // Every segment lies in the code memory: no check.
      case 60: ActGroupLines(false); break;
      case 66: ActSecondFlag(); break;
      case 67: ActInitNumber(); break;
      case 68: ActInitFloat(); break;
      case 69: ActInitChar(); break;
      case 70: ActInitValue(); break;
      case 72: ActBoundVariable(NameKind::kRegister); break;
      case 73: ActBoundVariable(NameKind::kPin); break;
      case 74: ActBoundVariable(NameKind::kFlag); break;
      case 75: ActBoundVariable(NameKind::kBit); break;
      case 76: ActNamedVariable(); break;
      case 77: ActSymbolVariable(); break;
      case 78: ActFirstBit(); break;
      case 79: ActAddFirst(); break;
      case 80: ActTotalBits(); break;
      case 83: ActEndExpression(); break;
      case 84: ActOpen(); break;
      case 85: ActClose(); break;
      case 86: ActNumber(); break;
      case 87: ActSymbol(); break;
      case 88: ActLocation(); break;
      case 89: ActChar(); break;
      case 90: ActUnary(OpNot); break;
      case 91: ActUnary(OpNegate); break;
      case 92: ActUnary(OpPlus); break;
      case 93: ActBinary(OpAnd); break;
      case 94: ActBinary(OpOr); break;
      case 95: ActBinary(OpXor); break;
      case 96: ActBinary(OpAdd); break;
      case 97: ActBinary(OpSubtract); break;
      case 98: ActBinary(OpMultiply); break;
      case 99: ActBinary(OpDivide); break;
      case 100: ActBinary(OpModulo); break;
      case 101: ActBinary(OpShiftLeft); break;
      case 102: ActBinary(OpShiftRight); break;
      case 103: ActBinary(OpLess); break;
      case 104: ActBinary(OpNotEqual); break;
      case 105: ActBinary(OpGreater); break;
      case 106: ActBinary(OpLessEqual); break;
      case 107: ActBinary(OpGreaterEqual); break;
      case 108: ActBinary(OpEqual); break;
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
