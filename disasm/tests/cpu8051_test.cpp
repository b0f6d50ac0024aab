// Cpu8051(da): lines of chosen instructions, and every opcode against the outside
// disassembler d52.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "harness.h"
#include "simulators/Cpu8051/forms8051.h"

namespace {

using namespace disasm::test;

class Cpu8051Lines : public ::testing::Test {
 protected:
  Disassembler D{"Cpu8051(da).so", "Cpu8051"};
};

TEST_F(Cpu8051Lines, ChosenInstructions) {
  ASSERT_TRUE(D.Ok());
  const Disassembler::LineCase cases[] = {
      {{0x00}, 0, "NOP", 1},
      {{0x80, 0xFE}, 0x1234, "SJMP  FE", 0x1236},  // the displacement, not the target
      {{0x40, 0x05}, 0, "JC    05", 2},
      {{0x01, 0xFF}, 0x1234, "AJMP  10FF", 0x1236},
      {{0xE1, 0xFF}, 0x1234, "AJMP  17FF", 0x1236},
      {{0x11, 0x00}, 0x07FE, "ACALL 0800", 0x0800},   // the page of the next instruction
      {{0x31, 0x00}, 0xFFFE, "ACALL 0100", 0x10000},  // the program counter wraps to page 0
      {{0x02, 0xFF, 0xFF}, 0xFFFE, "LJMP  FFFF", 0x10001},
      {{0x12, 0x01, 0x02}, 0, "LCALL 0102", 3},
      {{0x90, 0x12, 0x34}, 0, "MOV   DPTR, #1234", 3},
      {{0x75, 0xE0, 0xFF}, 0, "MOV   E0, #FF", 3},
      {{0x85, 0x01, 0x02}, 0, "MOV   02, 01", 3},  // source byte first in the code
      {{0xD2, 0x97}, 0, "SETB  90.7", 2},
      {{0xC2, 0x12}, 0, "CLR   22.2", 2},
      {{0xB2, 0x7F}, 0, "CPL   2F.7", 2},
      {{0x20, 0xF0, 0xFE}, 0, "JB    F0.0, FE", 3},
      {{0xA0, 0xE7}, 0, "ORL   C, /E0.7", 2},
      {{0x92, 0x00}, 0, "MOV   20.0, C", 2},
      {{0xB6, 0xFF, 0x80}, 0, "CJNE  @R0, #FF, 80", 3},
      {{0xBF, 0x12, 0x34}, 0, "CJNE  R7, #12, 34", 3},
      {{0xB5, 0x12, 0x34}, 0, "CJNE  A, 12, 34", 3},
      {{0xD5, 0x30, 0xFD}, 0, "DJNZ  30, FD", 3},
      {{0xDA, 0xFE}, 0, "DJNZ  R2, FE", 2},
      {{0x73}, 0, "LJMP  @A+DPTR", 1},
      {{0x84}, 0, "DIV   AB", 1},
      {{0x83}, 0, "MOVC  A, @A+PC", 1},
      {{0xE0}, 0, "MOVX  A, @DPTR", 1},
      {{0xF3}, 0, "MOVX  @R1, A", 1},
      {{0xA3}, 0, "INC   DPTR", 1},
      {{0x87, 0x55}, 0, "MOV   55, @R1", 2},
      {{0xA6, 0x55}, 0, "MOV   @R0, 55", 2},
      {{0xD7}, 0, "XCHD  A, @R1", 1},
      {{0xA5}, 0xFFFF, "DB    A5", 0x10000},
      {{0xA5, 0x12, 0x34}, 0, "DB    A5", 1},
      {{0x22}, 0, "RET", 1},
  };
  D.ExpectLines(cases);
}

TEST_F(Cpu8051Lines, EveryOpcodeHasItsLength) {
  ASSERT_TRUE(D.Ok());
  for (unsigned op = 0; op < 256; ++op) {
    unsigned next = 0;
    const std::string line = D.Line({std::uint8_t(op), 0x5A, 0xA5}, 0x4000, &next);
    const unsigned length = op == 0xA5 ? 1 : cpu8051::kForms[op].len;
    EXPECT_EQ(next, 0x4000 + length) << line;
    // Mnemonic, blanks to column 6 (at least one), the operands; never more than 6 + 12.
    const std::size_t blank = line.find(' ');
    if (blank != std::string::npos) {
      EXPECT_LE(blank, 5u) << line;
      EXPECT_NE(line[6], ' ') << line;
      EXPECT_EQ(line.find_first_not_of(' ', blank), 6u) << line;
    }
    EXPECT_LE(line.size(), 18u) << line;
  }
}

// ---------------------------------------------------------------- against d52

// d52 names registers, special-function registers and their bits, writes numbers as
// "0E7H" and jump targets as labels "X1234". The comparison turns its operands into this
// system's forms: names into the addresses d52 itself gives them (learnt from a probe in
// which every direct address and every bit address appears once), numbers into two or
// four upper-case digits, the target of a relative jump into the displacement, and
// "JMP @A+DPTR" into LJMP (this system's name for it). Operands are compared one by one.
struct D52Line {
  unsigned Address;
  std::vector<std::uint8_t> Bytes;
  std::string Mnemonic;
  std::vector<std::string> Operands;
};

std::vector<D52Line> RunD52(const ScratchFolder& dir, const std::string& d52, const std::vector<std::uint8_t>& code) {
  dir.Write("t.bin", code);
  std::vector<D52Line> out;
  if (RunProgram({d52, "-b", "-d", "-u", "t.bin"}, dir.Path, dir.File("log.txt")) != 0) return out;
  static const std::regex line(R"(^(?:\w+:)?\t([A-Z]+)\t?([^\t;]*)\t*; ([0-9a-f]{4}) +([0-9a-f]{2}(?: [0-9a-f]{2})*))");
  for (const std::string& text : Lines(dir.Read("t.d52"))) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    D52Line l;
    l.Address = unsigned(std::stoul(m[3], nullptr, 16));
    std::stringstream bytes(m[4].str());
    std::string b;
    while (bytes >> b) l.Bytes.push_back(std::uint8_t(std::stoul(b, nullptr, 16)));
    l.Mnemonic = m[1];
    std::string operands = m[2];
    while (!operands.empty() && operands.back() == ' ') operands.pop_back();
    std::stringstream parts(operands);
    std::string part;
    while (std::getline(parts, part, ',')) l.Operands.push_back(part);
    out.push_back(l);
  }
  return out;
}

