// The Cpu80x86 core alone, driven by a test host instead of the plug-in: the run protocol
// (kinds, clocks, counters, the stop flag, the unknown opcode) and the instruction cycle's
// hidden state.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Cpu80x86/core80x86.h"
#include "simulators/framework/tests/core_host.h"
#include "simulators/framework/tests/core_machine.h"

namespace x86sim {
namespace {

using TestCore = Core<simtest::CCoreHost>;

// One core with its host, powered on, with a program at address 0.
struct Machine : simtest::CoreMachine<State, Core, simtest::CCoreHost> {
  explicit Machine(std::initializer_list<std::uint8_t> program) {
    std::uint16_t at = 0;
    for (std::uint8_t b : program) s.Mem[at++] = b;
  }
};

TEST(Cpu80x86Core, RunProtocolUpToAnUnknownOpcode) {
  // MOV AX,1234h; PUSH AX; POP BX; HLT (not in this instruction set)
  Machine m({0xB8, 0x34, 0x12, 0x50, 0x5B, 0xF4});
  m.s.R[SP] = 0x100;
  m.Run(100);
  EXPECT_EQ(m.s.R[BX], 0x1234);
  EXPECT_EQ(m.s.R[SP], 0x100);
  EXPECT_EQ(m.s.R[IP], 5);  // still on the HLT
  EXPECT_EQ(m.env.instructionsValue, 3u);
  EXPECT_EQ(m.env.tacktsValue, 3u);
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{cpu::KindRunEntry, 0, 0, 0}));
  EXPECT_EQ(m.env.cycles, (std::vector<unsigned>{0, 1, 1, 1}));
  EXPECT_EQ(m.env.texts, (std::vector<std::string>{"2:Unknown instruction"}));

  // The next run starts with the run-entry kind and the clocks of the last instruction run.
  m.s.Mem[5] = 0x90;
  m.Run(1);
  EXPECT_EQ(m.env.kinds.back(), 0u);
  EXPECT_EQ(m.env.kinds[m.env.kinds.size() - 2], cpu::KindRunEntry);
  EXPECT_EQ(m.env.cycles[m.env.cycles.size() - 2], 1u);
  EXPECT_EQ(m.env.instructionsValue, 4u);
}

TEST(Cpu80x86Core, WithoutAHookTheStopFlagEndsTheRunBeforeAnything) {
  Machine m({0x40});  // INC AX
  m.env.hook = false;
  m.env.stop = true;
  m.Run(0);
  EXPECT_EQ(m.s.R[AX], 0);
  EXPECT_EQ(m.env.instructionsValue, 0u);
}

TEST(Cpu80x86Core, EachInstructionPrefetchesAtRipAndClearsTheSegments) {
  // JMP FAR 1234h:0010h, then at 0010h: MOV AL,[BX] (8Ah 07h)
  Machine m({0xEA, 0x10, 0x00, 0x34, 0x12});
  m.s.Mem[0x10] = 0x8A;
  m.s.Mem[0x11] = 0x07;
  m.s.R[DS] = 0x55;
  m.Run(1);
  EXPECT_EQ(m.s.R[CS], 0x1234);  // loaded by the far jump, cleared before the next instruction
  EXPECT_EQ(m.s.R[DS], 0);
  EXPECT_EQ(Rip(m.s), 0x10);
  EXPECT_EQ(m.s.Prefetch[0], 0xEA);
  // The prefetch of the next instruction reads at CS * 16 + RIP, masked into the memory.
  m.s.Mem[(0x12340 + 0x10) & 0xFFFF] = 0x8B;
  m.Run(1);
  EXPECT_EQ(m.s.Prefetch[0], 0x8B);
  EXPECT_EQ(m.s.R[CS], 0);
  EXPECT_EQ(m.s.R[IP], 0x12);
}

// The run keeps the counters in locals: the hook and the message sink still see them as
// they stand, and what the hook writes into them holds.
struct CountingHost : simtest::CCoreHost {
  std::vector<std::uint64_t> seen;  // Instructions at each hook call and each message
  bool BeforeExecute(unsigned kind, unsigned c) {
    seen.push_back(instructionsValue);
    if (instructionsValue == 2) instructionsValue = 100;
    return CCoreHost::BeforeExecute(kind, c);
  }
  void SendText(unsigned kind, const char* text) {
    seen.push_back(instructionsValue);
    CCoreHost::SendText(kind, text);
  }
};

TEST(Cpu80x86Core, HookAndMessagesSeeTheCountersOfTheRun) {
  const auto owner = std::make_unique<State>();
  State& s = *owner;
  InitState(s);
  CountingHost env;
  Core<CountingHost>::Reset(s, env);
  const std::uint8_t program[] = {0x40, 0x40, 0x40, 0xF6, 0xF3};  // INC AX x3; DIV BL (BL = 0)
  std::copy(std::begin(program), std::end(program), s.Mem);
  env.budget = 4;
  Core<CountingHost>::Run(s, env);
  EXPECT_EQ(env.seen, (std::vector<std::uint64_t>{0, 1, 2, 101, 101, 102}));
  EXPECT_EQ(env.texts, (std::vector<std::string>{"2:Division by zero"}));
  EXPECT_EQ(env.instructionsValue, 102u);
  EXPECT_EQ(env.tacktsValue, 4u);
}

}  // namespace
}  // namespace x86sim
