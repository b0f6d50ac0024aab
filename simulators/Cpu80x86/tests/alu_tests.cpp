// The shared x86 arithmetic against the host processor, and the flags the instruction
// set leaves undefined against the values the model chooses for them.
//
// Processors of different makers set the undefined flags differently, so the host is the
// reference only for the flags the architecture defines for each operation; the model's
// own choice for the others is pinned by a table of cases that holds on every machine.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "simulators/Cpu80x86/alu.h"
#include "simulators/Cpu80x86/tests/host_alu.h"
#include "simulators/Cpu80x86/tests/tools.h"

namespace {

constexpr std::uint16_t Compared = x86::ArithFlags;

// The flags a rotate or shift defines, by operation (reg field), width and count already
// taken modulo 32. A zero count changes nothing, so every flag is defined (kept).
std::uint16_t ShiftDefined(unsigned op, unsigned width, unsigned count) {
  if (count == 0) return Compared;
  const bool single = count == 1;
  switch (op & 7) {
    // clang-format off
    case 0: case 1: case 2: case 3:  // rotates touch CF and OF only; OF only for one bit
      // clang-format on
      return static_cast<std::uint16_t>(Compared & ~(single ? 0 : x86::OF));
    case 4:
    case 5:
    case 6: {  // SHL, SHR: CF is undefined once every bit is shifted out
      std::uint16_t undefined = x86::AF | (single ? 0 : x86::OF);
      if (count >= width) undefined |= x86::CF;
      return static_cast<std::uint16_t>(Compared & ~undefined);
    }
    default:  // SAR
      return static_cast<std::uint16_t>(Compared & ~(x86::AF | (single ? 0 : x86::OF)));
  }
}
constexpr std::uint16_t MulDefined = x86::CF | x86::OF;
constexpr std::uint16_t LogicDefined = Compared & ~x86::AF;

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
        const std::uint16_t defined = ShiftDefined(op, width, count & 31);
        if (got != expect || ((host ^ mine) & defined) != 0) {
          ++failures;
          ADD_FAILURE() << names[op] << width << " value " << std::hex << value << " count " << std::dec << int(count)
                        << " flags in " << std::hex << in << ": host " << expect << "/" << (host & defined)
                        << ", model " << got << "/" << (mine & defined);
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
        ASSERT_EQ(host & MulDefined, mine & MulDefined) << width << sign << " " << a << "*" << b;
      }
    }
    std::uint16_t host = in, mine = in;
    hostalu::And16(a, b, host);
    x86::Alu16::Logic(a & b, mine);
    ASSERT_EQ(host & LogicDefined, mine & LogicDefined);
    host = mine = in;
    hostalu::Xor8(a, b, host);
    x86::Alu8::Logic((a ^ b) & 0xFF, mine);
    ASSERT_EQ(host & LogicDefined, mine & LogicDefined);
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

// The model's values for the flags the architecture leaves undefined: OF of a multi-bit
// rotate or shift is that of its first single step (0 for SAR), AF after a shift or a
// logical operation is 0, and a product leaves ZF 0 with SF and PF of its low half. The
// defined flags of each case are checked too, so each row is a whole result.
TEST(X86Alu, UndefinedFlagsTakeTheModelsValues) {
  using namespace x86;
  enum Kind { Shift8, Shift16, Mul8, Mul16, IMul16, And16 };
  struct Case {
    const char* name;
    Kind kind;
    unsigned op;         // shift reg field
    std::uint16_t a, b;  // operands, or value and count
    std::uint16_t in;
    std::uint32_t result;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {"SHL 81h by 2: OF of the first step", Shift8, 4, 0x81, 2, 0, 0x04, OF},
      {"SHL keeps AF 0 whatever came in", Shift8, 4, 0x03, 3, AF, 0x18, PF},
      {"SHR 81h by 3: OF is the old top bit", Shift8, 5, 0x81, 3, 0, 0x10, OF},
      {"SAR 8001h by 4: OF 0", Shift16, 7, 0x8001, 4, OF | AF, 0xF800, SF | PF},
      {"ROL 40h by 3: OF of the first step, others kept", Shift8, 0, 0x40, 3, ZF | AF, 0x02, ZF | AF | OF},
      {"ROR 0001h by 2: OF of the first step", Shift16, 1, 0x0001, 2, 0, 0x4000, OF},
      {"RCL 80h by 2 with CF in", Shift8, 2, 0x80, 2, CF, 0x03, OF},
      {"MUL 10h*10h: ZF 0, PF of the low half", Mul8, 0, 0x10, 0x10, ZF | SF, 0x100, CF | OF | PF},
      {"MUL 0*1234h: ZF 0 although the product is 0", Mul16, 0, 0, 0x1234, ZF, 0, PF},
      {"IMUL -1*2: SF of the low half", IMul16, 0, 0xFFFF, 2, CF | OF, 0xFFFFFFFE, SF},
      {"AND to 0 clears AF", And16, 0, 0x00F0, 0x0F0F, AF | CF | OF, 0, ZF | PF},
  };
  for (const Case& c : cases) {
    std::uint16_t f = c.in;
    std::uint32_t r = 0;
    switch (c.kind) {
      case Shift8: r = Alu8::Shift(c.op, c.a, c.b, f); break;
      case Shift16: r = Alu16::Shift(c.op, c.a, c.b, f); break;
      case Mul8: r = Alu8::Mul(c.a, c.b, f); break;
      case Mul16: r = Alu16::Mul(c.a, c.b, f); break;
      case IMul16: r = Alu16::IMul(c.a, c.b, f); break;
      case And16: r = Alu16::Logic(c.a & c.b, f); break;
    }
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_EQ(f & Compared, c.flags) << c.name << std::hex << ": flags " << (f & Compared);
  }
}

