// The boundary of the disassembler plug-ins: the export, the two objects, the line layout
// and the guaranteed advance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disasm/framework/framework.h"
#include "harness.h"

namespace {

using disasm::test::Disassembler;
using disasm::test::Plugin;

// ---------------------------------------------------------------- through a real plug-in

struct PluginFile {
  const char* File;
  const char* Name;
  int MaxBytes;
};

class EachPlugin : public ::testing::TestWithParam<PluginFile> {};

TEST_P(EachPlugin, ServesItsOneNameExactly) {
  const PluginFile& p = GetParam();
  Plugin lib(p.File);
  ASSERT_TRUE(lib.Ok()) << p.File;
  EXPECT_EQ(lib.Library->DisAssemblers, static_cast<dis::IDisAssemblers*>(lib.Library->DisAssemblers));
  ASSERT_EQ(lib.Library->Count, 1);
  EXPECT_STREQ(lib.Library->Names[0], p.Name);

  // Other case, a prefix, extra characters, nothing: E_FAIL and the pointer untouched.
  std::string name = p.Name;
  std::string lower = name;
  lower[0] = char(std::tolower(lower[0]));
  auto* sentinel = reinterpret_cast<dis::CDisAssemblerData*>(0x1234);
  for (const std::string& wrong : {lower, name.substr(0, name.size() - 1), name + " ", name + "x", std::string()}) {
    dis::CDisAssemblerData* data = sentinel;
    EXPECT_EQ(lib.Library->DisAssemblers->CreateDisAssembler(wrong.c_str(), &data), E_FAIL) << wrong;
    EXPECT_EQ(data, sentinel);
  }
  dis::CDisAssemblerData* data = sentinel;
  EXPECT_EQ(lib.Library->DisAssemblers->CreateDisAssembler(nullptr, &data), E_FAIL);
  EXPECT_EQ(data, sentinel);

  dis::CDisAssemblerData* d = lib.Make(p.Name);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Name, lib.Library->Names[0]);  // the same text at the same place
  EXPECT_EQ(d->InstrMaxBytes, p.MaxBytes);
  EXPECT_EQ(d->Destroy, nullptr);
  void* out = sentinel;
  EXPECT_EQ(d->DisAssembler->QueryInterface(&IID_ProcessorData, &out), E_NOINTERFACE);
  EXPECT_EQ(d->DisAssembler->QueryData(&IID_ProcessorData, &out), E_NOINTERFACE);
  EXPECT_EQ(lib.Library->DisAssemblers->QueryData(&IID_MemoryData, &out), E_NOINTERFACE);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(d->DisAssembler->Release(), 0u);  // destroyed without calling a host
}

INSTANTIATE_TEST_SUITE_P(Disasm, EachPlugin,
                         ::testing::Values(PluginFile{"Cpu8051(da).so", "Cpu8051", 3},
                                           PluginFile{"Cpu2313(da).so", "Cpu2313", 4},
                                           PluginFile{"CpuDazaze(da).so", "CpuDazaze", 4}),
                         [](const auto& info) { return std::string(info.param.Name); });

class RecordingHost final : public CUnknown<dis::IDisAssemblerDestroy> {
 public:
  RecordingHost() = default;
  void Destroy(dis::CDisAssemblerData* data) override {
    ++Calls;
    Last = data;
  }
  int Calls = 0;
  dis::CDisAssemblerData* Last = nullptr;
};

TEST(DisasmFramework, ObjectsLiveIndependently) {
  Plugin lib("Cpu8051(da).so");
  ASSERT_TRUE(lib.Ok());
  // Every call of the export makes a new library object.
  dis::CDisAssemblersData* second = nullptr;
  ASSERT_EQ(lib.Create(&second), S_OK);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, lib.Library);
  EXPECT_EQ(second->Count, 1);

  dis::CDisAssemblerData* a = lib.Make("Cpu8051");
  ASSERT_NE(a, nullptr);
  dis::CDisAssemblerData* b = nullptr;
  ASSERT_EQ(second->DisAssemblers->CreateDisAssembler("Cpu8051", &b), S_OK);
  EXPECT_NE(a, b);
  // The library object may go while its disassemblers live on.
  EXPECT_EQ(second->DisAssemblers->Release(), 0u);

  // One line buffer per plug-in: the next call of either disassembler overwrites it.
  const unsigned char nop[3] = {0x00, 0, 0}, ret[3] = {0x22, 0, 0};
  unsigned address = 0;
  const char* first = a->DisAssembler->Disassemble(0, &address, nop);
  EXPECT_STREQ(first, "NOP");
  address = 0;
  b->DisAssembler->Disassemble(0, &address, ret);
  EXPECT_STREQ(first, "RET");

  // The reserved argument is not read.
  const unsigned char mov[3] = {0x75, 0xE0, 0xFF};
  for (unsigned reserved : {0u, 1u, 0xFFFFFFFFu}) {
    address = 0x100;
    EXPECT_STREQ(a->DisAssembler->Disassemble(reserved, &address, mov), "MOV   E0, #FF");
    EXPECT_EQ(address, 0x103u);
  }

  // The host's hook hears of the end of a disassembler whose Destroy it set, once.
  RecordingHost host;
  a->Destroy = &host;
  EXPECT_EQ(a->DisAssembler->AddRef(), 2u);
  EXPECT_EQ(a->DisAssembler->Release(), 1u);
  EXPECT_EQ(host.Calls, 0);
  EXPECT_EQ(a->DisAssembler->Release(), 0u);
  EXPECT_EQ(host.Calls, 1);
  EXPECT_EQ(host.Last, a);
  b->DisAssembler->Release();
  EXPECT_EQ(host.Calls, 1);
}

