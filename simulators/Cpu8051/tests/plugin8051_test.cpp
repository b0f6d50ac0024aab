// Cpu8051.so through the plug-in boundary, as the host sees it: the factory, the
// resource chain, power-on, Execute, the host's write hooks and the messages.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

const char* const kPluginPath = TARLIN_DIST_DIR "/Devices/Cpu8051.so";

using Texts = simtest::CTextRecorder;
using Hook = simtest::CBudgetHook;

class Cpu8051Plugin : public simtest::CPluginTest {
 protected:
  Cpu8051Plugin() : CPluginTest(kPluginPath, "Cpu8051", "U1") {}
  void SetUp() override {
    CPluginTest::SetUp();
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  }
  std::uint8_t* byteOf(const char* name) { return Bytes(name); }
  std::uint8_t* memory(const char* name) { return Bytes(name); }
  void Load(std::initializer_list<std::uint8_t> program) { CPluginTest::Load("Code Memory", program); }
};

TEST_F(Cpu8051Plugin, ResourceChainInOrder) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"P0", "P1", "P2", "P3", "T0", "T1", "RD", "WR",
                                                                       "TXD", "RST", "RXD", "INT0", "INT1"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers),
            (std::vector<std::string>{"Internal Data Memory", "Code Memory", "External Data Memory"}));
  EXPECT_EQ(Group(cpu->Registers, cpu->Flags),
            (std::vector<std::string>{"A",  "ACC",  "B",   "DPH", "DPL",  "DPTR",   "IE",     "IP",   "P0",
                                      "P1", "P2",   "P3",  "PC",  "PCON", "PSW",    "R0",     "R1",   "R2",
                                      "R3", "R4",   "R5",  "R6",  "R7",   "RCAP2H", "RCAP2L", "SBUF", "SCON",
                                      "SP", "TCON", "TH0", "TH1", "TH2",  "TL0",    "TL1",    "TL2",  "TMOD"}));
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"AC", "CY", "F0", "OV", "P", "RS0", "RS1"}));
  std::vector<std::string> bits = Group(cpu->Bits, nullptr);
  EXPECT_EQ(bits.size(), 50u);
  EXPECT_TRUE(std::is_sorted(bits.begin(), bits.end()));

  dev::CResourceData* internal = Find("Internal Data Memory");
  EXPECT_EQ(internal->Flags & 0xC0000000u, 0x40000000u);
  EXPECT_EQ(internal->Count, 256u);
  dev::CResourceData* code = Find("Code Memory");
  EXPECT_EQ(code->Flags & 0xC0000000u, 0x80000000u);
  EXPECT_EQ(code->Count, 2048u);
  void* mem = nullptr;
  ASSERT_EQ(code->Resource->QueryData(&IID_MemoryData, &mem), S_OK);
  EXPECT_STREQ(static_cast<cpu::CMemoryData*>(mem)->Pointer->Name, "PC");
  static_cast<cpu::CMemoryData*>(mem)->Memory->Release();

  dev::CResourceData* rst = Find("RST");
  EXPECT_EQ(rst->Flags & 3u, 2u);  // written by the outside only
  dev::CResourceData* t1 = Find("T1");
  EXPECT_EQ(t1->BitOffset, 5u);
  EXPECT_EQ(t1->Flags & 0x10000003u, 0x10000003u);
  EXPECT_EQ(Find("DPTR")->Width, 16u);
  EXPECT_EQ(Find("DPTR")->Flags & 0x20000000u, 0x20000000u);
  EXPECT_EQ(Find("ACC")->Flags & 0x20000000u, 0u);
}

TEST_F(Cpu8051Plugin, PowerOnAndExecute) {
  EXPECT_EQ(cpu->Tackts, 24u);
  EXPECT_EQ(cpu->Instructions, 0u);
  EXPECT_EQ(*byteOf("SP"), 0x07);
  EXPECT_EQ(*byteOf("SBUF"), 0xC3);
  EXPECT_EQ(*static_cast<uint32_t*>(Find("P0")->ReadValue), 0xFFFF0000u);

  Load({0x00, 0xA4});  // NOP; MUL AB
  Hook hook;
  cpu->BeforeExecute = &hook;
  hook.budget = 1;
  EXPECT_EQ(cpu->Execute->Execute(), 12u);
  hook.budget = 1;
  EXPECT_EQ(cpu->Execute->Execute(), 48u);
  EXPECT_EQ(hook.kinds.front(), 255u);
  EXPECT_EQ(cpu->Instructions, 2u);
  cpu->BeforeExecute = nullptr;
}

TEST_F(Cpu8051Plugin, UnknownOpcodeSendsOneMessagePerRun) {
  Load({0xA5});
  Texts texts;
  cpu->SendText = &texts;
  Hook hook;
  hook.budget = 100;
  cpu->BeforeExecute = &hook;
  EXPECT_EQ(cpu->Processor->Trace(), S_OK);
  EXPECT_EQ(cpu->Processor->Run(), S_OK);
  EXPECT_EQ(texts.lines, (std::vector<std::string>{"2:Unknown instruction", "2:Unknown instruction"}));
  EXPECT_EQ(*static_cast<uint16_t*>(Find("PC")->ReadValue), 0);
  EXPECT_EQ(cpu->Instructions, 0u);
  cpu->BeforeExecute = nullptr;
  cpu->SendText = nullptr;
}

