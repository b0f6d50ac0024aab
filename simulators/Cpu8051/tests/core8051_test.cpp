// The 8051 core alone: power-on, arithmetic and flags, operand access through
// ports, banks and the stack, cycle counts and the unknown opcode.
#include <gtest/gtest.h>

#include <algorithm>

#include "simulators/Cpu8051/tests/test_env.h"

namespace cpu8051::test {
namespace {

TEST(Cpu8051Core, PowerOnState) {
  Machine m;
  EXPECT_EQ(m.s.Pc, 0);
  EXPECT_EQ(m.s.Iram[SP], 0x07);
  for (uint8_t p : {P0, P1, P2, P3}) EXPECT_EQ(m.s.Iram[p], 0xFF);
  EXPECT_EQ(m.env.tacktsValue, 24u);
  EXPECT_EQ(m.env.instructionsValue, 0u);
  EXPECT_EQ(m.s.Iram[SBUF], 0xC3);
  EXPECT_EQ(m.s.Out[0].Contact, 0xFFFF0000u);
  for (int p = 1; p < 4; ++p) EXPECT_EQ(m.s.Out[p].Contact, 0xFFFF00FFu);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.s.In[i], 0xFFFFFFFFu);
  EXPECT_EQ(m.s.changed.Used, 4u);  // all four port words wait for the next flush
  EXPECT_FALSE(m.s.Contexts.InService());
  EXPECT_EQ(m.s.Contexts.Top().State, -2);
  EXPECT_EQ(m.s.Contexts.Top().Vector, -1);

