// The state of one AVR core as a plain block, kept apart from the processor object: the
// data space, code memory, program counter and EEPROM the host's resources point into,
// the contact words, the interrupt bookkeeping, the event lists and the changed queue.
// The core (core.h) runs on it with any host binding, so it runs and is tested without
// the plug-in around it.
#pragma once

#include <cstdint>

#include "plugin/contact.h"
#include "plugin/interfaces.h"
#include "simulators/avr/forms.h"
#include "simulators/avr/registers.h"
#include "simulators/framework/core.h"
#include "simulators/framework/peripheral.h"

namespace avr {

// One 8-pin port: its data addresses and the pins it has.
struct PortMap {
  std::uint8_t Pin, Ddr, Port;
  std::uint8_t Pins;  // mask of the pins that exist
};

// What distinguishes the models at the core's level.
struct Variant {
  bool ReturnHighFirst;  // return addresses: high byte at [SP] (else low byte at [SP])
  PortMap Ports[2];      // contact word 0 and 1 (input word n, output word n)
  unsigned PortD;        // which of the two is port D (T0, T1, INT0, INT1, ICP)
};

// Pin state as the peripherals see it: level in bit 0, undriven in bit 1.
enum PinCode : std::uint8_t { DrivenLow = 0, DrivenHigh = 1 };

// A prescaled timer clock: clock select cache, 10-bit prescaler count and the memory of
// the external clock pin.
struct TimerClock {
  std::uint8_t Select = 0;
  std::uint8_t PinMemory = DrivenHigh;
  std::uint16_t Prescaler = 0;
};

struct State;

using Event = sim::TimedEvent<State>;
using EventList = sim::TimedEvents<State>;
using InterruptContext = sim::InterruptContextOf<State>;
using InterruptSource = sim::InterruptSource<State>;

struct State {
  static constexpr unsigned CodeWords = 1024;
  static constexpr unsigned EepromBytes = 128;
  static constexpr unsigned MaxWords = 16;

  explicit State(const Variant& variant);
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // What the host's resources point into.
  std::uint8_t D[256] = {};
  std::uint16_t Code[CodeWords] = {};
  std::uint16_t Pc[2] = {};  // the program counter and the spare word after it
  std::uint8_t Eeprom[EepromBytes] = {};
  std::uint32_t In[MaxWords] = {};
  sim::OutputWord Out[MaxWords];
  std::uint64_t WatchdogCount = 0;  // the watchdog's count, cleared by WDR

  const Variant& Var;
  // Per I/O address: 0x10 | n port n input, 0x20 | n output, 0x40 the register itself is
  // announced to the host when read and written (the UART's data register).
  std::uint8_t IoEffect[64] = {};

  // Interrupts: -2 they may be accepted, -1 one is being entered or in service.
  std::int32_t AcceptState = -2;
  std::int32_t InService = -1;
  sim::InterruptStack<8, InterruptContext> Contexts;

