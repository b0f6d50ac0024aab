// Timers, external interrupt inputs, the interrupt system and RETI.
#include <gtest/gtest.h>

#include "simulators/Cpu8051/tests/test_env.h"

namespace cpu8051::test {
namespace {

// Contact word of P3 with pin n held low by the outside.
constexpr uint32_t p3Low(int n) {
  uint32_t b = ~(1u << n) & 0xFF;
  return 0xFFFFu | (b << 16) | (b << 24);
}

struct TimerCase {
  const char* what;
  uint8_t tmod, th, tl;
  uint8_t opcode;  // one instruction to run: 00h NOP (1 cycle) or A3h INC DPTR (2 cycles)
  uint8_t wantTh, wantTl;
  bool wantTf;
};

class Cpu8051Timer0 : public ::testing::TestWithParam<TimerCase> {};

TEST_P(Cpu8051Timer0, OneInstruction) {
  const TimerCase& c = GetParam();
  Machine m;
  m.s.Code[0] = c.opcode;
  m.s.Iram[TMOD] = c.tmod;
  m.s.Iram[TH0] = c.th;
  m.s.Iram[TL0] = c.tl;
  m.s.Iram[TCON] = kTR0;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[TH0], c.wantTh) << c.what;
  EXPECT_EQ(m.s.Iram[TL0], c.wantTl) << c.what;
  EXPECT_EQ((m.s.Iram[TCON] & kTF0) != 0, c.wantTf) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Cpu8051Timer0,
    ::testing::Values(TimerCase{"mode 1 overflow", 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, true},
                      TimerCase{"mode 1 count", 0x01, 0x12, 0xFE, 0xA3, 0x13, 0x00, false},
                      TimerCase{"mode 2 reload drops the counts past the overflow", 0x02, 0xF0, 0xFF, 0xA3, 0xF0, 0xF0,
                                true},
                      TimerCase{"mode 2 count", 0x02, 0xF0, 0x10, 0x00, 0xF0, 0x11, false},
                      TimerCase{"mode 0 keeps TL0 bits 7-5", 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xE0, true},
                      TimerCase{"mode 0 carries into TH0", 0x00, 0x10, 0x1F, 0x00, 0x11, 0x00, false},
                      TimerCase{"mode 3 TL0 alone", 0x03, 0x55, 0xFF, 0x00, 0x55, 0x00, true},
                      TimerCase{"counter mode without pulses", 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Cpu8051Timers, OverflowEntersTheServiceRoutine) {
  Machine m;  // NOPs everywhere
  m.s.Iram[TMOD] = 0x01;
  m.s.Iram[TH0] = 0xFF;
  m.s.Iram[TL0] = 0xFF;
  m.s.Iram[TCON] = kTR0;
  m.s.Iram[IE] = kEA | kET0;
  m.Step(1);
  EXPECT_EQ(m.env.kinds.back(), unsigned(cpu::KindInterrupt));
  EXPECT_EQ(m.s.Pc, 0x000B);
  EXPECT_EQ(m.s.Iram[TCON] & kTF0, 0);
  EXPECT_EQ(m.s.Iram[SP], 0x09);
  EXPECT_EQ(m.s.Iram[0x08], 0x01);      // return address 0001h, low byte first
  EXPECT_EQ(m.env.cycles.back(), 12u);  // acceptance adds no cycles
  EXPECT_EQ(m.env.tacktsValue, 24u + 12u);
}

TEST(Cpu8051Timers, GateLooksAtTheLatch) {
  Machine m;
  m.s.Iram[TMOD] = 0x09;  // GATE0, mode 1
  m.s.Iram[TCON] = kTR0;
  m.poke(P3, 0xFB);  // latch bit 2 low: stopped whatever the pin does
  m.Step(3);
  EXPECT_EQ(m.s.Iram[TL0], 0);
  m.poke(P3, 0xFF);
  m.s.In[3] = p3Low(2);  // the outside holds INT0 low: still running
  m.Step(2);
  EXPECT_EQ(m.s.Iram[TL0], 2);
}

TEST(Cpu8051Timers, CounterCountsRisesOnly) {
  Machine m;
  m.s.Iram[TMOD] = 0x05;  // counter, mode 1
  m.s.Iram[TCON] = kTR0;
  m.s.In[3] = p3Low(4);
  m.Step(2);
  EXPECT_EQ(m.s.Iram[TL0], 0);
  m.s.In[3] = 0xFFFFFFFF;  // rise
  m.Step(3);               // held high: one count
  EXPECT_EQ(m.s.Iram[TL0], 1);
  m.s.In[3] = p3Low(4);
  m.Step(1);
  m.s.In[3] = 0xFFFFFFFF;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[TL0], 2);
}

TEST(Cpu8051Timers, Mode3LendsTh0ToTimer1) {
  Machine m;
  m.s.Iram[TMOD] = 0x03;
  m.s.Iram[TCON] = kTR1;  // TH0 runs under TR1
  m.s.Iram[TH0] = 0xFF;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[TH0], 0x00);
  EXPECT_NE(m.s.Iram[TCON] & kTF1, 0);
  EXPECT_EQ(m.s.Iram[TL1], 0x00);
  // Leaving mode 3 keeps the slot until timer 1's own mode changes.
  m.s.Iram[TMOD] = 0x00;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[TH0], 0x01);
  m.s.Iram[TMOD] = 0x10;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[TH0], 0x01);
  EXPECT_EQ(m.s.Iram[TL1], 0x01);
}

