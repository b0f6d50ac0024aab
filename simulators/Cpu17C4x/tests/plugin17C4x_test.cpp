// Cpu17C4x.so through the plug-in boundary, as the host sees it: the factory, the resource
// chain pointing into the core state, power-on values, ports B-E with their pins, read and
// write notices, the hook's kinds and the message of an unknown word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

const char* const kPluginPath = TARLIN_DIST_DIR "/Devices/Cpu17C4x.so";

using Texts = simtest::CTextRecorder;
using Hook = simtest::CBudgetHook;

class Notes final : public CUnknown<dev::IAccessNotify> {
 public:
  std::vector<const void*> Seen;
  std::function<void(const void*)> Then;
  void Notify(const void* address, unsigned) override {
    Seen.push_back(address);
    if (Then) Then(address);
  }
};

class Plugin17 : public simtest::CPluginTest {
 protected:
  Plugin17() : CPluginTest(kPluginPath, "Cpu17C4x", "U1") {}

  void SetUp() override {
    CPluginTest::SetUp();
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  }
  void TearDown() override {
    cpu->ReadNotify = nullptr;
    cpu->WriteNotify = nullptr;
    cpu->BeforeExecute = nullptr;
    cpu->SendText = nullptr;
    CPluginTest::TearDown();
  }
  void Program(std::initializer_list<std::uint16_t> words) {
    auto* code = static_cast<std::uint16_t*>(Find("Code memory")->ReadValue);
    std::size_t i = 0;
    for (std::uint16_t w : words) code[i++] = w;
  }
  // Runs n instructions through a hook.
  void Run(int n) {
    hook.budget = n;
    cpu->BeforeExecute = &hook;
    ASSERT_EQ(cpu->Processor->Run(), S_OK);
    cpu->BeforeExecute = nullptr;
  }
  std::uint8_t Reg(const char* name) { return *Bytes(name); }
  std::uint8_t* File() { return Bytes("General purpose register"); }
  // The host writes a pin group's outside word, as a link does.
  void DrivePins(const char* name, std::uint32_t word) {
    dev::CResourceData* r = Find(name);
    *static_cast<std::uint32_t*>(r->WriteValue) = word;
    r->AfterWrite->AfterWrite(0, 1);
  }
  // The host reads the word the processor drives on a pin group.
  std::uint32_t ReadPins(const char* name) {
    dev::CResourceData* r = Find(name);
    r->BeforeRead->BeforeRead(0, 1);
    return *static_cast<std::uint32_t*>(r->ReadValue);
  }
  static std::uint32_t Levels(std::uint8_t v) { return 0xFFu | std::uint32_t(v) << 16 | std::uint32_t(v) << 24; }

  Hook hook;
};

// A write by the host takes effect as the same store by the program would: each case writes
// one resource, runs the instructions that depend on it and checks the file register they set.
TEST_F(Plugin17, HostWritesTakeEffectOnTheNextInstruction) {
  struct Case {
    const char* What;
    const char* Resource;
    std::uint32_t Index;
    std::uint8_t Value;
    std::initializer_list<std::uint16_t> Program;
    std::uint8_t File;  // checked after the program
    std::uint8_t Expected;
  };
  const Case cases[] = {
      {"BSR puts bank 1 in the window", "BSR", 0, 0x01, {0x6A10}, 0x0A, 0x5A},  // MOVFP 10h,WREG
      {"the bank store shows in the window", "Banks", 0, 0x44, {0x6A10}, 0x0A, 0x44},
      {"a bank register shows in the window", "PORTA", 0, 0x21, {0x6A10}, 0x0A, 0x21},
      // MOVLB 1, MOVLB 0: the window comes back from the bank store.
      {"a window byte reaches the bank store", "General purpose register", 0x11, 0x66, {0xB801, 0xB800}, 0x11, 0x66},
      {"BSR written as a file register", "General purpose register", 0x0F, 0x01, {0x6A10}, 0x0A, 0x5A},
      {"WREG reaches MOVWF", "WREG", 0, 0x37, {0x0120}, 0x20, 0x37},  // MOVWF 20h
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
    std::uint8_t* banks = Bytes("Banks");
    banks[8] = 0x5A;
    Program(c.Program);
    HostWrite(c.Resource, c.Value, c.Index);
    Run(int(c.Program.size()));
    EXPECT_EQ(File()[c.File], c.Expected);
  }
}

