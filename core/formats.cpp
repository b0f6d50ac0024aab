/*
 * Converts between raw little-endian values and text: binary, decimal, hexadecimal, any other
 * radix, characters, pin states and floating point. The Write functions fill a caller's field of
 * fixed width without a terminating zero, working from the right and padding with "0"; the Read
 * functions take a cursor into zero-terminated text. WriteSym and ReadSym choose among them by
 * radix and sign, and BitsToSyms tells how wide a field a value needs. The To... functions wrap
 * the writers in strings, while ReadValue and WriteValue handle whole buffers.
 */
#include "core/formats.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/langtexts.h"
#include "core/strconv.h"

namespace core {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Ready-made digits per byte, per number below 100 and per half byte: hexPair[0xAB] is "AB",
// decPair[7] is "07" and nibble[5] is "0101". None of them ends in a zero byte.
struct Tables {
  char hexPair[256][2];
  char decPair[100][2];
  char nibble[16][4];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    t.hexPair[i][0] = kHex[i >> 4];
    t.hexPair[i][1] = kHex[i & 15];
  }
  for (int i = 0; i < 100; ++i) {
    t.decPair[i][0] = char('0' + i / 10);
    t.decPair[i][1] = char('0' + i % 10);
  }
  for (int i = 0; i < 16; ++i)
    for (int b = 0; b < 4; ++b) t.nibble[i][b] = (i >> (3 - b)) & 1 ? '1' : '0';
  return t;
}

// Computed at compile time, so the tables can be used even while other static objects are being
// constructed.
constexpr Tables kTables = MakeTables();

// The low bits of a value as a number, reading only the bytes that hold them.
inline uint64_t LoadValue(const void* value, int bits) {
  if (bits <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(value);
  // 12 bits read 2 bytes and keep the low 12 bits. From 64 bits on, 8 bytes are read and the mask
  // below is skipped, because shifting by 64 is undefined.
  const int bytes = bits >= 64 ? 8 : (bits + 7) / 8;
  uint64_t n = 0;
  for (int k = 0; k < bytes; ++k) n |= uint64_t(p[k]) << (8 * k);
  if (bits < 64) n &= (uint64_t(1) << bits) - 1;
  return n;
}

// Stores the low size bytes of n, lowest first. Bytes beyond the eighth repeat the sign as FF or
// are 0, so a target wider than 64 bits keeps the value.
inline void StoreNumber(void* target, int size, uint64_t n, bool extendOnes) {
  uint8_t* p = static_cast<uint8_t*>(target);
  for (int k = 0; k < size; ++k) p[k] = k < 8 ? uint8_t(n >> (8 * k)) : (extendOnes ? 0xFF : 0);
}

inline void FillZeros(char* field, int count) {
  if (count > 0) std::memset(field, '0', size_t(count));
}

inline bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters IsHexDigit accepts; setting bit 0x20 folds upper case onto lower case.
inline int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
inline bool IsDecDigit(char c) { return c >= '0' && c <= '9'; }

inline void SkipBlanks(const char** cursor) {
  while (**cursor == ' ') ++*cursor;
}

// Digits from the right end of field[0, width) in any radix; the rest "0".
void WriteRadix(char* field, int width, uint64_t n, int radix) {
  // Digits that do not fit are dropped from the left. With width 4 and radix 36, 35 gives "000Z".
  // The radix must be at least 2, which WriteSym checks before it calls.
  int pos = width;
  while (n && pos > 0) {
    const int d = int(n % unsigned(radix));
    field[--pos] = char(d < 10 ? '0' + d : 'A' + d - 10);
    n /= unsigned(radix);
  }
  FillZeros(field, pos);
}

// Writes digits into a scratch field and keeps the rightmost width of them, so that a
// number wider than its field loses its leading digits and nothing else.
void WriteHexClipped(char* field, int width, const void* value, int bits) {
  // The scratch field takes 32 digits, so bits may be at most 128. The 16-bit value 0x1234 in a
  // field of 3 becomes "234", and in a field of 6 "001234".
  char temp[32];
  const int digits = (bits + 3) / 4;
  WriteHex(temp, digits, value, bits);
  if (digits >= width) {
    std::memcpy(field, temp + digits - width, size_t(width));
  } else {
    FillZeros(field, width - digits);
    std::memcpy(field + width - digits, temp, size_t(digits));
  }
}

// "%+e" without the C locale's say in it: the stored and shown texts always use ".".
template <class T>
int FormatExp(char* buf, size_t size, T v) {
  char* p = buf;
  // to_chars writes a minus by itself, also for negative zero, but never a plus. 1.5 becomes
  // "+1.500000e+00".
  if (!std::signbit(v)) *p++ = '+';
  const auto r = std::to_chars(p, buf + size, v, std::chars_format::scientific, 6);
  return r.ec == std::errc() ? int(r.ptr - buf) : 0;
}

// The number at the start of a text as the C library reads it (blanks, an optional
// sign, digits, "inf", "nan"), but always with "." as the decimal point; 0 when none.
template <class T>
T ParseFloat(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  // from_chars accepts a minus but no plus, so the sign is taken here. The next line then refuses
  // a second sign, which from_chars would otherwise accept in "+-5".
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s == '+' || *s == '-') return T(0);
  T v = 0;
  const auto r = std::from_chars(s, s + std::strlen(s), v);
  if (r.ec == std::errc::invalid_argument) return T(0);
  // from_chars leaves v unchanged here, so the sign of the exponent decides: "1e999" gives
  // infinity and "1e-999" gives 0.
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, as the C library does.
    const std::string_view number(s, size_t(r.ptr - s));
    const size_t e = number.find_first_of("eE");
    const bool underflow = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    v = underflow ? T(0) : std::numeric_limits<T>::infinity();
  }
  return negative ? -v : v;
}

