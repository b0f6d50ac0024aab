// Timers 0 and 1. Each timer is a slot (modulus, run condition, count source,
// count form) rebuilt only when the program changes its TMOD field, so the step
// after every instruction is a few tests while the timers stand still.
#pragma once

#include <cstdint>

#include "simulators/Cpu8051/ports8051.h"
#include "simulators/Cpu8051/state8051.h"
#include "simulators/framework/runner.h"

namespace cpu8051 {

inline void SetTimerMode(TimerSlot& t, uint32_t mode, uint8_t th, uint8_t tl) {
  static constexpr Count kCount[3] = {Count::Mode0, Count::Mode1, Count::Mode2};
  static constexpr uint32_t kModulus[3] = {0x2000, 0x10000, 0x100};
  t.CountForm = kCount[mode];
  t.Modulus = kModulus[mode];
  t.Th = th;
  t.Tl = tl;
}

// Power-on: both timers count machine cycles in mode 0.
inline void ResetTimers(State& s) {
  s.Timer0 = TimerSlot{0x2000, RunIf::Timer0, Source::Cycles, Count::Mode0, TH0, TL0};
  s.Timer1 = TimerSlot{0x2000, RunIf::Timer1, Source::Cycles, Count::Mode0, TH1, TL1};
  for (uint32_t& c : s.TimerCache) c = 0;
  s.TmodSeen = 0;  // the fields cached above
}

// Follows changes of the TMOD fields.
inline void ReconfigureTimers(State& s) {
  const uint8_t tmod = s.Iram[TMOD];
  if (tmod == s.TmodSeen) return;
  s.TmodSeen = tmod;
  const uint32_t ct0 = (tmod >> 2) & 1, ct1 = (tmod >> 6) & 1, m0 = tmod & 3, m1 = (tmod >> 4) & 3;
  if (ct0 != s.TimerCache[0]) {
    s.TimerCache[0] = ct0;
    s.Timer0.CountSource = ct0 ? Source::PinT0 : Source::Cycles;
  }
  if (ct1 != s.TimerCache[1]) {
    s.TimerCache[1] = ct1;
    s.Timer1.CountSource = ct1 ? Source::PinT1 : Source::Cycles;
  }
  if (m0 != s.TimerCache[2]) {
    s.TimerCache[2] = m0;
    if (m0 == 3) {
      s.Timer0.CountForm = Count::Mode3Tl;
      s.Timer0.Modulus = 0x100;
      // TH0 takes over timer 1's slot: it counts machine cycles while TR1 is set.
      s.Timer1 = TimerSlot{0x100, RunIf::Tr1Only, Source::Cycles, Count::Th0, TH0, TL0};
    } else {
      SetTimerMode(s.Timer0, m0, TH0, TL0);
    }
  }
  if (m1 != s.TimerCache[3]) {
    s.TimerCache[3] = m1;
    if (m1 != 3) {  // mode 3 leaves timer 1 counting as before
      SetTimerMode(s.Timer1, m1, TH1, TL1);
      s.Timer1.Run = RunIf::Timer1;
    }
  }
}

inline uint32_t ReadCount(const State& s, const TimerSlot& t) {
  switch (t.CountForm) {
    case Count::Mode0: return uint32_t(s.Iram[t.Th]) * 32 + (s.Iram[t.Tl] & 0x1F);
    case Count::Mode1: return uint32_t(s.Iram[t.Th]) << 8 | s.Iram[t.Tl];
    case Count::Mode2:
    case Count::Mode3Tl: return s.Iram[t.Tl];
    case Count::Th0: return s.Iram[TH0];
  }
  return 0;
}

inline void WriteCount(State& s, const TimerSlot& t, uint32_t c) {
  switch (t.CountForm) {
    case Count::Mode0:
      s.Iram[t.Th] = uint8_t(c >> 5);
      s.Iram[t.Tl] = uint8_t((s.Iram[t.Tl] & 0xE0) | (c & 0x1F));
      break;
    case Count::Mode1:
      s.Iram[t.Th] = uint8_t(c >> 8);
      s.Iram[t.Tl] = uint8_t(c);
      break;
    case Count::Mode2:
    case Count::Mode3Tl: s.Iram[t.Tl] = uint8_t(c); break;
    case Count::Th0: s.Iram[TH0] = uint8_t(c); break;
  }
}

// Whether a timer's run condition holds (TR and, under GATE, the latch of its INT pin).
inline bool TimerRunning(const State& s, const TimerSlot& t) {
  const uint8_t tcon = s.Iram[TCON], tmod = s.Iram[TMOD];
  switch (t.Run) {
    case RunIf::Timer0: return (tcon & kTR0) && (!(tmod & 0x08) || (s.Iram[P3] & 0x04));
    case RunIf::Timer1: return (tcon & kTR1) && (!(tmod & 0x80) || (s.Iram[P3] & 0x08));
    default: return (tcon & kTR1) != 0;
  }
}

// Oscillator periods a timer counting machine cycles takes to overflow from its count now
// (none: UINT32_MAX).
inline uint32_t PeriodsToOverflow(const State& s, const TimerSlot& t) {
  if (t.CountSource != Source::Cycles || !TimerRunning(s, t)) return UINT32_MAX;
  return (t.Modulus - ReadCount(s, t)) * 12u;
}

// Brings the counts of the instructions run lazily (State::Lag) into the running timers.
// Nothing overflows on the way: the lazy stretch ends at the instruction that would.
[[gnu::noinline]] inline void AddLagToTimers(State& s) {
  const uint32_t n = s.Lag / 12u;
  s.LagLimit -= s.Lag;
  s.Lag = 0;
  for (TimerSlot* t : {&s.Timer0, &s.Timer1})
    if (t->CountSource == Source::Cycles && TimerRunning(s, *t)) WriteCount(s, *t, ReadCount(s, *t) + n);
}
TARLIN_SIM_INLINE void CatchUpTimers(State& s) {
  if (s.Lag != 0) [[unlikely]]
    AddLagToTimers(s);
}

// One timer's step after an instruction. tf is the TCON flag its overflow sets.
template <class Env>
inline void TickTimer(State& s, Env& env, TimerSlot& t, uint8_t tf) {
  const bool running = TimerRunning(s, t);
  uint32_t n;
  if (t.CountSource == Source::Cycles) {
    if (!running) return;
    n = s.TimerIncrement;
  } else {
    // Counter: one count per rise of the pin sample from driven 0 to driven 1.
    const int pin = t.CountSource == Source::PinT0 ? 4 : 5;
    const int k = t.CountSource == Source::PinT0 ? 0 : 1;
    AnnouncePort(s, env, 3);
    const uint32_t sample = PinSample(EffectivePins(s, 3), pin);
    const uint32_t prev = s.PrevSample[k];
    s.PrevSample[k] = sample;
    n = (running && prev == 0 && sample == 1) ? 1 : 0;
  }
  if (!n) return;
  uint32_t c = ReadCount(s, t) + n;
  if (c >= t.Modulus) {
    s.Iram[TCON] |= tf;
    if (t.CountForm == Count::Mode2)
      s.Iram[t.Tl] = s.Iram[t.Th];
    else
      WriteCount(s, t, c % t.Modulus);
  } else {
    WriteCount(s, t, c);
  }
}

// Timers 0 and 1 as a component of the core: counted after every instruction by its
// machine cycles (or by the edges of T0 and T1).
template <class Env>
struct Timers : sim::Peripheral<CoreRef<Env>> {
  void Reset(CoreRef<Env>& c) {
    c.s.PrevSample[0] = c.s.PrevSample[1] = 1;
    ResetTimers(c.s);
  }
  TARLIN_SIM_INLINE void Advance(CoreRef<Env>& c, unsigned machineCycles) {
    State& s = c.s;
    // Both timers stopped and counting machine cycles, TMOD as last seen: nothing to do.
    // (Counter mode is followed while stopped, as it samples its pin on every step.)
    const uint8_t tmod = s.Iram[TMOD];
    if (tmod == s.TmodSeen && ((s.Iram[TCON] & (kTR0 | kTR1)) | (tmod & 0x44)) == 0) [[likely]]
      return;
    ReconfigureTimers(s);
    s.TimerIncrement = machineCycles;
    if ((s.Iram[TCON] & (kTR0 | kTR1)) || s.Timer0.CountSource != Source::Cycles || s.Timer1.CountSource != Source::Cycles) {
      TickTimer(s, c.env, s.Timer0, kTF0);
      TickTimer(s, c.env, s.Timer1, kTF1);
    }
  }
};

}  // namespace cpu8051
