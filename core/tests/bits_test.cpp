#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/bits.h"

using core::CCompareType;
using core::CompareData;
using core::ContactToPin;
using core::ContactToVal;
using core::FastBitsTransfer2;
using core::PinToContactOZ;
using core::SwapWords;
using core::ValToContactOD;
using core::WordsCopy;

namespace {

// Bit j of the stream of an array of w-bit elements, padding skipped.
size_t RawBit(unsigned j, unsigned w) {
  if (w % 8 == 0) return j;
  return size_t(j / w) * ((w + 7) / 8 * 8) + j % w;
}

void NaiveTransfer(const uint8_t* src, unsigned sb, unsigned sw, uint8_t* dst, unsigned db, unsigned dw,
                   unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const size_t s = RawBit(sb + i, sw), d = RawBit(db + i, dw);
    const bool bit = (src[s / 8] >> (s % 8)) & 1;
    dst[d / 8] = uint8_t((dst[d / 8] & ~(1u << (d % 8))) | (unsigned(bit) << (d % 8)));
  }
}

TEST(Bits, EdgeCases) {
  // 12 bits from a 12-bit element into a 16-bit element keep the top 4 destination bits.
  const uint8_t src12[2] = {0xBC, 0xFA};  // value 0xABC, padding bits set
  uint8_t dst16[2] = {0x00, 0xF0};
  FastBitsTransfer2(src12, 0, 12, dst16, 0, 16, 12);
  EXPECT_EQ(dst16[0], 0xBC);
  EXPECT_EQ(dst16[1], 0xFA);

  // Three 5-bit values into 15 consecutive bits of an 8-bit array.
  const uint8_t src5[3] = {0xE1, 0xE2, 0xE3};  // values 1, 2, 3 with padding bits set
  uint8_t dst8[2] = {0, 0x80};
  FastBitsTransfer2(src5, 0, 5, dst8, 0, 8, 15);
  const unsigned got = dst8[0] | dst8[1] << 8;
  EXPECT_EQ(got & 0x7FFF, 1u | 2u << 5 | 3u << 10);
  EXPECT_EQ(dst8[1] & 0x80, 0x80);

  // 32 bits at offset 0 and at offset 4.
  const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t b[8] = {};
  FastBitsTransfer2(a, 0, 32, b, 0, 32, 32);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  uint8_t c[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  FastBitsTransfer2(a, 4, 32, c, 4, 32, 32);
  EXPECT_EQ(std::vector<uint8_t>(c, c + 8), (std::vector<uint8_t>{0x0F, 2, 3, 4, 0xF5, 0xFF, 0xFF, 0xFF}));
}

TEST(Bits, MatchesABitByBitCopyOnRandomShapes) {
  std::mt19937 rng(12345);
  const unsigned widths[] = {1, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 40, 63, 64, 80};
  for (int round = 0; round < 20000; ++round) {
    const unsigned sw = widths[rng() % std::size(widths)], dw = widths[rng() % std::size(widths)];
    const unsigned count = 1 + rng() % 150;
    const unsigned sb = rng() % (sw % 8 ? sw : 40), db = rng() % (dw % 8 ? dw : 40);
    // Arrays sized exactly to the bits touched, so a stray access shows under the sanitizers.
    const size_t sBytes = RawBit(sb + count - 1, sw) / 8 + 1, dBytes = RawBit(db + count - 1, dw) / 8 + 1;
    std::vector<uint8_t> src(sBytes), want(dBytes);
    for (auto& x : src) x = uint8_t(rng());
    for (auto& x : want) x = uint8_t(rng());
    std::vector<uint8_t> got = want;
    NaiveTransfer(src.data(), sb, sw, want.data(), db, dw, count);
    FastBitsTransfer2(src.data(), sb, sw, got.data(), db, dw, count);
    ASSERT_EQ(got, want) << "sw=" << sw << " sb=" << sb << " dw=" << dw << " db=" << db << " count=" << count;
  }
}

TEST(Bits, SwapCopyCompare) {
  uint8_t words[4] = {0x34, 0x12, 0x78, 0x56};
  SwapWords(words, 2, 16);
  EXPECT_EQ(std::vector<uint8_t>(words, words + 4), (std::vector<uint8_t>{0x56, 0x78, 0x12, 0x34}));
  uint8_t out[4] = {};
  const void* end = SwapWords(words, out, 2, 12);  // 12-bit elements take two bytes
  EXPECT_EQ(end, words + 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));

  const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  uint8_t dst[6] = {};
  WordsCopy(dst, src, 1, 2, 16);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{3, 4, 5, 6}));
  uint8_t dst2[6] = {};
  WordsCopy(dst2, 2, src, 1, 9);
  EXPECT_EQ(std::vector<uint8_t>(dst2, dst2 + 6), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2}));

  const uint8_t x[2] = {0x01, 0xFF}, y[2] = {0x02, 0x00};
  EXPECT_TRUE(CompareData(x, y, 2, 0, CCompareType::ctLess));
  EXPECT_TRUE(CompareData(x, y, 2, 0, CCompareType::ctLessEqual));
  EXPECT_TRUE(CompareData(x, y, 2, 0, CCompareType::ctNotEqual));
  EXPECT_FALSE(CompareData(x, y, 2, 0, CCompareType::ctGreater));
  EXPECT_FALSE(CompareData(x, y, 2, 0, CCompareType::ctGreaterEqual));
  EXPECT_FALSE(CompareData(x, y, 2, 0, CCompareType::ctEqual));
  EXPECT_TRUE(CompareData(x, x, 2, 0, CCompareType::ctEqual));
  EXPECT_FALSE(CompareData(x, x, 2, 0, CCompareType::ctNone));
  EXPECT_FALSE(CompareData(x, x, 2, 0, CCompareType(7)));
}

TEST(Bits, Contacts) {
  const uint32_t c = ValToContactOD(0x0F);
  EXPECT_EQ(c, 0x0F0FF0F0u);  // b0..b3 = F0, F0, 0F, 0F
  EXPECT_EQ(ContactToVal(c), 0x0F);
  // Driven pins and floating high pins ("Z") survive the contact form; a floating
  // low pin reads back as driven high.
  for (unsigned pin = 0; pin < 0x10000; ++pin) {
    const unsigned levels = pin & 0xFF, states = pin >> 8;
    const uint32_t back = ContactToPin(PinToContactOZ(uint16_t(pin)));
    if ((states & ~levels) == 0) {
      ASSERT_EQ(back & 0xFFFF, pin) << pin;
    } else {
      const unsigned low = states & ~levels;
      ASSERT_EQ(back & 0xFF, levels | low) << pin;
      ASSERT_EQ((back >> 8) & 0xFF, states & ~low) << pin;
    }
  }
  EXPECT_EQ(ContactToPin(0xAABB0000u) >> 16, 0xAABBu);
}

}  // namespace
