// Differential test of the CPU08 core against the outside simulator shc08 (ucsim).
//
// Instruction streams run on both, one instruction at a time; after every instruction
// PC, A, X, H, SP and CCR must agree, and at the end of a stream the two data areas
// (0040h-013Fh and the stack area 7F00h-7FFFh). Streams are built by one class of
// instructions at a time (arithmetic, logic, read-modify-write, moves and the index
// register, stack, branches, bit operations, multiply and divide) and from all classes
// mixed, a few thousand in all, each starting from random registers and memory; a fixed
// program covers calls, returns and the software interrupt.
//
// Places where this model deliberately differs from shc08, and how the test handles them:
//  1. Cycles. shc08 counts bus accesses, not cycles. The cycles of every instruction are
//     compared where shc08's count equals the instruction's cycles (most forms); the
//     forms of kTicksDiffer are left out of that comparison, and STA and STX take this
//     model's own counts (docs/processors.md), which the core tests check.
//  2. BRSET and BRCLR leave C as it is here; shc08 copies the tested bit into C. The fixed
//     program compares CCR without C right after them; random streams leave them out.
//  3. DAA writes only C here, and shc08 never changes A (a fault of shc08): not compared.
//  4. CCR bits 5 and 6 read as 1 in shc08 at all times, here only after TAP and TPA: CCR is
//     compared without them.
//  5. Faults of shc08 avoided: SWI does not set I (the fixed program compares CCR without I
//     until the RTI), RSP clears SP's high byte, DIV by zero leaves Z clear (DIV runs only
//     with a quotient that fits), indexed addresses are not wrapped at 64 KB (streams keep
//     their addresses inside the data areas), a push below address 7000h stops shc08 (the
//     stack lives at 7F00h-7FFFh).
//  6. STOP and WAIT go on here; BIH never branches (no IRQ pin). Left out of the streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "simulators/Cpu68HC08/tests/test_env.h"
#include "simulators/Cpu8051/tests/ucsim.h"

