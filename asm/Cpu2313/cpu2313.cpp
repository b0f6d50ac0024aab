// AsmCpu2313: the AVR back end with the shared grammar, the engine's number rules and its
// line preprocessing. Its grammar numbers the directive actions anew and every action from
// the instruction forms up 8 below the CpuDazaze number. The engine runs the shared actions
// by their names; the back end's own are mapped by name onto the CpuDazaze numbering.
#include "asm/CpuDazaze/avr_backend.h"
#include "cpu2313_grammar.h"
#include "cpudazaze_grammar.h"

namespace {

using namespace Tolm;

int ToDazazeAction(int action) {
  namespace own = cpu2313_grammar;
  namespace dz = cpudazaze_grammar;
  if (action >= own::F80) return action + (dz::F80 - own::F80);
  switch (action) {
    case own::D_CSEG: return dz::D_CSEG;
    case own::D_DSEG: return dz::D_DSEG;
    case own::D_ESEG: return dz::D_ESEG;
    case own::D_BYTES: return dz::D_BYTES;
    case own::D_WORDS: return dz::D_WORDS;
    case own::D_RESERVE: return dz::D_RESERVE;
    case own::D_MEM_CODE: return dz::D_MEM_CODE;
    case own::D_MEM_DATA: return dz::D_MEM_DATA;
    case own::D_MEM_EEPROM: return dz::D_MEM_EEPROM;
    default: return -1;
  }
}

class CCpu2313Assembler : public avrasm::CAvrAssembler {
 public:
  using CAvrAssembler::CAvrAssembler;
  void Action(int action) override { CAvrAssembler::Action(ToDazazeAction(action)); }
};

CAsmParser* CreateCpu2313Assembler(CSourceJob* job) { return new CCpu2313Assembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpu2313_grammar::kConstantNames, cpu2313_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpu2313Assembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = avrasm::SetUpAvrMemories;
  b.PredefineSymbols = avrasm::PredefineNoSymbols;
  b.PredefineNames = avrasm::PredefineAvrNames;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
