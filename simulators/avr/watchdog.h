// The watchdog: WDTOE opens a 4-cycle window in which WDE may be cleared (a clearing
// outside it is undone); while WDE is set the count runs at 1 MHz and a count past the
// period of WDP2-WDP0 (16K << WDP cycles) resets the processor through its start-up.
// WDR clears the count (AvrCore::WatchdogCount).
#pragma once

#include <cmath>

#include "simulators/avr/core.h"
#include "simulators/framework/peripheral.h"

namespace avr {

struct Watchdog : sim::Peripheral<AvrCore> {
  std::uint8_t PrevWdtcr = 0;
  std::uint64_t PeriodMask = 16383;
  double Fraction = 0;
  AvrCore::Event ChangeClose;

  Watchdog() {
    ChangeClose.Callback = [](sim::CProcessorImp& c) { static_cast<AvrCore&>(c).D[WDTCR] &= ~0x10; };
  }

  void Reset(AvrCore& core) {
    PrevWdtcr = core.D[WDTCR];
    PeriodMask = 16383;
    Fraction = 0;
  }

  // The common case (WDTCR unchanged, the watchdog off) is two tests; the rest stays out
  // of the loop.
  void Advance(AvrCore& core, unsigned cycles) {
    const unsigned wd = core.D[WDTCR];
    if (wd == PrevWdtcr && (wd & 0x08) == 0) [[likely]]
      return;
    Running(core, cycles);
  }

  // WDTCR as the reset left it: that is not a clearing of WDE by the program.
  void Written(AvrCore& core, unsigned address) {
    if (address == WDTCR) PrevWdtcr = core.D[WDTCR];
  }

 private:
  __attribute__((noinline)) void Running(AvrCore& core, unsigned cycles) {
    if (core.D[WDTCR] != PrevWdtcr) Changed(core);
    if ((core.D[WDTCR] & 0x08) != 0) Tick(core, cycles);
  }

  void Changed(AvrCore& core) {
    const unsigned wd = core.D[WDTCR], old = PrevWdtcr;
    if ((wd & ~old & 0x10) != 0) core.ScheduleCycles(ChangeClose, 4);
    if ((old & ~wd & 0x08) != 0 && (wd & 0x10) == 0) core.D[WDTCR] |= 0x08;
    PrevWdtcr = core.D[WDTCR];
  }

  void Tick(AvrCore& core, unsigned cycles) {
    PeriodMask = (std::uint64_t{16384} << (core.D[WDTCR] & 7)) - 1;
    const double frequency = core.Frequency();
    if (!(frequency > 0)) return;  // no clock, no watchdog time
    Fraction += cycles / frequency;
    const double whole = std::floor(Fraction);
    Fraction -= whole;
    std::uint64_t& count = core.WatchdogCount;
    count += whole < 1e18 ? static_cast<std::uint64_t>(whole) : std::uint64_t{1} << 60;
    if (count > PeriodMask) {
      count &= PeriodMask;
      core.StartUp();
    }
  }
};

}  // namespace avr