namespace hc08::test {
namespace {

namespace fs = std::filesystem;
using cpu8051::test::findProgram;
using cpu8051::test::hex;
using cpu8051::test::parseDumpLine;
using cpu8051::test::readFile;
using cpu8051::test::runProgram;
using cpu8051::test::writeFile;

constexpr uint16_t kCode = 0x8000;
constexpr uint16_t kLow = 0x0040, kLowEnd = 0x013F;
constexpr uint16_t kStack = 0x7F00, kStackEnd = 0x7FFF;
constexpr uint16_t kSpMin = 0x7F10, kSpMax = 0x7FF0;

bool InArea(unsigned a) { return (a >= kLow && a <= kLowEnd) || (a >= kStack && a <= kStackEnd); }

// Forms whose shc08 tick count differs from their cycles (bus accesses counted instead). The
// read-modify-write forms with an index or stack offset are among them: shc08 counts one
// more than their published cycles.
// clang-format off
const std::set<unsigned> kTicksDiffer = {
    0x64,  0x66,  0x67,  0x68, 0x69,  0x6A, 0x6C, 0x6D, 0x74,  0x76, 0x77, 0x78, 0x79, 0x7A,  0x7C, 0x7D,
    0x164, 0x166, 0x167, 0x168, 0x169, 0x16A, 0x16C, 0x16D,
    0x11,  0x13,  0x15,  0x17, 0x19,  0x1B, 0x1D, 0x1F, 0x10,  0x12, 0x14, 0x16, 0x18, 0x1A,  0x1C, 0x1E,  // BSET, BCLR
    0x34,  0x36,  0x37,  0x38, 0x39,  0x3A, 0x3C, 0x3D, 0x3F,  0x60, 0x63, 0x6F, 0x70, 0x73,  0x7F,        // RMW
    0x160, 0x163, 0x16F, 0x71, 0x161, 0x5E, 0x7E, 0x62, 0x52,  0x72, 0x80, 0x81, 0x84, 0x86,  0x88, 0x8A,
    0x94,  0x95,  0x9A,  0x9B, 0xA7,  0xBC, 0xCC, 0xFC, 0xF0,  0xF1, 0xF2, 0xF3, 0xF4, 0xF5,  0xF6, 0xF8,
    0xF9,  0xFA,  0xFB,  0xFE, 0xB7,  0xC7, 0xE7, 0xF7, 0x1D7, 0xBF, 0xCF, 0xEF, 0xFF, 0x1DF, 0x87, 0x89,
    0x8B,  0x83,  0xAD,  0xBD, 0xCD,  0xDD, 0xED, 0xFD,
};
// clang-format on

// What both simulators are compared on after one instruction.
struct Step {
  unsigned pc = 0, a = 0, x = 0, h = 0, sp = 0, ccr = 0, cycles = 0;
  unsigned form = 0;        // table index of the instruction (ours)
  unsigned ccrMask = 0xFF;  // CCR bits compared at this step
};

struct Stream {
  std::string name;
  std::vector<uint8_t> code;
  std::array<uint8_t, kLowEnd - kLow + 1> low{};
  std::array<uint8_t, kStackEnd - kStack + 1> stack{};
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> extra;  // more memory (vectors)
  int stop = -1;                                                 // where the run ends; -1: behind the code
  std::vector<Step> steps;                                       // ours
  std::array<uint8_t, kLowEnd - kLow + 1> lowAfter{};
  std::array<uint8_t, kStackEnd - kStack + 1> stackAfter{};
};

struct Theirs {
  std::vector<Step> steps;
  std::map<unsigned, uint8_t> memory;
};

// ---------------------------------------------------------------- running shc08

std::string SetMemory(unsigned from, const uint8_t* bytes, size_t n) {
  std::string c;
  for (size_t i = 0; i < n; i += 16) {
    c += "set memory rom " + hex(unsigned(from + i), 4);
    for (size_t k = i; k < n && k < i + 16; ++k) c += " " + hex(bytes[k]);
    c += "\n";
  }
  return c;
}

// Dumps of two rows outside the data areas mark where a stream's output begins and ends.
const std::string kBegin = "dump /h rom 0xffe0 0xffef 16\n", kEnd = "dump /h rom 0xfff0 0xffff 16\n";

std::vector<Theirs> RunShc08(const std::string& shc08, const std::vector<Stream>& streams, std::string* transcript) {
  const fs::path dir = fs::temp_directory_path() / ("hc08-shc08-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The first step after start-up only performs the reset.
  std::string script = "step\n";
  for (const Stream& s : streams) {
    script += SetMemory(kLow, s.low.data(), s.low.size());
    script += SetMemory(kStack, s.stack.data(), s.stack.size());
    script += SetMemory(kCode, s.code.data(), s.code.size());
    for (const auto& [at, bytes] : s.extra) script += SetMemory(at, bytes.data(), bytes.size());
    script += "pc " + hex(kCode, 4) + "\n" + kBegin;
    for (size_t i = 0; i < s.steps.size(); ++i) script += "step\n";
    script += "dump /h rom " + hex(kLow, 4) + " " + hex(kLowEnd, 4) + " 16\n";
    script += "dump /h rom " + hex(kStack, 4) + " " + hex(kStackEnd, 4) + " 16\n" + kEnd;
  }
  script += "quit\n";
  const std::string cmd = (dir / "run.cmd").string(), out = (dir / "run.out").string();
  writeFile(cmd, script);
  runProgram({shc08, "-b", "-C", cmd}, "", out, true);
  const std::string text = readFile(out);
  if (transcript) *transcript = text;
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  std::vector<Theirs> result;
  std::istringstream lines(text);
  std::string line;
  Theirs* cur = nullptr;
  auto field = [](const std::string& l, const char* key, unsigned& v) {
    const size_t at = l.find(key);
    if (at != std::string::npos) v = unsigned(std::strtoul(l.c_str() + at + std::strlen(key), nullptr, 16));
  };
  while (std::getline(lines, line)) {
    size_t at;
    unsigned addr = 0;
    uint8_t v[16];
    const bool dump = parseDumpLine(line, addr, v);
    if (dump && addr == 0xFFE0) {
      result.emplace_back();
      cur = &result.back();
      continue;
    }
    if (dump && addr == 0xFFF0) {
      cur = nullptr;
      continue;
    }
    if (!cur) continue;
    if ((at = line.find("Stop at 0x")) != std::string::npos && line.find("stepped") != std::string::npos) {
      Step st;
      st.pc = unsigned(std::strtoul(line.c_str() + at + 10, nullptr, 16));
      st.cycles = unsigned(std::strtoul(line.c_str() + line.find("stepped") + 8, nullptr, 10));
      cur->steps.push_back(st);
    } else if (line.find("Flags= $") != std::string::npos && !cur->steps.empty()) {
      field(line, "Flags= $", cur->steps.back().ccr);
      field(line, "A= $", cur->steps.back().a);
    } else if (line.find("H= $") != std::string::npos && !cur->steps.empty()) {
      field(line, "H= $", cur->steps.back().h);
      field(line, "X= $", cur->steps.back().x);
    } else if (line.rfind("SP= $", 0) == 0 && !cur->steps.empty()) {
      field(line, "SP= $", cur->steps.back().sp);
    } else if (dump) {
      for (unsigned i = 0; i < 16; ++i) cur->memory[addr + i] = v[i];
    }
  }
  return result;
}

// ---------------------------------------------------------------- our side

// Runs a stream on this core from the given memory, recording each step.
void RunOurs(Stream& s) {
  Machine m(kCode);
  std::copy(s.low.begin(), s.low.end(), &m.s.mem[kLow]);
  std::copy(s.stack.begin(), s.stack.end(), &m.s.mem[kStack]);
  std::copy(s.code.begin(), s.code.end(), &m.s.mem[kCode]);
  for (const auto& [at, bytes] : s.extra) std::copy(bytes.begin(), bytes.end(), &m.s.mem[at]);
  m.s.r.pc = kCode;
  s.steps.clear();
  const uint16_t end = uint16_t(s.stop >= 0 ? unsigned(s.stop) : kCode + s.code.size());
  for (size_t i = 0; m.s.r.pc != end; ++i) {
    const uint16_t pc = m.s.r.pc;
    const unsigned form = m.s.mem[pc] == kPrefix ? 256u + m.s.mem[uint16_t(pc + 1)] : m.s.mem[pc];
    m.Step();
    if (m.env.instructionsValue != i + 1) {
      ADD_FAILURE() << s.name << ": the run stopped at " << hex(pc, 4);
      break;
    }
    Step st{m.s.r.pc, m.s.r.a, m.s.r.x, m.s.r.h, m.s.r.sp, m.s.r.ccr, m.s.cycles, form, 0xFF};
    s.steps.push_back(st);
  }
  std::copy(&m.s.mem[kLow], &m.s.mem[kLowEnd] + 1, s.lowAfter.begin());
  std::copy(&m.s.mem[kStack], &m.s.mem[kStackEnd] + 1, s.stackAfter.begin());
}

// ---------------------------------------------------------------- stream generation

enum class Class { Arith, Logic, Rmw, Move, Stack, Branch, Bits, MulDiv, Mixed };

bool InClass(const Form& f, Class c) {
  switch (c) {
    case Class::Arith:
      return f.op == Op::Add || f.op == Op::Adc || f.op == Op::Sub || f.op == Op::Sbc || f.op == Op::Cmp;
    case Class::Logic:
      return f.op == Op::And || f.op == Op::Ora || f.op == Op::Eor || f.op == Op::Bit || f.op == Op::Ld;
    case Class::Rmw:
      return f.op == Op::Neg || f.op == Op::Com || f.op == Op::Lsr || f.op == Op::Ror || f.op == Op::Asr ||
             f.op == Op::Lsl || f.op == Op::Rol || f.op == Op::Dec || f.op == Op::Inc || f.op == Op::Tst ||
             f.op == Op::Clr;
    case Class::Move:
      return f.op == Op::Mov || f.op == Op::Ldhx || f.op == Op::Sthx || f.op == Op::St || f.op == Op::Aix ||
             f.op == Op::Tax || f.op == Op::Txa || f.op == Op::Nsa;
    case Class::Stack:
      return f.op == Op::Psh || f.op == Op::Pul || f.op == Op::Ais || f.op == Op::Tsx || f.op == Op::Txs ||
             f.op == Op::Tap || f.op == Op::Tpa || f.op == Op::Ld;
    case Class::Branch:
      return f.op == Op::Branch || f.op == Op::Cbeq || f.op == Op::Clc || f.op == Op::Sec || f.op == Op::Cli ||
             f.op == Op::Sei || f.op == Op::Cmp || f.op == Op::Sub || f.op == Op::Tap;
    case Class::Bits: return f.op == Op::Bset || f.op == Op::Bclr || f.op == Op::Ld || f.op == Op::Ora;
    case Class::MulDiv: return f.op == Op::Mul || f.op == Op::Div || f.op == Op::Ld || f.op == Op::Add;
    case Class::Mixed: return true;
  }
  return false;
}

// Forms random streams may use at all (see the list of differences above).
bool Streamable(const Form& f) {
  if (!Executed(f)) return false;
  switch (f.op) {
    // clang-format off
    case Op::Jmp: case Op::Jsr: case Op::Bsr: case Op::Rts: case Op::Rti: case Op::Swi: case Op::Brset:
    case Op::Brclr: case Op::Daa: case Op::Stop: case Op::Wait: case Op::Rsp:
      return false;
    // clang-format on
    case Op::Branch: return f.aux != kBih && f.aux != kBil;
    default: return true;
  }
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : Rng(seed) {}

  Stream Make(Class c, int length, const std::string& name) {
    Stream s;
    s.name = name;
    for (uint8_t& b : s.low) b = Byte();
    for (uint8_t& b : s.stack) b = Byte();
    // Registers from a preamble: SP, CCR, HX and A.
    const unsigned sp = Pick(kSpMin, kSpMax), hx = PickAddress(), ccr = Byte(), a = Byte();
    s.code = {0x45, uint8_t((sp + 1) >> 8), uint8_t(sp + 1), 0x94, 0xA6,      uint8_t(ccr), 0x84,
              0x45, uint8_t(hx >> 8),       uint8_t(hx),     0xA6, uint8_t(a)};
    std::vector<unsigned> forms;
    for (unsigned i = 0; i < 512; ++i)
      if (Streamable(kForms[i]) && InClass(kForms[i], c)) forms.push_back(i);

    // Our core runs along so that each next instruction is built for the state it meets.
    Machine m(kCode);
    std::copy(s.low.begin(), s.low.end(), &m.s.mem[kLow]);
    std::copy(s.stack.begin(), s.stack.end(), &m.s.mem[kStack]);
    Load(m, s.code, 0);
    m.s.r.pc = kCode;
    m.Step(6);
    for (int n = 0; n < length; ++n) {
      std::vector<uint8_t> bytes;
      for (int tries = 0; tries < 200; ++tries) {
        const Form& f = kForms[forms[Rng() % forms.size()]];
        if (Build(m.s, f, bytes)) break;
        bytes.clear();
      }
      if (bytes.empty()) break;
      const size_t at = s.code.size();
      s.code.insert(s.code.end(), bytes.begin(), bytes.end());
      Load(m, s.code, at);
      m.Step();
      // A branch not taken runs the two NOPs behind it; a taken one skips them.
      if (m.s.r.pc != uint16_t(kCode + s.code.size())) m.Step(2);
    }
    return s;
  }

 private:
  std::mt19937 Rng;

  uint8_t Byte() { return uint8_t(Rng()); }
  unsigned Pick(unsigned lo, unsigned hi) { return lo + Rng() % (hi - lo + 1); }
  unsigned PickAddress() { return Rng() % 2 ? Pick(kLow, kLowEnd) : Pick(kStack, kStackEnd); }

  static void Load(Machine& m, const std::vector<uint8_t>& code, size_t from) {
    for (size_t i = from; i < code.size(); ++i) m.s.mem[uint16_t(kCode + i)] = code[i];
  }

  // The bytes of one instruction of form f for state s, or false when f cannot run here
  // without leaving the data areas (or meeting a difference listed above).
  bool Build(const State& s, const Form& f, std::vector<uint8_t>& out) {
    const unsigned hx = unsigned(s.r.h << 8 | s.r.x), sp = s.r.sp;
    if (f.prefix) out.push_back(kPrefix);
    out.push_back(f.code);
    auto word = [&](unsigned v) {
      out.push_back(uint8_t(v >> 8));
      out.push_back(uint8_t(v));
    };
    const bool twoBytes = f.op == Op::Ldhx || f.op == Op::Sthx;
    switch (f.mode) {
      case Mode::Inh: break;
      case Mode::Imm:
        if (f.op == Op::Ais) {
          const int d = int(Pick(kSpMin, kSpMax)) - int(sp);
          if (d < -128 || d > 127) return false;
          out.push_back(uint8_t(d));
        } else {
          out.push_back(Byte());
        }
        break;
      case Mode::Imm16: word(PickAddress()); break;
      case Mode::Dir: out.push_back(uint8_t(Pick(kLow, twoBytes ? 0xFE : 0xFF))); break;
      case Mode::Ext: word(PickAddress()); break;
      // shc08 does not wrap indexed addresses at 64 KB: offsets never reach past FFFFh.
      case Mode::Ix2: {
        const unsigned target = PickAddress();
        if (target < hx) return false;
        word(target - hx);
        break;
      }
      case Mode::Ix1: {
        const unsigned target = PickAddress(), off = target - hx;
        if (target < hx || off > 0xFF) return false;
        out.push_back(uint8_t(off));
        break;
      }
      case Mode::Ix:
        if (!InArea(hx)) return false;
        break;
      case Mode::Sp2: {
        const unsigned target = Pick(kStack, kStackEnd);
        if (target < sp) return false;
        word(target - sp);
        break;
      }
      case Mode::Sp1: {
        const unsigned target = Pick(kStack, kStackEnd), off = target - sp;
        if (target < sp || off > 0xFF) return false;
        out.push_back(uint8_t(off));
        break;
      }
      case Mode::Rel: out.push_back(2); break;
      case Mode::BitDir: out.push_back(uint8_t(Pick(kLow, 0xFF))); break;
      // clang-format off
      case Mode::DirRel: out.push_back(uint8_t(Pick(kLow, 0xFF))); out.push_back(2); break;
      case Mode::ImmRel: out.push_back(Rng() % 2 ? (f.reg == Reg::X ? s.r.x : s.r.a) : Byte()); out.push_back(2); break;
      // clang-format on
      case Mode::Ix1pRel: {
        const unsigned target = PickAddress(), off = target - hx;
        if (target < hx || off > 0xFF || !InArea(hx + 1)) return false;
        out.push_back(uint8_t(off));
        out.push_back(2);
        break;
      }
      // clang-format off
      case Mode::IxpRel: if (!InArea(hx) || !InArea(hx + 1)) return false; out.push_back(2); break;
      // clang-format on
      case Mode::Sp1Rel: {
        const unsigned target = Pick(kStack, kStackEnd), off = target - sp;
        if (target < sp || off > 0xFF) return false;
        out.push_back(uint8_t(off));
        out.push_back(2);
        break;
      }
      // clang-format off
      case Mode::MovDD: out.push_back(uint8_t(Pick(kLow, 0xFF))); out.push_back(uint8_t(Pick(kLow, 0xFF))); break;
      case Mode::MovImD: out.push_back(Byte()); out.push_back(uint8_t(Pick(kLow, 0xFF))); break;
      // clang-format on
      case Mode::MovDIxp:
      case Mode::MovIxpD:
        if (!InArea(hx) || !InArea(hx + 1)) return false;
        out.push_back(uint8_t(Pick(kLow, 0xFF)));
        break;
      default: return false;
    }
    // Stack pointer moves stay inside the stack area; DIV only with a quotient that fits.
    switch (f.op) {
      // clang-format off
      case Op::Psh: if (sp - 1 < kSpMin) return false; break;
      case Op::Pul: if (sp + 1 > kSpMax) return false; break;
      case Op::Txs: if (hx - 1 < kSpMin || hx - 1 > kSpMax) return false; break;
      case Op::Div: if (s.r.x == 0 || ((unsigned(s.r.h) << 8 | s.r.a) / s.r.x) > 0xFF) return false; break;
      case Op::Cbeq: case Op::Branch: out.push_back(0x9D); out.push_back(0x9D); break;
      // clang-format on
      default: break;
    }
    return true;
  }
};

struct Tools {
  std::string shc08;
  static const Tools& Get() {
    static const Tools t{findProgram("shc08")};
    return t;
  }
};

// Compares a batch of streams; returns the number of instructions compared.
size_t Compare(std::vector<Stream>& streams) {
  std::string transcript;
  const std::vector<Theirs> theirs = RunShc08(Tools::Get().shc08, streams, &transcript);
  EXPECT_EQ(theirs.size(), streams.size()) << transcript.substr(0, 4000);
  size_t compared = 0;
  for (size_t k = 0; k < streams.size() && k < theirs.size(); ++k) {
    const Stream& s = streams[k];
    const Theirs& t = theirs[k];
    SCOPED_TRACE(s.name);
    if (t.steps.size() != s.steps.size()) {
      ADD_FAILURE() << "steps: ours " << s.steps.size() << ", shc08 " << t.steps.size();
      continue;
    }
    bool same = true;
    // The preamble's six instructions set every register: compared from the last one on.
    for (size_t i = 5; i < s.steps.size() && same; ++i) {
      const Step& o = s.steps[i];
      const Step& r = t.steps[i];
      const unsigned mask = o.ccrMask & ~0x60u;
      same = o.pc == r.pc && o.a == r.a && o.x == r.x && o.h == r.h && o.sp == r.sp &&
             (o.ccr & mask) == (r.ccr & mask) && (kTicksDiffer.count(o.form) || o.cycles == r.cycles);
      EXPECT_TRUE(same) << "step " << i << " (form " << hex(o.form, 3) << "): ours pc " << hex(o.pc, 4) << " a "
                        << hex(o.a) << " x " << hex(o.x) << " h " << hex(o.h) << " sp " << hex(o.sp, 4) << " ccr "
                        << hex(o.ccr) << " cycles " << o.cycles << "; shc08 pc " << hex(r.pc, 4) << " a " << hex(r.a)
                        << " x " << hex(r.x) << " h " << hex(r.h) << " sp " << hex(r.sp, 4) << " ccr " << hex(r.ccr)
                        << " ticks " << r.cycles;
      ++compared;
    }
    if (!same) continue;
    for (unsigned a = kLow; a <= kLowEnd; ++a) {
      auto it = t.memory.find(a);
      EXPECT_TRUE(it != t.memory.end() && s.lowAfter[a - kLow] == it->second)
          << "at " << hex(a, 4) << ": ours " << hex(s.lowAfter[a - kLow]) << ", shc08 "
          << (it != t.memory.end() ? hex(it->second) : "none");
    }
    for (unsigned a = kStack; a <= kStackEnd; ++a) {
      auto it = t.memory.find(a);
      EXPECT_TRUE(it != t.memory.end() && s.stackAfter[a - kStack] == it->second)
          << "at " << hex(a, 4) << ": ours " << hex(s.stackAfter[a - kStack]) << ", shc08 "
          << (it != t.memory.end() ? hex(it->second) : "none");
    }
  }
  return compared;
}

#define SKIP_WITHOUT_SHC08() \
  if (Tools::Get().shc08.empty()) GTEST_SKIP() << "shc08 not installed (package sdcc-ucsim)"

TEST(Shc08Diff, ClassesAndRandomStreams) {
  SKIP_WITHOUT_SHC08();
  const std::pair<Class, const char*> classes[] = {
      {Class::Arith, "arith"}, {Class::Logic, "logic"},   {Class::Rmw, "rmw"},
      {Class::Move, "move"},   {Class::Stack, "stack"},   {Class::Branch, "branch"},
      {Class::Bits, "bits"},   {Class::MulDiv, "muldiv"}, {Class::Mixed, "mixed"},
  };
  Generator gen(0x68C08u);
  size_t total = 0, streamsRun = 0;
  for (int batch = 0; batch < 6; ++batch) {
    std::vector<Stream> streams;
    for (const auto& [c, name] : classes)
      for (int i = 0; i < (c == Class::Mixed ? 120 : 30); ++i) {
        Stream s = gen.Make(c, 24, std::string(name) + " #" + std::to_string(batch) + "." + std::to_string(i));
        RunOurs(s);
        streams.push_back(std::move(s));
      }
    total += Compare(streams);
    streamsRun += streams.size();
    if (HasFailure()) break;
  }
  EXPECT_GE(streamsRun, 2000u);
  EXPECT_GT(total, 50000u);
}

// Calls, returns, the software interrupt and the bit tests, in one fixed program.
TEST(Shc08Diff, CallsReturnsAndBitTests) {
  SKIP_WITHOUT_SHC08();
  Stream s;
  s.name = "calls";
  // clang-format off
  s.code = {
    0x45, 0x7F, 0x80,  // 8000 LDHX #7F80
    0x94,              // 8003 TXS
    0xA6, 0x00,        // 8004 LDA #0
    0x84,              // 8006 TAP
    0x45, 0x00, 0x50,  // 8007 LDHX #0050
    0xA6, 0x12,        // 800A LDA #12
    0xAD, 0x03,        // 800C BSR 8011
    0xCC, 0x80, 0x20,  // 800E JMP 8020
    0xCD, 0x80, 0x30,  // 8011 JSR 8030
    0x81,              // 8014 RTS
    0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D,
    0x00, 0x50, 0x02,  // 8020 BRSET 0,50h,8025 (taken)
    0x9D, 0x9D,
    0x03, 0x50, 0x02,  // 8025 BRCLR 1,50h,802A (taken)
    0x9D, 0x9D,
    0x01, 0x50, 0x02,  // 802A BRCLR 0,50h,802F (not taken)
    0x9D, 0x9D,        // 802D NOP, NOP; the run ends at 802F
    0x9D,
    0x83,              // 8030 SWI
    0x81,              // 8031 RTS
    0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D, 0x9D,
    0x4C,              // 8040 INCA
    0x80,              // 8041 RTI
  };
  // clang-format on
  ASSERT_EQ(s.code.size(), 0x42u);
  s.extra = {{0xFFFC, {0x80, 0x40}}};
  s.stop = 0x802F;
  s.low[0x50 - kLow] = 0x01;
  RunOurs(s);
  ASSERT_EQ(s.steps.size(), 19u);
  bool inSwi = false, afterBitTest = false;
  for (Step& st : s.steps) {
    const Form& f = kForms[st.form];
    if (f.op == Op::Swi) inSwi = true;
    if (f.op == Op::Rti) inSwi = false;
    if (f.op == Op::Brset || f.op == Op::Brclr) afterBitTest = true;
    st.ccrMask = uint8_t(0xFF & ~(inSwi ? kI : 0) & ~(afterBitTest ? kC : 0));
  }
  std::vector<Stream> streams = {s};
  EXPECT_EQ(Compare(streams), 14u);
}

}  // namespace
}  // namespace hc08::test