// Writes the value's bytes in memory order, first byte leftmost. Control characters and positions
// beyond the value show as "."; with hint set, "|" does too. Bytes from 128 up pass unchanged.
void WriteChrCommon(char* field, int count, const void* value, int bits, bool hint) {
  const uint8_t* p = static_cast<const uint8_t*>(value);
  const int avail = bits > 0 ? (bits + 7) / 8 : 0;
  for (int i = 0; i < count; ++i) {
    uint8_t b = '.';
    if (i < avail) {
      b = p[i];
      // A partly used last byte keeps only its valid bits: of 12 bits, the second byte contributes
      // its low 4.
      if (i == avail - 1 && bits % 8) b &= uint8_t((1u << (bits % 8)) - 1);
      if (b < 32 || b == 127 || (hint && b == '|')) b = '.';
    }
    field[i] = char(b);
  }
}

}  // namespace

// Nothing to prepare, as the tables are compile-time constants.
void InitFormatSupport() {}

void WriteBin(char* field, int width, const void* value, int bits) {
  if (width <= 0) return;
  // This limit also keeps the 8-character steps below from running past the left end of the field.
  if (bits > width) bits = width;  // the low bits that fit
  if (bits < 0) bits = 0;
  const uint8_t* p = static_cast<const uint8_t*>(value);
  int pos = width;
  const int full = bits / 8;
  for (int k = 0; k < full; ++k) {
    pos -= 8;
    std::memcpy(field + pos, kTables.nibble[p[k] >> 4], 4);
    std::memcpy(field + pos + 4, kTables.nibble[p[k] & 15], 4);
  }
  const int rest = bits % 8;
  if (rest) {
    const uint8_t b = p[full];
    // The leftover high bits go in singly, lowest first from the right: value 5 with 3 bits in a
    // field of 5 gives "00101".
    for (int i = 0; i < rest; ++i) field[--pos] = (b >> i) & 1 ? '1' : '0';
  }
  FillZeros(field, pos);
}

void WritePin(char* field, const uint16_t* pin, int count) {
  if (count > 8) count = 8;
  // The low byte holds a level bit per pin and the high byte a state bit; level + 2 * state picks
  // the letter. For 0x0102 and two pins, pin 1 gives "1" and pin 0 gives "U", so the field reads
  // "1U".
  const unsigned levels = *pin & 0xFF, states = *pin >> 8;
  for (int i = 0; i < count; ++i) field[count - 1 - i] = "01UZ"[((levels >> i) & 1) + 2 * ((states >> i) & 1)];
}

