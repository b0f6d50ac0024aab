// Lumcpu.so through the plug-in boundary, as the host sees it: the factory, the
// resource chain and its shared storage, power-on, Execute, the hook and the messages;
// and through simrun, a program image loaded and run to its undefined opcode.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "simulators/framework/tests/plugin_fixture.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

const char* const kPluginPath = TARLIN_DIST_DIR "/Devices/Lumcpu.so";

using Texts = simtest::CTextRecorder;
using Hook = simtest::CBudgetHook;

class LumcpuPlugin : public simtest::CPluginTest {
 protected:
  LumcpuPlugin() : CPluginTest(kPluginPath, "Lumcpu", "CPU") {}
  void Load(std::initializer_list<std::uint8_t> program) { CPluginTest::Load("Code", program); }
};

// A write by the host takes effect as the same write by the program would: each case writes
// one register or data cell and runs one instruction that reads it into A.
TEST_F(LumcpuPlugin, HostWritesTakeEffectOnTheNextInstruction) {
  const struct {
    const char* What;
    const char* Resource;
    std::uint32_t Index;
    std::uint8_t Program;  // one instruction that ends in A
  } cases[] = {
      {"R1 for MOV A,R1", "R1", 0, 0x06},
      {"B for MOV A,B", "B", 0, 0x0E},
      {"the data cell of R2 (address 3) for MOV A,R2", "Data", 3, 0x07},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
    Load({c.Program});
    HostWrite(c.Resource, 0x5A, c.Index);
    Execute(1);
    EXPECT_EQ(ValueOf("A"), 0x5Au);
  }
}

TEST_F(LumcpuPlugin, ResourcesShareTheCoreState) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"RST"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers), (std::vector<std::string>{"Data", "Code", "Hidden", "Stack"}));
  EXPECT_EQ(Group(cpu->Registers, cpu->Flags), (std::vector<std::string>{"A", "B", "PC", "R1", "R2", "SP"}));
  EXPECT_EQ(cpu->Flags, nullptr);
  EXPECT_EQ(cpu->Bits, nullptr);

  struct Expect {
    const char* name;
    uint32_t flags, count;
    const char* pointer;
  };
  const Expect kExpect[] = {
      {"RST", 0x10000003, 1, nullptr},    {"Data", 0x00000003, 256, nullptr}, {"Code", 0x80000003, 256, "PC"},
      {"Hidden", 0x00000013, 2, nullptr}, {"Stack", 0x40000003, 256, "SP"},   {"A", 0x20000003, 1, nullptr},
      {"B", 0x20000003, 1, nullptr},      {"PC", 0x00000003, 1, nullptr},     {"R1", 0x20000003, 1, nullptr},
      {"R2", 0x20000003, 1, nullptr},     {"SP", 0x00000003, 1, nullptr},
  };
  for (const Expect& e : kExpect) {
    SCOPED_TRACE(e.name);
    dev::CResourceData* r = Find(e.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Flags, e.flags);
    EXPECT_EQ(r->Count, e.count);
    EXPECT_EQ(r->ReadValue, r->WriteValue);
    EXPECT_EQ(r->Width, std::strcmp(e.name, "RST") == 0 ? 1u : 8u);
    void* mem = nullptr;
    if (r->Resource->QueryData(&IID_MemoryData, &mem) == S_OK) {
      auto* m = static_cast<cpu::CMemoryData*>(mem);
      if (e.pointer) {
        ASSERT_NE(m->Pointer, nullptr);
        EXPECT_STREQ(m->Pointer->Name, e.pointer);
      } else {
        EXPECT_EQ(m->Pointer, nullptr);
      }
      m->Memory->Release();
    }
  }

  // The registers are data bytes 0 to 3 and the two bytes of "Hidden", both ways.
  uint8_t* data = Bytes("Data");
  *Bytes("A") = 0x11;
  EXPECT_EQ(data[0], 0x11);
  data[1] = 0x22;
  data[2] = 0x33;
  data[3] = 0x44;
  EXPECT_EQ(*Bytes("B"), 0x22);
  EXPECT_EQ(*Bytes("R1"), 0x33);
  EXPECT_EQ(*Bytes("R2"), 0x44);
  Bytes("Hidden")[1] = 0x55;
  EXPECT_EQ(*Bytes("SP"), 0x55);
  *Bytes("PC") = 0x66;
  EXPECT_EQ(Bytes("Hidden")[0], 0x66);
}

