// AsmCpuC54x through asmcmd: every form of the processor's table of forms written as the
// disassembler shows it, assembled back to the same words, also with indirect and
// memory-mapped data operands; the further layouts the assembler builds; the word layouts
// with their boundaries, the data words and the errors.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/CpuC54x/formsC54x.h"

using namespace asmtest;

namespace {

class AsmC54x : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpuC54x.so"; }
  unsigned CodeUnitBytes() const override { return 2; }
};

// A disassembled line as source: "DP:" goes, hexadecimal numbers get a leading 0, and the
// memory-mapped registers AR0n are written arn.
std::string ToSource(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line.compare(i, 3, "DP:") == 0) {
      i += 3;
      continue;
    }
    if (line.compare(i, 3, "AR0") == 0) {
      out += "ar";
      out += line[i + 3];
      i += 4;
      continue;
    }
    // A run of hexadecimal digits ending in h.
    std::size_t j = i;
    while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j]))) ++j;
    if (j > i && j < line.size() && line[j] == 'h' &&
        (i == 0 || !std::isalpha(static_cast<unsigned char>(line[i - 1])))) {
      out += "0" + line.substr(i, j - i + 1);
      i = j + 1;
      continue;
    }
    out += line[i++];
  }
  return out;
}

using Case = AsmCase;

}  // namespace

TEST_F(AsmC54x, EveryFormRoundTrips) {
  disasm::test::Disassembler d("CpuC54x(da).so", "CpuC54x");
  ASSERT_TRUE(d.Ok());
  for (const cpuc54x::Form& f : cpuc54x::kForms) {
    // The form's fixed bits with its free bits taken from a sample word (bit 7 of a data
    // address, which the model does not use, stays clear).
    const unsigned w1 = f.bits | (0x013A & ~f.mask & ~0x80u);
    const std::uint16_t first = std::uint16_t(f.op == cpuc54x::Op::Mvmm ? 0xE718 : w1);
    std::vector<std::uint8_t> bytes = {std::uint8_t(first), std::uint8_t(first >> 8), 0x34, 0x12};
    bytes.resize(2 * f.words);
    const std::string line = d.Line(bytes, 0x100);
    const std::string source = " " + ToSource(line) + "\n";
    ASSERT_EQ(AsmText(source), "") << line << " as\n" << source;
    std::vector<std::uint8_t> back;
    for (const auto& [a, b] : image_) back.push_back(b);
    EXPECT_EQ(back, bytes) << line << " as\n" << source;
  }
}

TEST_F(AsmC54x, LayoutsAndBoundaries) {
  const Case cases[] = {
      {"one-word forms", " nop\n ret\n ld 12h, t\n st t, 7Fh\n", "F495 FC00 3012 8C7F", ""},
      {"the constant first fills the second word", " st #1234h, 60h\n andm #0FFh, 10h\n and #0FFh, 10h\n",
       "7660 1234 6810 00FF 6810 00FF", ""},
      {"the address first", " cmpm 10h, #1234h\n portw 60h, 0FFFFh\n portr 100h, 61h\n",
       "6010 1234 7560 FFFF 7461 0100", ""},
      {"a constant past 16 bits warns and keeps the low bits", " cmpm 10h, #70000\n", "6010 1170",
       "2 1:13 Operand 70000 not in range [-32768..65535]\n"},
      {"a data address past 7Fh warns", " ld 80h, t\n", "3000", "2 1:5 Operand 128 not in range [-64..127]\n"},
      {"shifts and accumulators", " and #0FFh, 4, a, b\n and #1, 15, b, a\n and #1, 0, a, a\n",
       "F134 00FF F23F 0001 F030 0001", ""},
      {"a shift of 16 ANDs the high word", " and #8000h, 16, b, a\n", "F263 8000", ""},
      {"a shift of 17 warns", " and #1, 17, a, a\n", "F031 0001", "2 1:10 Operand 17 not in range [0..15]\n"},
      {"register moves", " mvmm ar1, sp\n mmvm sp, ar7\n mvmm ar0, ar0\n", "E718 E787 E700", ""},
      {"calls and branches", "L: call L\n fb later\n bc L, tc\n bc L, ntc\nlater: ret\n",
       "F074 0000 F880 0008 F834 0000 F820 0000 FC00", ""},
      {"data words", " dw 0FFFFh, -1, 1234h\n", "FFFF FFFF 1234", ""},
      {"upper case", " LD 12H, T\n MVMM AR2, AR3\n", "3012 E723", ""},
      {"memory-mapped registers stand for their data addresses",
       " ld ar2, t\n st t, pmst\n cmpm xpc, #1\n portw imr, 5\n st #0, trn\n",
       "3012 8C1D 601E 0001 7500 0005 760F 0000", ""},
      {"an omitted shift is 0, an omitted destination the source", " and #0FFh, a\n and #1, b, a\n and #2, 3, b\n",
       "F030 00FF F230 0001 F333 0002", ""},
  };
  ExpectCases(cases, Words);
  // Instructions and data words belong in the code memory.
  EXPECT_EQ(AsmText(" rseg DATA\n nop\n").rfind("1 2:", 0), 0u);
}

