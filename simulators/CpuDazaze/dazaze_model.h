// The CpuDazaze model as the AVR core sees it: ports D and E, timer 0, EEPROM, watchdog,
// external interrupt 0 and the first two FPGA interrupt lines. The chip's other units
// (UART, timer 1, comparator, the rest of the FPGA interface) are registers, bits and pins
// without behaviour (cpudazaze.cpp builds them).
#pragma once

#include "simulators/avr/core.h"
#include "simulators/avr/eeprom.h"
#include "simulators/avr/external_interrupts.h"
#include "simulators/avr/timer0.h"
#include "simulators/avr/watchdog.h"

namespace avr::dazaze {

enum Reg : std::uint8_t {
  // clang-format off
  PINE = 0x25, DDRE = 0x26, PORTE = 0x27, PIND = 0x30, DDRD = 0x31, PORTD = 0x32,
  FISCR = 0x33, FISUA = 0x34, FISUB = 0x35, FISUC = 0x36, FISUD = 0x37,
  // clang-format on
};

// Input words: port D, port E, SCL, SDA, RST, RX0, RX1, INTA, INTB, INTC, DBUS, INTD,
// TOSC1, TOSC2. Output words: port D, port E, SCL, SDA, TX0, TX1, DBUS, FIORE, FIOWE,
// IOSELD, IOSELA, IOSELB, IOSELC.
// clang-format off
enum InWord { InPortD, InPortE, InScl, InSda, InRst, InRx0, InRx1, InIntA, InIntB, InIntC, InDbus, InIntD,
              InTosc1, InTosc2 };
enum OutWord { OutPortD, OutPortE, OutScl, OutSda, OutTx0, OutTx1, OutDbus, OutFiore, OutFiowe, OutIoselD,
               OutIoselA, OutIoselB, OutIoselC };
// clang-format on

// The first two lines of the FPGA interrupt input INTA: a falling edge of line n sets FIFn
// in FISUA. Sampled only while the core may take interrupts.
struct FpgaLines : Unit {
  std::uint8_t Memory[2] = {DrivenHigh, DrivenHigh};

  void Reset(State&) { Memory[0] = Memory[1] = DrivenHigh; }

  // Sampled only while I is set; then quiet while no read sink is told of the samples and
  // no line differs from its memory.
  template <class Env>
  bool Quiet(const State& s, Env& env) const {
    if ((s.D[SREG] & FI) == 0) return true;
    if (ReadSink(env)) return false;
    const std::uint16_t inta = dev::ContactToPin(s.In[InIntA]);
    for (unsigned line = 0; line < 2; ++line) {
      const unsigned code = ((inta >> line) & 1u) | (((inta >> (8 + line)) & 1u) << 1);
      if (code != Memory[line]) return false;
    }
    return true;
  }

  template <class Env>
  void SampleRequests(State& s, Env& env) {
    NotifyInput(s, env, InIntA);
    const std::uint16_t inta = dev::ContactToPin(s.In[InIntA]);
    for (unsigned line = 0; line < 2; ++line) {
      const unsigned code = ((inta >> line) & 1u) | (((inta >> (8 + line)) & 1u) << 1);
      if (Memory[line] == DrivenHigh && code == DrivenLow) s.D[FISUA] |= static_cast<std::uint8_t>(0x10 << line);
      Memory[line] = static_cast<std::uint8_t>(code);
    }
  }
};

struct Model {
  static constexpr Variant Var = {
      true,  // return addresses: high byte at [SP]
      {{PIND, DDRD, PORTD, 0xFF}, {PINE, DDRE, PORTE, 0xFF}},
      0,
  };
  using Parts = Units<Timer0, Eeprom, Watchdog, ExternalInterrupts<1>, FpgaLines>;
  static constexpr InterruptSource Sources[] = {
      {FISUA, 0x01, FISUA, 0x10, 1, 0, nullptr, &ClearFlag<FISUA, 0x10>},  // FPGA line 0
      {GIMSK, 0x40, GIFR, 0x40, 2, 1, nullptr, &ClearFlag<GIFR, 0x40>},    // INT0
      {FISUA, 0x02, FISUA, 0x20, 3, 2, nullptr, &ClearFlag<FISUA, 0x20>},  // FPGA line 1
      {TIMSK, 0x02, TIFR, 0x02, 16, 3, &ClearFlag<TIFR, 0x02>, nullptr},   // timer 0 overflow
  };
  static constexpr std::uint8_t ClearedAtStartUp[] = {SPL,   SREG,  TIFR, TIMSK, GIFR,  GIMSK, TCNT0, TCCR0,
                                                      MCUCR, WDTCR, EECR, EEAR,  EEDR,  PORTD, DDRD,  PIND,
                                                      PORTE, DDRE,  PINE, FISCR, FISUA, FISUB, FISUC, FISUD};

  static void StartUpValues(State& s) {
    SetOutput(s, OutPortD, 0xFFFF00FFu);
    SetOutput(s, OutPortE, 0xFFFF00FFu);
    SetOutput(s, OutDbus, 0xFFFFFFFFu);
    SetOutput(s, OutFiowe, 0x0000FFFFu);
    SetOutput(s, OutIoselA, 0x0000FFFFu);
  }
  static void PoweredOn(State& s) { s.D[MCUSR] |= 0x02; }  // PORF
};

}  // namespace avr::dazaze
