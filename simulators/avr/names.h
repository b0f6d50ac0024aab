// The names of the AVR pair written down once: the general registers, the status flags and
// the I/O registers the assembler knows. The simulator names its registers and flags from
// them, the assembler back end predefines them (and its grammar's name rules are written
// from them at build time), and the disassembler writes its register operands with them.
#pragma once

#include <array>
#include <cstdint>

namespace avr {

inline constexpr const char* GeneralRegisterNames[32] = {
    "r0",  "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",  "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15",
    "r16", "r17", "r18", "r19", "r20", "r21", "r22", "r23", "r24", "r25", "r26", "r27", "r28", "r29", "r30", "r31"};

// The pointer pairs r27:r26, r29:r28, r31:r30.
inline constexpr const char* PointerRegisterNames[3] = {"X", "Y", "Z"};

// The status register's flags by bit number.
inline constexpr const char* StatusFlagNames[8] = {"C", "Z", "N", "V", "S", "H", "T", "I"};

// A name in lower case (the spelling the assembler predefines), made at compile time.
struct LowerName {
  char Text[8] = {};
};
constexpr LowerName Lower(const char* name) {
  LowerName n;
  for (unsigned i = 0; name[i] != 0 && i + 1 < sizeof n.Text; ++i)
    n.Text[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
  return n;
}
inline constexpr std::array<LowerName, 8> StatusFlagSymbols = [] {
  std::array<LowerName, 8> s{};
  for (unsigned i = 0; i < 8; ++i) s[i] = Lower(StatusFlagNames[i]);
  return s;
}();

// The I/O registers the assembler predefines, with their I/O addresses (data address
// - 20h).
struct IoName {
  const char* Name;
  std::uint8_t Address;
};
inline constexpr IoName AssemblerIoNames[] = {
    {"ACSR", 0x08},   {"UBRR", 0x09},   {"UCR", 0x0A},    {"USR", 0x0B},    {"UDR", 0x0C},    {"PIND", 0x10},
    {"DDRD", 0x11},   {"PORTD", 0x12},  {"PINB", 0x16},   {"DDRB", 0x17},   {"PORTB", 0x18},  {"EECR", 0x1C},
    {"EEDR", 0x1D},   {"EEAR", 0x1E},   {"WDTCR", 0x21},  {"ICR1L", 0x24},  {"ICR1H", 0x25},  {"OCR1AL", 0x2A},
    {"OCR1AH", 0x2B}, {"TCNT1L", 0x2C}, {"TCNT1H", 0x2D}, {"TCCR1B", 0x2E}, {"TCCR1A", 0x2F}, {"TCNT0", 0x32},
    {"TCCR0", 0x33},  {"MCUSR", 0x34},  {"MCUCR", 0x35},  {"TIFR", 0x38},   {"TIMSK", 0x39},  {"GIFR", 0x3A},
    {"GIMSK", 0x3B},  {"SPL", 0x3D},    {"SREG", 0x3F}};

}  // namespace avr
