// Cpu17C4x(da): lines of chosen words, the layout of every word, and all 65 536 words
// against the outside disassembler gpdasm.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>

#include "harness.h"
#include "simulators/Cpu17C4x/forms17C4x.h"

namespace {

using namespace disasm::test;

class Cpu17C4xLines : public ::testing::Test {
 protected:
  Disassembler D{"Cpu17C4x(da).so", "Cpu17C4x"};
  std::string Word(unsigned w, unsigned address = 0, unsigned* next = nullptr) const {
    return D.Line({std::uint8_t(w), std::uint8_t(w >> 8)}, address, next);
  }
};

TEST_F(Cpu17C4xLines, ChosenWords) {
  ASSERT_TRUE(D.Ok());
  const struct {
    unsigned word;
    const char* line;
  } cases[] = {
      {0x0000, "NOP"},
      {0x0002, "RETURN"},
      {0x0003, "SLEEP"},
      {0x0004, "CLRWDT"},
      {0x0005, "RETFIE"},
      {0x0001, "DB     0001"},
      {0x0006, "DB     0006"},
      {0x00FF, "DB     00FF"},
      {0x0E1A, "ADDWF  0x1A, 0"},
      {0x0F1A, "ADDWF  0x1A, 1"},
      {0x2912, "CLRF   0x12, 1"},
      {0x2C00, "NEGW   0x00, 0"},
      {0x3110, "CPFSEQ 0x10"},  // a six-letter mnemonic gets exactly one blank
      {0x01FF, "MOVWF  0xFF"},
      {0x3A34, "BTG    0x34, 02"},
      {0x9FFF, "BTFSC  0xFF, 07"},
      {0x4312, "MOVPF  0x03, 0x12"},
      {0x6312, "MOVFP  0x03, 0x12"},  // the peripheral register first, as MOVPF
      {0x7F00, "MOVFP  0x1F, 0x00"},
      {0xA212, "TLRD   1, 0x12"},
      {0xA312, "TLRD   1, 0x12"},  // bit 8 is not shown
      {0xA512, "TLWT   0, 0x12"},
      {0xAA12, "TABLRD 1, 0, 0x12"},
      {0xA912, "TABLRD 0, 1, 0x12"},
      {0xAF34, "TABLWT 1, 1, 0x34"},
      {0xB0FF, "MOVLW  #FF"},
      {0xB600, "RETLW  #00"},
      {0xBC80, "MULLW  #80"},
      {0xB712, "LCALL  12"},
      {0xB8A5, "MOVLB  #05"},
      {0xB8F0, "MOVLB  #00"},
      {0xBAA5, "MOVLR  #0A"},
      {0xBBA5, "MOVLR  #0A"},
      {0xBA0F, "MOVLR  #00"},
      {0xE123, "CALL   0123"},
      {0xC000, "GOTO   0000"},
      {0xDFFF, "GOTO   1FFF"},
      {0xFFFF, "CALL   1FFF"},
      {0x3500, "DB     3500"},
      {0x37FF, "DB     37FF"},
      {0xB9AB, "DB     B9AB"},
      {0xBD00, "DB     BD00"},
      {0xBFFF, "DB     BFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Word(c.word), c.line) << Hex(c.word, 4);
}

TEST_F(Cpu17C4xLines, EveryWordIsOneLineOfOneWord) {
  ASSERT_TRUE(D.Ok());
  int data = 0;
  for (unsigned w = 0; w < 0x10000; ++w) {
    unsigned next = 0;
    const std::string line = Word(w, 0x1234, &next);
    ASSERT_EQ(next, 0x1235u) << Hex(w, 4);
    ASSERT_FALSE(line.empty()) << Hex(w, 4);
    ASSERT_LE(line.size(), 17u) << Hex(w, 4);
    if (line.rfind("DB", 0) == 0) {
      ++data;
      EXPECT_EQ(line, "DB     " + Hex(w, 4));
    }
  }
  EXPECT_EQ(data, 2043);
}

// ---------------------------------------------------------------- against gpdasm

// A line of either side as its lower-case mnemonic and its operands as numbers: ours are
// hexadecimal whatever their prefix ("0x", "#" or none), gpdasm's carry "0x"; our "DB"
// is gpdasm's "dw".
struct Normal {
  std::string mnemonic;
  std::vector<unsigned> operands;
  bool operator==(const Normal&) const = default;
};

Normal Normalise(const std::string& line) {
  Normal n;
  std::size_t at = line.find(' ');
  n.mnemonic = line.substr(0, at);
  for (char& c : n.mnemonic) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (n.mnemonic == "db") n.mnemonic = "dw";
  while (at != std::string::npos && at < line.size()) {
    at = line.find_first_not_of(" ,#", at);
    if (at == std::string::npos) break;
    std::size_t end = line.find(',', at);
    std::string op = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!op.empty() && op.back() == ' ') op.pop_back();
    if (op.rfind("0x", 0) == 0) op = op.substr(2);
    n.operands.push_back(unsigned(std::stoul(op, nullptr, 16)));
    at = end;
  }
  return n;
}

std::string Text(const Normal& n) {
  std::string s = n.mnemonic;
  for (unsigned v : n.operands) s += " " + Hex(v, 4);
  return s;
}

TEST(Cpu17C4xOracle, AllWordsAgreeWithGpdasm) {
  const std::string gpdasm = FindProgram("gpdasm");
  if (gpdasm.empty()) GTEST_SKIP() << "gpdasm is not installed (Debian package gputils)";
  Disassembler d("Cpu17C4x(da).so", "Cpu17C4x");
  ASSERT_TRUE(d.Ok());
  // Word w at word address w: an Intel HEX image of 128 KB, byte addresses with
  // extended linear address records.
  ScratchFolder dir;
  {
    std::string hex;
    char line[80];
    for (unsigned at = 0; at < 0x20000; at += 16) {
      if ((at & 0xFFFF) == 0) {
        const unsigned hi = at >> 16;
        std::snprintf(line, sizeof line, ":02000004%04X%02X\n", hi, (0x100 - ((2 + 4 + hi) & 0xFF)) & 0xFF);
        hex += line;
      }
      unsigned sum = 16 + ((at >> 8) & 0xFF) + (at & 0xFF);
      std::snprintf(line, sizeof line, ":10%04X00", at & 0xFFFF);
      hex += line;
      for (unsigned i = 0; i < 16; ++i) {
        const unsigned w = (at + i) / 2;
        const unsigned b = ((at + i) & 1) ? w >> 8 : w & 0xFF;
        sum += b;
        hex += Hex(b, 2);
      }
      hex += Hex((0x100 - (sum & 0xFF)) & 0xFF, 2) + "\n";
    }
    hex += ":00000001FF\n";
    std::ofstream(dir.File("all.hex")) << hex;
  }
  ASSERT_EQ(RunProgram({gpdasm, "-p", "p17c44", "all.hex"}, dir.Path, dir.File("all.txt")), 0);
  const std::regex row(R"(^([0-9a-f]{6}):\s+([0-9a-f]{4})\s+(.*)$)");
  std::vector<std::string> theirs(0x10000);
  for (const std::string& l : Lines(dir.Read("all.txt"))) {
    std::smatch m;
    if (!std::regex_match(l, m, row)) continue;
    const unsigned address = unsigned(std::stoul(m[1], nullptr, 16));
    if (address < 0x10000) theirs[address] = m[3];
  }
  int compared = 0, differences = 0;
  for (unsigned w = 0; w < 0x10000; ++w) {
    // gpdasm shows the configuration area (word addresses FE00-FE0F) as data whatever it
    // holds: those words are compared elsewhere in the image only.
    if (w >= 0xFE00 && w <= 0xFE0F) continue;
    ASSERT_FALSE(theirs[w].empty()) << "gpdasm has no line for " << Hex(w, 4);
    Normal ours = Normalise(d.Line({std::uint8_t(w), std::uint8_t(w >> 8)}, w));
    // MOVFP: we show the peripheral register first, gpdasm the file register.
    if (ours.mnemonic == "movfp" && ours.operands.size() == 2) std::swap(ours.operands[0], ours.operands[1]);
    const Normal other = Normalise(theirs[w]);
    ++compared;
    if (!(ours == other) && ++differences <= 20)
      ADD_FAILURE() << Hex(w, 4) << ": ours " << Text(ours) << ", gpdasm " << Text(other);
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(compared, 0x10000 - 16);
}

}  // namespace
