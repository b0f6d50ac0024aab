// Back ends that cannot assemble: one without a grammar (AsmNoGrammar), one without an
// assembler factory (AsmNoFactory, built with NO_FACTORY).
#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"

namespace {

using namespace Tolm;

class CBrokenAssembler : public CAssembler {
 public:
  explicit CBrokenAssembler(CSourceJob* job) : CAssembler(job) {}
  void Action(int) override {}
};

[[maybe_unused]] CAsmParser* Create(CSourceJob* job) { return new CBrokenAssembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetCommonBackEndTokens(b);
#ifdef NO_FACTORY
  b.CreateAssembler = nullptr;
#else
  b.CreateAssembler = Create;
#endif
  b.SetUpMemories = nullptr;
  b.PredefineSymbols = nullptr;
  b.PredefineNames = nullptr;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
