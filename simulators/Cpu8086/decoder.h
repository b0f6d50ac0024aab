// Decoding of the Cpu8086 instruction set: two look-ups indexed by the first two bytes of
// an instruction (first byte in bits 0-7, second in bits 8-15) give the operand decoder
// and the operation. Both tables are expanded once per process from a table of patterns
// in which each instruction form is written as bits and wildcards (forms8086.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulators/Cpu8086/forms8086.h"

namespace cpu8086 {

// One entry of the expanded tables.
struct Entry {
  Decoder Dec;
  Op Operation;
  std::uint8_t Wide;   // 1: the word operation, 0: the byte operation
  std::uint8_t Shift;  // for shifts and rotates: ROL ROR RCL RCR SHL SHR SHL SAR (0-7)
};

// The entry of handler number h: 0 names no form, 1 + 2 * row + width bit the row of the
// pattern table with that width.
constexpr Entry EntryOf(unsigned h) {
  if (h == 0 || (h - 1) / 2 >= PatternCount) return {Decoder::Unknown, Op::Unknown, 0, 0};
  const PatternRow& row = PatternTable[(h - 1) / 2];
  return {row.Dec, row.Operation, static_cast<std::uint8_t>((h - 1) & 1), row.Shift};
}
inline constexpr unsigned HandlerCount = 1 + 2 * PatternCount;

// Expands the pattern table into the dispatch tables (once per process; later calls do
// nothing).
void BuildDispatchTables();
// The expanded tables (valid after BuildDispatchTables): the entry of every index, and the
// number of its handler (DispatchTable[i] is EntryOf(HandlerTable[i])), which the core
// dispatches on.
extern Entry DispatchTable[65536];
extern std::uint8_t HandlerTable[65536];

// Length in bytes of the instruction whose first bytes are given (at least 6 readable),
// as the decoders consume them; 0 for an index no pattern covers.
unsigned InstructionLength(const std::uint8_t* bytes);

}  // namespace cpu8086
