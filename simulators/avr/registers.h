// Data addresses and status flags the two AVR models share.
#pragma once

#include <cstdint>

namespace avr {

// Data addresses of the registers both models have.
enum Reg : std::uint8_t {
  // clang-format off
  ACSR = 0x28, UBRR = 0x29, UCR = 0x2A, USR = 0x2B, UDR = 0x2C,
  EECR = 0x3C, EEDR = 0x3D, EEAR = 0x3E, WDTCR = 0x41,
  ICR1L = 0x44, ICR1H = 0x45, OCR1L = 0x4A, OCR1H = 0x4B, TCNT1L = 0x4C, TCNT1H = 0x4D,
  TCCR1B = 0x4E, TCCR1A = 0x4F, TCNT0 = 0x52, TCCR0 = 0x53, MCUSR = 0x54, MCUCR = 0x55,
  TIFR = 0x58, TIMSK = 0x59, GIFR = 0x5A, GIMSK = 0x5B, SPL = 0x5D, SPH = 0x5E, SREG = 0x5F,
  // clang-format on
};

enum Flag : std::uint8_t { FC = 1, FZ = 2, FN = 4, FV = 8, FS = 16, FH = 32, FT = 64, FI = 128 };

}  // namespace avr
