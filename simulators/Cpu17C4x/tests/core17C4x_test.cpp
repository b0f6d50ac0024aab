// The PIC17 core alone: instruction effects as a table of named cases, condition codes with
// the borrow convention of the model, the return stack, banks and the bank window, table
// reads and writes, kinds and cycles reported to the host, unknown words and addresses
// beyond the program memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "simulators/Cpu17C4x/core17C4x.h"
#include "simulators/framework/tests/core_host.h"

namespace {

using namespace cpu17c4x;

struct Host : simtest::CCoreHost {
  std::vector<const void*> reads, writes;
  bool writeSink = true;
  std::function<void(const void*)> onRead;
  void NotifyRead(const void* a, unsigned) {
    reads.push_back(a);
    if (onRead) onRead(a);
  }
  void NotifyWrite(const void* a, unsigned) { writes.push_back(a); }
  bool WriteNotifyInstalled() const { return writeSink; }
};

class Core17 : public ::testing::Test {
 protected:
  void SetUp() override {
    host = Host{};
    InitState(s);
    ResetState(s);
  }
  void Load(std::initializer_list<uint16_t> words, unsigned at = 0) {
    for (uint16_t w : words) s.code[at++ & kCodeMask] = w;
  }
  // Runs n instructions through the hook (the first call is the run entry).
  void Run(long n) {
    host.budget = n;
    Core<Host>::Run(s, host);
  }
  unsigned Pc() const { return Core<Host>::Pc(s); }
  uint8_t Flags() const { return s.file[ALUSTA] & 0x0F; }

