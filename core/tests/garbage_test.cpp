// Readers of stored and typed texts on random input: they may refuse a text with
// EConvertError, but never crash, hang or write outside their targets.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/keywords.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "core/stringsupport.h"
#include "core/tests/text_readers.h"
#include "core/textforms.h"
#include "core/tokens.h"

using core::CValueFormat;
using core::GetDecNumber;
using core::GetDecNumbersAttr;
using core::GetHexNumber;
using core::ReadBin;
using core::ReadChr;
using core::ReadDec;
using core::ReadHex;
using core::ReadPin;
using core::ReadSgn;
using core::ReadSym;
using core::ReadValue;

namespace {

// Builds a text of 0 to 23 characters, weighted towards the punctuation, digits and letters that
// the readers react to.
std::string RandomText(std::mt19937& rng) {
  static const char alphabet[] = " \"'[].:;,-<>(){}$#|=?~019AZaz\\\t+";
  std::string s(rng() % 24, ' ');
  // Seven out of eight characters come from the alphabet, without its terminating zero. The eighth
  // may be any byte, so zeros inside the text and values above 127 occur as well.
  for (char& c : s) c = rng() % 8 ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng());
  return s;
}

TEST(Garbage, NumberReadersStayInsideTheirTargets) {
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rng);
    // Sizes run from 0 to 5, so a target with no room at all is among them.
    const int size = int(rng() % 6);
    for (int reader = 0; reader < 9; ++reader) {
      // Eight guard bytes lie on each side of the target, so a stray write lands in memory that
      // the test owns and can check.
      std::vector<uint8_t> target(size_t(size) + 16, 0xA5);
      uint8_t* t = target.data() + 8;
      const char* cur = text.c_str();
      switch (reader) {
        case 0: ReadHex(t, size, &cur); break;
        case 1: ReadBin(t, size, &cur); break;
        case 2: ReadDec(t, size, &cur); break;
        case 3: ReadSgn(t, size, &cur); break;
        case 4: ReadChr(t, size, &cur); break;
        // The radix runs from 0 to 39 and thus includes values that are no usable number base.
        case 5: ReadSym(t, size, &cur, int(rng() % 40), false); break;
        // Radix 256 is beyond the random range above, so the text form gets its own case.
        case 6: ReadSym(t, size, &cur, 256, false); break;
        case 7: {
          uint16_t pin;
          ReadPin(&pin, int(rng() % 10), &cur);
          break;
        }
        default: {
          int digits;
          GetHexNumber(&cur, &digits);
          GetDecNumber(&cur, &digits);
        }
      }
      ASSERT_GE(cur, text.c_str());
      // The cursor may rest on the terminating zero but not move past it.
      ASSERT_LE(cur, text.c_str() + text.size());
      for (int k = 0; k < 8; ++k) {
        ASSERT_EQ(target[size_t(k)], 0xA5) << reader << " " << text;
        ASSERT_EQ(target[size_t(size) + 8 + size_t(k)], 0xA5) << reader << " " << text;
      }
    }
    std::vector<uint8_t> buffer;
    // The result is not checked. The call just has to return for random element sizes, including
    // 0, and random minimum sizes.
    ReadValue(text.c_str(), int(rng() % 12), CValueFormat(rng() % 9), buffer, int(rng() % 8));
    std::vector<int> numbers;
    std::vector<uint32_t> attributes;
    GetDecNumbersAttr(text.c_str(), numbers, attributes);
  }
}

TEST(Garbage, TextFormReadersAcceptOrRefuse) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rng);
    // An exception that leaves a test body makes it fail in gtest, so a refused text has to be
    // dealt with inside ExerciseFormReaders.
    ExerciseFormReaders(text);
  }
}

}  // namespace
