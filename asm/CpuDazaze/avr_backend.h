// The AVR back end shared by AsmCpuDazaze and AsmCpu2313: the memories, the predefined
// names, the LOW and HIGH operators and the instruction and data actions, numbered as in
// the CpuDazaze grammar; AsmCpu2313 maps its own grammar's numbers onto them.
#pragma once

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"

namespace avrasm {

struct Encoder;

class CAvrAssembler : public Tolm::CAssembler {
 public:
  explicit CAvrAssembler(Tolm::CSourceJob* job);
  // An action in the CpuDazaze numbering.
  void Action(int action) override;

 private:
  int Int(std::size_t i) const;
  // Places an instruction by its encoder: opcode, operands through the layouts of the
  // instruction table.
  void Encode(const Encoder& encoder);
  int BitIndex();
  void Bytes();
  void Words();
};

// The parts both AVR plug-ins share: the memories, the predefined names, the engine variant.
void SetAvrBackEnd(Tolm::CBackEndInfo& info);
// "$1F" and "0x1F" hexadecimal, anything else decimal.
int ParseCpuDazazeNumber(const char* text);

}  // namespace avrasm
