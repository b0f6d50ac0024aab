// AsmCpuC54x through asmcmd: every form of the processor's table of forms written as the
// disassembler shows it, assembled back to the same words; the word layouts with their
// boundaries, the data words and the errors.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "asm/Cpu17C4x/tests/asm17c4x_util.h"
#include "disasm/tests/harness.h"
#include "simulators/CpuC54x/formsC54x.h"

using namespace asmtest;
using asm17::Words;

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
    if (j > i && j < line.size() && line[j] == 'h' && (i == 0 || !std::isalpha(static_cast<unsigned char>(line[i - 1])))) {
      out += "0" + line.substr(i, j - i + 1);
      i = j + 1;
      continue;
    }
    out += line[i++];
  }
  return out;
}

struct Case {
  const char* name;
  const char* source;
  const char* words;
  const char* messages;
};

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
      {"the address first", " cmpm 10h, #1234h\n portw 60h, 0FFFFh\n portr 100h, 61h\n", "6010 1234 7560 FFFF 7461 0100",
       ""},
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsmText(c.source), c.messages) << c.name;
    EXPECT_EQ(Words(image_), c.words) << c.name;
  }
  // Instructions and data words belong in the code memory.
  EXPECT_EQ(AsmText(" rseg DATA\n nop\n").rfind("1 2:", 0), 0u);
}
