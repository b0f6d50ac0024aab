// Cpu370(da): one line for the instruction at a byte address. Mnemonic, length and operand
// text of every opcode come from the simulator's table of forms; an opcode outside the model
// is one data byte. Numbers are upper-case hexadecimal with leading zeros; relative
// displacements are shown as their raw byte.
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/Cpu370/forms370.h"

namespace {

using namespace disasm;

const char* Decode() {
  const unsigned op = State.Code[0];
  const cpu370::Form& f = cpu370::kForms[op];
  if (f.mnemonic == nullptr) {
    Advance(1);
    PutHex2(op);
    return "DB";
  }
  const unsigned b2 = State.Code[1];
  const unsigned b3 = f.len > 2 ? State.Code[2] : 0;
  Advance(f.len);
  for (const char* p = f.operands; *p; ++p) {
    if (*p != '%') {
      Put(*p);
      continue;
    }
    switch (*++p) {
      case '2': PutHex2(b2); break;
      case '3': PutHex2(b3); break;
      default: PutHex4(b2 << 8 | b3); break;
    }
  }
  return f.mnemonic;
}

const PluginInfo Info = {"Cpu370", 3, 6, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
