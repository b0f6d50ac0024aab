// Execution against the unicorn engine's ARMv4T core on random programs of the part of
// the instruction set where this processor and the architecture agree:
//   - data processing with register operands shifted by LSL, LSR or ASR and with
//     immediates of rotate field 0; the logical operations set flags only when their
//     operand is really shifted (this model clears C on a zero shift, the architecture
//     keeps it), and the compares always have S;
//   - LDRB and STRB with pre-indexed immediate offsets without write back;
//   - LDM and STM in all four modes, with and without write back, on lists of R0..R9;
//   - B of every condition and BL (condition AL), forward, each program encoded twice:
//     the branch target counts from the address + 4 here and + 8 in the architecture.
// R15 is never an operand (it reads + 4 here, + 8 there). R10 and R11 are the block
// pointers and R12 the byte pointer; no instruction writes them except by write back, so
// every access stays in the data half of the memory. Registers, flags and the data half
// of the memory must agree after every program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "simulators/CpuArm7/tests/test_env.h"
#include "tools/dev/testsupport/childprocess.h"

namespace arm7::test {
namespace {

constexpr std::uint32_t kDataStart = 0x100;  // code below, data from here

struct Program {
  std::uint32_t regs[15];
  unsigned flags;
  std::vector<std::uint32_t> ours, theirs;  // the same program in both branch rules
  std::vector<std::uint8_t> memory;         // the data half's initial bytes
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Program Make(unsigned length) {
    Program p;
    for (unsigned i = 0; i < 10; ++i) p.regs[i] = Word();
    p.regs[10] = 0x400;
    p.regs[11] = 0x500;
    p.regs[12] = 0x300;
    p.regs[13] = Word();
    p.regs[14] = Word();
    p.flags = Pick(16);
    p.memory.resize(kMemorySize);
    for (std::uint32_t a = kDataStart; a < kMemorySize; ++a) p.memory[a] = static_cast<std::uint8_t>(Pick(256));
    for (unsigned i = 0; i < length; ++i) {
      const unsigned kind = Pick(20);
      if (kind < 12) {
        const std::uint32_t w = DataProcessing();
        p.ours.push_back(w);
        p.theirs.push_back(w);
      } else if (kind < 14) {
        const std::uint32_t w = ByteTransfer();
        p.ours.push_back(w);
        p.theirs.push_back(w);
      } else if (kind < 17) {
        const std::uint32_t w = BlockTransfer();
        p.ours.push_back(w);
        p.theirs.push_back(w);
      } else {
        // Forward to one of the next instructions or the end.
        const bool link = kind == 19;
        const unsigned cond = link ? kAlways : Pick(15);
        const std::int32_t target = static_cast<std::int32_t>(std::min(i + 1 + Pick(4), length));
        const std::int32_t here = static_cast<std::int32_t>(i);
        const std::uint32_t base = cond << 28 | (link ? 0x0B000000u : 0x0A000000u);
        p.ours.push_back(base | (std::uint32_t(target - here - 1) & 0xFFFFFF));
        p.theirs.push_back(base | (std::uint32_t(target - here - 2) & 0xFFFFFF));
      }
    }
    return p;
  }

 private:
  unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
  std::uint32_t Word() {
    // Edge values often: they are where the flags go wrong.
    static const std::uint32_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000001, 31, 32, 33};
    if (Pick(3) == 0) return kEdges[Pick(std::size(kEdges))];
    return static_cast<std::uint32_t>(rng_());
  }

  std::uint32_t DataProcessing() {
    const unsigned op = Pick(16);
    bool s = IsCompare(op) || Pick(2);
    const unsigned rd = IsCompare(op) ? 0 : Pick(10);
    const unsigned rn = ShapeOf(op) == DpShape::Move ? 0 : Pick(13);  // the reference refuses others
    std::uint32_t operand;
    switch (Pick(3)) {
      case 0:  // immediate, rotate field 0
        operand = 1u << 25 | Pick(256);
        if (IsLogical(op) && s) {
          if (IsCompare(op)) return DataProcessing();  // TST and TEQ always set C
          s = false;
        }
        break;
      case 1: {  // register shifted by an amount
        const unsigned type = Pick(3), amount = Pick(32);
        if (IsLogical(op) && s && type == 0 && amount == 0) {
          if (IsCompare(op)) return DataProcessing();
          s = false;
        }
        operand = amount << 7 | type << 5 | Pick(13);
        break;
      }
      default: {  // register shifted by a register
        if (IsLogical(op) && s) {
          if (IsCompare(op)) return DataProcessing();
          s = false;
        }
        operand = Pick(13) << 8 | Pick(3) << 5 | 0x10 | Pick(13);
        break;
      }
    }
    return 0xE0000000u | op << 21 | (s ? 1u : 0u) << 20 | rn << 16 | rd << 12 | operand;
  }

