// Timer 0: an 8-bit up-counter on the prescaled clock or the T0 pin, setting TOV0 when it
// wraps.
#pragma once

#include "simulators/avr/state.h"

namespace avr {

struct Timer0 : Unit {
  TimerClock Clock;

  void Reset(State&) { Clock = TimerClock{}; }

  template <class Env>
  void Advance(State& s, Env& env, unsigned cycles) {
    const unsigned select = s.D[TCCR0] & 7;  // CS02-CS00
    if ((select | Clock.Select) == 0) [[likely]]
      return;  // stopped and staying so
    UpdateSelect(Clock, select);
    if (Clock.Select == 0 || cycles == 0) return;
    const unsigned sum = s.D[TCNT0] + ClockTicks(s, env, Clock, 4, cycles);
    s.D[TCNT0] = static_cast<std::uint8_t>(sum);
    if (sum > 0xFF) s.D[TIFR] |= 0x02;  // TOV0
  }

  template <class Env>
  bool Quiet(const State& s, Env&) const {
    return ((s.D[TCCR0] & 7) | Clock.Select) == 0;
  }
};

}  // namespace avr
