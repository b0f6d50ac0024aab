// External interrupt inputs and the interrupt system: five sources, two
// priority levels, a context stack of the sources in service.
#pragma once

#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/memory8051.h"

namespace cpu8051 {

// Edge detection on INT0 and INT1 after every instruction.
template <class Env>
inline void SampleExternalInterrupts(State& s, Env& env) {
  AnnouncePort(s, env, 3);
  const uint32_t effective = EffectivePins(s, 3);
  if (s.P3SeenValid && effective == s.P3Seen) return;  // the pins did not move
  s.P3Seen = effective;
  s.P3SeenValid = 1;
  const uint16_t pins = ContactPin(effective);
  for (int i = 0; i < 2; ++i) {
    const int n = 2 + i;
    const uint32_t sample = (pins >> n) & 0x101u;
    if (sample == s.PrevSample[2 + i]) continue;
    s.PrevSample[2 + i] = sample;
    const uint8_t it = i ? kIT1 : kIT0;
    if (sample == 0 && (s.Iram[TCON] & it)) s.Iram[TCON] |= i ? kIE1 : kIE0;
  }
}

// INT0 and INT1 edges as a component of the core: sampled after every instruction.
template <class Env>
struct ExternalInterrupts : sim::Peripheral<CoreRef<Env>> {
  void Reset(CoreRef<Env>& c) {
    c.s.PrevSample[2] = c.s.PrevSample[3] = 0;
    c.s.P3SeenValid = 0;
  }
  void Advance(CoreRef<Env>& c, unsigned) { SampleExternalInterrupts(c.s, c.env); }
};

// What entering a source does to its flag: an edge-triggered external request and a timer
// overflow are cleared; a level-triggered request and RI / TI stay.
inline void EnteredInt0(State& s) {
  if (s.Iram[TCON] & kIT0) s.Iram[TCON] &= uint8_t(~kIE0);
}
inline void EnteredInt1(State& s) {
  if (s.Iram[TCON] & kIT1) s.Iram[TCON] &= uint8_t(~kIE1);
}
inline void EnteredTimer0(State& s) { s.Iram[TCON] &= uint8_t(~kTF0); }
inline void EnteredTimer1(State& s) { s.Iram[TCON] &= uint8_t(~kTF1); }

// The five sources by priority, each at the level of its IP bit. EA is part of every
// enable.
inline constexpr sim::InterruptSource<State> kSources[] = {
    {IE, kEA | kEX0, TCON, kIE0, 0x03, 0, EnteredInt0, nullptr, IP, 0x01},
    {IE, kEA | kET0, TCON, kTF0, 0x0B, 1, EnteredTimer0, nullptr, IP, 0x02},
    {IE, kEA | kEX1, TCON, kIE1, 0x13, 2, EnteredInt1, nullptr, IP, 0x04},
    {IE, kEA | kET1, TCON, kTF1, 0x1B, 3, EnteredTimer1, nullptr, IP, 0x08},
    {IE, kEA | kES, SCON, kRI | kTI, 0x23, 4, nullptr, nullptr, IP, 0x10},
};
static_assert(sim::InPriorityOrder(kSources));

inline void EndInterruptBlock(State& s) {
  if (s.BlockCounter > 0) --s.BlockCounter;
}

inline void ResetInterrupts(State& s) {
  s.Contexts.Reset();
  s.CurrentLevel = -2;
  s.VectorInService = -1;
  s.SelectedVector = -1;
  s.BlockCounter = 0;
  s.EntryCallback = nullptr;
  s.ExitCallback = nullptr;
}

// Polls the sources after an instruction and enters the selected one.
// Returns true when an interrupt was accepted.
template <class Env>
inline bool PollInterrupts(State& s, Env& env) {
  uint8_t ie = s.Iram[IE];
  if (!(ie & kEA)) return false;  // tested first: it is the usual answer
  if (s.BlockCounter > 0) return false;
  uint8_t tcon = s.Iram[TCON];
  // Level-triggered inputs request while they are low.
  if ((tcon & (kIT0 | kIT1)) != (kIT0 | kIT1)) {
    AnnouncePort(s, env, 3);
    const uint8_t level = ContactLevel(EffectivePins(s, 3));
    if (!(tcon & kIT0) && !(level & 0x04)) tcon |= kIE0;
    if (!(tcon & kIT1) && !(level & 0x08)) tcon |= kIE1;
    s.Iram[TCON] = tcon;
  }
  int32_t level;
  const sim::InterruptSource<State>* source = sim::SelectInterrupt(kSources, s.Iram, s.Contexts.Top().State, &level);
  if (source == nullptr) return false;
  const int32_t vector = source->Vector;
  s.CurrentLevel = level;
  s.SelectedVector = vector;
  s.Iram[PCON] &= uint8_t(~0x01);                                                // leaves idle mode
  if (!s.Contexts.Push(InterruptContext{level, vector, nullptr})) return false;  // cannot nest deeper
  s.VectorInService = vector;
  if (source->Entry != nullptr) source->Entry(s);
  Push(s, env, uint8_t(s.Pc));
  Push(s, env, uint8_t(s.Pc >> 8));
  s.Pc = uint16_t(vector);
  s.kind = cpu::KindInterrupt;
  return true;
}

// Part of RETI after the return address is restored.
inline void ReturnFromInterrupt(State& s) {
  // No source has an exit callback to run here.
  // Polling waits for one more instruction after RETI.
  ++s.BlockCounter;
  s.InstructionEvents.Schedule(s.BlockEvent, 1);
  s.Quiet = kBusy;
  const InterruptContext& below = s.Contexts.Pop();  // never below the bottom entry
  s.CurrentLevel = below.State;
  s.VectorInService = below.Vector;
}

}  // namespace cpu8051
