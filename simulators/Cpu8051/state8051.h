// State of one 8051 core. Everything the host shows of the processor points
// straight into this block, so the host reads and writes the model in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulators/Cpu8051/names8051.h"
#include "simulators/framework/core.h"
#include "simulators/framework/peripheral.h"

namespace cpu8051 {

constexpr uint32_t kCodeSize = 2048;  // code addresses wrap inside it
constexpr uint32_t kCodeMask = kCodeSize - 1;
constexpr uint32_t kXramSize = 65536;

// PSW bits.
enum : uint8_t { kP = 0x01, kOV = 0x04, kRS0 = 0x08, kRS1 = 0x10, kF0 = 0x20, kAC = 0x40, kCY = 0x80 };
// TCON bits.
// clang-format off
enum : uint8_t { kIT0 = 0x01, kIE0 = 0x02, kIT1 = 0x04, kIE1 = 0x08, kTR0 = 0x10, kTF0 = 0x20, kTR1 = 0x40, kTF1 = 0x80 };
// clang-format on
// IE / IP bits.
enum : uint8_t { kEX0 = 0x01, kET0 = 0x02, kEX1 = 0x04, kET1 = 0x08, kES = 0x10, kEA = 0x80 };
// SCON bits.
enum : uint8_t { kRI = 0x01, kTI = 0x02 };

struct State;

// A one-shot timed event on one of the two event lists of the framework.
using CoreEvent = sim::TimedEvent<State>;
using EventList = sim::TimedEvents<State>;

// The interrupt-context stack of the framework: entries {priority level of the source in
// service (-2 at the bottom entry), vector (-1 at the bottom), exit callback}. No 8051
// source has an exit callback.
using InterruptContext = sim::InterruptContext;
using ContextStack = sim::InterruptStack<9>;

// How a timer slot reads and writes its count.
enum class Count : uint8_t {
  Mode0,    // 13 bits: TH * 32 + (TL AND 1Fh)
  Mode1,    // 16 bits: TH:TL
  Mode2,    // TL, reloaded from TH on overflow
  Mode3Tl,  // TL0 alone, no reload
  Th0,      // TH0 alone (timer 1's slot while timer 0 is in mode 3)
};
enum class Source : uint8_t { Cycles, PinT0, PinT1 };
enum class RunIf : uint8_t { Timer0, Timer1, Tr1Only };

struct TimerSlot {
  uint32_t Modulus;
  RunIf Run;
  Source CountSource;
  Count CountForm;
  uint8_t Th, Tl;  // SFR addresses of the count registers
};

// An output contact word preceded by its size word (1), as the framework keeps them.
using PortOut = sim::OutputWord;

struct State {
  uint16_t Pc;
  uint8_t Code[kCodeSize];
  uint8_t Bank[8];  // R0..R7 of the selected bank
  uint8_t Xram[kXramSize];
  uint8_t Iram[256];  // 00h-7Fh RAM, 80h-FFh the SFR bytes

  uint32_t In[5];         // input contact words P0..P3, RST (written by the outside)
  uint32_t ReadNotified;  // bit n: port n's input word was announced in this instruction
                          // (cleared by the step after it; nothing listens while quiet)
  PortOut Out[4];         // output contact words P0..P3 (driven by the processor)

  sim::ChangedWords<4> changed;  // changed output words, reported after each instruction

  CoreEvent BlockEvent;  // instruction-list node that ends the block after RETI
  CoreEvent ResetEvent;  // cycle-list node that applies the reset values

  uint32_t PrevSample[4];  // T0, T1, INT0, INT1
  uint32_t P3Seen;         // P3 pins (input AND output word) as last sampled for INT0/INT1
  uint32_t P3SeenValid;
  uint32_t TmodSeen;       // TMOD as last looked at by the timer reconfiguration
  uint32_t TimerCache[4];  // C/T0, C/T1, timer 0 mode, timer 1 mode

  ContextStack Contexts;
  TimerSlot Timer1;
  TimerSlot Timer0;
  uint32_t TimerIncrement;
  int32_t BlockCounter;
  uint32_t BankBase;
  uint32_t ResetSeed;
  int32_t SelectedVector, CurrentLevel, VectorInService;
  EventList CycleEvents;
  EventList InstructionEvents;
  void (*EntryCallback)(State&);
  void (*ExitCallback)(State&);
  void* CodeRecord;  // the host's record of the code memory, first argument of its hook
  uint32_t kind;     // of the last instruction, as the host's hook receives it
  uint32_t cycles;   // of the last instruction: oscillator periods, what the host counts
  // kQuiet after an instruction whose peripheral step left nothing that could change
  // before the program or the host acts: no timer running or counting pins, interrupts off
  // (EA = 0), no event waiting, no host sink to call. The steps after the following
  // instructions are then skipped until a store into an SFR, a RETI, the entry into a run
  // or a hook that changed the P3 input word or installed a sink makes it kBusy; the step
  // after that instruction looks again. The host's writes of registers, bits and the
  // internal data memory take effect through the store routine, so they make it kBusy too.
  //
  // kLazy when only timers counting machine cycles would change anything, or interrupts are
  // on but nothing can request one: the counts are then added up in `Lag` and brought into
  // TL and TH (CatchUpTimers) before anything can look at them, and the full step runs
  // again at the instruction that overflows a timer (`LagLimit`).
  uint32_t Quiet;
  uint32_t QuietPins;  // the P3 input word when the core became quiet
  uint32_t Lag;        // oscillator periods not yet counted by the running timers (kLazy)
  uint32_t LagLimit;   // the lag at which the first running timer overflows (kLazy)
};

enum : uint32_t { kBusy = 0, kQuiet = 1, kLazy = 2 };

// The core as its peripherals see it: the state and the host binding. The peripherals of
// the 8051 keep their state in State (the host shows parts of it), so a component is an
// empty class whose hooks (sim::Peripheral) take this pair.
template <class Env>
struct CoreRef {
  State& s;
  Env& env;
};

}  // namespace cpu8051
