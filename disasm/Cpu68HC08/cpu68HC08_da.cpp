// Cpu68HC08(da): one line for the CPU08 instruction at an address. The encodings are the
// simulator's table of forms (both opcode pages: mnemonic, addressing mode, length); this
// file only says how each addressing mode is shown. Numbers are upper-case hexadecimal
// without prefix or suffix; a relative operand is its displacement byte, not its target.
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/Cpu68HC08/forms68HC08.h"

namespace {

using hc08::Mode;
using namespace disasm;

void PutBitNumber(unsigned n) {
  Put('0');
  Put(char('0' + n));
  Put(", ");
}

// c: the instruction's bytes; o: the first operand byte (after opcode and prefix).
void PutOperands(const hc08::Form& f, const unsigned char* c, unsigned o) {
  switch (f.mode) {
    case Mode::Inh: break;
    // clang-format off
    case Mode::Imm: Put('#'); PutHex2(c[o]); break;
    case Mode::Imm16: Put('#'); PutHex2(c[o]); PutHex2(c[o + 1]); break;
    // clang-format on
    case Mode::Dir:
    case Mode::Rel: PutHex2(c[o]); break;
    // clang-format off
    case Mode::Ext: PutHex2(c[o]); PutHex2(c[o + 1]); break;
    case Mode::Ix2: PutHex2(c[o]); PutHex2(c[o + 1]); Put(",X"); break;
    case Mode::Ix1: PutHex2(c[o]); Put(",X"); break;
    case Mode::Ix: Put(",X"); break;
    case Mode::Sp2: PutHex2(c[o]); PutHex2(c[o + 1]); Put(",SP"); break;
    case Mode::Sp1: PutHex2(c[o]); Put(",SP"); break;
    case Mode::BitDir: PutBitNumber(f.aux); PutHex2(c[o]); break;
    case Mode::BitDirRel: PutBitNumber(f.aux); PutHex2(c[o]); Put(", "); PutHex2(c[o + 1]); break;
    case Mode::DirRel:
    case Mode::MovDD: PutHex2(c[o]); Put(", "); PutHex2(c[o + 1]); break;
    case Mode::ImmRel:
    case Mode::MovImD: Put('#'); PutHex2(c[o]); Put(", "); PutHex2(c[o + 1]); break;
    case Mode::Ix1pRel: PutHex2(c[o]); Put(", X+,"); PutHex2(c[o + 1]); break;
    case Mode::IxpRel:
    case Mode::MovIxpD: Put("X+,"); PutHex2(c[o]); break;
    case Mode::Sp1Rel: PutHex2(c[o]); Put(",SP,"); PutHex2(c[o + 1]); break;
    case Mode::MovDIxp: PutHex2(c[o]); Put(",X+"); break;
    // clang-format on
    // The DBNZ forms are not decoded (their entries are data).
    case Mode::InhRel:
    case Mode::Ix1Rel:
    case Mode::IxRel: break;
  }
}

const char* Decode() {
  const unsigned char* c = State.Code;
  const unsigned first = c[0];
  const bool prefixed = first == hc08::kPrefix;
  // 512 forms: the main page, then the page behind the prefix.
  const hc08::Form& f = hc08::kForms[prefixed ? 256 + c[1] : first];
  if (!hc08::Executed(f)) {
    // Also a prefix followed by no stack-pointer form: 9E alone, the next line starts
    // at the byte after it.
    PutHex2(first);
    Advance(1);
    return "DB";
  }
  PutOperands(f, c, prefixed ? 2 : 1);
  Advance(f.len);
  return f.mnemonic;
}

const PluginInfo Info = {"Cpu68HC08", 4, 6, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
