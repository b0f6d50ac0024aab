// Cpu68HC08(da): one line for the CPU08 instruction at an address. The encodings are the
// simulator's table of forms (both opcode pages: mnemonic, addressing mode, length); this
// file only says how each addressing mode is shown. Numbers are upper-case hexadecimal
// without prefix or suffix; a relative operand is its displacement byte, not its target.
#include <array>
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/Cpu68HC08/forms68HC08.h"

namespace {

using hc08::Mode;
using namespace disasm;

struct Entry {
  const char* Mnemonic;  // nullptr: no instruction, the first byte as data
  Mode M;
  std::uint8_t Length;
  std::uint8_t Bit;
};

// 512 entries: the main page, then the page behind the prefix 9Eh.
constexpr std::array<Entry, 512> BuildEntries() {
  std::array<Entry, 512> t{};
  for (unsigned i = 0; i < 512; ++i) {
    const hc08::Form& f = hc08::kForms[i];
    t[i] = hc08::executed(f) ? Entry{f.mnemonic, f.mode, f.len, f.aux} : Entry{nullptr, Mode::Inh, 1, 0};
  }
  return t;
}

constexpr std::array<Entry, 512> Entries = BuildEntries();

void PutBitNumber(unsigned n) {
  Put('0');
  Put(char('0' + n));
  Put(", ");
}

// c: the instruction's bytes; o: the first operand byte (after opcode and prefix).
void PutOperands(const Entry& e, const unsigned char* c, unsigned o) {
  switch (e.M) {
    case Mode::Inh: break;
    case Mode::Imm: Put('#'); PutHex2(c[o]); break;
    case Mode::Imm16: Put('#'); PutHex2(c[o]); PutHex2(c[o + 1]); break;
    case Mode::Dir:
    case Mode::Rel: PutHex2(c[o]); break;
    case Mode::Ext: PutHex2(c[o]); PutHex2(c[o + 1]); break;
    case Mode::Ix2: PutHex2(c[o]); PutHex2(c[o + 1]); Put(",X"); break;
    case Mode::Ix1: PutHex2(c[o]); Put(",X"); break;
    case Mode::Ix: Put(",X"); break;
    case Mode::Sp2: PutHex2(c[o]); PutHex2(c[o + 1]); Put(",SP"); break;
    case Mode::Sp1: PutHex2(c[o]); Put(",SP"); break;
    case Mode::BitDir: PutBitNumber(e.Bit); PutHex2(c[o]); break;
    case Mode::BitDirRel: PutBitNumber(e.Bit); PutHex2(c[o]); Put(", "); PutHex2(c[o + 1]); break;
    case Mode::DirRel:
    case Mode::MovDD: PutHex2(c[o]); Put(", "); PutHex2(c[o + 1]); break;
    case Mode::ImmRel:
    case Mode::MovImD: Put('#'); PutHex2(c[o]); Put(", "); PutHex2(c[o + 1]); break;
    case Mode::Ix1pRel: PutHex2(c[o]); Put(", X+,"); PutHex2(c[o + 1]); break;
    case Mode::IxpRel:
    case Mode::MovIxpD: Put("X+,"); PutHex2(c[o]); break;
    case Mode::Sp1Rel: PutHex2(c[o]); Put(",SP,"); PutHex2(c[o + 1]); break;
    case Mode::MovDIxp: PutHex2(c[o]); Put(",X+"); break;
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
  const Entry& e = Entries[prefixed ? 256 + c[1] : first];
  if (e.Mnemonic == nullptr) {
    // Also a prefix followed by no stack-pointer form: 9E alone, the next line starts
    // at the byte after it.
    PutHex2(first);
    Advance(1);
    return "DB";
  }
  PutOperands(e, c, prefixed ? 2 : 1);
  Advance(e.Length);
  return e.Mnemonic;
}

const PluginInfo Info = {"Cpu68HC08", 4, 6, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
