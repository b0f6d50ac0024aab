// CpuC54x(da): chosen lines with their lengths, and a data word for every first word
// outside the model.
#include <gtest/gtest.h>

#include "harness.h"
#include "simulators/CpuC54x/formsC54x.h"

namespace {

using namespace disasm::test;

// Each word becomes two bytes, low byte first, so 0xF495 is handed over as 95 F4.
std::vector<std::uint8_t> Words(std::initializer_list<unsigned> words) {
  std::vector<std::uint8_t> b;
  for (unsigned w : words) {
    b.push_back(std::uint8_t(w));
    b.push_back(std::uint8_t(w >> 8));
  }
  return b;
}

// Addresses here count 16-bit words, not bytes: InstrMaxBytes is 4, yet a two-word instruction at
// 0x100 must end at 0x102. A word the decoder does not know is shown as data and advances by 1
// even when another word follows, as with 0x1234 before 0xF495.
TEST(CpuC54xLines, ChosenLines) {
  Disassembler d("CpuC54x(da).so", "CpuC54x");
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(d.Data->InstrMaxBytes, 4);
  const struct {
    std::initializer_list<unsigned> words;
    const char* line;
    unsigned length;
  } cases[] = {
      {{0xF495}, "NOP", 1},
      {{0xFC00}, "RET", 1},
      {{0x3012}, "LD    DP:0012h, T", 1},
      {{0x3092}, "LD    DP:0012h, T", 1},
      {{0x8C7F}, "ST    T, DP:007Fh", 1},
      {{0x6005, 0x1234}, "CMPM  DP:0005h, #1234h", 2},
      {{0x6810, 0x00FF}, "AND   #00FFh, DP:0010h", 2},
      {{0x7460, 0x0100}, "PORTR 0100h, DP:0060h", 2},
      {{0x7560, 0xFFFF}, "PORTW DP:0060h, FFFFh", 2},
      {{0x7660, 0x1234}, "ST    #1234h, DP:0060h", 2},
      {{0xF13A, 0x00FF}, "AND   #00FFh, 10, A, B", 2},
      {{0xF030, 0x0001}, "AND   #0001h, 0, A, A", 2},
      {{0xF263, 0x8000}, "AND   #8000h, 16, B, A", 2},
      {{0xE718}, "MMVM  AR01, SP", 1},
      {{0xE7F0}, "MMVM  AR0F, AR00", 1},
      {{0xF074, 0x2000}, "CALL  2000h", 2},
      {{0xF834, 0x0100}, "BC    0100h, TC", 2},
      {{0xF820, 0x0100}, "BC    0100h, NTC", 2},
      {{0xF880, 0x07FF}, "FB    07FFh", 2},
      {{0x1234, 0xF495}, "DB    1234", 1},
      {{0xF073, 0x0000}, "DB    F073", 1},
      {{0xF040, 0x0000}, "DB    F040", 1},
  };
  for (const auto& c : cases) {
    unsigned next = 0;
    EXPECT_EQ(d.Line(Words(c.words), 0x100, &next), c.line);
    EXPECT_EQ(next, 0x100 + c.length) << c.line;
  }
}

// Runs all 65536 first words through the plug-in and compares each advance with the form table:
// the form's word count, or 1 where FormOf gives kNoForm. The fixed second word gives two-word
// forms an operand to read.
TEST(CpuC54xLines, EveryFirstWord) {
  Disassembler d("CpuC54x(da).so", "CpuC54x");
  ASSERT_TRUE(d.Ok());
  unsigned data = 0;
  for (unsigned w = 0; w < 0x10000; ++w) {
    unsigned next = 0;
    const std::string line = d.Line(Words({w, 0x1234}), 0, &next);
    const bool known = cpuc54x::FormOf(std::uint16_t(w)) != cpuc54x::kNoForm;
    ASSERT_EQ(next, known ? cpuc54x::kForms[cpuc54x::FormOf(std::uint16_t(w))].words : 1u) << line;
    // Searching backwards from position 0 is a prefix test; its bool adds 1 per data line. The
    // expected total is 65536 - 2122 = 63414.
    data += line.rfind("DB    ", 0) == 0;
  }
  // 8 forms of 256 words, 64 shifted ANDs, 4 ANDs by 16 and 6 single words.
  EXPECT_EQ(data, 0x10000u - (8 * 256 + 64 + 4 + 6));
}

}  // namespace
