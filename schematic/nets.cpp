/*
 * Turns a contact's net text into named parts with explicit bit lists, in one left-to-right pass.
 * ParseNetText reads a name, its selections and the comma after them, with ReadNumber supplying
 * the bit numbers and moving the same position on. A failure drops the parts already read, so a
 * caller gets either a full result or an error.
 */
#include "schematic/nets.h"

namespace schematic {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a decimal number at `at`; false when there is none or it is too large.
bool ReadNumber(const std::string& t, size_t& at, int32_t& value) {
  size_t start = at;
  int64_t v = 0;
  while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
    v = v * 10 + (t[at] - '0');
    // Checking after every digit stops a long number before v can overflow, and keeps the cast
    // below exact.
    if (v > MaxNetBit) return false;
    at++;
  }
  value = int32_t(v);
  return at > start;
}

}  // namespace

CNetText ParseNetText(const std::string& t) {
  CNetText r;
  size_t at = 0;
  auto fail = [&](const std::string& why) {
    r.parts.clear();
    r.error = why + " at character " + std::to_string(at + 1) + " of \"" + t + "\"";
    return r;
  };
  while (at < t.size()) {
    while (at < t.size() && IsBlank(t[at])) at++;
    size_t start = at;
    while (at < t.size() && t[at] != ',' && t[at] != '[' && t[at] != ']' && !IsBlank(t[at])) at++;
    CNetPart part;
    part.name = t.substr(start, at - start);
    while (at < t.size() && t[at] == '[') {
      if (part.name.empty()) return fail("bit selection without a net name");
      at++;
      int32_t first = 0, last = 0;
      if (!ReadNumber(t, at, first)) return fail("bad bit number");
      last = first;
      if (at < t.size() && t[at] == '-') {
        at++;
        if (!ReadNumber(t, at, last)) return fail("bad bit number");
      }
      if (at >= t.size() || t[at] != ']') return fail("\"]\" missing");
      at++;
      std::vector<int32_t> sel;
      // Both ends are included and either order works: [3-0] gives 3, 2, 1, 0 and [0-3] gives 0,
      // 1, 2, 3.
      for (int32_t b = first;; b += first >= last ? -1 : 1) {
        sel.push_back(b);
        if (b == last) break;
      }
      if (!part.bits.empty()) {
        // A selection of a selection: bit k counts from the least significant end of the earlier one.
        std::vector<int32_t> picked;
        for (int32_t b : sel) {
          if (b >= int32_t(part.bits.size())) return fail("bit " + std::to_string(b) + " outside the selection");
          // For X[7-4][1-0] the earlier bits are 7, 6, 5, 4: b = 1 takes index 2, bit 5, and b = 0
          // takes index 3, bit 4.
          picked.push_back(part.bits[part.bits.size() - 1 - size_t(b)]);
        }
        sel.swap(picked);
      }
      part.bits = std::move(sel);
    }
    while (at < t.size() && IsBlank(t[at])) at++;
    if (at < t.size() && t[at] != ',') return fail("unexpected \"" + std::string(1, t[at]) + "\"");
    // Empty items are skipped without an error: "A,,B" gives two parts, an empty text none.
    if (!part.name.empty()) r.parts.push_back(std::move(part));
    if (at < t.size()) at++;  // the comma
  }
  return r;
}

}  // namespace schematic
