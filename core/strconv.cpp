/*
 * Converts between text and integers, and trims, folds and compares text by ASCII rules. ParseInt
 * does the checked parsing for TryStrToInt, StrToInt and StrToInt64 and reports failure through
 * its result; the two raising functions turn that into an EConvertError. StrToLongPrefix and
 * IsIntegerText rely on strtol instead, so they accept other forms of text.
 */
#include "core/strconv.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace core {

namespace {

// Reads an integer of the given width (32 or 64 bits). A hexadecimal text may give
// the whole unsigned range, taken as the bit pattern ("$FFFFFFFF" is -1).
bool ParseInt(std::string_view text, unsigned bits, int64_t& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // The sign stands before the hexadecimal mark: "-$10" gives -16, while "$-10" fails at the '-'.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects a text with no digits left, such as "", "-" or "0x".
  if (i >= text.size()) return false;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    // clang-format off
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else return false;
    // clang-format on
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
    value = value * base + digit;
  }
  // For 32 bits signBit is 2147483648 and the mask below is 4294967295. The mask for 64 bits is
  // written separately because shifting a 64-bit value by 64 is undefined.
  const uint64_t signBit = uint64_t(1) << (bits - 1);
  const uint64_t all = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  if (negative) {
    if (value > signBit) return false;
    // The lowest value has no positive counterpart in int64_t, so for 64 bits it is returned
    // directly rather than by negation.
    out = value == signBit ? (bits == 64 ? std::numeric_limits<int64_t>::min() : -int64_t(signBit)) : -int64_t(value);
    return true;
  }
  // With 32 bits, decimal 2147483648 fails here, but "$80000000" passes and the cast below turns
  // it into -2147483648.
  if (value >= signBit && !(base == 16 && value <= all)) return false;
  out = bits == 64 ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
  return true;
}

[[noreturn]] void NotInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t v;
  if (!ParseInt(text, 32, v)) return false;
  value = int32_t(v);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t v;
  if (!TryStrToInt(text, v)) NotInteger(text);
  return v;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!ParseInt(text, 64, v)) NotInteger(text);
  return v;
}

long StrToLongPrefix(std::string_view text) {
  std::string s(text);
  return std::strtol(s.c_str(), nullptr, 10);
}

// The first-digit test shuts out the blanks and signs that strtol would skip. "12a" fails because
// strtol stops at the 'a', and "08" because the leading zero selects octal, where 8 is no digit.
bool IsIntegerText(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  std::strtol(s.c_str(), &end, 0);
  return end == s.c_str() + s.size();
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string TrimRight(std::string_view text) {
  // Compared as unsigned, so UTF-8 bytes from 128 up are not taken for control characters where
  // char is signed.
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  return std::string(text.substr(0, n));
}

std::string Trim(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  return TrimRight(text.substr(b));
}

std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace core