  State s{};
  Host host;
};

// One instruction (or a few) from a prepared state: the result checked by name.
struct Case {
  const char* name;
  std::vector<uint16_t> words;
  std::function<void(State&)> before;
  std::function<void(const State&)> check;
  long steps = 1;
};

TEST_F(Core17, InstructionEffects) {
  auto setW = [](uint8_t w, uint8_t f, uint8_t v, uint8_t flags = 0) {
    return [=](State& st) {
      st.file[WREG] = w;
      st.file[f] = v;
      st.file[ALUSTA] = flags;
    };
  };
  const uint8_t R = 0x20;  // a general-purpose register
  const Case cases[] = {
      // clang-format off
      {"SUBWF 5-7 borrows", {0x0520}, setW(7, R, 5),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0xFE); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kC | kDC); }},
      {"SUBWF 7-5 clears the borrow", {0x0520}, setW(5, R, 7, kC),
       [&](const State& st) { EXPECT_EQ(st.file[R], 2); EXPECT_EQ(st.file[ALUSTA] & 0x0F, 0); }},
      {"SUBWF equal sets Z, result to WREG", {0x0420}, setW(9, R, 9),
       [&](const State& st) { EXPECT_EQ(st.file[WREG], 0); EXPECT_EQ(st.file[R], 9); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kZ); }},
      {"SUBWF signed overflow 80h-1", {0x0520}, setW(1, R, 0x80),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x7F); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kOV | kDC); }},
      {"SUBWFB subtracts C as a borrow", {0x0320}, setW(1, R, 5, kC),
       [&](const State& st) { EXPECT_EQ(st.file[R], 3); EXPECT_EQ(st.file[ALUSTA] & kC, 0); }},
      {"SUBLW k-WREG", {0xB203}, setW(5, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[WREG], 0xFE); EXPECT_EQ(st.file[ALUSTA] & kC, kC); }},
      {"ADDWF 70h+10h sets OV", {0x0F20}, setW(0x10, R, 0x70),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x80); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kOV); }},
      {"ADDWF FFh+1 sets C, DC and Z", {0x0F20}, setW(1, R, 0xFF),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kC | kDC | kZ); }},
      {"ADDWFC adds C", {0x1120}, setW(1, R, 1, kC),
       [&](const State& st) { EXPECT_EQ(st.file[R], 3); EXPECT_EQ(st.file[ALUSTA] & 0x0F, 0); }},
      {"ADDLW", {0xB10F}, setW(1, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[WREG], 0x10); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kDC); }},
      {"INCF FFh wraps with C and Z", {0x1520}, setW(0, R, 0xFF),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kC | kDC | kZ); }},
      {"DECF 0 borrows", {0x0720}, setW(0, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0xFF); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kC | kDC); }},
      {"NEGW to f and WREG (s 0)", {0x2C20}, setW(1, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0xFF); EXPECT_EQ(st.file[WREG], 0xFF); EXPECT_EQ(st.file[ALUSTA] & kC, kC); }},
      {"NEGW to f only (s 1)", {0x2D20}, setW(1, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0xFF); EXPECT_EQ(st.file[WREG], 1); }},
      {"ANDWF sets Z only", {0x0B20}, setW(0x0F, R, 0xF0, kC | kOV),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kC | kOV | kZ); }},
      {"IORWF to WREG", {0x0820}, setW(0x0F, R, 0xF0),
       [&](const State& st) { EXPECT_EQ(st.file[WREG], 0xFF); EXPECT_EQ(st.file[R], 0xF0); }},
      {"XORLW", {0xB4FF}, setW(0xFF, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[WREG], 0); EXPECT_EQ(st.file[ALUSTA] & kZ, kZ); }},
      {"COMF", {0x1320}, setW(0, R, 0x5A),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0xA5); EXPECT_EQ(st.file[ALUSTA] & kZ, 0); }},
      {"RLCF through C", {0x1B20}, setW(0, R, 0x80, kC),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x01); EXPECT_EQ(st.file[ALUSTA] & kC, kC); }},
      {"RRCF through C", {0x1920}, setW(0, R, 0x01),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x00); EXPECT_EQ(st.file[ALUSTA] & kC, kC); }},
      {"RLNCF and RRNCF keep the flags", {0x2320, 0x2121}, [&](State& st) { st.file[R] = 0x81; st.file[R + 1] = 0x01; st.file[ALUSTA] = 0; },
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x03); EXPECT_EQ(st.file[R + 1], 0x80); EXPECT_EQ(st.file[ALUSTA] & 0x0F, 0); }, 2},
      {"SWAPF", {0x1D20}, setW(0, R, 0x12),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x21); }},
      {"DAW after 99h+1", {0x2E20}, setW(0x9A, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x00); EXPECT_EQ(st.file[WREG], 0x00); EXPECT_EQ(st.file[ALUSTA] & kC, kC); }},
      {"DAW with DC and C in", {0x2F20}, setW(0x20, R, 0, kC | kDC),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x86); EXPECT_EQ(st.file[WREG], 0x20); EXPECT_EQ(st.file[ALUSTA] & kC, kC); }},
      {"CLRF with s 0 clears WREG too", {0x2820}, setW(7, R, 9),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0); EXPECT_EQ(st.file[WREG], 0); }},
      {"SETF with s 1 keeps WREG", {0x2B20}, setW(7, R, 9),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0xFF); EXPECT_EQ(st.file[WREG], 7); }},
      {"MULWF", {0x3420}, setW(0xFF, R, 0xFF, kZ),
       [&](const State& st) { EXPECT_EQ(st.file[PRODL], 0x01); EXPECT_EQ(st.file[PRODH], 0xFE); EXPECT_EQ(st.file[ALUSTA] & 0x0F, kZ); }},
      {"MULLW", {0xBC10}, setW(0x20, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[PRODL], 0x00); EXPECT_EQ(st.file[PRODH], 0x02); }},
      {"BSF, BCF and BTG", {0x8720, 0x8820, 0x3B20}, setW(0, R, 0x01),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x88); }, 3},
      {"MOVWF, MOVLW", {0xB042, 0x0120}, setW(0, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[R], 0x42); EXPECT_EQ(st.file[ALUSTA] & kZ, 0); }, 2},
      {"MOVPF and MOVFP move without flags", {0x5820, 0x7821}, setW(0, R, 0x00),
       [&](const State& st) { EXPECT_EQ(st.file[PRODL], 0x00); EXPECT_EQ(st.file[R + 1], 0); EXPECT_EQ(st.file[ALUSTA] & kZ, 0); }, 2},
      {"a write to PCL jumps", {0x0102}, setW(0x40, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[PCL], 0x40); }},
      {"CLRWDT sets _TO and _PD", {0x0004}, setW(0, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[CPUSTA] & (kTO | kPD), kTO | kPD); }},
      {"SLEEP goes on with the next word", {0x0003, 0xB001}, setW(0, R, 0),
       [&](const State& st) { EXPECT_EQ(st.file[WREG], 1); }, 2},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::fill(std::begin(s.code), std::end(s.code), uint16_t(0));
    for (size_t i = 0; i < c.words.size(); ++i) s.code[i] = c.words[i];
    c.before(s);
    Run(c.steps);
    EXPECT_EQ(host.instructionsValue, uint64_t(c.steps));
    c.check(s);
  }
}

