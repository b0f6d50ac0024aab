// Moving values between simulated resources: a bit-run copy between element arrays of
// different widths, byte-order reversal, whole-element copies, raw comparisons and the
// contact words of pins. Hot on every simulated access through a link: no allocation.
//
// An element array of width w bits stores element i in ceil(w/8) little-endian bytes;
// bit j of its bit stream is bit j mod 8 of its byte. When w is not a multiple of 8 the
// (-w) mod 8 padding bits behind each element do not count as bits of the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/keywords.h"

namespace core {

// Copies count bits from bit sb of src (elements of sw bits) to bit db of dst
// (elements of dw bits). Only the count destination bits change, and no byte outside
// the bits named is read or written.
void FastBitsTransfer2(const void* src, unsigned sb, unsigned sw, void* dst, unsigned db, unsigned dw, unsigned count);

// Reverses the order of all count * ceil(width/8) bytes in place.
void SwapWords(void* data, unsigned count, unsigned width);
// Writes the bytes of src into dst in reverse order; returns src + their number.
const void* SwapWords(const void* src, void* dst, unsigned count, unsigned width);
// Copies count elements starting at element first of src to dst.
void WordsCopy(void* dst, const void* src, unsigned first, unsigned count, unsigned width);
// Copies count elements of src into dst starting at element first of dst.
void WordsCopy(void* dst, unsigned first, const void* src, unsigned count, unsigned width);

// Compares size bytes as unsigned bytes from the first on and tests the result;
// compare types outside 1..6 give false. The variable type takes no part.
bool CompareData(const void* a, const void* b, size_t size, int variableType, CCompareType compare);

// Contact word of 8 pins: pin k is bit k of each of the bytes b0 (lowest) .. b3.
// Pin word: low byte levels, high byte per-pin state (1 = not driven).
uint8_t ContactToVal(uint32_t contact);
uint32_t ContactToPin(uint32_t contact);
uint32_t PinToContactOZ(uint16_t pin);
uint32_t ValToContactOD(uint8_t value);

}  // namespace core
