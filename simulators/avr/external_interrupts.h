// External interrupts INT0 (and INT1): pins 2 and 3 of port D, each with its sense field
// in MCUCR (ISCn1:ISCn0: low level, falling or rising edge), setting INTFn in GIFR.
// Sampled only while the core may take interrupts.
#pragma once

#include "simulators/avr/state.h"

namespace avr {

template <unsigned Lines>
struct ExternalInterrupts : Unit {
  static_assert(Lines == 1 || Lines == 2);
  std::uint8_t Memory[Lines];

  ExternalInterrupts() { Reset(); }
  void Reset(State&) { Reset(); }
  void Reset() {
    for (std::uint8_t& m : Memory) m = DrivenHigh;
  }

  // Sampled only while I is set, which keeps the work after each instruction due.
  template <class Env>
  bool Quiet(const State&, Env&) const {
    return true;
  }

  template <class Env>
  void SampleRequests(State& s, Env& env) {
    for (unsigned i = 0; i < Lines; ++i) {
      const unsigned sense = (s.D[MCUCR] >> (2 * i)) & 3;
      if (ExternalEdge(Memory[i], PortPin(s, env, s.Var.PortD, 2 + i), sense))
        s.D[GIFR] |= static_cast<std::uint8_t>(0x40 << i);
    }
  }
};

}  // namespace avr
