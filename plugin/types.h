// Basic types of the plug-in boundary: result codes, 16-byte interface identifiers,
// window handles, sizes and the 10-byte extended real.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

class QWidget;

// Result of an interface operation. Zero is success; the host treats every other
// value as failure.
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// A window handle crossing the boundary is an opaque pointer to the host's widget.
// Libraries that draw link the same Qt as the host and may use it as a QWidget.
using HWND = QWidget*;

// A client size proposed or taken by a plug-in view.
struct SIZE {
  std::int32_t cx;
  std::int32_t cy;
};
static_assert(sizeof(SIZE) == 8);

// An interface identifier in the standard memory layout: a little-endian 32-bit word,
// two little-endian 16-bit words, then 8 bytes. Identifiers are compared over all 16 bytes.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool IsEqualGUID(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) noexcept { return IsEqualGUID(a, b); }

// The five identifiers of the boundary, in this order.
inline constexpr GUID IID_ProcessorData = {
    0xBFE87440, 0x6020, 0x11D5, {0x96, 0xD6, 0xAC, 0x95, 0xBE, 0xEF, 0xD4, 0x5A}};
inline constexpr GUID IID_MemoryData = {0xBFE87441, 0x6020, 0x11D5, {0x96, 0xD6, 0xAC, 0x95, 0xBE, 0xEF, 0xD4, 0x5A}};
inline constexpr GUID IID_Reserved42 = {0xBFE87442, 0x6020, 0x11D5, {0x96, 0xD6, 0xAC, 0x95, 0xBE, 0xEF, 0xD4, 0x5A}};
inline constexpr GUID IID_Reserved43 = {0xBFE87443, 0x6020, 0x11D5, {0x96, 0xD6, 0xAC, 0x95, 0xBE, 0xEF, 0xD4, 0x5A}};
inline constexpr GUID IID_DeviceViewsData = {
    0xBFE87444, 0x6020, 0x11D5, {0x96, 0xD6, 0xAC, 0x95, 0xBE, 0xEF, 0xD4, 0x5A}};
// Ours, optional: a processor that answers QueryData with it keeps a cpu::CRunWindow.
inline constexpr GUID IID_RunWindow = {0x5E7A1C20, 0x4B19, 0x4C6E, {0x9D, 0x31, 0x7A, 0x0B, 0x52, 0xE4, 0x18, 0xC3}};
// Ours, optional: a processor that answers QueryData with it (the same cpu::CRunWindow as
// for IID_RunWindow) also honours the record's stop map and untimed windows.
inline constexpr GUID IID_RunWindowStops = {
    0x5E7A1C21, 0x4B19, 0x4C6E, {0x9D, 0x31, 0x7A, 0x0B, 0x52, 0xE4, 0x18, 0xC3}};

// A 10-byte extended-precision real (1 sign bit, 15 exponent bits with bias 16383,
// 64 mantissa bits with an explicit integer bit), stored little-endian. It is kept as
// bytes so that records holding it have the same layout on every compiler.
struct Extended80 {
  std::uint8_t Bytes[10];

  static Extended80 FromDouble(double value) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 63) << 15);
    const unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t mantissa = 0;
    std::uint16_t top = sign;
    if (exponent == 0x7FF) {  // infinity or NaN
      top |= 0x7FFF;
      mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
    } else if (exponent == 0) {
      if (fraction != 0) {                            // a subnormal double is a normal extended value
        const int shift = __builtin_clzll(fraction);  // fraction < 2^52, so shift >= 12
        mantissa = fraction << shift;
        top |= static_cast<std::uint16_t>(16383 - 1022 - (shift - 11));
      }
    } else {
      mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
      top |= static_cast<std::uint16_t>(exponent - 1023 + 16383);
    }
    Extended80 out;
    for (int i = 0; i < 8; ++i) out.Bytes[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    out.Bytes[8] = static_cast<std::uint8_t>(top);
    out.Bytes[9] = static_cast<std::uint8_t>(top >> 8);
    return out;
  }

  double ToDouble() const noexcept {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= std::uint64_t{Bytes[i]} << (8 * i);
    const unsigned top = Bytes[8] | (unsigned{Bytes[9]} << 8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = static_cast<int>(top & 0x7FFF);
    double value;
    if (exponent == 0x7FFF) {
      value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (mantissa == 0) {
      value = 0.0;
    } else {
      // Exponent 0 holds denormals with an implied exponent of 1 - 16383.
      value = std::ldexp(static_cast<double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    }
    return negative ? -value : value;
  }
};
static_assert(sizeof(Extended80) == 10 && alignof(Extended80) == 1);
