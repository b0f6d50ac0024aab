// Cpu68HC08.so through the plug-in boundary, as the host sees it: the factory, the
// resource chain and the core state it points into, power-on, Execute and the hook, the
// messages, and the port pins driven through the pin resources' hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

const char* const kPluginPath = TARLIN_DIST_DIR "/Devices/Cpu68HC08.so";

using Texts = simtest::CTextRecorder;
using Hook = simtest::CBudgetHook;

class Cpu68HC08Plugin : public simtest::CPluginTest {
 protected:
  Cpu68HC08Plugin() : CPluginTest(kPluginPath, "Cpu68HC08", "U1") {}
  void Load(uint16_t at, std::initializer_list<std::uint8_t> program) {
    std::uint8_t* mem = Bytes("Global memory");
    for (std::uint8_t b : program) mem[at++] = b;
  }
  // The 16-bit registers sit at odd offsets of the register block: read and written byte
  // by byte, as the host does.
  uint16_t Word(const char* name) {
    uint16_t v;
    std::memcpy(&v, Find(name)->ReadValue, sizeof v);
    return v;
  }
  void SetWord(const char* name, uint16_t v) { std::memcpy(Find(name)->ReadValue, &v, sizeof v); }
  void Vector(uint16_t reset) {
    Bytes("Global memory")[0xFFFE] = uint8_t(reset >> 8);
    Bytes("Global memory")[0xFFFF] = uint8_t(reset);
  }
};

TEST_F(Cpu68HC08Plugin, ResourceChain) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"PTA", "PTB", "PTD", "RST"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers), (std::vector<std::string>{"CPU", "Global memory"}));
  EXPECT_EQ(
      Group(cpu->Registers, cpu->Flags),
      (std::vector<std::string>{
          "A",       "ADICLK",  "ADR",     "ADSCR", "AX",    "BFCR", "BRKH",  "BRKL",  "BRKSCR", "BSR",   "CCR",
          "CONFIG1", "CONFIG2", "COPCTRL", "DDRA",  "DDRB",  "DDRD", "FLBPR", "FLCR",  "H",      "HX",    "INT1",
          "INT2",    "INT3",    "INTSCR",  "KBIER", "KBSCR", "PC",   "PCH",   "PCL",   "PDCR",   "PTA",   "PTAPUE",
          "PTB",     "PTD",     "RSR",     "SP",    "SPH",   "SPL",  "SUBAR", "TCH0H", "TCH0L",  "TCH1H", "TCH1L",
          "TCNTH",   "TCNTL",   "TMODH",   "TMODL", "TSC",   "TSC0", "TSC1",  "X"}));
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"C", "H", "I", "N", "V", "Z"}));
  EXPECT_EQ(Group(cpu->Bits, nullptr), (std::vector<std::string>{"PTA1"}));

  const dev::CResourceData* global = Find("Global memory");
  EXPECT_EQ(global->Flags & 0xC0000000u, 0xC0000000u);
  EXPECT_EQ(global->Count, 65536u);
  EXPECT_EQ(Find("CPU")->Count, 17u);
  EXPECT_EQ(Find("PTA")->Width, 7u);
  EXPECT_EQ(Find("PTB")->Width, 8u);
  EXPECT_EQ(Find("A")->Flags & dev::ResourceOwn, dev::ResourceOwn);
  EXPECT_EQ(Find("PCH")->Flags & dev::ResourceOwn, 0u);
  EXPECT_EQ(Find("HX")->Width, 16u);

  // The register block: CCR, A, X, H, SP and PC little-endian; the pairs AX and HX.
  std::uint8_t* block = Bytes("CPU");
  block[1] = 0x11;  // A
  block[2] = 0x22;  // X
  block[3] = 0x33;  // H
  EXPECT_EQ(Word("AX"), 0x2211);
  EXPECT_EQ(Word("HX"), 0x3322);
  SetWord("SP", 0x1234);
  EXPECT_EQ(block[4], 0x34);
  EXPECT_EQ(*Bytes("SPH"), 0x12);
  // Control registers are memory cells; COPCTRL is the low byte of the reset vector.
  *Bytes("DDRB") = 0x5A;
  EXPECT_EQ(Bytes("Global memory")[0x0005], 0x5A);
  EXPECT_EQ(Bytes("COPCTRL"), Bytes("Global memory") + 0xFFFF);
  *Bytes("Global memory") = 0x01;
  EXPECT_EQ(*Bytes("PTA1") & 1, 1);
}

TEST_F(Cpu68HC08Plugin, PowerOnExecuteAndTheHook) {
  Vector(0x1234);
  Load(0x1234, {0xA6, 0x07, 0xAB, 0x01, 0x20, 0xFE});  // LDA #7; ADD #1; BRA *
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(Word("PC"), 0x1234);
  EXPECT_EQ(*static_cast<uint32_t*>(Find("RST")->ReadValue), 0xFFFFFFFFu);
  Hook hook;
  cpu->BeforeExecute = &hook;
  hook.budget = 0;
  EXPECT_EQ(cpu->Execute->Execute(), 0u);  // stopped before the first instruction
  hook.budget = 3;
  EXPECT_EQ(cpu->Execute->Execute(), 7u);
  EXPECT_EQ(hook.kinds, (std::vector<unsigned>{255, 255, 0, 0, 0}));
  EXPECT_EQ(cpu->Instructions, 3u);
  EXPECT_EQ(*Bytes("A"), 8);
  cpu->BeforeExecute = nullptr;
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(cpu->Tackts, 0u);
  EXPECT_EQ(*Bytes("A"), 8);  // registers survive power-on
}

