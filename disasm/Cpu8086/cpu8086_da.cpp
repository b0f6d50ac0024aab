// Cpu8086(da): one line for the 8086 instruction at an address. Two tables of 65536
// entries, keyed on the first two code bytes (first byte in bits 0-7), give the operand
// form and the mnemonic; they are expanded from the simulator's table of forms
// (simulators/Cpu8086/forms8086.h), so every encoding is written down once. Numbers are
// upper-case hexadecimal with leading zeros, no prefix, suffix or sign; the mnemonic is
// always padded to six characters.
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "disasm/framework/framework.h"
#include "platform/export.h"
#include "simulators/Cpu8086/forms8086.h"

namespace {

using cpu8086::Decoder;
using namespace disasm;

Decoder Forms[65536];
const char* Mnemonics[65536];

void BuildTables() {
  for (unsigned key = 0; key < 65536; ++key) {
    Forms[key] = Decoder::Unknown;
    Mnemonics[key] = "db";
  }
  for (const cpu8086::PatternRow& row : cpu8086::PatternTable)
    cpu8086::ForEachKey(row, [&](unsigned key, bool sizeBit, bool) {
      Forms[key] = row.Dec;
      Mnemonics[key] = sizeBit && row.WideMnemonic ? row.WideMnemonic : row.Mnemonic;
    });
}

const char* const Reg16[8] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const char* const Reg8[8] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const Bases[8] = {"[BX + SI", "[BX + DI", "[BP + SI", "[BP + DI", "[SI", "[DI", "[BP", "[BX"};

unsigned Word(const unsigned char* c) { return unsigned(c[0]) | unsigned(c[1]) << 8; }

void PutReg(unsigned n, bool wide) { Put((wide ? Reg16 : Reg8)[n & 7]); }

void Separator() { Put(", "); }

// The r/m operand of the ModRM byte at c[1]; returns the number of displacement bytes.
unsigned PutRm(const unsigned char* c, bool wide) {
  const unsigned mod = c[1] >> 6, rm = c[1] & 7;
  if (mod == 3) {
    PutReg(rm, wide);
    return 0;
  }
  if (mod == 0 && rm == 6) {
    Put('[');
    PutHex4(Word(c + 2));
    Put(']');
    return 2;
  }
  Put(Bases[rm]);
  unsigned disp = 0;
  if (mod == 1) {
    Put(" + ");
    PutHex4(unsigned(std::int16_t(std::int8_t(c[2]))));
    disp = 1;
  } else if (mod == 2) {
    Put(" + ");
    PutHex4(Word(c + 2));
    disp = 2;
  }
  Put(']');
  return disp;
}

// A relative target: the sum modulo 64 KB (the code memory is 64 KB).
void PutTarget(unsigned next, unsigned displacement) { PutHex4((next + displacement) & 0xFFFF); }

char Padded[16];

const char* Decode() {
  const unsigned char* c = State.Code;
  const unsigned key = Word(c);
  const Decoder form = Forms[key];
  const bool w = (c[0] & 1) != 0;
  const bool d = (c[0] & 2) != 0;
  const unsigned reg = (c[1] >> 3) & 7;
  unsigned length = 1;
  switch (form) {
    case Decoder::Unknown: PutHex2(c[0]); break;
    case Decoder::None: break;
    case Decoder::RegWord: PutReg(c[0], true); break;
    // clang-format off
    case Decoder::XchgAcc: Put("AX"); Separator(); PutReg(c[0], true); break;
    case Decoder::PortDx: Put("DX"); break;
    case Decoder::Imm8: PutHex2(c[1]); length = 2; break;
    case Decoder::Rel8: PutTarget(State.Address + 2, unsigned(std::int16_t(std::int8_t(c[1])))); length = 2; break;
    case Decoder::Rel16: PutTarget(State.Address + 3, Word(c + 1)); length = 3; break;
    case Decoder::Imm16: PutHex4(Word(c + 1)); length = 3; break;
    // clang-format on
    case Decoder::RegImm: {
      const bool wide = (c[0] & 8) != 0;
      PutReg(c[0], wide);
      Separator();
      // clang-format off
      if (wide) PutHex4(Word(c + 1)); else PutHex2(c[1]);
      // clang-format on
      length = wide ? 3 : 2;
      break;
    }
    case Decoder::AccImm:
      Put(w ? "AX" : "AL");
      Separator();
      // clang-format off
      if (w) PutHex4(Word(c + 1)); else PutHex2(c[1]);
      // clang-format on
      length = w ? 3 : 2;
      break;
    case Decoder::AccMem:
      if (d) {
        // clang-format off
        Put('['); PutHex4(Word(c + 1)); Put(']'); Separator(); Put(w ? "AX" : "AL");
      } else {
        Put(w ? "AX" : "AL"); Separator(); Put('['); PutHex4(Word(c + 1)); Put(']');
        // clang-format on
      }
      length = 3;
      break;
    case Decoder::Rm: length = 2 + PutRm(c, w); break;
    case Decoder::RmWord: length = 2 + PutRm(c, true); break;
    // clang-format off
    case Decoder::RmReg: length = 2 + PutRm(c, w); Separator(); PutReg(reg, w); break;
    // clang-format on
    case Decoder::RmRegDir:
      if (d) {
        // The register operand is the destination: written first, then the r/m.
        PutReg(reg, w);
        Separator();
        length = 2 + PutRm(c, w);
      } else {
        length = 2 + PutRm(c, w);
        Separator();
        PutReg(reg, w);
      }
      break;
    // clang-format off
    case Decoder::Lea: PutReg(reg, w); Separator(); length = 2 + PutRm(c, true); break;
    // clang-format on
    case Decoder::RmImm: {
      length = 2 + PutRm(c, w);
      Separator();
      // clang-format off
      if (w) PutHex4(Word(c + length)); else PutHex2(c[length]);
      // clang-format on
      length += w ? 2 : 1;
      break;
    }
    case Decoder::RmImmSigned: {
      length = 2 + PutRm(c, w);
      Separator();
      if (w && d) {
        PutHex4(unsigned(std::int16_t(std::int8_t(c[length]))) & 0xFFFF);
        length += 1;
      } else if (w) {
        PutHex4(Word(c + length));
        length += 2;
      } else {
        PutHex2(c[length]);
        length += 1;
      }
      break;
    }
  }
  Advance(length);
  std::snprintf(Padded, sizeof Padded, "%-6s", Mnemonics[key]);
  return Padded;
}

const PluginInfo Info = {"Cpu8086", 6, 6, &Decode};

}  // namespace

// The tables are built once, before the first library is handed out; a later library
// (perhaps made while another one decodes) only reads them.
TARLIN_EXTERN_C HRESULT CreateDisAssemblers(dis::CDisAssemblersData** data) {
  if (data) *data = nullptr;
  return platform::GuardExport(E_FAIL, [&] {
    static std::once_flag built;
    std::call_once(built, BuildTables);
    return disasm::CreateLibrary(Info, data);
  });
}
