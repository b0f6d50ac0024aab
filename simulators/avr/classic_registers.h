// The table of names both classic AVR models share: the bits and registers of the UART,
// the two timers, the comparator, the interrupt masks and flags, the MCU control, the
// EEPROM, the watchdog, the stack pointer, the status register and the pointer pairs.
// A model adds its ports and its own units (and MCUCR, whose flags differ).
#pragma once

#include "simulators/avr/plugin.h"

namespace avr {

inline constexpr BitDef ClassicBits[] = {
    {"ACD", ACSR, 7},     {"ACO", ACSR, 5},     {"ACI", ACSR, 4},     {"ACIE", ACSR, 3},     {"ACIC", ACSR, 2},
    {"ACIS1", ACSR, 1},   {"ACIS0", ACSR, 0},   {"RXCIE", UCR, 7},    {"TXCIE", UCR, 6},     {"UDRIE", UCR, 5},
    {"RXEN", UCR, 4},     {"TXEN", UCR, 3},     {"CHR9", UCR, 2},     {"RXB8", UCR, 1},      {"TXB8", UCR, 0},
    {"RXC", USR, 7},      {"TXC", USR, 6},      {"UDRE", USR, 5},     {"FE", USR, 4},        {"OR", USR, 3},
    {"CS02", TCCR0, 2},   {"CS01", TCCR0, 1},   {"CS00", TCCR0, 0},   {"COM1A1", TCCR1A, 7}, {"COM1A0", TCCR1A, 6},
    {"PWM11", TCCR1A, 1}, {"PWM10", TCCR1A, 0}, {"ICNC1", TCCR1B, 7}, {"ICES1", TCCR1B, 6},  {"CTC1", TCCR1B, 3},
    {"CS12", TCCR1B, 2},  {"CS11", TCCR1B, 1},  {"CS10", TCCR1B, 0},  {"TOIE1", TIMSK, 7},   {"OCIE1A", TIMSK, 6},
    {"TICIE1", TIMSK, 3}, {"TOIE0", TIMSK, 1},  {"TOV1", TIFR, 7},    {"OCF1A", TIFR, 6},    {"ICF1", TIFR, 3},
    {"TOV0", TIFR, 1},    {"INT1", GIMSK, 7},   {"INT0", GIMSK, 6},   {"INTF1", GIFR, 7},    {"INTF0", GIFR, 6},
    {"SE", MCUCR, 5},     {"SM", MCUCR, 4},     {"ISC11", MCUCR, 3},  {"ISC10", MCUCR, 2},   {"ISC01", MCUCR, 1},
    {"ISC00", MCUCR, 0},  {"EEMWE", EECR, 2},   {"EEWE", EECR, 1},    {"EERE", EECR, 0},     {"WDTOE", WDTCR, 4},
    {"WDE", WDTCR, 3},    {"WDP2", WDTCR, 2},   {"WDP1", WDTCR, 1},   {"WDP0", WDTCR, 0},
};

inline constexpr RegisterDef ClassicRegisters[] = {
    // clang-format off
    {"ACSR", ACSR, SfrRegister, 0},     {"EEAR", EEAR, SfrRegister, 0},     {"EECR", EECR, SfrRegister, 0},
    {"EEDR", EEDR, SfrRegister, 0},     {"GIFR", GIFR, SfrRegister, 0},     {"GIMSK", GIMSK, SfrRegister, 0},
    {"ICR1H", ICR1H, SfrRegister, 0},   {"ICR1L", ICR1L, SfrRegister, 0},   {"OCR1H", OCR1H, SfrRegister, 0},
    {"OCR1L", OCR1L, SfrRegister, 0},   {"SPL", SPL, SfrRegister, dev::ResourceOwn},
    {"SREG", SREG, SfrRegister, dev::ResourceOwn},                          {"TCCR0", TCCR0, SfrRegister, 0},
    {"TCCR1A", TCCR1A, SfrRegister, 0}, {"TCCR1B", TCCR1B, SfrRegister, 0}, {"TCNT0", TCNT0, SfrRegister, 0},
    {"TCNT1H", TCNT1H, SfrRegister, 0}, {"TCNT1L", TCNT1L, SfrRegister, 0}, {"TIFR", TIFR, SfrRegister, 0},
    {"TIMSK", TIMSK, SfrRegister, 0},   {"UBRR", UBRR, SfrRegister, 0},     {"UCR", UCR, SfrRegister, 0},
    {"UDR", UDR, SfrRegister, 0},       {"USR", USR, SfrRegister, 0},       {"WDTCR", WDTCR, SfrRegister, 0},
    {"X", 26, PairRegister, dev::ResourceOwn}, {"Y", 28, PairRegister, dev::ResourceOwn},
    // clang-format on
    {"Z", 30, PairRegister, dev::ResourceOwn},
};

}  // namespace avr
