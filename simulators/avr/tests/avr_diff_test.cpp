// Differential test: the AVR plug-ins against simavr's attiny2313 core, stepped in the
// same process one instruction at a time from the same state. After every instruction
// the register file, the status register (simavr keeps it in its own array), the stack
// pointer, the program counter, SRAM and the instruction's cycles must agree, except for
// these deliberate differences:
//   - cycles: LPM takes 1 (simavr 3); LDS and STS take 3 (simavr 2); SBRC, SBRS, SBIC
//     and SBIS take 2, 3 when skipping (simavr 1, 2); CPSE takes 1 also when skipping
//     (simavr 2);
//   - CpuDazaze pushes return addresses high byte first: its two stack bytes of each
//     return address are compared crosswise;
//   - RETI sets I one instruction later than simavr does;
//   - not exercised because simavr stops or differs by design: data addresses above the
//     2313's RAM end (simavr halts, the models wrap within 256 bytes), a skip over a
//     two-word instruction (the models skip one word), SLEEP (simavr stops with I clear),
//     stack pointer wrapping below 0 (the models keep SP in 8 bits).
// Programs: one per instruction class (tests/diff/*.S, built with avr-as when it is
// installed) and random instruction streams drawn from the instruction forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "simulators/avr/forms.h"
#include "simulators/avr/registers.h"
#include "simulators/avr/tests/avr_env.h"
#include "tools/dev/testsupport/childprocess.h"

#if TARLIN_HAVE_SIMAVR
extern "C" {
#include <sim_avr.h>
}
#endif

