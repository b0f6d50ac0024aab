/*
 * Implements a string handle over a malloc'ed, reference-counted record, plus concatenation and
 * comparison. Copies and assignments between handles only move the count; appending goes through
 * PrepareAppend, which leaves the handle with a record of its own and enough room before a byte is
 * written, and Delete makes its own copy when the record is shared. A handle without a record
 * reads as an empty text. Case folding decodes UTF-8 one character at a time with fixed ranges, so
 * the locale plays no part.
 */
#include "asm/engine/tolm_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Tolm {

namespace {

// The cap leaves room to add kGrowBy + 1 without wrapping 32 bits and keeps a single count within
// the range of int.
std::uint32_t Clamp32(std::size_t n) { return n > 0x7FFFFF00u ? 0x7FFFFF00u : static_cast<std::uint32_t>(n); }

// Decodes the next character; a byte that starts no valid sequence is a character of its own
// above the Unicode range, so every byte string has exactly one reading.
std::uint32_t NextChar(const unsigned char*& p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b < 0x80) {
    ++p;
    return b;
  }
  int len = 0;
  std::uint32_t cp = 0;
  // C0 and C1 are left out because they could only begin an overlong form. The lead byte's low
  // bits start the value: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  }
  // Only the one byte is consumed, so decoding resumes at the byte after it; a stray 0x80 reads as
  // 0x110080.
  if (len == 0 || end - p < len) {
    ++p;
    return 0x110000u + b;
  }
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      ++p;
      return 0x110000u + b;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  p += len;
  return cp;
}

std::uint32_t FoldLower(std::uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // This Cyrillic block lies 0x50 below its small letters, not 0x20: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

std::uint32_t FoldUpper(std::uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0xE0) return c;
  // 0xF7 is the division sign. 0xFF stays too, as its capital lies outside Latin-1.
  if (c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

CStringData* CString::NewRecord(std::uint32_t capacity) {
  if (capacity == 0) capacity = 1;
  // The memory has to come from malloc, because PrepareAppend resizes the record with realloc and
  // Drop releases it with free.
  auto* d = static_cast<CStringData*>(std::malloc(sizeof(CStringData) + capacity));
  if (!d) throw std::bad_alloc();
  d->refs = 1;
  d->capacity = capacity;
  d->length = 0;
  d->growBy = kGrowBy;
  d->Text()[0] = '\0';
  return d;
}

void CString::Drop(CStringData* d) {
  // The count is a plain integer, so handles sharing a record must not be copied or dropped on
  // several threads at once.
  if (d && --d->refs == 0) std::free(d);
}

CString::CString(const char* text) {
  const std::uint32_t n = text ? Clamp32(std::strlen(text)) : 0;
  d_ = NewRecord(n + kGrowBy + 1);
  if (n) std::memcpy(d_->Text(), text, n);
  d_->Text()[n] = '\0';
  d_->length = n;
}

CString::CString(const char* chars, std::size_t count) {
  const std::uint32_t cap = Clamp32(count);
  d_ = NewRecord(cap + kGrowBy + 1);
  std::uint32_t n = 0;
  if (chars) {
    // The text ends at the first zero, but the capacity follows count: "ab", a zero and "cd" with
    // count 5 give length 2 and capacity 38.
    const void* zero = std::memchr(chars, 0, cap);
    n = zero ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - chars) : cap;
    std::memcpy(d_->Text(), chars, n);
  }
  d_->Text()[n] = '\0';
  d_->length = n;
}

CString::CString(const CString& other) noexcept : d_(other.d_) {
  if (d_) ++d_->refs;
}

CString::~CString() { Drop(d_); }

CString CString::WithCapacity(std::uint32_t capacity) {
  CString s;
  s.d_ = NewRecord(capacity);
  return s;
}

CString CString::FromUnsigned(unsigned n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u", n);
  return CString(buf);
}

CString& CString::operator=(const CString& other) {
  if (this == &other) return *this;
  // Raised before the drop, so assigning between two handles of one record takes its count from 2
  // to 3 and back to 2.
  if (other.d_) ++other.d_->refs;
  Drop(d_);
  d_ = other.d_;
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    Drop(d_);
    d_ = other.d_;
    other.d_ = nullptr;
  }
  return *this;
}

void CString::Assign(const char* text) {
  if (d_ && text == d_->Text()) return;
  // The copy is complete before the old record is dropped, so text may point into the middle of
  // this handle's own text.
  CString fresh(text);
  *this = std::move(fresh);
}

// Leaves the length as it was; the caller writes the new bytes, the zero and the length. Adding 3
// to a text of 5 gives capacity 9 when the record is shared, and 41 when an own record is too
// small.
void CString::PrepareAppend(std::uint32_t added) {
  const std::uint32_t oldLength = Length();
  const std::uint32_t newLength = oldLength + added;
  if (d_ && d_->refs > 1) {
    // Shared: move to an own record that holds exactly the new text.
    CStringData* fresh = NewRecord(newLength + 1);
    std::memcpy(fresh->Text(), d_->Text(), oldLength + 1);
    fresh->length = oldLength;
    Drop(d_);
    d_ = fresh;
    return;
  }
  if (!d_) {
    d_ = NewRecord(newLength + 1 + kGrowBy);
    return;
  }
  if (d_->capacity < newLength + 1) {
    const std::uint32_t cap = newLength + 1 + kGrowBy;
    auto* grown = static_cast<CStringData*>(std::realloc(d_, sizeof(CStringData) + cap));
    // On failure realloc leaves the old block alone and d_ still points to it, so the handle keeps
    // its text when this throws.
    if (!grown) throw std::bad_alloc();
    d_ = grown;
    d_->capacity = cap;
  }
}

