// Cpu68HC08(da): lines of chosen instructions, and both opcode pages against the outside
// simulator shc08's disassembler.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "harness.h"
#include "simulators/Cpu68HC08/forms68HC08.h"

namespace {

using namespace disasm::test;

class Cpu68HC08Lines : public ::testing::Test {
 protected:
  Disassembler D{"Cpu68HC08(da).so", "Cpu68HC08"};
};

TEST_F(Cpu68HC08Lines, ChosenInstructions) {
  ASSERT_TRUE(D.Ok());
  EXPECT_EQ(D.Data->InstrMaxBytes, 4);
  const Disassembler::LineCase cases[] = {
      {{0x9D}, 0x1000, "NOP", 0x1001},
      {{0xA9, 0x3F}, 0, "ADC   #3F", 2},
      {{0xC9, 0x12, 0x34}, 0, "ADC   1234", 3},
      {{0xD9, 0x12, 0x34}, 0, "ADC   1234,X", 3},
      {{0xE9, 0x12}, 0, "ADC   12,X", 2},
      {{0xF9}, 0, "ADC   ,X", 1},
      {{0x9E, 0xD9, 0x12, 0x34}, 0, "ADC   1234,SP", 4},
      {{0x9E, 0xE9, 0x12}, 0, "ADC   12,SP", 3},
      {{0x20, 0xFE}, 0x1000, "BRA   FE", 0x1002},  // the displacement, not the target
      {{0x00, 0x12, 0x34}, 0, "BRSET 00, 12, 34", 3},
      {{0x1F, 0x80}, 0, "BCLR  07, 80", 2},
      {{0x31, 0x12, 0x34}, 0, "CBEQ  12, 34", 3},
      {{0x41, 0x12, 0x34}, 0, "CBEQA #12, 34", 3},
      {{0x61, 0x12, 0x34}, 0, "CBEQ  12, X+,34", 3},
      {{0x71, 0x12}, 0, "CBEQ  X+,12", 2},
      {{0x9E, 0x61, 0x12, 0x34}, 0, "CBEQ  12,SP,34", 4},
      {{0x4E, 0x12, 0x34}, 0, "MOV   12, 34", 3},
      {{0x5E, 0x12}, 0, "MOV   12,X+", 2},
      {{0x6E, 0x12, 0x34}, 0, "MOV   #12, 34", 3},
      {{0x7E, 0x12}, 0, "MOV   X+,12", 2},
      {{0x45, 0x12, 0x34}, 0, "LDHX  #1234", 3},
      {{0x55, 0x80}, 0, "LDHX  80", 2},
      {{0x35, 0x80}, 0, "STHX  80", 2},
      {{0xA7, 0xFF}, 0, "AIS   #FF", 2},
      {{0x48}, 0, "LSLA", 1},
      {{0x24, 0x01}, 0, "BCC   01", 2},
      {{0x25, 0x01}, 0, "BCS   01", 2},
      {{0x3B, 0x12, 0x34}, 0, "DB    3B", 1},  // DBNZ: not decoded
      {{0x12, 0x34}, 1, "BSET  01, 34", 3},    // ... and the next line starts at its operand
      {{0x8C}, 0, "DB    8C", 1},
      {{0x65}, 0, "DB    65", 1},
      {{0xAC}, 0, "DB    AC", 1},
      {{0x9E, 0x00}, 0, "DB    9E", 1},
      {{0x9E, 0x6B, 0x12, 0x34}, 0, "DB    9E", 1},
      {{0x9E, 0xDC, 0x12, 0x34}, 0, "DB    9E", 1},
      {{0x9E, 0x9E}, 0, "DB    9E", 1},
      {{0xCC, 0x12, 0x34}, 0xFFFF, "JMP   1234", 0x10002},  // no wrap at 64 KB
      {{0x9D}, 0xFFFFFFFFu, "NOP", 0},
  };
  D.ExpectLines(cases);
}

// Every code of both pages: a line without trailing blanks, a length that matches the
// table, and the decoded count the instruction set has.
TEST_F(Cpu68HC08Lines, BothPagesFollowTheTable) {
  ASSERT_TRUE(D.Ok());
  int decoded = 0;
  std::set<std::string> mnemonics;
  for (unsigned i = 0; i < 512; ++i) {
    const std::vector<std::uint8_t> code = i < 256 ? std::vector<std::uint8_t>{std::uint8_t(i), 0xFF, 0xFF, 0xFF}
                                                   : std::vector<std::uint8_t>{0x9E, std::uint8_t(i), 0xFF, 0xFF};
    if (i == 0x9E) continue;
    unsigned next = 0;
    const std::string line = D.Line(code, 0x100, &next);
    ASSERT_FALSE(line.empty());
    EXPECT_NE(line.back(), ' ') << line;
    EXPECT_LE(line.size(), 6u + 10u) << line;
    const hc08::Form& f = hc08::kForms[i];
    if (hc08::Executed(f)) {
      ++decoded;
      EXPECT_EQ(next - 0x100, f.len) << line;
      EXPECT_EQ(line.substr(0, line.find(' ')), f.mnemonic);
      mnemonics.insert(f.mnemonic);
    } else {
      EXPECT_EQ(next - 0x100, 1u) << line;
      EXPECT_EQ(line, "DB    " + Hex(code[0], 2));
    }
  }
  EXPECT_EQ(decoded, 241 + 40);
  EXPECT_EQ(mnemonics.size(), 109u);
}

// ---------------------------------------------------------------- against shc08

// A line's mnemonic and its numbers in order: immediate values, addresses, bit numbers,
// branch targets (shc08 shows targets, this decoder displacements: turned into targets).
struct Shown {
  std::string Mnemonic;
  std::vector<unsigned> Numbers;
  unsigned Length = 0;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Shown& s) {
  o << s.Mnemonic << " [" << s.Length << "]";
  for (unsigned n : s.Numbers) o << " " << Hex(n, 4);
  return o;
}

bool Relative(hc08::Mode m) {
  using hc08::Mode;
  return m == Mode::Rel || m == Mode::BitDirRel || m == Mode::DirRel || m == Mode::ImmRel || m == Mode::Ix1pRel ||
         m == Mode::IxpRel || m == Mode::Sp1Rel;
}

Shown Ours(const std::string& line, unsigned address, unsigned next, const hc08::Form& f) {
  Shown s;
  s.Length = next - address;
  s.Mnemonic = line.substr(0, line.find(' '));
  const std::string ops = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' '));
  static const std::regex number("[0-9A-F]+");
  for (auto it = std::sregex_iterator(ops.begin(), ops.end(), number); it != std::sregex_iterator(); ++it)
    s.Numbers.push_back(unsigned(std::stoul(it->str(), nullptr, 16)));
  if (Relative(f.mode) && !s.Numbers.empty()) {
    const int d = int(s.Numbers.back());
    s.Numbers.back() = (next + unsigned(d >= 128 ? d - 256 : d)) & 0xFFFF;
  }
  return s;
}

