// The CpuArm7 decoder of CpuArm7(da): chosen words with their whole lines, data bytes and
// how far they advance, the longest register lists, and random words of the agreed part
// of the instruction set against arm-none-eabi-objdump.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "harness.h"

namespace {

using namespace disasm::test;

std::vector<std::uint8_t> Word(std::uint32_t w) {
  return {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
}

TEST(CpuArm7Decoder, ChosenWords) {
  Disassembler d{"CpuArm7(da).so", "CpuArm7"};
  ASSERT_TRUE(d.Ok());
  EXPECT_EQ(d.Data->InstrMaxBytes, 4);
  struct Case {
    std::uint32_t word;
    const char* line;
    unsigned advance;
  } cases[] = {
      {0xE0812003, "ADD   R2, R1, R3", 4},
      {0xE2812005, "ADD   R2, R1, #00000005", 4},
      {0xE1A00000, "MOV   R0, R0", 4},
      {0xE3B12012, "MOVS  R2, #00000012", 4},
      {0xE1512003, "CMP   R1, R3", 4},
      {0xE0812083, "ADD   R2, R1, R3, LSL #1", 4},
      {0xE5D12005, "LDRB  R2, [R1, #+5]", 4},
      {0xE8BD4011, "LDMIA R13!, {R0, R4, R14}", 4},
      {0xEAFFFFFE, "BAL   -8", 4},
      {0xEB000010, "BL    +64", 4},
      {0xE5912004, "DB    04", 1},  // a word load
      // Immediates are shifted left, not rotated.
      {0xE3A00101, "MOV   R0, #00000004", 4},
      {0xE3A00F01, "MOV   R0, #40000000", 4},
      {0xE3A00FFF, "MOV   R0, #C0000000", 4},
      // The condition is shown on branches only; bits 7 and 4 are not looked at.
      {0x00000000, "AND   R0, R0, R0", 4},
      {0xF0000000, "AND   R0, R0, R0", 4},
      {0xE0010392, "AND   R0, R1, R2, LSL R3", 4},
      {0xE12FFF1E, "TEQ   R15, R14, LSL R15", 4},
      {0xFA000010, "DB    10", 1},
      {0xFB000010, "BL    +64", 4},
      {0x0B000010, "BL    +64", 4},
      // Rotates show as the bare register; LSR and ASR by 0 are by 32.
      {0xE0812063, "ADD   R2, R1, R3", 4},
      {0xE08120E3, "ADD   R2, R1, R3", 4},
      {0xE0812473, "ADD   R2, R1, R3", 4},
      {0xE0812023, "ADD   R2, R1, R3, LSR #32", 4},
      {0xE0812043, "ADD   R2, R1, R3, ASR #32", 4},
      {0xE0812FC3, "ADD   R2, R1, R3, ASR #31", 4},
      {0xE0812413, "ADD   R2, R1, R3, LSL R4", 4},
      // Compares never carry S; register fields a form does not show are not looked at.
      {0xE1112003, "TST   R1, R3", 4},
      {0xE1012003, "TST   R1, R3", 4},
      {0xE1A12003, "MOV   R2, R3", 4},
      {0xE1F12003, "MVNS  R2, R3", 4},
      // Only a pre-indexed, immediate, non-zero offset is shown.
      {0xE4D12005, "LDRB  R2, [R1]", 4},
      {0xE7D12103, "LDRB  R2, [R1]", 4},
      {0xE5D12000, "LDRB  R2, [R1]", 4},
      {0xE5F12005, "LDRB  R2, [R1, #+5]", 4},
      {0xE5512FFF, "LDRB  R2, [R1, #-4095]", 4},
      {0xE5C12005, "STRB  R2, [R1, #+5]", 4},
      {0xE8BD0000, "LDMIA R13!, {}", 4},
      {0xE84D4011, "STMDA R13, {R0, R4, R14}", 4},
      {0xE9100003, "LDMDB R0, {R0, R1}", 4},
      {0xE9900003, "LDMIB R0, {R0, R1}", 4},
      {0xE8800003, "STMIA R0, {R0, R1}", 4},
      {0xE9A00003, "STMIB R0!, {R0, R1}", 4},
      {0xEA800000, "BAL   -33554432", 4},
      {0xEA7FFFFF, "BAL   +33554428", 4},
      {0xEA000000, "BAL   +0", 4},
      {0x0A000001, "BEQ   +4", 4},
      {0x1A000001, "BNE   +4", 4},
      {0x2A000001, "BCS   +4", 4},
      {0x3A000001, "BCC   +4", 4},
      {0x4A000001, "BMI   +4", 4},
      {0x5A000001, "BPL   +4", 4},
      {0x6A000001, "BVS   +4", 4},
      {0x7A000001, "BVC   +4", 4},
      {0x8A000001, "BHI   +4", 4},
      {0x9A000001, "BLS   +4", 4},
      {0xAA000001, "BGE   +4", 4},
      {0xBA000001, "BLT   +4", 4},
      {0xCA000001, "BGT   +4", 4},
      {0xDA000001, "BLE   +4", 4},
      {0xEE000000, "DB    00", 1},
      {0xEF000000, "DB    00", 1},
      {0xEC000012, "DB    12", 1},
  };
  for (const auto& c : cases) {
    unsigned next = 0;
    EXPECT_EQ(d.Line(Word(c.word), 0x100, &next), c.line) << Hex(c.word, 8);
    EXPECT_EQ(next, 0x100 + c.advance) << Hex(c.word, 8);
  }
}

// After a data byte the next line starts one byte further, inside the word.
TEST(CpuArm7Decoder, DataByteAdvancesOne) {
  Disassembler d{"CpuArm7(da).so", "CpuArm7"};
  ASSERT_TRUE(d.Ok());
  const std::vector<std::uint8_t> code = {0x04, 0x20, 0x91, 0xE5, 0x00, 0x00, 0x00};  // word load, then more
  unsigned next = 0;
  EXPECT_EQ(d.Line(code, 0x40, &next), "DB    04");
  EXPECT_EQ(next, 0x41u);
  EXPECT_EQ(d.Line({code.begin() + 1, code.end()}, next, &next), "RSC   R9, R5, R0, LSR #2");  // 00E59120
  EXPECT_EQ(next, 0x45u);
}

// A register list that does not fit the operand text is cut at its end, never past it.
TEST(CpuArm7Decoder, LongRegisterListsStayInTheOperandText) {
  Disassembler d{"CpuArm7(da).so", "CpuArm7"};
  ASSERT_TRUE(d.Ok());
  const std::string full = "R13!, {R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15}";
  const std::string line = d.Line(Word(0xE8BDFFFF), 0);
  ASSERT_EQ(line.substr(0, 6), "LDMIA ");
  EXPECT_EQ(line.size(), 6u + 63u);
  EXPECT_EQ(line.substr(6), full.substr(0, 63));
  EXPECT_EQ(d.Line(Word(0xE8BD1FFF), 0), "LDMIA R13!, {R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12}");
}

// ---------------------------------------------------------------- against objdump

// Random words of the part where this decoder and the architecture show the same thing:
// condition AL outside branches, no rotates, multiplies or status transfers, compares with
// S and Rd 0, MOV and MVN with Rn 0, immediates of rotate field 0, byte transfers with
// pre-indexed immediate offsets, block transfers without S and with a register.
std::uint32_t AgreedWord(std::mt19937& rng) {
  auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); };
  switch (pick(5)) {
    case 0:
    case 1: {
      const unsigned op = pick(16);
      const bool compare = op >= 8 && op <= 11, move = op == 13 || op == 15;
      std::uint32_t w = 0xE0000000u | op << 21 | (compare ? 1u : pick(2)) << 20;
      if (!compare) w |= pick(16) << 12;
      if (!move) w |= pick(16) << 16;
      switch (pick(3)) {
        case 0: return w | 1u << 25 | pick(256);
        case 1: return w | pick(32) << 7 | pick(3) << 5 | pick(16);
        default: return w | pick(16) << 8 | pick(3) << 5 | 0x10 | pick(16);
      }
    }
    case 2: return 0xE5400000u | pick(2) << 23 | pick(2) << 20 | pick(16) << 16 | pick(16) << 12 | pick(4096);
    case 3: {
      std::uint32_t list = 0;
      while (list == 0) list = pick(65536);
      return 0xE8000000u | pick(2) << 24 | pick(2) << 23 | pick(2) << 21 | pick(2) << 20 | pick(16) << 16 | list;
    }
    default: {
      const bool link = pick(4) == 0;
      const unsigned cond = link ? 14 : pick(15);
      return cond << 28 | (link ? 0x0B000000u : 0x0A000000u) | pick(1u << 24);
    }
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Hex32(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// Our line in objdump's words: lower case, decimal immediates, the branch target.
std::string OurCanonical(const std::string& line, std::uint32_t address) {
  std::string m = Lower(line.substr(0, line.find(' ')));
  std::string ops = line.size() > 6 ? Lower(line.substr(6)) : "";
  if (m[0] == 'b' && (ops[0] == '+' || ops[0] == '-')) {
    if (m == "bal") m = "b";
    return m + " " + Hex32(address + 8 + std::uint32_t(std::stol(ops)));
  }
  std::string out;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] == '#' && i + 9 <= ops.size() && std::isxdigit(static_cast<unsigned char>(ops[i + 1])) &&
        (i + 9 == ops.size() || !std::isxdigit(static_cast<unsigned char>(ops[i + 9])))) {
      out += "#" + std::to_string(std::stoul(ops.substr(i + 1, 8), nullptr, 16));
      i += 8;
    } else if (ops[i] == '#' && i + 1 < ops.size() && ops[i + 1] == '+') {
      out += '#';
      ++i;
    } else {
      out += ops[i];
    }
  }
  return m + " " + out;
}

