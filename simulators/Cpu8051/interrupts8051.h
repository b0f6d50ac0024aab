// External interrupt inputs and the interrupt system: five sources, two
// priority levels, a context stack of the sources in service.
#pragma once

#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/memory8051.h"

namespace cpu8051 {

// Edge detection on INT0 and INT1 after every instruction.
template <class Env>
inline void sampleExternalInterrupts(State& s, Env& env) {
  announcePort(s, env, 3);
  const uint32_t effective = effectivePins(s, 3);
  if (s.p3SeenValid && effective == s.p3Seen) return;  // the pins did not move
  s.p3Seen = effective;
  s.p3SeenValid = 1;
  const uint16_t pins = contactPin(effective);
  for (int i = 0; i < 2; ++i) {
    const int n = 2 + i;
    const uint32_t sample = (pins >> n) & 0x101u;
    if (sample == s.prevSample[2 + i]) continue;
    s.prevSample[2 + i] = sample;
    const uint8_t it = i ? kIT1 : kIT0;
    if (sample == 0 && (s.iram[TCON] & it)) s.iram[TCON] |= i ? kIE1 : kIE0;
  }
}

// INT0 and INT1 edges as a component of the core: sampled after every instruction.
template <class Env>
struct ExternalInterrupts : sim::Peripheral<CoreRef<Env>> {
  void Reset(CoreRef<Env>& c) {
    c.s.prevSample[2] = c.s.prevSample[3] = 0;
    c.s.p3SeenValid = 0;
  }
  void Advance(CoreRef<Env>& c, unsigned) { sampleExternalInterrupts(c.s, c.env); }
};

// What entering a source does to its flag: an edge-triggered external request and a timer
// overflow are cleared; a level-triggered request and RI / TI stay.
inline void enteredInt0(State& s) {
  if (s.iram[TCON] & kIT0) s.iram[TCON] &= uint8_t(~kIE0);
}
inline void enteredInt1(State& s) {
  if (s.iram[TCON] & kIT1) s.iram[TCON] &= uint8_t(~kIE1);
}
inline void enteredTimer0(State& s) { s.iram[TCON] &= uint8_t(~kTF0); }
inline void enteredTimer1(State& s) { s.iram[TCON] &= uint8_t(~kTF1); }

// The five sources by priority, each at the level of its IP bit. EA is part of every
// enable.
inline constexpr sim::InterruptSource<State> kSources[] = {
    {IE, kEA | kEX0, TCON, kIE0, 0x03, 0, enteredInt0, nullptr, IP, 0x01},
    {IE, kEA | kET0, TCON, kTF0, 0x0B, 1, enteredTimer0, nullptr, IP, 0x02},
    {IE, kEA | kEX1, TCON, kIE1, 0x13, 2, enteredInt1, nullptr, IP, 0x04},
    {IE, kEA | kET1, TCON, kTF1, 0x1B, 3, enteredTimer1, nullptr, IP, 0x08},
    {IE, kEA | kES, SCON, kRI | kTI, 0x23, 4, nullptr, nullptr, IP, 0x10},
};
static_assert(sim::InPriorityOrder(kSources));

inline void endInterruptBlock(State& s) {
  if (s.blockCounter > 0) --s.blockCounter;
}

inline void resetInterrupts(State& s) {
  s.contexts.Reset();
  s.currentLevel = -2;
  s.vectorInService = -1;
  s.selectedVector = -1;
  s.blockCounter = 0;
  s.entryCallback = nullptr;
  s.exitCallback = nullptr;
}

// Polls the sources after an instruction and enters the selected one.
// Returns true when an interrupt was accepted.
template <class Env>
inline bool pollInterrupts(State& s, Env& env) {
  uint8_t ie = s.iram[IE];
  if (!(ie & kEA)) return false;  // tested first: it is the usual answer
  if (s.blockCounter > 0) return false;
  uint8_t tcon = s.iram[TCON];
  // Level-triggered inputs request while they are low.
  if ((tcon & (kIT0 | kIT1)) != (kIT0 | kIT1)) {
    announcePort(s, env, 3);
    const uint8_t level = contactLevel(effectivePins(s, 3));
    if (!(tcon & kIT0) && !(level & 0x04)) tcon |= kIE0;
    if (!(tcon & kIT1) && !(level & 0x08)) tcon |= kIE1;
    s.iram[TCON] = tcon;
  }
  int32_t level;
  const sim::InterruptSource<State>* source = sim::SelectInterrupt(kSources, s.iram, s.contexts.Top().State, &level);
  if (source == nullptr) return false;
  const int32_t vector = source->Vector;
  s.currentLevel = level;
  s.selectedVector = vector;
  s.iram[PCON] &= uint8_t(~0x01);                                                // leaves idle mode
  if (!s.contexts.Push(InterruptContext{level, vector, nullptr})) return false;  // cannot nest deeper
  s.vectorInService = vector;
  if (source->Entry != nullptr) source->Entry(s);
  push(s, env, uint8_t(s.pc));
  push(s, env, uint8_t(s.pc >> 8));
  s.pc = uint16_t(vector);
  s.kind = cpu::KindInterrupt;
  return true;
}

// Part of RETI after the return address is restored.
inline void returnFromInterrupt(State& s) {
  // No source has an exit callback to run here.
  // Polling waits for one more instruction after RETI.
  ++s.blockCounter;
  s.instructionEvents.Schedule(s.blockEvent, 1);
  s.quiet = kBusy;
  const InterruptContext& below = s.contexts.Pop();  // never below the bottom entry
  s.currentLevel = below.State;
  s.vectorInService = below.Vector;
}

}  // namespace cpu8051
