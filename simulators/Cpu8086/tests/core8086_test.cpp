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

  void NotifyRead(const void* p, unsigned) { accesses.emplace_back('r', p); }
  void NotifyWrite(const void* p, unsigned) { accesses.emplace_back('w', p); }
  bool Int(unsigned number) {
    interrupts.push_back(number);
    return goOn;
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
  m.run(2);
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{cpu::KindRunEntry, cpu::KindCall, cpu::KindReturn}));
  EXPECT_EQ(m.env.cycles, (std::vector<unsigned>{0, 1, 1}));
  EXPECT_EQ(m.s.R[IP], 3);
  EXPECT_EQ(m.env.instructionsValue, 2u);
  EXPECT_EQ(m.env.tacktsValue, 2u);
}

TEST(Cpu8086Core, AnIntWhoseServiceSaysStopIsNotCounted) {
  Machine m({0xCD, 0x21, 0x40});  // INT 21h; INC AX
  m.env.goOn = false;
  m.run(5);
  EXPECT_EQ(m.env.interrupts, (std::vector<unsigned>{0x21}));
  EXPECT_EQ(m.s.R[IP], 0);
  EXPECT_EQ(m.env.instructionsValue, 0u);
  // The next run's first call hears cycles 0: the last step ended a run.
  m.env.goOn = true;
  m.run(2);
  EXPECT_EQ(m.env.cycles[1], 0u);
  EXPECT_EQ(m.s.R[AX], 1);
  EXPECT_EQ(m.env.instructionsValue, 2u);
}

TEST(Cpu8086Core, OperandAccessesAreAnnouncedInOrder) {
  Machine m({0x01, 0xD8, 0xFE, 0x07});  // ADD AX,BX; INC BYTE [BX]
  m.s.R[BX] = 0x100;
  m.run(2);
  const void* ax = &m.s.R[AX];
  const void* bx = &m.s.R[BX];
  const void* cell = &m.s.Mem[0x100];
  using A = std::pair<char, const void*>;
  EXPECT_EQ(m.env.accesses, (std::vector<A>{{'r', ax}, {'r', bx}, {'w', ax}, {'r', cell}, {'w', cell}}));
  EXPECT_EQ(m.s.R[AX], 0x100);
  EXPECT_EQ(m.s.Mem[0x100], 1);
}

TEST(Cpu8086Core, AnUnknownFormStopsWithItsMessage) {
  Machine m({0x40, 0xF6, 0xC8});  // INC AX; F6h with reg field 1
  m.run(5);
  EXPECT_EQ(m.s.R[IP], 1);
  EXPECT_EQ(m.env.instructionsValue, 1u);
  EXPECT_EQ(m.env.texts, (std::vector<std::string>{"2:Unknown instruction"}));
}

}  // namespace
}  // namespace cpu8086
