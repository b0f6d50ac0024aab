// The Orvo core driven alone (the executed words, the stops), and Orvo.so through the
// plug-in boundary as the host sees it (the resource chain and its shared storage,
// power-on, the messages).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Orvo/coreOrvo.h"
#include "simulators/framework/tests/core_host.h"
#include "simulators/framework/tests/core_machine.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

using namespace orvo;

using Machine = simtest::CoreMachine<State, Core, simtest::CCoreHost>;

TEST(OrvoCore, EmptyCodeMemoryRunsNops) {
  Machine m;
  m.s.regs[RPSW] = 0x1234;
  m.Run(5);
  EXPECT_EQ(m.s.regs[RPC], 5);
  EXPECT_EQ(m.env.instructionsValue, 5u);
  EXPECT_EQ(m.env.tacktsValue, 5u);
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m.s.regs[RPSW], 0x1234);
}

// Each executed word and its effect on one data byte; flags and the other bytes stay.
TEST(OrvoCore, ExecutedWords) {
  const struct {
    uint16_t word;
    uint8_t before, after;  // data byte 0x10
  } cases[] = {
      {0x0000, 0x5A, 0x5A}, {0xF010, 0x5A, 0xA5}, {0xF010, 0x00, 0xFF},
      {0xF110, 0x5A, 0x5A}, {0xF011, 0x5A, 0x5A},  // another byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    Machine m;
    m.s.code[0] = c.word;
    m.s.data[0x10] = c.before;
    m.s.regs[RPSW] = 0x01FF;
    m.Run(1);
    EXPECT_EQ(m.s.data[0x10], c.after);
    EXPECT_EQ(m.s.data[0x11], c.word == 0xF011 ? 0xFF : 0x00);
    EXPECT_EQ(m.s.regs[RPC], 1);
    EXPECT_EQ(m.s.regs[RPSW], 0x01FF);
    EXPECT_EQ(m.env.instructionsValue, 1u);
    EXPECT_EQ(m.env.tacktsValue, 1u);
    EXPECT_TRUE(m.env.texts.empty());
  }
}

// Every word the table does not execute stops the run before it, with a message.
TEST(OrvoCore, EveryOtherWordIsAnUnknownInstruction) {
  Machine m;
  unsigned executed = 0;
  for (unsigned w = 0; w < 0x10000; ++w) {
    m.s.code[0] = uint16_t(w);
    m.s.regs[RPC] = 0;
    m.env.texts.clear();
    m.env.instructionsValue = 0;
    m.Run(1);
    const bool runs = w == 0 || (w >> 8) == 0xF0 || (w >> 8) == 0xF1;
    executed += runs;
    ASSERT_EQ(m.s.regs[RPC], runs ? 1 : 0) << std::hex << w;
    ASSERT_EQ(m.env.instructionsValue, runs ? 1u : 0u) << std::hex << w;
    ASSERT_EQ(m.env.texts, runs ? std::vector<std::string>{} : std::vector<std::string>{"2:Unknown instruction"})
        << std::hex << w;
  }
  EXPECT_EQ(executed, 513u);
}

// PC counts 16 bits but the code memory ends at 0x7FFF: the fetch past it is a stop.
TEST(OrvoCore, FetchPastTheCodeMemoryStops) {
  Machine m;
  m.s.regs[RPC] = 0x7FFF;
  m.Run(3);
  EXPECT_EQ(m.s.regs[RPC], 0x8000);
  EXPECT_EQ(m.env.instructionsValue, 1u);
  EXPECT_EQ(m.env.texts, (std::vector<std::string>{"2:Program counter outside the code memory"}));
  m.s.regs[RPC] = 0xFFFF;
  m.Run(1);
  EXPECT_EQ(m.s.regs[RPC], 0xFFFF);
  EXPECT_EQ(m.env.instructionsValue, 1u);
}

class OrvoPlugin : public simtest::CPluginTest {
 protected:
  OrvoPlugin() : CPluginTest(TARLIN_DIST_DIR "/Devices/Orvo.so", "Orvo", "CPU") {}
  uint16_t& Word(const char* name, unsigned index = 0) { return reinterpret_cast<uint16_t*>(Bytes(name))[index]; }
};

