// The Lumcpu core alone: every opcode's effect, the wrap of every address, the decimal
// adjusts, the stack discipline, the kinds and cycles the hook sees and undefined opcodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulators/Lumcpu/tests/test_env.h"

namespace lumcpu::test {
namespace {

// Drives the core through a Machine, which holds a state and a recording Env. The table tests
// write a program and its starting bytes straight into the memories, step the machine and compare
// registers, PC, memory bytes and instruction counts. Separate tests take the decimal adjusts,
// address wrap, hook reports and undefined opcodes, and the last one checks the instruction table
// without running anything. A new Machine is made for each table entry, so no entry sees what
// another left behind.
enum Space { D, S };  // data or stack memory

// One byte to preset or to check. Both memories have 256 bytes, so no address can fall outside
// them.
struct Byte {
  Space space;
  uint8_t address, value;
};

// A, B, R1 and R2 are data bytes 0 to 3, so these values and a Byte in space D with such an
// address name the same storage. SP lies outside data memory.
struct Regs {
  uint8_t a, b, r1, r2, sp;
};

// A program from address 0 on a given A, B, R1, R2, SP and memory bytes; after n
// instructions the registers, PC and the named bytes.
struct Case {
  const char* name;
  std::vector<uint8_t> program;
  Regs before;
  // Written after the registers, so a D byte at address 0 to 3 would replace the value given in
  // before.
  std::vector<Byte> set;
  // Also the expected instruction count, so a case must not reach an undefined opcode within its
  // steps.
  int steps;
  Regs after;
  uint8_t pc;
  // Only the bytes named here are compared, besides the registers.
  std::vector<Byte> expect;
};

// Holds at least one case for each defined opcode except daa and das, which DecimalAdjust covers.
// The cases with R1 or R2 below 4 make a pointer hit a register: with R1 = 0, add @r1, a doubles
// A, and 81 + 81 = 102 leaves 02. In "pop @r1 with R1 = 2" the popped 9 lands in R1 itself, and
// D[9] staying 0 shows that the old pointer was used. In the last case strst first drops SP from
// 50 to 0, so the pushes land at 1 and 2, and the pop leaves its 9 in the stack.
const Case kCases[] = {
    // clang-format off
    // name                      program           a     b     r1    r2    sp     set             n  a     b     r1    r2    sp     pc     bytes
    {"nop",                      {0x00},           {1, 2, 3, 4, 5},       {},             1, {1, 2, 3, 4, 5},       0x01, {}},
    {"mov a, n",                 {0x01, 0x05},     {0, 0, 0, 0, 0},       {{D, 5, 0x77}}, 1, {5, 0, 0, 0, 0},       0x02, {}},
    {"mov r1, n",                {0x02, 0x40},     {0, 0, 0, 0, 0},       {},             1, {0, 0, 0x40, 0, 0},    0x02, {}},
    {"mov r2, n",                {0x03, 0x41},     {0, 0, 0, 0, 0},       {},             1, {0, 0, 0, 0x41, 0},    0x02, {}},
    {"mov r1, a",                {0x04},           {9, 0, 0, 0, 0},       {},             1, {9, 0, 9, 0, 0},       0x01, {}},
    {"mov r2, a",                {0x05},           {9, 0, 0, 0, 0},       {},             1, {9, 0, 0, 9, 0},       0x01, {}},
    {"mov a, r1",                {0x06},           {0, 0, 7, 8, 0},       {},             1, {7, 0, 7, 8, 0},       0x01, {}},
    {"mov a, r2",                {0x07},           {0, 0, 7, 8, 0},       {},             1, {8, 0, 7, 8, 0},       0x01, {}},
    {"mov a, #n",                {0x08, 0x05},     {0, 0, 0, 0, 0},       {{D, 5, 0x77}}, 1, {0x77, 0, 0, 0, 0},    0x02, {}},
    {"mov a, #n reads R1",       {0x08, 0x02},     {0, 0, 0x33, 0, 0},    {},             1, {0x33, 0, 0x33, 0, 0}, 0x02, {}},
    {"mov a, @r1",               {0x09},           {0, 0, 0x80, 0x81, 0}, {{D, 0x80, 1}, {D, 0x81, 2}}, 1, {1, 0, 0x80, 0x81, 0}, 0x01, {}},
    {"mov a, @r2",               {0x0A},           {0, 0, 0x80, 0x81, 0}, {{D, 0x80, 1}, {D, 0x81, 2}}, 1, {2, 0, 0x80, 0x81, 0}, 0x01, {}},
    {"mov @r1, a",               {0x0B},           {6, 0, 0xFF, 0, 0},    {},             1, {6, 0, 0xFF, 0, 0},    0x01, {{D, 0xFF, 6}}},
    {"mov @r1, a with R1 = 0",   {0x0B},           {6, 1, 0, 0, 0},       {},             1, {6, 1, 0, 0, 0},       0x01, {}},
    {"mov @r2, a",               {0x0C},           {6, 0, 0, 0x10, 0},    {},             1, {6, 0, 0, 0x10, 0},    0x01, {{D, 0x10, 6}}},
    {"mov @r2, a into B",        {0x0C},           {6, 0, 0, 1, 0},       {},             1, {6, 6, 0, 1, 0},       0x01, {}},
    {"mov b, n",                 {0x0D, 0xAB},     {0, 0, 0, 0, 0},       {},             1, {0, 0xAB, 0, 0, 0},    0x02, {}},
    {"mov a, b",                 {0x0E},           {1, 2, 0, 0, 0},       {},             1, {2, 2, 0, 0, 0},       0x01, {}},
    {"mov b, a",                 {0x0F},           {1, 2, 0, 0, 0},       {},             1, {1, 1, 0, 0, 0},       0x01, {}},
    {"push a",                   {0x10},           {7, 0, 0, 0, 4},       {},             1, {7, 0, 0, 0, 5},       0x01, {{S, 5, 7}}},
    {"push a with SP = FF",      {0x10},           {7, 0, 0, 0, 0xFF},    {},             1, {7, 0, 0, 0, 0},       0x01, {{S, 0, 7}}},
    {"pop a",                    {0x11},           {0, 0, 0, 0, 5},       {{S, 5, 0x42}}, 1, {0x42, 0, 0, 0, 4},    0x01, {}},
    {"pop a with SP = 0",        {0x11},           {0, 0, 0, 0, 0},       {{S, 0, 0x42}}, 1, {0x42, 0, 0, 0, 0xFF}, 0x01, {}},
    {"push @r1",                 {0x12},           {0, 0, 0x20, 0, 1},    {{D, 0x20, 9}}, 1, {0, 0, 0x20, 0, 2},    0x01, {{S, 2, 9}}},
    {"pop @r1",                  {0x13},           {0, 0, 0x20, 0, 2},    {{S, 2, 9}},    1, {0, 0, 0x20, 0, 1},    0x01, {{D, 0x20, 9}}},
    {"pop @r1 with R1 = 2",      {0x13},           {0, 0, 2, 0, 2},       {{S, 2, 9}},    1, {0, 0, 9, 0, 1},       0x01, {{D, 9, 0}}},
    {"strst",                    {0x1F},           {0, 0, 0, 0, 0x80},    {},             1, {0, 0, 0, 0, 0},       0x01, {}},
    {"jmp",                      {0x20, 0xC0},     {0, 0, 0, 0, 0},       {},             1, {0, 0, 0, 0, 0},       0xC0, {}},
    {"jaz taken",                {0x21, 0xC0},     {0, 0, 0, 0, 0},       {},             1, {0, 0, 0, 0, 0},       0xC0, {}},
    {"jaz not taken",            {0x21, 0xC0},     {1, 0, 0, 0, 0},       {},             1, {1, 0, 0, 0, 0},       0x02, {}},
    {"add a, n wraps",           {0x30, 0xFF},     {1, 0, 0, 0, 0},       {},             1, {0, 0, 0, 0, 0},       0x02, {}},
    {"sub a, n wraps",           {0x31, 0x01},     {0, 0, 0, 0, 0},       {},             1, {0xFF, 0, 0, 0, 0},    0x02, {}},
    {"add @r1, n",               {0x32, 0x05},     {0, 0, 0x30, 0, 0},    {{D, 0x30, 0xFE}}, 1, {0, 0, 0x30, 0, 0}, 0x02, {{D, 0x30, 3}}},
    {"sub @r1, n",               {0x33, 0x05},     {0, 0, 0x30, 0, 0},    {{D, 0x30, 3}}, 1, {0, 0, 0x30, 0, 0},    0x02, {{D, 0x30, 0xFE}}},
    {"add r1, n",                {0x34, 0x10},     {0, 0, 0xF8, 0, 0},    {},             1, {0, 0, 0x08, 0, 0},    0x02, {}},
    {"sub r1, n",                {0x35, 0x10},     {0, 0, 0x08, 0, 0},    {},             1, {0, 0, 0xF8, 0, 0},    0x02, {}},
    {"add r2, n",                {0x36, 0x10},     {0, 0, 0, 0xF8, 0},    {},             1, {0, 0, 0, 0x08, 0},    0x02, {}},
    {"sub r2, n",                {0x37, 0x10},     {0, 0, 0, 0x08, 0},    {},             1, {0, 0, 0, 0xF8, 0},    0x02, {}},
    {"add @r1, a",               {0x38},           {3, 0, 0x30, 0, 0},    {{D, 0x30, 4}}, 1, {3, 0, 0x30, 0, 0},    0x01, {{D, 0x30, 7}}},
    {"add @r1, a with R1 = 0",   {0x38},           {0x81, 0, 0, 0, 0},    {},             1, {0x02, 0, 0, 0, 0},    0x01, {}},
    {"sub @r1, a",               {0x39},           {5, 0, 0x30, 0, 0},    {{D, 0x30, 4}}, 1, {5, 0, 0x30, 0, 0},    0x01, {{D, 0x30, 0xFF}}},
    {"and a, b",                 {0x40},           {0x3C, 0x0F, 0, 0, 0}, {},             1, {0x0C, 0x0F, 0, 0, 0}, 0x01, {}},
    {"or a, b",                  {0x41},           {0x30, 0x0F, 0, 0, 0}, {},             1, {0x3F, 0x0F, 0, 0, 0}, 0x01, {}},
    {"xor a, b",                 {0x42},           {0x3C, 0x0F, 0, 0, 0}, {},             1, {0x33, 0x0F, 0, 0, 0}, 0x01, {}},
    {"not a",                    {0x43},           {0x0F, 0, 0, 0, 0},    {},             1, {0xF0, 0, 0, 0, 0},    0x01, {}},
    {"push twice, pop once",     {0x1F, 0x01, 7, 0x10, 0x01, 9, 0x10, 0x11}, {0, 0, 0, 0, 0x50}, {}, 6, {9, 0, 0, 0, 1}, 0x08,
     // clang-format on
     {{S, 1, 7}, {S, 2, 9}}},
};

TEST(LumcpuCore, EveryOpcodeHasItsEffect) {
  for (const Case& c : kCases) {
    // Adds the case name to a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.name);
    Machine m;
    uint8_t at = 0;
    for (uint8_t byte : c.program) m.s.code[at++] = byte;
    // The registers go in before the listed bytes because they share data memory with them.
    m.A() = c.before.a;
    m.B() = c.before.b;
    m.R1() = c.before.r1;
    m.R2() = c.before.r2;
    m.s.sp = c.before.sp;
    // Selects the memory by space, then indexes it; the check of the expected bytes does the same.
    for (const Byte& b : c.set) (b.space == D ? m.s.data : m.s.stack)[b.address] = b.value;
    m.Step(c.steps);
    // A run that stopped early would show a smaller count here, even if the registers happened to
    // match.
    EXPECT_EQ(m.env.instructionsValue, uint64_t(c.steps));
    EXPECT_EQ(m.A(), c.after.a);
    EXPECT_EQ(m.B(), c.after.b);
    EXPECT_EQ(m.R1(), c.after.r1);
    EXPECT_EQ(m.R2(), c.after.r2);
    EXPECT_EQ(m.s.sp, c.after.sp);
    EXPECT_EQ(m.s.pc, c.pc);
    for (const Byte& b : c.expect)
      EXPECT_EQ((b.space == D ? m.s.data : m.s.stack)[b.address], b.value) << int(b.address);
    // An undefined opcode sends a text, so an empty list means that none was met.
    EXPECT_TRUE(m.env.texts.empty());
  }
}

// Whole programs run to the undefined opcode at their end: the instructions counted and
// the data bytes they leave.
TEST(LumcpuCore, ProgramsLeaveTheirResults) {
  // Unlike a Case, a program has no step count: it ends itself with an undefined opcode, and its
  // registers start as the new Machine has them.
  struct Program {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<Byte> set;
    // Does not count the undefined opcode at the end, which stops the run without being executed.
    uint64_t instructions;
    std::vector<Byte> expect;
  };
  // In the sum loop two instructions set up R1 and A, then each of ten passes takes add, sub, jaz
  // and jmp; the last pass leaves at jaz and saves the jmp, giving 2 + 40 - 1 = 41. In the decimal
  // program 38 + 45 = 7D, whose low digit D is above 9, so daa adds 6 and gives 83; 83 - 45 = 3E,
  // and das takes 6 away and gives 38. The reversal still finds 1 and 3 in the stack afterwards
  // because pop moves SP and erases nothing.
  const Program programs[] = {
      // D[10] := 10 + 9 + ... + 1 with a counting loop.
      {"sum loop",
       {0x02, 0x10, 0x01, 0x0A, 0x38, 0x31, 0x01, 0x21, 0x0B, 0x20, 0x04, 0xFF},
       {},
       2 + 10 * 4 - 1,
       {{D, 0x10, 55}, {D, 0, 0}}},
      // Packed BCD 38 + 45 = 83 and 83 - 45 = 38, stored at D[20] and D[21].
      {"decimal arithmetic",
       {0x01, 0x38, 0x30, 0x45, 0x3A, 0x02, 0x20, 0x0B, 0x31, 0x45, 0x3B, 0x34, 0x01, 0x0B, 0xFF},
       {},
       9,
       {{D, 0x20, 0x83}, {D, 0x21, 0x38}}},
      // Three bytes reversed through the stack.
      {"reverse through the stack",
       {0x1F, 0x02, 0x40, 0x12, 0x34, 0x01, 0x12, 0x34, 0x01, 0x12,
        0x02, 0x50, 0x13, 0x34, 0x01, 0x13, 0x34, 0x01, 0x13, 0xFF},
       {{D, 0x40, 1}, {D, 0x41, 2}, {D, 0x42, 3}},
       13,
       {{D, 0x50, 3}, {D, 0x51, 2}, {D, 0x52, 1}, {S, 1, 1}, {S, 3, 3}}},
      // and, or, xor and not in turn: 3F & 0F = 0F, | F0 = FF, ^ 0F = F0, not = 0F.
      {"logic",
       {0x01, 0x3F, 0x0D, 0x0F, 0x40, 0x0D, 0xF0, 0x41, 0x0D, 0x0F, 0x42, 0x43, 0x02, 0x30, 0x0B, 0xFF},
       {},
       10,
       {{D, 0x30, 0x0F}}},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    Machine m;
    uint8_t at = 0;
    for (uint8_t byte : p.code) m.s.code[at++] = byte;
    for (const Byte& b : p.set) (b.space == D ? m.s.data : m.s.stack)[b.address] = b.value;
    // An upper bound only: the longest program needs 41 instructions, and each one is meant to
    // stop earlier at its final FF.
    m.Step(1000);
    EXPECT_EQ(m.env.instructionsValue, p.instructions);
    // Exactly one text, from the undefined opcode that ends the program.
    EXPECT_EQ(m.env.texts.size(), 1u);
    for (const Byte& b : p.expect)
      EXPECT_EQ((b.space == D ? m.s.data : m.s.stack)[b.address], b.value) << int(b.address);
  }
}

// Both corrections are decided from the value A had before the adjust: 6 if its low digit is above
// 9, and 60 if the whole value is above 99. The result wraps to a byte, and the core has no carry
// to report a lost hundred.
TEST(LumcpuCore, DecimalAdjust) {
  struct Adjust {
    uint8_t opcode, before, after;
  };
  // 9A needs both corrections: 9A + 6 = A0, and A0 + 60 = 100 leaves 00. 99 is the largest value
  // left alone. For das, FF - 6 = F9 and F9 - 60 = 99, while 0F needs only the 6 and A0 only the
  // 60.
  const Adjust cases[] = {
      {0x3A, 0x0A, 0x10}, {0x3A, 0x9A, 0x00}, {0x3A, 0xA0, 0x00}, {0x3A, 0x45, 0x45},
      {0x3A, 0x99, 0x99}, {0x3A, 0xFF, 0x65}, {0x3B, 0x0F, 0x09}, {0x3B, 0xA0, 0x40},
      {0x3B, 0x45, 0x45}, {0x3B, 0x00, 0x00}, {0x3B, 0xFF, 0x99},
  };
  for (const Adjust& c : cases) {
    Machine m({c.opcode});
    m.A() = c.before;
    m.Step();
    EXPECT_EQ(m.A(), c.after) << std::hex << int(c.opcode) << " on " << int(c.before);
  }
}

TEST(LumcpuCore, AddressesWrap) {
  // A two-byte instruction at FF takes its operand from code byte 0 and leaves PC at 1.
  Machine m;
  // Opcode 01 is mov a, n. Its operand address FF + 1 wraps to 0, and PC becomes FF + 2 = 101, cut
  // to 01.
  m.s.code[0xFF] = 0x01;
  m.s.code[0x00] = 0x5A;
  m.s.pc = 0xFF;
  m.Step();
  EXPECT_EQ(m.A(), 0x5A);
  EXPECT_EQ(m.s.pc, 0x01);

  // An empty code memory is nop all round: PC wraps from FF to 0.
  Machine empty;
  // 256 steps bring PC back to 0 and one more moves it to 1, so the PC and the count together show
  // a full round.
  empty.Step(257);
  EXPECT_EQ(empty.s.pc, 0x01);
  EXPECT_EQ(empty.env.instructionsValue, 257u);
}

// The hook is called once on entry to the run and then reports the kind and cycles of each
// executed instruction.
TEST(LumcpuCore, HookSeesRunEntryThenKindAndOneCycle) {
  // jaz not taken is a jump all the same.
  Machine m({0x01, 0x01, 0x21, 0x00, 0x20, 0x00});
  // The steps are mov a, 1, then jaz, which falls through because A is 1, then jmp to 0.
  m.Step(3);
  // Four entries for three instructions: 255 marks the run entry, 0 is the plain mov, and both
  // jumps report 5. The kind comes from the table, so it does not depend on whether jaz jumps.
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{255, 0, 5, 5}));
  EXPECT_EQ(m.env.cycles, (std::vector<unsigned>{0, 1, 1, 1}));
  // The sum of the cycles, to which the run entry adds nothing.
  EXPECT_EQ(m.env.tacktsValue, 3u);
  EXPECT_EQ(m.s.pc, 0x00);
}

