// Cpu8051(da): one line for the 8051 instruction at an address. The encodings are the
// simulator's table of forms (one per opcode: operation, operands, operand byte
// positions, length); this file only says how each operand is shown. Numbers are upper-case
// hexadecimal without prefix or suffix; direct, bit and jump addresses are never named.
#include <array>
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/Cpu8051/forms8051.h"

namespace {

using cpu8051::Opd;
using namespace disasm;

struct Entry {
  const char* Mnemonic;
  Opd O[3];
  std::uint8_t P[3];  // operand byte positions after the opcode (0 = none)
  std::uint8_t Length;
  bool Data;  // no instruction: the code byte as data
};

constexpr std::array<Entry, 256> BuildEntries() {
  std::array<Entry, 256> t{};
  for (unsigned op = 0; op < 256; ++op) {
    const cpu8051::Form& f = cpu8051::kForms[op];
    Entry& e = t[op];
    if (f.op == cpu8051::Op::Undefined) {
      e = {"DB", {Opd::None, Opd::None, Opd::None}, {0, 0, 0}, 1, true};
      continue;
    }
    // The jump through A+DPTR is shown as LJMP, the name this system's tools give it.
    e = {f.op == cpu8051::Op::JmpADptr ? "LJMP" : f.name, {f.o1, f.o2, f.o3}, {f.p1, f.p2, f.p3}, f.len, false};
  }
  return t;
}

constexpr std::array<Entry, 256> Entries = BuildEntries();

// A bit address: the byte that holds the bit, ".", the bit number.
inline void PutBit(unsigned b) {
  PutHex2(b < 0x80 ? 0x20 + (b >> 3) : b & 0xF8);
  Put('.');
  Put(char('0' + (b & 7)));
}

inline void PutOperand(Opd o, const unsigned char* c, unsigned p, unsigned next) {
  switch (o) {
    case Opd::None: break;
    case Opd::A: Put('A'); break;
    case Opd::AB: Put("AB"); break;
    case Opd::C: Put('C'); break;
    case Opd::DPTR: Put("DPTR"); break;
    // clang-format off
    case Opd::R: Put('R'); Put(char('0' + (c[0] & 7))); break;
    case Opd::IR:
    case Opd::XIR: Put("@R"); Put(char('0' + (c[0] & 1))); break;
    // clang-format on
    case Opd::Dir:
    case Opd::Rel:
      PutHex2(c[p]);
      break;  // a displacement shows as itself, not as its target
    // clang-format off
    case Opd::Imm: Put('#'); PutHex2(c[p]); break;
    case Opd::Bit: PutBit(c[p]); break;
    case Opd::NBit: Put('/'); PutBit(c[p]); break;
    // clang-format on
    case Opd::Addr11: PutHex4((next & 0xF800) + ((c[0] >> 5) << 8) + c[p]); break;
    case Opd::Addr16: PutHex4(unsigned(c[p]) << 8 | c[p + 1]); break;
    // clang-format off
    case Opd::Imm16: Put('#'); PutHex4(unsigned(c[p]) << 8 | c[p + 1]); break;
    // clang-format on
    case Opd::AtADptr: Put("@A+DPTR"); break;
    case Opd::AtAPc: Put("@A+PC"); break;
    case Opd::AtDptr: Put("@DPTR"); break;
  }
}

const char* Decode() {
  const unsigned char* c = State.Code;
  const Entry& e = Entries[c[0]];
  Advance(e.Length);
  if (e.Data) {
    PutHex2(c[0]);
    return e.Mnemonic;
  }
  for (int i = 0; i < 3 && e.O[i] != Opd::None; ++i) {
    if (i) Put(", ");
    PutOperand(e.O[i], c, e.P[i], State.Address);
  }
  return e.Mnemonic;
}

const PluginInfo Info = {"Cpu8051", 3, 6, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
