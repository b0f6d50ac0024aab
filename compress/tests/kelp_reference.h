// A plain, slow model of the Kelp stream for the tests: a complete chain index over the
// 4-byte prefixes walked candidate by candidate, and a symbol-level reader of a stream.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace kelptest {

using Bytes = std::vector<uint8_t>;

// One command of the parse: a literal (len 0, byte in literal) or a match.
struct Command {
  int len = 0;
  int dist = 0;
  uint8_t literal = 0;
  bool operator==(const Command&) const = default;
};

inline void PrintTo(const Command& c, std::ostream* os) {
  if (c.len == 0)
    *os << "Lit(" << int(c.literal) << ")";
  else
    *os << "Copy(" << c.len << ", " << c.dist << ")";
}

inline Command Lit(uint8_t b) { return Command{0, 0, b}; }
inline Command Copy(int len, int dist) { return Command{len, dist, 0}; }

// The parse of input, found by walking every candidate of the chain index.
std::vector<Command> ReferenceParse(const Bytes& input);

// The stream that codes the given commands (any commands, also ones no parse would make).
Bytes EncodeCommands(const std::vector<Command>& commands);

inline Bytes ReferenceCompress(const Bytes& input) { return EncodeCommands(ReferenceParse(input)); }

// The commands coded in a stream (stops at the stream's end).
std::vector<Command> ReadCommands(const Bytes& stream);

// Unpacks with the library's growing reader, whose buffer moves to a new place at every
// growth (the old one freed) and is never grown beyond limit bytes. Result: the library's
// (out holds the bytes unpacked); grows counts the buffer's growths.
int UnpackGrowing(const Bytes& stream, int limit, Bytes& out, int* grows = nullptr);

}  // namespace kelptest
