// Small text helpers shared by the conversion units: the integer conversion that
// raises EConvertError on a malformed text, trimming and case folding.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

// Raised by the readers for a part that must be a number (or a colour) and is not.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& what) : std::runtime_error(what) {}
};

// Decimal integer with an optional sign; "$" or "0x" introduces a hexadecimal one.
// Leading blanks are skipped; anything else, an empty text or an overflow of
// 32 bits raises EConvertError.
int32_t StrToInt(std::string_view text);
// The same without the exception: false on a malformed text (value unchanged).
bool TryStrToInt(std::string_view text, int32_t& value);
// 64-bit form of StrToInt.
int64_t StrToInt64(std::string_view text);

// Reads leading decimal digits as the C library's strtol does (blanks and a sign
// first, stops at the first non-digit); 0 when there are none. Never raises.
long StrToLongPrefix(std::string_view text);

// True when the whole text is an integer in the C library's automatic base
// (decimal, "0x" hexadecimal, leading-zero octal) and starts with a decimal digit.
bool IsIntegerText(std::string_view text);

std::string IntToStr(int64_t value);

// Removes trailing blanks and control characters (everything up to ' ').
std::string TrimRight(std::string_view text);
// Removes leading and trailing blanks and control characters.
std::string Trim(std::string_view text);

std::string UpperCase(std::string_view text);           // ASCII letters only
bool SameText(std::string_view a, std::string_view b);  // ASCII case-blind equality

inline bool StartsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}
inline bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace core
