// The half that every disassembler plug-in shares: the export CreateDisAssemblers, the
// library and disassembler objects, Disassemble with its decoder state, and the writers
// and line formatter the decoders use.
//
// A plug-in is one source file:
//
//   static const char* Decode();            // reads disasm::State, returns the mnemonic
//   static const disasm::PluginInfo Info = {"Cpu8051", 3, 6, &Decode};
//   TARLIN_DISASSEMBLER_PLUGIN(Info)
//
// The decoder reads the code at State.Code (never more than InstrMaxBytes bytes), adds
// the instruction's length to State.Address and State.Code, writes the operand text with
// the Put... writers and returns the mnemonic. Every call of Disassemble yields a line and
// advances the address by at least one unit, whatever the decoder does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"
#include "plugin/plugin.h"

namespace disasm {

// What one plug-in tells the framework.
struct PluginInfo {
  const char* Name;        // the processor name, compared exactly
  int InstrMaxBytes;       // the longest instruction in bytes
  unsigned OperandColumn;  // where the operands start after a shorter mnemonic
  const char* (*Decode)();
};

inline constexpr std::size_t OperandSize = 64;
inline constexpr std::size_t LineSize = 128;

// The decoder state: one set per loaded plug-in (the framework is linked into each one
// and its symbols stay hidden), shared by all of the plug-in's disassemblers. Calls of
// Disassemble must not overlap.
struct DecoderState {
  unsigned Address;  // of the instruction being decoded, in the processor's units
  const unsigned char* Code;
  unsigned OperandLength;
  char Operands[OperandSize];
  char Line[LineSize];
};
extern DecoderState State;

// ---------------------------------------------------------------- operand writers
// They append to State.Operands and stop quietly at its end (no decoder comes near it).

inline void Put(char c) {
  if (State.OperandLength < OperandSize - 1) State.Operands[State.OperandLength++] = c;
}

inline void Put(const char* text) {
  while (*text) Put(*text++);
}

inline constexpr char HexDigits[] = "0123456789ABCDEF";

inline void PutHex2(unsigned v) {
  Put(HexDigits[(v >> 4) & 15]);
  Put(HexDigits[v & 15]);
}

inline void PutHex4(unsigned v) {
  PutHex2(v >> 8);
  PutHex2(v);
}

// Decimal digits only.
inline void PutDecimal(unsigned v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) Put(digits[--n]);
}

// "+" before zero and positive values, "-" before negative ones.
inline void PutSigned(int v) {
  if (v < 0) {
    Put('-');
    PutDecimal(0u - unsigned(v));
  } else {
    Put('+');
    PutDecimal(unsigned(v));
  }
}

// Moves the decoder on by an instruction of the given length (in units; bytes per unit
// as the processor counts them).
inline void Advance(unsigned units, unsigned bytesPerUnit = 1) {
  State.Address += units;
  State.Code += units * bytesPerUnit;
}

// ---------------------------------------------------------------- the line

// Fills State.Line: the mnemonic, blanks up to the operand column, the operands; without
// operands the mnemonic alone. A mnemonic as long as the column or longer runs straight
// into its operands.
void FormatLine(const char* mnemonic, unsigned column);

// The whole of one Disassemble call: state set-up, the decoder, the line, the next address.
const char* Disassemble(const PluginInfo& info, unsigned* address, const unsigned char* code);

// ---------------------------------------------------------------- the objects

class CDisAssemblerImp final : public CUnknownData<dis::IDisAssembler> {
 public:
  explicit CDisAssemblerImp(const PluginInfo& info);
  ~CDisAssemblerImp() override;
  const char* Disassemble(unsigned reserved, unsigned* address, const unsigned char* code) override;

  dis::CDisAssemblerData Data;

 private:
  const PluginInfo& Info;
};

class CDisAssemblersImp final : public CUnknownData<dis::IDisAssemblers> {
 public:
  explicit CDisAssemblersImp(const PluginInfo& info);
  HRESULT CreateDisAssembler(const char* name, dis::CDisAssemblerData** data) override;

  dis::CDisAssemblersData Data;

 private:
  const PluginInfo& Info;
};

// The body of the export.
HRESULT CreateLibrary(const PluginInfo& info, dis::CDisAssemblersData** data);

}  // namespace disasm

// Defines the plug-in's one export for its PluginInfo.
#define TARLIN_DISASSEMBLER_PLUGIN(info)                                        \
  TARLIN_EXTERN_C HRESULT CreateDisAssemblers(dis::CDisAssemblersData** data) { \
    return disasm::CreateLibrary(info, data);                                   \
  }