TEST_F(Plugin17, ResourceChain) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"RB", "RC", "RD", "RE", "RST"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers),
            (std::vector<std::string>{"Code memory", "General purpose register", "SpecMem", "StackMem", "Banks"}));
  const std::vector<std::string> regs = Group(cpu->Registers, cpu->Flags);
  ASSERT_EQ(regs.size(), 61u);
  EXPECT_EQ(regs.front(), "ALUSTA");
  EXPECT_EQ(regs[4], "Capture2");
  EXPECT_EQ(regs.back(), "WREG");
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"C", "DC", "FD0", "FS1", "FS2", "FS3", "OV", "Z"}));
  const std::vector<std::string> bits = Group(cpu->Bits, nullptr);
  ASSERT_GE(bits.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(bits.begin(), bits.begin() + 5),
            (std::vector<std::string>{"_PD", "_RBPU", "_TO", "CA1/_PR3", "CA1ED0"}));
  EXPECT_EQ(bits.back(), "TXIF");

  // name, flags, width, count
  ExpectShapes({
      // clang-format off
      {"RB", 0x10000003, 8, 1},          {"RE", 0x10000003, 3, 1},        {"RST", 0x10000003, 1, 1},
      {"Code memory", 0x80000003, 16, 2048}, {"General purpose register", 3, 8, 256}, {"SpecMem", 3, 8, 4},
      {"StackMem", 0x40000003, 16, 22},  {"Banks", 0x13, 8, 33},          {"PC", 0x20000003, 16, 1},
      {"PORTB", 3, 8, 1},                {"TOS", 0x20000003, 8, 1},       {"Z", 0x20000003, 1, 1},
      // clang-format on
      {"STKAV", 3, 1, 1},
  });
  // Registers point into the core state: PC is the PCL:PCLATH pair of the file registers,
  // banked registers the bank store, TOS the stack pointer of the special bytes.
  EXPECT_EQ(Find("PC")->ReadValue, File() + 2);
  EXPECT_EQ(Find("PORTB")->ReadValue, Bytes("Banks") + 2);
  EXPECT_EQ(Find("PIR")->ReadValue, Bytes("Banks") + 14);
  EXPECT_EQ(Find("Timer3")->ReadValue, Bytes("Banks") + 22);
  EXPECT_EQ(Find("TOS")->ReadValue, Bytes("SpecMem") + 2);
  EXPECT_EQ(Find("TBLAT")->ReadValue, Bytes("SpecMem"));
}

TEST_F(Plugin17, PowerOnValues) {
  const struct {
    const char* name;
    std::uint8_t value;
  } cases[] = {{"DDRB", 0xFF}, {"DDRC", 0xFF}, {"DDRD", 0xFF}, {"DDRE", 0x07}, {"PIR", 0x02},
               {"PIE", 0},     {"BSR", 0},     {"PCL", 0},     {"TOS", 0},     {"TXSTA", 0x80}};
  for (const auto& c : cases) EXPECT_EQ(Reg(c.name), c.value) << c.name;
  // The first instruction is word 0.
  Program({0xB012});
  Run(1);
  EXPECT_EQ(Reg("WREG"), 0x12);
  EXPECT_EQ(cpu->Instructions, 1u);
}

TEST_F(Plugin17, StackResources) {
  Program({0xE005, 0, 0, 0, 0, 0xE009});  // CALL 5; CALL 9
  Run(2);
  EXPECT_EQ(Reg("TOS"), 2);
  const auto* stack = static_cast<const std::uint16_t*>(Find("StackMem")->ReadValue);
  EXPECT_EQ(stack[0], 1);
  EXPECT_EQ(stack[1], 6);
}

