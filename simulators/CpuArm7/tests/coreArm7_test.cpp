// The CpuArm7 core alone: the operand shifter, the flags, the condition rule, the
// transfers, the branches, port A, the kinds the hook sees and every stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulators/CpuArm7/tests/test_env.h"

namespace arm7::test {
namespace {

struct Reg {
  unsigned n;
  std::uint32_t value;
};

// One instruction at 0x100 on the given registers and flags (N Z C V as a nibble); after
// it the named registers and flags.
struct Case {
  const char* name;
  std::uint32_t word;
  std::vector<Reg> before;
  unsigned flagsBefore;
  std::vector<Reg> after;
  unsigned flagsAfter;
};

constexpr unsigned N = 8, Z = 4, C = 2, V = 1;

const Case kCases[] = {
    // Immediates are shifted left, never rotated; bits beyond bit 31 are lost.
    {"mov #1 shifted by 2", 0xE3A00101, {}, 0, {{0, 4}}, 0},
    {"mov #0xFF shifted by 30", 0xE3A00FFF, {}, 0, {{0, 0xC0000000}}, 0},
    {"movs #0xFF shifted by 24", 0xE3B00CFF, {}, C, {{0, 0xFF000000}}, N},
    {"movs #0xFF shifted by 26 carries the last lost bit", 0xE3B00DFF, {}, 0, {{0, 0xFC000000}}, N | C},
    {"movs #0x85 shifted by 30 carries bit 2", 0xE3B00F85, {}, 0, {{0, 0x40000000}}, C},
    {"movs immediate without shift clears C", 0xE3B000FF, {}, C, {{0, 0xFF}}, 0},
    // Arithmetic flags.
    {"adds 0xFFFFFFFF + 1", 0xE0910002, {{1, 0xFFFFFFFF}, {2, 1}}, 0, {{0, 0}}, Z | C},
    {"adds signed overflow", 0xE0910002, {{1, 0x7FFFFFFF}, {2, 1}}, 0, {{0, 0x80000000}}, N | V},
    {"cmp 5, 3", 0xE1510002, {{1, 5}, {2, 3}}, 0, {}, C},
    {"cmp 3, 5", 0xE1510002, {{1, 3}, {2, 5}}, 0, {}, N},
    {"cmp equal", 0xE1510002, {{1, 7}, {2, 7}}, 0, {}, Z | C},
    {"cmn", 0xE1710002, {{1, 0xFFFFFFFF}, {2, 1}}, 0, {}, Z | C},
    {"subs with borrow", 0xE0510002, {{1, 0}, {2, 1}}, 0, {{0, 0xFFFFFFFF}}, N},
    {"rsbs", 0xE0710002, {{1, 1}, {2, 3}}, 0, {{0, 2}}, C},
    {"adc adds C", 0xE0A10002, {{1, 1}, {2, 2}}, C, {{0, 4}}, C},
    {"sbc subtracts NOT C", 0xE0C10002, {{1, 5}, {2, 2}}, 0, {{0, 2}}, 0},
    {"rsc subtracts NOT C", 0xE0E10002, {{1, 2}, {2, 5}}, 0, {{0, 2}}, 0},
    {"adcs carry in makes the carry out", 0xE0B10002, {{1, 0xFFFFFFFF}, {2, 0}}, C, {{0, 0}}, Z | C},
    // Logical operations and the carry of the shifter; V stays.
    {"ands keeps V", 0xE0110002, {{1, 0xF0}, {2, 0x0F}}, V, {{0, 0}}, Z | V},
    {"eor", 0xE0210002, {{1, 0xFF}, {2, 0x0F}}, 0, {{0, 0xF0}}, 0},
    {"orr", 0xE1810002, {{1, 0xF0}, {2, 0x0F}}, 0, {{0, 0xFF}}, 0},
    {"bic", 0xE1C10002, {{1, 0xFF}, {2, 0x0F}}, 0, {{0, 0xF0}}, 0},
    {"mvn", 0xE1E00002, {{2, 0}}, 0, {{0, 0xFFFFFFFF}}, 0},
    {"tst", 0xE1110002, {{1, 0x80000000}, {2, 0x80000000}}, Z, {}, N},
    {"teq", 0xE1310002, {{1, 5}, {2, 5}}, 0, {}, Z},
    {"movs lsl #1 carries bit 31", 0xE1B00082, {{2, 0x80000001}}, 0, {{0, 2}}, C},
    {"movs lsl #0 clears C", 0xE1B00002, {{2, 0x80000001}}, C, {{0, 0x80000001}}, N},
    {"movs lsr #0 is lsr #32", 0xE1B00022, {{2, 0x80000000}}, 0, {{0, 0}}, Z | C},
    {"movs asr #0 is asr #32", 0xE1B00042, {{2, 0x80000000}}, 0, {{0, 0xFFFFFFFF}}, N | C},
    {"movs asr #4", 0xE1B00242, {{2, 0x80000018}}, 0, {{0, 0xF8000001}}, N | C},
    {"movs ror #4 is unshifted and clears C", 0xE1B00262, {{2, 0x12345678}}, C, {{0, 0x12345678}}, 0},
    {"movs rrx is unshifted", 0xE1B00062, {{2, 3}}, C, {{0, 3}}, 0},
    {"movs lsl by register 0 clears C", 0xE1B00312, {{2, 5}, {3, 0x100}}, C, {{0, 5}}, 0},
    {"movs lsl by register 32", 0xE1B00312, {{2, 1}, {3, 32}}, 0, {{0, 0}}, Z | C},
    {"movs lsl by register 33", 0xE1B00312, {{2, 1}, {3, 33}}, C, {{0, 0}}, Z},
    {"movs lsr by register 32", 0xE1B00332, {{2, 0x80000000}, {3, 32}}, 0, {{0, 0}}, Z | C},
    {"movs asr by register 40", 0xE1B00352, {{2, 0x80000000}, {3, 40}}, 0, {{0, 0xFFFFFFFF}}, N | C},
    {"movs ror by register is unshifted", 0xE1B00372, {{2, 6}, {3, 1}}, C, {{0, 6}}, 0},
    // Only B looks at the condition; the S bit never copies SPSR.
    {"moveq runs with Z clear", 0x03A00001, {}, 0, {{0, 1}}, 0},
    {"condition 15 runs too", 0xF3A00001, {}, 0, {{0, 1}}, 0},
    {"movs to R15 keeps CPSR's other bits", 0xE1B0F002, {{2, 0x200}}, 0, {{15, 0x200}}, 0},
    // R15 reads as the instruction's address + 4.
    {"add r0, pc, #0", 0xE28F0000, {}, 0, {{0, 0x104}}, 0},
    // The compares without S are other instructions of the architecture: nothing happens.
    {"cmp without S", 0xE1410002, {{1, 3}, {2, 5}}, Z, {{0, 0}}, Z},
    {"tst without S (MRS)", 0xE10F0000, {}, N, {{0, 0}}, N},
    // Multiplies and halfword transfers run as data processing with a register shift.
    {"multiply encoding as AND with LSL by register", 0xE0010392, {{1, 0xFF}, {2, 3}, {3, 1}}, 0, {{0, 6}}, 0},
};

TEST(CpuArm7Core, InstructionTable) {
  for (const Case& c : kCases) {
    Machine m({c.word});
    for (const Reg& r : c.before) m.R(r.n) = r.value;
    m.s.r[kCpsr] = std::uint32_t(c.flagsBefore) << 28 | 0xD3;  // mode bits stay as they are
    m.Step(1);
    EXPECT_EQ(m.env.instructionsValue, 1u) << c.name;
    for (const Reg& r : c.after) EXPECT_EQ(m.R(r.n), r.value) << c.name << ": R" << r.n;
    EXPECT_EQ(m.Flags(), c.flagsAfter) << c.name;
    EXPECT_EQ(m.s.r[kCpsr] & 0xFF, 0xD3u) << c.name;
    bool pcNamed = false;
    for (const Reg& r : c.after) pcNamed |= r.n == 15;
    if (!pcNamed) {
      EXPECT_EQ(m.R(15), 0x104u) << c.name;
    }
  }
}

// Branches: the condition of B against the flags; kind 5 whether taken or not.
TEST(CpuArm7Core, BranchesTestTheirCondition) {
  struct B {
    unsigned cond, flags;
    bool taken;
  };
  const B cases[] = {{0, Z, true},      {0, 0, false},  {1, 0, true},      {2, C, true},   {3, C, false},
                     {4, N, true},      {5, N, false},  {6, V, true},      {7, V, false},  {8, C, true},
                     {8, C | Z, false}, {9, Z, true},   {10, N | V, true}, {10, N, false}, {11, N, true},
                     {12, 0, true},     {12, Z, false}, {13, Z, true},     {13, V, true},  {14, 0, true}};
  for (const B& b : cases) {
    Machine m({b.cond << 28 | 0x0A000003});  // +12 bytes
    m.s.r[kCpsr] = b.flags << 28;
    m.Step(1);
    EXPECT_EQ(m.R(15), b.taken ? 0x100u + 4 + 12 : 0x104u) << "condition " << b.cond << " flags " << b.flags;
  }
  // CMP 5, 3 makes BHI and BCS go.
  Machine m({0xE1510002, 0x8A000000, 0x00000000, 0x2A000000});
  m.R(1) = 5;
  m.R(2) = 3;
  m.Step(2);
  EXPECT_EQ(m.R(15), 0x108u);
}

TEST(CpuArm7Core, BranchTargetsAndKinds) {
  Machine self({0xEAFFFFFF});  // BAL -1: to itself
  self.Step(3);
  EXPECT_EQ(self.R(15), 0x100u);
  EXPECT_EQ(self.env.kinds, (std::vector<unsigned>{255, 5, 5, 5}));

  Machine notTaken({0x0A000010, 0xE3A00001});  // BEQ with Z clear falls through
  notTaken.Step(2);
  EXPECT_EQ(notTaken.R(0), 1u);
  EXPECT_EQ(notTaken.env.kinds, (std::vector<unsigned>{255, 5, 0}));

  Machine link({0xFB000010}, 0x200);  // BL with condition 15 still links
  link.Step(1);
  EXPECT_EQ(link.R(14), 0x204u);
  EXPECT_EQ(link.R(15), 0x204u + 64);
  EXPECT_EQ(link.env.cycles.back(), 1u);
}

TEST(CpuArm7Core, ByteTransfers) {
  Machine m({0xE5D21003,    // LDRB R1, [R2, #3]
             0xE4D23003,    // LDRB R3, [R2], #3: the base itself, no write back
             0xE5524001,    // LDRB R4, [R2, #-1]
             0xE7D25006,    // LDRB R5, [R2, R6]: a register offset uses the base
             0xE5E27001});  // STRB R7, [R2, #1]! : no write back either
  m.R(2) = 0x10;
  m.R(6) = 0x100;
  m.R(7) = 0x1234;
  m.s.mem[0x13] = 0xAB;
  m.s.mem[0x10] = 0xCD;
  m.s.mem[0x0F] = 0xEF;
  m.Step(5);
  EXPECT_EQ(m.R(1), 0xABu);
  EXPECT_EQ(m.R(3), 0xCDu);
  EXPECT_EQ(m.R(4), 0xEFu);
  EXPECT_EQ(m.R(5), 0xCDu);
  EXPECT_EQ(m.s.mem[0x11], 0x34);
  EXPECT_EQ(m.R(2), 0x10u);
}

TEST(CpuArm7Core, BlockTransfers) {
  Machine m({0xE8AD0003,    // STMIA R13!, {R0, R1}
             0xE92D0003,    // STMDB R13!, {R0, R1}
             0xE99D000C,    // LDMIB R13, {R2, R3}
             0xE81D0030,    // LDMDA R13, {R4, R5}
             0xE88D8000});  // STMIA R13, {R15}: the address + 4
  m.R(13) = 0x100 - 0x80;
  m.R(0) = 0x11223344;
  m.R(1) = 0x55667788;
  m.Step(1);
  EXPECT_EQ(m.R(13), 0x88u);
  EXPECT_EQ(Load32(m.s, 0x80), 0x11223344u);
  EXPECT_EQ(Load32(m.s, 0x84), 0x55667788u);
  m.R(13) = 0x100 - 0x80 + 0x80;  // 0x100
  m.Step(1);
  EXPECT_EQ(m.R(13), 0xF8u);
  EXPECT_EQ(Load32(m.s, 0xF8), 0x11223344u);
  EXPECT_EQ(Load32(m.s, 0xFC), 0x55667788u);
  m.Step(1);  // from 0xFC and 0x100
  EXPECT_EQ(m.R(2), 0x55667788u);
  EXPECT_EQ(m.R(3), Load32(m.s, 0x100));
  m.Step(1);  // from 0xF4 and 0xF8
  EXPECT_EQ(m.R(5), 0x11223344u);
  EXPECT_EQ(m.R(13), 0xF8u);
  m.Step(1);
  EXPECT_EQ(Load32(m.s, 0xF8), 0x110u + 4);

  Machine jump({0xE8BD8000});  // LDMIA R13!, {R15}: a jump of kind 0
  jump.R(13) = 0x40;
  Store32(jump.s, 0x40, 0x300);
  jump.Step(1);
  EXPECT_EQ(jump.R(15), 0x300u);
  EXPECT_EQ(jump.R(13), 0x44u);
  EXPECT_EQ(jump.env.kinds.back(), 0u);

  Machine unaligned({0xE8910001});  // LDMIA R1, {R0} at an odd address
  unaligned.R(1) = 0x21;
  Store32(unaligned.s, 0x21, 0xA1B2C3D4);
  unaligned.Step(1);
  EXPECT_EQ(unaligned.R(0), 0xA1B2C3D4u);
}

// Every stop leaves PC on the instruction, changes nothing, counts nothing and says why.
TEST(CpuArm7Core, StopsWithAMessage) {
  struct Stop {
    const char* name;
    std::uint32_t word, pc, r2;
    const char* text;
  };
  const Stop stops[] = {
      {"word load", 0xE5912004, 0x100, 0, "2:Unknown instruction"},
      {"software interrupt", 0xEF000000, 0x100, 0, "2:Unknown instruction"},
      {"coprocessor", 0xEE000000, 0x100, 0, "2:Unknown instruction"},
      {"branch with condition 15", 0xFA000010, 0x100, 0, "2:Unknown instruction"},
      {"fetch of the last three bytes", 0, 2045, 0, "2:Instruction fetch outside the memory"},
      {"fetch far outside", 0, 0xFFFFFFFC, 0, "2:Instruction fetch outside the memory"},
      {"byte load past the end", 0xE5D21000, 0x100, 2048, "2:Data access outside the memory"},
      {"byte store below zero", 0xE5421001, 0x100, 0, "2:Data access outside the memory"},
      {"block store running past the end", 0xE8820003, 0x100, 2044, "2:Data access outside the memory"},
      {"block load wrapping below zero", 0xE9120003, 0x100, 4, "2:Data access outside the memory"},
  };
  for (const Stop& s : stops) {
    Machine m;
    if (s.pc <= 2044) Store32(m.s, s.pc, s.word);
    m.R(15) = s.pc;
    m.R(2) = s.r2;
    m.R(1) = 0x5A;
    const State before = m.s;
    m.Step(5);
    EXPECT_EQ(m.env.texts, (std::vector<std::string>{s.text})) << s.name;
    EXPECT_EQ(m.env.instructionsValue, 0u) << s.name;
    EXPECT_EQ(std::memcmp(m.s.r, before.r, sizeof before.r), 0) << s.name;
    EXPECT_EQ(std::memcmp(m.s.mem, before.mem, sizeof before.mem), 0) << s.name;
  }
  Machine last({0xE3A00001}, 2044);  // the last whole word runs
  last.Step(1);
  EXPECT_EQ(last.R(0), 1u);
  Machine top({0xE5C21000});  // STRB R1, [R2] at the last byte
  top.R(1) = 0x77;
  top.R(2) = 2047;
  top.Step(1);
  EXPECT_EQ(top.s.mem[2047], 0x77);
}

TEST(CpuArm7Core, PowerOn) {
  Machine m;
  Store32(m.s, 0, 0x00000100);
  for (unsigned i = 0; i < 18; ++i) m.s.r[i] = 0x1111 * (i + 1);
  m.s.mem[0x300] = 0x42;
  ResetState(m.s);
  EXPECT_EQ(m.R(15), 0x100u);
  for (unsigned i = 0; i < 15; ++i) EXPECT_EQ(m.R(i), 0u);
  EXPECT_EQ(m.s.r[kCpsr], 0u);
  EXPECT_EQ(m.s.r[kSpsr], 0x1111u * 17);
  EXPECT_EQ(m.s.mem[0x300], 0x42);
  EXPECT_EQ(m.s.portIn, 0xFFFFFFFFu);
}

// Port A: byte loads of address 4 ask the host for the outside word once per instruction,
// byte stores queue the own word, and the pin hooks rebuild both sides.
TEST(CpuArm7Core, PortA) {
  Machine m({0xE5D01004,           // LDRB R1, [R0, #4]
             0xE5D01004,           // LDRB R1, [R0, #4]
             0xE5D01005,           // LDRB R1, [R0, #5]
             0xE5C02004,           // STRB R2, [R0, #4]
             0xE8900002});         // LDMIA R0, {R1}: block transfers do not watch the port
  m.s.mem[kPortDirection] = 0x00;  // all inputs
  m.s.mem[kPortData] = 0xFF;
  m.Step(2);
  EXPECT_EQ(m.env.reads, 2);
  m.Step(1);
  EXPECT_EQ(m.env.reads, 2);
  m.R(2) = 0x0F;
  m.Step(1);
  EXPECT_EQ(m.env.writes, (std::vector<const void*>{&m.s.portOwn.Contact}));
  m.Step(1);
  EXPECT_EQ(m.env.reads, 2);
  EXPECT_EQ(m.env.writes.size(), 1u);

  // Outputs: the latch on the pins.
  Machine out({0xE5C02004});
  out.s.mem[kPortDirection] = 0xFF;
  out.R(2) = 0x0F;
  out.Step(1);
  PinBeforeRead(out.s, out.env);
  EXPECT_EQ(out.s.portOwn.Contact, 0x0F0F00FFu);

  // Inputs: pin 3 driven low from outside; the others read 1.
  Machine in({0xE5D01004});
  in.s.mem[kPortDirection] = 0x00;
  PinBeforeRead(in.s, in.env);
  in.s.portIn = 0xF7F700FF;
  PinAfterWrite(in.s, in.env);
  in.Step(1);
  EXPECT_EQ(in.R(1), 0xF7u);
}

}  // namespace
}  // namespace arm7::test