// objdump's line with its aliases undone: push, pop, nop, the shift mnemonics, ldm/stm.
std::string TheirCanonical(std::string text) {
  const std::size_t comment = text.find('@');
  if (comment != std::string::npos) text = text.substr(0, comment);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const std::size_t gap = text.find_first_of(" \t");
  std::string m = text.substr(0, gap);
  std::string ops = gap == std::string::npos ? "" : text.substr(text.find_first_not_of(" \t", gap));
  if (m == "nop") return "mov r0, r0";
  if (m == "push") return "stmdb r13!, " + ops;
  if (m == "pop") return "ldmia r13!, " + ops;
  if (m == "ldm" || m == "stm") m += "ia";
  if (ops.rfind("[pc", 0) != std::string::npos || ops.find(", [pc") != std::string::npos)
    ops.replace(ops.find("[pc"), 3, "[r15");  // PC-relative byte transfers keep their name
  for (const char* shift : {"lsl", "lsr", "asr"}) {
    if (m == shift || m == std::string(shift) + "s") {
      // lsl rd, rm, op  ->  mov rd, rm, lsl op
      const std::size_t first = ops.find(", "), second = ops.find(", ", first + 2);
      return std::string(m.size() == 4 ? "movs" : "mov") + " " + ops.substr(0, second) + ", " + shift + " " +
             ops.substr(second + 2);
    }
  }
  return m + " " + ops;
}

