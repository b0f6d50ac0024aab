// Case-insensitive keys for the engine's hash maps and ordered maps. Names of symbols,
// segments, memory spaces, macros and predefined names compare without letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "asm/engine/tolm_string.h"

namespace Tolm {

// Hash consistent with CompareNoCase: ASCII letters folded, other bytes left out (case
// folding maps non-ASCII letters onto non-ASCII letters only).
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
      if (c >= 0x80) continue;
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
      h = (h ^ c) * 1099511628211ull;
    }
    return h;
  }
};
struct NoCaseEqual {
  using is_transparent = void;
  // Letters of one folded pair have the same encoded length, so lengths must agree.
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) return CompareNoCase(a.substr(i), b.substr(i)) == 0;
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
      if (x != y) return false;
    }
    return true;
  }
};
// A byte string whose plain order is the order of CompareNoCase: ASCII letters folded, other
// characters as 0xFF and their folded code point in three bytes.
std::string NoCaseKey(std::string_view s);

struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace Tolm
