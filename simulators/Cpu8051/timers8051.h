// Timers 0 and 1. Each timer is a slot (modulus, run condition, count source,
// count form) rebuilt only when the program changes its TMOD field, so the step
// after every instruction is a few tests while the timers stand still.
#pragma once

#include <cstdint>

#include "simulators/Cpu8051/ports8051.h"
#include "simulators/Cpu8051/state8051.h"
#include "simulators/framework/runner.h"

namespace cpu8051 {

inline void setTimerMode(TimerSlot& t, uint32_t mode, uint8_t th, uint8_t tl) {
  static constexpr Count kCount[3] = {Count::Mode0, Count::Mode1, Count::Mode2};
  static constexpr uint32_t kModulus[3] = {0x2000, 0x10000, 0x100};
  t.count = kCount[mode];
  t.modulus = kModulus[mode];
  t.th = th;
  t.tl = tl;
}

// Power-on: both timers count machine cycles in mode 0.
inline void resetTimers(State& s) {
  s.timer0 = TimerSlot{0x2000, RunIf::Timer0, Source::Cycles, Count::Mode0, TH0, TL0};
  s.timer1 = TimerSlot{0x2000, RunIf::Timer1, Source::Cycles, Count::Mode0, TH1, TL1};
  for (uint32_t& c : s.timerCache) c = 0;
  s.tmodSeen = 0;  // the fields cached above
}

// Follows changes of the TMOD fields.
inline void reconfigureTimers(State& s) {
  const uint8_t tmod = s.iram[TMOD];
  if (tmod == s.tmodSeen) return;
  s.tmodSeen = tmod;
  const uint32_t ct0 = (tmod >> 2) & 1, ct1 = (tmod >> 6) & 1, m0 = tmod & 3, m1 = (tmod >> 4) & 3;
  if (ct0 != s.timerCache[0]) {
    s.timerCache[0] = ct0;
    s.timer0.source = ct0 ? Source::PinT0 : Source::Cycles;
  }
  if (ct1 != s.timerCache[1]) {
    s.timerCache[1] = ct1;
    s.timer1.source = ct1 ? Source::PinT1 : Source::Cycles;
  }
  if (m0 != s.timerCache[2]) {
    s.timerCache[2] = m0;
    if (m0 == 3) {
      s.timer0.count = Count::Mode3Tl;
      s.timer0.modulus = 0x100;
      // TH0 takes over timer 1's slot: it counts machine cycles while TR1 is set.
      s.timer1 = TimerSlot{0x100, RunIf::Tr1Only, Source::Cycles, Count::Th0, TH0, TL0};
    } else {
      setTimerMode(s.timer0, m0, TH0, TL0);
    }
  }
  if (m1 != s.timerCache[3]) {
    s.timerCache[3] = m1;
    if (m1 != 3) {  // mode 3 leaves timer 1 counting as before
      setTimerMode(s.timer1, m1, TH1, TL1);
      s.timer1.run = RunIf::Timer1;
    }
  }
}

inline uint32_t readCount(const State& s, const TimerSlot& t) {
  switch (t.count) {
    case Count::Mode0: return uint32_t(s.iram[t.th]) * 32 + (s.iram[t.tl] & 0x1F);
    case Count::Mode1: return uint32_t(s.iram[t.th]) << 8 | s.iram[t.tl];
    case Count::Mode2:
    case Count::Mode3Tl: return s.iram[t.tl];
    case Count::Th0: return s.iram[TH0];
  }
  return 0;
}

inline void writeCount(State& s, const TimerSlot& t, uint32_t c) {
  switch (t.count) {
    case Count::Mode0:
      s.iram[t.th] = uint8_t(c >> 5);
      s.iram[t.tl] = uint8_t((s.iram[t.tl] & 0xE0) | (c & 0x1F));
      break;
    case Count::Mode1:
      s.iram[t.th] = uint8_t(c >> 8);
      s.iram[t.tl] = uint8_t(c);
      break;
    case Count::Mode2:
    case Count::Mode3Tl: s.iram[t.tl] = uint8_t(c); break;
    case Count::Th0: s.iram[TH0] = uint8_t(c); break;
  }
}

// Whether a timer's run condition holds (TR and, under GATE, the latch of its INT pin).
inline bool timerRunning(const State& s, const TimerSlot& t) {
  const uint8_t tcon = s.iram[TCON], tmod = s.iram[TMOD];
  switch (t.run) {
    case RunIf::Timer0: return (tcon & kTR0) && (!(tmod & 0x08) || (s.iram[P3] & 0x04));
    case RunIf::Timer1: return (tcon & kTR1) && (!(tmod & 0x80) || (s.iram[P3] & 0x08));
    default: return (tcon & kTR1) != 0;
  }
}

// Oscillator periods a timer counting machine cycles takes to overflow from its count now
// (none: UINT32_MAX).
inline uint32_t periodsToOverflow(const State& s, const TimerSlot& t) {
  if (t.source != Source::Cycles || !timerRunning(s, t)) return UINT32_MAX;
  return (t.modulus - readCount(s, t)) * 12u;
}

// Brings the counts of the instructions run lazily (State::lag) into the running timers.
// Nothing overflows on the way: the lazy stretch ends at the instruction that would.
[[gnu::noinline]] inline void addLagToTimers(State& s) {
  const uint32_t n = s.lag / 12u;
  s.lagLimit -= s.lag;
  s.lag = 0;
  for (TimerSlot* t : {&s.timer0, &s.timer1})
    if (t->source == Source::Cycles && timerRunning(s, *t)) writeCount(s, *t, readCount(s, *t) + n);
}
TARLIN_SIM_INLINE void catchUpTimers(State& s) {
  if (s.lag != 0) [[unlikely]]
    addLagToTimers(s);
}

// One timer's step after an instruction. tf is the TCON flag its overflow sets.
template <class Env>
inline void tickTimer(State& s, Env& env, TimerSlot& t, uint8_t tf) {
  const bool running = timerRunning(s, t);
  uint32_t n;
  if (t.source == Source::Cycles) {
    if (!running) return;
    n = s.timerIncrement;
  } else {
    // Counter: one count per rise of the pin sample from driven 0 to driven 1.
    const int pin = t.source == Source::PinT0 ? 4 : 5;
    const int k = t.source == Source::PinT0 ? 0 : 1;
    announcePort(s, env, 3);
    const uint32_t sample = pinSample(effectivePins(s, 3), pin);
    const uint32_t prev = s.prevSample[k];
    s.prevSample[k] = sample;
    n = (running && prev == 0 && sample == 1) ? 1 : 0;
  }
  if (!n) return;
  uint32_t c = readCount(s, t) + n;
  if (c >= t.modulus) {
    s.iram[TCON] |= tf;
    if (t.count == Count::Mode2)
      s.iram[t.tl] = s.iram[t.th];
    else
      writeCount(s, t, c % t.modulus);
  } else {
    writeCount(s, t, c);
  }
}

// Timers 0 and 1 as a component of the core: counted after every instruction by its
// machine cycles (or by the edges of T0 and T1).
template <class Env>
struct Timers : sim::Peripheral<CoreRef<Env>> {
  void Reset(CoreRef<Env>& c) {
    c.s.prevSample[0] = c.s.prevSample[1] = 1;
    resetTimers(c.s);
  }
  TARLIN_SIM_INLINE void Advance(CoreRef<Env>& c, unsigned machineCycles) {
    State& s = c.s;
    // Both timers stopped and counting machine cycles, TMOD as last seen: nothing to do.
    // (Counter mode is followed while stopped, as it samples its pin on every step.)
    const uint8_t tmod = s.iram[TMOD];
    if (tmod == s.tmodSeen && ((s.iram[TCON] & (kTR0 | kTR1)) | (tmod & 0x44)) == 0) [[likely]]
      return;
    reconfigureTimers(s);
    s.timerIncrement = machineCycles;
    if ((s.iram[TCON] & (kTR0 | kTR1)) || s.timer0.source != Source::Cycles || s.timer1.source != Source::Cycles) {
      tickTimer(s, c.env, s.timer0, kTF0);
      tickTimer(s, c.env, s.timer1, kTF1);
    }
  }
};

}  // namespace cpu8051
