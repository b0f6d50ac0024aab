// Cpu8086(da): chosen lines, what is left as data, and every covered key against the
// outside disassemblers (lengths against ndisasm, text against objdump).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <regex>

#include "harness.h"
#include "simulators/Cpu8086/forms8086.h"

namespace {

using namespace disasm::test;

class Cpu8086Lines : public ::testing::Test {
 protected:
  Disassembler D{"Cpu8086(da).so", "Cpu8086"};
};

TEST_F(Cpu8086Lines, ChosenInstructions) {
  ASSERT_TRUE(D.Ok());
  EXPECT_EQ(D.Data->InstrMaxBytes, 6);
  const struct {
    std::vector<std::uint8_t> code;
    const char* line;
    unsigned length;
  } cases[] = {
      {{0x8B, 0xC3}, "movw  AX, BX", 2},
      {{0x89, 0x46, 0xFE}, "movw  [BP + FFFE], AX", 3},
      {{0xC7, 0x06, 0x00, 0x02, 0x05, 0x00}, "movw  [0200], 0005", 6},
      {{0xB8, 0x34, 0x12}, "movw  AX, 1234", 3},
      {{0xB3, 0x7F}, "movb  BL, 7F", 2},
      {{0xA1, 0x00, 0x02}, "movw  AX, [0200]", 3},
      {{0xA3, 0x00, 0x02}, "movw  [0200], AX", 3},
      {{0xA2, 0x00, 0x02}, "movb  [0200], AL", 3},
      {{0x83, 0xC0, 0xFE}, "addw  AX, FFFE", 3},
      {{0x83, 0xC0, 0x05}, "addw  AX, 0005", 3},
      {{0x81, 0x87, 0x34, 0x12, 0x78, 0x56}, "addw  [BX + 1234], 5678", 6},
      {{0x80, 0xC0, 0x05}, "addb  AL, 05", 3},
      {{0x05, 0x34, 0x12}, "addw  AX, 1234", 3},
      {{0x02, 0x00}, "addb  AL, [BX + SI]", 2},
      {{0x00, 0x41, 0x80}, "addb  [BX + DI + FF80], AL", 3},
      {{0x8D, 0x4E, 0x04}, "lea   CX, [BP + 0004]", 3},
      {{0x74, 0x05}, "je    0107", 2},
      {{0xE2, 0xFE}, "loop  0100", 2},
      {{0xE0, 0xFE}, "loopnz0100", 2},
      {{0xE8, 0xFD, 0xFF}, "call  0100", 3},
      {{0xE9, 0x00, 0xFF}, "jmp   0003", 3},  // the target wraps within 64 KB
      {{0xFF, 0x16, 0x00, 0x02}, "call  [0200]", 4},
      {{0xFF, 0x26, 0x00, 0x02}, "jmp   [0200]", 4},
      {{0xFF, 0xE0}, "jmp   AX", 2},
      {{0x8F, 0x06, 0x00, 0x02}, "pop   [0200]", 4},
      {{0xFF, 0x37}, "push  [BX]", 2},
      {{0x53}, "push  BX", 1},
      {{0x47}, "incw  DI", 1},
      {{0xFE, 0xC4}, "incb  AH", 2},
      {{0x87, 0xD9}, "xchgw CX, BX", 2},
      {{0x93}, "xchgw AX, BX", 1},
      {{0xF6, 0x07, 0x80}, "testb [BX], 80", 3},
      {{0xF7, 0xE3}, "mulw  BX", 2},
      {{0xD1, 0xE0}, "shlw  AX", 2},
      {{0xD3, 0xE0}, "shlcw AX", 2},
      {{0xD0, 0xF0}, "salb  AL", 2},
      {{0xD2, 0xF8}, "sarcb AL", 2},
      {{0xEC}, "inb   DX", 1},
      {{0xEF}, "outw  DX", 1},
      {{0xE4, 0x60}, "inb   60", 2},
      {{0xCD, 0x21}, "int   21", 2},
      {{0xC2, 0x04, 0x00}, "retn  0004", 3},
      {{0xC3}, "ret   ", 1},
      {{0x90}, "xchgw AX, AX", 1},
      {{0x0F}, "db    0F", 1},
      {{0xF3}, "db    F3", 1},
  };
  for (const auto& c : cases) {
    unsigned next = 0;
    EXPECT_EQ(D.Line(c.code, 0x100, &next), c.line) << Hex(c.code[0], 2);
    EXPECT_EQ(next, 0x100 + c.length) << c.line;
  }
}

// The keys no form covers are data bytes of length 1, whatever follows them.
TEST_F(Cpu8086Lines, UncoveredKeysAreDataBytes) {
  ASSERT_TRUE(D.Ok());
  const std::uint8_t firsts[] = {0x06, 0x07, 0x0E, 0x0F, 0x16, 0x1F, 0x26, 0x2E, 0x36, 0x3E, 0x27, 0x2F,
                                 0x3F, 0x60, 0x6F, 0x8C, 0x8E, 0x9A, 0x9B, 0xA4, 0xA7, 0xAA, 0xAF, 0xC0,
                                 0xC1, 0xC4, 0xC5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCE, 0xCF, 0xD4, 0xD5,
                                 0xD6, 0xD8, 0xDF, 0xEA, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4};
  for (std::uint8_t first : firsts)
    for (unsigned second : {0x00u, 0xC0u, 0xFFu}) {
      unsigned next = 0;
      EXPECT_EQ(D.Line({first, std::uint8_t(second)}, 0x200, &next), "db    " + Hex(first, 2));
      EXPECT_EQ(next, 0x201u);
    }
  // Reg fields the groups leave unused.
  const struct {
    std::uint8_t first;
    std::vector<unsigned> regs;
    // clang-format off
  } groups[] = {{0x82, {1, 4, 6}}, {0x83, {1, 4, 6}}, {0x8F, {1, 2, 3, 4, 5, 6, 7}}, {0xC6, {1, 7}},
                {0xC7, {1, 2, 3, 4, 5, 6, 7}}, {0xF6, {1}}, {0xF7, {1}}, {0xFE, {2, 3, 4, 5, 6, 7}},
                // clang-format on
                {0xFF, {3, 5, 7}}};
  for (const auto& g : groups)
    for (unsigned reg : g.regs) {
      unsigned next = 0;
      EXPECT_EQ(D.Line({g.first, std::uint8_t(0xC0 | reg << 3)}, 0, &next), "db    " + Hex(g.first, 2)) << reg;
      EXPECT_EQ(next, 1u);
    }
}

// A second library built while the first is alive gives the same lines.
TEST_F(Cpu8086Lines, TablesRebuiltAlike) {
  ASSERT_TRUE(D.Ok());
  const std::string before = D.Line({0xD0, 0xF0}, 0);
  Disassembler again{"Cpu8086(da).so", "Cpu8086"};
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(again.Line({0xD0, 0xF0}, 0), before);
  EXPECT_EQ(D.Line({0x0F}, 0), "db    0F");
}

// ---------------------------------------------------------------- against outside tools

// Every key a form covers, each in a 16-byte slot padded with NOPs so the outside tools
// are in step again at every slot; the bytes after the key are fixed.
struct CoveredKeys {
  std::vector<unsigned> Keys;
  std::vector<std::uint8_t> Image;
  CoveredKeys() {
    std::vector<bool> covered(65536);
    for (const cpu8086::PatternRow& row : cpu8086::PatternTable)
      cpu8086::ForEachKey(row, [&](unsigned key, bool, bool) { covered[key] = true; });
    for (unsigned key = 0; key < 65536; ++key) {
      if (!covered[key]) continue;
      Keys.push_back(key);
      // clang-format off
      const std::uint8_t slot[16] = {std::uint8_t(key), std::uint8_t(key >> 8), 0x12, 0x34, 0x56, 0x78, 0x90, 0x90,
                                     0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
      // clang-format on
      Image.insert(Image.end(), slot, slot + 16);
    }
  }
  const std::uint8_t* Slot(std::size_t i) const { return Image.data() + i * 16; }
};

// Forms ndisasm and objdump leave undecoded: 82h (the byte alias of 80h), D0h-D3h with reg
// field 6 (an alias of SHL that ndisasm does not know) and LEA with a register operand.
bool UnknownToNdisasm(const std::uint8_t* b) {
  const unsigned reg = (b[1] >> 3) & 7;
  return b[0] == 0x82 || ((b[0] & 0xFC) == 0xD0 && reg == 6) || (b[0] == 0x8D && (b[1] >> 6) == 3);
}

TEST_F(Cpu8086Lines, LengthsAgreeWithNdisasm) {
  ASSERT_TRUE(D.Ok());
  const std::string ndisasm = FindProgram("ndisasm");
  if (ndisasm.empty()) GTEST_SKIP() << "ndisasm is not installed (Debian package nasm)";
  const CoveredKeys all;
  ScratchFolder dir;
  dir.Write("all.bin", all.Image);
  ASSERT_EQ(RunProgram({ndisasm, "-b", "16", "all.bin"}, dir.Path, dir.File("all.txt")), 0);
  std::map<unsigned long, unsigned> theirs;  // slot start -> length
  for (const std::string& line : Lines(dir.Read("all.txt"))) {
    std::istringstream fields(line);
    std::string offset, hex;
    fields >> offset >> hex;
    if (offset.empty() || offset[0] == '-') continue;
    const unsigned long at = std::stoul(offset, nullptr, 16);
    if (at % 16 == 0) theirs[at] = unsigned(hex.size() / 2);
  }
  std::size_t mismatches = 0, compared = 0;
  for (std::size_t i = 0; i < all.Keys.size(); ++i) {
    const std::uint8_t* b = all.Slot(i);
    if (UnknownToNdisasm(b)) continue;
    unsigned next = unsigned(i * 16) & 0xFFFF;
    const unsigned start = next;
    D.Data->DisAssembler->Disassemble(0, &next, b);
    const unsigned mine = next - start;
    ++compared;
    const auto found = theirs.find(i * 16);
    ASSERT_NE(found, theirs.end()) << "ndisasm has no line for " << Hex(all.Keys[i], 4);
    if (mine != found->second && ++mismatches <= 10)
      ADD_FAILURE() << "key " << Hex(all.Keys[i], 4) << ": length " << mine << ", ndisasm " << found->second;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(compared, all.Keys.size() - (5u * 32 + 4 * 32 + 64));
}

// Both texts are brought to one form: lower case, no blanks, numbers as "0x" and their
// value (memory displacements modulo 64 KB, so objdump's "-0x2" is our FFFE), no size
// words ("BYTE PTR"), direct addresses in brackets, the two operands of an exchange in
// order. Our mnemonics lose their size letter; the count of a shift becomes an operand
// ("shlcw AX" is "shl ax,cl", "shlw AX" is "shl ax,1"); IN and OUT get the accumulator
// objdump shows; the names of the conditions are objdump's (jng is jle, loopz loope...);
// retn is ret, the byte 90 (our xchgw AX, AX) is nop; XLAT's implied operand is dropped.
std::string NumbersToValues(const std::string& text, const std::regex& number, int base) {
  std::string out;
  std::sregex_iterator it(text.begin(), text.end(), number), end;
  std::size_t last = 0;
  for (; it != end; ++it) {
    const std::smatch& m = *it;
    out += text.substr(last, std::size_t(m.position(2)) - last);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%lx", std::stoul(m.str(2), nullptr, base));
    out += buffer;
    last = std::size_t(m.position(2) + m.length(2));
  }
  return out + text.substr(last);
}

std::string JoinOperands(const std::string& mnemonic, std::vector<std::string> ops) {
  if (mnemonic == "xchg" && ops.size() == 2) std::sort(ops.begin(), ops.end());
  std::string s = mnemonic;
  for (std::size_t i = 0; i < ops.size(); ++i) s += (i ? "," : " ") + ops[i];
  return s;
}

std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> ops;
  std::string op;
  for (char c : text) {
    if (c == ',') {
      ops.push_back(op);
      op.clear();
    } else if (c != ' ') {
      op += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!op.empty()) ops.push_back(op);
  return ops;
}

std::string OursCanonical(const std::string& line) {
  static const std::regex number("(^|[^A-Z0-9])([0-9A-F]+)(?=$|[^A-Z0-9])");
  const std::size_t space = line.find(' ');
  std::string m = line.substr(0, std::min(space, std::size_t(6)));
  while (!m.empty() && m.back() == ' ') m.pop_back();
  const std::string rest = line.size() > 6 ? line.substr(6) : "";
  std::vector<std::string> ops = SplitOperands(NumbersToValues(rest, number, 16));
  static const std::map<std::string, std::string> renamed = {{"retn", "ret"},     {"jng", "jle"}, {"jna", "jbe"},
                                                             {"jnl", "jge"},      {"jnb", "jae"}, {"loopz", "loope"},
                                                             {"loopnz", "loopne"}};
  static const char* const shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};
  static const char* const sized[] = {"mov", "xchg", "add", "adc",  "sub", "sbb",  "cmp", "and", "test", "or", "xor",
                                      "inc", "dec",  "mul", "imul", "div", "idiv", "neg", "not", "in",   "out"};
  if (auto r = renamed.find(m); r != renamed.end()) return JoinOperands(r->second, ops);
  if (m.size() >= 3 && (m.back() == 'b' || m.back() == 'w')) {
    const bool wide = m.back() == 'w';
    const std::string base = m.substr(0, m.size() - 1);
    for (const char* s : shifts) {
      // D0-D3 with reg field 6 shift left as 4 does; objdump names both shl.
      const std::string name = std::string(s) == "sal" ? "shl" : s;
      // clang-format off
      if (base == s) ops.push_back("0x1");
      else if (base == std::string(s) + "c") ops.push_back("cl");
      else continue;
      // clang-format on
      return JoinOperands(name, ops);
    }
    for (const char* s : sized)
      if (base == s) {
        const std::string acc = wide ? "ax" : "al";
        if (base == "in") ops.insert(ops.begin(), acc);
        if (base == "out") ops.push_back(acc);
        return JoinOperands(base, ops);
      }
  }
  return JoinOperands(m, ops);
}

std::string TheirsCanonical(std::string text) {
  static const std::regex sizes("(BYTE|WORD) PTR ");
  static const std::regex direct("ds:0x([0-9a-f]+)");
  static const std::regex negative("-0x([0-9a-f]+)\\]");
  static const std::regex number("(^|[^a-z0-9])(0x[0-9a-f]+|[0-9]+)(?=$|[^a-z0-9])");
  text = std::regex_replace(text, sizes, "");
  text = std::regex_replace(text, direct, "[0x$1]");
  std::smatch m;
  while (std::regex_search(text, m, negative)) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "+0x%lx]", (0x10000 - std::stoul(m.str(1), nullptr, 16)) & 0xFFFF);
    text = m.prefix().str() + buffer + m.suffix().str();
  }
  const std::size_t space = text.find(' ');
  const std::string mnemonic = text.substr(0, space);
  std::string rest = space == std::string::npos ? "" : text.substr(space);
  std::string values;
  // Numbers to "0x" and their value (stoul with base 0 reads both forms).
  {
    std::sregex_iterator it(rest.begin(), rest.end(), number), end;
    std::size_t last = 0;
    for (; it != end; ++it) {
      values += rest.substr(last, std::size_t(it->position(2)) - last);
      unsigned long v = std::stoul(it->str(2), nullptr, 0);
      // Relative targets count from the start of the file; ours wrap within 64 KB.
      if (mnemonic[0] == 'j' || mnemonic.rfind("loop", 0) == 0 || mnemonic == "call") v &= 0xFFFF;
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "0x%lx", v);
      values += buffer;
      last = std::size_t(it->position(2) + it->length(2));
    }
    values += rest.substr(last);
  }
  if (mnemonic == "xlat") return "xlat";
  return JoinOperands(mnemonic, SplitOperands(values));
}

