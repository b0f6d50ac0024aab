// A run without a hook does the work after an instruction (events, peripherals,
// interrupts, port reports) only while something may have made it act; a run with a hook
// does it after every instruction. The same program must end in the same state either
// way, for each way an instruction reaches a peripheral or the interrupt logic: OUT, SBI,
// a computed store into the I/O registers (ST, STD, STS, a push or a call with the stack
// there), SEI, RETI, and the events and running units that keep the work due.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulators/avr/registers.h"
#include "simulators/avr/tests/avr_env.h"

namespace {
namespace freerun {  // the test folder builds as one unit: these names stay apart

using namespace avrtest;

std::uint16_t Dec(unsigned d) { return static_cast<std::uint16_t>(0x940A | (d << 4)); }
std::uint16_t Brne(int k) { return static_cast<std::uint16_t>(0xF401 | ((k & 0x7F) << 3)); }
std::uint16_t StX(unsigned r) { return static_cast<std::uint16_t>(0x920C | (r << 4)); }
std::uint16_t StdZ(unsigned r, unsigned q) {
  return static_cast<std::uint16_t>(0x8200 | ((q & 0x20) << 8) | ((q & 0x18) << 7) | (r << 4) | (q & 7));
}
std::uint16_t Sbrc(unsigned r, unsigned b) { return static_cast<std::uint16_t>(0xFC00 | (r << 4) | b); }
constexpr std::uint16_t End = 0x0001;  // no instruction: ends a run

// Data address -> I/O address of OUT and IN.
constexpr unsigned Io(unsigned address) { return address - 0x20; }

// A program image built at word addresses.
struct Image {
  std::vector<std::uint16_t> Words = std::vector<std::uint16_t>(512, End);
  unsigned At = 0;
  Image& Org(unsigned address) {
    At = address;
    return *this;
  }
  Image& operator<<(std::uint16_t w) {
    Words[At++] = w;
    return *this;
  }
  Image& operator<<(const std::vector<std::uint16_t>& ws) {
    for (std::uint16_t w : ws) *this << w;
    return *this;
  }
  // About 3 * n cycles (r24), or 3 * 256 * outer (r24, r25).
  Image& Spin(unsigned n) { return *this << Ldi(24, n) << Dec(24) << Brne(-2); }
  Image& LongSpin(unsigned outer) {
    return *this << Ldi(25, outer) << Ldi(24, 0) << Dec(24) << Brne(-2) << Dec(25) << Brne(-5);
  }
  Image& Stack() { return *this << Ldi(17, 0xD0) << Out(Io(avr::SPL), 17); }
};

struct Model {
  const char* Type;
  unsigned Timer0Vector, Int0Vector;
  bool HasTimer1;
};
const Model Models[] = {{"CpuDazaze", 16, 2, false}, {"Cpu2313", 6, 1, true}};

struct Case {
  const char* Name;
  bool NeedsTimer1;
  std::function<void(Image&, const Model&)> Program;
  std::function<void(Avr&)> Check;             // on the state the run with a hook left
  std::function<void(Avr&)> Before = nullptr;  // what the host does before the run
};

unsigned Tcnt1(const Avr& cpu) { return cpu.D[avr::TCNT1L] | (cpu.D[avr::TCNT1H] << 8); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"OutStartsTimer0", false,
       [](Image& p, const Model&) {
         p << Ldi(16, 1) << Out(Io(avr::TCCR0), 16);
         p.Spin(20) << End;
       },
       [](Avr& cpu) { EXPECT_GT(cpu.D[avr::TCNT0], 50u); }},
      {"StXStartsTimer0", false,
       [](Image& p, const Model&) {
         p << Ldi(26, avr::TCCR0) << Ldi(27, 0) << Ldi(16, 1) << StX(16);
         p.Spin(20) << End;
       },
       [](Avr& cpu) { EXPECT_GT(cpu.D[avr::TCNT0], 50u); }},
      {"StdZStartsTimer0", false,
       [](Image& p, const Model&) {
         p << Ldi(30, avr::TCCR0 - 3) << Ldi(31, 0) << Ldi(16, 1) << StdZ(16, 3);
         p.Spin(20) << End;
       },
       [](Avr& cpu) { EXPECT_GT(cpu.D[avr::TCNT0], 50u); }},
      {"StsStartsTimer0", false,
       [](Image& p, const Model&) {
         p << Ldi(16, 1) << Sts(avr::TCCR0, 16);
         p.Spin(20) << End;
       },
       [](Avr& cpu) { EXPECT_GT(cpu.D[avr::TCNT0], 50u); }},
      {"PushWithTheStackOnTccr0", false,
       [](Image& p, const Model&) {
         p << Ldi(16, 1) << Ldi(17, avr::TCCR0) << Out(Io(avr::SPL), 17) << Push(16);
         p.Stack().Spin(20) << End;
       },
       [](Avr& cpu) { EXPECT_GT(cpu.D[avr::TCNT0], 50u); }},
      // The return address 0x101 pushed at 0x54 and 0x53 puts 1 into TCCR0 in either byte
      // order; RET reads it back from there.
      {"CallWithTheStackOnTccr0", false,
       [](Image& p, const Model&) {
         p << Ldi(17, avr::TCCR0 + 1) << Out(Io(avr::SPL), 17) << Rjmp(0x100 - 3);
         p.Org(0x100) << Rcall(0x0F);
         p.Stack().Spin(20) << End;
         p.Org(0x110) << Ret;
       },
       [](Avr& cpu) {
         EXPECT_EQ(cpu.D[avr::TCCR0], 1u);
         EXPECT_GT(cpu.D[avr::TCNT0], 50u);
       }},
      {"SeiEntersAPendingOverflowAndRetiReturns", false,
       [](Image& p, const Model& m) {
         p << Rjmp(0x20 - 1);
         p.Org(m.Timer0Vector) << Inc(20) << Reti;
         p.Org(0x20).Stack() << Ldi(16, 2) << Out(Io(avr::TIMSK), 16) << Out(Io(avr::TIFR), 16) << Sei;
         p.Spin(5) << End;
       },
       [](Avr& cpu) {
         EXPECT_EQ(cpu.D[20], 1u);
         EXPECT_EQ(cpu.D[avr::TIFR] & 0x02, 0u);
       }},
      {"RunningTimer0OverflowsIntoItsVector", false,
       [](Image& p, const Model& m) {
         p << Rjmp(0x20 - 1);
         p.Org(m.Timer0Vector) << Inc(20) << Reti;
         p.Org(0x20).Stack() << Ldi(16, 2) << Out(Io(avr::TIMSK), 16) << Ldi(16, 1) << Out(Io(avr::TCCR0), 16) << Sei;
         p.Spin(250) << End;
       },
       [](Avr& cpu) { EXPECT_GE(cpu.D[20], 2u); }},
      {"OutSetsAFlagWhileIIsSet", false,
       [](Image& p, const Model& m) {
         p << Rjmp(0x20 - 1);
         p.Org(m.Timer0Vector) << Inc(20) << Reti;
         p.Org(0x20).Stack() << Ldi(16, 2) << Out(Io(avr::TIMSK), 16) << Sei;
         p.Spin(5) << Out(Io(avr::TIFR), 16);
         p.Spin(5) << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[20], 1u); }},
      // A low level on INT0 before the run; the handler disables INT0.
      {"Int0LowLevelWhileIIsSet", false,
       [](Image& p, const Model& m) {
         p << Rjmp(0x20 - 1);
         p.Org(m.Int0Vector) << Inc(20) << Out(Io(avr::GIMSK), 1) << Reti;
         p.Org(0x20).Stack() << Ldi(16, 0x40) << Out(Io(avr::GIMSK), 16);
         p.Spin(5) << Sei;
         p.Spin(5) << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[20], 1u); }, [](Avr& cpu) { cpu.Write("PD", Drive(0xFFFFFFFFu, 2, 0)); }},
      // A write sink may drive INT0 low when the port is written (see DrivingInt0Low): a
      // falling edge.
      {"PortWriteWhileIIsSet", false,
       [](Image& p, const Model& m) {
         p << Rjmp(0x20 - 1);
         p.Org(m.Int0Vector) << Inc(20) << Out(Io(avr::GIMSK), 1) << Reti;
         p.Org(0x20).Stack() << Ldi(16, 0x02) << Out(Io(avr::MCUCR), 16) << Ldi(16, 0x40) << Out(Io(avr::GIMSK), 16)
                             << Sei;
         p.Spin(5) << Ldi(16, 1) << Out(0x12, 16);
         p.Spin(5) << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[0x32], 1u); }},
      {"EepromReadStartedByASts", false,
       [](Image& p, const Model&) {
         p << Ldi(16, 5) << Out(Io(avr::EEAR), 16) << Ldi(16, 1) << Sts(avr::EECR, 16) << Nop << Nop << Nop
           << In(21, Io(avr::EEDR)) << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[21], 0x5Au); }},
      {"EepromWriteStartedByStX", false,
       [](Image& p, const Model&) {
         p << Ldi(16, 6) << Out(Io(avr::EEAR), 16) << Ldi(16, 0x77) << Out(Io(avr::EEDR), 16) << Ldi(26, avr::EECR)
           << Ldi(27, 0) << Ldi(16, 4) << StX(16) << Ldi(16, 6) << StX(16);
         p.LongSpin(60) << End;
       },
       [](Avr& cpu) {
         EXPECT_EQ(cpu.Eeprom[6], 0x77u);
         EXPECT_EQ(cpu.D[avr::EECR], 0u);
       }},
      // The second pass, after the watchdog's reset, ends at once (r20 keeps its mark).
      {"WatchdogResetsThroughItsStartUp", false,
       [](Image& p, const Model&) {
         p << Sbrc(20, 0) << Rjmp(0x30 - 2) << Ldi(20, 1) << Ldi(16, 0x08) << Out(Io(avr::WDTCR), 16);
         p.LongSpin(255);
         p.Org(0x30) << End;
       },
       [](Avr& cpu) {
         EXPECT_EQ(*cpu.Pc, 0x30u);
         EXPECT_EQ(cpu.D[avr::WDTCR], 0u);
       }},
      {"PortWritesAndReads", false,
       [](Image& p, const Model&) {
         p << Ldi(16, 0x0F) << Out(0x11, 16) << Sbi(0x12, 0) << Sbi(0x12, 1) << Cbi(0x12, 0) << In(22, 0x10)
           << Ldi(16, 0xA5) << Out(0x12, 16);
         p.Spin(10) << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[0x32], 0xA5u); }},
      {"Timer1StartedByStd", true,
       [](Image& p, const Model&) {
         p << Ldi(30, avr::TCCR1B - 2) << Ldi(31, 0) << Ldi(16, 1) << StdZ(16, 2);
         p.Spin(20) << End;
       },
       [](Avr& cpu) { EXPECT_GT(Tcnt1(cpu), 50u); }},
      {"Timer1CompareMatchSetsItsFlag", true,
       [](Image& p, const Model&) {
         // One-cycle instructions: the count passes every value.
         p << Ldi(16, 20) << Out(Io(avr::OCR1L), 16) << Ldi(16, 1) << Out(Io(avr::TCCR1B), 16);
         for (int i = 0; i < 40; ++i) p << Nop;
         p << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[avr::TIFR] & 0x40, 0x40u); }},
      {"ComparatorOutputRiseSetsAciThroughStX", true,
       [](Image& p, const Model&) {
         p << Ldi(26, avr::ACSR) << Ldi(27, 0) << Ldi(16, 0x03) << StX(16) << Nop << Ldi(16, 0x23) << StX(16);
         p.Spin(3) << End;
       },
       [](Avr& cpu) { EXPECT_EQ(cpu.D[avr::ACSR] & 0x10, 0x10u); }},
  };
  return cases;
}

