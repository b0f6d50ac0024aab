// Contact words: the 32-bit storage of a group of up to eight pins. Bytes b0 to b3;
// bit n of each byte belongs to pin n of the group.
#pragma once

#include <cstdint>

namespace dev {

// Level byte of a contact word: for every pin, (NOT b1 AND b2) OR b3.
inline constexpr std::uint8_t ContactToVal(std::uint32_t contact) noexcept {
  const std::uint32_t b1 = (contact >> 8) & 0xFF;
  const std::uint32_t b2 = (contact >> 16) & 0xFF;
  const std::uint32_t b3 = (contact >> 24) & 0xFF;
  return static_cast<std::uint8_t>((~b1 & b2) | b3);
}

// Level byte in the low byte; the high byte marks undriven pins:
// NOT ((b1 XOR b3) OR (b0 XOR b2)).
inline constexpr std::uint16_t ContactToPin(std::uint32_t contact) noexcept {
  const std::uint32_t b0 = contact & 0xFF;
  const std::uint32_t b1 = (contact >> 8) & 0xFF;
  const std::uint32_t b2 = (contact >> 16) & 0xFF;
  const std::uint32_t b3 = (contact >> 24) & 0xFF;
  const std::uint32_t undriven = ~((b1 ^ b3) | (b0 ^ b2)) & 0xFF;
  return static_cast<std::uint16_t>(ContactToVal(contact) | (undriven << 8));
}

// Replaces pin n's bits of the four bytes of a contact word with the bits of code
// (bit 0 = b0 ... bit 3 = b3).
inline constexpr std::uint32_t SetContactPin(std::uint32_t contact, unsigned pin, unsigned code) noexcept {
  const std::uint32_t mask = 0x01010101u << pin;
  std::uint32_t bits = 0;
  for (unsigned b = 0; b < 4; ++b)
    if (code & (1u << b)) bits |= 1u << (8 * b + pin);
  return (contact & ~mask) | bits;
}

}  // namespace dev
