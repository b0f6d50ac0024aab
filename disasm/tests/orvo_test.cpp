// Orvo(da): the three named words, data for every other word, and one word per call.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using namespace disasm::test;

TEST(OrvoLines, ChosenWords) {
  Disassembler d("Orvo(da).so", "Orvo");
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(d.Data->InstrMaxBytes, 2);
  const struct {
    std::uint8_t lo, hi;
    const char* line;
  } cases[] = {
      {0x00, 0x00, "NOP"},       {0x01, 0x00, "DB   0001"}, {0x05, 0x00, "DB   0005"}, {0x00, 0xF0, "NOT  00"},
      {0x1F, 0xF0, "NOT  1F"},   {0xFF, 0xF1, "SHRZ FF"},   {0x1F, 0xF1, "SHRZ 1F"},   {0x00, 0xF2, "DB   F200"},
      {0x03, 0xF2, "DB   F203"}, {0xFF, 0xFF, "DB   FFFF"}, {0x12, 0x34, "DB   3412"}, {0x00, 0x01, "DB   0100"},
      {0xFF, 0xEF, "DB   EFFF"},
  };
  for (const auto& c : cases) {
    unsigned next = 0;
    EXPECT_EQ(d.Line({c.lo, c.hi}, 0x100, &next), c.line);
    EXPECT_EQ(next, 0x101u);
  }
}

// Every word gives one line and advances one word; only 513 words have a name.
TEST(OrvoLines, EveryWordIsOneLine) {
  Disassembler d("Orvo(da).so", "Orvo");
  ASSERT_TRUE(d.Ok());
  unsigned named = 0;
  for (unsigned w = 0; w < 0x10000; ++w) {
    unsigned next = 0;
    const std::string line = d.Line({std::uint8_t(w), std::uint8_t(w >> 8)}, 7, &next);
    ASSERT_EQ(next, 8u) << w;
    named += line.rfind("DB   ", 0) != 0;
  }
  EXPECT_EQ(named, 513u);
}

}  // namespace
