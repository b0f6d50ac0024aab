// CpuArm7.so through the plug-in boundary, as the host sees it: the factory, the resource
// chain, power-on, Execute and its kinds, port A through the pin hooks, the messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

const char* const kPluginPath = TARLIN_DIST_DIR "/Devices/CpuArm7.so";

struct CAccessLog final : CUnknown<dev::IAccessNotify> {
  std::vector<const void*> calls;
  void Notify(const void* address, unsigned) override { calls.push_back(address); }
};

class CpuArm7Plugin : public simtest::CPluginTest {
 protected:
  CpuArm7Plugin() : CPluginTest(kPluginPath, "CpuArm7", "U1") {}
  std::uint8_t* Memory() { return Bytes("Global Memory"); }
  std::uint32_t& Reg(const char* name) { return *static_cast<std::uint32_t*>(Find(name)->ReadValue); }
  void Word(std::uint32_t at, std::uint32_t w) { std::memcpy(Memory() + at, &w, 4); }
};

TEST_F(CpuArm7Plugin, ResourceChainInOrder) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"PA", "RST"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers), (std::vector<std::string>{"Global Memory", "Registers"}));
  EXPECT_EQ(Group(cpu->Registers, cpu->Flags),
            (std::vector<std::string>{"CPSR", "LR", "PC", "R0", "R1", "R10", "R11", "R12", "R13", "R14", "R15",
                                      "R2",   "R3", "R4", "R5", "R6", "R7",  "R8",  "R9",  "SP",  "SPSR"}));
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"C", "N", "V", "Z"}));
  EXPECT_EQ(Group(cpu->Bits, nullptr), (std::vector<std::string>{"F", "I", "T"}));

  dev::CResourceData* global = Find("Global Memory");
  EXPECT_EQ(global->Flags & 0xC0000000u, 0xC0000000u);
  EXPECT_EQ(global->Count, 2048u);
  void* mem = nullptr;
  ASSERT_EQ(global->Resource->QueryData(&IID_MemoryData, &mem), S_OK);
  EXPECT_STREQ(static_cast<cpu::CMemoryData*>(mem)->Pointer->Name, "PC");
  static_cast<cpu::CMemoryData*>(mem)->Memory->Release();
  EXPECT_EQ(Find("Registers")->Count, 18u);
  EXPECT_EQ(Find("Registers")->Width, 32u);
  EXPECT_EQ(Find("SP")->ReadValue, Find("R13")->ReadValue);
  EXPECT_EQ(Find("LR")->ReadValue, Find("R14")->ReadValue);
  EXPECT_EQ(Find("PC")->ReadValue, Find("R15")->ReadValue);
  EXPECT_EQ(Find("R0")->Flags & 0x20000000u, 0x20000000u);
  EXPECT_EQ(Find("PA")->Width, 8u);
  EXPECT_EQ(Find("C")->BitOffset, 5u);  // bit 29 of CPSR: byte 3, bit 5
  // The registers memory is R0..R15, SPSR, CPSR.
  auto* regs = static_cast<std::uint32_t*>(Find("Registers")->ReadValue);
  EXPECT_EQ(&regs[15], &Reg("PC"));
  EXPECT_EQ(&regs[16], &Reg("SPSR"));
  EXPECT_EQ(&regs[17], &Reg("CPSR"));
}

TEST_F(CpuArm7Plugin, PowerOnAndExecute) {
  Word(0, 0x100);
  Reg("SPSR") = 0x1F;
  Reg("R3") = 7;
  Reg("CPSR") = 0xF0000000;
  Word(0x100, 0xE3A00101);  // MOV R0, #4
  Word(0x104, 0xEB000010);  // BL +64
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(Reg("PC"), 0x100u);
  EXPECT_EQ(Reg("R3"), 0u);
  EXPECT_EQ(Reg("CPSR"), 0u);
  EXPECT_EQ(Reg("SPSR"), 0x1Fu);
  EXPECT_EQ(cpu->Instructions, 0u);

  simtest::CBudgetHook hook;
  cpu->BeforeExecute = &hook;
  hook.budget = 1;
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  hook.budget = 1;
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  EXPECT_EQ(Reg("R0"), 4u);
  EXPECT_EQ(Reg("LR"), 0x108u);
  EXPECT_EQ(Reg("PC"), 0x108u + 64);
  EXPECT_EQ(cpu->Instructions, 2u);
  EXPECT_EQ(cpu->Tackts, 2u);
  EXPECT_EQ(hook.kinds, (std::vector<unsigned>{255, 0, 255, 5}));
  void* global = nullptr;
  ASSERT_EQ(Find("Global Memory")->Resource->QueryData(&IID_MemoryData, &global), S_OK);
  EXPECT_EQ(hook.code, global);  // BeforeExecute names the code memory
  static_cast<cpu::CMemoryData*>(global)->Memory->Release();
  cpu->BeforeExecute = nullptr;
}

