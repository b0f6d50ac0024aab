// What the tables of forms share: the table of operations, one row per operation in the
// order of its enum, and the forms of every one-byte opcode made from the defined ones.
// Read alike by a core, its assembler back end and its disassembler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

// True when row i of a table of operations names operation i (its member op) and the
// table ends with last.
template <class Row, std::size_t N, class Op>
constexpr bool OperationsInOrder(const Row (&rows)[N], Op last) {
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].op != Op(i)) return false;
  return N == std::size_t(last) + 1;
}

// The form of every one-byte opcode: each defined form at its opcode (its member opcode),
// every other opcode a default form that carries only its opcode.
template <class Form, std::size_t N>
constexpr std::array<Form, 256> FormsByOpcode(const Form (&defined)[N]) {
  std::array<Form, 256> forms{};
  for (unsigned i = 0; i < 256; ++i) forms[i].opcode = std::uint8_t(i);
  for (const Form& f : defined) forms[f.opcode] = f;
  return forms;
}

}  // namespace sim
