// Orvo(da): one line for the Orvo code word at an address. The three executed words take
// their names from the simulator's table of forms; every other word is shown as data, its
// four hexadecimal digits with leading zeros. Addresses count 16-bit words.
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/Orvo/formsOrvo.h"

namespace {

using namespace disasm;

const char* Decode() {
  const unsigned word = unsigned(State.Code[0]) | unsigned(State.Code[1]) << 8;
  Advance(1, 2);
  switch (orvo::OpOf(static_cast<std::uint16_t>(word))) {
    case orvo::Op::Nop: return "NOP";
    case orvo::Op::Not: PutHex2(word); return "NOT";
    case orvo::Op::Shrz: PutHex2(word); return "SHRZ";
    case orvo::Op::Unknown: break;
  }
  PutHex4(word);
  return "DB";
}

const PluginInfo Info = {"Orvo", 2, 5, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
