// Net texts of contacts: a comma-separated list, most significant part first, of net names, each
// optionally followed by one or more bit selections "[n]" or "[first-last]". A later selection picks
// from the bits of the earlier one ("BF_1_0[7-0][3-0]" is bits 3 to 0 of BF_1_0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace schematic {

// Bits larger than this in a selection are refused: a net text cannot make the writer allocate
// without bound.
inline constexpr int32_t MaxNetBit = 1 << 20;

struct CNetPart {
  std::string name;
  // The bits of the part, most significant first; empty means the whole net.
  std::vector<int32_t> bits;
  bool whole() const { return bits.empty(); }
};

struct CNetText {
  std::vector<CNetPart> parts;
  std::string error;  // empty when the text was understood
};

CNetText ParseNetText(const std::string& text);

}  // namespace schematic
