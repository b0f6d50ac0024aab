// AsmCpu2313: the AVR back end with the shared grammar, the engine's number rules and its
// line preprocessing. Its grammar numbers the actions anew; the engine runs the shared
// actions by their names, and the back end's own are mapped by name onto the CpuDazaze
// numbering the shared back end reads.
#include <cstring>
#include <iterator>
#include <vector>

#include "asm/CpuDazaze/avr_backend.h"
#include "cpu2313_grammar.h"
#include "cpudazaze_grammar.h"

namespace {

using namespace Tolm;

// The CpuDazaze number of each action of the own grammar, matched by name; -1: none.
int ToDazazeAction(int action) {
  static const std::vector<int> map = [] {
    namespace own = cpu2313_grammar;
    namespace dz = cpudazaze_grammar;
    std::vector<int> m;
    for (std::size_t i = 0; i < std::size(own::kConstantNames); ++i) {
      const int number = own::kConstantValues[i];
      if (number < 0 || number > 0xFFFF) continue;
      if (m.size() <= static_cast<std::size_t>(number)) m.resize(static_cast<std::size_t>(number) + 1, -1);
      for (std::size_t k = 0; k < std::size(dz::kConstantNames); ++k)
        if (std::strcmp(own::kConstantNames[i], dz::kConstantNames[k]) == 0)
          m[static_cast<std::size_t>(number)] = dz::kConstantValues[k];
    }
    return m;
  }();
  return action >= 0 && static_cast<std::size_t>(action) < map.size() ? map[static_cast<std::size_t>(action)] : -1;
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
  avrasm::SetAvrBackEnd(b);
  b.CreateAssembler = CreateCpu2313Assembler;
  b.ParseNumber = nullptr;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
