// The EEPROM control sequence: EEMWE opens a 4-cycle window in which setting EEWE starts
// a write (EEDR to EEPROM[EEAR], 4 ms later); EERE reads EEPROM[EEAR] into EEDR 2 cycles
// later.
#pragma once

#include "simulators/avr/core.h"
#include "simulators/framework/peripheral.h"

namespace avr {

struct Eeprom : sim::Peripheral<AvrCore> {
  std::uint8_t PrevEecr = 0;
  AvrCore::Event MasterWriteClose, WriteDone, ReadDone;

  Eeprom() {
    MasterWriteClose.Callback = [](sim::CProcessorImp& c) { static_cast<AvrCore&>(c).D[EECR] &= ~0x04; };
    WriteDone.Callback = [](sim::CProcessorImp& c) {
      AvrCore& a = static_cast<AvrCore&>(c);
      a.Eeprom[a.D[EEAR] % AvrCore::EepromBytes] = a.D[EEDR];
      a.D[EECR] &= ~0x02;
    };
    ReadDone.Callback = [](sim::CProcessorImp& c) {
      AvrCore& a = static_cast<AvrCore&>(c);
      a.D[EECR] &= ~0x01;
      a.D[EEDR] = a.Eeprom[a.D[EEAR] % AvrCore::EepromBytes];
    };
  }

  void Reset(AvrCore& core) { PrevEecr = core.D[EECR]; }

  // The common case (EECR unchanged) is one compare; the rest stays out of the loop.
  void Advance(AvrCore& core, unsigned) {
    if (core.D[EECR] != PrevEecr) [[unlikely]]
      Changed(core);
  }

  // EECR as the reset left it starts nothing.
  void Written(AvrCore& core, unsigned address) {
    if (address == EECR) PrevEecr = core.D[EECR];
  }

 private:
  __attribute__((noinline)) void Changed(AvrCore& core) {
    const unsigned ee = core.D[EECR], old = PrevEecr;
    if ((ee & ~old & 0x04) != 0) core.ScheduleCycles(MasterWriteClose, 4);
    if ((ee & ~old & 0x02) != 0 && (ee & 0x04) != 0) core.ScheduleCycles(WriteDone, core.DelayCycles(4));
    if ((ee & ~old & 0x01) != 0) core.ScheduleCycles(ReadDone, 2);
    PrevEecr = static_cast<std::uint8_t>(ee);
  }
};

}  // namespace avr
