// The AVR decoder of Cpu2313(da) and CpuDazaze(da): chosen words, its table, and all
// 65 536 words against avr-objdump.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "disasm/avr/avr_da.h"
#include "harness.h"

namespace {

using namespace disasm::test;

std::vector<std::uint8_t> Words(std::initializer_list<unsigned> words) {
  std::vector<std::uint8_t> bytes;
  for (unsigned w : words) bytes.insert(bytes.end(), {std::uint8_t(w), std::uint8_t(w >> 8)});
  return bytes;
}

TEST(AvrDecoder, ChosenWords) {
  Disassembler a{"Cpu2313(da).so", "Cpu2313"}, b{"CpuDazaze(da).so", "CpuDazaze"};
  ASSERT_TRUE(a.Ok());
  ASSERT_TRUE(b.Ok());
  struct Case {
    std::initializer_list<unsigned> Code;
    const char* Line;
    unsigned Advance;
  } cases[] = {
      {{0x0000}, "NOP", 1},
      {{0x0001}, "DB    0001", 1},
      {{0x03FF}, "DB    03FF", 1},
      {{0x2711}, "EOR   r17, r17", 1},
      {{0x0FFF}, "ADD   r31, r31", 1},
      {{0x9510}, "COM   r17", 1},
      {{0xEF0F}, "LDI   r16, FF", 1},
      {{0xF001}, "BREQ  +0", 1},
      {{0xF3F8}, "BRCS  -1", 1},
      {{0xF7FF}, "BRID  -1", 1},
      {{0xF1F8}, "BRCS  +63", 1},
      {{0xF200}, "BRCS  -64", 1},
      {{0xC7FF}, "RJMP  +2047", 1},
      {{0xC800}, "RJMP  -2048", 1},
      {{0xDFFF}, "RCALL -1", 1},
      {{0x9000, 0x1234}, "LDS   r0, $1234", 2},
      {{0x9200, 0x1234}, "STS   $1234, r0", 2},
      {{0x93F0, 0xFFFF}, "STS   $FFFF, r31", 2},
      {{0xB60F}, "IN    r0, $3F", 1},
      {{0xBFFF}, "OUT   $3F, r31", 1},
      {{0x9BFF}, "SBIS  $1F, 07", 1},
      {{0x9800}, "CBI   $00, 00", 1},
      {{0x97C1}, "SBIW  r24, 31", 1},
      {{0x96FF}, "ADIW  r30, 3F", 1},
      {{0x8C00}, "LDD   r0, Z+18", 1},
      {{0xAC0F}, "LDD   r0, Y+3F", 1},
      {{0x8E07}, "STD   Z+1F, r0", 1},
      {{0x8008}, "LDD   r0, Y+00", 1},
      {{0x8200}, "STD   Z+00, r0", 1},
      {{0x900C}, "LD    r0, X", 1},
      {{0x920A}, "ST    -Y, r0", 1},
      {{0x9001}, "LD    r0, Z+", 1},
      {{0x93FF}, "PUSH  r31", 1},
      {{0x900F}, "POP   r0", 1},
      {{0x940C, 0x1234}, "DB    940C", 1},  // JMP is not decoded: its second word follows as its own line
      {{0x9DFF}, "MUL   r31, r15", 1},
      {{0x9598}, "SLEEP", 1},
      {{0x95D8}, "LPM", 1},
      {{0x95E8}, "DB    95E8", 1},
      {{0x9408}, "SEC", 1},
      {{0x94F8}, "CLI", 1},
      {{0x9419}, "IJMP", 1},
      {{0x9519}, "ICALL", 1},
      {{0x9568}, "RET", 1},
      {{0x9578}, "RETI", 1},
      {{0xF80F}, "BLD   r0, 07", 1},  // bit 3 is not looked at
      {{0xFFFF}, "SBRS  r31, 07", 1},
      {{0x0100}, "DB    0100", 1},  // MOVW
      {{0x9004}, "DB    9004", 1},  // LPM Rd, Z
  };
  for (const Case& c : cases) {
    for (const Disassembler* d : {&a, &b}) {
      unsigned next = 0;
      EXPECT_EQ(d->Line(Words(c.Code), 0x200, &next), c.Line);
      EXPECT_EQ(next, 0x200 + c.Advance) << c.Line;
    }
  }
  // Addresses count words and run on in 32 bits.
  unsigned next = 0;
  a.Line(Words({0x9000, 0}), 0xFFFFFFFF, &next);
  EXPECT_EQ(next, 1u);
}

TEST(AvrDecoder, TableOfTheSimulatorFitsTheDecoder) {
  const auto& t = disasm::avr::Table;
  EXPECT_EQ(t.Overlaps, 0u) << "two forms claim one word";
  unsigned undefined = 0;
  for (unsigned w = 0; w < 65536; ++w) undefined += t.Ops[w] == disasm::avr::Op::Unknown;
  EXPECT_EQ(undefined, 1665u);
  // The undefined groups the decoder shows as data.
  for (unsigned w = 1; w < 0x400; ++w) EXPECT_EQ(t.Ops[w], disasm::avr::Op::Unknown) << w;
  for (unsigned high : {0x90u, 0x91u, 0x92u, 0x93u})
    for (unsigned low : {3u, 4u, 5u, 6u, 7u, 8u, 0xBu})
      for (unsigned mid = 0; mid < 16; ++mid)
        EXPECT_EQ(t.Ops[high << 8 | mid << 4 | low], disasm::avr::Op::Unknown)
            << std::hex << (high << 8 | mid << 4 | low);
  for (unsigned high : {0x94u, 0x95u})
    for (unsigned low : {4u, 0xBu, 0xCu, 0xDu, 0xEu, 0xFu})
      for (unsigned mid = 0; mid < 16; ++mid) EXPECT_EQ(t.Ops[high << 8 | mid << 4 | low], disasm::avr::Op::Unknown);
  EXPECT_EQ(t.Ops[0x95E8], disasm::avr::Op::Unknown);
  EXPECT_EQ(t.Ops[0x95F8], disasm::avr::Op::Unknown);
}

// ---------------------------------------------------------------- against avr-objdump

// avr-objdump writes numbers in hexadecimal ("0x3f") or decimal, displacements of LDD and
// STD in decimal, relative jumps as byte offsets (".-2"), and ".word" for words it does
// not know. The comparison brings its lines into this system's forms: I/O addresses
// "$" and two digits, data addresses "$" and four, other numbers two digits, jumps the
// signed offset in words, LD and ST through Y or Z without displacement as LDD and STD
// with "00". Deliberate differences of this decoder, each accepted only for its words:
// - JMP, CALL, MOVW, MULS, MULSU, the FMUL forms, LPM and ELPM with a register, SPM and
//   the other instructions of larger cores are shown as one word of data;
// - ELPM, EIJMP, EICALL and BREAK show as LPM, IJMP, ICALL and SLEEP (the bits that set
//   them apart are not looked at);
// - words that differ from an instruction only in bits the decoder does not look at
//   (bit 3 of BLD, BST, SBRC, SBRS; bits 7-4 of IJMP, ICALL; bits 6-5 of RET, RETI;
//   bit 4 of SLEEP, WDR, LPM) show as that instruction, where avr-objdump writes ".word".
struct ObjdumpLine {
  unsigned Address = 0;
  unsigned Bytes = 0;
  std::string Mnemonic;
  std::vector<std::string> Operands;
};

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::stringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool ParseObjdump(const std::string& text, ObjdumpLine& l) {
  const std::vector<std::string> f = Split(text, '\t');
  if (f.size() < 3 || f[0].empty() || f[0].back() != ':') return false;
  l.Address = unsigned(std::stoul(Trim(f[0].substr(0, f[0].size() - 1)), nullptr, 16));
  l.Bytes = unsigned(Split(Trim(f[1]), ' ').size());
  l.Mnemonic = Upper(Trim(f[2]));
  l.Operands.clear();
  if (f.size() > 3 && !Trim(f[3]).empty() && Trim(f[3])[0] != ';') {
    for (const std::string& o : Split(f[3], ',')) l.Operands.push_back(Trim(o));
  }
  return true;
}

unsigned Number(const std::string& s) {
  return unsigned(s.rfind("0x", 0) == 0 ? std::stoul(s.substr(2), nullptr, 16) : std::stoul(s, nullptr, 10));
}

// The objdump line as this system's line, or "" when it is a word this decoder shows as
// data on purpose.
std::string Normalise(ObjdumpLine l) {
  static const std::set<std::string> dataHere = {"JMP", "CALL", "MOVW", "MULS", "MULSU", "FMUL", "FMULS", "FMULSU",
                                                 "SPM", "ESPM", "DES",  "XCH",  "LAS",   "LAC",  "LAT"};
  static const std::map<std::string, std::string> renamed = {
      {"ELPM", "LPM"}, {"EIJMP", "IJMP"}, {"EICALL", "ICALL"}, {"BREAK", "SLEEP"}};
  std::string m = l.Mnemonic;
  if (m == ".WORD") return "DB    " + Hex(Number(l.Operands.at(0)), 4);
  if (dataHere.count(m) || ((m == "LPM" || m == "ELPM") && !l.Operands.empty())) return "";
  if (renamed.count(m)) m = renamed.at(m);
  if ((m == "LD" || m == "ST") && l.Operands.size() == 2) {
    std::string& p = l.Operands[m == "LD" ? 1 : 0];
    if (p == "Y" || p == "Z") {
      p += "+0";
      m += "D";
    }
  }
  const bool io = m == "IN" || m == "OUT" || m == "CBI" || m == "SBI" || m == "SBIC" || m == "SBIS";
  bool firstNumber = true;
  std::string operands;
  for (const std::string& o : l.Operands) {
    std::string t;
    if (o[0] == 'r' || o == "X" || o == "X+" || o == "-X" || o == "Y+" || o == "-Y" || o == "Z+" || o == "-Z") {
      t = o;
    } else if ((o[0] == 'Y' || o[0] == 'Z') && o.size() > 2 && o[1] == '+') {
      t = o.substr(0, 2) + Hex(Number(o.substr(2)), 2);
    } else if (o[0] == '.') {
      const int bytes = std::stoi(o.substr(1));
      t = (bytes < 0 ? "-" : "+") + std::to_string(std::abs(bytes) / 2);
    } else if (m == "LDS" || m == "STS") {
      t = "$" + Hex(Number(o), 4);
    } else {
      t = (io && firstNumber ? "$" : "") + Hex(Number(o), 2);
      firstNumber = false;
    }
    operands += (operands.empty() ? "" : ", ") + t;
  }
  if (operands.empty()) return m;
  m.resize(std::max<std::size_t>(m.size(), 6), ' ');
  return m + operands;
}

// Clears the bits the decoder does not look at (see above).
unsigned Canonical(unsigned w) {
  if ((w & 0xF800) == 0xF800) return w & ~8u;                   // BLD BST SBRC SBRS
  if ((w & 0xFE0F) == 0x9409) return w & 0xFF0F;                // IJMP ICALL
  if ((w & 0xFF8F) == 0x9508) return w & 0xFF9F;                // RET RETI
  if ((w & 0xFF0F) == 0x9508 && (w & 0x80)) return w & ~0x10u;  // SLEEP WDR LPM
  return w;
}

TEST(AvrOracle, AllWordsAgreeWithObjdump) {
  const std::string objdump = FindProgram("avr-objdump");
  if (objdump.empty()) GTEST_SKIP() << "avr-objdump is not installed (Debian package binutils-avr)";
  Disassembler D{"CpuDazaze(da).so", "CpuDazaze"};
  ASSERT_TRUE(D.Ok());
  ScratchFolder dir;

  // Each word in a slot of two: the second is the data address of LDS and STS and, for the
  // other words, an instruction of one word of its own that brings avr-objdump back in step.
  std::vector<std::uint8_t> code;
  code.reserve(4 * 65536);
  for (unsigned w = 0; w < 65536; ++w) {
    unsigned k = (w * 0x9E37u + 0x1357u) & 0xFFFF;
    while ((k & 0xFC0F) == 0x9000 || (k & 0xFE0C) == 0x940C) k = (k + 0x0101) & 0xFFFF;  // LDS STS JMP CALL
    code.insert(code.end(), {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(k), std::uint8_t(k >> 8)});
  }
  dir.Write("all.bin", code);
  ASSERT_EQ(RunProgram({objdump, "-z", "-b", "binary", "-m", "avr", "-D", "all.bin"}, dir.Path, dir.File("all.txt")),
            0);

  std::vector<std::string> theirs(65536);
  std::vector<unsigned> theirBytes(65536, 0);
  ObjdumpLine l;
  for (const std::string& text : Lines(dir.Read("all.txt"))) {
    if (!ParseObjdump(text, l) || l.Address % 4 != 0) continue;
    theirs[l.Address / 4] = Normalise(l);
    theirBytes[l.Address / 4] = l.Bytes;
  }

  unsigned compared = 0, dataOnPurpose = 0, ignoredBits = 0, differences = 0;
  auto differ = [&](unsigned w, const std::string& ours, const std::string& theirs) {
    if (++differences <= 20) ADD_FAILURE() << Hex(w, 4) << ": ours \"" << ours << "\", avr-objdump " << theirs;
  };
  for (unsigned w = 0; w < 65536; ++w) {
    ASSERT_NE(theirBytes[w], 0u) << "avr-objdump has no line for " << Hex(w, 4);
    unsigned next = 0;
    const std::string ours =
        D.Line(std::vector<std::uint8_t>(code.begin() + 4 * w, code.begin() + 4 * w + 4), 0x100, &next);
    const std::string& expected = theirs[w];
    if (expected.empty()) {  // an instruction this decoder shows as data
      if (ours != "DB    " + Hex(w, 4) || next != 0x101) differ(w, ours, "an instruction shown as data");
      ++dataOnPurpose;
    } else if (expected.rfind("DB ", 0) == 0 && ours.rfind("DB ", 0) != 0) {
      // avr-objdump knows no such word: it must be an instruction with bits not looked at.
      const unsigned c = Canonical(w);
      if (c == w || ours != theirs[c]) differ(w, ours, "\"" + expected + "\" (read as " + Hex(c, 4) + ")");
      ++ignoredBits;
    } else {
      if (ours != expected) differ(w, ours, "\"" + expected + "\"");
      if (next - 0x100 != theirBytes[w] / 2) differ(w, ours, std::to_string(theirBytes[w]) + " bytes long");
      ++compared;
    }
  }
  EXPECT_EQ(differences, 0u);
  EXPECT_EQ(compared + dataOnPurpose + ignoredBits, 65536u);
  std::cout << "compared " << compared << ", shown as data on purpose " << dataOnPurpose << ", bits not looked at "
            << ignoredBits << "\n";
}

}  // namespace
