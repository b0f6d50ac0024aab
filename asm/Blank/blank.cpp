// AsmBlank: the assembler engine with the shared directives, two code bytes and the debug
// declarations, for a processor without an instruction set of its own.
#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "blank_grammar.h"

namespace {

using namespace Tolm;

class CBlankAssembler : public CAssembler {
 public:
  explicit CBlankAssembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(job->Memories().Find("CODE")); }

  void Action(int action) override {
    using namespace blank_grammar;
    switch (action) {
      case I_BYTE: {
        // One code byte: the first number of the statement, its low 8 bits, unchecked.
        const int v = Ints().Count() ? Ints().At(0) : 0;
        CSegment* seg = CurrentSegment();
        seg->ReserveLine(GetLine(), 1);
        seg->CurrentBlock()->AppendBits(static_cast<std::uint32_t>(v) & 0xFFu, 1);
        break;
      }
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
  SetGrammarActions(b, blank_grammar::kConstantNames, blank_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateBlankAssembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpBlankMemories;
  b.PredefineSymbols = PredefineBlankSymbols;
  b.PredefineNames = PredefineBlankNames;
  b.Revision = EngineRevision::kStandard;
  b.DebugLinesInCode = false;  // its only memory is code: no check
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
