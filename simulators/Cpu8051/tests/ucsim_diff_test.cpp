// Differential test of the 8051 core against the outside simulator s51 (ucsim, -t 51).
//
// Programs of each instruction class (sources in tests/ucsim/, assembled with sdas8051
// and linked with sdld in the set-up) and thousands of random instruction streams run on
// both; internal RAM, the SFR bytes, the program counter, the external RAM this model
// wrote and the clock count must agree at the end.
//
// Places where this model deliberately differs from s51, and how the test handles them:
//  1. SBUF is one byte shared by both directions, with a pseudo-random reset value; s51
//     keeps separate transmit and receive buffers. SFR 99h is not compared; random
//     streams end before any direct access to it.
//  2. An interrupt is accepted right after the instruction that raised its request and
//     takes no cycles; s51 accepts it one instruction later, spends two machine cycles on
//     the call and executes the instruction at the vector in the same step. Programs
//     with interrupts are compared on their final state without the clock count; random
//     streams end before an interrupt is accepted.
//  3. A timer advances after the instruction that spent the cycles, under the run
//     condition that instruction left; s51 advances it before. The timer program reads
//     counts only after stopping the timers, which gives the same totals; random streams
//     end before a timer is started.
//  4. Timer mode 2 drops the counts past an overflow (TL = TH), mode 0 keeps the upper
//     three bits of TL, and timer 1 in mode 3 keeps counting; s51 keeps the counts, clears
//     those bits and stops timer 1. The timer program avoids these cases.
//  5. GATE looks at the P3 latch, not the pin; read-modify-write instructions on a port
//     read the pins. With nothing driving the pins from outside both equal the latch.
//  6. Indirect addresses 80h-FFh reach the SFRs here; s51 -t 51 has no RAM there.
//     Random streams end before such an access.
//  7. The stack pointer wraps modulo 128; s51 goes on into 80h and above. Random streams
//     end before a stack access past 7Fh.
//  8. Idle and power-down are not simulated (PCON is plain storage). Random streams end
//     before a direct access to PCON.
//  9. A level-triggered external interrupt request is latched into IE0/IE1 only while
//     interrupts are polled (EA = 1), and the previous sample of INT0/INT1 is 0 after
//     power-on, so a pin low from the first instruction on makes no edge. Random streams
//     use edge-triggered inputs, end when a level input is low and when the first
//     instruction pulls INT0 or INT1 low.
// 10. Code memory has 2 KB and code addresses wrap inside it; s51 has 64 KB. Random
//     streams keep their jump targets below 800h and end before leaving it.
// 11. A fault of s51: a bit instruction on RS0 or RS1 (SETB, CLR, CPL, MOV bit,C, JBC on
//     PSW bits) does not switch its register bank. The programs switch banks by byte
//     writes of PSW; random streams end before a bit write into PSW.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>

#include "simulators/Cpu8051/tests/test_env.h"
#include "simulators/Cpu8051/tests/ucsim.h"