// The decimal and ASCII adjustments do not exist in 64-bit mode: a small freestanding
// 32-bit program runs them on the host and prints AX and the flags for every AL, four
// values of AH and every combination of the flags that go in.
const char* const AdjustProgram = R"(
static unsigned char out[6 * 4 * 256 * 4 * 4];
void _start(void) {
  int k = 0;
  for (int op = 0; op < 6; ++op)
    for (int ah = 0; ah < 4; ++ah)
      for (int al = 0; al < 256; ++al)
        for (int fl = 0; fl < 4; ++fl) {
          unsigned r = ((ah * 0x55u) << 8) | al, f = ((fl & 1) ? 0x01u : 0) | ((fl & 2) ? 0x10u : 0) | 0x2u;
          switch (op) {
            case 0: __asm__ volatile("push %1; popf; daa; pushf; pop %1" : "+a"(r), "+r"(f)::"cc"); break;
            case 1: __asm__ volatile("push %1; popf; das; pushf; pop %1" : "+a"(r), "+r"(f)::"cc"); break;
            case 2: __asm__ volatile("push %1; popf; aaa; pushf; pop %1" : "+a"(r), "+r"(f)::"cc"); break;
            case 3: __asm__ volatile("push %1; popf; aas; pushf; pop %1" : "+a"(r), "+r"(f)::"cc"); break;
            case 4: __asm__ volatile("push %1; popf; aam; pushf; pop %1" : "+a"(r), "+r"(f)::"cc"); break;
            default: __asm__ volatile("push %1; popf; aad; pushf; pop %1" : "+a"(r), "+r"(f)::"cc"); break;
          }
          out[k++] = (unsigned char)r, out[k++] = (unsigned char)(r >> 8);
          out[k++] = (unsigned char)f, out[k++] = (unsigned char)(f >> 8);
        }
  __asm__ volatile("int $0x80" ::"a"(4), "b"(1), "c"(out), "d"(k) : "memory");
  __asm__ volatile("int $0x80" ::"a"(1), "b"(0));
}
)";

TEST(X86Alu, DecimalAdjustmentsMatchTheHost) {
  if (!hostalu::Available) GTEST_SKIP() << "the host is not an x86-64 processor";
  x86test::TempDir dir;
  const std::string source = dir.Path + "/adjust.c", program = dir.Path + "/adjust", output = dir.Path + "/out.bin";
  std::ofstream(source) << AdjustProgram;
  if (!x86test::RunTool({"cc", "-m32", "-O1", "-nostdlib", "-static", "-fno-pie", "-no-pie", "-o", program, source}))
    GTEST_SKIP() << "no compiler for 32-bit x86 programs";
  if (!x86test::RunTool({program}, output)) GTEST_SKIP() << "32-bit programs do not run here";
  const std::vector<std::uint8_t> host = x86test::ReadFile(output);
  ASSERT_EQ(host.size(), 6u * 4 * 256 * 4 * 4);
  static const char* names[] = {"DAA", "DAS", "AAA", "AAS", "AAM", "AAD"};
  // The flags each adjustment defines; the others differ between processor makers.
  static const std::uint16_t defined[] = {Compared & ~x86::OF,         Compared & ~x86::OF,
                                          x86::AF | x86::CF,           x86::AF | x86::CF,
                                          x86::SF | x86::ZF | x86::PF, x86::SF | x86::ZF | x86::PF};
  std::size_t k = 0;
  for (unsigned op = 0; op < 6; ++op) {
    int failures = 0;
    for (unsigned ah = 0; ah < 4; ++ah)
      for (unsigned al = 0; al < 256; ++al)
        for (unsigned fl = 0; fl < 4; ++fl, k += 4) {
          const auto ax = static_cast<std::uint16_t>(((ah * 0x55u) << 8) | al);
          const auto in = static_cast<std::uint16_t>(((fl & 1) ? x86::CF : 0) | ((fl & 2) ? x86::AF : 0) | 2);
          std::uint16_t r = ax, f = in;
          auto low = static_cast<std::uint8_t>(ax);
          switch (op) {
            // clang-format off
            case 0: x86::Daa(low, f); r = static_cast<std::uint16_t>((ax & 0xFF00) | low); break;
            case 1: x86::Das(low, f); r = static_cast<std::uint16_t>((ax & 0xFF00) | low); break;
            // clang-format on
            case 2: x86::Aaa(r, f); break;
            case 3: x86::Aas(r, f); break;
            case 4: x86::Aam(r, f); break;
            default: x86::Aad(r, f); break;
          }
          const auto hostAx = static_cast<std::uint16_t>(host[k] | host[k + 1] << 8);
          const auto hostF = static_cast<std::uint16_t>(host[k + 2] | host[k + 3] << 8);
          if ((r != hostAx || ((f ^ hostF) & defined[op]) != 0) && ++failures <= 3)
            ADD_FAILURE() << names[op] << " AX " << std::hex << ax << " flags " << in << ": host " << hostAx << "/"
                          << (hostF & defined[op]) << ", model " << r << "/" << (f & defined[op]);
        }
  }
}