TEST_F(Plugin17, MovpfFromAPortAsksTheHostOnce) {
  // The host answers a read notice by driving port B's pins with 3Ch.
  Notes reads;
  reads.Then = [&](const void* a) {
    if (a == Find("RB")->WriteValue) DrivePins("RB", Levels(0x3C));
  };
  cpu->ReadNotify = &reads;
  Program({0x5220, 0x0E12, 0x5221});  // MOVPF 12h,20h; ADDWF 12h,0; MOVPF 12h,21h
  Run(1);
  EXPECT_EQ(reads.Seen.size(), 1u);
  EXPECT_EQ(File()[0x20], 0x3C);
  EXPECT_EQ(File()[0x12], 0x3C);
  // Another instruction reads the window byte as it is, without asking.
  DrivePins("RB", Levels(0x0F));
  EXPECT_EQ(Reg("PORTB"), 0x0F);  // the bank store follows the pins at once
  EXPECT_EQ(File()[0x12], 0x3C);  // the window only on the next MOVPF or BSR write
  Run(1);
  EXPECT_EQ(reads.Seen.size(), 1u);
  EXPECT_EQ(Reg("WREG"), 0x3C);
  Run(1);
  EXPECT_EQ(reads.Seen.size(), 2u);  // once per instruction
  EXPECT_EQ(File()[0x21], 0x3C);     // the host drove 3Ch again
}

TEST_F(Plugin17, WindowFollowsPinsAfterABsrWrite) {
  DrivePins("RB", Levels(0xA5));
  EXPECT_EQ(Reg("PORTB"), 0xA5);
  EXPECT_NE(File()[0x12], 0xA5);
  Program({0x290F});  // CLRF BSR,1: a write to BSR refreshes the window
  Run(1);
  EXPECT_EQ(File()[0x12], 0xA5);
}

TEST_F(Plugin17, MovfpToAPortIsReported) {
  Notes writes;
  cpu->WriteNotify = &writes;
  const void* ownC = Find("RC")->ReadValue;
  // MOVLB 1; MOVLW 0; MOVWF 10h (DDRC := 0: outputs); MOVLW 5Ah; MOVFP WREG,11h; MOVWF 11h
  Program({0xB801, 0xB000, 0x0110, 0xB05A, 0x710A, 0x0111});
  Run(4);
  EXPECT_TRUE(writes.Seen.empty());
  Run(1);
  ASSERT_EQ(writes.Seen.size(), 1u);  // at the end of that instruction
  EXPECT_EQ(writes.Seen[0], ownC);
  EXPECT_EQ(Reg("PORTC"), 0x5A);
  Run(1);
  EXPECT_EQ(writes.Seen.size(), 1u);  // MOVWF changes PORTC without a report
  EXPECT_EQ(ReadPins("RC"), Levels(0x5A));
}

TEST_F(Plugin17, PinsOfInputsAndOutputs) {
  // Inputs (DDR 1) present 1 with nothing driving them; outputs their latch.
  EXPECT_EQ(ReadPins("RB"), Levels(0xFF));
  std::uint8_t* banks = Bytes("Banks");
  banks[1] = 0x0F;  // DDRB: low half inputs
  banks[2] = 0x50;  // PORTB latch
  EXPECT_EQ(ReadPins("RB"), Levels(0x5F));
  // A driven input takes the level; an output keeps its latch whatever the outside drives.
  DrivePins("RB", Levels(0x00));
  EXPECT_EQ(Reg("PORTB"), 0x50);
  // Ports D and E the same, in bank 1.
  banks[8 + 4] = 0x00;  // DDRE: outputs
  banks[8 + 5] = 0x05;
  EXPECT_EQ(ReadPins("RE") & 0x00070000u, 0x00050000u);
  DrivePins("RD", Levels(0x81));
  EXPECT_EQ(Reg("PORTD"), 0x81);
}

TEST_F(Plugin17, HookKindsAndUnknownWords) {
  Texts texts;
  cpu->SendText = &texts;
  // LCALL 4; an unknown word where the RETURN at 4 comes back to.
  Program({0xB704, 0x3600, 0, 0, 0x0002});
  Run(10);
  EXPECT_EQ(hook.kinds, (std::vector<unsigned>{255, 1, 3}));
  EXPECT_EQ(texts.lines, std::vector<std::string>{"2:Unknown instruction"});
  EXPECT_EQ(Reg("PCL"), 1);
  EXPECT_EQ(cpu->Instructions, 2u);
  EXPECT_EQ(cpu->Tackts, 2u);
}

}  // namespace