// Every data operand of the model's forms written through an auxiliary register: the word is
// the direct one with the indirect bit set and the modification and register in the address
// bits; the model and the disassembler read it as the direct word.
TEST_F(AsmC54x, IndirectOperandsRoundTrip) {
  disasm::test::Disassembler d("CpuC54x(da).so", "CpuC54x");
  ASSERT_TRUE(d.Ok());
  struct Mode {
    const char* text;  // %u: the register number
    unsigned modification;
  };
  const Mode modes[] = {{"*ar%u", 0}, {"*ar%u-", 1}, {"*ar%u+", 2}, {"*+ar%u", 3}, {"*ar%u-%%", 8}, {"*ar%u+%%", 10}};
  std::string source, expected;
  unsigned n = 0;
  for (const cpuc54x::Form& f : cpuc54x::kForms) {
    if (f.mask != 0xFF00 || f.op == cpuc54x::Op::Mvmm) continue;  // no data operand
    for (const Mode& m : modes) {
      const unsigned ar = n++ % 8, r = ar + m.modification * 8;
      const std::uint16_t direct = std::uint16_t(f.bits | r), indirect = std::uint16_t(direct | 0x80);
      const std::vector<std::uint8_t> tail =
          f.words > 1 ? std::vector<std::uint8_t>{0x34, 0x12} : std::vector<std::uint8_t>{};
      std::vector<std::uint8_t> bytes = {std::uint8_t(direct), std::uint8_t(direct >> 8)};
      bytes.insert(bytes.end(), tail.begin(), tail.end());
      std::string line = d.Line(bytes, 0x100);
      bytes[0] = std::uint8_t(indirect);
      EXPECT_EQ(d.Line(bytes, 0x100), line) << "the indirect bit is not shown";
      char address[16], operand[16];
      std::snprintf(address, sizeof address, "DP:%04Xh", r);
      std::snprintf(operand, sizeof operand, m.text, ar);
      line.replace(line.find(address), std::strlen(address), operand);
      source += " " + ToSource(line) + "\n";
      char words[16];
      std::snprintf(words, sizeof words, f.words > 1 ? " %04X 1234" : " %04X", indirect);
      expected += words;
    }
  }
  ASSERT_EQ(AsmText(source), "") << source;
  EXPECT_EQ(" " + Words(image_), expected) << source;
  // Only the auxiliary registers address indirectly.
  EXPECT_EQ(AsmText(" ld *sp, t\n").rfind("1 1:", 0), 0u);
}

// The modifications with AR0 as the step and those with a 16-bit offset word, which follows
// the instruction word (before the instruction's own constant).
TEST_F(AsmC54x, IndirectOperandsWithAr0StepsAndOffsets) {
  const Case cases[] = {
      {"AR0 steps", " ld *ar2+0, t\n ld *ar5-0, t\n ld *ar4-0b, t\n ld *ar6+0b, t\n", "30B2 30AD 30A4 30BE", ""},
      {"AR0 steps, circular", " ld *ar3+0%, t\n ld *ar7-0%, t\n", "30DB 30CF", ""},
      {"offsets", " ld *ar2(1234h), t\n ld *+ar1(-1), t\n ld *+ar1(5)%, t\n ld *(60h), t\n",
       "30E2 1234 30E9 FFFF 30F1 0005 30F8 0060", ""},
      {"an offset before the constant", " st #7, *ar2(10h)\n cmpm *ar1(2), #3\n", "76E2 0010 0007 60E1 0002 0003", ""},
  };
  ExpectCases(cases, Words);
  // A step other than AR0 is no modification.
  for (const char* source : {" ld *ar2+1, t\n", " ld *ar2-5%, t\n", " ld *ar2+01b, t\n"}) {
    const std::string messages = AsmText(source);
    EXPECT_EQ(messages.rfind("1 1:", 0), 0u) << source << messages;
    EXPECT_NE(messages.find("Syntax error"), std::string::npos) << source << messages;
  }
}

