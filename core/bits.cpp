#include "core/bits.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

// A position in an element array's bit stream as a raw bit address, with the bits
// left in the current element (unlimited for widths without padding).
struct Cursor {
  size_t pos;        // raw bit address: byte * 8 + bit
  unsigned left;     // bits left in the current element
  unsigned width;    // element width
  unsigned padding;  // padding bits behind each element
};

constexpr unsigned kUnlimited = ~0u;

Cursor Start(unsigned first, unsigned width) {
  if (width == 0 || width % 8 == 0) return {first, kUnlimited, width, 0};
  const unsigned stride = (width + 7) / 8 * 8;
  if (first < width) return {first, width - first, width, stride - width};
  return {size_t(first / width) * stride + first % width, width - first % width, width, stride - width};
}

inline void Advance(Cursor& c, unsigned t) {
  c.pos += t;
  if (c.left == kUnlimited) return;
  c.left -= t;
  if (c.left == 0) {
    c.pos += c.padding;
    c.left = c.width;
  }
}

// Reads exactly n (1..8) bytes as a little-endian number.
inline uint64_t LoadBytes(const uint8_t* b, unsigned n) {
  uint32_t lo = 0, mid = 0;
  uint8_t top = 0;
  switch (n) {
    case 1: return b[0];
    // clang-format off
    case 2: { uint16_t x; std::memcpy(&x, b, 2); return x; }
    case 3: { uint16_t x; std::memcpy(&x, b, 2); return x | uint32_t(b[2]) << 16; }
    // clang-format on
    case 4: std::memcpy(&lo, b, 4); return lo;
    case 5: std::memcpy(&lo, b, 4); return lo | uint64_t(b[4]) << 32;
    // clang-format off
    case 6: { uint16_t x; std::memcpy(&lo, b, 4); std::memcpy(&x, b + 4, 2); return lo | uint64_t(x) << 32; }
    // clang-format on
    case 7: {
      uint16_t x;
      std::memcpy(&lo, b, 4);
      std::memcpy(&x, b + 4, 2);
      top = b[6];
      mid = x;
      return lo | uint64_t(mid) << 32 | uint64_t(top) << 48;
    }
    // clang-format off
    default: { uint64_t x; std::memcpy(&x, b, 8); return x; }
      // clang-format on
  }
}

inline void StoreBytes(uint8_t* b, unsigned n, uint64_t v) {
  switch (n) {
    case 1: b[0] = uint8_t(v); return;
    // clang-format off
    case 2: { const uint16_t x = uint16_t(v); std::memcpy(b, &x, 2); return; }
    case 4: { const uint32_t x = uint32_t(v); std::memcpy(b, &x, 4); return; }
    // clang-format on
    case 8: std::memcpy(b, &v, 8); return;
    default:
      for (unsigned k = 0; k < n; ++k) b[k] = uint8_t(v >> (8 * k));
  }
}

// Reads t (at most 56) bits at a raw bit address, touching only the bytes that hold them.
inline uint64_t Load(const uint8_t* p, size_t pos, unsigned t) {
  const unsigned shift = unsigned(pos & 7);
  const uint64_t v = LoadBytes(p + (pos >> 3), (shift + t + 7) >> 3);
  return (v >> shift) & ((uint64_t(1) << t) - 1);
}

inline void Store(uint8_t* p, size_t pos, unsigned t, uint64_t value) {
  uint8_t* b = p + (pos >> 3);
  const unsigned shift = unsigned(pos & 7);
  const unsigned bytes = (shift + t + 7) >> 3;
  const uint64_t mask = ((uint64_t(1) << t) - 1) << shift;
  StoreBytes(b, bytes, (LoadBytes(b, bytes) & ~mask) | (value << shift));
}

}  // namespace

