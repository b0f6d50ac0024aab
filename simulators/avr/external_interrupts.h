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

  // Sampled only while I is set; then quiet while no read sink is told of the samples, no
  // pin differs from its memory and no low level stands unflagged.
  template <class Env>
  bool Quiet(const State& s, Env& env) const {
    if ((s.D[SREG] & FI) == 0) return true;
    if (ReadSink(env)) return false;
    const std::uint16_t seen = dev::ContactToPin(s.In[s.Var.PortD] & s.Out[s.Var.PortD].Contact);
    for (unsigned i = 0; i < Lines; ++i) {
      const unsigned pin = 2 + i;
      const unsigned code = ((seen >> pin) & 1u) | (((seen >> (8 + pin)) & 1u) << 1);
      if (code != Memory[i]) return false;
      const bool level = ((s.D[MCUCR] >> (2 * i)) & 3) == 0;
      if (level && code == DrivenLow && (s.D[GIFR] & (0x40 << i)) == 0) return false;
    }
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