// Addition, subtraction and logical results take their flags from the host processor
// where it is one; they must equal the portable code's bit for bit, the bits outside the
// arithmetic flags kept: every pair of bytes, and words at the edges and at random, with a
// carry that is a constant 0 and one only known at run time.
template <unsigned W>
void CheckAgainstPortable(std::uint16_t a, std::uint16_t b, std::uint32_t carry, std::uint16_t in) {
  using A = x86::Alu<W>;
  std::uint16_t fast = in, portable = in;
  ASSERT_EQ(A::Add(a, b, carry, fast), A::AddPortable(a, b, carry, portable)) << W << " add " << a << "," << b;
  ASSERT_EQ(fast, portable) << W << " add " << a << "," << b << " carry " << carry << " flags " << in;
  fast = portable = in;
  ASSERT_EQ(A::Sub(a, b, carry, fast), A::SubPortable(a, b, carry, portable)) << W << " sub " << a << "," << b;
  ASSERT_EQ(fast, portable) << W << " sub " << a << "," << b << " carry " << carry << " flags " << in;
  fast = portable = in;
  ASSERT_EQ(A::Add(a, b, 0, fast), A::AddPortable(a, b, 0, portable));
  ASSERT_EQ(fast, portable) << W << " add " << a << "," << b << " flags " << in;
  fast = portable = in;
  ASSERT_EQ(A::Sub(a, b, 0, fast), A::SubPortable(a, b, 0, portable));
  ASSERT_EQ(fast, portable) << W << " sub " << a << "," << b << " flags " << in;
  fast = portable = in;
  ASSERT_EQ(A::Logic(a ^ b, fast), A::LogicPortable(a ^ b, portable));
  ASSERT_EQ(fast, portable) << W << " logic " << (a ^ b) << " flags " << in;
  fast = portable = in;
  ASSERT_EQ(A::Inc(a, fast), A::AddPortable(a, 1, 0, portable));
  ASSERT_EQ(fast & ~x86::CF, portable & ~x86::CF) << W << " inc " << a;
  ASSERT_EQ(fast & x86::CF, in & x86::CF) << W << " inc keeps CF";
}

TEST(X86Alu, FastFlagsEqualThePortableOnes) {
  std::vector<std::uint16_t> flagsIn = {0x0002, 0xFFFF, static_cast<std::uint16_t>(~x86::ArithFlags)};
  volatile std::uint32_t carries[] = {0, 1};  // volatile: not a constant for the compiler
  for (std::uint16_t in : flagsIn)
    for (std::uint32_t c : carries)
      for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
          CheckAgainstPortable<8>(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), c, in);
  const std::uint16_t edges[] = {0, 1, 0x000F, 0x0010, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
  for (std::uint16_t in : flagsIn)
    for (std::uint32_t c : carries)
      for (std::uint16_t a : edges)
        for (std::uint16_t b : edges) CheckAgainstPortable<16>(a, b, c, in);
  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) {
    const auto a = static_cast<std::uint16_t>(rng()), b = static_cast<std::uint16_t>(rng());
    CheckAgainstPortable<16>(a, b, carries[i & 1], flagsIn[i % flagsIn.size()]);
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
