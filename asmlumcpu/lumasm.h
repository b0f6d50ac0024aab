// The Lumcpu assembler: the source language scanned and parsed by hand, every statement
// encoded through the processor's one table of instruction forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumasm {

// A fault found in the source: the one record the message file gets. line is 1-based,
// 0 when the fault has no source position.
struct CParseError {
  std::int32_t Line = 0;
  std::int32_t Column = 0;
  std::string Text;
};

struct CLineEntry {
  std::uint32_t Line;     // 1-based source line of the statement's last token
  std::uint32_t Address;  // code address of the instruction's first byte
};

struct CProgram {
  std::vector<std::uint8_t> Code;
  std::vector<CLineEntry> Lines;
};

// Assembles a whole source; throws CParseError at the first fault.
CProgram Assemble(std::string_view source);

// The Intel HEX image of code at address 0, 16 bytes a record, then the end record.
std::string HexImage(const std::vector<std::uint8_t>& code, const char* eol = "\n");

}  // namespace lumasm