  unsigned Kind = cpu::KindRunEntry;  // kind of the last instruction
  unsigned Cycles = 0;                // cycles of the current (then last) instruction
  // The work around an instruction (advancing the timed events, the peripherals,
  // interrupts, the report of changed words) is due. While clear, that work would do
  // nothing: an instruction sets it when it writes an I/O register (directly or through
  // a computed address), sets I or returns from an interrupt, and so does every call out
  // to the host and the start of a run; the work itself sets it again while an event
  // waits, a word waits to be reported, a peripheral would act (or, while I is set,
  // sample an input that changed) or an interrupt would be entered.
  bool Due = true;
  std::uint32_t ReadNotified = 0;  // input words announced in this instruction
  EventList CycleEvents;
  EventList InstructionEvents;
  sim::ChangedWords<MaxWords> Changed;
  // I cleared 4 cycles into an interrupt entry, I set one instruction after the 4 cycles
  // of a RETI, the start-up reset (16 ms after power-on or a watchdog reset).
  Event IClearEvent, ISetEvent, RetiEvent, StartUpEvent;
};

// Sets an output word to a value and queues it.
inline void SetOutput(State& s, unsigned n, std::uint32_t contact) {
  s.Out[n].Contact = contact;
  s.Changed.Queue(n, s.Out[n]);
}

// Input word n is about to be read: announced to the host at most once per instruction.
template <class Env>
inline void NotifyInput(State& s, Env& env, unsigned n) {
  const std::uint32_t bit = std::uint32_t{1} << n;
  if ((s.ReadNotified & bit) == 0) {
    s.ReadNotified |= bit;
    env.NotifyRead(&s.In[n], 1);
  }
}

// Whether the host has a sink for the reads announced to it (a host that does not say has).
template <class Env>
inline bool ReadSink(Env& env) {
  if constexpr (requires { env.ReadNotifyInstalled(); })
    return env.ReadNotifyInstalled();
  else
    return true;
}

// Level code of port pin (input word AND output word), the input word announced once.
template <class Env>
inline unsigned PortPin(State& s, Env& env, unsigned port, unsigned pin) {
  NotifyInput(s, env, port);
  const std::uint16_t seen = dev::ContactToPin(s.In[port] & s.Out[port].Contact);
  return ((seen >> pin) & 1u) | (((seen >> (8 + pin)) & 1u) << 1);
}

// Cycles of a delay in milliseconds at a clock in MHz (rounded, kept in range).
std::int32_t DelayCycles(double frequency, double milliseconds);

// The start-up: Tackts grows by 16 ms of cycles, then the start-up event resets the
// registers (power-on, and a watchdog reset).
template <class Env>
void StartUp(State& s, Env& env) {
  const std::int32_t delay = DelayCycles(env.Frequency(), 16);
  s.CycleEvents.Schedule(s.StartUpEvent, delay);
  env.Tackts() += static_cast<std::uint32_t>(delay);
  s.CycleEvents.Advance(s, static_cast<std::uint32_t>(delay));
}

namespace detail {
inline unsigned FellBit(unsigned old, unsigned now, unsigned bit) { return (old >> bit) & ~(now >> bit) & 1u; }
}  // namespace detail

// A timer's clock select field took a value: 0 stops the prescaler.
inline void UpdateSelect(TimerClock& clock, unsigned select) {
  if (select != clock.Select) {
    clock.Select = static_cast<std::uint8_t>(select);
    if (select == 0) clock.Prescaler = 0;
  }
}

// Ticks of a prescaled clock over the cycles a timer advances by; pin = T0 (4) or T1 (5)
// of port D.
template <class Env>
unsigned ClockTicks(State& s, Env& env, TimerClock& clock, unsigned pin, unsigned cycles) {
  const unsigned old = clock.Prescaler;
  const unsigned now = (old + cycles) & 1023;
  clock.Prescaler = static_cast<std::uint16_t>(now);
  switch (clock.Select) {
    case 1: return cycles;
    case 2: return detail::FellBit(old, now, 2);
    case 3: return detail::FellBit(old, now, 5);
    case 4: return detail::FellBit(old, now, 7);
    case 5: return detail::FellBit(old, now, 9);
    default: {
      const unsigned code = PortPin(s, env, s.Var.PortD, pin);
      const unsigned previous = clock.PinMemory;
      clock.PinMemory = static_cast<std::uint8_t>(code);
      if (clock.Select == 6) return previous == DrivenLow && code == DrivenHigh ? 1 : 0;
      return previous == DrivenHigh && code == DrivenLow ? 1 : 0;
    }
  }
}

// External interrupt on a pin with its sense field (0 low level, 2 falling, 3 rising).
inline bool ExternalEdge(std::uint8_t& memory, unsigned code, unsigned sense) {
  const unsigned previous = memory;
  memory = static_cast<std::uint8_t>(code);
  switch (sense) {
    case 0: return code == DrivenLow;
    case 2: return previous == DrivenHigh && code == DrivenLow;
    case 3: return previous == DrivenLow && code == DrivenHigh;
    default: return false;
  }
}

// Entry or exit action of an interrupt source: clears its flag.
template <std::uint8_t Address, std::uint8_t Mask>
void ClearFlag(State& s) {
  s.D[Address] &= static_cast<std::uint8_t>(~Mask);
}

// A peripheral is a component with its own state and up to four hooks over the core (the
// state, and the host binding where it reaches the host), as the framework's components:
//   void Reset(State&);                                power-on state of its own members
//   template <class Env> void Advance(State&, Env&, unsigned cycles);   after every instruction
//   template <class Env> void SampleRequests(State&, Env&);   its interrupt flags from its
//                                                      inputs; only while I is set
//   void Written(State&, unsigned address);            a register set by the start-up reset
// and, which every peripheral of the core has,
//   template <class Env> bool Quiet(const State&, Env&);   true when Advance (and, while
//                                                      I is set, SampleRequests) would do
//                                                      nothing, nor call the host, after
//                                                      any instruction that writes none of
//                                                      the I/O registers (State::Due)
using Unit = sim::Peripheral<State>;
template <class... P>
using Units = sim::PeripheralSet<State, P...>;

// The state of a model: the core's and its peripherals'. Its start-up event clears the
// model's registers and sets their reset values; the peripherals that follow changes
// take the new values as seen, as the reset set them, not the program.
template <class Model>
struct StateOf : State {
  StateOf() : State(Model::Var) {
    StartUpEvent.Callback = [](State& s) { static_cast<StateOf&>(s).StartUpReset(); };
  }
  typename Model::Parts Parts;

  void StartUpReset() {
    for (std::uint8_t a : Model::ClearedAtStartUp) D[a] = 0;
    Pc[0] = 0;
    Model::StartUpValues(*this);
    for (std::uint8_t a : Model::ClearedAtStartUp) Parts.Written(*this, a);
  }
};

}  // namespace avr
