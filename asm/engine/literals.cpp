/*
 * Turns number texts into 32-bit values, little-endian byte images and floats. The last character
 * of an integer text selects its base, and the characters before it are accumulated with silent
 * 32-bit wrapping. StringToNumber lets a parser registered by the back end go before that rule,
 * while ParseDataConstant applies the rule regardless and converts group by group to fill items
 * wider than 32 bits.
 */
#include "asm/engine/literals.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asm/engine/backend.h"

namespace Tolm {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t ParseBase(const char* text, std::size_t count, std::uint32_t base) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < count; ++i)
    v = v * base + static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]) - '0');
  return v;
}

// Base chosen by the last character and the number of digit characters before it.
std::uint32_t BaseOf(const char* text, std::size_t len, std::size_t& digits) {
  digits = len;
  if (!len) return 10;
  // ORing in 0x20 folds upper-case letters to lower case and leaves digits unchanged: "101B" gives
  // base 2 with 3 digits, "101" base 10 with all 3.
  switch (text[len - 1] | 0x20) {
    case 'b': digits = len - 1; return 2;
    case 'd': digits = len - 1; return 10;
    case 'h': digits = len - 1; return 16;
    case 'o':
    case 'q': digits = len - 1; return 8;
    default: return 10;
  }
}

}  // namespace

std::uint32_t ParseBinary(const char* text, std::size_t count) { return ParseBase(text, count, 2); }
std::uint32_t ParseOctal(const char* text, std::size_t count) { return ParseBase(text, count, 8); }
std::uint32_t ParseDecimal(const char* text, std::size_t count) { return ParseBase(text, count, 10); }
std::uint32_t ParseHex(const char* text, std::size_t count) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int d = HexDigit(text[i]);
    if (d >= 0) v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

std::int32_t StringToNumberBySuffix(const char* text) {
  if (!text || !*text) return 0;
  const std::size_t len = std::strlen(text);
  std::size_t digits;
  const std::uint32_t base = BaseOf(text, len, digits);
  // Hexadecimal needs its own loop because ParseBase subtracts '0' from each character, which does
  // not fit letters. "0FFFFFFFFh" yields 0xFFFFFFFF, returned as -1.
  const std::uint32_t v = base == 16 ? ParseHex(text, digits) : ParseBase(text, digits, base);
  return static_cast<std::int32_t>(v);
}

std::int32_t StringToNumber(const char* text) {
  if (!text || !*text) return 0;
  if (BackEnd().ParseNumber) return BackEnd().ParseNumber(text);
  return StringToNumberBySuffix(text);
}

std::vector<std::uint8_t> ParseDataConstant(const char* text, std::size_t size) {
  std::vector<std::uint8_t> out(size, 0);
  if (!text) return out;
  const std::size_t len = std::strlen(text);
  std::size_t digits;
  const std::uint32_t base = BaseOf(text, len, digits);
  if (base == 10) {
    const std::uint32_t v = ParseDecimal(text, digits);
    for (std::size_t i = 0; i < size && i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
  }
  // Groups of digits cut from the right end, each filling the next bytes.
  const std::size_t groupDigits = base == 2 ? 32 : 8;
  // A group has to end on a byte boundary and fit 32 bits: 8 octal digits are 24 bits, hence 3
  // bytes. "123456789h" with size 5 is cut into "23456789" and "1", giving 89 67 45 23 01.
  const std::size_t groupBytes = base == 8 ? 3 : 4;
  std::size_t end = digits;  // digits [0, end) remain
  for (std::size_t at = 0; at < size; at += groupBytes) {
    std::uint32_t v = 0;
    if (end > 0) {
      const std::size_t n = end < groupDigits ? end : groupDigits;
      const char* p = text + end - n;
      v = base == 16 ? ParseHex(p, n) : ParseBase(p, n, base);
      end -= n;
    }
    for (std::size_t i = 0; i < groupBytes && at + i < size; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  return out;
}

// Subtracts each byte from zero, lowest first, carrying the borrow upwards. The mask clears the
// bits above the value: for bits = 12, 01 00 becomes FF FF and then FF 0F.
void NegateBytes(std::uint8_t* buffer, std::uint32_t bits) {
  const std::uint32_t n = (bits + 7) / 8;
  unsigned borrow = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const unsigned r = 0u - buffer[i] - borrow;
    borrow = (buffer[i] != 0 || borrow) ? 1 : 0;
    buffer[i] = static_cast<std::uint8_t>(r);
  }
  if (n && bits % 8) buffer[n - 1] &= static_cast<std::uint8_t>((1u << (bits % 8)) - 1);
}

float ParseFloat(const char* text) {
  if (!text) return 0.0f;
  // A '.' is the decimal point whatever the locale.
  float v = 0.0f;
  std::string s(text);
  char* end = nullptr;
  // uselocale changes this thread only. The previous locale is put back before the new one is
  // freed, because a locale in use must not be freed.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (c) {
    locale_t old = uselocale(c);
    v = std::strtof(s.c_str(), &end);
    uselocale(old);
    freelocale(c);
  } else {
    v = std::strtof(s.c_str(), &end);
  }
  if (end == s.c_str()) return 0.0f;
  return v;
}

}  // namespace Tolm
