// The shared x86 arithmetic against the host processor: every flag, the ones the
// instruction set leaves undefined included, and shift counts taken modulo 32.
#include <gtest/gtest.h>

#include <random>

#include "simulators/Cpu80x86/alu.h"
#include "simulators/Cpu80x86/tests/host_alu.h"

namespace {

constexpr std::uint16_t Compared = x86::ArithFlags;

TEST(X86Alu, ShiftsAndRotatesMatchTheHost) {
  if (!hostalu::Available) GTEST_SKIP() << "the host is not an x86-64 processor";
  std::mt19937 rng(7);
  static const char* names[] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SHR", "SAL", "SAR"};
  for (unsigned width : {8u, 16u}) {
    const std::uint32_t mask = width == 8 ? 0xFF : 0xFFFF;
    for (unsigned op = 0; op < 8; ++op) {
      int failures = 0;
      for (int i = 0; i < 50000 && failures < 3; ++i) {
        const auto value = static_cast<std::uint16_t>(rng());
        const auto count = static_cast<std::uint8_t>(i < 64 ? i : rng() % 64);  // beyond 31 too
        const auto in = static_cast<std::uint16_t>(rng() & Compared);
        std::uint16_t host = in, mine = in;
        const std::uint32_t expect = hostalu::Shift(width, op, value, count, host) & mask;
        const std::uint32_t got = width == 8 ? x86::Alu8::Shift(op, value & mask, count & 31, mine)
                                             : x86::Alu16::Shift(op, value, count & 31, mine);
        if (got != expect || ((host ^ mine) & Compared) != 0) {
          ++failures;
          ADD_FAILURE() << names[op] << width << " value " << std::hex << value << " count " << std::dec
                        << int(count) << " flags in " << std::hex << in << ": host " << expect << "/" << (host & Compared)
                        << ", model " << got << "/" << (mine & Compared);
        }
      }
    }
  }
}

TEST(X86Alu, ProductsAndLogicMatchTheHost) {
  if (!hostalu::Available) GTEST_SKIP() << "the host is not an x86-64 processor";
  std::mt19937 rng(11);
  for (int i = 0; i < 100000; ++i) {
    const auto a = static_cast<std::uint16_t>(rng()), b = static_cast<std::uint16_t>(i < 256 ? 0 : rng());
    const auto in = static_cast<std::uint16_t>(rng() & Compared);
    for (unsigned width : {8u, 16u}) {
      for (bool sign : {false, true}) {
        std::uint16_t host = in, mine = in;
        const std::uint32_t expect = hostalu::Mul(width, sign, a, b, host);
        std::uint32_t got;
        if (width == 8)
          got = (sign ? x86::Alu8::IMul(a & 0xFF, b & 0xFF, mine) : x86::Alu8::Mul(a & 0xFF, b & 0xFF, mine)) & 0xFFFF;
        else
          got = sign ? x86::Alu16::IMul(a, b, mine) : x86::Alu16::Mul(a, b, mine);
        ASSERT_EQ(got, expect) << width << sign << " " << a << "*" << b;
        ASSERT_EQ(host & Compared, mine & Compared) << width << sign << " " << a << "*" << b;
      }
    }
    std::uint16_t host = in, mine = in;
    hostalu::And16(a, b, host);
    x86::Alu16::Logic(a & b, mine);
    ASSERT_EQ(host & Compared, mine & Compared);
    host = mine = in;
    hostalu::Xor8(a, b, host);
    x86::Alu8::Logic((a ^ b) & 0xFF, mine);
    ASSERT_EQ(host & Compared, mine & Compared);
    host = mine = in;
    ASSERT_EQ(hostalu::Add8(a, b, host), x86::Alu8::Add(a & 0xFF, b & 0xFF, 0, mine));
    ASSERT_EQ(host & Compared, mine & Compared);
    host = mine = in;
    ASSERT_EQ(hostalu::Sub8(a, b, host), x86::Alu8::Sub(a & 0xFF, b & 0xFF, 0, mine));
    ASSERT_EQ(host & Compared, mine & Compared);
    host = mine = in;
    ASSERT_EQ(hostalu::Adc16(a, b, host), x86::Alu16::Add(a, b, in & x86::CF, mine));
    ASSERT_EQ(host & Compared, mine & Compared);
    host = mine = in;
    ASSERT_EQ(hostalu::Sbb16(a, b, host), x86::Alu16::Sub(a, b, in & x86::CF, mine));
    ASSERT_EQ(host & Compared, mine & Compared);
  }
}

TEST(X86Alu, DivisionLimits) {
  std::uint32_t q = 0, r = 0;
  EXPECT_EQ(x86::Alu8::Div(0x1000, 0x10, q, r), x86::DivStatus::Overflow);
  EXPECT_EQ(x86::Alu8::Div(0x1000, 0, q, r), x86::DivStatus::DivideByZero);
  EXPECT_EQ(x86::Alu8::IDiv(0xFF80, 1, q, r), x86::DivStatus::Ok);  // -128 fits
  EXPECT_EQ(q, 0x80u);
  EXPECT_EQ(x86::Alu8::IDiv(0x0080, 1, q, r), x86::DivStatus::Overflow);
  EXPECT_EQ(x86::Alu16::IDiv(0x80000000u, 0xFFFF, q, r), x86::DivStatus::Overflow);
  EXPECT_EQ(x86::Alu8::IDiv(static_cast<std::uint16_t>(-7), 2, q, r), x86::DivStatus::Ok);
  EXPECT_EQ(q, 0xFDu);  // -3: towards zero
  EXPECT_EQ(r, 0xFFu);  // -1: the dividend's sign
}

}  // namespace