// The layouts the model does not execute: each builds the words its syntax gives, with its
// constants and shifts range-checked; the model's decoder shows the first word as data.
TEST_F(AsmC54x, FurtherLayouts) {
  const Case cases[] = {
      {"STL and STH", " stl b, *ar2-\n sth a, 60h\n stl a, ar7\n", "898A 8A60 8817", ""},
      {"LD #k9, DP", " ld #1FFh, dp\n ld #0, dp\n", "EBFF EA00", ""},
      {"LD #shift5, ASM", " ld #-16, asm\n ld #15, asm\n", "ED10 ED0F", ""},
      {"INTR and TRAP", " intr 31\n trap 0\n", "F7DF F4C0", ""},
      {"SFTA", " sfta a, -1, b\n sfta b, 15\n", "F57F F76F", ""},
      {"LD #lk, dst", " ld #1234h, a\n ld #8000h, 15, b\n", "F020 1234 F12F 8000", ""},
      {"LD Smem, shift5, dst", " ld 12h, -16, b\n ld *ar3+, 4, a\n", "6F12 0D50 6F93 0C44", ""},
      {"ADD Smem, shift5, src, dst", " add 60h, 3, a, b\n add *+ar1, -2, b\n", "6F60 0D03 6F99 0F1E", ""},
      {"k9 past 511", " ld #512, dp\n", "EA00", "2 1:6 Operand 512 not in range [0..511]\n"},
      {"k5 past 31", " trap 32\n", "F4C0", "2 1:7 Operand 32 not in range [0..31]\n"},
      {"shift5 past 15", " ld #16, asm\n", "ED10", "2 1:6 Operand 16 not in range [-16..15]\n"},
      {"shift5 below -16", " sfta a, -17\n", "F46F", "2 1:11 Operand -17 not in range [-16..15]\n"},
      {"k4 past 15", " ld #1, 16, a\n", "F020 0001", "2 1:9 Operand 16 not in range [0..15]\n"},
  };
  disasm::test::Disassembler d("CpuC54x(da).so", "CpuC54x");
  ASSERT_TRUE(d.Ok());
  std::set<const cpuc54x::AssemblerForm*> built;
  for (const Case& c : cases) {
    EXPECT_EQ(AsmText(c.source), c.messages) << c.name;
    EXPECT_EQ(Words(image_), c.code) << c.name;
    // Each instruction's words fit one of the table's further layouts.
    std::vector<std::uint16_t> w;
    for (auto it = image_.begin(); it != image_.end(); ++it)
      if (!(it->first & 1)) w.push_back(std::uint16_t(it->second | image_[it->first + 1] << 8));
    for (std::size_t i = 0; i < w.size();) {
      const cpuc54x::AssemblerForm* form = nullptr;
      for (const cpuc54x::AssemblerForm& f : cpuc54x::kAssemblerForms)
        if ((w[i] & f.mask) == f.bits && i + f.words <= w.size() && (f.words < 2 || (w[i + 1] & f.mask2) == f.bits2))
          form = &f;
      ASSERT_NE(form, nullptr) << c.name << ": no layout for word " << i;
      built.insert(form);
      EXPECT_EQ(cpuc54x::FormOf(w[i]), cpuc54x::kNoForm) << form->syntax;
      EXPECT_EQ(d.Line({std::uint8_t(w[i]), std::uint8_t(w[i] >> 8)}, 0).rfind("DB", 0), 0u) << form->syntax;
      i += form->words;
    }
  }
  EXPECT_EQ(built.size(), std::size(cpuc54x::kAssemblerForms));
}