TEST(Cpu8051Interrupts, EdgeSetsRequestEvenWithInterruptsOff) {
  Machine m;
  m.s.Iram[TCON] = kIT0;
  m.Step(1);
  m.s.In[3] = p3Low(2);
  m.Step(1);
  EXPECT_NE(m.s.Iram[TCON] & kIE0, 0);
  EXPECT_EQ(m.s.Pc, 2);
}

TEST(Cpu8051Interrupts, LevelRequestOnlyWhileEnabledAndStaysAfterAcceptance) {
  Machine m;
  m.s.In[3] = p3Low(2);
  m.Step(1);
  EXPECT_EQ(m.s.Iram[TCON] & kIE0, 0);  // EA = 0: not polled
  m.s.Iram[IE] = kEA | kEX0;
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0003);
  EXPECT_NE(m.s.Iram[TCON] & kIE0, 0);
}

TEST(Cpu8051Interrupts, EqualPriorityFollowsTheFixedOrder) {
  Machine m;
  m.s.Iram[TCON] = kIE0 | kTF0 | kIT0;
  m.s.Iram[IE] = kEA | kEX0 | kET0;
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0003);
  EXPECT_EQ(m.s.Iram[TCON] & kIE0, 0);
  EXPECT_NE(m.s.Iram[TCON] & kTF0, 0);
}

TEST(Cpu8051Interrupts, HighPriorityNestsLowWaitsForRetiAndOneMore) {
  Machine m;
  m.load(0x0B, {0x00, 0x00, 0x32});  // timer 0 routine: NOP; NOP; RETI
  m.load(0x13, {0x32});              // INT1 routine: RETI
  m.s.Iram[IE] = kEA | kET0 | kEX1 | kEX0;
  m.s.Iram[IP] = 0x04;  // PX1
  m.s.Iram[TCON] = kTF0 | kIT1 | kIT0;
  m.Step(1);  // NOP at 0, then timer 0 accepted
  ASSERT_EQ(m.s.Pc, 0x000B);
  m.s.Iram[TCON] |= kIE1;  // high priority request inside the low routine
  m.s.Iram[TCON] |= kIE0;  // low priority request waits
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0013);
  EXPECT_EQ(m.s.Contexts.TopIndex, 2u);
  m.Step(1);  // RETI of INT1: back into the timer routine, polling blocked
  EXPECT_EQ(m.s.Pc, 0x000C);
  m.Step(1);  // NOP: IE0 is low priority and the timer routine is in service
  EXPECT_EQ(m.s.Pc, 0x000D);
  m.Step(1);  // RETI to 0001h
  EXPECT_EQ(m.s.Pc, 0x0001);
  m.Step(1);  // one more instruction, then IE0 is taken
  EXPECT_EQ(m.s.Pc, 0x0003);
  EXPECT_EQ(m.env.kinds.back(), unsigned(cpu::KindInterrupt));
}

TEST(Cpu8051Interrupts, SerialRequestStaysSet) {
  Machine m;
  m.s.Iram[IE] = kEA | kES;
  m.s.Iram[SCON] = kTI;  // a device finished sending
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0023);
  EXPECT_NE(m.s.Iram[SCON] & kTI, 0);
}

TEST(Cpu8051Interrupts, RetiWithNothingInServiceKeepsTheBottomEntry) {
  Machine m{0x32};
  m.s.Iram[SP] = 0x09;
  m.s.Iram[0x08] = 0x00;
  m.s.Iram[0x09] = 0x01;
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0100);
  EXPECT_FALSE(m.s.Contexts.InService());
  EXPECT_EQ(m.s.Contexts.Top().State, -2);
  EXPECT_EQ(m.env.kinds.back(), unsigned(cpu::KindReturnInterrupt));
}

TEST(Cpu8051Interrupts, AcceptanceLeavesIdleMode) {
  Machine m;
  m.s.Iram[PCON] = 0x01;
  m.s.Iram[IE] = kEA | kEX0;
  m.s.Iram[TCON] = kIE0 | kIT0;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[PCON] & 1, 0);
}

}  // namespace
}  // namespace cpu8051::test
