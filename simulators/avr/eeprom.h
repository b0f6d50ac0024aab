// The EEPROM control sequence: EEMWE opens a 4-cycle window in which setting EEWE starts
// a write (EEDR to EEPROM[EEAR], 4 ms later); EERE reads EEPROM[EEAR] into EEDR 2 cycles
// later.
#pragma once

#include "simulators/avr/state.h"

namespace avr {

struct Eeprom : Unit {
  std::uint8_t PrevEecr = 0;
  Event MasterWriteClose, WriteDone, ReadDone;

  Eeprom() {
    MasterWriteClose.Callback = [](State& s) { s.D[EECR] &= ~0x04; };
    WriteDone.Callback = [](State& s) {
      s.Eeprom[s.D[EEAR] % State::EepromBytes] = s.D[EEDR];
      s.D[EECR] &= ~0x02;
    };
    ReadDone.Callback = [](State& s) {
      s.D[EECR] &= ~0x01;
      s.D[EEDR] = s.Eeprom[s.D[EEAR] % State::EepromBytes];
    };
  }

  void Reset(State& s) { PrevEecr = s.D[EECR]; }

  // The common case (EECR unchanged) is one compare; the rest stays out of the loop.
  template <class Env>
  void Advance(State& s, Env& env, unsigned) {
    if (s.D[EECR] != PrevEecr) [[unlikely]]
      Changed(s, env.Frequency());
  }

  template <class Env>
  bool Quiet(const State& s, Env&) const {
    return s.D[EECR] == PrevEecr;
  }

  // EECR as the reset left it starts nothing.
  void Written(State& s, unsigned address) {
    if (address == EECR) PrevEecr = s.D[EECR];
  }

 private:
  __attribute__((noinline)) void Changed(State& s, double frequency) {
    const unsigned ee = s.D[EECR], old = PrevEecr;
    if ((ee & ~old & 0x04) != 0) s.CycleEvents.Schedule(MasterWriteClose, 4);
    if ((ee & ~old & 0x02) != 0 && (ee & 0x04) != 0) s.CycleEvents.Schedule(WriteDone, DelayCycles(frequency, 4));
    if ((ee & ~old & 0x01) != 0) s.CycleEvents.Schedule(ReadDone, 2);
    PrevEecr = static_cast<std::uint8_t>(ee);
  }
};

}  // namespace avr