// A sink for the reads a processor announces that, at the first, starts timer 0 by
// writing into the processor's data memory, as a device linked to it may.
class StartingTimer0 final : public CUnknown<dev::IAccessNotify> {
 public:
  std::uint8_t* D = nullptr;
  void Notify(const void*, unsigned) override {
    if (D != nullptr) D[avr::TCCR0] = 1;
    D = nullptr;
  }
};

// A sink for the writes a processor announces that, when port D's latch holds 1, drives
// INT0 (pin 2 of port D) low, as a device wired from an output to that pin would.
class DrivingInt0Low final : public CUnknown<dev::IAccessNotify> {
 public:
  Avr* Cpu = nullptr;
  void Notify(const void*, unsigned) override {
    if (Cpu == nullptr || Cpu->D[0x32] != 1) return;
    Avr* cpu = Cpu;
    Cpu = nullptr;
    cpu->Write("PD", Drive(0xFFFFFFFFu, 2, 0));
  }
};

enum class Sinks { None, Logging, StartingTimer0, DrivingInt0Low };

// One model running one program from power-on to its end, with or without a hook, with
// or without sinks for the reads and writes it announces.
struct Outcome {
  std::vector<std::uint8_t> Data, Eeprom;
  unsigned Pc = 0;
  std::uint64_t Tackts = 0, Instructions = 0;
  std::vector<long> Reads, Writes;  // where the announced words lie in the processor
  std::vector<std::string> Messages;
};