  std::uint32_t ByteTransfer() {
    const bool load = Pick(2);
    const unsigned rd = load ? Pick(10) : Pick(13);
    return 0xE5400000u | (load ? 1u : 0u) << 20 | Pick(2) << 23 | 12u << 16 | rd << 12 | Pick(256);
  }

  std::uint32_t BlockTransfer() {
    const bool writeBack = Pick(2);
    std::uint32_t list = 0;
    const unsigned count = 1 + Pick(writeBack ? 4 : 10);
    while (unsigned(__builtin_popcount(list)) < count) list |= 1u << Pick(10);
    return 0xE8000000u | Pick(2) << 24 | Pick(2) << 23 | (writeBack ? 1u : 0u) << 21 | Pick(2) << 20 |
           (10 + Pick(2)) << 16 | list;
  }

  std::mt19937 rng_;
};

std::string Hex(std::uint32_t v, int digits = 8) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// The memory with a program's code (in one of its encodings) and data.
std::vector<std::uint8_t> Image(const Program& p, const std::vector<std::uint32_t>& code) {
  std::vector<std::uint8_t> m = p.memory;
  for (std::size_t i = 0; i < code.size(); ++i)
    for (unsigned b = 0; b < 4; ++b) m[4 * i + b] = static_cast<std::uint8_t>(code[i] >> (8 * b));
  return m;
}

// The state after the run as the reference prints it.
std::string Ours(const Program& p) {
  Machine m;
  const std::vector<std::uint8_t> image = Image(p, p.ours);
  std::memcpy(m.s.mem, image.data(), kMemorySize);
  // The end is a software interrupt: the run stops there.
  Store32(m.s, std::uint32_t(4 * p.ours.size()), 0xEF000000);
  for (unsigned i = 0; i < 15; ++i) m.R(i) = p.regs[i];
  m.R(15) = 0;
  m.s.r[kCpsr] = std::uint32_t(p.flags) << 28;
  m.Step(long(p.ours.size()) + 1);
  if (m.R(15) != 4 * p.ours.size()) return "stopped at " + Hex(m.R(15));
  std::string out;
  for (unsigned i = 0; i < 15; ++i) out += Hex(m.R(i)) + " ";
  out += Hex(m.Flags(), 1) + " ";
  for (std::uint32_t a = 0; a < kMemorySize; ++a) out += Hex(m.s.mem[a], 2);
  return out;
}

// Registers and flags, then the data half of the memory (the code half differs by design).
std::string Comparable(const std::string& line) {
  const std::size_t memoryAt = 15 * 9 + 2;
  if (line.size() < memoryAt + 2 * kMemorySize) return line;
  return line.substr(0, memoryAt) + line.substr(memoryAt + 2 * kDataStart);
}

bool HaveUnicorn() { return testsupport::RunChild({"/usr/bin/python3", "-c", "import unicorn"}).Ok(); }

TEST(CpuArm7Unicorn, RandomProgramsAgree) {
  if (!HaveUnicorn()) GTEST_SKIP() << "python3-unicorn is not installed: no reference processor";
  Generator gen(20261217);
  std::vector<Program> programs;
  for (unsigned i = 0; i < 400; ++i) programs.push_back(gen.Make(8 + i % 32));

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cpuarm7_unicorn_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } cleanup{dir};
  const std::filesystem::path input = dir / "programs.txt", output = dir / "results.txt";
  {
    std::ofstream in(input);
    for (const Program& p : programs) {
      for (unsigned i = 0; i < 15; ++i) in << Hex(p.regs[i]) << ' ';
      in << Hex(p.flags, 1) << ' ' << Hex(std::uint32_t(4 * p.theirs.size())) << ' ';
      for (std::uint8_t b : Image(p, p.theirs)) in << Hex(b, 2);
      in << '\n';
    }
  }
  const testsupport::ChildResult oracle =
      testsupport::RunChild({"/usr/bin/python3", ARM7_ORACLE_SCRIPT, input.string()});
  ASSERT_EQ(oracle.ExitStatus(), 0) << ARM7_ORACLE_SCRIPT << " " << input.string() << "\n" << oracle.Err;
  std::ofstream(output, std::ios::binary) << oracle.Out;
  std::ifstream results(output);
  std::string theirs;
  unsigned compared = 0;
  for (const Program& p : programs) {
    ASSERT_TRUE(std::getline(results, theirs)) << "the reference printed too few lines";
    const std::string ours = Ours(p);
    if (Comparable(ours) != Comparable(theirs)) {
      std::string words;
      for (std::uint32_t w : p.ours) words += Hex(w) + " ";
      ADD_FAILURE() << "program " << compared << ": " << words << "\nours:   " << Comparable(ours).substr(0, 140)
                    << "\ntheirs: " << Comparable(theirs).substr(0, 140);
      break;
    }
    ++compared;
  }
  EXPECT_EQ(compared, programs.size());
}

}  // namespace
}  // namespace arm7::test
