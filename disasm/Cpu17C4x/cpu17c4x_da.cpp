// Cpu17C4x(da): one line for the PIC17 program word at an address. The mnemonic and the
// operand layout of every word come from the simulator's table of forms (one form per high
// byte, a second table for the 0x00 page); this file only says how each layout is shown.
// Addresses count 16-bit words. Numbers are upper-case hexadecimal with leading zeros:
// file and peripheral registers with "0x", literals with "#", LCALL, GOTO and CALL targets
// bare. MOVFP shows its peripheral register first, like MOVPF.
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/Cpu17C4x/forms17C4x.h"

namespace {

using cpu17c4x::Fmt;
using namespace disasm;

inline void PutFile(unsigned v) {
  Put("0x");
  PutHex2(v);
}

inline void PutDigit(unsigned v) { Put(char('0' + (v & 1))); }

const char* Decode() {
  const unsigned word = unsigned(State.Code[0]) | unsigned(State.Code[1]) << 8;
  const cpu17c4x::Form& f = cpu17c4x::FormOf(static_cast<std::uint16_t>(word));
  Advance(1, 2);
  const unsigned lo = word & 0xFF;
  switch (f.fmt) {
    case Fmt::None: break;
    case Fmt::F: PutFile(lo); break;
    case Fmt::FD:
    case Fmt::FS:
      PutFile(lo);
      Put(", ");
      PutDigit(word >> 8);
      break;
    case Fmt::FB:
      PutFile(lo);
      Put(", ");
      PutHex2((word >> 8) & 7);
      break;
    case Fmt::PF:
    case Fmt::FP:
      PutFile((word >> 8) & 0x1F);
      Put(", ");
      PutFile(lo);
      break;
    case Fmt::TF:
      PutDigit(word >> 9);
      Put(", ");
      PutFile(lo);
      break;
    case Fmt::TIF:
      PutDigit(word >> 9);
      Put(", ");
      PutDigit(word >> 8);
      Put(", ");
      PutFile(lo);
      break;
    case Fmt::K8:
      Put('#');
      PutHex2(lo);
      break;
    case Fmt::K4L:
      Put('#');
      PutHex2(lo & 0x0F);
      break;
    case Fmt::K4H:
      Put('#');
      PutHex2(lo >> 4);
      break;
    case Fmt::L8: PutHex2(lo); break;
    case Fmt::A13: PutHex4(word & 0x1FFF); break;
    case Fmt::Data: PutHex4(word); break;
  }
  return f.name;
}

const PluginInfo Info = {"Cpu17C4x", 2, 7, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
