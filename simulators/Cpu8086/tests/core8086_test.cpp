// The Cpu8086 core alone, driven by a test host instead of the plug-in: the run protocol,
// the announcements of operand accesses in their order, and INT through the host.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulators/Cpu8086/core8086.h"
#include "simulators/framework/tests/core_host.h"
#include "simulators/framework/tests/core_machine.h"

namespace cpu8086 {
namespace {

struct TestEnv : simtest::CCoreHost {
  std::vector<std::pair<char, const void*>> accesses;  // 'r' or 'w', address
  std::vector<unsigned> interrupts;
  bool goOn = true;  // the answer of the DOS service

  // A host that writes IP in one of its calls: the first of the kind named ('r' or 'w' an
  // announcement, 'i' the DOS service, 'h' the hook after the run's entry) sets *ip.
  char redirectOn = 0;
  std::uint16_t* ip = nullptr;
  std::uint16_t redirectTo = 0;

  void NotifyRead(const void* p, unsigned) {
    accesses.emplace_back('r', p);
    Redirect('r');
  }
  void NotifyWrite(const void* p, unsigned) {
    accesses.emplace_back('w', p);
    Redirect('w');
  }
  bool Int(unsigned number) {
    interrupts.push_back(number);
    Redirect('i');
    return goOn;
  }
  bool BeforeExecute(unsigned kind, unsigned c) {
    if (kind != cpu::KindRunEntry) Redirect('h');
    return CCoreHost::BeforeExecute(kind, c);
  }
  void Redirect(char kind) {
    if (redirectOn != kind) return;
    *ip = redirectTo;
    redirectOn = 0;
  }
};

using TestCore = Core<TestEnv>;

struct Machine : simtest::CoreMachine<State, Core, TestEnv> {
  explicit Machine(std::initializer_list<std::uint8_t> program) {
    BuildDispatchTables();
    std::uint16_t at = 0;
    for (std::uint8_t b : program) s.Mem[at++] = b;
  }
};

TEST(Cpu8086Core, CallAndReturnKindsAndTheCounters) {
  // CALL 0006h; INT 21h; (0006h) RET
  Machine m({0xE8, 0x03, 0x00, 0xCD, 0x21, 0x90, 0xC3});
  m.s.R[SP] = 0x200;
  m.Run(2);
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{cpu::KindRunEntry, cpu::KindCall, cpu::KindReturn}));
  EXPECT_EQ(m.env.cycles, (std::vector<unsigned>{0, 1, 1}));
  EXPECT_EQ(m.s.R[IP], 3);
  EXPECT_EQ(m.env.instructionsValue, 2u);
  EXPECT_EQ(m.env.tacktsValue, 2u);
}

TEST(Cpu8086Core, AnIntWhoseServiceSaysStopIsNotCounted) {
  Machine m({0xCD, 0x21, 0x40});  // INT 21h; INC AX
  m.env.goOn = false;
  m.Run(5);
  EXPECT_EQ(m.env.interrupts, (std::vector<unsigned>{0x21}));
  EXPECT_EQ(m.s.R[IP], 0);
  EXPECT_EQ(m.env.instructionsValue, 0u);
  // The next run's first call hears cycles 0: the last step ended a run.
  m.env.goOn = true;
  m.Run(2);
  EXPECT_EQ(m.env.cycles[1], 0u);
  EXPECT_EQ(m.s.R[AX], 1);
  EXPECT_EQ(m.env.instructionsValue, 2u);
}

TEST(Cpu8086Core, OperandAccessesAreAnnouncedInOrder) {
  Machine m({0x01, 0xD8, 0xFE, 0x07});  // ADD AX,BX; INC BYTE [BX]
  m.s.R[BX] = 0x100;
  m.Run(2);
  const void* ax = &m.s.R[AX];
  const void* bx = &m.s.R[BX];
  const void* cell = &m.s.Mem[0x100];
  using A = std::pair<char, const void*>;
  EXPECT_EQ(m.env.accesses, (std::vector<A>{{'r', ax}, {'r', bx}, {'w', ax}, {'r', cell}, {'w', cell}}));
  EXPECT_EQ(m.s.R[AX], 0x100);
  EXPECT_EQ(m.s.Mem[0x100], 1);
}

// The next instruction starts where IP stands after the host's calls, though the core
// fetches from where the last instruction left IP: a host that writes IP between two
// instructions, or during one once it has moved IP past itself, is obeyed.
TEST(Cpu8086Core, TheHostsWriteOfIpIsWhereTheNextInstructionStarts) {
  const struct {
    const char* what;
    char on;
    std::initializer_list<std::uint8_t> program;  // at 0; INC CX follows it, INC DX is at 20h
  } cases[] = {
      {"the read announcement of the flags by LAHF", 'r', {0x9F}},
      {"the write announcement of MOV [0100h],AX", 'w', {0x89, 0x06, 0x00, 0x01}},
      {"the DOS service of INT 21h", 'i', {0xCD, 0x21}},
      {"the hook after a NOP", 'h', {0x90}},
      {"the hook after a taken JMP", 'h', {0xEB, 0x02, 0x90, 0x90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m(c.program);
    m.s.Mem[c.program.size()] = 0x41;  // INC CX
    m.s.Mem[0x20] = 0x42;              // INC DX
    m.s.Mem[0x21] = 0x90;
    m.env.ip = &m.s.R[IP];
    m.env.redirectTo = 0x20;
    m.env.redirectOn = c.on;
    m.Run(2);
    EXPECT_EQ(m.env.redirectOn, 0) << "the host was not called";
    EXPECT_EQ(m.s.R[DX], 1);
    EXPECT_EQ(m.s.R[CX], 0);
    EXPECT_EQ(m.s.R[IP], 0x21);
  }
}

TEST(Cpu8086Core, AnUnknownFormStopsWithItsMessage) {
  Machine m({0x40, 0xF6, 0xC8});  // INC AX; F6h with reg field 1
  m.Run(5);
  EXPECT_EQ(m.s.R[IP], 1);
  EXPECT_EQ(m.env.instructionsValue, 1u);
  EXPECT_EQ(m.env.texts, (std::vector<std::string>{"2:Unknown instruction"}));
}

}  // namespace
}  // namespace cpu8086
