// The analog comparator: a change of its output ACO sets ACI when it matches the
// interrupt mode ACIS1:ACIS0 (toggle, falling or rising edge).
#pragma once

#include "simulators/avr/state.h"

namespace avr {

struct Comparator : Unit {
  std::uint8_t PrevAco = 0;

  template <class Env>
  void Advance(State& s, Env&, unsigned) {
    const unsigned aco = s.D[ACSR] & 0x20;
    if (aco == PrevAco) return;
    PrevAco = static_cast<std::uint8_t>(aco);
    const unsigned mode = s.D[ACSR] & 3;
    if (aco != 0 ? mode == 3 : (mode & 1) == 0) s.D[ACSR] |= 0x10;  // ACI
  }

  template <class Env>
  bool Quiet(const State& s, Env&) const {
    return (s.D[ACSR] & 0x20) == PrevAco;
  }

  // The output as the reset left it is no change.
  void Written(State& s, unsigned address) {
    if (address == ACSR) PrevAco = static_cast<std::uint8_t>(s.D[ACSR] & 0x20);
  }
};

}  // namespace avr