void CString::Append(const char* chars, std::size_t count) {
  if (!chars || count == 0) return;
  const std::uint32_t added = Clamp32(count);
  // The source may lie inside this handle's own record, which may move.
  if (d_ && chars >= d_->Text() && chars < d_->Text() + d_->capacity) {
    // The copy has a record of its own, so the nested call does not enter this branch again.
    CString copy(chars, added);
    Append(copy.c_str(), copy.Length());
    return;
  }
  PrepareAppend(added);
  std::memcpy(d_->Text() + d_->length, chars, added);
  d_->length += added;
  d_->Text()[d_->length] = '\0';
}

void CString::Append(const char* text) {
  if (text) Append(text, std::strlen(text));
}

void CString::Append(const CString& text) {
  const CString keep = text;  // the record stays alive even when it is this handle's own
  Append(keep.c_str(), keep.Length());
}

void CString::AppendChar(char c) {
  PrepareAppend(1);
  d_->Text()[d_->length++] = c;
  d_->Text()[d_->length] = '\0';
}

void CString::Delete(int position, int count) {
  const int length = static_cast<int>(Length());
  if (position < 1 || position > length || count <= 0) return;
  if (count > length - position + 1) count = length - position + 1;
  if (d_->refs > 1) {
    CString fresh(d_->Text());
    *this = std::move(fresh);
  }
  char* t = d_->Text();
  // Moves the tail together with its zero: deleting 2 at position 3 of "abcdef" moves 3 bytes and
  // leaves "abef".
  std::memmove(t + position - 1, t + position - 1 + count, length - (position - 1 + count) + 1);
  d_->length -= count;
}

int CString::Find(const char* text) const {
  if (!text) return 0;
  const char* at = std::strstr(c_str(), text);
  return at ? static_cast<int>(at - c_str()) + 1 : 0;
}

int CString::LastIndexOfAny(const char* set) const {
  if (!set) return 0;
  const char* t = c_str();
  for (int i = static_cast<int>(Length()); i > 0; --i) {
    // strchr also matches the zero that ends set, so a zero character has to be ruled out first.
    if (t[i - 1] != '\0' && std::strchr(set, t[i - 1])) return i;
  }
  return 0;
}

CString CString::Mid(int start, int count) const {
  const int length = static_cast<int>(Length());
  if (start < 1) {
    // Positions before the text use up part of the count: start -1 with count 4 becomes start 1
    // with count 2.
    count += start - 1;
    start = 1;
  }
  if (start > length || count <= 0) return CString("");
  if (count > length - start + 1) count = length - start + 1;
  return CString(c_str() + start - 1, static_cast<std::size_t>(count));
}

CString CString::Unquote(char first, char last) const {
  const std::uint32_t n = Length();
  // The minimum of 2 keeps a lone quote from serving as both ends.
  if (n >= 2 && c_str()[0] == first && c_str()[n - 1] == last) return Mid(2, static_cast<int>(n) - 2);
  return *this;
}

CString CString::Upper() const {
  // Copies the characters rather than sharing the record, since the loop below writes into it.
  CString out(c_str(), Length());
  auto* p = reinterpret_cast<unsigned char*>(out.d_->Text());
  auto* end = p + out.Length();
  while (p < end) {
    const unsigned char* q = p;
    const std::uint32_t c = NextChar(q, end);
    const std::uint32_t u = FoldUpper(c);
    if (u != c) {
      // Every pair folded here has the same encoded length.
      if (u < 0x80) {
        p[0] = static_cast<unsigned char>(u);
      } else {
        // Two-byte encoding: 0x451 folds to 0x401, which is stored as D0 81.
        p[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      }
    }
    p = const_cast<unsigned char*>(q);
  }
  return out;
}

const char* CString::CharPtr(int i) const {
  const int length = static_cast<int>(Length());
  if (i < 1) i = 1;
  // Position length + 1 is the ending zero, so the clamped pointer can be read even for an empty
  // text.
  if (i > length + 1) i = length + 1;
  return c_str() + i - 1;
}

namespace {

CString Join(std::string_view a, std::string_view b) {
  // Room for both parts and the zero up front: "ab" and "cde" need 6 bytes, and neither append has
  // to resize the record.
  CString s = CString::WithCapacity(Clamp32(a.size() + b.size() + 1));
  s.Append(a.data(), a.size());
  s.Append(b.data(), b.size());
  return s;
}

}  // namespace

CString Concat(const CString& a, const CString& b) { return Join(a.View(), b.View()); }
CString Concat(const CString& a, const char* b) { return Join(a.View(), b ? b : ""); }
CString Concat(const char* a, const CString& b) { return Join(a ? a : "", b.View()); }
CString Concat(const CString& a, char b) { return Join(a.View(), std::string_view(&b, 1)); }

int Compare(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  // memcmp compares unsigned bytes. Its sign counts only within the shared length; after that the
  // shorter text comes first.
  const int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (r != 0) return r < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  auto* p = reinterpret_cast<const unsigned char*>(a.data());
  auto* q = reinterpret_cast<const unsigned char*>(b.data());
  const auto* pe = p + a.size();
  const auto* qe = q + b.size();
  while (p < pe && q < qe) {
    std::uint32_t x, y;
    // Two ASCII bytes skip the decoder. Otherwise both sides decode a whole character, which keeps
    // p and q on character boundaries.
    if (*p < 0x80 && *q < 0x80) {
      x = FoldLower(*p++);
      y = FoldLower(*q++);
    } else {
      x = FoldLower(NextChar(p, pe));
      y = FoldLower(NextChar(q, qe));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (p == pe && q == qe) return 0;
  return p == pe ? -1 : 1;
}

}  // namespace Tolm
