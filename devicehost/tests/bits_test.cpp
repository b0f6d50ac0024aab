/*
 * Checks the bit transfer against hand-worked bytes and a slow model, the link texts in both
 * directions, and the contact word helpers against literal words.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "devicehost/links.h"
#include "devicehost/pending_core.h"

namespace {

using pending_core::FastBitsTransfer2;

TEST(BitTransfer, PaddedElementsAreSkipped) {
  // 12 bits of a 12-bit element into a 16-bit one: the top 4 bits stay.
  std::uint8_t src[2] = {0xBC, 0xFA};  // value 0xABC, padding 0xF
  std::uint8_t dst[2] = {0x00, 0xF0};
  FastBitsTransfer2(src, 0, 12, dst, 0, 16, 12);
  EXPECT_EQ(dst[0], 0xBC);
  EXPECT_EQ(dst[1], 0xFA);
  // Three 5-bit values (one byte each) into 15 consecutive bits of a byte array.
  std::uint8_t five[3] = {0xE1, 0xE2, 0xE3};  // values 1, 2, 3 with set padding bits
  // Starting from all ones makes bit 15 show whether the transfer stops after 15 bits; the
  // expected word is 0x8C41.
  std::uint8_t packed[2] = {0xFF, 0xFF};
  FastBitsTransfer2(five, 0, 5, packed, 0, 8, 15);
  const unsigned v = packed[0] | (packed[1] << 8);
  EXPECT_EQ(v & 0x7FFF, 1u | (2u << 5) | (3u << 10));
  EXPECT_EQ(v & 0x8000, 0x8000u);
}

TEST(BitTransfer, AgreesWithBitByBitModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const unsigned sw = 1 + rng() % 32, dw = 1 + rng() % 32;
    std::uint8_t src[64], dst[64], want[64];
    for (auto& b : src) b = std::uint8_t(rng());
    // dst and want start out equal, so comparing all 64 bytes also catches a write outside the
    // count bits.
    for (int i = 0; i < 64; ++i) dst[i] = want[i] = std::uint8_t(rng());
    const unsigned sb = rng() % 40, db = rng() % 40, count = 1 + rng() % 100;
    // Maps a payload bit to its place in memory: with 12-bit elements stored in 16 bits, bit 13 is
    // bit 1 of element 1, so 1 * 16 + 1 = 17.
    auto position = [](unsigned bit, unsigned w) {
      return w % 8 ? bit / w * ((w + 7) / 8 * 8) + bit % w : bit;
    };
    if (position(sb + count - 1, sw) >= 512 || position(db + count - 1, dw) >= 512) continue;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned s = position(sb + i, sw), d = position(db + i, dw);
      const unsigned bit = (src[s / 8] >> (s % 8)) & 1;
      want[d / 8] = std::uint8_t((want[d / 8] & ~(1u << (d % 8))) | (bit << (d % 8)));
    }
    FastBitsTransfer2(src, sb, sw, dst, db, dw, count);
    ASSERT_EQ(0, std::memcmp(dst, want, 64)) << sw << " " << dw << " " << sb << " " << db << " " << count;
  }
}

// Type 25 is binary 011 001: arrow and "?" on the left, a plain arrow on the right, hence "<?->".
TEST(LinkTexts, WriteAndReadBack) {
  struct Case {
    unsigned Type;
    const char* Text;
  } cases[] = {{0, "a - b"},    {1, "a -> b"},   {8, "a <- b"},     {9, "a <-> b"},
               {3, "a -?> b"},  {25, "a <?-> b"}, {63, "a <~?-?~> b"}, {45, "a <~-~> b"}};
  for (const Case& c : cases) {
    EXPECT_EQ(pending_core::LinkToString(c.Type, "a", "b"), c.Text);
    std::string s, t;
    EXPECT_EQ(pending_core::StringToLink(c.Text, s, t), c.Type) << c.Text;
    EXPECT_EQ(s, "a");
    EXPECT_EQ(t, "b");
  }
  // "a - b" also reads as 0, so the untouched source is what tells a failed read from a plain
  // link.
  std::string s = "x", t = "y";
  EXPECT_EQ(pending_core::StringToLink("no arrow here", s, t), 0u);
  EXPECT_EQ(s, "x");
}

// ValToContactOD puts the value in the two upper bytes and its complement in the two lower: 0x0F
// gives 0F 0F F0 F0.
TEST(ContactWords, MasksAndOpenDrain) {
  EXPECT_EQ(ValToContactOD(0x0F), 0x0F0FF0F0u);
  EXPECT_EQ(dev::ContactToVal(ValToContactOD(0x0F)), 0x0F);
  EXPECT_EQ(ContactFieldMask(3, 1), 0x08080808u);
  EXPECT_EQ(ReleaseContactMasked(0, 2, 2), 0x0C0C0C0Cu);
  // A later driver of a junction keeps the neighbouring pins of the word.
  const std::uint32_t old = ValToContactOD(0xFF);
  const std::uint32_t low = ValToContactOD(0x00);
  const std::uint32_t r = AndContactMasked(old, 4, 1, low >> 4);
  // 0xEF is 0xFF with bit 4 alone pulled low.
  EXPECT_EQ(dev::ContactToVal(r), 0xEF);
  EXPECT_EQ(dev::ContactToVal(AndValToContactODMasked(old, 0, 1, 0)), 0xFE);
}

}  // namespace
