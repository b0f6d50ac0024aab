// Raw values of simulated memories, registers and pins as fixed-width texts and back.
// A value is a little-endian byte array with a count of significant bits.
// Writers fill exactly the caller's field (no terminator, no allocation); readers take
// a cursor into a zero-terminated text, consume one number and leave the cursor
// behind it. Readers never write outside their target and never take a character
// that is not a digit of the radix as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/keywords.h"

namespace core {

// The digit-pair table is built at compile time; kept for the start-up order.
void InitFormatSupport();

void WriteBin(char* field, int width, const void* value, int bits);
// Pins from the field's last character (pin 0) leftwards: "0", "1", "U", "Z".
void WritePin(char* field, const uint16_t* pin, int count);
void WriteHex(char* field, int digits, const void* value);
void WriteSwapHex(char* field, int digits, const void* value);
// ceil(bits / 4) digits from the start of the field; width takes no part.
void WriteHex(char* field, int width, const void* value, int bits);
void WriteDec(char* field, int width, const void* value, int bits);
void WriteChr(char* field, int count, const void* value, int bits);
void WriteHintChr(char* field, int count, const void* value, int bits);
// 13, 14 or 15 characters for 32, 64 or 80 bits; other bit counts write nothing.
void WriteFlt(char* field, const void* value, int bits);
void WriteSym(char* field, int width, const void* value, int bits, int radix, bool isSigned, bool isFloat);

uint32_t GetHexNumber(const char** cursor, int* digits);
uint32_t GetDecNumber(const char** cursor, int* digits);
// Every byte of the digit run, least significant first (target replaced).
int ReadHex(std::vector<uint8_t>& target, const char** cursor);
// At most size bytes (the low-order digits); returns the byte count of the whole run.
int ReadHex(void* target, int size, const char** cursor);
int ReadBin(void* target, int size, const char** cursor);
int ReadPin(uint16_t* pin, int count, const char** cursor);
int ReadDec(void* target, int size, const char** cursor);
int ReadSgn(void* target, int size, const char** cursor);
int ReadChr(void* target, int size, const char** cursor);
int ReadFlt(void* target, int size, const char** cursor);
int ReadSym(void* target, int size, const char** cursor, int radix, bool isFloat);
void SwapHex(void* bytes, int count);

// Decimal numbers of a text (at most 256), optionally with letter attributes ("16h").
int GetDecNumbers(const char* text, std::vector<int>& numbers);
int GetDecNumbersAttr(const char* text, std::vector<int>& numbers, std::vector<uint32_t>& attributes);
std::string SetDecNumbersAttr(const int* numbers, const uint32_t* attributes, int count);
// An attribute word holds the letters as they stand in the text, the first letter in the
// highest byte that is not zero ("+s" is 0x2B73, "+" is 0x2B). The letter at a position
// (0 = first); '\0' past the last.
char AttrLetter(uint32_t attribute, int position);
// The word with its first letter replaced; a word without letters gets that one letter.
uint32_t SetFirstAttrLetter(uint32_t attribute, char letter);

// Values of a test description or breakpoint: the bytes stored (buffer replaced and
// padded with zeros up to minimum; the result does not count the padding).
int ReadValue(const char* text, int elementSize, CValueFormat format, std::vector<uint8_t>& buffer, int minimum);
void WriteValue(const void* bytes, int count, int& elements, std::string& text, CValueFormat& format);

int BitsToDec(int bits);
int BitsToSyms(int bits, int radix, bool isSigned, bool isFloat);
int BitsToDigits(int bits, int radix);
bool CanConvert(int bits, int radix, bool isFloat);
int MaxToBits(uint64_t largest);
std::string ToHex(const void* value, int digits);
std::string ToDec(const void* value, int bits, int width);
std::string ToSym(const void* value, int bits, int width, int radix, bool isSigned, bool isFloat);
std::string NumSystemToString(int radix, bool isSigned, bool isFloat);
int StringToNumSystem(std::string_view text, bool& isSigned, bool& isFloat);

// The 10-byte little-endian extended real and the host's long double.
long double ExtendedToLongDouble(const uint8_t* bytes);
void LongDoubleToExtended(long double value, uint8_t* bytes);

}  // namespace core