bool ParseD52Number(const std::string& s, unsigned& v) {
  static const std::regex number(R"(^(?:([0-9][0-9A-F]*)H|X([0-9A-F]{4})|([0-9]+))$)");
  std::smatch m;
  if (!std::regex_match(s, m, number)) return false;
  v = unsigned(std::stoul(m[1].matched   ? m[1].str()
                          : m[2].matched ? m[2].str()
                                         : m[3].str(),
                          nullptr, m[3].matched ? 10 : 16));
  return true;
}

TEST(Cpu8051Oracle, EveryOpcodeAgreesWithD52) {
  const std::string d52 = FindProgram("d52");
  if (d52.empty()) GTEST_SKIP() << "d52 is not installed (Debian package d52)";
  Disassembler D{"Cpu8051(da).so", "Cpu8051"};
  ASSERT_TRUE(D.Ok());
  ScratchFolder dir;

  // The names d52 gives: MOV dir,A with every direct address, CLR bit with every bit.
  std::map<std::string, unsigned> direct, bits;
  {
    std::vector<std::uint8_t> probe = {0xA5};
    for (unsigned x = 0; x < 256; ++x) probe.insert(probe.end(), {0xF5, std::uint8_t(x)});
    for (unsigned x = 0; x < 256; ++x) probe.insert(probe.end(), {0xC2, std::uint8_t(x)});
    for (const D52Line& l : RunD52(dir, d52, probe)) {
      if (l.Bytes.size() != 2 || l.Operands.empty()) continue;
      if (l.Bytes[0] == 0xF5) direct[l.Operands[0]] = l.Bytes[1];
      if (l.Bytes[0] == 0xC2) bits[l.Operands[0]] = l.Bytes[1];
    }
    ASSERT_EQ(direct.size(), 256u) << "d52 gave two addresses one name";
    ASSERT_EQ(bits.size(), 256u);
  }

  // Every opcode with several operand pairs; two data bytes after each bring d52 back in step.
  const std::uint8_t pairs[][2] = {{0x12, 0x34}, {0xE7, 0x85}, {0x92, 0xFE}, {0x00, 0x80}, {0xFF, 0x7F}, {0x05, 0xD0}};
  std::vector<std::uint8_t> code = {0xA5};
  std::set<unsigned> starts;
  for (const auto& p : pairs)
    for (unsigned op = 0; op < 256; ++op) {
      starts.insert(unsigned(code.size()));
      code.insert(code.end(), {std::uint8_t(op), p[0], p[1], 0xA5, 0xA5});
    }
  code.insert(code.end(), {0xA5, 0xA5, 0xA5});
  const std::vector<D52Line> lines = RunD52(dir, d52, code);
  ASSERT_FALSE(lines.empty()) << "d52 gave no output";

  unsigned compared = 0;
  std::set<unsigned> seen;
  for (const D52Line& l : lines) {
    if (l.Address + 3 > code.size()) continue;
    const std::uint8_t op = code[l.Address];
    const std::vector<std::uint8_t> bytes(code.begin() + l.Address, code.begin() + l.Address + 3);
    unsigned next = 0;
    const std::string ours = D.Line(bytes, l.Address, &next);
    ASSERT_EQ(std::vector<std::uint8_t>(code.begin() + l.Address, code.begin() + l.Address + l.Bytes.size()), l.Bytes);
    seen.insert(l.Address);
    ++compared;
    // Length.
    EXPECT_EQ(next - l.Address, l.Bytes.size()) << ours;

    // Mnemonic.
    std::string mnemonic = l.Mnemonic;
    if (op == 0x73 && mnemonic == "JMP") mnemonic = "LJMP";
    const std::size_t blank = ours.find(' ');
    EXPECT_EQ(ours.substr(0, blank), mnemonic) << Hex(l.Address, 4);

    // Operands in this system's forms.
    const cpu8051::Form& f = cpu8051::kForms[op];
    // The undefined code's data byte reads like a direct address.
    const cpu8051::Opd kinds[3] = {f.op == cpu8051::Op::Undefined ? cpu8051::Opd::Dir : f.o1, f.o2, f.o3};
    std::string expected;
    for (std::size_t i = 0; i < l.Operands.size(); ++i) {
      std::string o = l.Operands[i];
      const cpu8051::Opd kind = i < 3 ? kinds[i] : cpu8051::Opd::None;
      std::string text;
      unsigned v = 0;
      const bool slash = !o.empty() && o[0] == '/';
      const bool hash = !o.empty() && o[0] == '#';
      if (slash || hash) o = o.substr(1);
      if (kind == cpu8051::Opd::Bit || kind == cpu8051::Opd::NBit) {
        std::smatch m;
        if (bits.count(o))
          v = bits[o];
        else if (std::regex_match(o, m, std::regex(R"(([0-9A-F]+)H\.([0-7]))")))
          v = (unsigned(std::stoul(m[1], nullptr, 16)) - 0x20) * 8 + unsigned(std::stoul(m[2]));
        else
          ADD_FAILURE() << "bit operand " << o;
        text = Hex(v < 0x80 ? 0x20 + (v >> 3) : v & 0xF8, 2) + "." + char('0' + (v & 7));
      } else if (kind == cpu8051::Opd::Rel) {
        if (!ParseD52Number(o, v)) ADD_FAILURE() << "jump target " << o;
        text = Hex((v - (l.Address + unsigned(l.Bytes.size()))) & 0xFF, 2);
      } else if (kind == cpu8051::Opd::Addr11 || kind == cpu8051::Opd::Addr16 || kind == cpu8051::Opd::Imm16) {
        if (!ParseD52Number(o, v)) ADD_FAILURE() << "address " << o;
        text = Hex(v, 4);
      } else if (kind == cpu8051::Opd::Dir || kind == cpu8051::Opd::Imm) {
        if (kind == cpu8051::Opd::Dir && direct.count(o))
          v = direct[o];
        else if (!ParseD52Number(o, v))
          ADD_FAILURE() << "number " << o;
        text = Hex(v, 2);
      } else {
        text = o;  // registers and fixed pieces as they are
      }
      if (i) expected += ", ";
      expected += (slash ? "/" : hash ? "#" : "") + text;
    }
    const std::string operands = blank == std::string::npos ? "" : ours.substr(ours.find_first_not_of(' ', blank));
    EXPECT_EQ(operands, expected) << ours << " at " << Hex(l.Address, 4) << " (" << Hex(op, 2) << ")";
    // Twenty differences are enough to see what is wrong.
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > 20) break;
  }
  // Every planned instruction start was disassembled by both.
  for (unsigned s : starts) EXPECT_TRUE(seen.count(s)) << "d52 has no line at " << Hex(s, 4);
  EXPECT_GE(compared, starts.size());
}

}  // namespace
