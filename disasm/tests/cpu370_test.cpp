// Cpu370(da): chosen lines, the data byte for every opcode outside the model, and the
// length of every known one.
#include <gtest/gtest.h>

#include "harness.h"
#include "simulators/Cpu370/forms370.h"

namespace {

using namespace disasm::test;

TEST(Cpu370Lines, ChosenLines) {
  Disassembler d("Cpu370(da).so", "Cpu370");
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(d.Data->InstrMaxBytes, 3);
  // The bytes 01 22 12 show that an unknown opcode takes only itself: the result is "DB    01"
  // with length 1, although 22 12 alone would be a MOV. JMP prints its operand byte FE as it
  // stands, not an address worked out from 0x2000.
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* line;
    unsigned length;
  } cases[] = {
      // clang-format off
      {{0x22, 0x12}, "MOV   #12h, A", 2},          {{0x52, 0x12}, "MOV   #12h, B", 2},
      {{0x12, 0x05}, "MOV   r05, A", 2},           {{0x80, 0x10}, "MOV   P010, A", 2},
      {{0xF7, 0x05, 0xF0}, "MOV   #05, P0F0", 3},  {{0xAA, 0x12, 0x34}, "MOV   1234h (B), A", 3},
      {{0x8F, 0xFE, 0x80}, "CALLR FE80h", 3},      {{0x00, 0xFE}, "JMP   FE", 2},
      {{0xBA, 0x12}, "DJNZ  A, #12h", 2},          {{0xDA, 0x12, 0x34}, "DJNZ  r12, 34", 3},
      {{0xFF}, "NOP", 1},                          {{0x01, 0x22, 0x12}, "DB    01", 1},
      {{0xFE, 0xFF}, "DB    FE", 1},               {{0x8A, 0x12, 0x34}, "MOV   1234h, A", 3},
      {{0x23, 0x05}, "AND   #05h, A", 2},        {{0xA3, 0x05, 0x22}, "AND   #05, P022", 3},
      {{0xA4, 0x80, 0x2E}, "OR    #80, P02E", 3},  {{0xD5, 0x00}, "CLR   r00", 2},
      {{0x21, 0x00}, "MOV   A, P000", 2},        {{0x69}, "ADC   B, A", 1},
      {{0xC0}, "MOV   A, B", 1},                   {{0xF9}, "RTS", 1},
      // clang-format on
  };
  for (const auto& c : cases) {
    unsigned next = 0;
    EXPECT_EQ(d.Line(c.bytes, 0x2000, &next), c.line);
    EXPECT_EQ(next, 0x2000 + c.length) << c.line;
  }
}

// Runs all 256 opcodes against the form table, which decides for each whether a data byte or an
// instruction is expected.
TEST(Cpu370Lines, EveryOpcode) {
  Disassembler d("Cpu370(da).so", "Cpu370");
  ASSERT_TRUE(d.Ok());
  unsigned known = 0;
  for (unsigned op = 0; op < 256; ++op) {
    const cpu370::Form& f = cpu370::kForms[op];
    unsigned next = 0;
    // Three bytes are passed for each opcode, enough for the longest instruction.
    const std::string line = d.Line({std::uint8_t(op), 0x12, 0x34}, 0, &next);
    if (f.mnemonic == nullptr) {
      char expect[16];
      std::snprintf(expect, sizeof expect, "DB    %02X", op);
      EXPECT_EQ(line, expect);
      EXPECT_EQ(next, 1u);
    } else {
      ++known;
      // rfind from position 0 is a prefix test: operand text is not compared here, only in
      // ChosenLines.
      EXPECT_EQ(line.rfind(f.mnemonic, 0), 0u) << line;
      EXPECT_EQ(next, f.len) << line;
    }
  }
  // Pins the size of the model: 40 known opcodes leave 216 that must show as data, so adding a
  // form to the table means changing this number.
  EXPECT_EQ(known, 40u);
}

}  // namespace