TEST_F(LumcpuPlugin, PowerOnExecuteAndTheHook) {
  Load({0x01, 0x07, 0x10, 0x0D, 0x03, 0x20, 0x05});  // mov a, 7; push a; mov b, 3; jmp 5 (itself)
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(*static_cast<uint32_t*>(Find("RST")->ReadValue), 0xFFFFFFFFu);
  EXPECT_EQ(cpu->Tackts, 0u);
  Hook hook;
  cpu->BeforeExecute = &hook;
  hook.budget = 1;
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  hook.budget = 3;
  EXPECT_EQ(cpu->Execute->Execute(), 3u);
  EXPECT_EQ(hook.kinds, (std::vector<unsigned>{255, 0, 255, 0, 0, 5}));
  EXPECT_EQ(hook.cycles[1], 1u);
  void* codeRecord = nullptr;
  ASSERT_EQ(Find("Code")->Resource->QueryData(&IID_MemoryData, &codeRecord), S_OK);
  EXPECT_EQ(hook.code, codeRecord);
  static_cast<cpu::CMemoryData*>(codeRecord)->Memory->Release();
  EXPECT_EQ(cpu->Tackts, 4u);
  EXPECT_EQ(cpu->Instructions, 4u);
  EXPECT_EQ(*Bytes("PC"), 0x05);

  // Power-on again: PC to 0, the counters cleared, everything else kept.
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(*Bytes("PC"), 0);
  EXPECT_EQ(*Bytes("SP"), 1);
  EXPECT_EQ(*Bytes("A"), 7);
  EXPECT_EQ(*Bytes("B"), 3);
  EXPECT_EQ(Bytes("Stack")[1], 7);
  EXPECT_EQ(Bytes("Code")[0], 0x01);
  EXPECT_EQ(cpu->Tackts, 0u);
  EXPECT_EQ(cpu->Instructions, 0u);
  cpu->BeforeExecute = nullptr;
}

TEST_F(LumcpuPlugin, UndefinedOpcodeStopsEveryRun) {
  Load({0x00, 0x00, 0x14});
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  // Without a hook and without a message sink the run still ends on it.
  EXPECT_EQ(cpu->Execute->Execute(), 2u);
  EXPECT_EQ(*Bytes("PC"), 2);
  Texts texts;
  cpu->SendText = &texts;
  EXPECT_EQ(cpu->Processor->Run(), S_OK);
  EXPECT_EQ(cpu->Processor->Trace(), S_OK);
  EXPECT_EQ(cpu->Execute->Execute(), 0u);
  EXPECT_EQ(texts.lines, (std::vector<std::string>(3, "2:Unknown instruction")));
  EXPECT_EQ(*Bytes("PC"), 2);
  EXPECT_EQ(cpu->Instructions, 2u);
  cpu->SendText = nullptr;
}

TEST_F(LumcpuPlugin, StopEndsAFreeRunFromAnotherThread) {
  Load({0x20, 0x00});  // jmp 0: the end of a program
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  RunThenStop();
  EXPECT_EQ(*Bytes("PC"), 0);
}

using testsupport::MergedRun;

// Runs a program from an argument vector and collects its standard output and error.
MergedRun Spawn(const std::vector<std::string>& args) { return testsupport::RunMerged(args); }

// One Intel HEX data record.
std::string HexRecord(unsigned address, const uint8_t* data, unsigned size) {
  std::string line = ":";
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    static const char digits[] = "0123456789ABCDEF";
    line += digits[(byte >> 4) & 15];
    line += digits[byte & 15];
    sum += byte;
  };
  put(size);
  put(address >> 8);
  put(address & 0xFF);
  put(0);
  for (unsigned i = 0; i < size; ++i) put(data[i]);
  put((0x100 - (sum & 0xFF)) & 0xFF);
  return line + "\n";
}

TEST(LumcpuSimrun, LoadsAHexImageAndRunsToTheUndefinedOpcode) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("lumcpu-simrun-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // mov r1, 0x20; mov a, 3; loop: mov @r1, a; add r1, 1; sub a, 1; jaz end; jmp loop; end: 0x14
  const std::string hex = (dir / "count.hex").string();
  const uint8_t program[] = {0x02, 0x20, 0x01, 0x03, 0x0B, 0x34, 0x01, 0x31, 0x01, 0x21, 0x0D, 0x20, 0x04, 0x14};
  std::ofstream(hex) << HexRecord(0, program, sizeof program) << ":00000001FF\n";
  const MergedRun r = Spawn({SIMRUN, TARLIN_DIST_DIR "/Devices/Lumcpu.so", hex, "-r", "A,R1,PC,SP", "-n", "100"});
  // An image reaching past the 256 bytes of code is refused before anything runs.
  const std::string past = (dir / "past.hex").string();
  std::ofstream(past) << HexRecord(0xFF, program, 2) << ":00000001FF\n";
  const MergedRun refused = Spawn({SIMRUN, TARLIN_DIST_DIR "/Devices/Lumcpu.so", past});
  fs::remove_all(dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("bytes 0xFF..0x100 lie outside memory 'Code' (0x0..0xFF)"), std::string::npos)
      << refused.out;
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> expected = {
      "       1  00  kind 0   cycles 1      A=00 R1=20 PC=02 SP=00\n",
      "       7  0B  kind 5   cycles 1      A=02 R1=21 PC=04 SP=00\n",
      "message (kind 2): Unknown instruction\n",
      "end: instructions 16, tackts 16\n",
      "memory Data: 256 x 8 bits\n  00000000: 00 00 23 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
      "  00000020: 03 02 01 00",
  };
  EXPECT_EQ(testsupport::MissingInOrder(r.out, expected), std::vector<std::string>{}) << "missing, in order, in:\n"
                                                                                      << r.out;
}

}  // namespace
