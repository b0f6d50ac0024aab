// The watchdog: WDTOE opens a 4-cycle window in which WDE may be cleared (a clearing
// outside it is undone); while WDE is set the count runs at 1 MHz and a count past the
// period of WDP2-WDP0 (16K << WDP cycles) resets the processor through its start-up.
// WDR clears the count (State::WatchdogCount).
#pragma once

#include <cmath>

#include "simulators/avr/state.h"

namespace avr {

struct Watchdog : Unit {
  std::uint8_t PrevWdtcr = 0;
  std::uint64_t PeriodMask = 16383;
  double Fraction = 0;
  Event ChangeClose;

  Watchdog() {
    ChangeClose.Callback = [](State& s) { s.D[WDTCR] &= ~0x10; };
  }

  void Reset(State& s) {
    PrevWdtcr = s.D[WDTCR];
    PeriodMask = 16383;
    Fraction = 0;
  }

  // The common case (WDTCR unchanged, the watchdog off) is two tests; the rest stays out
  // of the loop.
  template <class Env>
  void Advance(State& s, Env& env, unsigned cycles) {
    const unsigned wd = s.D[WDTCR];
    if (wd == PrevWdtcr && (wd & 0x08) == 0) [[likely]]
      return;
    Running(s, env, cycles);
  }

  template <class Env>
  bool Quiet(const State& s, Env&) const {
    return s.D[WDTCR] == PrevWdtcr && (s.D[WDTCR] & 0x08) == 0;
  }

  // WDTCR as the reset left it: that is not a clearing of WDE by the program.
  void Written(State& s, unsigned address) {
    if (address == WDTCR) PrevWdtcr = s.D[WDTCR];
  }

 private:
  template <class Env>
  __attribute__((noinline)) void Running(State& s, Env& env, unsigned cycles) {
    if (s.D[WDTCR] != PrevWdtcr) Changed(s);
    if ((s.D[WDTCR] & 0x08) != 0) Tick(s, env, cycles);
  }

  void Changed(State& s) {
    const unsigned wd = s.D[WDTCR], old = PrevWdtcr;
    if ((wd & ~old & 0x10) != 0) s.CycleEvents.Schedule(ChangeClose, 4);
    if ((old & ~wd & 0x08) != 0 && (wd & 0x10) == 0) s.D[WDTCR] |= 0x08;
    PrevWdtcr = s.D[WDTCR];
  }

  template <class Env>
  void Tick(State& s, Env& env, unsigned cycles) {
    PeriodMask = (std::uint64_t{16384} << (s.D[WDTCR] & 7)) - 1;
    const double frequency = env.Frequency();
    if (!(frequency > 0)) return;  // no clock, no watchdog time
    Fraction += cycles / frequency;
    const double whole = std::floor(Fraction);
    Fraction -= whole;
    std::uint64_t& count = s.WatchdogCount;
    count += whole < 1e18 ? static_cast<std::uint64_t>(whole) : std::uint64_t{1} << 60;
    if (count > PeriodMask) {
      count &= PeriodMask;
      StartUp(s, env);
    }
  }
};

}  // namespace avr
