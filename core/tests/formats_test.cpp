/*
 * Pins down how values become fixed-width text fields and how such texts become bytes again, using
 * exact strings, byte patterns and round trips. The writers fill a field from the low bits of a
 * value, and the readers work from a text cursor and store the low-order byte first. The count a
 * reader returns has no common unit: ReadHex counts bytes, ReadBin and ReadDec count digits, and
 * ReadChr gives the target size. Most tests stand alone, but the numeric locale and the language
 * texts belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/langtexts.h"
#include "core/strconv.h"

using core::BitsToDec;
using core::BitsToDigits;
using core::BitsToSyms;
using core::CanConvert;
using core::CDefaultLanguageTexts;
using core::CValueFormat;
using core::ExtendedToLongDouble;
using core::GetDecNumber;
using core::GetDecNumbers;
using core::GetDecNumbersAttr;
using core::GetHexNumber;
using core::IntToStr;
using core::LongDoubleToExtended;
using core::MaxToBits;
using core::NumSystemToString;
using core::ReadBin;
using core::ReadChr;
using core::ReadDec;
using core::ReadFlt;
using core::ReadHex;
using core::ReadPin;
using core::ReadSgn;
using core::ReadSym;
using core::ReadValue;
using core::SetDecNumbersAttr;
using core::SetLanguageTexts;
using core::StringToNumSystem;
using core::ToDec;
using core::ToHex;
using core::ToSym;
using core::WriteBin;
using core::WriteChr;
using core::WriteDec;
using core::WriteFlt;
using core::WriteHex;
using core::WriteHintChr;
using core::WritePin;
using core::WriteSwapHex;
using core::WriteSym;
using core::WriteValue;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a writer on a field with guard bytes around it and checks the guards survive.
template <class F>
std::string Field(int width, F write) {
  // The writer gets a pointer to the fifth character, with four guard characters on either side.
  // Positions it leaves alone keep their '#', so a writer that does nothing returns a field of '#'
  // characters.
  std::string buf(size_t(width) + 8, '#');
  write(buf.data() + 4);
  EXPECT_EQ(buf.substr(0, 4), "####");
  EXPECT_EQ(buf.substr(size_t(width) + 4), "####");
  return buf.substr(4, size_t(width));
}

TEST(Formats, Writers) {
  const uint8_t five = 5, bc0a[2] = {0xBC, 0x0A}, x3412[2] = {0x34, 0x12}, x7f = 0x7F, xff = 0xFF;
  // The three low bits of 5 are 101, and the rest of the six-character field is filled with zeros
  // on the left.
  EXPECT_EQ(Field(6, [&](char* f) { WriteBin(f, 6, &five, 3); }), "000101");
  EXPECT_EQ(Field(4, [&](char* f) { WriteBin(f, 4, &xff, 8); }), "1111");  // only the low bits that fit
  // The low byte comes first in memory, so BC 0A is the value 0x0ABC, and its twelve bits read
  // 1010 1011 1100 from the top.
  EXPECT_EQ(Field(12, [&](char* f) { WriteBin(f, 12, bc0a, 12); }), "101010111100");
  EXPECT_EQ(Field(4, [&](char* f) { WriteHex(f, 4, x3412); }), "1234");
  EXPECT_EQ(Field(3, [&](char* f) { WriteHex(f, 3, bc0a); }), "ABC");
  // WriteSwapHex keeps the bytes in memory order, 34 then 12, where WriteHex starts with the
  // highest byte and gives 1234 for the same data.
  EXPECT_EQ(Field(4, [&](char* f) { WriteSwapHex(f, 4, x3412); }), "3412");
  // With a width of 0 the digit count follows from the bit count, rounded up to whole digits: 12
  // bits give three digits, 7 bits give two and 4 bits give one.
  EXPECT_EQ(Field(3, [&](char* f) { WriteHex(f, 0, bc0a, 12); }), "ABC");
  EXPECT_EQ(Field(2, [&](char* f) { WriteHex(f, 0, &x7f, 7); }), "7F");
  EXPECT_EQ(Field(1, [&](char* f) { WriteHex(f, 0, &x7f, 4); }), "F");
  const uint32_t d1234 = 1234, zero = 0;
  EXPECT_EQ(Field(3, [&](char* f) { WriteDec(f, 3, &zero, 32); }), "000");
  EXPECT_EQ(Field(3, [&](char* f) { WriteDec(f, 3, &d1234, 32); }), "234");
  EXPECT_EQ(Field(6, [&](char* f) { WriteDec(f, 6, &d1234, 32); }), "001234");
  const uint64_t big = ~uint64_t(0);
  EXPECT_EQ(Field(20, [&](char* f) { WriteDec(f, 20, &big, 64); }), "18446744073709551615");
  // Only nine bits of the all-ones value count, which makes 511, and the fourth position is filled
  // with a zero.
  EXPECT_EQ(Field(4, [&](char* f) { WriteDec(f, 4, &big, 9); }), "0511");
  const uint8_t chars[4] = {'a', 10, 127, 0xFF};
  // The codes 10 and 127 come out as dots, so the text keeps one character for each byte.
  EXPECT_EQ(Field(4, [&](char* f) { WriteChr(f, 4, chars, 31); }), "a...");  // the last byte masked to 7 bits
  const uint8_t bar[2] = {'|', 'b'};
  EXPECT_EQ(Field(2, [&](char* f) { WriteChr(f, 2, bar, 16); }), "|b");
  // WriteHintChr differs from WriteChr in the '|' character, which it replaces with a dot.
  EXPECT_EQ(Field(2, [&](char* f) { WriteHintChr(f, 2, bar, 16); }), ".b");
  const uint16_t pin = 0x0405;
  // Each pin takes one bit from the low byte and the bit at the same place in the high byte,
  // highest pin first. In 0x0405 pin 2 has both bits set and gives Z, pin 1 has neither and gives
  // 0, and pin 0 has just the low one and gives 1. The pair with just the high bit set is written
  // as u.
  EXPECT_EQ(Field(3, [&](char* f) { WritePin(f, &pin, 3); }), "Z01");
}

TEST(Formats, WriteSym) {
  const uint8_t xff = 0xFF, x7f = 0x7F, x80 = 0x80;
  // The sign takes one position of the width and the magnitude is zero-filled in the rest. As
  // eight signed bits 0xFF is -1, hence -001.
  EXPECT_EQ(Field(4, [&](char* f) { WriteSym(f, 4, &xff, 8, 10, true, false); }), "-001");
  EXPECT_EQ(Field(4, [&](char* f) { WriteSym(f, 4, &x7f, 8, 10, true, false); }), "+127");
  EXPECT_EQ(Field(4, [&](char* f) { WriteSym(f, 4, &x80, 8, 10, true, false); }), "-128");
  EXPECT_EQ(Field(3, [&](char* f) { WriteSym(f, 3, &xff, 8, 16, true, false); }), "-01");
  EXPECT_EQ(Field(8, [&](char* f) { WriteSym(f, 8, &xff, 8, 2, true, false); }), "-0000001");
  EXPECT_EQ(Field(3, [&](char* f) { WriteSym(f, 3, &xff, 8, 8, false, false); }), "377");
  EXPECT_EQ(Field(2, [&](char* f) { WriteSym(f, 2, &xff, 8, 8, false, false); }), "77");  // leading digits dropped
  EXPECT_EQ(Field(3, [&](char* f) { WriteSym(f, 3, &xff, 8, 8, true, false); }), "-01");
  // 255 is 7 * 36 + 3, so base 36 writes it as 73.
  EXPECT_EQ(Field(2, [&](char* f) { WriteSym(f, 2, &xff, 8, 36, false, false); }), "73");
  // A signed hexadecimal 5-bit value has one digit behind the sign.
  const uint8_t x1f = 0x1F, x0f = 0x0F;
  EXPECT_EQ(Field(2, [&](char* f) { WriteSym(f, 2, &x1f, 5, 16, true, false); }), "-1");
  EXPECT_EQ(Field(2, [&](char* f) { WriteSym(f, 2, &x0f, 5, 16, true, false); }), "+F");
  const uint8_t text[2] = {'o', 'k'};
  // Radix 256 means text: the bytes are copied as characters, in memory order.
  EXPECT_EQ(Field(2, [&](char* f) { WriteSym(f, 2, text, 16, 256, false, false); }), "ok");
}

TEST(Formats, FloatTextsIgnoreTheLocale) {
  // A program that takes its locale from the environment may have "," as the decimal
  // point; stored and shown values keep ".".
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the string returned by setlocale may be overwritten by the next
  // setlocale call.
  const std::string saved = old ? old : "C";
  // The second name is tried only when the first is refused. If both are refused the locale has
  // not changed, so the skip can leave the test without restoring anything.
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  const double d = 1.5;
  char field[14];
  WriteFlt(field, &d, 64);
  EXPECT_EQ(std::string(field, 14), "+1.500000e+000");
  const char* cur = "2.25";
  double out = 0;
  ReadFlt(&out, 8, &cur);
  // The locale is put back before the result is checked, because it applies to the tests that run
  // later in the same process too.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(out, 2.25);
}

TEST(Formats, Floats) {
  const float f = 1.5f;
  const double d = 1.5, big = -2.5e300;
  uint8_t ext[10];
  LongDoubleToExtended(1.5L, ext);
  // The width is fixed by the bit count, because the exponent has two digits for 32 bits, three
  // for 64 and four for 80. That gives fields of 13, 14 and 15 characters.
  EXPECT_EQ(Field(13, [&](char* o) { WriteFlt(o, &f, 32); }), "+1.500000e+00");
  EXPECT_EQ(Field(14, [&](char* o) { WriteFlt(o, &d, 64); }), "+1.500000e+000");
  EXPECT_EQ(Field(14, [&](char* o) { WriteFlt(o, &big, 64); }), "-2.500000e+300");
  EXPECT_EQ(Field(15, [&](char* o) { WriteFlt(o, ext, 80); }), "+1.500000e+0000");
  const double inf = 1.0 / 0.0;
  // Infinity has no digits to fill the field, so blanks bring it up to the same 14 characters as a
  // number.
  EXPECT_EQ(Field(14, [&](char* o) { WriteFlt(o, &inf, 64); }), "+inf          ");
  EXPECT_EQ(Field(2, [&](char* o) { WriteFlt(o, &d, 16); }), "##");  // other bit counts write nothing

  // The 10-byte form is the x87 extended layout.
  const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  // The first eight bytes are the significand, low byte first, with just its top bit set, which is
  // the explicit integer bit of this layout. The last two are 0x3FFF, the exponent bias, so the
  // value is 1.0 times 2 to the power 0.
  EXPECT_EQ(ExtendedToLongDouble(one), 1.0L);
  uint8_t back[10];
  // The exponents near 4000 lie outside the range of double, so a conversion that went through
  // double would lose these values. 5e-4940 is below the smallest normal extended number and
  // covers the denormal form.
  for (long double v : {1.0L, -3.25L, 1e-4000L, 1e4000L, 0.0L, 5e-4940L}) {
    LongDoubleToExtended(v, back);
    EXPECT_EQ(ExtendedToLongDouble(back), v);
  }
  LongDoubleToExtended(1.0L, back);
  EXPECT_EQ(Bytes(back, back + 10), Bytes(one, one + 10));

  const char* text = "2.5e3 rest";
  const char* cursor = text;
  double out = 0;
  // ReadFlt returns the length of the number, five characters for 2.5e3, but leaves the cursor
  // where it was. The two calls further down therefore parse the same text again for the 4-byte
  // and 10-byte targets. Its size is in bytes, while WriteFlt takes bits.
  EXPECT_EQ(ReadFlt(&out, 8, &cursor), 5);
  EXPECT_EQ(out, 2500.0);
  EXPECT_EQ(cursor, text);
  float fo = 0;
  ReadFlt(&fo, 4, &cursor);
  EXPECT_EQ(fo, 2500.0f);
  uint8_t eo[10];
  ReadFlt(eo, 10, &cursor);
  EXPECT_EQ(ExtendedToLongDouble(eo), 2500.0L);
  struct R {
    const char* text;
    double value;
  } reads[] = {{" -1.5", -1.5}, {"+2", 2.0},  {"1e999", 1.0 / 0.0}, {"-1e999", -1.0 / 0.0}, {"1e-999", 0.0}, {"x", 0.0},
               {"", 0.0},       {"--1", 0.0}, {"3,5", 3.0}};
  // Too large a number becomes an infinity with its sign, too small a one becomes zero, and a text
  // without a number gives zero. A comma ends the number, so "3,5" reads as 3.
  for (const R& r : reads) {
    const char* cur = r.text;
    ReadFlt(&out, 8, &cur);
    EXPECT_EQ(out, r.value) << r.text;
  }
}

TEST(Formats, NumberReaders) {
  const char* text = "  1ABC";
  const char* c = text;
  uint8_t two[2] = {};
  // Leading blanks are skipped, and the result 2 is the number of bytes that the four digits make
  // up.
  EXPECT_EQ(ReadHex(two, 2, &c), 2);
  EXPECT_EQ(Bytes(two, two + 2), (Bytes{0xBC, 0x1A}));
  EXPECT_EQ(*c, 0);

  // Longer runs than the target: the low-order bytes, nothing written beyond.
  uint8_t guard[4] = {0, 0, 0x55, 0x55};
  c = "123456";
  // The returned 3 counts the bytes in the text, not the 2 that were stored, so a caller can tell
  // that the number did not fit.
  EXPECT_EQ(ReadHex(guard, 2, &c), 3);
  EXPECT_EQ(Bytes(guard, guard + 4), (Bytes{0x56, 0x34, 0x55, 0x55}));
  // Fewer digits than the target: the uncovered bytes keep their content.
  uint8_t keep[3] = {0x11, 0x22, 0x33};
  c = "A";
  EXPECT_EQ(ReadHex(keep, 3, &c), 1);
  EXPECT_EQ(Bytes(keep, keep + 3), (Bytes{0x0A, 0x22, 0x33}));
  std::vector<uint8_t> all;
  c = " 123456789 x";
  // The vector form takes its size from the text: nine digits need five bytes, and the odd leading
  // digit 1 has the last byte to itself.
  EXPECT_EQ(ReadHex(all, &c), 5);
  EXPECT_EQ(all, (Bytes{0x89, 0x67, 0x45, 0x23, 0x01}));
  EXPECT_STREQ(c, " x");

  uint8_t four[4] = {9, 9, 9, 9};
  c = "101";
  // Unlike ReadHex, ReadBin clears the bytes its digits don't reach, so the old nines become
  // zeros.
  EXPECT_EQ(ReadBin(four, 4, &c), 3);
  EXPECT_EQ(Bytes(four, four + 4), (Bytes{5, 0, 0, 0}));
  uint8_t b1 = 0;
  c = "1111000011";
  // All ten digits are consumed and counted, but one byte holds just the last eight of them,
  // 11000011.
  EXPECT_EQ(ReadBin(&b1, 1, &c), 10);
  EXPECT_EQ(b1, 0xC3);

  uint8_t s2[2] = {};
  c = "-1";
  // The sign counts as a consumed character, and a negative value is extended through the whole
  // target.
  EXPECT_EQ(ReadSgn(s2, 2, &c), 2);
  EXPECT_EQ(Bytes(s2, s2 + 2), (Bytes{0xFF, 0xFF}));
  c = "-";
  // A sign with no digit behind it is still consumed, and the value is zero.
  EXPECT_EQ(ReadSgn(s2, 2, &c), 1);
  EXPECT_EQ(Bytes(s2, s2 + 2), (Bytes{0, 0}));
  uint8_t s12[12];
  c = "-2";
  // Twelve bytes are more than a 64-bit integer holds, so the sign extension has to reach past the
  // first eight.
  ReadSgn(s12, 12, &c);
  Bytes minusTwo(12, 0xFF);
  minusTwo[0] = 0xFE;
  EXPECT_EQ(Bytes(s12, s12 + 12), minusTwo);

  uint8_t d3[3] = {};
  c = " 70000 ";
  // 70000 is 0x011170, stored low byte first. The skipped blank is not part of the count of five.
  EXPECT_EQ(ReadDec(d3, 3, &c), 5);
  EXPECT_EQ(Bytes(d3, d3 + 3), (Bytes{0x70, 0x11, 0x01}));
  EXPECT_STREQ(c, " ");
  c = "x";
  // Without any digit the target is still cleared, so the bytes of the previous number do not stay
  // behind.
  EXPECT_EQ(ReadDec(d3, 3, &c), 0);
  EXPECT_EQ(Bytes(d3, d3 + 3), (Bytes{0, 0, 0}));

  uint8_t chr[4] = {1, 1, 1, 1};
  c = "ab";
  // ReadChr returns the target size even though the text is shorter, fills the remainder with
  // zeros and does not move the cursor.
  EXPECT_EQ(ReadChr(chr, 4, &c), 4);
  EXPECT_EQ(Bytes(chr, chr + 4), (Bytes{'a', 'b', 0, 0}));
  EXPECT_STREQ(c, "ab");

  uint16_t pin = 0;
  c = "Z01x";
  EXPECT_EQ(ReadPin(&pin, 3, &c), 3);
  EXPECT_EQ(pin, 0x0405);
  c = "u1?";
  // Reading ends at the first character that is no pin state, and the last one read is pin 0. Here
  // u belongs to pin 1 and sets its bit in the high byte, while 1 sets bit 0 of the low byte.
  EXPECT_EQ(ReadPin(&pin, 8, &c), 2);
  EXPECT_EQ(pin, 0x0201);
  EXPECT_STREQ(c, "?");

  int digits = 0;
  c = "  ffffFFFF1 ";
  // The value keeps the last eight of the nine digits, so the digit count is what tells an
  // overflow from a number that fits.
  EXPECT_EQ(GetHexNumber(&c, &digits), 0xFFFFFFF1u);
  EXPECT_EQ(digits, 9);
  c = "x-12y";
  // GetDecNumber skips everything before the first digit, the minus sign included, so the result
  // is 12 and not -12.
  EXPECT_EQ(GetDecNumber(&c, &digits), 12u);
  EXPECT_EQ(digits, 2);
  EXPECT_STREQ(c, "y");
}

TEST(Formats, ReadSymStopsAtTheFirstNonDigit) {
  struct C {
    const char* text;
    int radix;
    int read;
    int64_t value;
  } cases[] = {
      // clang-format off
      {"-12", 10, 3, -12},  {"+7F", 16, 3, 0x7F}, {"-101", 2, 4, -5},   {"777", 8, 3, 0777},
      {"-17 junk", 8, 3, -15}, {"+19", 8, 2, 1},  {"zz", 36, 2, 35 * 36 + 35}, {"12 ", 3, 2, 5},
      {"-", 7, 1, 0},       {"A", 10, 0, 0},      {"-A", 10, 1, 0},    {"+az", 16, 2, 10},
      // clang-format on
  };
  for (const C& c : cases) {
    // The start value is not zero, so the cases that expect zero prove that ReadSym stores a
    // result even when it finds no digit.
    int64_t v = 0x5555;
    const char* cur = c.text;
    EXPECT_EQ(ReadSym(&v, 8, &cur, c.radix, false), c.read) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    // The returned length, sign included, is exactly how far the cursor moved. A digit too large
    // for the radix ends the number: "+19" in octal stops at the 9 with two characters read.
    EXPECT_EQ(cur, c.text + c.read) << c.text;
  }
  // Never more than size bytes.
  uint8_t small[3] = {0, 0, 0x77};
  const char* cur = "-1";
  ReadSym(small, 2, &cur, 7, false);
  EXPECT_EQ(Bytes(small, small + 3), (Bytes{0xFF, 0xFF, 0x77}));
}

TEST(Formats, WriterReaderRoundTrips) {
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const int bits = 1 + int(rng() % 64);
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width needs its own case.
    const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    // Every fourth value is the most negative one of its width.
    const uint64_t value = round % 4 == 0 ? uint64_t(1) << (bits - 1) : rng() & mask;
    for (int radix : {2, 3, 8, 10, 16, 36}) {
      for (bool isSigned : {false, true}) {
        // The field gets exactly the width that BitsToSyms promises, so a width one too small
        // would drop the leading digit and show up in the comparison.
        const int width = BitsToSyms(bits, radix, isSigned, false);
        std::string field(size_t(width), '#');
        WriteSym(field.data(), width, &value, bits, radix, isSigned, false);
        uint64_t back = 0;
        const char* cur = field.c_str();
        ReadSym(&back, 8, &cur, radix, false);
        // A negative field is read back sign-extended to 64 bits, so the bits above the tested
        // width are masked off. With 8 bits, 0x80 is written as -128 and read as
        // 0xFFFFFFFFFFFFFF80, which masks to 0x80.
        ASSERT_EQ(back & mask, value) << "bits " << bits << " radix " << radix << " signed " << isSigned << " text "
                                      << field;
        ASSERT_EQ(*cur, 0) << field;
      }
    }
  }
}

TEST(Formats, PinWordsRoundTrip) {
  for (int count = 1; count <= 8; ++count)
    for (unsigned word = 0; word < 0x10000; ++word) {
      const unsigned mask = (1u << count) - 1;
      // Bits of pins beyond the count are cleared in both bytes, because the text cannot carry
      // them. A count of 3 keeps the bits of 0x0707.
      const uint16_t pin = uint16_t(word & (mask | mask << 8));
      char field[9] = {};
      WritePin(field, &pin, count);
      // Starting with all bits set shows whether ReadPin clears the ones that the text does not
      // set.
      uint16_t back = 0xFFFF;
      const char* cur = field;
      ASSERT_EQ(ReadPin(&back, count, &cur), count);
      ASSERT_EQ(back, pin) << field;
    }
}

TEST(Formats, ListsAndValues) {
  std::vector<int> numbers;
  std::vector<uint32_t> attributes;
  // The attribute is made of the letters directly behind a number, and 0 stands for none.
  EXPECT_EQ(GetDecNumbersAttr("2;10;16h", numbers, attributes), 3);
  EXPECT_EQ(numbers, (std::vector<int>{2, 10, 16}));
  EXPECT_EQ(attributes, (std::vector<uint32_t>{0, 0, 'h'}));
  EXPECT_EQ(SetDecNumbersAttr(numbers.data(), attributes.data(), 3), "2;10;16h");
  EXPECT_EQ(GetDecNumbersAttr("5abcde", numbers, attributes), 1);
  // An attribute holds four characters. Each further one shifts the earlier ones up, so the a of
  // "abcde" drops out at the top.
  EXPECT_EQ(attributes[0], uint32_t('b') << 24 | 'c' << 16 | 'd' << 8 | 'e');
  EXPECT_EQ(GetDecNumbers("a1 b22, 333", numbers), 3);
  EXPECT_EQ(numbers, (std::vector<int>{1, 22, 333}));
  EXPECT_EQ(GetDecNumbers("", numbers), 0);
  std::string many;
  for (int i = 0; i < 300; ++i) many += "1 ";
  // The list stops at 256 entries, however many numbers the text has.
  EXPECT_EQ(GetDecNumbers(many.c_str(), numbers), 256);

  std::vector<uint8_t> buffer;
  // Three elements of two bytes make the returned 6, and the last argument is a minimum size that
  // the buffer is zero-filled to.
  EXPECT_EQ(ReadValue("1 2 3", 2, CValueFormat::vfDec, buffer, 8), 6);
  EXPECT_EQ(buffer, (Bytes{1, 0, 2, 0, 3, 0, 0, 0}));
  EXPECT_EQ(ReadValue("-1 2", 1, CValueFormat::vfSgn, buffer, 0), 2);
  EXPECT_EQ(buffer, (Bytes{0xFF, 2}));
  EXPECT_EQ(ReadValue("0A 1FF", 2, CValueFormat::vfHex, buffer, 0), 4);
  EXPECT_EQ(buffer, (Bytes{0x0A, 0, 0xFF, 0x01}));
  // The count includes the terminating zero.
  EXPECT_EQ(ReadValue("ab", 1, CValueFormat::vfStrz, buffer, 0), 3);
  EXPECT_EQ(ReadValue("true", 1, CValueFormat::vfBool, buffer, 0), 1);
  EXPECT_EQ(buffer, (Bytes{1}));
  EXPECT_EQ(ReadValue("1.5", 8, CValueFormat::vfFlt, buffer, 0), 8);
  double d;
  std::memcpy(&d, buffer.data(), 8);
  EXPECT_EQ(d, 1.5);
  // An unknown format yields no data, but the buffer is still replaced by zeros of the minimum
  // size.
  EXPECT_EQ(ReadValue("x", 1, CValueFormat::vfUnknown, buffer, 2), 0);
  EXPECT_EQ(buffer, (Bytes{0, 0}));

  int elements = 0;
  std::string text;
  CValueFormat format = CValueFormat::vfUnknown;
  const uint8_t strz[6] = {'a', 'b', 'c', 'd', 'e', 0};
  // WriteValue chooses the format from the bytes themselves. Six bytes of text with a zero at the
  // end become a strz value.
  WriteValue(strz, 6, elements, text, format);
  EXPECT_EQ(format, CValueFormat::vfStrz);
  EXPECT_EQ(text, "abcde");
  EXPECT_EQ(elements, 1);
  const uint8_t blank[6] = {'a', 'b', ' ', 'c', 'd', 'e'};
  // A blank inside the value rules out the text form, so it is listed as hex bytes.
  WriteValue(blank, 6, elements, text, format);
  EXPECT_EQ(format, CValueFormat::vfHex);
  EXPECT_EQ(text, "61 62 20 63 64 65");
  // Three bytes are written as one decimal number even though they are letters, taken low byte
  // first as 0x656463.
  WriteValue(blank + 3, 3, elements, text, format);
  EXPECT_EQ(format, CValueFormat::vfDec);
  EXPECT_EQ(text, IntToStr(0x656463));
  const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  WriteValue(ones, 4, elements, text, format);
  EXPECT_EQ(text, "-1");
  // For a number, elements gives its size in bytes, where the text above gave 1.
  EXPECT_EQ(elements, 4);
  // Every value line reads back to the same bytes.
  for (const Bytes& v :
       {Bytes{'h', 'e', 'l', 'l', 'o'}, Bytes{'h', 'i', 'y', 'o', 'u', 0}, Bytes{1, 2, 3, 4, 5, 6, 7}}) {
    WriteValue(v.data(), int(v.size()), elements, text, format);
    std::vector<uint8_t> back;
    ReadValue(text.c_str(), 1, format, back, 0);
    EXPECT_EQ(back, v) << text;
  }
}

TEST(Formats, FieldSizes) {
  EXPECT_EQ(BitsToSyms(8, 10, true, false), 4);
  EXPECT_EQ(BitsToSyms(64, 16, false, false), 16);
  // A float has a fixed width, the same 15 characters that WriteFlt fills for 80 bits.
  EXPECT_EQ(BitsToSyms(80, 10, false, true), 15);
  EXPECT_EQ(BitsToSyms(0, 10, false, false), 0);
  EXPECT_EQ(BitsToSyms(1, 10, true, false), 2);
  EXPECT_EQ(BitsToSyms(9, 8, false, false), 3);
  EXPECT_EQ(BitsToSyms(12, 256, false, false), 2);
  // Room for the most negative value: -128 in binary needs eight digits.
  EXPECT_EQ(BitsToSyms(8, 2, true, false), 9);
  // The lowest 5-bit value is -16, written -10 in hexadecimal, so the sign and two digits need
  // three characters. In the same way 7 bits must hold -40 and 4 bits in octal must hold -10.
  EXPECT_EQ(BitsToSyms(5, 16, true, false), 3);
  EXPECT_EQ(BitsToSyms(7, 16, true, false), 3);
  EXPECT_EQ(BitsToSyms(4, 8, true, false), 3);
  const uint8_t x80 = 0x80;
  EXPECT_EQ(ToSym(&x80, 8, 9, 2, true, false), "-10000000");
  EXPECT_EQ(BitsToDec(8), 3);
  EXPECT_EQ(BitsToDec(64), 20);
  EXPECT_EQ(BitsToDigits(8, 10), 3);
  // 36 to the power 12 is about 4.7e18, less than the largest 64-bit value of about 1.8e19, so a
  // thirteenth digit is needed.
  EXPECT_EQ(BitsToDigits(64, 36), 13);
  EXPECT_EQ(BitsToDigits(6, 4), 3);
  EXPECT_EQ(MaxToBits(255), 8);
  EXPECT_EQ(MaxToBits(256), 9);
  // Zero still needs one bit, so the result does not drop to 0.
  EXPECT_EQ(MaxToBits(0), 1);
  EXPECT_TRUE(CanConvert(80, 10, true));
  EXPECT_FALSE(CanConvert(80, 16, true));
  EXPECT_TRUE(CanConvert(128, 16, false));
  EXPECT_FALSE(CanConvert(65, 7, false));
  const uint32_t v = 0xABC;
  EXPECT_EQ(ToHex(&v, 8), "00000ABC");
  EXPECT_EQ(ToDec(&v, 32, 5), "02748");
  const uint8_t m1 = 0xFF;
  EXPECT_EQ(ToSym(&m1, 8, 4, 10, true, false), "-001");
}

// Replaces three texts and inherits the others. Signed ends in a blank because the parts of a name
// are joined without a separator, as in "8 mit Vorzeichen Zahlen".
struct Texts : CDefaultLanguageTexts {
  Texts() {
    String = "Text";
    Number = "Zahlen";
    Signed = "mit Vorzeichen ";
  }
};

TEST(Formats, NumberSystemNamesComeFromTheLanguage) {
  bool isSigned = true, isFloat = true;
  EXPECT_EQ(NumSystemToString(16, false, false), "16 number");
  EXPECT_EQ(StringToNumSystem("16 number", isSigned, isFloat), 16);
  EXPECT_FALSE(isSigned || isFloat);
  EXPECT_EQ(StringToNumSystem(NumSystemToString(10, true, false), isSigned, isFloat), 10);
  EXPECT_TRUE(isSigned);
  EXPECT_FALSE(isFloat);
  EXPECT_EQ(StringToNumSystem(NumSystemToString(10, false, true), isSigned, isFloat), 10);
  EXPECT_TRUE(isFloat);
  // Set beforehand so that the check below can show that reading "String" clears isSigned but does
  // not touch isFloat.
  isFloat = true;
  EXPECT_EQ(StringToNumSystem("String", isSigned, isFloat), 256);
  EXPECT_FALSE(isSigned);
  EXPECT_TRUE(isFloat);  // left as it was

  const Texts german;
  SetLanguageTexts(&german);
  EXPECT_EQ(NumSystemToString(256, false, false), "Text");
  EXPECT_EQ(NumSystemToString(8, true, false), "8 mit Vorzeichen Zahlen");
  // Null brings the default texts back, and this happens before german goes out of scope.
  SetLanguageTexts(nullptr);
  EXPECT_EQ(NumSystemToString(256, false, false), "String");
}

}  // namespace
