// AsmCpu2313: the AVR back end with the shared grammar, the engine's number rules and its
// line preprocessing. Its grammar numbers the directive actions anew and every action from
// 72 up 8 below the CpuDazaze number; they are mapped onto the shared handlers.
#include "asm/CpuDazaze/avr_backend.h"

namespace {

using namespace Tolm;

int ToDazazeAction(int action) {
  if (action >= 72) return action + 8;
  switch (action) {
    case 0: case 1: case 2: case 5: case 6: case 11: return action;
    case 16: return 63;
    case 23: return 70;
    case 26: return 31;
    case 29: return 34;
    case 32: return 14;
    case 35: return 17;
    case 36: return 18;
    case 43: return 39;
    case 48: return 44;
    case 53: return 49;
    case 56: return 52;
    case 59: return 55;
    case 62: return 58;
    case 65: return 73;
    case 68: return 76;
    case 71: return 79;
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
