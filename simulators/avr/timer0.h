// Timer 0: an 8-bit up-counter on the prescaled clock or the T0 pin, setting TOV0 when it
// wraps.
#pragma once

#include "simulators/avr/core.h"
#include "simulators/framework/peripheral.h"

namespace avr {

struct Timer0 : sim::Peripheral<AvrCore> {
  TimerClock Clock;

  void Reset(AvrCore&) { Clock = TimerClock{}; }

  void Advance(AvrCore& core, unsigned cycles) {
    core.UpdateSelect(Clock, core.D[TCCR0] & 7);  // CS02-CS00
    if (Clock.Select == 0 || cycles == 0) return;
    const unsigned sum = core.D[TCNT0] + core.ClockTicks(Clock, 4, cycles);
    core.D[TCNT0] = static_cast<std::uint8_t>(sum);
    if (sum > 0xFF) core.D[TIFR] |= 0x02;  // TOV0
  }
};

}  // namespace avr
