// Every line the disassemblers show assembles back to the same code: the 8051 disassembler
// over every opcode with boundary operand bytes, the AVR one over every instruction word
// class, read back by AsmCpu8051 and AsmCpuDazaze. The disassemblers' text differs from the
// assembler's source syntax in ways that are fixed by design (bare hexadecimal numbers,
// relative jumps shown as displacements, LJMP @A+DPTR); the lines are rewritten by those
// rules only, so any other difference is a fault of one side.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/Cpu8051/forms8051.h"

using namespace asmtest;

namespace {

bool IsHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(", ", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// "MNEMONIC operands" of a disassembled line.
void SplitLine(const std::string& line, std::string& mnemonic, std::string& operands) {
  const std::size_t blank = line.find(' ');
  mnemonic = line.substr(0, blank);
  operands = blank == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', blank));
}

// 8051: hexadecimal in the assembler's suffix form; a relative operand's displacement d
// becomes the target $ + length + d.
std::string To8051Source(const std::string& line, int opcode, unsigned length) {
  std::string m, ops;
  SplitLine(line, m, ops);
  if (m == "LJMP" && ops == "@A+DPTR") m = "JMP";
  const cpu8051::Form& f = cpu8051::kForms[opcode & 0xFF];
  const bool relative =
      m != "DB" && (f.o1 == cpu8051::Opd::Rel || f.o2 == cpu8051::Opd::Rel || f.o3 == cpu8051::Opd::Rel);
  std::vector<std::string> list = SplitOperands(ops);
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string& o = list[i];
    std::string prefix;
    if (!o.empty() && (o[0] == '#' || o[0] == '/')) {
      prefix = o.substr(0, 1);
      o = o.substr(1);
    }
    if (o == "A" || o == "AB" || o == "C") {
      // registers, which read as hexadecimal too
    } else if (relative && i + 1 == list.size()) {
      const int d = static_cast<int>(std::stoul(o, nullptr, 16));
      o = "$+" + std::to_string(length) + "+(" + std::to_string(d >= 128 ? d - 256 : d) + ")";
    } else if (o.find('.') != std::string::npos && IsHex(o.substr(0, o.find('.')))) {
      o = "0" + o.substr(0, o.find('.')) + "h" + o.substr(o.find('.'));
    } else if (IsHex(o)) {
      o = "0" + o + "h";
    }
    o = prefix + o;
  }
  std::string out = m == "DB" ? "db" : m;
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : " ") + list[i];
  return out;
}

// AVR (CpuDazaze syntax): bare hexadecimal gets its $; a branch offset k becomes $+1+k.
std::string ToAvrSource(const std::string& line) {
  std::string m, ops;
  SplitLine(line, m, ops);
  std::vector<std::string> list = SplitOperands(ops);
  for (std::string& o : list) {
    const bool branch = m.rfind("BR", 0) == 0 || m == "RJMP" || m == "RCALL";
    if (branch && !o.empty() && (o[0] == '+' || o[0] == '-')) {
      o = "$+1+(" + o + ")";
    } else if (o.size() > 2 && (o[1] == '+') && (o[0] == 'Y' || o[0] == 'Z') && IsHex(o.substr(2))) {
      o = o.substr(0, 2) + "$" + o.substr(2);
    } else if (IsHex(o) && !(o.size() >= 2 && o[0] == 'r')) {
      o = "$" + o;
    }
  }
  std::string out = m == "DB" ? ".dw" : m;
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : " ") + list[i];
  return out;
}

class RoundTrip8051 : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpu8051.so"; }
};

class RoundTripAvr : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpuDazaze.so"; }
  unsigned CodeUnitBytes() const override { return 2; }
};

}  // namespace

TEST_F(RoundTrip8051, EveryDisassembledLineAssemblesToItsBytes) {
  disasm::test::Disassembler d("Cpu8051(da).so", "Cpu8051");
  if (!d.Ok()) GTEST_SKIP() << "the Cpu8051 disassembler is not built";
  // Operand bytes: both ends and the middle of the byte; a few addresses in other pages.
  const std::uint8_t values[] = {0x00, 0x7F, 0x80, 0xFF};
  std::string source;
  Image expected;
  unsigned address = 0x1000;
  for (int op = 0; op < 256; ++op) {
    for (std::uint8_t v : values) {
      const std::vector<std::uint8_t> code = {static_cast<std::uint8_t>(op), v, static_cast<std::uint8_t>(v ^ 0x5A)};
      unsigned next = 0;
      const std::string line = d.Line(code, address, &next);
      const unsigned length = next - address;
      char org[32];
      std::snprintf(org, sizeof org, " org 0%Xh\n", address);
      source += org;
      source += " " + To8051Source(line, op, length) + "\n";
      for (unsigned i = 0; i < length; ++i) expected[address + i] = code[i];
      address = next + 0x10;  // room so that no two lines share bytes
    }
  }
  ASSERT_EQ(AsmText(source), "") << source;
  EXPECT_EQ(FirstDifference(image_, expected), "");
}

TEST_F(RoundTripAvr, EveryDisassembledLineAssemblesToItsWords) {
  disasm::test::Disassembler d("CpuDazaze(da).so", "CpuDazaze");
  if (!d.Ok()) GTEST_SKIP() << "the CpuDazaze disassembler is not built";
  // Each instruction class at its extremes: the word of every form with all operand bits
  // clear and with all set, and with alternating bits.
  const std::uint16_t masks[] = {0x0000, 0xFFFF, 0x5555, 0xAAAA};
  std::string source = " .org 64\n";
  Image expected;
  struct Shown {
    unsigned address, words;
    std::string line;
  };
  std::vector<Shown> shown;
  unsigned address = 64;
  for (std::uint32_t w = 0; w < 0x10000; w += 0x0101) {
    for (std::uint16_t m : masks) {
      const std::uint16_t word = static_cast<std::uint16_t>(w ^ m);
      const std::uint16_t second = static_cast<std::uint16_t>(0x1234 ^ m);
      const std::vector<std::uint8_t> code = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                              static_cast<std::uint8_t>(second),
                                              static_cast<std::uint8_t>(second >> 8)};
      unsigned next = 0;
      const std::string line = d.Line(code, address, &next);
      if (line.rfind("DB", 0) == 0) continue;  // no instruction: nothing to read back
      if (address + 2 > 1000) break;
      source += " " + ToAvrSource(line) + "\n";
      for (unsigned i = 0; i < 2 * (next - address); ++i) expected[2 * address + i] = code[i];
      shown.push_back({address, next - address, line});
      address = next;
    }
  }
  ASSERT_GT(address, 400u);
  ASSERT_EQ(AsmText(source), "") << source;
  ASSERT_EQ(image_.size(), expected.size());
  // Words that set bits the decoder ignores come back with those bits clear: such a word
  // must still show the same line.
  for (const Shown& s : shown) {
    std::vector<std::uint8_t> ours;
    bool same = true;
    for (unsigned i = 0; i < 2 * s.words; ++i) {
      ours.push_back(image_[2 * s.address + i]);
      same = same && ours.back() == expected[2 * s.address + i];
    }
    if (!same) {
      EXPECT_EQ(d.Line(ours, s.address), s.line) << "at word " << s.address;
    }
  }
}