// Tries each opcode the table leaves undefined, placed between two loads of A, so that running
// past it would show in A as 44.
TEST(LumcpuCore, UndefinedOpcodesStopWithAMessage) {
  for (int op = 0; op < 256; ++op) {
    if (kForms[op].op != Op::Undefined) continue;
    SCOPED_TRACE(op);
    Machine m({0x01, 0x33, uint8_t(op), 0x01, 0x44});
    // Asks for five instructions, but only the first mov is executed before the opcode at address
    // 2 stops the run.
    m.Step(5);
    // PC stays on the undefined opcode, because the core advances it only for defined forms.
    EXPECT_EQ(m.s.pc, 0x02);
    EXPECT_EQ(m.A(), 0x33);
    EXPECT_EQ(m.env.instructionsValue, 1u);
    EXPECT_EQ(m.env.texts, (std::vector<std::string>{"2:Unknown instruction"}));
    // Running again stops again, before anything is executed.
    m.Step(5);
    EXPECT_EQ(m.s.pc, 0x02);
    EXPECT_EQ(m.env.instructionsValue, 1u);
    // The second run sends its own message, while the instruction count stays at 1.
    EXPECT_EQ(m.env.texts.size(), 2u);
  }
}

// Takes each row from its mnemonic and operand shapes to bytes and back to its operation, so the
// assembler's lookup and the core's table by opcode are checked against each other.
TEST(LumcpuForms, TableEncodesAndDecodesEveryForm) {
  int defined = 0;
  for (const Form& f : kDefinedForms) {
    SCOPED_TRACE(f.mnemonic);
    ++defined;
    // FindForm returns the first match, so getting the same opcode back also shows that no earlier
    // row has the same mnemonic and shapes.
    const Form* found = FindForm(f.mnemonic, f.o1, f.o2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->opcode, f.opcode);
    // Two bytes are enough, since a form is an opcode with at most one operand byte.
    uint8_t bytes[2] = {0, 0};
    EXPECT_EQ(Encode(*found, 0x5C, bytes), f.len);
    EXPECT_EQ(kForms[bytes[0]].op, f.op);
    // Encode writes the operand only for two-byte forms, so the second byte is checked just for
    // those.
    if (f.len == 2) {
      EXPECT_EQ(bytes[1], 0x5C);
    }
  }
  EXPECT_EQ(defined, 39);
  // The reversed operand notation: a value without "#", a data address with it.
  EXPECT_EQ(FindForm("mov", Opd::A, Opd::Imm)->opcode, 0x01);
  // The shape alone separates this from the form above: "#" makes the operand byte an address and
  // selects opcode 08 instead of 01.
  EXPECT_EQ(FindForm("mov", Opd::A, Opd::Dir)->opcode, 0x08);
  EXPECT_EQ(std::string(OperandText(Opd::Dir)), "#n");
  // B can be loaded from a value or from A but not from a data address, so the lookup finds no row
  // and returns nullptr.
  EXPECT_EQ(FindForm("mov", Opd::B, Opd::Dir), nullptr);
  EXPECT_EQ(FindForm("jaz", Opd::Label)->kind, cpu::KindJump);
  // 14 and 44 are the first opcodes after the stack group and after not, where the table has no
  // row.
  EXPECT_EQ(kForms[0x14].op, Op::Undefined);
  EXPECT_EQ(kForms[0x44].op, Op::Undefined);
}

}  // namespace
}  // namespace lumcpu::test