TEST_F(Core17, SkipsAndJumpsTakeOneCycle) {
  const struct {
    const char* name;
    uint16_t word;
    uint8_t f, w;
    unsigned pc;  // after the instruction at 0
  } cases[] = {
      {"CPFSGT 80h > 1 unsigned skips", 0x3220, 0x80, 0x01, 2},
      {"CPFSGT 1 > 80h does not", 0x3220, 0x01, 0x80, 1},
      {"CPFSLT", 0x3020, 0x01, 0x80, 2},
      {"CPFSEQ", 0x3120, 0x33, 0x33, 2},
      {"TSTFSZ zero skips", 0x3320, 0x00, 0x00, 2},
      {"TSTFSZ non-zero", 0x3320, 0x01, 0x00, 1},
      {"BTFSS set skips", 0x9720, 0x80, 0, 2},
      {"BTFSC set does not", 0x9F20, 0x80, 0, 1},
      {"DECFSZ to zero skips", 0x1720, 0x01, 0, 2},
      {"DCFSNZ to non-zero skips", 0x2720, 0x02, 0, 2},
      {"INCFSZ to zero skips", 0x1F20, 0xFF, 0, 2},
      {"INFSNZ to zero does not", 0x2520, 0xFF, 0, 1},
      {"GOTO 13 bits", 0xDFFF, 0, 0, 0x1FFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    s.code[0] = c.word;
    s.file[0x20] = c.f;
    s.file[WREG] = c.w;
    host.cycles.clear();
    Run(1);
    EXPECT_EQ(Pc(), c.pc);
    EXPECT_EQ(host.tacktsValue, 1u);
  }
}

TEST_F(Core17, ReturnStack) {
  // STKAV is cleared by the reset and set by nothing.
  s.file[CPUSTA] = 0xFF;
  ResetState(s);
  EXPECT_EQ(s.file[CPUSTA] & kSTKAV, 0);

  // RETURN with the pointer at 0 takes entry 15 and leaves the pointer there.
  s.stack[15] = 0x0123;
  s.code[0] = 0x0002;
  Run(1);
  EXPECT_EQ(Pc(), 0x0123u);
  EXPECT_EQ(s.spec[kStackPointer], 15);

  // Seventeen CALLs in a row: the last one overwrites entry 0.
  SetUp();
  for (unsigned i = 0; i < 17; ++i) s.code[i] = uint16_t(0xE000 | (i + 1));
  Run(17);
  EXPECT_EQ(s.spec[kStackPointer], 1);
  EXPECT_EQ(s.stack[0], 17u);  // return address of the seventeenth call
  EXPECT_EQ(s.stack[1], 2u);
  EXPECT_EQ(s.stack[15], 16u);

  // LCALL keeps the high byte of PC; RETLW loads WREG and returns; RETFIE clears GLINTD.
  SetUp();
  s.file[PCLATH] = 0x03;
  s.code[0x0300] = 0xB740;  // LCALL 40h
  s.code[0x0340] = 0x0005;  // RETFIE
  s.file[CPUSTA] = kGLINTD;
  Run(2);
  EXPECT_EQ(Pc(), 0x0301u);
  EXPECT_EQ(s.file[CPUSTA] & kGLINTD, 0);
  s.code[0x0301] = 0xE050;  // CALL 50h
  s.code[0x0050] = 0xB699;  // RETLW 99h
  Run(2);
  EXPECT_EQ(Pc(), 0x0302u);
  EXPECT_EQ(s.file[WREG], 0x99);
}

TEST_F(Core17, KindsLetSteppingFollowCallLevels) {
  // CALL and LCALL go one level down, RETURN, RETLW and RETFIE come back: the host's
  // call depth returns to zero.
  Load({0xE010, 0xB720, 0xE030, 0x0000, 0x3320});
  Load({0x0002}, 0x10);
  Load({0x0005}, 0x20);
  Load({0xB600}, 0x30);
  Run(8);
  const std::vector<unsigned> kinds = {
      cpu::KindRunEntry, cpu::KindCall,   cpu::KindReturn, cpu::KindCall, cpu::KindReturnInterrupt,
      cpu::KindCall,     cpu::KindReturn, cpu::KindPlain,  cpu::KindJump};
  EXPECT_EQ(host.kinds, kinds);
  int depth = 0;
  for (unsigned k : host.kinds)
    depth += k == cpu::KindCall ? 1 : (k == cpu::KindReturn || k == cpu::KindReturnInterrupt) ? -1 : 0;
  EXPECT_EQ(depth, 0);
  for (size_t i = 1; i < host.cycles.size(); ++i) EXPECT_EQ(host.cycles[i], 1u);
}

TEST_F(Core17, BanksAndTheWindow) {
  // MOVLB 1 then a read of 11h returns PORTC of the bank store.
  s.banks[PORTC] = 0x5C;
  s.banks[PORTB] = 0x5B;
  Load({0xB801, 0x6A11, 0xB800, 0x6A12});  // MOVLB 1; MOVFP 11h,WREG; MOVLB 0; MOVFP 12h,WREG
  Run(2);
  EXPECT_EQ(s.file[WREG], 0x5C);
  Run(2);
  EXPECT_EQ(s.file[WREG], 0x5B);

  // A write to 16h in bank 1 also changes PIR; a write to BSR through MOVWF switches the window.
  SetUp();
  Load({0xB801, 0xB055, 0x0116, 0xB002, 0x010F, 0x6A10});
  Run(3);
  EXPECT_EQ(s.banks[PIR], 0x55);
  s.banks[TMR1] = 0x71;
  Run(3);
  EXPECT_EQ(s.file[BSR], 2);
  EXPECT_EQ(s.file[WREG], 0x71);

  // MOVLR sets the high nibble of BSR, MOVLB the low one; bank = BSR AND 3.
  SetUp();
  s.banks[8 * 3 + 0] = 0x33;
  Load({0xBA50, 0xB8F3});
  Run(2);
  EXPECT_EQ(s.file[BSR], 0x53);
  EXPECT_EQ(s.file[0x10], 0x33);
}

TEST_F(Core17, TableReadsAndWrites) {
  // TABLRD with i 1 at TBLPTR 0010h: latch := word 10h, pointer 11h; f gets the old latch.
  s.code[0x10] = 0xBEEF;
  s.file[TBLPTRL] = 0x10;
  s.spec[TBLATH] = 0x12;
  Load({0xAB20});  // TABLRD 1,1,20h
  Run(1);
  EXPECT_EQ(s.file[0x20], 0x12);
  EXPECT_EQ(s.spec[TBLATL], 0xEF);
  EXPECT_EQ(s.spec[TBLATH], 0xBE);
  EXPECT_EQ(s.file[TBLPTRL], 0x11);
  EXPECT_EQ(host.tacktsValue, 1u);

  // TLWT, TABLWT without increment, TLRD.
  SetUp();
  s.file[0x20] = 0x34;
  s.file[0x21] = 0x12;
  s.file[TBLPTRL] = 0x40;
  Load({0xA420, 0xAE21, 0xA022});  // TLWT 0,20h; TABLWT 1,0,21h; TLRD 0,22h
  Run(3);
  EXPECT_EQ(s.code[0x40], 0x1234);
  EXPECT_EQ(s.file[TBLPTRL], 0x40);
  EXPECT_EQ(s.file[0x22], 0x34);
  EXPECT_EQ(host.tacktsValue, 3u);

  // Addresses beyond the 2048 program words wrap inside them; TBLPTR wraps at 16 bits.
  SetUp();
  s.file[TBLPTRL] = 0xFF;
  s.file[TBLPTRH] = 0xFF;
  s.spec[TBLATL] = 0x78;
  s.spec[TBLATH] = 0x56;
  s.file[0x20] = 0x78;
  Load({0xAD20});  // TABLWT 0,1,20h
  Run(1);
  EXPECT_EQ(s.code[0x7FF], 0x5678);
  EXPECT_EQ(s.file[TBLPTRL], 0);
  EXPECT_EQ(s.file[TBLPTRH], 0);
}

TEST_F(Core17, FetchBeyondTheProgramMemoryWraps) {
  Load({0xC805});  // GOTO 0805h
  Load({0xB042}, 5);
  Run(2);
  EXPECT_EQ(s.file[WREG], 0x42);
  EXPECT_EQ(Pc(), 0x0806u);
}

TEST_F(Core17, UnknownWordsEndTheRun) {
  for (uint16_t w : {0x0001, 0x0006, 0x00FF, 0x3500, 0x37FF, 0xB900, 0xBD12, 0xBFFF}) {
    SCOPED_TRACE(w);
    SetUp();
    host.texts.clear();
    Load({0x0000, w});
    Run(5);
    EXPECT_EQ(Pc(), 1u);
    EXPECT_EQ(host.instructionsValue, 1u);
    EXPECT_EQ(host.texts, std::vector<std::string>{"2:Unknown instruction"});
  }
}

TEST_F(Core17, EveryDefinedWordRunsAndEveryOtherStops) {
  // The table and the handlers agree on which words are instructions.
  for (unsigned w = 0; w < 0x10000; w += 7) {
    SetUp();
    s.code[0] = uint16_t(w);
    Run(1);
    const bool known = FormOf(uint16_t(w)).op != Op::Undefined;
    EXPECT_EQ(host.instructionsValue, known ? 1u : 0u) << std::hex << w;
  }
}

}  // namespace
