// The Cpu2313 model as the AVR core sees it: a small classic AVR microcontroller with
// ports B and D, timer 0, timer 1 (compare match with its output pin, input capture,
// overflow), the analog comparator interrupt, both external interrupts, the EEPROM and
// the watchdog.
#pragma once

#include "simulators/avr/comparator.h"
#include "simulators/avr/core.h"
#include "simulators/avr/eeprom.h"
#include "simulators/avr/external_interrupts.h"
#include "simulators/avr/timer0.h"
#include "simulators/avr/timer1.h"
#include "simulators/avr/watchdog.h"

namespace avr::t2313 {

enum Reg : std::uint8_t { PIND = 0x30, DDRD = 0x31, PORTD = 0x32, PINB = 0x36, DDRB = 0x37, PORTB = 0x38 };

// Input words: port B, port D, RST. Output words: port B, port D.
enum Word { PortB = 0, PortD = 1, InRst = 2 };
constexpr std::uint32_t AllInputs = 0xFFFF00FFu;  // every pin an input: b0 = 1, b1 = 0, b2 = b3 = 1

struct Model {
  static constexpr Variant Var = {
      false,  // return addresses: low byte at [SP]
      {{PINB, DDRB, PORTB, 0xFF}, {PIND, DDRD, PORTD, 0x7F}},
      PortD,
  };
  // OC1 is PB3; ICP is on port D.
  using Parts = Units<Timer0, Timer1<PortB, 3, PortD>, Comparator, Eeprom, Watchdog, ExternalInterrupts<2>>;
  static constexpr InterruptSource Sources[] = {
      {GIMSK, 0x40, GIFR, 0x40, 1, 0, nullptr, &ClearFlag<GIFR, 0x40>},  // INT0
      {GIMSK, 0x80, GIFR, 0x80, 2, 1, nullptr, &ClearFlag<GIFR, 0x80>},  // INT1
      {TIMSK, 0x08, TIFR, 0x08, 3, 2, &ClearFlag<TIFR, 0x08>, nullptr},  // timer 1 capture
      {TIMSK, 0x40, TIFR, 0x40, 4, 3, &ClearFlag<TIFR, 0x40>, nullptr},  // timer 1 compare A
      {TIMSK, 0x80, TIFR, 0x80, 5, 4, &ClearFlag<TIFR, 0x80>, nullptr},  // timer 1 overflow
      {TIMSK, 0x02, TIFR, 0x02, 6, 5, &ClearFlag<TIFR, 0x02>, nullptr},  // timer 0 overflow
      {ACSR, 0x08, ACSR, 0x10, 10, 6, &ClearFlag<ACSR, 0x10>, nullptr},  // comparator
  };
  static constexpr std::uint8_t ClearedAtStartUp[] = {
      SPL,  SREG, TIFR, TIMSK, GIFR,  GIMSK, TCNT0, TCCR0, MCUCR,  WDTCR,  EECR,   EEAR,   EEDR,  PORTB, DDRB, PINB,
      ACSR, UBRR, UCR,  UDR,   ICR1L, ICR1H, OCR1L, OCR1H, TCNT1L, TCNT1H, TCCR1B, TCCR1A, PORTD, DDRD,  PIND};

  static void StartUpValues(State& s) {
    s.D[USR] = 0x20;  // UDRE
    SetOutput(s, PortB, AllInputs);
    // Port D's pins are inputs again too; a word left at its cleared value would show
    // them to the core as undriven lows until the host first reads the port.
    SetOutput(s, PortD, AllInputs & ~0x80808080u);
  }
  static void PoweredOn(State&) {}
};

static_assert(Model::Var.PortD == PortD, "timer 1 samples ICP on port D");

}  // namespace avr::t2313