Outcome RunCase(const Model& model, const Case& c, bool hook, Sinks sinks, const std::function<void(Avr&)>& check) {
  Avr cpu(model.Type);
  cpu.PowerOn();
  Image image;
  c.Program(image, model);
  cpu.Program(image.Words);
  if (c.Before) c.Before(cpu);
  cpu.Eeprom[5] = 0x5A;
  Notes reads, writes;
  StartingTimer0 starter;
  starter.D = cpu.D;
  DrivingInt0Low driver;
  driver.Cpu = &cpu;
  if (sinks == Sinks::Logging) {
    cpu.P->ReadNotify = &reads;
    cpu.P->WriteNotify = &writes;
  } else if (sinks == Sinks::StartingTimer0) {
    cpu.P->ReadNotify = &starter;
  } else if (sinks == Sinks::DrivingInt0Low) {
    cpu.P->WriteNotify = &driver;
  }
  cpu.Steps.Left = 10000000;
  if (hook) cpu.P->BeforeExecute = &cpu.Steps;
  cpu.P->Processor->Run();
  cpu.P->BeforeExecute = nullptr;
  cpu.P->ReadNotify = cpu.P->WriteNotify = nullptr;
  Outcome o;
  o.Data.assign(cpu.D, cpu.D + 256);
  o.Eeprom.assign(cpu.Eeprom, cpu.Eeprom + 128);
  o.Pc = *cpu.Pc;
  o.Tackts = cpu.P->Tackts;
  o.Instructions = cpu.P->Instructions;
  const auto offsets = [&](const Notes& notes) {
    std::vector<long> v;
    for (const void* a : notes.Seen) v.push_back(static_cast<const char*>(a) - reinterpret_cast<const char*>(cpu.D));
    return v;
  };
  o.Reads = offsets(reads);
  o.Writes = offsets(writes);
  o.Messages = cpu.Messages.Seen;
  if (check) check(cpu);
  return o;
}

