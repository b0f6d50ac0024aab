// The analog comparator: a change of its output ACO sets ACI when it matches the
// interrupt mode ACIS1:ACIS0 (toggle, falling or rising edge).
#pragma once

#include "simulators/avr/core.h"
#include "simulators/framework/peripheral.h"

namespace avr {

struct Comparator : sim::Peripheral<AvrCore> {
  std::uint8_t PrevAco = 0;

  void Advance(AvrCore& core, unsigned) {
    const unsigned aco = core.D[ACSR] & 0x20;
    if (aco == PrevAco) return;
    PrevAco = static_cast<std::uint8_t>(aco);
    const unsigned mode = core.D[ACSR] & 3;
    if (aco != 0 ? mode == 3 : (mode & 1) == 0) core.D[ACSR] |= 0x10;  // ACI
  }

  // The output as the reset left it is no change.
  void Written(AvrCore& core, unsigned address) {
    if (address == ACSR) PrevAco = static_cast<std::uint8_t>(core.D[ACSR] & 0x20);
  }
};

}  // namespace avr