// A write by the host (a view, a dialog, simrun) takes effect as the same write by the
// program would: each case writes one resource, runs one instruction that depends on the
// write and checks what it did.
TEST_F(Cpu8051Plugin, HostWritesTakeEffectOnTheNextInstruction) {
  struct Case {
    const char* What;
    const char* Resource;
    std::uint32_t Index;
    std::uint8_t Value;
    std::initializer_list<std::uint8_t> Program;
    std::uint8_t Address;  // of the internal data memory byte checked after the instruction
    std::uint8_t Expected;
  };
  const Case cases[] = {
      {"PSW selects bank 2 for MOV R7,#0", "PSW", 0, 0x10, {0x7F, 0x00}, 0x17, 0x00},
      {"RS0 selects bank 1 for MOV A,R0", "RS0", 0, 1, {0xE8}, 0xE0, 0x09},
      {"a RAM byte of the bank reaches R3", "Internal Data Memory", 0x03, 0x42, {0xEB}, 0xE0, 0x42},
      {"PSW written as RAM selects bank 3", "Internal Data Memory", 0xD0, 0x18, {0xE9}, 0xE0, 0x1A},
      {"R3 reaches its RAM byte", "R3", 0, 0x5C, {0xE5, 0x03}, 0xE0, 0x5C},
      {"the P1 latch drives the pins MOV A,P1 reads", "P1", 0, 0x0F, {0xE5, 0x90}, 0xE0, 0x0F},
      {"a bit of P1 drives its pin", "Internal Data Memory", 0x90, 0xFE, {0xA2, 0x90, 0x92, 0x00}, 0x20, 0xFE},
      {"A sets the parity that MOV A,PSW reads", "A", 0, 0x01, {0xE5, 0xD0}, 0xE0, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::uint8_t* ram = memory("Internal Data Memory");
    for (int a = 0; a < 0x20; ++a) ram[a] = std::uint8_t(a + 1);  // R0..R7 of each bank differ
    ram[0x20] = 0xFF;
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
    std::memset(memory("Code Memory"), 0, 16);
    Load(c.Program);
    HostWrite(c.Resource, c.Value, c.Index);
    // MOV bit,C: the second instruction of the bit case stores the carry the first read.
    Execute(c.Program.size() == 4 ? 2 : 1);
    EXPECT_EQ(ram[c.Address], c.Expected);
  }
  // A write of R7 in bank 2 is shown in the bank's RAM byte and back in R7.
  HostWrite("PSW", 0x10);
  HostWrite("R7", 0x66);
  EXPECT_EQ(memory("Internal Data Memory")[0x17], 0x66);
  EXPECT_EQ(ValueOf("R7"), 0x66u);
}

// The core skips its steps after an instruction while nothing can act (no timer running,
// interrupts off); a read sink the host installs in its hook meanwhile still hears every
// read of a port from the next instruction on.
TEST_F(Cpu8051Plugin, ASinkInstalledByTheHookHearsEveryPortRead) {
  Load({0xE5, 0x90, 0x80, 0xFC});  // MOV A,P1; SJMP back
  struct Reads final : CUnknown<dev::IAccessNotify> {
    std::vector<const void*> seen;
    void Notify(const void* address, unsigned) override { seen.push_back(address); }
  } reads;
  struct InstallInHook final : CUnknown<cpu::IBeforeExecute> {
    cpu::CProcessorData* cpu = nullptr;
    dev::IAccessNotify* sink = nullptr;
    int calls = 0;
    bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override {
      if (++calls == 9) cpu->ReadNotify = sink;  // before instruction 9, a MOV A,P1
      return calls > 20;
    }
  } hook;
  hook.cpu = cpu;
  hook.sink = &reads;
  cpu->BeforeExecute = &hook;
  cpu->Processor->Run();
  cpu->BeforeExecute = nullptr;
  cpu->ReadNotify = nullptr;
  EXPECT_EQ(cpu->Instructions, 20u);
  // Instructions 9, 11, ..., 19 read P1 (the steps after them, no longer skipped, read P3).
  EXPECT_EQ(std::count(reads.seen.begin(), reads.seen.end(), Find("P1")->WriteValue), 6);
}

TEST_F(Cpu8051Plugin, StopEndsAFreeRunFromAnotherThread) {
  Load({0x80, 0xFE});  // SJMP $
  RunThenStop();
  EXPECT_GT(cpu->Instructions, 0u);
}

TEST_F(Cpu8051Plugin, TwoProcessorsKeepTheirOwnState) {
  Load({0x80, 0xFE});
  dev::CDeviceData* d = nullptr;
  ASSERT_EQ(devices->Devices->CreateDevice("U2", "Cpu8051", &d), S_OK);
  auto* other = reinterpret_cast<cpu::CProcessorData*>(d);
  other->Processor->PowerOn();
  Hook hook;
  hook.budget = 3;
  cpu->BeforeExecute = &hook;
  cpu->Processor->Run();
  EXPECT_EQ(cpu->Instructions, 3u);
  EXPECT_EQ(other->Instructions, 0u);
  cpu->BeforeExecute = nullptr;
  other->Processor->Release();
}

}  // namespace