TEST(AvrFreeRun, EndsAsTheRunWithAHook) {
  for (const Model& model : Models) {
    for (const Case& c : Cases()) {
      if (c.NeedsTimer1 && !model.HasTimer1) continue;
      for (Sinks sinks : {Sinks::None, Sinks::Logging, Sinks::StartingTimer0, Sinks::DrivingInt0Low}) {
        SCOPED_TRACE(std::string(model.Type) + " " + c.Name + " sinks " + std::to_string(static_cast<int>(sinks)));
        const Outcome stepped =
            RunCase(model, c, true, sinks, sinks == Sinks::None || sinks == Sinks::Logging ? c.Check : nullptr);
        const Outcome free = RunCase(model, c, false, sinks, nullptr);
        ASSERT_EQ(stepped.Messages.size(), 1u);  // each program ends on its unknown word
        EXPECT_EQ(free.Messages, stepped.Messages);
        EXPECT_EQ(free.Pc, stepped.Pc);
        EXPECT_EQ(free.Instructions, stepped.Instructions);
        EXPECT_EQ(free.Tackts, stepped.Tackts);
        EXPECT_EQ(free.Data, stepped.Data);
        EXPECT_EQ(free.Eeprom, stepped.Eeprom);
        EXPECT_EQ(free.Reads, stepped.Reads);
        EXPECT_EQ(free.Writes, stepped.Writes);
      }
    }
  }
}

}  // namespace freerun
}  // namespace