TEST(DisasmFramework, ExportWithoutPlaceForTheRecordFails) {
  Plugin lib("Cpu8051(da).so");
  ASSERT_NE(lib.Create, nullptr);
  EXPECT_EQ(lib.Create(nullptr), E_FAIL);
  ASSERT_TRUE(lib.Ok());
  EXPECT_EQ(lib.Library->DisAssemblers->CreateDisAssembler("Cpu8051", nullptr), E_FAIL);
}

TEST(DisasmFramework, OnlyTheExportIsVisible) {
  Plugin lib("CpuDazaze(da).so");
  ASSERT_NE(lib.Handle, nullptr);
  EXPECT_NE(dlsym(lib.Handle, "CreateDisAssemblers"), nullptr);
  EXPECT_EQ(dlsym(lib.Handle, "_ZN6disasm5StateE"), nullptr);  // the decoder state stays inside
}

// ---------------------------------------------------------------- the framework itself

// A decoder whose mnemonic, operands and length the test chooses.
const char* FakeMnemonic = "";
const char* FakeOperands = "";
unsigned FakeLength = 0;

const char* FakeDecode() {
  disasm::Put(FakeOperands);
  disasm::Advance(FakeLength);
  return FakeMnemonic;
}

const disasm::PluginInfo FakeInfo = {"Fake", 2, 6, &FakeDecode};

std::string FakeLine(const char* mnemonic, const char* operands, unsigned column = 6) {
  FakeMnemonic = mnemonic;
  FakeOperands = operands;
  FakeLength = 1;
  disasm::PluginInfo info = FakeInfo;
  info.OperandColumn = column;
  unsigned address = 0;
  const unsigned char code[2] = {};
  return disasm::Disassemble(info, &address, code);
}

TEST(DisasmFramework, LineLayout) {
  struct Case {
    const char* Mnemonic;
    const char* Operands;
    unsigned Column;
    const char* Line;
  } cases[] = {
      {"ADD", "R2, R1, R3", 6, "ADD   R2, R1, R3"},
      {"LDMIA", "R13!, {R4, R15}", 6, "LDMIA R13!, {R4, R15}"},
      {"DB", "04", 6, "DB    04"},
      {"SLEEP", "", 6, "SLEEP"},            // no trailing blanks without operands
      {"ABCDEF", "1", 6, "ABCDEF1"},        // as long as the column: no blank
      {"ABCDEFGH", "1", 6, "ABCDEFGH1"},    // longer
      {"MOVLW", "0x12", 7, "MOVLW  0x12"},  // other columns
      {"LD", "A", 5, "LD   A"},
      {"", "", 6, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FakeLine(c.Mnemonic, c.Operands, c.Column), c.Line) << c.Mnemonic;
}

TEST(DisasmFramework, TextsBeyondTheBuffersAreCut) {
  const std::string longOperands(200, 'x');
  const std::string line = FakeLine("MOV", longOperands.c_str());
  EXPECT_EQ(line, "MOV   " + std::string(disasm::OperandSize - 1, 'x'));
  const std::string longMnemonic(300, 'M');
  EXPECT_EQ(FakeLine(longMnemonic.c_str(), "1").size(), disasm::LineSize - 1);
  EXPECT_EQ(FakeLine("X", "1", 1000).size(), disasm::LineSize - 1);
}

TEST(DisasmFramework, AddressAlwaysMovesOn) {
  const unsigned char code[2] = {};
  FakeMnemonic = "DB";
  FakeOperands = "00";
  struct Case {
    unsigned Length, Start, Next;
  } cases[] = {
      {0, 0x100, 0x101},                                             // a decoder that stays put still moves the view on
      {1, 0x100, 0x101},  {3, 0xFFFE, 0x10001}, {0, 0xFFFFFFFF, 0},  // the address counts in 32 bits
      {2, 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    FakeLength = c.Length;
    unsigned address = c.Start;
    EXPECT_STREQ(disasm::Disassemble(FakeInfo, &address, code), "DB    00");
    EXPECT_EQ(address, c.Next) << c.Length << " at " << c.Start;
  }
  // No code: an empty line, and still a step.
  unsigned address = 7;
  EXPECT_STREQ(disasm::Disassemble(FakeInfo, &address, nullptr), "");
  EXPECT_EQ(address, 8u);
  EXPECT_STREQ(disasm::Disassemble(FakeInfo, nullptr, code), "DB    00");
}

TEST(DisasmFramework, NumberWriters) {
  struct Case {
    void (*Write)();
    const char* Text;
  } cases[] = {
      {[] { disasm::PutHex2(0x0A); }, "0A"},     {[] { disasm::PutHex2(0x1FF); }, "FF"},
      {[] { disasm::PutHex4(0x00BC); }, "00BC"}, {[] { disasm::PutHex4(0x1ABCD); }, "ABCD"},
      {[] { disasm::PutDecimal(0); }, "0"},      {[] { disasm::PutDecimal(4294967295u); }, "4294967295"},
      {[] { disasm::PutSigned(0); }, "+0"},      {[] { disasm::PutSigned(2047); }, "+2047"},
      {[] { disasm::PutSigned(-1); }, "-1"},     {[] { disasm::PutSigned(-2147483647 - 1); }, "-2147483648"},
  };
  for (const Case& c : cases) {
    disasm::State.OperandLength = 0;
    c.Write();
    EXPECT_EQ(std::string(disasm::State.Operands, disasm::State.OperandLength), c.Text);
  }
}

}  // namespace
