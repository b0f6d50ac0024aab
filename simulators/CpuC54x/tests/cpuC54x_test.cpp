// The CpuC54x core driven alone (every form with its effect, the stops), and CpuC54x.so
// through the plug-in boundary (the resource chain and power-on).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulators/CpuC54x/coreC54x.h"
#include "simulators/framework/tests/core_host.h"
#include "simulators/framework/tests/core_machine.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

using namespace cpuc54x;

// The core and a recording host with nothing of the plug-in around them. Load copies words one
// after another and checks no bound, so a program has to end below kProgramWords.
struct Machine : simtest::CoreMachine<State, Core, simtest::CCoreHost> {
  void Load(uint16_t at, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) s.program[at++] = w;
  }
};

// One instruction at 100h with data words set before; the words that change, the next PC
// and the cycles. C, OVA and OVB are set before and stay.
TEST(CpuC54xCore, EveryFormAndItsEffect) {
  // A data address with its value, used both for what a case sets up and for what it expects to
  // change.
  struct Word {
    uint16_t address, value;
  };
  // In the first AND row, 00FFh shifted left by 4 is 0FF0h; masked with A = 1234FFFFh it leaves BL
  // = 0FF0h and BH = 0, while BG goes from 12FFh to 1200h because only the guard bits are cleared.
  // CALL moves SP from 10h to 0Fh, which is also the address of TRN, so the return address 102h
  // shows up there.
  const struct {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<Word> before, after;
    uint16_t pc;
  } cases[] = {
      {"NOP", {0xF495}, {}, {}, 0x101},
      {"MVMM AR1, SP", {0xE718}, {{0x11, 0x1234}}, {{0x18, 0x1234}}, 0x101},
      {"MVMM SP, AR7", {0xE787}, {}, {{0x17, 0x10}}, 0x101},
      {"LD Smem, T", {0x3060}, {{0x60, 0xBEEF}}, {{T, 0xBEEF}}, 0x101},
      {"LD with the indirect bit reads page 0", {0x30E0}, {{0x60, 0x4321}}, {{T, 0x4321}}, 0x101},
      {"ST T, Smem", {0x8C7F}, {{T, 0x5555}}, {{0x7F, 0x5555}}, 0x101},
      {"ST #lk, Smem", {0x7660, 0x1234}, {}, {{0x60, 0x1234}}, 0x102},
      {"ST #lk with bit 7", {0x76E0, 0x1234}, {}, {{0x60, 0x1234}}, 0x102},
      {"ANDM", {0x6860, 0x0FF0}, {{0x60, 0x1234}}, {{0x60, 0x0230}}, 0x102},
      {"CMPM equal", {0x6060, 0x1234}, {{0x60, 0x1234}, {ST0, 0x0E00}}, {{ST0, 0x1E00}}, 0x102},
      {"CMPM differs", {0x6060, 0x1234}, {{0x60, 0x1235}, {ST0, 0x1E00}}, {{ST0, 0x0E00}}, 0x102},
      {"PORTR", {0x7461, 0x0100}, {}, {{0x61, 0x00AB}}, 0x102},
      {"PORTW", {0x7561, 0x0200}, {{0x61, 0x7777}}, {}, 0x102},
      // clang-format off
      {"AND #lk, 4, A, B", {0xF134, 0x00FF}, {{AL, 0xFFFF}, {AH, 0x1234}, {AG, 0x00FF}, {BG, 0x12FF}},
       {{BL, 0x0FF0}, {BH, 0}, {BG, 0x1200}}, 0x102},
      {"AND #lk, 15, B, A", {0xF23F, 0x0003}, {{BL, 0x8000}, {BH, 0x0001}, {AG, 0x00FF}},
       {{AL, 0x8000}, {AH, 0x0001}, {AG, 0}}, 0x102},
      {"AND #lk, 16, A, A", {0xF063, 0x0FF0}, {{AL, 0x1234}, {AH, 0x5678}, {AG, 0x0001}},
       {{AL, 0}, {AH, 0x0670}, {AG, 0}}, 0x102},
      // clang-format on
      {"CALL", {0xF074, 0x0400}, {}, {{SP, 0x0F}, {TRN, 0x102}}, 0x400},
      {"RET", {0xFC00}, {{SP, 0x20}, {0x20, 0x0333}}, {{SP, 0x21}}, 0x333},
      {"FB", {0xF880, 0x07FF}, {}, {}, 0x7FF},
      {"BC TC taken", {0xF834, 0x0010}, {{ST0, 0x1E00}}, {}, 0x010},
      {"BC TC not taken", {0xF834, 0x0010}, {}, {}, 0x102},
      {"BC NTC taken", {0xF820, 0x0010}, {}, {}, 0x010},
      {"BC NTC not taken", {0xF820, 0x0010}, {{ST0, 0x1E00}}, {}, 0x102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each case, so no effect carries over; SP starts at the power-on value
    // 10h, which the MVMM SP and CALL rows rely on.
    Machine m;
    m.s.cpu[0] = 0x100;
    for (std::size_t i = 0; i < c.code.size(); ++i) m.s.program[0x100 + i] = c.code[i];
    // C, OVA and OVB set and TC clear. This comes before the case's own words so that a row can
    // replace it, as those with 1E00h do to start with TC set.
    m.s.data[ST0] = 0x0E00;
    m.s.io[0x100] = 0x00AB;
    for (const Word& w : c.before) m.s.data[w.address] = w.value;
    // Copied after the setup and before the run, then patched with the expected changes, so a
    // stray write to any other word below 100h fails the case too.
    std::vector<uint16_t> expect(m.s.data, m.s.data + 0x100);
    for (const Word& w : c.after) expect[w.address] = w.value;
    m.Run(1);
    ASSERT_TRUE(m.env.texts.empty()) << m.env.texts[0];
    EXPECT_EQ(std::vector<uint16_t>(m.s.data, m.s.data + 0x100), expect);
    EXPECT_EQ(m.s.data[ST0] & 0x0E00, 0x0E00);
    EXPECT_EQ(m.s.cpu[0], c.pc);
    // The core charges one cycle per instruction word.
    EXPECT_EQ(m.env.tacktsValue, c.code.size());
    EXPECT_EQ(m.env.kinds.back(), kForms[FormOf(c.code[0])].kind);
    // The I/O space is not part of the compared data words, so the port write needs its own check.
    if (std::string(c.name) == "PORTW") {
      EXPECT_EQ(m.s.io[0x200], 0x7777);
    }
  }
}

TEST(CpuC54xCore, PowerOnCallAndCompareBranch) {
  Machine m;
  // 0: call 10h; 2: nop; 10h: st #1234h, 60h; cmpm 60h, #1234h; bc 0, tc
  m.Load(0, {0xF074, 0x0010, 0xF495});
  // The compare finds the 1234h just stored and sets TC, so the branch at 14h is taken to address
  // 2.
  m.Load(0x10, {0x7660, 0x1234, 0x6060, 0x1234, 0xF834, 0x0002});
  // A value unlike 10h, so that the check below proves the reset wrote SP.
  m.s.data[SP] = 0x5555;
  ResetState(m.s);
  EXPECT_EQ(m.s.data[SP], 0x10);
  m.Run(1);
  EXPECT_EQ(m.s.data[TRN], 2);
  EXPECT_EQ(m.s.data[SP], 0x0F);
  m.Run(3);
  EXPECT_EQ(m.s.cpu[0], 2);
  // Call, store, compare and branch have two words each, giving 4 * 2 cycles over both runs.
  EXPECT_EQ(m.env.tacktsValue, 8u);
}

// A stop must leave PC on the offending instruction and count nothing. In the last row the word at
// 7FFh is a valid call, but its second word would lie at 800h, just past the program space.
TEST(CpuC54xCore, StopsOutsideTheModel) {
  const struct {
    const char* name;
    uint16_t pc;
    uint16_t word;
    const char* text;
  } cases[] = {
      {"a plain branch of the full set", 0x100, 0xF073, "2:Unknown instruction"},
      {"a data word", 0x100, 0x1234, "2:Unknown instruction"},
      {"PC at the end of the program space", 0x800, 0xF495, "2:Program counter outside the program memory"},
      {"PC at FFFFh", 0xFFFF, 0xF495, "2:Program counter outside the program memory"},
      {"a second word past the end", 0x7FF, 0xF074, "2:Program counter outside the program memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.s.cpu[0] = c.pc;
    // A PC outside the program space has no word to set; storing one would write past the array.
    if (c.pc < kProgramWords) m.s.program[c.pc] = c.word;
    m.Run(1);
    EXPECT_EQ(m.env.texts, (std::vector<std::string>{c.text}));
    EXPECT_EQ(m.s.cpu[0], c.pc);
    EXPECT_EQ(m.env.instructionsValue, 0u);
  }
}

class CpuC54xPlugin : public simtest::CPluginTest {
 protected:
  CpuC54xPlugin() : CPluginTest(TARLIN_DIST_DIR "/Devices/CpuC54x.so", "CpuC54x", "CPU") {}
  // For resources of 16-bit words; the pointer leads into the core's state, so writes through it
  // are seen by the processor.
  uint16_t* Words(const char* name) { return reinterpret_cast<uint16_t*>(Bytes(name)); }
};

TEST_F(CpuC54xPlugin, FactoryResourcesAndPowerOn) {
  // Each group is read from its own head up to the head of the next one in the chain, so these
  // checks also fix the order of the groups.
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"RST", "XTAL1", "XTAL2"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers),
            (std::vector<std::string>{"Data memory", "Program memory", "I/O memory", "CPU memory"}));
  EXPECT_EQ(Group(cpu->Registers, cpu->Flags).size(), 30u);
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"C", "OVA", "OVB", "TC"}));
  EXPECT_EQ(Group(cpu->Bits, nullptr), (std::vector<std::string>{"PCMode"}));
  EXPECT_EQ(Find("Data memory")->Flags, 0x40000003u);
  EXPECT_EQ(Find("Program memory")->Count, 2048u);
  EXPECT_EQ(Find("A")->Width, 48u);

  // A is AL, AH and AG as one value; the registers are data words.
  uint16_t* data = Words("Data memory");
  data[AL] = 0x3333;
  data[AH] = 0x2222;
  data[AG] = 0x0011;
  uint64_t a = 0;
  // A has 48 bits: six bytes go into a zeroed 64-bit value, with AL lowest.
  std::memcpy(&a, Bytes("A"), 6);
  EXPECT_EQ(a, 0x001122223333u);
  *Words("AR3") = 0x77;
  EXPECT_EQ(data[0x13], 0x77);

  // A NOP and then a word without a form: execution has to pass address 0 and stop at 1.
  Words("Program memory")[0] = 0xF495;
  Words("Program memory")[1] = 0xF073;
  *Words("PC") = 0x55;
  // Power-on must replace SP but keep T, so both get values that tell the two apart.
  data[SP] = 0x1234;
  data[T] = 0x4321;
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(*Words("PC"), 0);
  EXPECT_EQ(data[SP], 0x10);
  EXPECT_EQ(data[T], 0x4321);
  simtest::CTextRecorder texts;
  cpu->SendText = &texts;
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  EXPECT_EQ(texts.lines, (std::vector<std::string>{"2:Unknown instruction"}));
  EXPECT_EQ(Words("CPU memory")[0], 1);
  // The recorder is local to this test, so the device must not keep a pointer to it.
  cpu->SendText = nullptr;
}

}  // namespace
