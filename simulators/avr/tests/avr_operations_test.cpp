// Every operation of the classic AVR instruction set that both models execute, with results
// and SREG worked out by hand from the architecture (not from the forms table): LDI and the
// flag instructions set the operands up, the last instruction is the one under test. The
// outside comparison with simavr checks the same cores a second time where it is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulators/avr/registers.h"
#include "simulators/avr/tests/avr_env.h"

namespace {

using namespace avrtest;

// ---- encodings written from the instruction set summary
std::uint16_t Imm(unsigned base, unsigned d, unsigned k) {
  // Splits the constant around the register field: its high nibble goes to bits 8-11, its low
  // nibble to bits 0-3, and d - 16 to bits 4-7. Imm(Sbci, 20, 0x0F) gives 0x4000 | 0x40 | 0x0F =
  // 0x404F. d must be 16..31, since a smaller one wraps around as unsigned and spoils the opcode
  // bits.
  return std::uint16_t(base | ((k & 0xF0) << 4) | ((d - 16) << 4) | (k & 0x0F));
}
// The register number takes bits 4-8, so r0..r31 all fit and the low nibble of the base still
// selects the operation: One(LdXDec, 17) is 0x900E | 0x110 = 0x911E.
std::uint16_t One(unsigned base, unsigned d) { return std::uint16_t(base | (d << 4)); }
std::uint16_t Word(unsigned base, unsigned d, unsigned k) {
  // Only the pairs starting at r24, r26, r28 and r30 can be encoded, as 0..3 in bits 4-5; the
  // constant is 0..63, its upper two bits moved to bits 6-7. Word(Adiw, 30, 63) is 0x9600 | 0xC0 |
  // 0x30 | 0x0F = 0x96FF.
  return std::uint16_t(base | ((k & 0x30) << 2) | (((d - 24) / 2) << 4) | (k & 0x0F));
}
std::uint16_t Branch(bool ifSet, unsigned bit, int k) {
  // k is a signed word offset, -64..63, counted from the word after the branch and cut to seven
  // bits in two's complement. For -2 the field is 0x7E, so Branch(true, kC, -2) is 0xF3F0; placed
  // at word 1 it leads to 2 - 2 = word 0.
  return std::uint16_t((ifSet ? 0xF000 : 0xF400) | ((unsigned(k) & 0x7F) << 3) | bit);
}
// Serves the instructions that name a register and one of its bits 0..7: Bit(0xFC00, 16, 3), the
// SBRC of r16 bit 3, is 0xFD03.
std::uint16_t Bit(unsigned base, unsigned r, unsigned b) { return std::uint16_t(base | (r << 4) | b); }

// Bases for TwoReg; their low ten bits are clear to take the two register numbers.
constexpr std::uint16_t Add = 0x0C00, Adc = 0x1C00, Sub = 0x1800, SbcOp = 0x0800, AndOp = 0x2000, OrOp = 0x2800,
                        EorOp = 0x2400, MovOp = 0x2C00, CpOp = 0x1400, CpcOp = 0x0400, CpseOp = 0x1000;
// Bases for Imm, with the low twelve bits clear for the constant and the register.
constexpr std::uint16_t Subi = 0x5000, Sbci = 0x4000, Andi = 0x7000, Ori = 0x6000, Cpi = 0x3000;
// Bases for One, loads, stores and POP included; bits 4-8 are clear for the register.
constexpr std::uint16_t Com = 0x9400, Neg = 0x9401, Swap = 0x9402, IncOp = 0x9403, AsrOp = 0x9405, LsrOp = 0x9406,
                        RorOp = 0x9407, DecOp = 0x940A, PopOp = 0x900F, LdX = 0x900C, LdXInc = 0x900D, LdXDec = 0x900E,
                        StX = 0x920C;
constexpr std::uint16_t Adiw = 0x9600, Sbiw = 0x9700;
// Complete instruction words without operands, placed in a program as they are.
constexpr std::uint16_t Sez = 0x9418, Set = 0x9468, Clc = 0x9488, Lpm = 0x95C8, Ijmp = 0x9409, Icall = 0x9509;
// Bit numbers for Branch, unlike the masks C and Z below: the zero flag is bit number 1 but mask
// 0x02.
constexpr unsigned kC = 0, kZ = 1;

// SREG bits.
constexpr unsigned C = 0x01, Z = 0x02, N = 0x04, V = 0x08, S = 0x10, H = 0x20, T = 0x40;

// Locations a case checks: a data address (r0..r31 are 0..31), or one of these.
constexpr int kSreg = 0x1000;
// Word address, not byte address, compared after masking to ten bits.
constexpr int kPcWord = 0x1001;
constexpr int kSp = 0x1002;
// The bytes of a return address pushed at 0DFh and 0DEh: Cpu2313 stores the low byte at
// the higher address, as the chip does; CpuDazaze the high byte (docs/processors.md).
constexpr int kReturnLow = 0x1003;
constexpr int kReturnHigh = 0x1004;

// One row of the table. What a row doesn't list in want goes unchecked, so a case without kSreg
// says nothing about the flags.
struct AvrOperationCase {
  const char* what;
  std::vector<std::uint16_t> code;  // from word 0
  // Counts instructions, not words, and a skipped instruction isn't counted: the LDS and STS case
  // has five words but three steps, and a skip case needs one step more to run the instruction
  // after the skipped one.
  unsigned steps;                   // instructions run, the last one under test
  std::vector<std::pair<int, int>> want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; a failure then shows the name of the case instead of its raw bytes.
void PrintTo(const AvrOperationCase& c, std::ostream* out) { *out << c.what; }

// The stack at 0DFh for the cases that call or push.
std::vector<std::uint16_t> WithStack(std::vector<std::uint16_t> code) {
  // The prefix shifts the given code by two words, adds two to the steps and leaves 0xDF in r16.
  // The Rcall(3) case therefore runs at word 2: it pushes 3, jumps to 2 + 1 + 3 = 6 and moves the
  // stack pointer from 0xDF to 0xDD.
  code.insert(code.begin(), {Ldi(16, 0xDF), Out(0x3D, 16)});
  return code;
}

// clang-format off
const AvrOperationCase kCases[] = {
  // Two-register arithmetic and logic.
  {"ADD overflows into N and V", {Ldi(16, 0x7F), Ldi(17, 0x01), TwoReg(Add, 16, 17)}, 3, {{16, 0x80}, {kSreg, H | V | N}}},
  {"ADD of r0 and r31", {Ldi(31, 0x90), Ldi(16, 0x90), TwoReg(MovOp, 0, 16), TwoReg(Add, 0, 31)}, 4,
   {{0, 0x20}, {kSreg, C | V | S}}},
  {"ADC adds the carry", {Ldi(16, 0xFF), Ldi(17, 0x00), Sec, TwoReg(Adc, 16, 17)}, 4, {{16, 0x00}, {kSreg, H | Z | C}}},
  {"SUB borrows", {Ldi(16, 0x10), Ldi(17, 0x20), TwoReg(Sub, 16, 17)}, 3, {{16, 0xF0}, {kSreg, S | N | C}}},
  {"SBC keeps Z on a zero result", {Ldi(16, 5), Ldi(17, 5), Sez, TwoReg(SbcOp, 16, 17)}, 4, {{16, 0}, {kSreg, Z}}},
  {"SBC leaves Z clear on a zero result", {Ldi(16, 5), Ldi(17, 5), TwoReg(SbcOp, 16, 17)}, 3,
   {{16, 0}, {kSreg, 0}}},
  {"SBC subtracts the carry", {Ldi(16, 5), Ldi(17, 2), Sec, TwoReg(SbcOp, 16, 17)}, 4, {{16, 2}, {kSreg, 0}}},
  {"AND", {Ldi(16, 0xF0), Ldi(17, 0x3C), TwoReg(AndOp, 16, 17)}, 3, {{16, 0x30}, {kSreg, 0}}},
  {"OR", {Ldi(16, 0x0F), Ldi(17, 0xF0), TwoReg(OrOp, 16, 17)}, 3, {{16, 0xFF}, {kSreg, S | N}}},
  {"EOR clears", {Ldi(16, 0xAA), TwoReg(EorOp, 16, 16)}, 2, {{16, 0x00}, {kSreg, Z}}},
  {"MOV", {Ldi(16, 0x5A), TwoReg(MovOp, 1, 16)}, 2, {{1, 0x5A}, {16, 0x5A}}},
  {"CP leaves the register", {Ldi(16, 5), Ldi(17, 7), TwoReg(CpOp, 16, 17)}, 3, {{16, 5}, {kSreg, H | S | N | C}}},
  {"CPC keeps Z when equal", {Ldi(16, 3), Ldi(17, 3), Sez, TwoReg(CpcOp, 16, 17)}, 4, {{kSreg, Z}}},
  {"CPC with the carry", {Ldi(16, 3), Ldi(17, 3), Sec, TwoReg(CpcOp, 16, 17)}, 4, {{kSreg, H | S | N | C}}},
  // Immediates (r16..r31).
  {"SUBI overflows", {Ldi(16, 0x80), Imm(Subi, 16, 1)}, 2, {{16, 0x7F}, {kSreg, H | S | V}}},
  {"SBCI with the carry", {Ldi(20, 0x10), Sec, Imm(Sbci, 20, 0x0F)}, 3, {{20, 0x00}, {kSreg, H}}},
  {"ANDI", {Ldi(16, 0x81), Imm(Andi, 16, 0x80)}, 2, {{16, 0x80}, {kSreg, S | N}}},
  {"ORI of zeros", {Ldi(31, 0), Imm(Ori, 31, 0)}, 2, {{31, 0}, {kSreg, Z}}},
  {"CPI equal", {Ldi(16, 0x40), Imm(Cpi, 16, 0x40)}, 2, {{16, 0x40}, {kSreg, Z}}},
  // One-register operations.
  {"COM", {Ldi(16, 0x0F), One(Com, 16)}, 2, {{16, 0xF0}, {kSreg, S | N | C}}},
  {"NEG", {Ldi(16, 0x01), One(Neg, 16)}, 2, {{16, 0xFF}, {kSreg, H | S | N | C}}},
  {"NEG of 80h", {Ldi(16, 0x80), One(Neg, 16)}, 2, {{16, 0x80}, {kSreg, V | N | C}}},
  {"SWAP", {Ldi(16, 0x1E), One(Swap, 16)}, 2, {{16, 0xE1}, {kSreg, 0}}},
  {"INC overflows, C kept", {Ldi(16, 0x7F), Sec, One(IncOp, 16)}, 3, {{16, 0x80}, {kSreg, V | N | C}}},
  {"DEC overflows", {Ldi(16, 0x80), One(DecOp, 16)}, 2, {{16, 0x7F}, {kSreg, S | V}}},
  {"ASR keeps the sign", {Ldi(16, 0x81), One(AsrOp, 16)}, 2, {{16, 0xC0}, {kSreg, S | N | C}}},
  {"LSR to zero", {Ldi(16, 0x01), One(LsrOp, 16)}, 2, {{16, 0x00}, {kSreg, S | V | Z | C}}},
  {"ROR through the carry", {Ldi(16, 0x02), Sec, One(RorOp, 16)}, 3, {{16, 0x81}, {kSreg, V | N}}},
  // Word operations on the upper register pairs.
  {"ADIW carries out", {Ldi(24, 0xFF), Ldi(25, 0xFF), Word(Adiw, 24, 1)}, 3, {{24, 0}, {25, 0}, {kSreg, Z | C}}},
  {"ADIW into the high byte", {Ldi(30, 0xF0), Ldi(31, 0x00), Word(Adiw, 30, 63)}, 3,
   {{30, 0x2F}, {31, 0x01}, {kSreg, 0}}},
  {"SBIW borrows", {Ldi(26, 0), Ldi(27, 0), Word(Sbiw, 26, 1)}, 3, {{26, 0xFF}, {27, 0xFF}, {kSreg, S | N | C}}},
  // Skips and branches.
  {"CPSE skips when equal", {Ldi(16, 3), Ldi(17, 3), TwoReg(CpseOp, 16, 17), Ldi(18, 1), Ldi(19, 2)}, 4,
   {{18, 0}, {19, 2}}},
  {"CPSE does not skip when not", {Ldi(16, 3), Ldi(17, 4), TwoReg(CpseOp, 16, 17), Ldi(18, 1)}, 4, {{18, 1}}},
  {"SBRS skips on a set bit", {Ldi(16, 0x04), Sbrs(16, 2), Ldi(18, 1), Ldi(19, 2)}, 3, {{18, 0}, {19, 2}}},
  {"SBRC skips on a clear bit", {Ldi(16, 0x04), Bit(0xFC00, 16, 3), Ldi(18, 1), Ldi(19, 2)}, 3, {{18, 0}, {19, 2}}},
  {"SBIC skips on a clear I/O bit", {std::uint16_t(0x9900 | (0x17 << 3) | 0), Ldi(18, 1), Ldi(19, 2)}, 2,
   {{18, 0}, {19, 2}}},
  {"SBIS skips on a set I/O bit", {Sbi(0x17, 5), std::uint16_t(0x9B00 | (0x17 << 3) | 5), Ldi(18, 1), Ldi(19, 2)}, 3,
   {{18, 0}, {19, 2}}},
  {"BREQ taken", {Ldi(16, 0), Imm(Cpi, 16, 0), Branch(true, kZ, 1), Ldi(18, 1), Ldi(19, 2)}, 4, {{18, 0}, {19, 2}}},
  {"BRNE not taken", {Ldi(16, 0), Imm(Cpi, 16, 0), Branch(false, kZ, 1), Ldi(18, 1)}, 4, {{18, 1}}},
  {"BRCS backwards", {Sec, Branch(true, kC, -2)}, 2, {{kPcWord, 0}}},
  {"BRCC not taken", {Sec, Branch(false, kC, -2)}, 2, {{kPcWord, 2}}},
  {"RJMP", {Rjmp(5)}, 1, {{kPcWord, 6}}},
  {"IJMP", {Ldi(30, 0x34), Ldi(31, 0x01), Ijmp}, 3, {{kPcWord, 0x134}}},
  // Calls, returns and the stack.
  {"RCALL pushes the return address", WithStack({Rcall(3)}), 3, {{kPcWord, 6}, {kSp, 0xDD}, {kReturnLow, 3}, {kReturnHigh, 0}}},
  {"RCALL then RET", WithStack({Rcall(1), Nop, Ret}), 4, {{kPcWord, 3}, {kSp, 0xDF}}},
  {"ICALL", WithStack({Ldi(30, 0x20), Ldi(31, 0x00), Icall}), 5, {{kPcWord, 0x20}, {kReturnLow, 5}, {kReturnHigh, 0}, {kSp, 0xDD}}},
  {"PUSH then POP", WithStack({Ldi(20, 0x99), Push(20), One(PopOp, 21)}), 5, {{21, 0x99}, {0xDF, 0x99}, {kSp, 0xDF}}},
  // Loads and stores.
  {"ST X+ then LD -X", {Ldi(26, 0x60), Ldi(27, 0), Ldi(16, 0x77), StXInc(16), One(LdXDec, 17)}, 5,
   {{0x60, 0x77}, {17, 0x77}, {26, 0x60}}},
  {"ST X and LD X+", {Ldi(26, 0x61), Ldi(27, 0), Ldi(16, 0x42), One(StX, 16), One(LdXInc, 18), One(LdX, 19)}, 6,
   {{0x61, 0x42}, {18, 0x42}, {26, 0x62}}},
  {"LDD from Z with a displacement", {Ldi(30, 0x60), Ldi(31, 0), Ldi(16, 0x3C), Sts(0x65, 16)[0], Sts(0x65, 16)[1],
                                      LddZ(17, 5)}, 5, {{17, 0x3C}}},
  {"STD through Y with a displacement", {Ldi(28, 0x60), Ldi(29, 0), Ldi(16, 0x5A),
                                         std::uint16_t(0x8208 | (16 << 4) | 7)}, 4, {{0x67, 0x5A}}},
  {"LDS and STS", {Ldi(16, 0xA5), Sts(0x70, 16)[0], Sts(0x70, 16)[1], std::uint16_t(0x9000 | (17 << 4)), 0x0070}, 3,
   {{0x70, 0xA5}, {17, 0xA5}}},
  {"LPM reads the low byte of a code word first", {Ldi(30, 8), Ldi(31, 0), Lpm, Nop, 0x1234}, 3, {{0, 0x34}}},
  {"LPM reads the high byte at an odd address", {Ldi(30, 9), Ldi(31, 0), Lpm, Nop, 0x1234}, 3, {{0, 0x12}}},
  // I/O and bits.
  {"OUT then IN", {Ldi(16, 0x3A), Out(0x3D, 16), In(17, 0x3D)}, 3, {{17, 0x3A}}},
  {"SBI and CBI", {Sbi(0x17, 3), Sbi(0x17, 0), Cbi(0x17, 3)}, 3, {{0x37, 0x01}}},
  {"BST and BLD through T", {Ldi(16, 0x80), Bit(0xFA00, 16, 7), Bit(0xF800, 17, 0)}, 3, {{17, 0x01}, {kSreg, T}}},
  {"SET and CLC", {Sec, Set, Clc}, 3, {{kSreg, T}}},
};
// clang-format on

class AvrOperation : public ::testing::TestWithParam<std::tuple<std::string, AvrOperationCase>> {};

TEST_P(AvrOperation, LeavesTheArchitecturesResult) {
  const auto& [type, c] = GetParam();
  Avr cpu(type);
  cpu.PowerOn();
  // Cases rely on zeros here: the skip cases expect r18 to be 0 as proof that its LDI did not run.
  // Clearing comes after PowerOn so that nothing the power-on does can disturb it.
  for (unsigned r = 0; r < 32; ++r) cpu.D[r] = 0;
  // Flags an instruction leaves alone show up in the result, so they need a known start; "SBC
  // leaves Z clear" depends on Z being 0 beforehand.
  cpu.Write("SREG", 0);
  cpu.Program(c.code);
  // Stopping after the exact count keeps jump targets outside the program from being executed:
  // IJMP ends with the counter at 0x134 and that word is not run.
  cpu.Run(c.steps);
  // Any message from the model ends the test before the comparison. front() is evaluated only on
  // failure, when the list has an element.
  ASSERT_TRUE(cpu.Messages.Seen.empty()) << cpu.Messages.Seen.front();
  for (const auto& [at, value] : c.want) {
    int got = 0;
    // The special locations must be sorted out before the final else, which uses the number as an
    // index into data memory. SREG is compared whole, so H | Z | C = 0x23 also demands that the
    // other flags are clear.
    if (at == kSreg)
      got = int(cpu.Read("SREG"));
    else if (at == kPcWord)
      got = *cpu.Pc & 1023;
    else if (at == kReturnLow || at == kReturnHigh) {
      const bool lowAbove = type == "Cpu2313";
      // Equal truth values select the upper address. On Cpu2313 the low byte is read from 0xDF and
      // the high byte from 0xDE; on CpuDazaze lowAbove is false, so the two change places.
      got = cpu.D[(at == kReturnLow) == lowAbove ? 0xDF : 0xDE];
    } else if (at == kSp)
      got = cpu.D[avr::SPL];
    else
      got = cpu.D[at];
    EXPECT_EQ(got, value) << type << ": location " << std::hex << at;
  }
}

// Combine pairs each model with each row, so a row added to the table is run on both without
// further work. The model names must match the string compared in the test body.
INSTANTIATE_TEST_SUITE_P(EveryOperation, AvrOperation,
                         ::testing::Combine(::testing::Values(std::string("CpuDazaze"), std::string("Cpu2313")),
                                            ::testing::ValuesIn(kCases)));

}  // namespace