void FastBitsTransfer2(const void* src, unsigned sb, unsigned sw, void* dst, unsigned db, unsigned dw, unsigned count) {
  if (count == 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  // The most common access: a few bits inside one byte on each side (pins, flags).
  if (((sw | dw) & 7) == 0 && (sb & 7) + count <= 8 && (db & 7) + count <= 8) {
    const unsigned mask = (1u << count) - 1;
    const unsigned v = (unsigned(s[sb >> 3]) >> (sb & 7)) & mask;
    uint8_t& out = d[db >> 3];
    out = uint8_t((out & ~(mask << (db & 7))) | (v << (db & 7)));
    return;
  }
  Cursor sc = Start(sb, sw), dc = Start(db, dw);
  // Runs of whole bytes on both sides without padding are plain byte copies.
  if (sc.left == kUnlimited && dc.left == kUnlimited && (sc.pos & 7) == 0 && (dc.pos & 7) == 0 && count >= 8) {
    const size_t bytes = count / 8;
    std::memmove(d + dc.pos / 8, s + sc.pos / 8, bytes);
    sc.pos += bytes * 8;
    dc.pos += bytes * 8;
    count -= unsigned(bytes * 8);
  }
  if (sc.left == kUnlimited && dc.left == kUnlimited) {
    // Neither side has padding: the stream is contiguous on both.
    while (count) {
      const unsigned t = count < 56 ? count : 56;
      Store(d, dc.pos, t, Load(s, sc.pos, t));
      count -= t;
      sc.pos += t;
      dc.pos += t;
    }
    return;
  }
  while (count) {
    unsigned t = count < 56 ? count : 56;
    if (sc.left < t) t = sc.left;
    if (dc.left < t) t = dc.left;
    Store(d, dc.pos, t, Load(s, sc.pos, t));
    count -= t;
    Advance(sc, t);
    Advance(dc, t);
  }
}

void SwapWords(void* data, unsigned count, unsigned width) {
  uint8_t* p = static_cast<uint8_t*>(data);
  std::reverse(p, p + size_t(count) * ((width + 7) / 8));
}

const void* SwapWords(const void* src, void* dst, unsigned count, unsigned width) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const size_t n = size_t(count) * ((width + 7) / 8);
  std::reverse_copy(s, s + n, static_cast<uint8_t*>(dst));
  return s + n;
}

void WordsCopy(void* dst, const void* src, unsigned first, unsigned count, unsigned width) {
  const size_t size = (width + 7) / 8;
  std::memmove(dst, static_cast<const uint8_t*>(src) + first * size, count * size);
}

void WordsCopy(void* dst, unsigned first, const void* src, unsigned count, unsigned width) {
  const size_t size = (width + 7) / 8;
  std::memmove(static_cast<uint8_t*>(dst) + first * size, src, count * size);
}

bool CompareData(const void* a, const void* b, size_t size, int, CCompareType compare) {
  const int r = size ? std::memcmp(a, b, size) : 0;
  switch (compare) {
    case CCompareType::ctEqual: return r == 0;
    case CCompareType::ctNotEqual: return r != 0;
    case CCompareType::ctLessEqual: return r <= 0;
    case CCompareType::ctLess: return r < 0;
    case CCompareType::ctGreaterEqual: return r >= 0;
    case CCompareType::ctGreater: return r > 0;
    default: return false;
  }
}

uint8_t ContactToVal(uint32_t c) {
  const uint8_t b1 = uint8_t(c >> 8), b2 = uint8_t(c >> 16), b3 = uint8_t(c >> 24);
  return uint8_t((~b1 & b2) | b3);
}

uint32_t ContactToPin(uint32_t c) {
  const uint8_t b0 = uint8_t(c), b1 = uint8_t(c >> 8), b2 = uint8_t(c >> 16), b3 = uint8_t(c >> 24);
  const uint8_t levels = uint8_t((~b1 & b2) | b3);
  const uint8_t states = uint8_t(~((b0 ^ b2) | (b1 ^ b3)));
  return (c & 0xFFFF0000u) | uint32_t(states) << 8 | levels;
}

uint32_t PinToContactOZ(uint16_t pin) {
  const uint8_t a = uint8_t(pin), s = uint8_t(pin >> 8);
  const uint8_t low = uint8_t(~(a ^ s)), high = uint8_t(a | s);
  return uint32_t(low) | uint32_t(low) << 8 | uint32_t(high) << 16 | uint32_t(high) << 24;
}

uint32_t ValToContactOD(uint8_t v) {
  const uint8_t n = uint8_t(~v);
  return uint32_t(n) | uint32_t(n) << 8 | uint32_t(v) << 16 | uint32_t(v) << 24;
}

}  // namespace core