namespace {

using namespace avrtest;
namespace fs = std::filesystem;

#if TARLIN_HAVE_SIMAVR

constexpr unsigned RamStart = 0x60, RamEnd = 0xDF;

// Runs a tool; its messages are shown when it fails.
bool RunTool(const std::vector<std::string>& args) {
  const testsupport::ChildResult r = testsupport::RunChild(args);
  if (!r.Ok()) std::fputs((r.Out + r.Err).c_str(), stderr);
  return r.Ok();
}

bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

// Assembles a source of tests/diff into code words; empty on failure.
std::vector<std::uint16_t> Assemble(const std::string& name) {
  const fs::path source = fs::path(TARLIN_SOURCE_DIR) / "simulators/avr/tests/diff" / (name + ".S");
  // One folder per test process: CTest runs the model instances side by side.
  const fs::path dir = fs::path(TARLIN_BINARY_DIR) / ("avr_diff." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string base = (dir / name).string();
  if (!RunTool({"avr-as", "-mmcu=avr5", source.string(), "-o", base + ".o"}) ||
      !RunTool({"avr-ld", "-m", "avr5", base + ".o", "-o", base + ".elf"}) ||
      !RunTool({"avr-objcopy", "-O", "binary", base + ".elf", base + ".bin"}))
    return {};
  std::ifstream in(base + ".bin", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i + 1 < bytes.size() + 1; i += 2) {
    const unsigned lo = static_cast<std::uint8_t>(bytes[i]);
    const unsigned hi = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
    words.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  return words;
}

// One simavr core for the whole test program, reset before each comparison (simavr does
// not give back everything a core allocates).
class Simavr {
 public:
  static Simavr& Shared() {
    static Simavr instance;
    return instance;
  }
  unsigned Sreg() const {
    unsigned s = 0;
    for (unsigned i = 0; i < 8; ++i) s |= (Avr->sreg[i] ? 1u : 0u) << i;
    return s;
  }
  avr_t* Avr = nullptr;

 private:
  Simavr() {
    Avr = avr_make_mcu_by_name("attiny2313");
    if (Avr != nullptr) {
      avr_init(Avr);
      Avr->log = 0;
    }
  }
};

// The cycles simavr counts for an instruction that took ours on the models.
unsigned TheirCycles(avr::Op op, unsigned ours) {
  switch (op) {
    case avr::Op::Lpm: return 3;
    case avr::Op::Lds:
    case avr::Op::Sts: return 2;
    case avr::Op::Sbrc:
    case avr::Op::Sbrs:
    case avr::Op::Sbic:
    case avr::Op::Sbis: return ours - 1;
    default: return ours;
  }
}

// Runs both from the same state until the models' program counter reaches end (or
// limit steps); returns the first divergence, empty when none.
std::string Compare(const char* type, const std::vector<std::uint16_t>& program, unsigned end, std::mt19937& random,
                    unsigned sp = RamEnd, unsigned limit = 5000) {
  Avr ours(type);
  Simavr& theirs = Simavr::Shared();
  if (theirs.Avr == nullptr) return "simavr has no attiny2313 core";
  avr_reset(theirs.Avr);
  const bool crosswise = std::string(type) == "CpuDazaze";
  ours.PowerOn();
  ours.Program(program);
  // The same start: random registers and RAM, SP at the RAM end, status clear.
  for (unsigned a = 0; a < 32; ++a) ours.D[a] = static_cast<std::uint8_t>(random());
  for (unsigned a = RamStart; a <= RamEnd; ++a) ours.D[a] = static_cast<std::uint8_t>(random());
  ours.D[avr::SPL] = static_cast<std::uint8_t>(sp);
  ours.D[avr::SREG] = 0;
  avr_t* s = theirs.Avr;
  for (std::size_t i = 0; i < program.size(); ++i) {
    s->flash[2 * i] = static_cast<std::uint8_t>(program[i]);
    s->flash[2 * i + 1] = static_cast<std::uint8_t>(program[i] >> 8);
  }
  for (unsigned a = 0; a < 32; ++a) s->data[a] = ours.D[a];
  for (unsigned a = 0x33; a <= 0x35; ++a) s->data[a] = ours.D[a] = 0;
  for (unsigned a = RamStart; a <= RamEnd; ++a) s->data[a] = ours.D[a];
  s->data[avr::SPL] = static_cast<std::uint8_t>(sp);
  s->data[avr::SPH] = 0;
  for (unsigned i = 0; i < 8; ++i) s->sreg[i] = 0;
  s->data[avr::SREG] = 0;
  s->pc = 0;

  const avr::Op* decode = avr::DecodeTable();
  // Return-address bytes pushed crosswise: what each side held right after the call.
  std::map<unsigned, std::pair<std::uint8_t, std::uint8_t>> pushed;
  for (unsigned step = 0; step < limit && (*ours.Pc & 1023) != end; ++step) {
    const unsigned pc = *ours.Pc & 1023;
    const unsigned word = ours.Code[pc & 511];
    const avr::Op op = decode[word];
    const unsigned spBefore = ours.D[avr::SPL];
    const std::uint64_t cyclesBefore = s->cycle;
    ours.Run(1);
    avr_run(s);
    std::ostringstream where;
    where << type << " step " << step << " at word " << pc << " (" << std::hex << "0x" << word << std::dec << " "
          << (avr::FormOf(op) != nullptr ? avr::FormOf(op)->Name : "unknown") << "): ";
    if (op == avr::Op::Unknown) return where.str() + "the model met an unknown instruction";
    if (s->state != cpu_Running) return where.str() + "simavr stopped";
    const unsigned ourCycles = ours.Last().second;
    const unsigned expected = op == avr::Op::Cpse ? (s->pc / 2 == pc + 2 ? 2u : 1u) : TheirCycles(op, ourCycles);
    if (s->cycle - cyclesBefore != expected)
      return where.str() + "cycles " + std::to_string(ourCycles) + " vs simavr " +
             std::to_string(s->cycle - cyclesBefore);
    if (crosswise && ours.Last().first == cpu::KindCall) {
      const unsigned lo = static_cast<std::uint8_t>(spBefore - 1), hi = spBefore;
      if (ours.D[lo] != s->data[hi] || ours.D[hi] != s->data[lo])
        return where.str() + "return address not the crosswise image of simavr's";
      for (unsigned a : {lo, hi}) pushed[a] = {ours.D[a], s->data[a]};
    }
    if ((*ours.Pc & 1023) * 2 != s->pc)
      return where.str() + "PC " + std::to_string(*ours.Pc) + " vs simavr " + std::to_string(s->pc / 2);
    const unsigned iMask = op == avr::Op::Reti ? 0x7Fu : 0xFFu;
    if ((ours.D[avr::SREG] & iMask) != (theirs.Sreg() & iMask))
      return where.str() + "SREG " + std::to_string(ours.D[avr::SREG]) + " vs simavr " + std::to_string(theirs.Sreg());
    if (ours.D[avr::SPL] != s->data[avr::SPL])
      return where.str() + "SP " + std::to_string(ours.D[avr::SPL]) + " vs simavr " + std::to_string(s->data[avr::SPL]);
    for (unsigned a = 0; a < 32; ++a)
      if (ours.D[a] != s->data[a])
        return where.str() + "r" + std::to_string(a) + " " + std::to_string(ours.D[a]) + " vs simavr " +
               std::to_string(s->data[a]);
    for (unsigned a = 0x33; a <= 0x35; ++a)
      if (ours.D[a] != s->data[a]) return where.str() + "I/O " + std::to_string(a) + " differs";
    for (unsigned a = RamStart; a <= RamEnd; ++a) {
      // A byte of a return address pushed crosswise may differ while both sides still
      // hold what the call wrote; once the program overwrites it, it must match.
      auto p = pushed.find(a);
      const bool unchanged = p != pushed.end() && p->second.first == ours.D[a] && p->second.second == s->data[a];
      if (ours.D[a] != s->data[a] && !unchanged)
        return where.str() + "RAM " + std::to_string(a) + " " + std::to_string(ours.D[a]) + " vs simavr " +
               std::to_string(s->data[a]);
    }
  }
  if ((*ours.Pc & 1023) != end) return std::string(type) + ": the program did not reach its end";
  return {};
}

class AvrDiff : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (Simavr::Shared().Avr == nullptr) GTEST_SKIP() << "simavr has no attiny2313 core";
  }
};

TEST_P(AvrDiff, ProgramPerInstructionClass) {
  for (const char* tool : {"avr-as", "avr-ld", "avr-objcopy"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (Debian binutils-avr)";
  std::mt19937 random(2313);
  for (const char* name : {"arith", "logic", "words", "bits", "branches", "calls", "memory"}) {
    const std::vector<std::uint16_t> words = Assemble(name);
    ASSERT_FALSE(words.empty()) << "could not assemble " << name;
    // Each program ends at "done: rjmp done"; the first such word marks its end.
    unsigned end = 0;
    while (end < words.size() && words[end] != 0xCFFF) ++end;
    ASSERT_LT(end, words.size()) << name;
    for (int round = 0; round < 3; ++round) EXPECT_EQ(Compare(GetParam(), words, end, random), "") << name;
  }
}

// Random instruction streams: every form but those with a documented difference or a
// way out of the 2313's memory; pointer accesses get their pointer loaded first, so a
// stream is built of groups and branches land only on group starts.
class StreamBuilder {
 public:
  explicit StreamBuilder(std::mt19937& random) : Random(random) {}

  std::vector<std::uint16_t> Build(unsigned groups) {
    std::vector<std::vector<std::uint16_t>> parts;
    std::vector<int> branchAt;  // group index of pending forward branches
    for (unsigned g = 0; g < groups; ++g) parts.push_back(Group(g + 1 < groups));
    // Words of each group start.
    std::vector<unsigned> start(parts.size() + 1, 0);
    for (std::size_t g = 0; g < parts.size(); ++g) start[g + 1] = start[g] + static_cast<unsigned>(parts[g].size());
    std::vector<std::uint16_t> words;
    for (std::size_t g = 0; g < parts.size(); ++g) {
      for (std::uint16_t w : parts[g]) {
        const avr::Op op = avr::DecodeTable()[w];
        if (op == avr::Op::Brbs || op == avr::Op::Brbc || op == avr::Op::Rjmp) {
          // Forward over 0 to 3 whole groups.
          const std::size_t to = std::min(parts.size(), g + 1 + Random() % 4);
          const int k = static_cast<int>(start[to]) - static_cast<int>(words.size()) - 1;
          if (op == avr::Op::Rjmp)
            w = static_cast<std::uint16_t>(0xC000 | (k & 0xFFF));
          else
            w = static_cast<std::uint16_t>((w & 0xFC07) | ((k & 0x7F) << 3));
        }
        words.push_back(w);
      }
    }
    words.push_back(0xCFFF);  // the end: rjmp to itself
    return words;
  }

 private:
  unsigned R(unsigned n) { return Random() % n; }

  // A word of a random form, its operand bits random.
  std::uint16_t Word(const avr::Form& f) {
    return static_cast<std::uint16_t>(f.Pattern | (Random() & ~f.Mask & 0xFFFF));
  }
  const avr::Form& Pick() { return avr::Forms[R(static_cast<unsigned>(std::size(avr::Forms)))]; }

  // One group: a plain instruction, a pointer access with its pointer loads, a direct
  // access, a skip with a plain one-word instruction after it, or a branch.
  std::vector<std::uint16_t> Group(bool mayBranch) {
    for (;;) {
      const avr::Form& f = Pick();
      std::uint16_t w = Word(f);
      const unsigned rd = (w >> 4) & 0x1F;
      switch (f.Operation) {
        // clang-format off
        case avr::Op::Nop: case avr::Op::Wdr: case avr::Op::Add: case avr::Op::Adc: case avr::Op::Sub:
        case avr::Op::Sbc: case avr::Op::Subi: case avr::Op::Sbci: case avr::Op::Cp: case avr::Op::Cpc:
        case avr::Op::Cpi: case avr::Op::And: case avr::Op::Eor: case avr::Op::Or: case avr::Op::Andi:
        case avr::Op::Ori: case avr::Op::Adiw: case avr::Op::Sbiw: case avr::Op::Com: case avr::Op::Neg:
        case avr::Op::Swap: case avr::Op::Inc: case avr::Op::Dec: case avr::Op::Asr: case avr::Op::Lsr:
        case avr::Op::Ror: case avr::Op::Ldi: case avr::Op::Mov: case avr::Op::Bld: case avr::Op::Bst:
        case avr::Op::Mul:
          return {w};
        // clang-format on
        case avr::Op::Bset:
        case avr::Op::Bclr:
          if (((w >> 4) & 7) == 7) continue;  // the I flag stays clear
          return {w};
        // clang-format off
        case avr::Op::Cbi: case avr::Op::Sbi: case avr::Op::Sbic: case avr::Op::Sbis: {
          // clang-format on
          const unsigned a = 0x13 + R(3);  // free I/O registers
          w = static_cast<std::uint16_t>((w & 0xFF07) | (a << 3));
          if (f.Operation == avr::Op::Cbi || f.Operation == avr::Op::Sbi) return {w};
          return {w, Plain()};
        }
        case avr::Op::In:
        case avr::Op::Out: {
          const unsigned a = R(4) == 0 && f.Operation == avr::Op::In ? 0x3F : 0x13 + R(3);
          return {static_cast<std::uint16_t>((w & 0xF9F0) | ((a & 0x30) << 5) | (a & 0x0F))};
        }
        // clang-format off
        case avr::Op::Cpse: case avr::Op::Sbrc: case avr::Op::Sbrs:
          return {w, Plain()};
        case avr::Op::Brbs: case avr::Op::Brbc: case avr::Op::Rjmp:
          // clang-format on
          if (!mayBranch) continue;
          return {w};
        case avr::Op::Push:
        case avr::Op::Pop: {
          if (f.Operation == avr::Op::Push ? Depth >= 24 : Depth == 0) continue;
          Depth += f.Operation == avr::Op::Push ? 1 : -1;
          return {w};
        }
        // clang-format off
        case avr::Op::Lds: case avr::Op::Sts:
          return {w, static_cast<std::uint16_t>(RamStart + R(0xC0 - RamStart))};
        case avr::Op::LdX: case avr::Op::LdXInc: case avr::Op::LdXDec: case avr::Op::StX:
        case avr::Op::StXInc: case avr::Op::StXDec:
          return Pointer(w, 26, rd, 0);
        case avr::Op::LdYInc: case avr::Op::LdYDec: case avr::Op::StYInc: case avr::Op::StYDec:
          return Pointer(w, 28, rd, 0);
        case avr::Op::LdZInc: case avr::Op::LdZDec: case avr::Op::StZInc: case avr::Op::StZDec:
          return Pointer(w, 30, rd, 0);
        case avr::Op::LddY: case avr::Op::StdY: case avr::Op::LddZ: case avr::Op::StdZ:
          // clang-format on
          return Pointer(w, (f.Operation == avr::Op::LddY || f.Operation == avr::Op::StdY) ? 28 : 30, rd, 63);
        default: continue;  // calls, returns, indirect jumps, LPM, SLEEP: in the class programs
      }
    }
  }

  std::uint16_t Plain() {
    for (;;) {
      const avr::Form& f = Pick();
      if (f.Words == 1 && (f.Operation == avr::Op::Add || f.Operation == avr::Op::Inc || f.Operation == avr::Op::Ldi ||
                           f.Operation == avr::Op::Eor || f.Operation == avr::Op::Swap || f.Operation == avr::Op::Nop))
        return Word(f);
    }
  }

  // Loads the pointer pair with a RAM address (room for the displacement below the stack)
  // and appends the access; the data register is never part of the pair it uses.
  std::vector<std::uint16_t> Pointer(std::uint16_t w, unsigned low, unsigned rd, unsigned room) {
    if (rd == low || rd == low + 1) w = static_cast<std::uint16_t>((w & ~0x01F0) | (16 << 4));
    const unsigned address = RamStart + 1 + R(0xC0 - RamStart - 1 - room);
    return {Ldi(low, address & 0xFF), Ldi(low + 1, 0), w};
  }

  std::mt19937& Random;
  int Depth = 0;
};

TEST_P(AvrDiff, RandomInstructionStreams) {
  std::mt19937 random(0xA5A5);
  for (int stream = 0; stream < 300; ++stream) {
    StreamBuilder builder(random);
    const std::vector<std::uint16_t> words = builder.Build(120);
    ASSERT_LT(words.size(), 512u);
    // The stack starts below the RAM end: a branch may jump over a push and let a pop
    // climb above where it started.
    const std::string divergence = Compare(GetParam(), words, static_cast<unsigned>(words.size() - 1), random, 0xC0);
    ASSERT_EQ(divergence, "") << "stream " << stream;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, AvrDiff, ::testing::Values("Cpu2313", "CpuDazaze"),
                         [](const auto& info) { return std::string(info.param); });

#else

TEST(AvrDiff, NeedsSimavr) { GTEST_SKIP() << "simavr (Debian libsimavr-dev) is not installed"; }

#endif

}  // namespace