  // A second power-on restarts the reset generator and keeps RAM and code.
  m.s.Iram[0x30] = 0x5A;
  m.s.Code[5] = 0x77;
  m.s.Iram[SBUF] = 0;
  m.s.Iram[PCON] = 0xFF;
  Core<TestEnv>::Reset(m.s, m.env);
  EXPECT_EQ(m.s.Iram[SBUF], 0xC3);
  EXPECT_EQ(m.s.Iram[0x30], 0x5A);
  EXPECT_EQ(m.s.Code[5], 0x77);
  EXPECT_EQ(m.s.Iram[PCON], 0x3D);  // bits 7, 6 and 1 cleared, the others kept
}

// One instruction on a given A, B and PSW: results and flags.
struct AluCase {
  const char* what;
  std::vector<uint8_t> code;
  uint8_t a, b, psw;
  uint8_t wantA, wantB, wantFlags;  // CY, AC, OV as in PSW
  unsigned clocks;
};

class Cpu8051Alu : public ::testing::TestWithParam<AluCase> {};

TEST_P(Cpu8051Alu, ResultAndFlags) {
  const AluCase& c = GetParam();
  Machine m;
  for (size_t i = 0; i < c.code.size(); ++i) m.s.Code[i] = c.code[i];
  m.a() = c.a;
  m.s.Iram[B] = c.b;
  m.psw() = uint8_t(c.psw | __builtin_parity(c.a));                 // P as it stands for the given A
  const size_t n = c.code[0] == 0x24 && c.code.size() > 2 ? 2 : 1;  // ADD then DA
  m.Step(long(n));
  EXPECT_EQ(m.a(), c.wantA) << c.what;
  EXPECT_EQ(m.s.Iram[B], c.wantB) << c.what;
  EXPECT_EQ(m.psw() & (kCY | kAC | kOV), c.wantFlags) << c.what;
  EXPECT_EQ(m.psw() & kP, __builtin_parity(m.a())) << c.what;
  EXPECT_EQ(m.env.cycles.back(), c.clocks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cpu8051Alu,
    ::testing::Values(AluCase{"ADD A,#1 on FFh", {0x24, 0x01}, 0xFF, 0, 0, 0x00, 0, kCY | kAC, 12},
                      AluCase{"ADD signed overflow", {0x24, 0x01}, 0x7F, 0, 0, 0x80, 0, kAC | kOV, 12},
                      AluCase{"ADDC with carry in", {0x34, 0x0F}, 0x00, 0, kCY, 0x10, 0, kAC, 12},
                      AluCase{"SUBB borrow", {0x94, 0x01}, 0x00, 0, 0, 0xFF, 0, kCY | kAC, 12},
                      AluCase{
                          "SUBB with borrow in, signed overflow", {0x94, 0x00}, 0x80, 0, kCY, 0x7F, 0, kAC | kOV, 12},
                      AluCase{"SUBB plain", {0x94, 0x23}, 0x45, 0, 0, 0x22, 0, 0, 12},
                      AluCase{"DA after ADD 09h+09h", {0x24, 0x09, 0xD4}, 0x09, 0, 0, 0x18, 0, kAC, 12},
                      AluCase{"DA after ADD 99h+01h", {0x24, 0x01, 0xD4}, 0x99, 0, 0, 0x00, 0, kCY, 12},
                      AluCase{"DA high nibble carry", {0x24, 0x50, 0xD4}, 0x60, 0, 0, 0x10, 0, kCY | kOV, 12},
                      AluCase{"DA never clears CY", {0xD4}, 0x01, 0, kCY, 0x61, 0, kCY, 12},
                      AluCase{"MUL small", {0xA4}, 0x05, 0x06, kCY | kOV, 0x1E, 0x00, 0, 48},
                      AluCase{"MUL large", {0xA4}, 0x80, 0x80, kCY, 0x00, 0x40, kOV, 48},
                      AluCase{"DIV", {0x84}, 0xFB, 0x12, kCY | kOV, 0x0D, 0x11, 0, 48},
                      AluCase{"DIV by zero", {0x84}, 0x55, 0x00, kCY, 0x55, 0x00, kOV, 48},
                      AluCase{"RLC", {0x33}, 0x80, 0, 0, 0x00, 0, kCY, 12},
                      AluCase{"RRC", {0x13}, 0x01, 0, kCY, 0x80, 0, kCY, 12},
                      AluCase{"SWAP", {0xC4}, 0x1E, 0, 0, 0xE1, 0, 0, 12},
                      AluCase{"CJNE below sets CY", {0xB4, 0x10, 0x00}, 0x0F, 0, 0, 0x0F, 0, kCY, 24},
                      AluCase{"CJNE equal clears CY", {0xB4, 0x10, 0x00}, 0x10, 0, kCY, 0x10, 0, 0, 24}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Machine cycles of representative forms.
TEST(Cpu8051Core, MachineCycles) {
  struct {
    std::vector<uint8_t> code;
    unsigned clocks;
  } cases[] = {
      {{0x00}, 12},              // NOP
      {{0x88, 0x30}, 24},        // MOV direct,R0
      {{0xA8, 0x30}, 24},        // MOV R0,direct
      {{0xA3}, 24},              // INC DPTR
      {{0x92, 0x00}, 24},        // MOV bit,C
      {{0xA2, 0x00}, 12},        // MOV C,bit
      {{0x84}, 48},              // DIV AB
      {{0x85, 0x30, 0x31}, 24},  // MOV direct,direct
      {{0xE0}, 24},              // MOVX A,@DPTR
      {{0x75, 0x30, 1}, 24},     // MOV direct,#data
      {{0xB2, 0x00}, 12},        // CPL bit
  };
  for (const auto& c : cases) {
    Machine m;
    for (size_t i = 0; i < c.code.size(); ++i) m.s.Code[i] = c.code[i];
    m.Step(1);
    ASSERT_EQ(m.env.cycles.size(), 2u);
    EXPECT_EQ(m.env.cycles[1], c.clocks) << std::hex << int(c.code[0]);
    EXPECT_EQ(m.env.tacktsValue, 24u + c.clocks);
    EXPECT_EQ(m.s.Pc, c.code.size());
  }
}

TEST(Cpu8051Core, KindsOfInstructions) {
  // LCALL 0010h; at 0010h: RET; then SJMP $
  Machine m{0x12, 0x00, 0x10, 0x80, 0xFE};
  m.load(0x10, {0x22});
  m.Step(3);
  ASSERT_EQ(m.env.kinds.size(), 4u);
  EXPECT_EQ(m.env.kinds[0], 255u);
  EXPECT_EQ(m.env.kinds[1], 1u);  // LCALL
  EXPECT_EQ(m.env.kinds[2], 3u);  // RET
  EXPECT_EQ(m.env.kinds[3], 5u);  // SJMP
  EXPECT_EQ(m.env.cycles[0], 0u);
  EXPECT_EQ(m.s.Pc, 3);
  EXPECT_EQ(m.s.Iram[SP], 0x07);
  EXPECT_EQ(m.s.Iram[0x08], 0x03);  // low byte of the return address pushed first
  EXPECT_EQ(m.s.Iram[0x09], 0x00);
}

TEST(Cpu8051Core, ReadModifyWriteOfAPortReadsThePins) {
  Machine m{0x05, 0x90};   // INC P1
  m.s.In[1] = 0xFEFEFFFF;  // the outside drives P1.0 low
  m.Step(1);
  EXPECT_EQ(m.s.Iram[P1], 0xFF);  // FEh (pins) + 1
  ASSERT_FALSE(m.env.reads.empty());
  EXPECT_EQ(m.env.reads[0], &m.s.In[1]);
}

TEST(Cpu8051Core, BitChangesWorkOnTheLatch) {
  Machine m{0xC2, 0x90, 0xD2, 0x90};  // CLR P1.0; SETB P1.0
  m.s.In[1] = 0xFEFEFFFF;             // pin held low by the outside
  m.Step(1);
  EXPECT_EQ(m.s.Iram[P1], 0xFE);
  EXPECT_EQ(m.s.Out[1].Contact, PortOutWord(1, 0xFE));
  m.Step(1);
  EXPECT_EQ(m.s.Iram[P1], 0xFF);
  EXPECT_EQ(m.s.Out[1].Contact, 0xFFFF00FFu);
}

TEST(Cpu8051Core, IndirectSfrAccess) {
  // MOV R0,#90h; MOV A,#5Ah; MOV @R0,A; MOV A,@R0
  Machine m{0x78, 0x90, 0x74, 0x5A, 0xF6, 0xE6};
  m.s.In[1] = 0x00000000;  // outside drives every pin low
  m.Step(3);
  EXPECT_EQ(m.s.Iram[P1], 0x5A);
  EXPECT_EQ(m.s.Out[1].Contact, PortOutWord(1, 0x5A));
  EXPECT_EQ(m.env.writes.back(), &m.s.Out[1].Contact);
  m.a() = 0;
  m.Step(1);
  EXPECT_EQ(m.a(), 0x5A);  // the latch, not the pins
}

TEST(Cpu8051Core, PushWrapsInsideLowRam) {
  Machine m{0xC0, 0xE0};  // PUSH ACC
  m.s.Iram[SP] = 0x7F;
  m.a() = 0x42;
  m.Step(1);
  EXPECT_EQ(m.s.Iram[SP], 0x00);
  EXPECT_EQ(m.s.Iram[0x00], 0x42);
  EXPECT_EQ(m.s.Bank[0], 0x42);  // that byte is R0 of bank 0
}

TEST(Cpu8051Core, MovxThroughP2AndR0) {
  Machine m{0xF2};  // MOVX @R0,A
  m.poke(P2, 0x12);
  m.s.Bank[0] = 0x34;
  m.a() = 0x99;
  m.env.writes.clear();
  m.Step(1);
  EXPECT_EQ(m.s.Xram[0x1234], 0x99);
  ASSERT_FALSE(m.env.writes.empty());
  EXPECT_EQ(m.env.writes[0], &m.s.Xram[0x1234]);
}

TEST(Cpu8051Core, SbufIsAnnouncedBothWays) {
  Machine m{0xF5, 0x99, 0xE5, 0x99};  // MOV SBUF,A; MOV A,SBUF
  m.env.writes.clear();
  m.Step(2);
  EXPECT_EQ(m.env.writes.front(), &m.s.Iram[SBUF]);
  EXPECT_NE(std::find(m.env.reads.begin(), m.env.reads.end(), &m.s.Iram[SBUF]), m.env.reads.end());
}

TEST(Cpu8051Core, BankSwitchByInstructionReloadsRegisters) {
  // MOV R3,#11h; SETB RS0; MOV A,R3
  Machine m{0x7B, 0x11, 0xD2, 0xD3, 0xEB};
  m.s.Iram[0x0B] = 0x77;  // R3 of bank 1
  m.Step(3);
  EXPECT_EQ(m.s.Iram[0x03], 0x11);
  EXPECT_EQ(m.s.BankBase, 8u);
  EXPECT_EQ(m.a(), 0x77);
  // A write into the selected bank's RAM by an instruction reaches the copy.
  m.load(5, {0x75, 0x0B, 0x66, 0xEB});  // MOV 0Bh,#66h; MOV A,R3
  m.Step(2);
  EXPECT_EQ(m.a(), 0x66);
}

TEST(Cpu8051Core, HostWritesOfBankRegisterAndRam) {
  Machine m;
  m.s.Bank[3] = 0x5C;  // the host wrote R3 through its resource
  Core<TestEnv>::HostWroteBankReg(m.s, m.env, 3);
  EXPECT_EQ(m.s.Iram[3], 0x5C);
  m.s.Iram[3] = 0x01;  // the host wrote RAM through the memory resource
  Core<TestEnv>::HostWroteInternal(m.s, m.env, 3, 1);
  EXPECT_EQ(m.s.Bank[3], 0x01);
  // The host switching banks through PSW reloads R0..R7 as MOV PSW,#08h would.
  m.s.Iram[0x0B] = 0x77;
  m.psw() = kRS0;
  Core<TestEnv>::HostWroteInternal(m.s, m.env, PSW, 1);
  EXPECT_EQ(m.s.BankBase, 8u);
  EXPECT_EQ(m.s.Bank[3], 0x77);
  // SBUF written by the outside is received data: nothing is sent.
  m.s.Iram[SBUF] = 0x41;
  m.env.writes.clear();
  Core<TestEnv>::HostWroteInternal(m.s, m.env, 0, 0);
  EXPECT_EQ(m.s.Bank[3], 0x77);
  EXPECT_EQ(std::count(m.env.writes.begin(), m.env.writes.end(), &m.s.Iram[SBUF]), 0);
}

TEST(Cpu8051Core, ParityFollowsA) {
  // MOV A,#01h; MOV PSW,#0; INC A; MOV ACC,#07h
  Machine m{0x74, 0x01, 0x75, 0xD0, 0x00, 0x04, 0x75, 0xE0, 0x07};
  m.Step(1);
  EXPECT_EQ(m.psw() & kP, kP);
  m.Step(1);
  EXPECT_EQ(m.psw(), 0);  // recomputed when A changes, not when PSW is written
  m.Step(1);
  EXPECT_EQ(m.psw() & kP, kP);  // A = 02h
  m.Step(1);
  EXPECT_EQ(m.psw() & kP, kP);  // A = 07h through its direct address
}

TEST(Cpu8051Core, JbcOnAPortWritesBackThePinLevel) {
  Machine m{0x10, 0x91, 0x00};  // JBC P1.1,+0
  m.poke(P1, 0xFF);
  m.s.In[1] = 0xFBFBFFFF;  // outside holds P1.2 low
  m.Step(1);
  EXPECT_EQ(m.s.Iram[P1], 0xF9);  // FBh read from the pins, bit 1 cleared
}

TEST(Cpu8051Core, AddressesWrapInsideCodeMemory) {
  // LJMP 0800h runs the code at 0000h again; MOVC reaches past 2 KB the same way.
  Machine m{0x02, 0x08, 0x00};
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0800);
  m.Step(1);
  EXPECT_EQ(m.s.Pc, 0x0800);
  Machine c{0x93};  // MOVC A,@A+DPTR
  c.s.Code[0x10] = 0xAB;
  c.s.Iram[DPH] = 0xFF;
  c.s.Iram[DPL] = 0xFF;
  c.a() = 0x11;  // FFFFh + 11h = 10010h
  c.Step(1);
  EXPECT_EQ(c.a(), 0xAB);
}

TEST(Cpu8051Core, UnknownOpcodeStopsEveryRun) {
  Machine m{0x00, 0xA5};
  m.env.hook = false;
  Core<TestEnv>::Run(m.s, m.env);
  EXPECT_EQ(m.s.Pc, 1);
  EXPECT_EQ(m.env.instructionsValue, 1u);
  ASSERT_EQ(m.env.texts.size(), 1u);
  EXPECT_EQ(m.env.texts[0], "2:Unknown instruction");
  const uint64_t tackts = m.env.tacktsValue;
  m.env.hook = true;
  m.Step(5);
  EXPECT_EQ(m.s.Pc, 1);
  EXPECT_EQ(m.env.tacktsValue, tackts);
  EXPECT_EQ(m.env.texts.size(), 2u);
}

TEST(Cpu8051Core, StopWithoutHook) {
  Machine m{0x80, 0xFE};
  m.env.hook = false;
  m.env.stop = true;
  Core<TestEnv>::Run(m.s, m.env);
  EXPECT_EQ(m.env.instructionsValue, 0u);
}

TEST(Cpu8051Core, OutputWordQueuedOncePerInstruction) {
  Machine m{0x75, 0x90, 0x00};  // MOV P1,#0
  m.Step(1);                    // flushes the power-on words and this one
  m.env.writes.clear();
  m.load(3, {0x63, 0x90, 0xFF});  // XRL P1,#FFh reads and writes P1
  m.Step(1);
  ASSERT_EQ(m.env.writes.size(), 1u);
  EXPECT_EQ(m.env.writes[0], &m.s.Out[1].Contact);
  m.env.writeSink = false;  // without a sink the queue is emptied unreported
  m.load(6, {0x75, 0x80, 0x00});
  m.Step(1);
  EXPECT_EQ(m.s.changed.Used, 0u);
}

}  // namespace
}  // namespace cpu8051::test
