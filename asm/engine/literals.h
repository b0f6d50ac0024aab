// Numeric and character literals: number texts of the grammar turned into values and byte
// images. The digits are not validated here; the grammar's token classes decide what
// reaches these routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tolm {

// 32-bit value of a number text: 0 for an empty text; else the back end's number parser when
// it registered one; else by the last character, in any case: b binary, d decimal,
// h hexadecimal, o or q octal (that character not a digit), anything else decimal.
std::int32_t StringToNumber(const char* text);
// The same suffix rules without the back end's parser.
std::int32_t StringToNumberBySuffix(const char* text);

// Value of the first count characters (32-bit, wrapping). Binary, octal and decimal take every
// character as a digit; hexadecimal skips characters that are no hexadecimal digit.
std::uint32_t ParseBinary(const char* text, std::size_t count);
std::uint32_t ParseOctal(const char* text, std::size_t count);
std::uint32_t ParseDecimal(const char* text, std::size_t count);
std::uint32_t ParseHex(const char* text, std::size_t count);

// size bytes holding the value of a number text, least significant byte first (suffix
// rules; decimal values fill at most the first 4 bytes).
std::vector<std::uint8_t> ParseDataConstant(const char* text, std::size_t size);
// Two's complement, in place, of a little-endian value of bits bits.
void NegateBytes(std::uint8_t* buffer, std::uint32_t bits);
// The text read as a floating-point number; 0 when nothing is read.
float ParseFloat(const char* text);

}  // namespace Tolm