// "0x1000  ? 00 12 34    brset  #0,*$12,$1037"
bool Theirs(const std::string& line, unsigned& address, Shown& s) {
  static const std::regex form(R"(^0x([0-9a-f]{4})  . ((?:[0-9a-f]{2} )+) *(\S+)\s*(.*?)\s*$)");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return false;
  address = unsigned(std::stoul(m[1].str(), nullptr, 16));
  s.Length = unsigned(m[2].str().size() / 3);
  s.Mnemonic = Upper(m[3].str());
  const std::string ops = m[4].str();
  static const std::regex number(R"(\$([0-9a-f]+)|#([0-9]+)(?=,))");
  for (auto it = std::sregex_iterator(ops.begin(), ops.end(), number); it != std::sregex_iterator(); ++it)
    s.Numbers.push_back(
        unsigned(std::stoul((*it)[1].matched ? (*it)[1].str() : (*it)[2].str(), nullptr, (*it)[1].matched ? 16 : 10)));
  return true;
}

TEST_F(Cpu68HC08Lines, BothPagesAgainstShc08) {
  ASSERT_TRUE(D.Ok());
  const std::string shc08 = FindProgram("shc08");
  if (shc08.empty()) GTEST_SKIP() << "shc08 not installed (package sdcc-ucsim)";

  // Every code at its own address with the operand bytes at both ends of their range.
  struct Placed {
    unsigned Index;
    std::vector<std::uint8_t> Code;
  };
  std::vector<Placed> placed;
  std::vector<std::uint8_t> image(0x10000, 0x9D);
  unsigned at = 0x1000;
  for (const std::array<std::uint8_t, 3>& ops :
       {std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}, std::array<std::uint8_t, 3>{0xFF, 0x80, 0x7F},
        std::array<std::uint8_t, 3>{0x00, 0x7F, 0x80}}) {
    for (unsigned i = 0; i < 512; ++i) {
      if (i == 0x9E) continue;
      std::vector<std::uint8_t> code = i < 256 ? std::vector<std::uint8_t>{std::uint8_t(i), ops[0], ops[1], ops[2]}
                                               : std::vector<std::uint8_t>{0x9E, std::uint8_t(i), ops[1], ops[2]};
      for (unsigned k = 0; k < 4; ++k) image[at + k] = code[k];
      placed.push_back({i, code});
      at += 4;
    }
  }
  ScratchFolder dir;
  std::string hex;
  for (unsigned base = 0x1000; base < at; base += 16) {
    unsigned sum = 16 + (base >> 8) + (base & 0xFF);
    hex += ":10" + Hex(base, 4) + "00";
    for (unsigned k = 0; k < 16; ++k) hex += Hex(image[base + k], 2), sum += image[base + k];
    hex += Hex((0x100 - (sum & 0xFF)) & 0xFF, 2) + "\n";
  }
  hex += ":00000001FF\n";
  std::ofstream(dir.File("code.ihx")) << hex;
  std::string commands = "file \"code.ihx\"\n";
  for (unsigned k = 0; k < placed.size(); ++k) {
    const std::string a = "0x" + Hex(0x1000 + 4 * k, 4);
    commands += "dc " + a + " " + a + "\n";
  }
  commands += "quit\n";
  std::ofstream(dir.File("dc.cmd")) << commands;
  ASSERT_EQ(RunProgram({shc08, "-b", "-C", "dc.cmd"}, dir.Path, dir.File("dc.out")), 0);

  std::map<unsigned, Shown> theirs;
  std::map<unsigned, std::string> theirsText;
  for (const std::string& line : Lines(dir.Read("dc.out"))) {
    unsigned address = 0;
    Shown s;
    if (Theirs(line, address, s)) theirs[address] = s, theirsText[address] = line;
  }
  ASSERT_EQ(theirs.size(), placed.size());

  // Codes this decoder shows as data although shc08 decodes them: DBNZ, CPHX and CLRH,
  // which this system's models leave out, and codes the CPU08 map leaves empty that shc08
  // decodes as instructions of later family members.
  const std::set<unsigned> dataHere = {0x3B, 0x4B, 0x5B, 0x6B,  0x7B,  0x65,  0x75,  0x8C,  0x16B, 0x32,
                                       0x3E, 0x82, 0x96, 0x1AE, 0x1BE, 0x1CE, 0x1F3, 0x1FE, 0x1FF};
  // Faults of shc08's listing, undone before comparing: AIS and AIX show their immediate
  // in signed decimal, BSR shows its displacement byte as a direct address, and MOV dd,X+ is
  // listed with three bytes instead of two.
  // The same codes under the names shc08 gives them.
  const std::map<std::string, std::string> aliases = {
      {"ASL", "LSL"}, {"ASLA", "LSLA"}, {"ASLX", "LSLX"}, {"BHS", "BCC"}, {"BLO", "BCS"}};
  std::set<unsigned> seenData;
  for (unsigned k = 0; k < placed.size(); ++k) {
    const unsigned address = 0x1000 + 4 * k;
    const Placed& p = placed[k];
    SCOPED_TRACE("code " + Hex(p.Code[0], 2) + " " + Hex(p.Code[1], 2));
    unsigned next = 0;
    const std::string line = D.Line(p.Code, address, &next);
    Shown other = theirs[address];
    if (auto a = aliases.find(other.Mnemonic); a != aliases.end()) other.Mnemonic = a->second;
    const hc08::Form& f = hc08::kForms[p.Index];
    if ((p.Index == 0xA7 || p.Index == 0xAF) && other.Numbers.empty()) {
      // shc08 shows the signed value: #-1 for FF.
      EXPECT_NE(theirsText[address].find("#" + std::to_string(int8_t(p.Code[1]))), std::string::npos)
          << theirsText[address];
      other.Numbers.push_back(p.Code[1]);
    }
    if (p.Index == 0xAD && other.Numbers.size() == 1 && other.Numbers[0] == p.Code[1])
      other.Numbers[0] = (next + unsigned(int8_t(p.Code[1]))) & 0xFFFF;
    if (p.Index == 0x5E && other.Length == 3) other.Length = 2;
    if (!hc08::Executed(f)) {
      EXPECT_EQ(next - address, 1u);
      if (other.Mnemonic == "UNKNOWN/INVALID") continue;
      EXPECT_TRUE(dataHere.count(p.Index)) << line << " / " << other;
      seenData.insert(p.Index);
      continue;
    }
    EXPECT_EQ(Ours(line, address, next, f), other) << line;
  }
  EXPECT_EQ(seenData, dataHere);
}

}  // namespace
