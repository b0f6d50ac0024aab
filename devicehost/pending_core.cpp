/*
 * Holds three independent helpers: a bit copy between arrays of different element widths, the
 * conversion of links to text and back, and a string list whose lines are typed parameters. The
 * bit copy walks both arrays with cursors that step over padding. Link types pack two three-bit
 * arrow codes, which index the same text tables in both directions. The parameter list parses each
 * line into name, description, format and value when it is stored, and composes the text again
 * when it is read.
 */
#include "devicehost/pending_core.h"

#include <algorithm>
#include <climits>

namespace pending_core {

namespace {

struct BitCursor {
  std::uint64_t Pos;   // absolute bit position in the byte array
  unsigned Remain;     // bits left in the current element (UINT_MAX: no padding to skip)
  unsigned Width;
  unsigned Pad;        // padding bits behind each element

  // Elements whose width is no multiple of 8 are stored in whole bytes. With width 12 and first
  // bit 30, the stride is 16, so Pos is 2 * 16 + 6 = 38, 6 bits remain in the element and 4
  // padding bits follow it.
  BitCursor(unsigned first, unsigned width) : Width(width) {
    if (width == 0 || width % 8 == 0) {
      Pos = first;
      Remain = UINT_MAX;
      Pad = 0;
    } else {
      const unsigned stride = (width + 7) / 8 * 8;
      Pos = std::uint64_t(first / width) * stride + first % width;
      Remain = width - first % width;
      Pad = stride - width;
    }
  }
  // The step must not exceed Remain, or the padding would be missed; FastBitsTransfer2 ensures
  // this by taking the minimum.
  void Advance(unsigned t) {
    Pos += t;
    if (Remain == UINT_MAX) return;
    Remain -= t;
    if (Remain == 0) {
      Pos += Pad;
      Remain = Width;
    }
  }
};

// With n up to 32 and a shift up to 7, at most 39 bits in 5 bytes are involved, which fits the
// 64-bit buffer. Bytes beyond the requested bits are not touched.
inline std::uint32_t ReadBits(const std::uint8_t* p, std::uint64_t pos, unsigned n) {
  const std::uint8_t* b = p + (pos >> 3);
  const unsigned shift = unsigned(pos & 7);
  const unsigned bytes = (shift + n + 7) / 8;
  std::uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= std::uint64_t(b[i]) << (8 * i);
  v >>= shift;
  return n >= 32 ? std::uint32_t(v) : std::uint32_t(v & ((std::uint64_t(1) << n) - 1));
}

// Reads the affected bytes, replaces the masked bits and writes them back, so neighbouring bits
// survive. For position 6 and 4 bits, two bytes are used with the mask 0x3C0.
inline void WriteBits(std::uint8_t* p, std::uint64_t pos, unsigned n, std::uint32_t value) {
  std::uint8_t* b = p + (pos >> 3);
  const unsigned shift = unsigned(pos & 7);
  const unsigned bytes = (shift + n + 7) / 8;
  std::uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= std::uint64_t(b[i]) << (8 * i);
  const std::uint64_t mask = ((n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1)) << shift;
  v = (v & ~mask) | ((std::uint64_t(value) << shift) & mask);
  for (unsigned i = 0; i < bytes; ++i) b[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

void FastBitsTransfer2(const void* src, unsigned sb, unsigned sw, void* dst, unsigned db, unsigned dw,
                       unsigned count) {
  const auto* s = static_cast<const std::uint8_t*>(src);
  auto* d = static_cast<std::uint8_t*>(dst);
  BitCursor sc(sb, sw), dc(db, dw);
  while (count) {
    // A chunk ends where either side reaches padding, and holds no more than the 32 bits ReadBits
    // can return. Copying 24 bits from 12-bit to 8-bit elements takes two chunks: source bits 0 to
    // 11 and 16 to 27 go to target bits 0 to 23.
    const unsigned t = std::min({sc.Remain, dc.Remain, count, 32u});
    WriteBits(d, dc.Pos, t, ReadBits(s, sc.Pos, t));
    count -= t;
    sc.Advance(t);
    dc.Advance(t);
  }
}

namespace {
// Indexed by a three-bit code: 1 is the arrow head, 2 adds "?" and 4 adds "~". The null entries
// are modifiers without an arrow head, which have no text.
const char* const LeftTexts[8] = {" -", " <-", nullptr, " <?-", nullptr, " <~-", nullptr, " <~?-"};
const char* const RightTexts[8] = {" ", "> ", nullptr, "?> ", nullptr, "~> ", nullptr, "?~> "};
// Lists just the codes that have a text, so StringToLink never builds a view from a null pointer.
const unsigned Order[5] = {7, 5, 3, 1, 0};
}  // namespace

// The left arrow is in bits 3 to 5, the right one in bits 0 to 2. Type 11 between "A" and "B"
// gives "A <-?> B"; a code without text is written as a plain line end.
std::string LinkToString(CLinkType type, std::string_view source, std::string_view target) {
  const char* left = LeftTexts[(type >> 3) & 7];
  const char* right = RightTexts[type & 7];
  std::string s(source);
  s += left ? left : LeftTexts[0];
  s += right ? right : RightTexts[0];
  s += target;
  return s;
}

// For "A -> B" the left text " -" matches at position 1 and the right text "> " behind it, giving
// "A", "B" and type 1. Without a match the result is 0 and both strings stay as they were; a plain
// " - " also yields 0, but fills them.
CLinkType StringToLink(std::string_view text, std::string& source, std::string& target) {
  for (unsigned l : Order) {
    const std::string_view lt = LeftTexts[l];
    // A left text with no right text behind it may belong to a name, so the search goes on: "A -1
    // -> B" splits into "A -1" and "B".
    for (std::size_t at = text.find(lt); at != std::string_view::npos; at = text.find(lt, at + 1)) {
      const std::string_view behind = text.substr(at + lt.size());
      for (unsigned r : Order) {
        const std::string_view rt = RightTexts[r];
        if (behind.substr(0, rt.size()) == rt) {
          source = std::string(text.substr(0, at));
          target = std::string(behind.substr(rt.size()));
          return l * 8 + r;
        }
      }
    }
  }
  return 0;
}

}  // namespace pending_core

// ---------------------------------------------------------------- parameter lists

#include <cstdio>
#include <cstdlib>

namespace pending_core {

namespace {
struct Marker {
  CValueFormat Format;
  const char* Text;
};
const Marker Markers[] = {{vfDec, " dec: "}, {vfStr, " str: "}, {vfBool, " bool: "}, {vfFlt, " flt: "}};

// The cast keeps bytes above 127 from comparing as negative and being cut off as blanks.
std::string TrimRightBlanks(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}
}  // namespace

std::string CParamList::ValueToString(const CParamInfo& p) {
  switch (p.Format) {
    case vfDec:
      return std::to_string(p.Int);
    case vfStr:
      return p.Text;
    case vfBool:
      return p.Bool ? "true" : "false";
    case vfFlt: {
      char buf[64];
      // Fifteen significant digits are written, so a long double may come back from its text
      // slightly changed.
      std::snprintf(buf, sizeof buf, "%0.15Lg", p.Real);
      return buf;
    }
    default:
      return {};
  }
}

void CParamList::StringToValue(const std::string& text, CParamInfo& p) {
  switch (p.Format) {
    case vfDec:
      // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Text without a number gives 0.
      p.Int = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 0));
      break;
    case vfStr:
      p.Text = text;
      break;
    case vfBool:
      p.Bool = text == "true";
      break;
    case vfFlt:
      p.Real = std::strtold(text.c_str(), nullptr);
      break;
    default:
      break;
  }
}

// Splits a line at its earliest marker, so marker texts inside a string value remain part of it.
// "Speed | Motor speed dec: 5" gives the name "Speed", the description "Motor speed" and the
// integer 5.
void CParamList::ReadLine(const std::string& line, CParamInfo& p) {
  std::size_t best = std::string::npos;
  const Marker* found = nullptr;
  for (const Marker& m : Markers) {
    const std::size_t at = line.find(m.Text);
    if (at < best) {
      best = at;
      found = &m;
    }
  }
  // Without a marker the name and description are emptied, while the format and value keep what
  // they had.
  if (!found) {
    p.Name.clear();
    p.Describe.clear();
    return;
  }
  const std::string head = line.substr(0, best);
  const std::size_t bar = head.find(" | ");
  if (bar == std::string::npos) {
    p.Name = TrimRightBlanks(head);
    p.Describe.clear();
  } else {
    p.Name = TrimRightBlanks(head.substr(0, bar));
    p.Describe = head.substr(bar + 3);
  }
  p.Format = found->Format;
  StringToValue(line.substr(best + std::string(found->Text).size()), p);
}

std::string CParamList::Get(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  const CParamInfo& p = *FItems[index];
  std::string s = p.Name;
  if (!p.Describe.empty()) s += " | " + p.Describe;
  for (const Marker& m : Markers)
    if (m.Format == p.Format) return s + m.Text + ValueToString(p);
  return s;
}

void CParamList::Put(int index, const std::string& line) {
  if (index >= 0 && index < GetCount()) ReadLine(line, *FItems[index]);
}

// A line without a marker is added as well, as a nameless item, so that indexes keep matching the
// lines given.
int CParamList::Add(const std::string& line) {
  auto p = std::make_unique<CParamInfo>();
  ReadLine(line, *p);
  FItems.push_back(std::move(p));
  return GetCount() - 1;
}

void CParamList::Insert(int index, const std::string& line) {
  if (index != GetCount()) throw EStringListError("Parameter lists only append lines");
  Add(line);
}

void CParamList::Delete(int) { throw EStringListError("Parameter lists do not delete single lines"); }

void CParamList::Assign(const CStrings& source) {
  // Clearing would otherwise empty the source before it is copied.
  if (&source == this) return;
  Clear();
  // Copying the items directly keeps the attributes and the full precision of reals, neither of
  // which the text form carries.
  if (auto* other = dynamic_cast<const CParamList*>(&source)) {
    for (const auto& p : other->FItems) FItems.push_back(std::make_unique<CParamInfo>(*p));
    return;
  }
  for (int i = 0; i < source.Count(); ++i) Add(source.Get(i));
}

// FCursor remembers the last hit, and the item behind it is tried before the full search. With
// duplicate names the full search gives the first one, the shortcut possibly a later one. A miss
// returns null and leaves the cursor alone.
CParamList::CParamInfo* CParamList::GetParam(const std::string& name) {
  // Reading in stored order costs one step per lookup.
  if (FCursor + 1 < FItems.size() && FItems[FCursor + 1]->Name == name) return FItems[++FCursor].get();
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Name == name) {
      FCursor = i;
      return FItems[i].get();
    }
  return nullptr;
}

// Appends without looking for an equal name. Each item is allocated on its own, so the returned
// pointer survives later additions.
CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& describe,
                                             CValueFormat format) {
  auto p = std::make_unique<CParamInfo>();
  p->Name = name;
  p->Describe = describe;
  p->Format = format;
  FItems.push_back(std::move(p));
  return FItems.back().get();
}
CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& describe, std::int32_t value) {
  CParamInfo* p = AddParam(name, describe, vfDec);
  p->Int = value;
  return p;
}
// Pass text as std::string: a bare char pointer given as the value without attributes would select
// this overload, because its conversion to bool ranks before one to a class.
CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& describe, bool value) {
  CParamInfo* p = AddParam(name, describe, vfBool);
  p->Bool = value;
  return p;
}
CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& describe, long double value) {
  CParamInfo* p = AddParam(name, describe, vfFlt);
  p->Real = value;
  return p;
}
CParamList::CParamInfo* CParamList::AddParam(const std::string& name, const std::string& describe,
                                             const std::string& value, std::uint32_t attributes) {
  CParamInfo* p = AddParam(name, describe, vfStr);
  p->Text = value;
  p->Attributes = attributes;
  return p;
}

}  // namespace pending_core
