// The AVR core alone, on its state with a test host instead of the plug-in: power-on and
// start-up, what a run reports to the hook and the counters, the port words it announces
// and queues, and an interrupt entry, for both models.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "simulators/Cpu2313/model2313.h"
#include "simulators/CpuDazaze/dazaze_model.h"
#include "simulators/avr/tests/avr_env.h"
#include "simulators/avr/tests/core_env.h"

namespace avrtest {
namespace {

template <class M>
class AvrAlone : public ::testing::Test {};
using Models = ::testing::Types<avr::dazaze::Model, avr::t2313::Model>;
TYPED_TEST_SUITE(AvrAlone, Models);

TYPED_TEST(AvrAlone, PowerOnTakesNineteenMillisecondsAndQueuesThePortWords) {
  Machine<TypeParam> m;
  EXPECT_EQ(m.env.tacktsValue, 190000u);  // 3 ms + 16 ms at 10 MHz
  EXPECT_EQ(m.env.instructionsValue, 0u);
  EXPECT_EQ(m.s.Pc[0], 0);
  EXPECT_EQ(m.s.D[avr::SPL], 0);
  EXPECT_EQ(m.s.In[0], 0xFFFFFFFFu);
  EXPECT_EQ(m.s.Out[0].Contact, 0xFFFF00FFu);  // port pins are inputs
  EXPECT_GE(m.s.Changed.Used, 2u);             // reported with the first instruction
  // At a clock of 1 MHz the same start-up is 19000 cycles.
  m.env.frequency = 1.0;
  Machine<TypeParam>::C::Reset(m.s, m.env);
  EXPECT_EQ(m.env.tacktsValue, 19000u);
}

TYPED_TEST(AvrAlone, RunReportsKindsAndCyclesAndStopsAtAnUnknownInstruction) {
  // RCALL over the unknown word 0x0001 to a RET, which returns onto it.
  Machine<TypeParam> m{Ldi(16, 0xD0), Out(0x3D, 16), Rcall(1), 0x0001, Ret};
  m.Run(10);
  ASSERT_EQ(m.env.kinds.size(), 5u);
  const std::vector<unsigned> kinds = {255, 0, 0, 1, 3}, cycles = {0, 1, 1, 3, 4};
  EXPECT_EQ(m.env.kinds, kinds);
  EXPECT_EQ(m.env.cycles, cycles);
  EXPECT_EQ(m.env.instructionsValue, 4u);
  EXPECT_EQ(m.env.tacktsValue, 190000u + 1 + 1 + 3 + 4);
  EXPECT_EQ(m.s.Pc[0], 3);  // left on the unknown word
  ASSERT_EQ(m.env.texts.size(), 1u);
  EXPECT_EQ(m.env.texts[0], "2:Unknown instruction");
  // The next run reports the last counted instruction with the run entry.
  m.Run(10);
  EXPECT_EQ(m.env.kinds.back(), 255u);
  EXPECT_EQ(m.env.cycles.back(), 4u);
  EXPECT_EQ(m.env.instructionsValue, 4u);
}

TYPED_TEST(AvrAlone, PortAccessesAnnounceTheInputWordAndReportTheOutputWord) {
  const avr::Variant& v = TypeParam::Var;
  const unsigned pin = v.Ports[0].Pin - 0x20, port = v.Ports[0].Port - 0x20;
  Machine<TypeParam> m{In(16, pin), Sbi(port, 0), In(17, pin), Out(port, 16)};
  m.Run(1);  // the power-on's port words go out after the first instruction
  m.env.writes.clear();
  m.env.reads.clear();
  m.Run(3);
  const std::vector<const void*> writes = {&m.s.Out[0].Contact, &m.s.Out[0].Contact};
  // IN of the pin register, once for that instruction (Cpu2313's input capture also
  // samples port D after every instruction).
  EXPECT_EQ(std::count(m.env.reads.begin(), m.env.reads.end(), &m.s.In[0]), 1);
  EXPECT_EQ(m.env.writes, writes);  // SBI and OUT of the latch, one report each
  // Without a write sink the queue is emptied all the same.
  m.env.writeSink = false;
  m.s.Code[4] = Out(port, 16);
  m.Run(1);
  EXPECT_EQ(m.s.Changed.Used, 0u);
}

TYPED_TEST(AvrAlone, TimerOverflowEntersItsVectorAfterTheInstruction) {
  const bool dazaze = std::is_same_v<TypeParam, avr::dazaze::Model>;
  const unsigned vector = dazaze ? 16 : 6;
  Machine<TypeParam> m{Ldi(16, 0xD0), Out(0x3D, 16), Sei, Nop};
  m.s.Code[vector] = Reti;
  m.s.D[avr::TIMSK] = 0x02;
  m.s.D[avr::TCNT0] = 0xFF;
  m.s.D[avr::TCCR0] = 0x01;  // the clock undivided: it wraps after LDI
  m.Run(3);
  EXPECT_EQ(m.s.Pc[0], vector);
  EXPECT_EQ(m.env.kinds.back(), 2u);              // the interrupt entry, as its own kind
  EXPECT_EQ(m.env.tacktsValue, 190000u + 3 + 4);  // the response only in Tackts
  EXPECT_EQ(m.s.D[avr::TIFR] & 0x02, 0);          // cleared by the entry
  EXPECT_EQ(m.s.D[avr::SREG] & avr::FI, 0);
  EXPECT_EQ(m.s.D[avr::SPL], 0xCE);
}

}  // namespace
}  // namespace avrtest
