// A run without a hook skips the steps after an instruction (timers, INT0/INT1 sampling,
// interrupt polling, events, the changed port words) while none of them can act. Such a
// run must end in exactly the state the same program reaches stepped through the hook,
// where nothing is skipped: the programs here start, read and stop timers, enable
// interrupts, make edges and return from interrupts in the middle of a free run, and the
// host changes the pins between runs and from its hook.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "simulators/Cpu8051/tests/test_env.h"

namespace cpu8051::test {
namespace {

// Without sinks, so that the free run may skip the steps (the host would otherwise be told
// of every read of P3).
void noSinks(Machine& m) { m.env.readSink = m.env.writeSink = false; }
// A host that follows the processor's writes only (links from its ports): the steps are
// skipped as without sinks.
void writeSinkOnly(Machine& m) {
  m.env.readSink = false;
  m.env.writeSink = true;
}
// The reference: with a read sink every step after an instruction runs, as the host is told
// of every read of P3.
void everyStep(Machine& m) { m.env.readSink = m.env.writeSink = true; }

// At most n instructions without a hook.
void runFree(Machine& m, long n) {
  m.env.hook = false;
  m.env.freeBudget = n;
  Core<TestEnv>::Run(m.s, m.env);
  m.env.freeBudget = -1;
  m.env.hook = true;
}

// What the program, the host and the pins can see of a core, as text where it differs.
std::string differences(Machine& a, Machine& b) {
  std::ostringstream d;
  const State &x = a.s, &y = b.s;
  for (int i = 0; i < 256; ++i)
    if (x.Iram[i] != y.Iram[i]) d << " iram[" << i << "] " << int(x.Iram[i]) << "/" << int(y.Iram[i]);
  if (std::memcmp(x.Xram, y.Xram, kXramSize) != 0) d << " xram";
  if (std::memcmp(x.Bank, y.Bank, sizeof x.Bank) != 0) d << " bank";
  if (x.Pc != y.Pc) d << " pc " << x.Pc << "/" << y.Pc;
  for (int p = 0; p < 4; ++p)
    if (x.Out[p].Contact != y.Out[p].Contact) d << " out" << p;
  if (std::memcmp(x.PrevSample, y.PrevSample, sizeof x.PrevSample) != 0) d << " samples";
  if (x.Contexts.TopIndex != y.Contexts.TopIndex) d << " contexts";
  if (x.BlockCounter != y.BlockCounter) d << " block";
  if (x.CurrentLevel != y.CurrentLevel || x.VectorInService != y.VectorInService) d << " service";
  if (a.env.instructionsValue != b.env.instructionsValue)
    d << " instructions " << a.env.instructionsValue << "/" << b.env.instructionsValue;
  if (a.env.tacktsValue != b.env.tacktsValue) d << " clocks " << a.env.tacktsValue << "/" << b.env.tacktsValue;
  if (a.env.texts != b.env.texts) d << " messages";
  // The storage the host was told of, as places in each core's state.
  auto told = [](const Machine& m) {
    std::vector<std::ptrdiff_t> at;
    for (const void* w : m.env.writes) at.push_back(static_cast<const char*>(w) - reinterpret_cast<const char*>(&m.s));
    return at;
  };
  if (a.env.writeSink && b.env.writeSink && told(a) != told(b)) d << " writes told";
  return d.str();
}

struct Program {
  const char* what;
  // Code at 0 and, where given, at an interrupt vector or elsewhere; a run ends on the
  // undefined A5h.
  std::vector<uint8_t> code;
  uint16_t vector;
  std::vector<uint8_t> routine;
  uint16_t more;
  std::vector<uint8_t> moreCode;
  uint32_t p3In;          // the outside's P3 word
  uint8_t address, want;  // a byte of the internal data memory at the end
};

constexpr uint32_t kInt0Low = 0xFBFBFFFFu;

// clang-format off
const Program kPrograms[] = {
    {"timer 0 in mode 2 read right before, at and after its overflow",
     {0x75, 0x89, 0x02,           // MOV TMOD,#02h
      0x75, 0x8C, 0x10,           // MOV TH0,#10h
      0x75, 0x8A, 0xFD,           // MOV TL0,#0FDh
      0xD2, 0x8C,                 // SETB TR0
      0xE5, 0x8A,                 // MOV A,TL0
      0xAA, 0x8A,                 // MOV R2,TL0
      0xAB, 0x8A,                 // MOV R3,TL0
      0xAC, 0x8A,                 // MOV R4,TL0
      0xC2, 0x8C,                 // CLR TR0
      0xAD, 0x8A,                 // MOV R5,TL0
      0xA5}, 0, {}, 0, {}, 0xFFFFFFFFu, TCON, 0x20},
    {"interrupts enabled in the middle of a free run with the flag already set",
     {0x02, 0x00, 0x40},          // LJMP 40h
     0x0B, {0x05, 0x41, 0x32},    // INC 41h; RETI
     0x40, {0x75, 0x89, 0x01,     // MOV TMOD,#01h
            0x75, 0x8C, 0xFF,     // MOV TH0,#0FFh
            0x75, 0x8A, 0xFE,     // MOV TL0,#0FEh
            0xD2, 0x8C,           // SETB TR0: overflows after the next instruction
            0x00, 0x00, 0x00,     // NOP x3
            0xC2, 0x8C,           // CLR TR0
            0xD2, 0xA9,           // SETB ET0
            0x00, 0x00,           // NOP x2 (EA still 0: nothing taken)
            0xD2, 0xAF,           // SETB EA: taken right after
            0x78, 0x40, 0x06,     // MOV R0,#40h; INC @R0
            0xA5},
     0xFFFFFFFFu, 0x41, 0x01},
    {"RETI holds polling for one more instruction in a free run",
     {0x02, 0x00, 0x40},          // LJMP 40h
     0x0B, {0x05, 0x41, 0x32},    // INC 41h; RETI
     0x40, {0x75, 0x89, 0x02,     // MOV TMOD,#02h
            0x75, 0x8C, 0xFC,     // MOV TH0,#0FCh
            0x75, 0x8A, 0xFC,     // MOV TL0,#0FCh
            0x75, 0xA8, 0x82,     // MOV IE,#82h
            0xD2, 0x8C,           // SETB TR0
            0x05, 0x30, 0x05, 0x30, 0x05, 0x30, 0x05, 0x30, 0x05, 0x30, 0x05, 0x30,  // INC 30h x6
            0xA5},
     0xFFFFFFFFu, 0x41, 0x04},
    {"an edge on INT0 made by the program's own latch sets IE0 with interrupts off",
     {0xD2, 0x88,                 // SETB IT0
      0x00, 0x00,                 // NOP x2
      0xC2, 0xB2,                 // CLR P3.2
      0x00, 0x00,                 // NOP x2
      0xA5}, 0, {}, 0, {}, 0xFFFFFFFFu, TCON, 0x03},
    {"counter mode counts the rises of T0 the program makes",
     {0x75, 0x89, 0x05,           // MOV TMOD,#05h (counter, mode 1)
      0xD2, 0x8C,                 // SETB TR0
      0xB2, 0xB4, 0xB2, 0xB4, 0xB2, 0xB4, 0xB2, 0xB4, 0xB2, 0xB4,  // CPL P3.4 x5
      0xC2, 0x8C,                 // CLR TR0
      0xB2, 0xB4, 0xB2, 0xB4,     // CPL P3.4 x2: stopped
      0xA5}, 0, {}, 0, {}, 0xFFFFFFFFu, TL0, 0x02},
    {"a level request from outside is taken once interrupts are on",
     {0x02, 0x00, 0x40},          // LJMP 40h
     0x03, {0x05, 0x42, 0xA5},    // INC 42h; A5
     0x40, {0x00, 0x00, 0x00,     // NOP x3: EA = 0, nothing polled
            0x75, 0xA8, 0x81,     // MOV IE,#81h
            0x00, 0xA5},
     kInt0Low, 0x42, 0x01},
    {"a serial flag the program sets is taken once interrupts are on",
     {0x75, 0xA8, 0x10,           // MOV IE,#10h
      0xD2, 0x99,                 // SETB TI
      0x00,                       // NOP
      0xD2, 0xAF,                 // SETB EA
      0xA5},
     0x23, {0x05, 0x43, 0xA5}, 0, {},  // INC 43h; A5
     0xFFFFFFFFu, 0x43, 0x01},
    {"a running timer read through @R0, written and told of, overflows into its interrupt",
     {0x02, 0x00, 0x40},          // LJMP 40h
     0x1B, {0x05, 0x44, 0x32},    // INC 44h; RETI
     0x40, {0x75, 0x89, 0x10,     // MOV TMOD,#10h (timer 1 in mode 1)
            0x75, 0x8D, 0xFF,     // MOV TH1,#0FFh
            0x75, 0x8B, 0x80,     // MOV TL1,#80h
            0x75, 0xA8, 0x88,     // MOV IE,#88h (EA, ET1)
            0xD2, 0x8E,           // SETB TR1
            0x78, 0x8B,           // MOV R0,#8Bh
            0x00, 0x00, 0x00,     // NOP x3
            0xE6,                 // MOV A,@R0: TL1 counted up to here
            0xF5, 0x45,           // MOV 45h,A
            0xF0,                 // MOVX @DPTR,A: the host is told
            0x75, 0x8B, 0xF0,     // MOV TL1,#0F0h while it runs
            0x7F, 0x40,           // MOV R7,#40h
            0xDF, 0xFE,           // DJNZ R7,$: overflows on the way
            0xE5, 0x8B,           // MOV A,TL1
            0xF5, 0x46,           // MOV 46h,A
            0xA5},
     0xFFFFFFFFu, 0x44, 0x01},
};
// clang-format on

std::unique_ptr<Machine> loaded(const Program& p) {
  auto m = std::make_unique<Machine>();
  std::copy(p.code.begin(), p.code.end(), m->s.Code);
  std::copy(p.routine.begin(), p.routine.end(), m->s.Code + p.vector);
  std::copy(p.moreCode.begin(), p.moreCode.end(), m->s.Code + p.more);
  m->s.In[3] = p.p3In;
  noSinks(*m);
  return m;
}

// The host's sinks during the free run: none, or a write sink (links from the ports).
struct SinkCase {
  const char* what;
  void (*set)(Machine&);
};
const SinkCase kSinkCases[] = {{"no sinks", noSinks}, {"a write sink", writeSinkOnly}};

TEST(Cpu8051FreeRun, ProgramsEndAsStepped) {
  for (const SinkCase& sinks : kSinkCases)
    for (const Program& p : kPrograms) {
      std::unique_ptr<Machine> free = loaded(p), stepped = loaded(p);
      sinks.set(*free);
      everyStep(*stepped);
      runFree(*free, 10000);
      stepped->Step(10000);
      EXPECT_EQ(free->s.Code[free->s.Pc & kCodeMask], 0xA5) << p.what << ", " << sinks.what;
      EXPECT_EQ(differences(*free, *stepped), "") << p.what << ", " << sinks.what;
      EXPECT_EQ(free->s.Iram[p.address], p.want) << p.what << ", " << sinks.what;
    }
}

// Timer 0 read while it runs: every read sees the count of the instructions before it.
TEST(Cpu8051FreeRun, TimerReadsAroundTheOverflow) {
  std::unique_ptr<Machine> m = loaded(kPrograms[0]);
  runFree(*m, 10000);
  EXPECT_EQ(m->s.Iram[ACC], 0xFE);
  // R2..R4 (two cycles each): after R2 the overflow reloads TL0 from TH0.
  const uint8_t want[] = {0xFF, 0x10, 0x12};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->s.Bank[2 + i], want[i]) << "R" << 2 + i;
  EXPECT_EQ(m->s.Bank[5], 0x14);  // nothing counted under CLR TR0
}

// Random programs on random timer, interrupt and port settings: wherever a timer starts, an
// interrupt is enabled or a port written, the free run agrees with the stepped one.
TEST(Cpu8051FreeRun, RandomStreamsEndAsStepped) {
  std::uniform_int_distribution<int> byte(0, 255);
  int failures = 0;
  for (int k = 0; k < 400 && failures < 5; ++k) {
    std::mt19937 rng(uint32_t(5180 + k));
    std::vector<uint8_t> code(kCodeSize);
    for (uint8_t& b : code) {
      do b = uint8_t(byte(rng));
      while (b == 0xA5);
    }
    std::vector<uint8_t> ram(128);
    for (uint8_t& b : ram) b = uint8_t(byte(rng));
    // SFRs that start timers, interrupts and edges, each zero half of the time.
    const uint8_t sfrs[] = {TMOD, TCON, IE, IP, TH0, TL0, TH1, TL1, SCON, P1, P3, PSW};
    std::vector<uint8_t> values;
    for (size_t i = 0; i < std::size(sfrs); ++i) values.push_back(byte(rng) & 1 ? uint8_t(byte(rng)) : 0);
    const uint32_t low = uint32_t(byte(rng));
    const uint32_t p3In = byte(rng) & 1 ? 0xFFFFFFFFu : 0xFFFFu | low << 16 | low << 24;
    auto make = [&] {
      auto m = std::make_unique<Machine>();
      std::copy(code.begin(), code.end(), m->s.Code);
      for (int i = 0; i < 128; ++i) m->s.Iram[i] = ram[size_t(i)];
      ReloadBank(m->s, 0);
      for (size_t i = 0; i < std::size(sfrs); ++i) m->poke(sfrs[i], values[i]);
      m->s.In[3] = p3In;
      noSinks(*m);
      return m;
    };
    std::unique_ptr<Machine> free = make(), stepped = make(), pieces = make();
    everyStep(*stepped);
    if (k % 2) writeSinkOnly(*free), writeSinkOnly(*pieces);
    runFree(*free, 3000);
    stepped->Step(3000);
    const std::string diff = differences(*free, *stepped);
    if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << "stream " << k << ":" << diff;
    // The same instructions in free runs of one to four, as a processor taking turns runs:
    // what one run left quiet the next one goes on with.
    for (long n = 0; n < 3000;) {
      const long before = long(pieces->env.instructionsValue);
      runFree(*pieces, std::min(3000 - n, 1 + n % 4));
      if (long(pieces->env.instructionsValue) == before) break;  // the end of the program
      n += long(pieces->env.instructionsValue) - before;
    }
    const std::string piecesDiff = differences(*pieces, *stepped);
    if (!piecesDiff.empty() && ++failures <= 5) ADD_FAILURE() << "stream " << k << " in pieces:" << piecesDiff;
  }
}

// The host changes the pins between two runs: the next run looks at them after its first
// instruction even though nothing could happen at the end of the last one.
TEST(Cpu8051FreeRun, PinsChangedBetweenRunsAreSampled) {
  Machine m{0xD2, 0x88, 0x00, 0x00, 0xA5, 0x00, 0xA5};  // SETB IT0; NOP; NOP; A5; NOP; A5
  noSinks(m);
  runFree(m, 100);
  ASSERT_EQ(m.s.Pc, 4);
  m.s.In[3] = kInt0Low;  // INT0 pulled low
  m.s.Code[4] = 0x00;
  runFree(m, 100);
  EXPECT_EQ(m.s.Pc, 6);
  EXPECT_NE(m.s.Iram[TCON] & kIE0, 0);
}

// The host pulls INT0 low from its hook while the program runs quietly: the edge is seen
// after the very instruction the hook let through.
TEST(Cpu8051FreeRun, PinsChangedByTheHookAreSampled) {
  Machine m{0xD2, 0x88};  // SETB IT0, then NOPs
  noSinks(m);
  int calls = 0;
  m.env.atHook = [&] {
    if (++calls == 4) m.s.In[3] = kInt0Low;
  };
  m.Step(4);  // one run: the fourth instruction follows the change
  EXPECT_EQ(m.s.Pc, 5);
  EXPECT_NE(m.s.Iram[TCON] & kIE0, 0);
}

// A timer runs while nothing else acts: the host's hook, between any two instructions, and
// the host after a run of a few instructions see the count the steps after every
// instruction would have left.
TEST(Cpu8051FreeRun, TheHostSeesTheTimersCounted) {
  // MOV TMOD,#01h; MOV TL0,#0F0h; SETB TR0; MOV TMOD,#12h; SETB TR1; NOPs and
  // two-cycle MOV R7,#0 taking turns.
  const std::initializer_list<uint8_t> code = {0x75, 0x89, 0x01, 0x75, 0x8A, 0xF0, 0xD2, 0x8C, 0x75, 0x89,
                                               0x12, 0xD2, 0x8E, 0x00, 0x7F, 0x00, 0x00, 0x7F, 0x00, 0x00};
  Machine lazy(code), reference(code);
  noSinks(lazy);
  everyStep(reference);
  std::vector<int> seen[2];
  lazy.env.atHook = [&] { seen[0].push_back(lazy.s.Iram[TL0] | lazy.s.Iram[TH0] << 8 | lazy.s.Iram[TL1] << 16); };
  reference.env.atHook = [&] {
    seen[1].push_back(reference.s.Iram[TL0] | reference.s.Iram[TH0] << 8 | reference.s.Iram[TL1] << 16);
  };
  lazy.Step(10);
  reference.Step(10);
  EXPECT_EQ(seen[0], seen[1]);
  for (int run = 0; run < 3; ++run) {
    runFree(lazy, 1 + run);
    runFree(reference, 1 + run);
    EXPECT_EQ(differences(lazy, reference), "") << "after free run " << run;
  }
}

// A running counter whose pin stands still leaves the core quiet, interrupts on or not; a
// pulse the host makes on T0 from its hook is counted after the same instructions as when
// every step runs.
TEST(Cpu8051FreeRun, APulseOnAQuietCountersPinIsCounted) {
  constexpr uint32_t kT0Low = 0xEFEFFFFFu;
  for (const uint8_t ie : {0x00, 0x80}) {
    // MOV TMOD,#05h (counter 0, 16 bits); MOV IE,#ie; SETB TR0; NOPs.
    const std::initializer_list<uint8_t> code = {0x75, 0x89, 0x05, 0x75, 0xA8, ie, 0xD2, 0x8C};
    Machine quiet(code), reference(code);
    noSinks(quiet);
    everyStep(reference);
    for (Machine* m : {&quiet, &reference}) {
      m->env.atHook = [m, calls = 0]() mutable {
        if (++calls == 8) m->s.In[3] = kT0Low;
        if (calls == 12) m->s.In[3] = 0xFFFFFFFFu;
      };
    }
    quiet.Step(6);
    EXPECT_EQ(quiet.s.Quiet, kQuiet) << "IE " << int(ie);
    reference.Step(6);
    quiet.Step(14);
    reference.Step(14);
    EXPECT_EQ(differences(quiet, reference), "") << "IE " << int(ie);
    EXPECT_EQ(quiet.s.Iram[TL0], 1) << "IE " << int(ie);
  }
}

}  // namespace
}  // namespace cpu8051::test