TEST(CpuArm7Decoder, AgreesWithObjdump) {
  const std::string objdump = FindProgram("arm-none-eabi-objdump");
  if (objdump.empty()) GTEST_SKIP() << "arm-none-eabi-objdump is not installed";
  Disassembler d{"CpuArm7(da).so", "CpuArm7"};
  ASSERT_TRUE(d.Ok());
  std::mt19937 rng(4112);
  std::vector<std::uint32_t> words;
  for (int i = 0; i < 4000; ++i) words.push_back(AgreedWord(rng));
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    const auto b = Word(w);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  ScratchFolder dir;
  dir.Write("code.bin", bytes);
  ASSERT_EQ(RunProgram({objdump, "-b", "binary", "-m", "armv4t", "-M", "reg-names-raw", "-D", "code.bin"}, dir.Path,
                       dir.File("out.txt")),
            0);
  std::map<std::uint32_t, std::string> theirs;
  for (const std::string& line : Lines(dir.Read("out.txt"))) {
    // "   4:\te8bd4011 \tpop\t{r0, r4, r14}"
    const std::size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    const std::size_t text = line.find('\t', colon + 2);
    if (text == std::string::npos) continue;
    theirs[std::uint32_t(std::stoul(line.substr(0, colon), nullptr, 16))] = line.substr(text + 1);
  }
  int differences = 0;
  for (std::size_t i = 0; i < words.size() && differences < 10; ++i) {
    const std::uint32_t address = std::uint32_t(4 * i);
    const std::string line = d.Line(Word(words[i]), address);
    const std::string ours = OurCanonical(line, address);
    std::string other = TheirCanonical(theirs[address]);
    // A list cut at the end of the operand text is compared as far as it goes.
    if (line.size() == 6 + 63) other = other.substr(0, ours.size());
    if (ours != other) {
      ++differences;
      ADD_FAILURE() << Hex(words[i], 8) << ": ours \"" << ours << "\", objdump \"" << other << "\"";
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
