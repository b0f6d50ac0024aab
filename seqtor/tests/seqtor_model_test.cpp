#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"
#include "seqtor/tests/seqtor_test_util.h"

#include <gtest/gtest.h>

using namespace seqtor;
using namespace seqtor::test;

namespace {

class SeqModel : public ::testing::Test {
 protected:
  void SetUp() override {
    m = std::make_unique<CSeqModel>();
    m->SetHost(&host);
    m->SetHookCell(&hook);
    m->SetTickCounter(&ticks);
  }
  // Runs `p` from word 0 one step at a time.
  void StepN(const CProgram& p, int steps) {
    p.LoadInto(*m);
    m->Reset();
    for (int i = 0; i < steps; i++) m->Step();
  }
  std::unique_ptr<CSeqModel> m;
  CRecordingHost host;
  cpu::IBeforeExecute* hook = &host;
  uint64_t ticks = 0;
};

constexpr uint32_t S1 = SeqSignedBit(1), S2 = SeqSignedBit(2), S3 = SeqSignedBit(3), X1 = SeqIndexedBit(1);

TEST_F(SeqModel, ArithmeticEdgeTable) {
  struct Case {
    const char* what;
    uint32_t opcode, flags, a, av, b, bv, d, dv, cf;
    uint64_t want;
    uint32_t wantCf;
  };
  // A at cell 100, B at 200, D at 300.
  const Case cases[] = {
      {"4-bit ones + ones into 8 bits", opAdd, 0, 4, 0xF, 4, 0xF, 8, 0, 1, 0x1E, 0},
      {"4-bit ones + ones into 4 bits", opAdd, 0, 4, 0xF, 4, 0xF, 4, 0, 0, 0xE, 1},
      {"0 - 1 into 8 bits", opSub, 0, 4, 0, 4, 1, 8, 0, 0, 0xFF, 1},
      {"signed -7 / 2", opDiv, S1, 4, 0x9, 4, 2, 4, 0, 0, 0xD, 0},
      {"divide by zero keeps D", opDiv, 0, 4, 7, 4, 0, 8, 0x5A, 0, 0x5A, 0},
      {"remainder by zero keeps D", opMod, 0, 4, 7, 4, 0, 8, 0x5A, 0, 0x5A, 0},
      {"signed -1 * unsigned 3", opMul, S1, 4, 0xF, 4, 3, 8, 0, 0, 0xFD, 0},
      {"7 mod 3", opMod, 0, 8, 7, 8, 3, 8, 0, 1, 1, 1},
      {"xor keeps the longer's bits", opXor, 0, 4, 0x5, 8, 0xF3, 16, 0xFFFF, 0, 0xF6, 0},
      {"and clears above the shorter", opAnd, 0, 4, 0xF, 8, 0xFF, 8, 0xFF, 0, 0x0F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBits(*m, 100, c.a, c.av);
    SetBits(*m, 200, c.b, c.bv);
    SetBits(*m, 300, c.d, c.dv);
    m->Data()[0] = uint8_t(c.cf);
    StepN(CProgram()({Word(c.opcode, 3, c.flags), 100, c.a, 200, c.b, 300, c.d}), 1);
    EXPECT_EQ(Bits(*m, 300, c.d), c.want);
    EXPECT_EQ(m->Data()[0], c.wantCf);
  }
}

TEST_F(SeqModel, SingleOperandEdgeTable) {
  struct Case {
    const char* what;
    CProgram p;
    uint32_t size;
    uint64_t before;
    uint32_t cf;
    uint64_t after;
    uint32_t wantCf;
  };
  const Case cases[] = {
      {"INC of all ones", CProgram()({Word(opInc, 1), 100, 8}), 8, 0xFF, 0, 0, 1},
      {"DEC keeps the carry", CProgram()({Word(opDec, 1), 100, 8}), 8, 0, 1, 0xFF, 1},
      {"NEG of zero into 8 bits", CProgram()({Word(opNeg, 2), 100, 4, 100, 8}), 8, 0xF0, 1, 0, 1},
      {"ROL by the width", CProgram()({Word(opRol, 2), 100, 8, 8}), 8, 0x81, 0, 0x81, 1},
      {"RCL of 8 bits by 9", CProgram()({Word(opRcl, 2), 100, 8, 9}), 8, 0x5A, 1, 0x5A, 1},
      {"SHR signed fills with the top", CProgram()({Word(opShr, 2, S1), 100, 8, 2}), 8, 0x80, 0, 0xE0, 0},
      {"SHR unsigned fills with zeros", CProgram()({Word(opShr, 2), 100, 8, 2}), 8, 0x80, 1, 0x20, 0},
      {"SHLD by 0 changes nothing", CProgram()({Word(opShld, 3), 100, 4, 104, 4, 0}), 8, 0xA5, 1, 0xA5, 1},
      {"SHRD by 0 changes nothing", CProgram()({Word(opShrd, 3), 100, 4, 104, 4, 0}), 8, 0xA5, 0, 0xA5, 0},
      {"SHLD by W+1 clears", CProgram()({Word(opShld, 3), 100, 4, 104, 4, 9}), 8, 0xFF, 1, 0, 0},
      {"LSB finds the highest one", CProgram()({Word(opLsb, 2), 100, 8, 100, 8}), 8, 0x50, 0, 6, 0},
      {"NOT into a wider part", CProgram()({Word(opNot, 2), 100, 4, 100, 8}), 8, 0x05, 0, 0xFA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBits(*m, 100, c.size, c.before);
    m->Data()[0] = uint8_t(c.cf);
    StepN(c.p, 1);
    EXPECT_EQ(Bits(*m, 100, c.size), c.after);
    EXPECT_EQ(m->Data()[0], c.wantCf);
  }
}

TEST_F(SeqModel, OperandBoundsAndIndexing) {
  // Ending exactly at the last cell is valid.
  SetBits(*m, 65528, 8, 0);
  StepN(CProgram()({Word(opSet, 1), 65528, 8}), 1);
  EXPECT_EQ(Bits(*m, 65528, 8), 0xFFu);
  EXPECT_TRUE(host.texts.empty());
  EXPECT_FALSE(m->StopRequested());
  // One cell more: the message, a stop and an empty operand (nothing written).
  SetBits(*m, 65528, 8, 0);
  StepN(CProgram()({Word(opSet, 1), 65529, 8}), 1);
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_EQ(host.texts[0], "выход индекса за границы массива");
  EXPECT_TRUE(m->StopRequested());
  EXPECT_EQ(Bits(*m, 65528, 8), 0u);

  // An indexed operand of size 8 with index 3 starts 24 cells on.
  host.texts.clear();
  SetBits(*m, 50, 4, 3);
  StepN(CProgram()({Word(opSet, 1, X1), 1000, 8, 50, 4}), 1);
  EXPECT_EQ(Bits(*m, 1024, 8), 0xFFu);
  EXPECT_EQ(Bits(*m, 1000, 24), 0u);
  EXPECT_EQ(m->Ip(), 5);
  // An index variable that lies partly outside the memory is refused like an operand.
  StepN(CProgram()({Word(opSet, 1, X1), 1000, 8, 65530, 10}), 1);
  EXPECT_EQ(host.texts.size(), 1u);
  // A huge index cannot wrap round to a valid cell.
  SetBits(*m, 50, 32, 0x80000000u);
  StepN(CProgram()({Word(opSet, 1, X1), 0, 0x20000, 50, 32}), 1);
  EXPECT_EQ(host.texts.size(), 2u);
}

TEST_F(SeqModel, ControlFlowEdges) {
  // RET with an empty call stack continues at word 0.
  m->WriteCode(10, std::vector<uint32_t>{Word(opRet, 0)}.data(), 1);
  m->Reset();
  m->SetIp(10);
  m->Step();
  EXPECT_EQ(m->Ip(), 0);
  EXPECT_EQ(m->LastKind(), cpu::KindReturn);
  // An instruction at word 65535 that does not jump continues at word 0.
  uint32_t nop = Word(opNop, 0);
  m->WriteCode(65535, &nop, 1);
  m->SetIp(65535);
  m->Step();
  EXPECT_EQ(m->Ip(), 0);
  // Opcode 79: the message and kind 0.
  StepN(CProgram()({79}), 1);
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_EQ(host.texts[0], "неизвестная инструкция");
  EXPECT_EQ(m->LastKind(), cpu::KindPlain);
  EXPECT_EQ(m->Ip(), 1);
  // A jump past the code memory continues at word 0 instead of leaving the thread stuck.
  StepN(CProgram()({Word(opJmp, 1), 0x80000000u}), 1);
  EXPECT_EQ(m->Ip(), 0);
  // CALL pushes the word after the target, RET comes back there.
  StepN(CProgram()({Word(opCall, 1), 5, Word(opNop, 0), 0, 0, Word(opRet, 0)}), 2);
  EXPECT_EQ(m->Ip(), 2);
  EXPECT_EQ(m->CallDepth(), 0u);
}

TEST_F(SeqModel, CallStackIsBounded) {
  // A call to itself fills the stack; the call after the last entry stops with a message.
  StepN(CProgram()({Word(opCall, 1), 0}), int(SeqCallDepth));
  EXPECT_EQ(m->CallDepth(), SeqCallDepth);
  EXPECT_TRUE(host.texts.empty());
  m->Step();
  EXPECT_EQ(m->CallDepth(), SeqCallDepth);
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_TRUE(m->StopRequested());
}

TEST_F(SeqModel, ComparisonsAndJeq) {
  struct Case {
    uint32_t opcode, flags, a, av, b, bv;
    bool taken;
  };
  const Case cases[] = {
      {opJeq, S1, 4, 0xF, 4, 0xF, false},       // signed -1 against unsigned 15
      {opJeq, S1 | S2, 4, 0xF, 8, 0xFF, true},  // -1 against -1 of another width
      {opJeq, 0, 4, 0x5, 8, 0x05, true},       {opJneq, S1, 4, 0xF, 4, 0xF, true}, {opJa, 0, 4, 0x8, 8, 0x07, true},
      {opJg, 0, 4, 0x8, 8, 0x07, false},  // -8 against 7
      {opJl, 0, 8, 0x80, 4, 0x1, true},        {opJae, 0, 8, 0x05, 4, 0x5, true},  {opJbe, 0, 8, 0x06, 4, 0x5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SeqForms[c.opcode].mnemonic + std::to_string(c.av) + "," + std::to_string(c.bv));
    SetBits(*m, 100, c.a, c.av);
    SetBits(*m, 200, c.b, c.bv);
    StepN(CProgram()({Word(c.opcode, 3, c.flags), 100, c.a, 200, c.b, 40}), 1);
    EXPECT_EQ(m->Ip(), c.taken ? 40 : 6);
    EXPECT_EQ(m->LastKind(), cpu::KindJump);
  }
  m->Data()[0] = 1;
  StepN(CProgram()({Word(opJc, 1), 40}), 1);
  EXPECT_EQ(m->Ip(), 40);
}

TEST_F(SeqModel, HookIsAskedOnlyWhileInstalled) {
  CProgram()({Word(opInc, 1), 100, 8, Word(opInc, 1), 100, 8, Word(opInc, 1), 100, 8}).LoadInto(*m);
  m->Reset();
  hook = nullptr;
  m->Step();
  m->SetHookCell(nullptr);
  m->Step();
  EXPECT_TRUE(host.kinds.empty());
  EXPECT_EQ(Bits(*m, 100, 8), 2u);
  m->SetHookCell(&hook);
  hook = &host;
  m->Step();
  EXPECT_EQ(host.kinds.size(), 1u);
  EXPECT_EQ(Bits(*m, 100, 8), 3u);
}

// The schematic editor's face hears of every operand read and write, the carry flag after each write.
TEST_F(SeqModel, AccessLinkHearsOperands) {
  struct CLog : CSeqAccess {
    std::vector<std::string> log;
    void OperandRead(uint32_t cell, uint32_t size) override {
      log.push_back("r" + std::to_string(cell) + ":" + std::to_string(size));
    }
    void OperandWritten(uint32_t cell, uint32_t size) override {
      log.push_back("w" + std::to_string(cell) + ":" + std::to_string(size));
    }
  } access;
  m->SetAccess(&access);
  StepN(CProgram()({Word(opAdd, 3), 100, 4, 200, 2, 300, 8})({Word(opJmp, 1), 9})({Word(opShld, 2), 100, 4, 200, 4}),
        3);
  EXPECT_EQ(access.log, (std::vector<std::string>{"r100:4", "r200:2", "r300:8", "w300:8", "w0:1", "r100:4", "r200:4",
                                                  "w100:4", "w200:4", "w0:1"}));
}

TEST_F(SeqModel, RunLoopHookAndCounters) {
  CProgram()({Word(opInc, 1), 100, 8, Word(opJmp, 1), 0}).LoadInto(*m);
  m->Reset();
  host.stopAfter = 0;  // stop before the first instruction
  m->BeginRun();
  m->Run();
  EXPECT_EQ(m->InstructionCount(), 0u);
  EXPECT_EQ(ticks, 0u);
  EXPECT_EQ(m->Threads()[0].ip, 0);
  ASSERT_EQ(host.kinds.size(), 1u);
  EXPECT_EQ(host.kinds[0], cpu::KindRunEntry);

  host.kinds.clear();
  host.stopAfter = 5;
  SetBits(*m, 100, 8, 0);
  m->BeginRun();
  m->Run();
  EXPECT_EQ(m->InstructionCount(), 5u);
  EXPECT_EQ(ticks, 5u);
  EXPECT_EQ(Bits(*m, 100, 8), 3u);
  // The hook sees the previous instruction's kind: none, INC, JMP, INC, JMP, INC.
  EXPECT_EQ(host.kinds, (std::vector<uint32_t>{cpu::KindRunEntry, cpu::KindPlain, cpu::KindJump, cpu::KindPlain,
                                               cpu::KindJump, cpu::KindPlain}));
  // The stop came before the sixth instruction: the thread stays on it.
  EXPECT_EQ(m->Threads()[0].ip, 3);
}

TEST_F(SeqModel, ExecuteKeepsTheThreadPointerCurrent) {
  CProgram()({Word(opNop, 0), Word(opInc, 1), 100, 8}).LoadInto(*m);
  m->Reset();
  m->ExecuteOne();
  EXPECT_EQ(m->Threads()[0].ip, 1);
  m->ExecuteOne();
  EXPECT_EQ(m->Threads()[0].ip, 4);
  EXPECT_EQ(m->InstructionCount(), 2u);
  EXPECT_EQ(ticks, 2u);
}

TEST_F(SeqModel, ThreadInstructions) {
  // TWAIT on a running thread repeats; TCREATE of a running thread complains; TRET ends it.
  StepN(CProgram()({Word(opTwait, 1), 0}), 1);
  EXPECT_EQ(m->Ip(), 0);
  StepN(CProgram()({Word(opTwait, 1), 7}), 1);
  EXPECT_EQ(m->Ip(), 2);
  EXPECT_EQ(host.boxes, std::vector<std::string>{"Unknown thread"});
  host.boxes.clear();
  StepN(CProgram()({Word(opTcreate, 1), 0}), 1);
  EXPECT_EQ(host.boxes, std::vector<std::string>{"Thread already running"});
  // TRET stops the thread that runs it; the environment's single step stores that.
  host.boxes.clear();
  StepN(CProgram()({Word(opTret, 1), 0}), 0);
  m->ExecuteOne();
  EXPECT_EQ(m->Threads()[0].ip, -1);
  EXPECT_TRUE(host.boxes.empty());
  // A run whose last thread ends returns by itself.
  StepN(CProgram()({Word(opTret, 1), 0}), 0);
  uint64_t before = m->InstructionCount();
  m->BeginRun();
  m->Run();
  EXPECT_EQ(m->Threads()[0].ip, -1);
  EXPECT_EQ(m->InstructionCount(), before + 1);
  m->Threads()[0].ip = -1;
  m->SetIp(0);
  m->Step();
  EXPECT_EQ(host.boxes, std::vector<std::string>{"Thread is not running"});
}

TEST_F(SeqModel, InterpreterAndFormsAgreeOnLengths) {
  // Every opcode with its usual operand count: the words the interpreter consumes equal the
  // words the table gives (jumps are given a target just past the instruction).
  for (uint32_t op = 0; op < SeqOpcodeCount; op++) {
    if (op == opCall || op == opJmp || op == opRet || op == opRet2 || op == opTret || op == opTwait) continue;
    uint32_t n = 0;
    for (uint32_t k = 1; k <= 3; k++)
      if (SeqForms[op].operand[k - 1] != okNone) n = k;
    if (op >= opJz && op <= opJneg && SeqForms[op].operand[1] == okWord) n = 2;
    uint32_t word = Word(op, n);
    uint32_t len = SeqInstructionWords(word);
    // Each data operand reads (cell 8, 8 bits), each word operand the target just past it.
    std::vector<uint32_t> words{word};
    for (uint32_t k = 1; k <= n; k++) {
      if (SeqOperandKind(op, n, k) == okWord)
        words.push_back(op == opTcreate ? 0 : len);
      else
        words.insert(words.end(), {8, 8});
    }
    SCOPED_TRACE(SeqForms[op].mnemonic);
    ASSERT_EQ(words.size(), len);
    m->WriteCode(0, words.data(), uint32_t(words.size()));
    m->Reset();
    m->Step();
    EXPECT_EQ(uint32_t(m->Ip()), len);
  }
  EXPECT_EQ(SeqInstructionWords(79), 0u);
  EXPECT_EQ(SeqInstructionWords(Word(opAdd, 3, X1 | SeqIndexedBit(2) | SeqIndexedBit(3))), SeqMaxInstructionWords);
}

TEST_F(SeqModel, WideOperandsOverlapInRotations) {
  // A 1024-bit rotation onto itself: the source is copied before it is overwritten.
  for (uint32_t i = 0; i < 1024; i++) m->Data()[1000 + i] = uint8_t(i % 3 == 0);
  StepN(CProgram()({Word(opRol, 2), 1000, 1024, 1}), 1);
  for (uint32_t i = 0; i < 1024; i++) ASSERT_EQ(m->Data()[1000 + i], uint8_t(((i + 1023) % 1024) % 3 == 0)) << i;
  EXPECT_EQ(m->Data()[0], m->Data()[1000]);
}

}  // namespace