// A write by the host takes effect as the same write by the program would: a register, a
// flag or a cell feeds the next instruction, and port A's data register reaches the devices.
TEST_F(CpuArm7Plugin, HostWritesTakeEffectOnTheNextInstruction) {
  struct Case {
    const char* What;
    const char* Resource;
    std::uint32_t Index;
    std::uint32_t Value;
    std::uint32_t Instruction;  // at 100h
    std::uint32_t R0;           // after it
  };
  const Case cases[] = {
      {"R1 for MOV R0,R1", "R1", 0, 0x1234, 0xE1A00001, 0x1234},
      {"C for ADC R0,R2,#0", "C", 0, 1, 0xE2A20000, 1},
      {"R1 as a cell of the register memory", "Registers", 1, 0x55, 0xE1A00001, 0x55},
      {"a memory byte for LDRB R0,[R1]", "Global Memory", 0, 0x77, 0xE5D10000, 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Word(0, 0x100);
    Word(0x100, c.Instruction);
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
    HostWrite(c.Resource, c.Value, c.Index);
    Execute(1);
    EXPECT_EQ(Reg("R0"), c.R0);
  }
  CAccessLog writes;
  cpu->WriteNotify = &writes;
  HostWrite("Global Memory", 0x0F, 4);  // port A's data register
  EXPECT_EQ(writes.calls, std::vector<const void*>{Find("PA")->ReadValue});
  cpu->WriteNotify = nullptr;
}

TEST_F(CpuArm7Plugin, UnknownInstructionStopsTheRun) {
  Word(0, 0x40);
  Word(0x40, 0xE5912004);  // a word load
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  simtest::CTextRecorder texts;
  cpu->SendText = &texts;
  EXPECT_EQ(cpu->Processor->Run(), S_OK);
  EXPECT_EQ(texts.lines, (std::vector<std::string>{"2:Unknown instruction"}));
  EXPECT_EQ(Reg("PC"), 0x40u);
  EXPECT_EQ(cpu->Instructions, 0u);
  cpu->SendText = nullptr;
}

TEST_F(CpuArm7Plugin, PortAThroughThePins) {
  Word(0, 0x100);
  Word(0x100, 0xE5C12004);  // STRB R2, [R1, #4]
  Word(0x104, 0xE5D13004);  // LDRB R3, [R1, #4]
  Memory()[8] = 0xF0;       // high nibble outputs
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  CAccessLog reads, writes;
  cpu->ReadNotify = &reads;
  cpu->WriteNotify = &writes;
  dev::CResourceData* pa = Find("PA");
  Reg("R2") = 0xA5;
  simtest::CBudgetHook hook;
  cpu->BeforeExecute = &hook;
  hook.budget = 1;
  cpu->Execute->Execute();
  ASSERT_EQ(writes.calls.size(), 1u);
  EXPECT_EQ(writes.calls[0], pa->ReadValue);

  // The host reads the pins: outputs drive the latch, inputs present 1.
  pa->BeforeRead->BeforeRead(0, 0);
  EXPECT_EQ(*static_cast<std::uint32_t*>(pa->ReadValue), 0xAFAF00FFu);
  // The outside drives pin 1 low: the input bits of the data register follow.
  *static_cast<std::uint32_t*>(pa->WriteValue) = 0xFDFD00FF;
  pa->AfterWrite->AfterWrite(0, 0);
  EXPECT_EQ(Memory()[4], 0xADu);
  hook.budget = 1;
  cpu->Execute->Execute();
  EXPECT_EQ(Reg("R3"), 0xADu);
  EXPECT_EQ(reads.calls.size(), 2u);  // the pin read and the byte load
  cpu->BeforeExecute = nullptr;
  cpu->ReadNotify = nullptr;
  cpu->WriteNotify = nullptr;
}

}  // namespace