void WriteHex(char* field, int digits, const void* value) {
  if (digits <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(value);
  const int pairs = digits / 2;
  // The lowest byte lands at the right end. An odd digit count takes its first digit from the low
  // half of the next byte: the bytes 34 12 in 3 digits give "234".
  for (int i = 0; i < pairs; ++i) std::memcpy(field + digits - 2 - 2 * i, kTables.hexPair[p[i]], 2);
  if (digits & 1) field[0] = kHex[p[pairs] & 15];
}

void WriteSwapHex(char* field, int digits, const void* value) {
  if (digits <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(value);
  const int pairs = digits / 2;
  // Keeps the bytes in memory order. An odd last digit is the high half of its byte, so 34 12 in 3
  // digits gives "341".
  for (int i = 0; i < pairs; ++i) std::memcpy(field + 2 * i, kTables.hexPair[p[i]], 2);
  if (digits & 1) field[digits - 1] = kHex[p[pairs] >> 4];
}

// Ignores the digit count and writes as many digits as the bits need, so the field must have room
// for (bits + 3) / 4 of them.
void WriteHex(char* field, int, const void* value, int bits) {
  if (bits <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(value);
  const int full = bits / 8, rest = bits % 8;
  // Bits above the whole bytes take one digit up to 4 bits and two beyond that: 13 bits make 2 + 2
  // = 4 digits.
  const int top = rest == 0 ? 0 : rest <= 4 ? 1 : 2;
  const int total = 2 * full + top;
  for (int i = 0; i < full; ++i) std::memcpy(field + total - 2 - 2 * i, kTables.hexPair[p[i]], 2);
  if (top) {
    const uint8_t b = p[full] & uint8_t((1u << rest) - 1);
    if (top == 1)
      field[0] = kHex[b & 15];
    else
      std::memcpy(field, kTables.hexPair[b], 2);
  }
}

void WriteDec(char* field, int width, const void* value, int bits) {
  if (width <= 0) return;
  uint64_t n = LoadValue(value, bits);
  int pos = width;
  // Takes two digits per division. An odd field leaves one place for the loop below: 12345 in
  // width 3 stores "45", then "3", giving "345".
  while (n >= 100 && pos >= 2) {
    const uint64_t q = n / 100;
    pos -= 2;
    std::memcpy(field + pos, kTables.decPair[n - q * 100], 2);
    n = q;
  }
  while (n && pos > 0) {
    field[--pos] = char('0' + n % 10);
    n /= 10;
  }
  FillZeros(field, pos);
}

void WriteChr(char* field, int count, const void* value, int bits) { WriteChrCommon(field, count, value, bits, false); }

void WriteHintChr(char* field, int count, const void* value, int bits) {
  WriteChrCommon(field, count, value, bits, true);
}

// The field width follows from the size alone: 13, 14 or 15 characters for 32, 64 or 80 bits.
// Other sizes leave the field untouched.
void WriteFlt(char* field, const void* value, int bits) {
  char buf[64];
  int n, width;
  switch (bits) {
    case 32: {
      float f;
      std::memcpy(&f, value, 4);
      n = FormatExp(buf, sizeof buf, f);
      width = 13;
      break;
    }
    case 64: {
      double d;
      std::memcpy(&d, value, 8);
      n = FormatExp(buf, sizeof buf, d);
      width = 14;
      break;
    }
    case 80:
      n = FormatExp(buf, sizeof buf, ExtendedToLongDouble(static_cast<const uint8_t*>(value)));
      width = 15;
      break;
    default: return;
  }
  if (n < 0) n = 0;
  if (n >= width) {
    std::memcpy(field, buf, size_t(width));
    return;
  }
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', size_t(n)));
  if (e && e + 1 < buf + n) {
    // Zeros behind the exponent's sign widen the exponent to fill the field.
    const int head = int(e - buf) + 2;
    std::memcpy(field, buf, size_t(head));
    FillZeros(field + head, width - n);
    std::memcpy(field + head + width - n, buf + head, size_t(n - head));
  } else {
    // Infinity and NaN have no exponent to widen and are padded with blanks on the right.
    std::memcpy(field, buf, size_t(n));
    std::memset(field + n, ' ', size_t(width - n));
  }
}

void WriteSym(char* field, int width, const void* value, int bits, int radix, bool isSigned, bool isFloat) {
  if (isFloat) {
    WriteFlt(field, value, bits);
    return;
  }
  if (width <= 0) return;
  // Unsigned values go to these writers straight from memory, which lets binary, hexadecimal and
  // character output exceed 64 bits. Everything after this switch passes through one 64-bit
  // number.
  if (!isSigned) {
    switch (radix) {
      case 2: WriteBin(field, width, value, bits); return;
      case 10: WriteDec(field, width, value, bits); return;
      case 16: WriteHexClipped(field, width, value, bits); return;
      case 256: WriteChr(field, width, value, bits); return;
      default: break;
    }
  }
  if (radix < 2) {
    std::memset(field, '?', size_t(width));
    return;
  }
  uint64_t n = LoadValue(value, bits);
  char* digits = field;
  int room = width;
  if (isSigned) {
    // The top bit of the value's own width is its sign. The 8-bit value 0xFF is negated to a
    // number whose low 8 bits are 1, and a field of 4 shows "-001" in decimal.
    const bool negative = bits > 0 && ((n >> ((bits > 64 ? 64 : bits) - 1)) & 1);
    field[0] = negative ? '-' : '+';
    if (negative) n = 0 - n;
    ++digits;
    --room;
  }
  const int b = bits > 64 ? 64 : bits;
  // Lays the magnitude out low byte first, as the writers expect, whatever the byte order of the
  // machine.
  const uint8_t bytes[8] = {uint8_t(n),       uint8_t(n >> 8),  uint8_t(n >> 16), uint8_t(n >> 24),
                            uint8_t(n >> 32), uint8_t(n >> 40), uint8_t(n >> 48), uint8_t(n >> 56)};
  switch (radix) {
    case 2: WriteBin(digits, room, bytes, b); return;
    case 10: WriteDec(digits, room, bytes, b); return;
    case 16: WriteHexClipped(digits, room, bytes, b); return;
    default:
      // Negation also set the bits above the value's width; they must go before the digits are
      // split off.
      if (b < 64) n &= (uint64_t(1) << b) - 1;
      WriteRadix(digits, room, n, radix);
  }
}

// Skips blanks only, so other text at the cursor gives 0 with a digit count of 0. Beyond 8 digits
// the leading ones are shifted out.
uint32_t GetHexNumber(const char** cursor, int* digits) {
  SkipBlanks(cursor);
  uint32_t n = 0;
  int count = 0;
  for (; IsHexDigit(**cursor); ++*cursor, ++count) n = (n << 4) | uint32_t(HexValue(**cursor));
  if (digits) *digits = count;
  return n;
}

// Skips everything up to the next digit, a minus sign included, so results carry no sign. Large
// numbers wrap modulo 2^32, and a digit count of 0 means the text ended without a number.
uint32_t GetDecNumber(const char** cursor, int* digits) {
  while (**cursor && !IsDecDigit(**cursor)) ++*cursor;
  uint32_t n = 0;
  int count = 0;
  for (; IsDecDigit(**cursor); ++*cursor, ++count) n = n * 10 + uint32_t(**cursor - '0');
  if (digits) *digits = count;
  return n;
}

namespace {

// The hexadecimal digit run at the cursor (blanks skipped); the cursor moves behind it.
std::string_view HexRun(const char** cursor) {
  SkipBlanks(cursor);
  const char* begin = *cursor;
  while (IsHexDigit(**cursor)) ++*cursor;
  return std::string_view(begin, size_t(*cursor - begin));
}

// Byte k of a digit run, counted from the least significant end.
uint8_t RunByte(std::string_view run, size_t k) {
  // Pairs are taken from the right: in "ABC" byte 0 is BC and byte 1 is 0A, the lone first digit
  // standing for a low half. k must stay below half the run's length, rounded up.
  const size_t low = run.size() - 1 - 2 * k;
  uint8_t b = uint8_t(HexValue(run[low]));
  if (low > 0) b |= uint8_t(HexValue(run[low - 1]) << 4);
  return b;
}

}  // namespace

// Sizes the target to fit the run exactly; without digits it ends up empty and the result is 0.
int ReadHex(std::vector<uint8_t>& target, const char** cursor) {
  const std::string_view run = HexRun(cursor);
  const size_t bytes = (run.size() + 1) / 2;
  target.resize(bytes);
  for (size_t k = 0; k < bytes; ++k) target[k] = RunByte(run, k);
  return int(bytes);
}

int ReadHex(void* target, int size, const char** cursor) {
  const std::string_view run = HexRun(cursor);
  const size_t bytes = (run.size() + 1) / 2;
  uint8_t* p = static_cast<uint8_t*>(target);
  // Digits beyond size are consumed but dropped from the left, and bytes beyond the digits stay as
  // they were. The result counts the bytes in the text, so it can exceed size.
  for (size_t k = 0; k < bytes && int(k) < size; ++k) p[k] = RunByte(run, k);
  return int(bytes);
}

int ReadBin(void* target, int size, const char** cursor) {
  SkipBlanks(cursor);
  const char* begin = *cursor;
  while (**cursor == '0' || **cursor == '1') ++*cursor;
  const int n = int(*cursor - begin);
  if (size <= 0) return n;
  uint8_t* p = static_cast<uint8_t*>(target);
  std::memset(p, 0, size_t(size));
  // The cursor now stands behind the digits, and the loop reads backwards from it. A run longer
  // than the target loses its leading digits.
  const int used = n < size * 8 ? n : size * 8;
  for (int i = 0; i < used; ++i)
    if ((*cursor)[-1 - i] == '1') p[i / 8] |= uint8_t(1u << (i % 8));
  return n;
}

// Reverses WritePin: "1U" gives 0x0102. Stops at the first other character without skipping
// blanks, and the symbols read so far occupy the low bits.
int ReadPin(uint16_t* pin, int count, const char** cursor) {
  if (count > 8) count = 8;
  unsigned levels = 0, states = 0;
  int read = 0;
  for (; read < count; ++read) {
    const char c = **cursor;
    unsigned level, state;
    // clang-format off
    if (c == '0') level = 0, state = 0;
    else if (c == '1') level = 1, state = 0;
    else if (c == 'U' || c == 'u') level = 0, state = 1;
    else if (c == 'Z' || c == 'z') level = 1, state = 1;
    else break;
    // clang-format on
    levels = (levels << 1) | level;
    states = (states << 1) | state;
    ++*cursor;
  }
  *pin = uint16_t((states << 8) | levels);
  return read;
}

namespace {

// Unsigned decimal digits at the cursor, wrapping modulo 2^64.
uint64_t DecRun(const char** cursor, int& digits) {
  uint64_t n = 0;
  digits = 0;
  for (; IsDecDigit(**cursor); ++*cursor, ++digits) n = n * 10 + uint64_t(**cursor - '0');
  return n;
}

}  // namespace

// Returns the digit count, with 0 meaning no number was there. A value too large for the target
// keeps its low bytes: 300 in one byte becomes 44.
int ReadDec(void* target, int size, const char** cursor) {
  SkipBlanks(cursor);
  int digits;
  const uint64_t n = DecRun(cursor, digits);
  StoreNumber(target, size, n, false);
  return digits;
}

int ReadSgn(void* target, int size, const char** cursor) {
  SkipBlanks(cursor);
  const char c = **cursor;
  const bool sign = c == '+' || c == '-';
  if (sign) ++*cursor;
  int digits;
  uint64_t n = DecRun(cursor, digits);
  // Two's complement negation lets any target size take its low bytes: "-1" in 2 bytes gives FF
  // FF. The result counts the sign as well as the digits.
  if (c == '-') n = 0 - n;
  StoreNumber(target, size, n, n >> 63);
  return digits + (sign ? 1 : 0);
}

// Copies up to the end of the text and fills the rest with zeros. The cursor does not move, and
// the result is size even for a shorter text.
int ReadChr(void* target, int size, const char** cursor) {
  uint8_t* p = static_cast<uint8_t*>(target);
  const char* s = *cursor;
  int i = 0;
  for (; i < size && s[i]; ++i) p[i] = uint8_t(s[i]);
  for (; i < size; ++i) p[i] = 0;
  return size < 0 ? 0 : size;
}

// Parses at the cursor but leaves it in place. The result is the distance to the next blank or the
// text's end, not the length of the number, so a leading blank gives 0.
int ReadFlt(void* target, int size, const char** cursor) {
  const char* s = *cursor;
  switch (size) {
    case 4: {
      const float f = ParseFloat<float>(s);
      std::memcpy(target, &f, 4);
      break;
    }
    case 8: {
      const double d = ParseFloat<double>(s);
      std::memcpy(target, &d, 8);
      break;
    }
    case 10: LongDoubleToExtended(ParseFloat<long double>(s), static_cast<uint8_t*>(target)); break;
    default: break;
  }
  const char* blank = std::strchr(s, ' ');
  return int(blank ? blank - s : std::strlen(s));
}

int ReadSym(void* target, int size, const char** cursor, int radix, bool isFloat) {
  if (isFloat) return ReadFlt(target, size, cursor);
  const char c = **cursor;
  const bool sign = c == '+' || c == '-';
  // Without a sign the plain readers fill the target directly, and the result is theirs: bytes for
  // hexadecimal, digits for binary and decimal. The path below returns the characters consumed,
  // sign included.
  if (!sign) {
    switch (radix) {
      case 2: return ReadBin(target, size, cursor);
      case 10: return ReadDec(target, size, cursor);
      case 16: return ReadHex(target, size, cursor);
      case 256: return ReadChr(target, size, cursor);
      default: break;
    }
  }
  if (radix < 2) return 0;
  const char* start = *cursor;
  if (sign) ++*cursor;
  uint64_t n = 0;
  uint8_t temp[8];
  switch (radix) {
    case 2:
      ReadBin(temp, 8, cursor);
      std::memcpy(&n, temp, 8);
      break;
    case 10:
      ReadDec(temp, 8, cursor);
      std::memcpy(&n, temp, 8);
      break;
    case 16:
      // ReadHex fills only the bytes it has digits for, unlike ReadBin and ReadDec, which set all
      // 8.
      std::memset(temp, 0, 8);
      ReadHex(temp, 8, cursor);
      std::memcpy(&n, temp, 8);
      break;
    default:
      // Digits of the radix only: "0".."9", then letters from "A" (either case
      // where the radix has no more than 36 digits). Reading stops at anything else.
      for (;; ++*cursor) {
        // Letters mirror WriteRadix, which continues through ASCII past "Z": above radix 36, "a"
        // stands for 42 in both directions.
        const char d = **cursor;
        int v;
        // clang-format off
        if (d >= '0' && d <= '9') v = d - '0';
        else if (d >= 'A' && d <= 'Z') v = d - 55;
        else if (d >= 'a' && d <= 'z') v = radix <= 36 ? d - 87 : d - 55;
        else break;
        // clang-format on
        if (v >= radix) break;
        n = n * uint64_t(radix) + uint64_t(v);
      }
  }
  if (c == '-') n = 0 - n;
  // Only a minus sign extends with FF bytes, so "-0" stays all zeros and a large positive number
  // is not taken for a negative one.
  StoreNumber(target, size, n, c == '-' && (n >> 63));
  return int(*cursor - start);
}

void SwapHex(void* bytes, int count) {
  uint8_t* p = static_cast<uint8_t*>(bytes);
  // Swaps from both ends towards the middle, so an odd count leaves its middle byte in place.
  for (int i = 0, j = count - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
}

namespace {
constexpr int kMaxNumbers = 256;
bool IsAttrEnd(char c) { return c == 0 || c == ';' || c == ',' || c == '.' || c == ':' || c == ' '; }
}  // namespace

// Collects numbers whatever separates them, until the text ends or 256 are stored. "3x-4" gives 3
// and 4.
int GetDecNumbers(const char* text, std::vector<int>& numbers) {
  numbers.clear();
  const char* p = text ? text : "";
  while (int(numbers.size()) < kMaxNumbers) {
    int digits;
    const uint32_t n = GetDecNumber(&p, &digits);
    if (!digits) break;
    numbers.push_back(int(n));
  }
  return int(numbers.size());
}

int GetDecNumbersAttr(const char* text, std::vector<int>& numbers, std::vector<uint32_t>& attributes) {
  numbers.clear();
  attributes.clear();
  const char* p = text ? text : "";
  while (int(numbers.size()) < kMaxNumbers) {
    int digits;
    const uint32_t n = GetDecNumber(&p, &digits);
    if (!digits) break;
    uint32_t attr = 0;
    // Packs the characters behind a number, the last one lowest: "10AB;5" gives 10 with 0x4142 and
    // 5 with 0. Digits after a letter belong to the attribute, and beyond four characters the
    // earliest are shifted out.
    for (; !IsAttrEnd(*p); ++p) attr = (attr << 8) | uint8_t(*p);
    numbers.push_back(int(n));
    attributes.push_back(attr);
  }
  return int(numbers.size());
}

std::string SetDecNumbersAttr(const int* numbers, const uint32_t* attributes, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ';';
    s += IntToStr(numbers[i]);
    const uint32_t a = attributes ? attributes[i] : 0;
    // Goes from the highest byte down and skips zero bytes, so 0x4142 is written as "AB" in the
    // order GetDecNumbersAttr read it.
    for (int shift = 24; shift >= 0; shift -= 8)
      if (const char c = char(a >> shift)) s += c;
  }
  return s;
}

namespace {
// Counts bytes up to the highest one that is not zero, which is where the first letter sits.
int AttrLetterCount(uint32_t attribute) {
  int n = 0;
  for (; attribute; attribute >>= 8) ++n;
  return n;
}
}  // namespace

// Position 0 is the first letter as written: for 0x4142 it gives "A", and position 1 gives "B".
// Positions outside the letters give a zero character.
char AttrLetter(uint32_t attribute, int position) {
  const int n = AttrLetterCount(attribute);
  if (position < 0 || position >= n) return '\0';
  return char(attribute >> (8 * (n - 1 - position)));
}

// Keeps the other letters: 0x4142 with "X" becomes 0x5842. An empty attribute simply becomes the
// letter.
uint32_t SetFirstAttrLetter(uint32_t attribute, char letter) {
  const int n = AttrLetterCount(attribute);
  if (n == 0) return uint8_t(letter);
  const int shift = 8 * (n - 1);
  return (attribute & ~(0xFFu << shift)) | (uint32_t(uint8_t(letter)) << shift);
}

// Numeric formats read element after element until a reader finds nothing, text formats take the
// whole string, and the rest store one value. The result is the length before any padding up to
// minimum.
int ReadValue(const char* text, int elementSize, CValueFormat format, std::vector<uint8_t>& buffer, int minimum) {
  buffer.clear();
  const char* p = text ? text : "";
  switch (format) {
    case CValueFormat::vfBin:
    case CValueFormat::vfDec:
    case CValueFormat::vfSgn:
    case CValueFormat::vfHex: {
      if (elementSize <= 0) break;
      for (;;) {
        const size_t at = buffer.size();
        // Each element is added as zeros before reading, because ReadHex does not clear what it
        // leaves unfilled. It is taken off again when no number follows.
        buffer.resize(at + size_t(elementSize), 0);
        int found;
        switch (format) {
          case CValueFormat::vfBin: found = ReadBin(buffer.data() + at, elementSize, &p); break;
          case CValueFormat::vfDec: found = ReadDec(buffer.data() + at, elementSize, &p); break;
          case CValueFormat::vfSgn: found = ReadSgn(buffer.data() + at, elementSize, &p); break;
          default: found = ReadHex(buffer.data() + at, elementSize, &p); break;
        }
        if (!found) {
          buffer.resize(at);
          break;
        }
      }
      break;
    }
    case CValueFormat::vfStr:
    case CValueFormat::vfStrz: {
      const size_t n = std::strlen(p);
      buffer.assign(p, p + n);
      if (format == CValueFormat::vfStrz) buffer.push_back(0);
      break;
    }
    case CValueFormat::vfFlt: {
      // Snaps the element size to a supported float size: up to 7 gives 4 bytes, 8 and 9 give 8,
      // anything larger gives 10.
      int size = elementSize <= 7 ? 4 : elementSize <= 9 ? 8 : 10;
      buffer.resize(size_t(size));
      ReadFlt(buffer.data(), size, &p);
      break;
    }
    case CValueFormat::vfBool: buffer.push_back(SameText(p, "TRUE") ? 1 : 0); break;
    default: break;
  }
  const int stored = int(buffer.size());
  if (stored < minimum) buffer.resize(size_t(minimum), 0);
  return stored;
}

void WriteValue(const void* bytes, int count, int& elements, std::string& text, CValueFormat& format) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // Up to 4 bytes show as one decimal number, low byte first. Only a full 4 bytes can come out
  // negative: FF FF gives 65535, FF FF FF FF gives -1.
  if (count <= 4) {
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) v |= uint32_t(p[k]) << (8 * k);
    format = CValueFormat::vfDec;
    elements = count;
    text = IntToStr(int32_t(v));
    return;
  }
  elements = 1;
  // The first control character or blank decides the format. None means text, a zero as the very
  // last byte means zero-terminated text, and anything else means hexadecimal pairs.
  int first = -1;
  for (int i = 0; i < count; ++i)
    if (p[i] <= 32 || p[i] == 127) {
      first = i;
      break;
    }
  if (first < 0) {
    format = CValueFormat::vfStr;
    text.assign(reinterpret_cast<const char*>(p), size_t(count));
  } else if (first == count - 1 && p[first] == 0) {
    format = CValueFormat::vfStrz;
    text.assign(reinterpret_cast<const char*>(p), size_t(count - 1));
  } else {
    format = CValueFormat::vfHex;
    text.clear();
    text.reserve(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
      if (i) text += ' ';
      text.append(kTables.hexPair[p[i]], 2);
    }
  }
}

// The factor is the decimal logarithm of 2: 8 bits give 2.41, rounded up to 3 digits.
int BitsToDec(int bits) { return bits <= 0 ? 0 : int(std::ceil(bits * 0.301029995663981)); }

int BitsToDigits(int bits, int radix) {
  if (bits <= 0 || radix < 2) return 0;
  const long double d = (long double)bits / std::log2((long double)radix);
  // The small subtraction keeps a rounding error from lifting an exact quotient to the next digit:
  // 6 bits in radix 8 must stay at 2.
  return int(std::ceil(d - 1e-12L));
}

// Must agree with WriteSym and WriteFlt, whose fields it sizes. An 8-bit signed value has 7
// magnitude bits, so decimal needs 3 digits plus the sign, 4 in all.
int BitsToSyms(int bits, int radix, bool isSigned, bool isFloat) {
  if (bits <= 0) return 0;
  if (isFloat) return bits == 32 ? 13 : bits == 64 ? 14 : bits == 80 ? 15 : 0;
  const int n = isSigned && bits > 1 ? bits - 1 : bits;
  int width;
  switch (radix) {
    case 2: width = n; break;
    case 10: width = BitsToDec(n); break;
    case 16: width = (n + 3) / 4; break;
    case 256: width = (n + 7) / 8; break;
    default: width = BitsToDigits(n, radix);
  }
  if (isSigned && bits > 1) {
    // The most negative value has a magnitude of 2^(bits-1), one bit more than the
    // others: its digits must fit too, or it would show as "-0".
    int top;
    switch (radix) {
      case 2: top = bits; break;
      case 10: top = width; break;  // never more digits than the other magnitudes
      // A 5-bit signed value has 4 magnitude bits and would get one hexadecimal digit, but -16 is
      // "-10", so this raises it to 2.
      case 16: top = (bits - 1) / 4 + 1; break;
      case 256: top = (bits - 1) / 8 + 1; break;
      default:
        if (radix < 2 || bits > 64) {
          top = width;
        } else {
          top = 0;
          // Counts the digits of 2^(bits-1) by dividing it down, which is possible only while it
          // fits in 64 bits.
          for (uint64_t m = uint64_t(1) << (bits - 1); m; m /= uint64_t(radix)) ++top;
        }
    }
    if (top > width) width = top;
  }
  return width + (isSigned ? 1 : 0);
}

bool CanConvert(int bits, int radix, bool isFloat) {
  if (isFloat) return radix == 10 && (bits == 32 || bits == 64 || bits == 80);
  // These radices are converted byte by byte; the others pass through one 64-bit number.
  if (radix == 2 || radix == 16 || radix == 256) return true;
  return bits <= 64;
}

// Gives the bits needed to hold the largest value: 255 needs 8, 256 needs 9, and 0 still takes 1.
int MaxToBits(uint64_t largest) {
  if (largest <= 1) return 1;
  int n = 0;
  while (largest > 1) {
    largest >>= 1;
    ++n;
  }
  return n + 1;
}

// The value must supply (digits + 1) / 2 bytes; a count of zero or less gives an empty string.
std::string ToHex(const void* value, int digits) {
  std::string s(size_t(digits > 0 ? digits : 0), '0');
  WriteHex(s.data(), digits, value);
  return s;
}

std::string ToDec(const void* value, int bits, int width) {
  std::string s(size_t(width > 0 ? width : 0), '0');
  WriteDec(s.data(), width, value, bits);
  return s;
}

std::string ToSym(const void* value, int bits, int width, int radix, bool isSigned, bool isFloat) {
  // WriteFlt ignores the width it is passed, so the string must be sized for it here. An
  // unsupported bit count gives width 0, and WriteFlt then writes nothing.
  if (isFloat) width = BitsToSyms(bits, 10, false, true);
  std::string s(size_t(width > 0 ? width : 0), ' ');
  WriteSym(s.data(), width, value, bits, radix, isSigned, isFloat);
  return s;
}

std::string NumSystemToString(int radix, bool isSigned, bool isFloat) {
  const CLanguageTexts& t = LanguageTexts();
  if (radix == 256) return t.StringName();
  std::string s = IntToStr(radix);
  s += ' ';
  if (isFloat)
    s += t.FloatName();
  else if (isSigned)
    s += t.SignedName();
  return s + t.NumberName();
}

// Reads back what NumSystemToString writes, which works only under the same language texts. A
// first word that is not a number gives radix 0.
int StringToNumSystem(std::string_view text, bool& isSigned, bool& isFloat) {
  const CLanguageTexts& t = LanguageTexts();
  if (text == t.StringName()) {
    isSigned = false;
    return 256;
  }
  const size_t blank = text.find(' ');
  int32_t radix = 0;
  if (!TryStrToInt(text.substr(0, blank), radix)) radix = 0;
  isSigned = isFloat = false;
  if (blank == std::string_view::npos) return radix;
  const std::string_view rest = text.substr(blank + 1);
  const size_t next = rest.find(' ');
  // With a single blank there is no word between the radix and the closing text, so the number is
  // plain unsigned.
  if (next == std::string_view::npos) return radix;
  const std::string word = Trim(rest.substr(0, next));
  isSigned = word == Trim(t.SignedName());
  isFloat = word == Trim(t.FloatName());
  return radix;
}

// Decodes the x87 80-bit format: 8 mantissa bytes with an explicit integer bit, then 15 exponent
// bits and the sign. It works by arithmetic, so it does not depend on how the platform stores long
// double.
long double ExtendedToLongDouble(const uint8_t* b) {
  uint64_t mantissa = 0;
  for (int k = 0; k < 8; ++k) mantissa |= uint64_t(b[k]) << (8 * k);
  const unsigned se = unsigned(b[8]) | unsigned(b[9]) << 8;
  const bool negative = se & 0x8000;
  const int exponent = int(se & 0x7FFF);
  long double v;
  if (exponent == 0x7FFF) {
    // The shift drops the integer bit; a fraction of zero is infinity, anything else NaN.
    v = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  } else {
    // The mantissa is taken as a whole number, hence the extra 63. For 1.0 it is 2^63 with
    // exponent 16383, which scales to 1. Denormals store exponent 0 but scale as if it were 1.
    v = std::ldexp((long double)mantissa, (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  return negative ? -v : v;
}

void LongDoubleToExtended(long double value, uint8_t* b) {
  uint64_t mantissa = 0;
  unsigned exponent = 0;
  // Read from the sign bit rather than by comparison, so negative zero keeps its sign.
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int e;
    const long double m = std::frexp(std::fabs(value), &e);  // m in [0.5, 1)
    // frexp puts the fraction below 1 where the format wants it from 1 up, so the exponent drops
    // by one: 1.0 is 0.5 * 2^1 and gives 16383.
    int biased = e - 1 + 16383;
    if (biased >= 0x7FFF) {
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ull;
    } else if (biased <= 0) {
      // Too small for a normal exponent: the value is scaled by the fixed denormal factor, and
      // bits below the last place are cut off.
      mantissa = uint64_t(std::ldexp(std::fabs(value), 16382 + 63));
      exponent = 0;
    } else {
      // A fraction of at least 0.5 times 2^64 always sets the top bit, which is the explicit
      // integer bit of a normal number.
      mantissa = uint64_t(std::ldexp(m, 64));
      exponent = unsigned(biased);
    }
  }
  for (int k = 0; k < 8; ++k) b[k] = uint8_t(mantissa >> (8 * k));
  const unsigned se = exponent | (negative ? 0x8000u : 0);
  b[8] = uint8_t(se);
  b[9] = uint8_t(se >> 8);
}

}  // namespace core