namespace cpu8051::test {
namespace {

namespace fs = std::filesystem;

struct Tools {
  std::string s51, sdas, sdld;
  bool found() const { return !s51.empty() && !sdas.empty() && !sdld.empty(); }
  static const Tools& get() {
    static const Tools t{findProgram("s51"), findProgram("sdas8051"), findProgram("sdld")};
    return t;
  }
};

#define SKIP_WITHOUT_TOOLS()                                                                                         \
  do {                                                                                                               \
    if (!Tools::get().found()) GTEST_SKIP() << "s51, sdas8051 or sdld not installed (packages sdcc and sdcc-ucsim)"; \
  } while (0)

// A scratch folder for the images and s51's scripts, removed when the tests end.
std::string workDir() {
  struct Dir {
    fs::path path = fs::temp_directory_path() / ("cpu8051-ucsim-" + std::to_string(getpid()));
    Dir() { fs::create_directories(path); }
    ~Dir() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Dir dir;
  return dir.path.string();
}

Snapshot snapshotOf(Machine& m, const std::vector<unsigned>& xramBlocks) {
  Snapshot s;
  for (int i = 0; i < 128; ++i) {
    s.iram[i] = m.s.Iram[i];
    s.sfr[i] = m.s.Iram[128 + i];
  }
  for (unsigned b : xramBlocks)
    for (unsigned i = 0; i < 16; ++i) s.xram[b + i] = m.s.Xram[(b + i) & 0xFFFF];
  s.pc = m.s.Pc;
  s.clocks = m.env.tacktsValue - 24;
  s.valid = true;
  return s;
}

std::vector<unsigned> writtenXramBlocks(const State& s) {
  std::vector<unsigned> blocks;
  for (unsigned b = 0; b < kXramSize; b += 16)
    for (unsigned i = 0; i < 16; ++i)
      if (s.Xram[b + i] != 0) {
        blocks.push_back(b);
        break;
      }
  return blocks;
}

constexpr uint64_t kNoClocks = ~uint64_t{0};

// Compares two snapshots; returns the differences as text (empty when equal). The clock
// counts are compared as ours + extraClocks unless extraClocks is kNoClocks.
std::string differences(const Snapshot& ours, const Snapshot& theirs, uint64_t extraClocks) {
  std::ostringstream d;
  if (!theirs.valid) return "s51 output incomplete";
  for (int i = 0; i < 128; ++i)
    if (ours.iram[i] != theirs.iram[i])
      d << " iram[" << hex(unsigned(i)) << "] " << hex(ours.iram[i]) << "/" << hex(theirs.iram[i]);
  for (int i = 0; i < 128; ++i) {
    if (0x80 + i == SBUF) continue;
    if (ours.sfr[i] != theirs.sfr[i])
      d << " sfr[" << hex(unsigned(0x80 + i)) << "] " << hex(ours.sfr[i]) << "/" << hex(theirs.sfr[i]);
  }
  for (const auto& [addr, v] : ours.xram) {
    auto it = theirs.xram.find(addr);
    if (it == theirs.xram.end() || it->second != v)
      d << " xram[" << hex(addr, 4) << "] " << hex(v) << "/" << (it == theirs.xram.end() ? "?" : hex(it->second));
  }
  if (ours.pc != theirs.pc) d << " pc " << hex(ours.pc, 4) << "/" << hex(theirs.pc, 4);
  if (extraClocks != kNoClocks && ours.clocks + extraClocks != theirs.clocks)
    d << " clocks " << ours.clocks << "+" << extraClocks << "/" << theirs.clocks;
  return d.str();
}

// ---------------------------------------------------------------- class programs

struct ProgramCase {
  const char* name;
};

class Cpu8051VersusUcsim : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Cpu8051VersusUcsim, ProgramEndsInTheSameState) {
  SKIP_WITHOUT_TOOLS();
  const Tools& t = Tools::get();
  const std::string name = GetParam().name;
  const std::string src = std::string(TARLIN_SOURCE_DIR) + "/simulators/Cpu8051/tests/ucsim/" + name + ".asm";
  const std::string dir = workDir();
  const std::string base = dir + "/" + name;
  fs::copy_file(src, base + ".asm", fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(src).parent_path() / "common.inc", fs::path(dir) / "common.inc",
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(runProgram({t.sdas, "-plosgff", base + ".rel", base + ".asm"}, "", base + ".as.log"), 0)
      << readFile(base + ".as.log");
  ASSERT_EQ(runProgram({t.sdld, "-i", base + ".ihx", base + ".rel"}, "", base + ".ld.log"), 0)
      << readFile(base + ".ld.log");
  std::vector<uint8_t> image;
  ASSERT_TRUE(readIntelHex(readFile(base + ".ihx"), image));
  for (size_t i = kCodeSize; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << name << " does not fit in 2 KB";

  // This model: run until the program reaches its final SJMP $.
  Machine m;
  std::copy(image.begin(), image.begin() + kCodeSize, m.s.Code);
  long steps = 0;
  unsigned interrupts = 0;
  auto atEnd = [&] { return m.s.Code[m.s.Pc & kCodeMask] == 0x80 && m.s.Code[(m.s.Pc + 1) & kCodeMask] == 0xFE; };
  for (; steps < 2000000 && !atEnd(); ++steps) {
    m.Step(1);
    if (m.env.kinds.back() == cpu::KindInterrupt) ++interrupts;
  }
  ASSERT_LT(steps, 2000000) << name << " does not end";
  const std::vector<unsigned> blocks = writtenXramBlocks(m.s);
  const Snapshot ours = snapshotOf(m, blocks);

  // The same program run freely, without a hook or sinks (the core then skips the step
  // after an instruction while nothing can act there), stops in the same state.
  Machine free;
  std::copy(image.begin(), image.begin() + kCodeSize, free.s.Code);
  free.env.readSink = free.env.writeSink = false;
  free.env.hook = false;
  free.env.freeBudget = steps;
  Core<TestEnv>::Run(free.s, free.env);
  EXPECT_EQ(differences(snapshotOf(free, blocks), ours, 0), "") << name << " run freely (free/stepped)";

  UcsimJob job;
  // s51 accepts an interrupt one instruction later than this model and executes the
  // instruction at the vector in the same step: with interrupts it needs fewer steps to
  // reach the final SJMP $, and further steps stay there.
  job.commands =
      "fill iram 0 0x7f 0\nfill xram 0 0xffff 0\nstep " + std::to_string(steps + (interrupts ? 100 : 0)) + "\n";
  job.xramBlocks = blocks;
  std::string transcript;
  const std::vector<Snapshot> theirs = runUcsim(t.s51, dir, base + ".ihx", {job}, &transcript);
  const std::string diff = differences(ours, theirs[0], interrupts ? kNoClocks : 0);
  EXPECT_EQ(diff, "") << name << " after " << steps << " instructions, " << interrupts
                      << " interrupts (this model/s51)";
  if (!diff.empty()) ADD_FAILURE() << transcript.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Programs, Cpu8051VersusUcsim,
                         ::testing::Values(ProgramCase{"arith"}, ProgramCase{"logic"}, ProgramCase{"bits"},
                                           ProgramCase{"jumps"}, ProgramCase{"movc_movx"}, ProgramCase{"stack"},
                                           ProgramCase{"banks"}, ProgramCase{"timers"}, ProgramCase{"interrupts"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- random streams

// Fills 2 KB with random instructions (never A5h); 16-bit jump targets stay below 800h.
void randomCode(std::mt19937& rng, uint8_t* code) {
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned at = 0;
  while (at < kCodeSize) {
    uint8_t op;
    do op = uint8_t(byte(rng));
    while (op == 0xA5);
    const Form& f = kForms[op];
    const unsigned start = at;
    code[at++] = op;
    for (unsigned i = 1; i < f.len && at < kCodeSize; ++i) code[at++] = uint8_t(byte(rng));
    if (f.o1 == Opd::Addr16 && start + 1 < kCodeSize) code[start + 1] &= 0x07;
  }
}

bool usesDirect(const Form& f, uint8_t b1, uint8_t b2, uint8_t addr) {
  const Opd o[3] = {f.o1, f.o2, f.o3};
  const uint8_t p[3] = {f.p1, f.p2, f.p3};
  for (int i = 0; i < 3; ++i) {
    if (o[i] == Opd::Dir && (p[i] == 1 ? b1 : b2) == addr) return true;
    if ((o[i] == Opd::Bit || o[i] == Opd::NBit) && p[i] == 1 && BitByte(b1) == addr) return true;
  }
  return false;
}

// True when the next instruction would enter a place listed at the top of this file.
bool entersKnownDifference(const State& s) {
  if (s.Pc >= kCodeSize) return true;
  const uint8_t op = s.Code[s.Pc];
  if (op == 0xA5) return true;  // reached through a jump into operand bytes: nothing to compare
  if (s.Pc + kForms[op].len > kCodeSize) return true;
  const uint8_t b1 = s.Code[(s.Pc + 1) & kCodeMask], b2 = s.Code[(s.Pc + 2) & kCodeMask];
  const Form& f = kForms[op];
  if ((f.o1 == Opd::IR || f.o2 == Opd::IR) && s.Bank[op & 1] >= 0x80) return true;
  const uint8_t sp = s.Iram[SP];
  switch (f.op) {
    case Op::Push:
    case Op::Acall:
    case Op::Lcall:
      if (sp >= 0x7E) return true;
      break;
    case Op::Pop:
    case Op::Ret:
    case Op::Reti:
      if (sp < 0x02 || sp >= 0x80) return true;
      break;
    case Op::Movc: {
      const unsigned base = f.o2 == Opd::AtAPc ? unsigned(s.Pc + 1) : unsigned(s.Iram[DPH] << 8 | s.Iram[DPL]);
      if (base + s.Iram[ACC] >= kCodeSize) return true;
      break;
    }
    default: break;
  }
  if (usesDirect(f, b1, b2, SBUF) || usesDirect(f, b1, b2, PCON)) return true;
  switch (f.op) {
    // clang-format off
    case Op::SetbBit: case Op::ClrBit: case Op::CplBit: case Op::MovBitC: case Op::Jbc:
      // clang-format on
      if (BitByte(b1) == PSW) return true;
      break;
    default: break;
  }
  return false;
}

// True when the state after an instruction lies in a place listed at the top.
bool leftKnownDifference(const State& s, bool first) {
  const uint8_t tcon = s.Iram[TCON];
  if (first && (s.Iram[P3] & 0x0C) != 0x0C) return true;    // INT0/INT1 low from the start
  if (tcon & (kTR0 | kTR1)) return true;                    // a timer runs
  if (!(tcon & kIT0) && !(s.Iram[P3] & 0x04)) return true;  // level input low
  if (!(tcon & kIT1) && !(s.Iram[P3] & 0x08)) return true;
  return false;
}

struct Stream {
  std::array<uint8_t, 128> ram;
  uint8_t acc, b, psw, dpl, dph, sp;
};

void prepare(Machine& m, const Stream& st, const uint8_t* code) {
  std::copy(code, code + kCodeSize, m.s.Code);
  for (int i = 0; i < 128; ++i) m.s.Iram[i] = st.ram[size_t(i)];
  ReloadBank(m.s, 0);
  m.s.Iram[ACC] = st.acc;
  m.s.Iram[B] = st.b;
  m.s.Iram[DPL] = st.dpl;
  m.s.Iram[DPH] = st.dph;
  m.s.Iram[SP] = st.sp;
  m.s.Iram[TCON] = kIT0 | kIT1;  // edge-triggered inputs: P3 writes of the program only make edges
  m.poke(PSW, st.psw);
  m.s.Iram[PSW] = uint8_t((st.psw & ~kP) | __builtin_parity(st.acc));
}

// The code as an Intel HEX image of 16-byte records: s51 loads it with its file command,
// which costs far less than typing the bytes into its console.
std::string hexImage(const uint8_t* code, unsigned size) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  auto put = [&](uint8_t b, uint8_t& sum) {
    out += d[b >> 4];
    out += d[b & 15];
    sum = uint8_t(sum + b);
  };
  for (unsigned a = 0; a < size; a += 16) {
    uint8_t sum = 0;
    out += ':';
    put(16, sum);
    put(uint8_t(a >> 8), sum);
    put(uint8_t(a), sum);
    put(0, sum);
    for (unsigned i = 0; i < 16; ++i) put(code[a + i], sum);
    uint8_t check = 0;
    put(uint8_t(-sum), check);
    out += '\n';
  }
  return out + ":00000001FF\n";
}

std::string setupCommands(const Stream& st, const std::string& image, const std::vector<unsigned>& dirtyXram) {
  std::string c = "reset\nfile \"" + image + "\"\n";
  // External RAM was cleared once; clear what the previous stream of the session wrote.
  for (unsigned b : dirtyXram) c += "fill xram " + hex(b, 4) + " " + hex(b + 15, 4) + " 0\n";
  for (unsigned a = 0; a < 128; a += 16) {
    c += "set memory iram " + hex(a);
    for (unsigned i = 0; i < 16; ++i) c += " " + hex(st.ram[a + i]);
    c += "\n";
  }
  c += "set memory sfr 0x88 0x05\n";
  c += "set memory sfr 0xe0 " + hex(st.acc) + "\nset memory sfr 0xf0 " + hex(st.b) + "\nset memory sfr 0x82 " +
       hex(st.dpl) + "\nset memory sfr 0x83 " + hex(st.dph) + "\nset memory sfr 0x81 " + hex(st.sp) +
       "\nset memory sfr 0xd0 " + hex(uint8_t((st.psw & ~kP) | __builtin_parity(st.acc))) + "\n";
  return c;
}

TEST(Cpu8051VersusUcsimRandom, RandomStreamsAgree) {
  SKIP_WITHOUT_TOOLS();
  const Tools& t = Tools::get();
  constexpr int kBatch = 100, kMaxSteps = 1000;
  int streams = 2000, only = -1;
  // CPU8051_STREAM=n runs stream n alone and prints the s51 transcript.
  if (const char* v = std::getenv("CPU8051_STREAM")) only = std::atoi(v), streams = 1;
  std::uniform_int_distribution<int> byte(0, 255);
  long compared = 0, totalSteps = 0;
  int failures = 0;
  for (int first = 0; first < streams && failures < 5; first += kBatch) {
    std::vector<UcsimJob> jobs;
    std::vector<Snapshot> ours;
    std::vector<long> lengths;
    const int batch = std::min(kBatch, streams - first);
    for (int k = 0; k < batch; ++k) {
      std::mt19937 rng(uint32_t(8051 + (only >= 0 ? only : first + k)));
      std::vector<uint8_t> code(kCodeSize);
      randomCode(rng, code.data());
      Stream st;
      for (uint8_t& v : st.ram) v = uint8_t(byte(rng));
      for (int bank = 0; bank < 32; bank += 8) {  // index registers start inside low RAM
        st.ram[size_t(bank)] &= 0x7F;
        st.ram[size_t(bank + 1)] &= 0x7F;
      }
      st.acc = uint8_t(byte(rng));
      st.b = uint8_t(byte(rng));
      st.psw = uint8_t(byte(rng));
      st.dpl = uint8_t(byte(rng));
      st.dph = uint8_t(byte(rng) & 0x07);
      st.sp = uint8_t(0x08 + byte(rng) % 0x70);
      // First run: find how far the stream goes before a listed difference.
      long n = 0;
      {
        Machine m;
        prepare(m, st, code.data());
        while (n < kMaxSteps && !entersKnownDifference(m.s)) {
          m.Step(1);
          if (m.env.kinds.back() == cpu::KindInterrupt || leftKnownDifference(m.s, n == 0)) break;
          ++n;
        }
      }
      // Second run: exactly n instructions.
      Machine m;
      prepare(m, st, code.data());
      if (n > 0) m.Step(n);
      if (only >= 0) {
        std::cout << "this model: " << m.env.instructionsValue << " instructions, " << m.env.tacktsValue << " clocks, "
                  << m.env.texts.size() << " messages\n";
        Machine d;
        prepare(d, st, code.data());
        for (long i = 0; i < n; ++i) {
          const unsigned pc = d.s.Pc;
          d.Step(1);
          if (i + 5 >= n)
            std::cout << "  " << hex(pc, 4) << " " << kForms[d.s.Code[pc]].name << " " << hex(d.s.Code[pc]) << " "
                      << hex(d.s.Code[(pc + 1) & kCodeMask]) << " " << hex(d.s.Code[(pc + 2) & kCodeMask]) << " -> P3 "
                      << hex(d.s.Iram[P3]) << " TCON " << hex(d.s.Iram[TCON]) << "\n";
        }
      }
      const std::vector<unsigned> blocks = writtenXramBlocks(m.s);
      ours.push_back(snapshotOf(m, blocks));
      lengths.push_back(n);
      UcsimJob job;
      const std::string image = workDir() + "/stream" + std::to_string(k) + ".ihx";
      writeFile(image, hexImage(code.data(), kCodeSize));
      job.commands = (k == 0 ? "fill xram 0 0xffff 0\n" : "") +
                     setupCommands(st, image, k ? jobs.back().xramBlocks : std::vector<unsigned>{}) +
                     (n > 0 ? "step " + std::to_string(n) + "\n" : "");
      job.xramBlocks = blocks;
      jobs.push_back(job);
    }
    std::string transcript;
    const std::vector<Snapshot> theirs = runUcsim(t.s51, workDir(), "", jobs, &transcript);
    if (only >= 0) std::cout << transcript;
    for (int k = 0; k < batch; ++k) {
      const std::string diff = differences(ours[size_t(k)], theirs[size_t(k)], 0);
      ++compared;
      totalSteps += lengths[size_t(k)];
      if (!diff.empty() && ++failures <= 5)
        ADD_FAILURE() << "stream " << (only >= 0 ? only : first + k) << " (" << lengths[size_t(k)]
                      << " instructions):" << diff;
    }
  }
  EXPECT_EQ(failures, 0);
  RecordProperty("instructions", std::to_string(totalSteps));
  std::cout << "compared " << compared << " random streams, " << totalSteps << " instructions\n";
  EXPECT_GT(totalSteps, compared * 20) << "streams end too early to test much";
}

}  // namespace
}  // namespace cpu8051::test