TEST_F(Cpu8086Lines, TextAgreesWithObjdump) {
  ASSERT_TRUE(D.Ok());
  const std::string objdump = FindProgram("objdump");
  if (objdump.empty()) GTEST_SKIP() << "objdump is not installed (Debian package binutils)";
  const CoveredKeys all;
  ScratchFolder dir;
  dir.Write("all.bin", all.Image);
  ASSERT_EQ(RunProgram({objdump, "-D", "-b", "binary", "-m", "i8086", "-M", "intel", "--no-show-raw-insn", "all.bin"},
                       dir.Path, dir.File("all.txt")),
            0);
  std::map<unsigned long, std::string> theirs;
  static const std::regex row("^ *([0-9a-f]+):\\t(.*)$");
  for (const std::string& line : Lines(dir.Read("all.txt"))) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    const unsigned long at = std::stoul(m.str(1), nullptr, 16);
    if (at % 16 == 0) theirs[at] = m.str(2);
  }
  std::size_t mismatches = 0, compared = 0, lea = 0;
  for (std::size_t i = 0; i < all.Keys.size(); ++i) {
    const std::uint8_t* b = all.Slot(i);
    const auto found = theirs.find(i * 16);
    ASSERT_NE(found, theirs.end()) << "objdump has no line for " << Hex(all.Keys[i], 4);
    // LEA of a register is no instruction to objdump; we show it as the table decodes it.
    if (b[0] == 0x8D && (b[1] >> 6) == 3) {
      EXPECT_EQ(found->second, "(bad)");
      ++lea;
      continue;
    }
    unsigned address = unsigned(i * 16) & 0xFFFF;
    const std::string ours = D.Data->DisAssembler->Disassemble(0, &address, b);
    ++compared;
    const std::string a = b[0] == 0x90 ? "nop" : OursCanonical(ours), t = TheirsCanonical(found->second);
    if (a != t && ++mismatches <= 20)
      ADD_FAILURE() << Hex(all.Keys[i], 4) << ": ours \"" << ours << "\" (" << a << "), objdump \"" << found->second
                    << "\" (" << t << ")";
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(lea, 64u);
  EXPECT_EQ(compared + lea, all.Keys.size());
}

}  // namespace
