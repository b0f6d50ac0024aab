// Peripherals of the two AVR models: power-on, ports and their notifications, timer 0,
// EEPROM and watchdog sequences, external and FPGA interrupt lines (CpuDazaze), timer 1,
// input capture, comparator and INT1 (Cpu2313).
#include <gtest/gtest.h>

#include "plugin/contact.h"
#include "simulators/avr/registers.h"
#include "simulators/avr/tests/avr_env.h"

namespace {

using namespace avrtest;

TEST(AvrPowerOn, TimingFlagsAndResetValues) {
  {
    Avr cpu("CpuDazaze");
    cpu.D[avr::MCUSR] = 0;
    cpu.D[40] = 0x33;  // RAM (here: ACSR) keeps its value
    cpu.PowerOn();
    EXPECT_EQ(cpu.P->Tackts, 190000u);
    EXPECT_EQ(cpu.D[avr::MCUSR] & 0x02, 0x02);  // PORF
    EXPECT_EQ(cpu.D[40], 0x33);
    EXPECT_EQ(cpu.Read("PD"), 0xFFFF00FFu);
    EXPECT_EQ(cpu.Read("DBUS"), 0xFFFFFFFFu);
    EXPECT_EQ(cpu.Read("IOSELA"), 0x0000FFFFu);
  }
  {
    Avr cpu("Cpu2313");
    cpu.P->Frequency = 4.0;
    cpu.PowerOn();
    EXPECT_EQ(cpu.P->Tackts, 12000u + 64000u);
    EXPECT_EQ(cpu.Read("USR"), 0x20u);
    EXPECT_EQ(*cpu.Pc, 0);
  }
}

TEST(AvrPorts, OutputQueuedOnceInputAnnouncedOnceAndRebuiltOnRead) {
  Avr cpu("CpuDazaze");
  cpu.PowerOn();
  Notes writes, reads;
  cpu.P->WriteNotify = &writes;
  cpu.P->ReadNotify = &reads;
  // DDRD = 0xF0, PORTD = 0xA5, SBI PORTD,0 ; IN r20, PIND ; SBIS PIND,1
  cpu.Program({Ldi(16, 0xF0), Out(0x11, 16), Ldi(16, 0xA4), Out(0x12, 16), Sbi(0x12, 0), In(20, 0x10), 0x9B81});
  cpu.Run(1);
  writes.Seen.clear();  // the words queued by the power-on
  cpu.Run(1);
  EXPECT_TRUE(writes.Seen.empty());  // the direction register queues nothing
  cpu.Run(3);
  ASSERT_EQ(writes.Seen.size(), 2u);  // OUT and SBI: one flush each
  EXPECT_EQ(writes.Seen[0], cpu.R("PD").ReadValue);
  reads.Seen.clear();
  cpu.Run(2);
  EXPECT_EQ(reads.Seen.size(), 2u);
  EXPECT_EQ(reads.Seen[0], cpu.R("PD").WriteValue);
  // The host reads the pins: output pins drive their latch, inputs are driven high.
  writes.Seen.clear();
  EXPECT_EQ(cpu.Read("PD"), 0x0000FFu | (0xAFu << 16) | (0xAFu << 24));
  EXPECT_TRUE(writes.Seen.empty());
  // The host drives the pins: only the input pins of PIND follow.
  cpu.D[0x30] = 0x00;
  cpu.Write("PD", 0x000000FFu);  // everything driven low from outside
  EXPECT_EQ(cpu.D[0x30], 0x00);
  cpu.Write("PD", 0xFFFF00FFu);
  EXPECT_EQ(cpu.D[0x30], 0x0F);
  cpu.P->WriteNotify = cpu.P->ReadNotify = nullptr;
}

TEST(AvrTimer0, PrescalerEightCountsEveryEighthCycleAndOverflowInterrupts) {
  for (const char* type : {"CpuDazaze", "Cpu2313"}) {
    Avr cpu(type);
    cpu.PowerOn();
    const unsigned vector = std::string(type) == "CpuDazaze" ? 16 : 6;
    cpu.Write("TCCR0", 2);
    cpu.Run(1);  // the clock select is taken over after this instruction
    const unsigned start = cpu.D[avr::TCNT0];
    cpu.Run(16);
    EXPECT_EQ(cpu.D[avr::TCNT0] - start, 2u) << type;
    cpu.Write("TCNT0", 0xFF);
    cpu.Write("TIMSK", 0x02);
    cpu.D[avr::SREG] = avr::FI;
    cpu.D[avr::SPL] = 0xD0;
    cpu.Write("PC", 0x40);
    for (int i = 0; i < 16 && *cpu.Pc != vector; ++i) cpu.Run(1);
    EXPECT_EQ(*cpu.Pc, vector) << type;
    EXPECT_EQ(cpu.D[avr::TCNT0], 0) << type;
    EXPECT_EQ(cpu.D[avr::TIFR] & 0x02, 0) << type;  // cleared at entry
  }
}

TEST(AvrTimer0, ExternalClockCountsTheSelectedEdgeOfT0) {
  // Select 6 counts rising edges of T0, select 7 falling ones.
  for (unsigned select : {6u, 7u}) {
    Avr cpu("CpuDazaze");
    cpu.PowerOn();
    cpu.Write("TCCR0", select);
    cpu.Run(1);
    std::uint32_t word = 0xFFFFFFFFu;
    unsigned expected = 0;
    for (int i = 0; i < 6; ++i) {
      const unsigned level = i % 2;  // low, high, low, ...
      word = Drive(word, 4, level);
      cpu.Write("PD", word);
      cpu.Run(1);
      if (i > 0 || select == 7) expected += (select == 6) == (level == 1);
    }
    EXPECT_EQ(cpu.D[avr::TCNT0], expected) << select;
  }
}

TEST(AvrEeprom, WriteNeedsTheMasterEnableWindowAndTakesFourMilliseconds) {
  Avr cpu("Cpu2313");
  cpu.P->Frequency = 1.0;  // 4 ms = 4000 cycles
  cpu.PowerOn();
  cpu.Write("EEAR", 0x85);  // wraps into the 128-byte EEPROM
  cpu.Write("EEDR", 0x3C);
  cpu.Program({Ldi(16, 0x04), Ldi(17, 0x06), Out(0x1C, 16), Out(0x1C, 17), Nop, Rjmp(-2)});
  cpu.Run(4);
  EXPECT_EQ(cpu.D[avr::EECR] & 0x02, 0x02);
  const std::uint64_t start = cpu.P->Tackts;
  while (cpu.D[avr::EECR] != 0 && cpu.P->Tackts - start < 10000) cpu.Run(1);
  EXPECT_EQ(cpu.P->Tackts - start, 4000u);  // NOP and RJMP: 3 cycles a turn, 4000 = 1333 * 3 + 1
  EXPECT_EQ(cpu.Eeprom[0x05], 0x3C);

  // EEWE alone stays set and writes nothing.
  Avr lone("CpuDazaze");
  lone.P->Frequency = 1.0;
  lone.PowerOn();
  lone.Write("EEDR", 0x77);
  lone.Program({Ldi(17, 0x02), Out(0x1C, 17), Rjmp(-1)});
  lone.Run(5000);
  EXPECT_EQ(lone.D[avr::EECR], 0x02);
  EXPECT_EQ(lone.Eeprom[0], 0);
  // Too late: EEMWE set, five cycles pass, then EEWE.
  Avr late("CpuDazaze");
  late.P->Frequency = 1.0;
  late.PowerOn();
  late.Write("EEDR", 0x77);
  late.Program({Ldi(16, 0x04), Ldi(17, 0x02), Out(0x1C, 16), Nop, Nop, Nop, Nop, Out(0x1C, 17), Rjmp(-1)});
  late.Run(5000);
  EXPECT_EQ(late.Eeprom[0], 0);
}

TEST(AvrEeprom, ReadShowsTheByteAfterTwoCycles) {
  Avr cpu("CpuDazaze");
  cpu.PowerOn();
  cpu.Eeprom[0x10] = 0xAB;
  cpu.Write("EEAR", 0x10);
  cpu.Write("EEDR", 0x11);
  cpu.Program({Ldi(16, 0x01), Out(0x1C, 16), In(17, 0x1D), In(18, 0x1D), In(19, 0x1D)});
  cpu.Run(5);
  EXPECT_EQ(cpu.D[17], 0x11);
  EXPECT_EQ(cpu.D[18], 0x11);
  EXPECT_EQ(cpu.D[19], 0xAB);
  EXPECT_EQ(cpu.D[avr::EECR], 0);
}

TEST(AvrWatchdog, WdeIsClearedOnlyInsideTheWdtoeWindow) {
  struct Case {
    const char* What;
    std::vector<std::uint16_t> Program;
    unsigned Steps;
    std::uint8_t Wdtcr;
  };
  const Case cases[] = {
      {"inside the window", {Ldi(16, 0x18), Ldi(17, 0x10), Out(0x21, 16), Out(0x21, 17)}, 4, 0x10},
      {"without WDTOE", {Ldi(16, 0x18), Ldi(17, 0x00), Out(0x21, 16), Out(0x21, 17)}, 4, 0x08},
      {"after the window closed",
       {Ldi(16, 0x18), Ldi(17, 0x00), Out(0x21, 16), Nop, Nop, Nop, Nop, Out(0x21, 17)},
       8,
       0x08},
  };
  for (const Case& c : cases) {
    Avr cpu("Cpu2313");
    cpu.PowerOn();
    cpu.Program(c.Program);
    cpu.Run(c.Steps);
    EXPECT_EQ(cpu.D[avr::WDTCR], c.Wdtcr) << c.What;
  }
}

TEST(AvrWatchdog, TimeOutResetsUnlessWdrRuns) {
  for (bool kick : {false, true}) {
    Avr cpu("CpuDazaze");
    cpu.P->Frequency = 1.0;
    cpu.PowerOn();
    // WDE on, then a loop of NOPs (with a WDR when kicking) back to word 2.
    std::vector<std::uint16_t> program = {Ldi(16, 0x08), Out(0x21, 16)};
    for (int i = 0; i < 100; ++i) program.push_back(kick && i == 50 ? Wdr : Nop);
    program.push_back(Rjmp(-102));
    cpu.Program(program);
    cpu.Run(2);
    const std::uint64_t start = cpu.P->Tackts;
    std::uint64_t resetAt = 0;
    for (int i = 0; i < 20000 && resetAt == 0; ++i) {
      const std::uint64_t before = cpu.P->Tackts;
      cpu.Run(1);
      if (cpu.P->Tackts - before > 1000) resetAt = before - start;
    }
    if (kick) {
      EXPECT_EQ(resetAt, 0u);
    } else {
      // The OUT that set WDE already counted its own cycle: the reset comes with the
      // instruction that completes 16384 cycles.
      EXPECT_EQ(resetAt, 16382u);
      EXPECT_EQ(*cpu.Pc, 0);
      EXPECT_EQ(cpu.D[avr::WDTCR], 0);
    }
  }
}

TEST(AvrInterrupts, Int0LowLevelWaitsForTheIFlag) {
  Avr cpu("CpuDazaze");
  cpu.PowerOn();
  cpu.Write("PD", Drive(0xFFFFFFFFu, 2, 0));
  cpu.Program({Nop, Nop, Sei, Nop, Nop});
  cpu.Run(2);
  EXPECT_EQ(cpu.D[avr::GIFR], 0);
  cpu.Run(1);  // SEI: I is set at once, INTF0 at the end of this instruction
  EXPECT_EQ(cpu.D[avr::GIFR], 0x40);
}

TEST(AvrInterrupts, FpgaLineZeroFallingEdgeEntersVectorOneAndIsClearedOnReturn) {
  Avr cpu("CpuDazaze");
  cpu.PowerOn();
  cpu.Program({Ldi(16, 0xD0), Out(0x3D, 16), Sei, Nop, Nop, Nop});
  cpu.Code[1 + 0x40] = Nop;
  cpu.Code[1] = Rjmp(0x3F);  // vector 1 -> handler at 0x41
  cpu.Code[0x41] = Reti;
  cpu.Write("FISUA", 0x01);  // FINT0
  cpu.Run(4);
  EXPECT_EQ(cpu.D[0x34], 0x01);
  cpu.Write("INTA", Drive(0xFFFFFFFFu, 0, 1));  // line 0 driven high
  cpu.Run(1);
  EXPECT_EQ(cpu.D[0x34], 0x01);
  cpu.Write("INTA", Drive(0xFFFFFFFFu, 0, 0));  // and low
  cpu.Run(1);
  EXPECT_EQ(cpu.D[0x34], 0x11);
  EXPECT_EQ(*cpu.Pc, 1);
  cpu.Run(2);  // RJMP, RETI
  EXPECT_EQ(cpu.D[0x34], 0x01);
}

TEST(Cpu2313Timer1, CompareMatchTogglesOc1AndClearsTheCounter) {
  for (bool pwm : {false, true}) {
    Avr cpu("Cpu2313");
    cpu.PowerOn();
    cpu.Write("OCR1L", 100);
    cpu.Write("TCCR1A", pwm ? 0x41 : 0x40);  // COM1A = 01 (toggle), PWM10
    cpu.Write("TCCR1B", 1);
    const std::uint32_t before = static_cast<std::uint32_t>(cpu.Read("PB"));
    unsigned seenAt = 0;
    for (unsigned i = 0; i < 200 && seenAt == 0; ++i) {
      cpu.Run(1);
      if (cpu.D[avr::TIFR] & 0x40) seenAt = i;
    }
    ASSERT_NE(seenAt, 0u) << pwm;
    const unsigned count = cpu.D[avr::TCNT1L] | (cpu.D[avr::TCNT1H] << 8);
    // The match is seen one update after TCNT1 reached 100; the counter restarts from 0
    // at that update and then counts its instruction's cycle.
    EXPECT_EQ(count, pwm ? 101u : 1u) << pwm;
    const std::uint32_t out = *static_cast<std::uint32_t*>(cpu.R("PB").ReadValue);
    EXPECT_EQ(dev::ContactToVal(out) & 0x08, (dev::ContactToVal(before) & 0x08) ^ 0x08) << pwm;
  }
}

TEST(Cpu2313Timer1, TwoCycleStepOverTheCompareValueIsNoMatch) {
  Avr cpu("Cpu2313");
  cpu.PowerOn();
  std::vector<std::uint16_t> loop(8, Push(0));  // 2-cycle instructions
  loop.push_back(Rjmp(-9));
  cpu.Program(loop);
  cpu.Write("OCR1L", 100);
  cpu.Write("TCNT1L", 99);
  cpu.Write("TCCR1B", 1);
  cpu.Run(1);  // takes over the clock select, counts 2: 101
  cpu.Run(40);
  EXPECT_EQ(cpu.D[avr::TIFR] & 0x40, 0);
}

TEST(Cpu2313Timer1, InputCaptureOnTheSelectedEdge) {
  Avr cpu("Cpu2313");
  cpu.PowerOn();
  cpu.Write("TCCR1B", 0x01);  // ICES1 = 0: falling edge
  cpu.Run(10);
  cpu.Write("ICP", Drive(0xFFFFFFFFu, 6, 0));
  cpu.Run(1);
  EXPECT_EQ(cpu.D[avr::TIFR] & 0x08, 0x08);
  const unsigned captured = cpu.D[avr::ICR1L];
  EXPECT_GT(captured, 5u);
  cpu.D[avr::TIFR] = 0;
  cpu.Write("ICP", 0xFFFFFFFFu);
  cpu.Run(1);
  EXPECT_EQ(cpu.D[avr::TIFR] & 0x08, 0);  // the rising edge does nothing
  EXPECT_EQ(cpu.D[avr::ICR1L], captured);
}

TEST(Cpu2313Comparator, ModesOfTheAcoEdges) {
  struct Case {
    std::uint8_t Mode;
    bool Rise, SetsAci;
  };
  const Case cases[] = {{3, true, true},  {3, false, false}, {0, true, false},
                        {0, false, true}, {2, false, true},  {1, false, false}};
  for (const Case& c : cases) {
    Avr cpu("Cpu2313");
    cpu.PowerOn();
    cpu.Write("ACSR", c.Rise ? c.Mode : (0x20 | c.Mode));
    cpu.Run(1);
    cpu.D[avr::ACSR] &= ~0x10;
    cpu.Write("ACSR", c.Rise ? (0x20 | c.Mode) : c.Mode);
    cpu.Run(1);
    EXPECT_EQ((cpu.D[avr::ACSR] & 0x10) != 0, c.SetsAci) << int(c.Mode) << c.Rise;
  }
  // With ACIE and I, vector 10 is entered and ACI cleared at entry.
  Avr cpu("Cpu2313");
  cpu.PowerOn();
  cpu.D[avr::SPL] = 0xD0;
  cpu.Write("ACSR", 0x0B);
  cpu.D[avr::SREG] = avr::FI;
  cpu.Run(1);
  cpu.Write("ACSR", 0x2B);
  cpu.Run(1);
  EXPECT_EQ(*cpu.Pc, 10);
  EXPECT_EQ(cpu.D[avr::ACSR] & 0x10, 0);
}

TEST(Cpu2313Interrupts, Int1FallingEdgeEntersVectorTwo) {
  Avr cpu("Cpu2313");
  cpu.PowerOn();
  cpu.D[avr::SPL] = 0xD0;
  cpu.Write("MCUCR", 0x08);  // ISC11-ISC10 = 10
  cpu.D[avr::SREG] = avr::FI;
  cpu.Run(2);
  EXPECT_EQ(cpu.D[avr::GIFR], 0);
  cpu.Write("INT1", Drive(0xFFFFFFFFu, 3, 0));
  cpu.Run(1);
  EXPECT_EQ(cpu.D[avr::GIFR], 0x80);  // not enabled: only the flag
  cpu.Write("GIMSK", 0x80);
  cpu.Run(1);
  EXPECT_EQ(*cpu.Pc, 2);
  EXPECT_EQ(cpu.D[avr::GIFR], 0x80);  // cleared by the return
  cpu.Code[2] = Reti;
  cpu.Run(1);
  EXPECT_EQ(cpu.D[avr::GIFR], 0);
}

TEST(AvrResources, ChainsListWhatTheHostExpects) {
  Avr dazaze("CpuDazaze");
  Avr small("Cpu2313");
  auto count = [](dev::CResourceData* from, dev::CResourceData* to) {
    unsigned n = 0;
    for (dev::CResourceData* r = from; r != to; r = r->Next) ++n;
    return n;
  };
  EXPECT_EQ(count(small.P->Bits, nullptr), 59u);
  EXPECT_EQ(count(dazaze.P->Bits, nullptr), 96u);
  EXPECT_EQ(count(small.P->Flags, small.P->Bits), 8u);
  EXPECT_STREQ(small.P->Flags->Name, "C");
  EXPECT_STREQ(small.P->Registers->Name, "ACSR");
  EXPECT_EQ(count(small.P->Pins, small.P->Memories), 13u);
  EXPECT_EQ(count(dazaze.P->Pins, dazaze.P->Memories), 27u);
  EXPECT_STREQ(dazaze.P->Pins->Name, "T0");
  EXPECT_STREQ(dazaze.P->Memories->Name, "Data Memory");
  EXPECT_EQ(simrun::FindResource(*small.P, "SPH"), nullptr);
  EXPECT_EQ(small.R("PC").Width, 10u);
  EXPECT_EQ(dazaze.R("SPL").Flags & dev::ResourceOwn, dev::ResourceOwn);
}

}  // namespace