TEST_F(OrvoPlugin, ResourcesShareTheCoreState) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"RST"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers), (std::vector<std::string>{"Data memory", "Code memory", "CPU"}));
  EXPECT_EQ(Group(cpu->Registers, cpu->Flags),
            (std::vector<std::string>{"A", "AH", "AL", "B", "BH", "BL", "CPSW", "DI", "PC", "PG0", "PG1", "PSW", "RP",
                                      "SI", "SP", "SPSW"}));
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"AC", "C", "I", "P", "R", "S", "V", "Z"}));
  EXPECT_EQ(Group(cpu->Bits, nullptr), (std::vector<std::string>{"LEFT_BIT"}));

  ExpectShapes({
      {"RST", 0x10000002, 1, 1},
      {"Data memory", 3, 8, 256},
      {"Code memory", 0x80000003, 16, 0x8000},
      {"CPU", 3, 8, 18},
      {"A", 0x20000003, 16, 1},
      {"AL", 3, 8, 1},
      {"SPSW", 3, 8, 1},
      {"C", 0x20000003, 1, 1},
      {"LEFT_BIT", 3, 1, 1},
  });
  void* mem = nullptr;
  ASSERT_EQ(Find("Code memory")->Resource->QueryData(&IID_MemoryData, &mem), S_OK);
  EXPECT_STREQ(static_cast<cpu::CMemoryData*>(mem)->Pointer->Name, "PC");
  static_cast<cpu::CMemoryData*>(mem)->Memory->Release();

  // Writing AL through the host changes the low byte of A and element 0 of CPU.
  Word("A") = 0x1234;
  *Bytes("AL") = 0x99;
  EXPECT_EQ(Word("A"), 0x1299);
  EXPECT_EQ(Bytes("CPU")[0], 0x99);
  EXPECT_EQ(Bytes("CPU")[1], 0x12);
  // The CPU memory ends with PC; flags and LEFT_BIT are bits of PSW.
  Word("PC") = 0x4321;
  EXPECT_EQ(Bytes("CPU")[16], 0x21);
  EXPECT_EQ(Bytes("CPU")[17], 0x43);
  Word("PSW") = 0x0140;
  const dev::CResourceData* z = Find("Z");
  EXPECT_EQ(*static_cast<uint8_t*>(z->ReadValue) >> z->BitOffset & 1, 1);
  const dev::CResourceData* left = Find("LEFT_BIT");
  EXPECT_EQ(*static_cast<uint8_t*>(left->ReadValue) >> left->BitOffset & 1, 1);
  EXPECT_EQ(*Bytes("SPSW"), 0x01);
  EXPECT_EQ(*Bytes("CPSW"), 0x40);
}

TEST_F(OrvoPlugin, PowerOnKeepsTheStateAndStopsOnAnUnknownWord) {
  Word("Code memory", 0) = 0xF005;
  Word("Code memory", 1) = 0x0000;
  Word("Code memory", 2) = 0x0001;
  Bytes("Data memory")[5] = 0x0F;
  Word("B") = 0xBEEF;
  Word("PC") = 0x0100;
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(*static_cast<uint32_t*>(Find("RST")->WriteValue), 0xFFFFFFFFu);
  EXPECT_EQ(Word("PC"), 0);
  EXPECT_EQ(Word("B"), 0xBEEF);
  simtest::CTextRecorder texts;
  cpu->SendText = &texts;
  EXPECT_EQ(cpu->Execute->Execute(), 2u);
  EXPECT_EQ(texts.lines, (std::vector<std::string>{"2:Unknown instruction"}));
  EXPECT_EQ(Word("PC"), 2);
  EXPECT_EQ(Bytes("Data memory")[5], 0xF0);
  EXPECT_EQ(cpu->Instructions, 2u);
  EXPECT_EQ(cpu->Tackts, 2u);
  cpu->SendText = nullptr;
}

}  // namespace