TEST_F(Cpu68HC08Plugin, UnknownInstructionStopsEveryRun) {
  Vector(0x0100);
  Load(0x0100, {0x9D, 0x8C});  // NOP; CLRH, which this model leaves out
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  Texts texts;
  cpu->SendText = &texts;
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  EXPECT_EQ(cpu->Processor->Run(), S_OK);
  EXPECT_EQ(texts.lines, (std::vector<std::string>(2, "2:Unknown instruction")));
  EXPECT_EQ(Word("PC"), 0x0101);
  cpu->SendText = nullptr;
}

// The host refreshes the outside word of a port before an instruction reads it, and hears
// of the own word after one writes it.
struct CPortHost final : CUnknown<dev::IAccessNotify> {
  dev::CResourceData* pin = nullptr;  // the pin whose outside word is refreshed
  std::uint32_t drive = 0xFFFFFFFFu;
  std::vector<const void*> seen;
  void Notify(const void* address, unsigned) override {
    seen.push_back(address);
    if (pin && address == pin->WriteValue) {
      *static_cast<std::uint32_t*>(pin->WriteValue) = drive;
      pin->AfterWrite->AfterWrite(0, 1);
    }
  }
};

// A write by the host takes effect as the same write by the program would: registers and
// memory cells feed the next instruction, and a port's data register reaches the devices at
// once.
TEST_F(Cpu68HC08Plugin, HostWritesTakeEffectOnTheNextInstruction) {
  struct Case {
    const char* What;
    const char* Resource;
    std::uint32_t Index;
    std::uint8_t Value;
    std::initializer_list<std::uint8_t> Program;  // at 0100h, ending with STA 80h
    int Instructions;
    std::uint8_t Expected;  // of the byte at 80h
  };
  const Case cases[] = {
      {"A", "A", 0, 0x41, {0xB7, 0x80}, 1, 0x41},
      {"X for TXA", "X", 0, 0x29, {0x9F, 0xB7, 0x80}, 2, 0x29},
      {"C for CLRA; ADC #0", "C", 0, 1, {0x4F, 0xA9, 0x00, 0xB7, 0x80}, 3, 0x01},
      {"a memory cell for LDA 90h", "Global memory", 0x90, 0x77, {0xB6, 0x90, 0xB7, 0x80}, 2, 0x77},
  };
  Vector(0x0100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
    Load(0x0100, c.Program);
    HostWrite(c.Resource, c.Value, c.Index);
    Execute(c.Instructions);
    EXPECT_EQ(Bytes("Global memory")[0x80], c.Expected);
  }
  CPortHost writes;
  cpu->WriteNotify = &writes;
  const void* ptd = Find("PTD")->ReadValue;
  // Port D's data register (at 03h) as a register and as a memory cell.
  for (dev::CResourceData* r : {FindRegister("PTD"), Find("Global memory")}) {
    SCOPED_TRACE(r->Name);
    writes.seen.clear();
    HostWrite(r, 0x5A, r->Count > 1 ? 3 : 0);
    EXPECT_EQ(writes.seen, std::vector<const void*>{ptd});
  }
  cpu->WriteNotify = nullptr;
}

TEST_F(Cpu68HC08Plugin, PortsThroughTheHost) {
  Vector(0x0100);
  Load(0x0100, {0xB6, 0x01, 0xB7, 0x03});  // LDA 01h (port B); STA 03h (port D)
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  dev::CResourceData* ptb = Find("PTB");
  dev::CResourceData* ptd = Find("PTD");
  // Port B all inputs: the own word presents the pulled-up code.
  ptb->BeforeRead->BeforeRead(0, 1);
  EXPECT_EQ(*static_cast<std::uint32_t*>(ptb->ReadValue), 0xFFFF00FFu);
  CPortHost reads, writes;
  reads.pin = ptb;
  reads.drive = 0xFFFFFFFFu & ~(0x01u << 16) & ~(0x01u << 24);  // pin 0 driven low
  cpu->ReadNotify = &reads;
  cpu->WriteNotify = &writes;
  Hook hook;
  hook.budget = 2;
  cpu->BeforeExecute = &hook;
  EXPECT_EQ(cpu->Execute->Execute(), 3u + 2u);
  EXPECT_EQ(*Bytes("A"), 0xFE);  // input 0 low, the others pulled up
  ASSERT_EQ(reads.seen.size(), 1u);
  EXPECT_EQ(reads.seen[0], ptb->WriteValue);
  ASSERT_EQ(writes.seen.size(), 1u);
  EXPECT_EQ(writes.seen[0], ptd->ReadValue);
  // Port D with DDR all outputs drives the stored latch.
  *Bytes("DDRD") = 0xFF;
  ptd->BeforeRead->BeforeRead(0, 1);
  EXPECT_EQ(*static_cast<std::uint32_t*>(ptd->ReadValue), 0xFEFE00FFu);
  cpu->BeforeExecute = nullptr;
  cpu->ReadNotify = nullptr;
  cpu->WriteNotify = nullptr;
}

}  // namespace
