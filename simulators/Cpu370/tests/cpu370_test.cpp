// The Cpu370 core driven alone (every opcode with its effect, the stops), and Cpu370.so
// through the plug-in boundary (the resource chain, power-on, the ports, the messages).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Cpu370/core370.h"
#include "simulators/framework/tests/core_host.h"
#include "simulators/framework/tests/core_machine.h"
#include "simulators/framework/tests/plugin_fixture.h"

namespace {

using namespace cpu370;

struct Env : simtest::CCoreHost {
  std::vector<std::string> notes;
  bool sink = true;
  void NotifyRead(const void*, unsigned) { notes.push_back("read"); }
  void NotifyWrite(const void*, unsigned) { notes.push_back("write"); }
  bool WriteNotifyInstalled() const { return sink; }
};

struct Machine : simtest::CoreMachine<State, Core, Env> {
  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) s.mem[at++] = b;
  }
};

constexpr uint8_t C = kC, N = kN, Z = kZ, V = kV;

// One instruction at 2000h: A, B, ST and one memory cell before and after, the next PC and
// the cycles. IE1 and IE2 (bits 2 and 3) are set before and must stay.
TEST(Cpu370Core, EveryOpcodeAndItsEffect) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t a, b, st;
    uint16_t cell;
    uint8_t value;
    uint8_t a2, b2, st2, value2;
    uint16_t pc2;
    unsigned cycles;
  } cases[] = {
      {"JMP back", {0x00, 0xFE}, 1, 2, 0, 0x10, 0, 1, 2, 0, 0, 0x2000, 2},
      {"JZ taken", {0x02, 0x10}, 1, 2, Z, 0x10, 0, 1, 2, Z, 0, 0x2012, 2},
      {"JZ not taken", {0x02, 0x10}, 1, 2, 0, 0x10, 0, 1, 2, 0, 0, 0x2002, 2},
      {"JNE taken", {0x06, 0x80}, 1, 2, 0, 0x10, 0, 1, 2, 0, 0, 0x1F82, 2},
      {"JNE not taken", {0x06, 0x80}, 1, 2, Z, 0x10, 0, 1, 2, Z, 0, 0x2002, 2},
      {"MOV Rs, A", {0x12, 0x10}, 1, 2, C | V, 0x10, 0x80, 0x80, 2, N, 0x80, 0x2002, 2},
      {"MOV A, Pd", {0x21, 0x30}, 0, 2, C, 0x1030, 7, 0, 2, Z, 0, 0x2002, 2},
      {"MOV #n, A", {0x22, 0x80}, 1, 2, C | V | Z, 0x10, 0, 0x80, 2, N, 0, 0x2002, 2},
      {"AND #n, A", {0x23, 0x0F}, 0xF0, 2, 0, 0x10, 0, 0, 2, Z, 0, 0x2002, 2},
      {"CMP equal", {0x2D, 0x05}, 5, 2, 0, 0x10, 0, 5, 2, Z | C, 0, 0x2002, 2},
      {"CMP borrow", {0x2D, 0x05}, 4, 2, 0, 0x10, 0, 4, 2, N, 0, 0x2002, 2},
      {"CMP overflow", {0x2D, 0x01}, 0x80, 2, 0, 0x10, 0, 0x80, 2, C | V, 0, 0x2002, 2},
      {"MOV B, Pd", {0x51, 0x30}, 1, 0x81, 0, 0x1030, 0, 1, 0x81, N, 0x81, 0x2002, 2},
      {"MOV #n, B", {0x52, 0x00}, 1, 2, 0, 0x10, 0, 1, 0, Z, 0, 0x2002, 2},
      {"AND #n, B", {0x53, 0x81}, 1, 0xFF, C, 0x10, 0, 1, 0x81, N, 0, 0x2002, 2},
      {"ADC with carry", {0x69}, 0x7F, 0x00, C, 0x10, 0, 0x80, 0, N | V, 0, 0x2001, 1},
      {"ADC carry out", {0x69}, 0xFF, 0x01, 0, 0x10, 0, 0x00, 1, Z | C, 0, 0x2001, 1},
      {"MOV Ps, A", {0x80, 0x30}, 1, 2, 0, 0x1030, 0x42, 0x42, 2, 0, 0x42, 0x2002, 2},
      {"MOV &addr, A", {0x8A, 0x12, 0x34}, 1, 2, 0, 0x1234, 0xFF, 0xFF, 2, N, 0xFF, 0x2003, 3},
      {"AND #n, Pd", {0xA3, 0x0F, 0x30}, 1, 2, 0, 0x1030, 0x3C, 1, 2, 0, 0x0C, 0x2003, 3},
      {"OR #n, Pd", {0xA4, 0x80, 0x30}, 1, 2, 0, 0x1030, 0x01, 1, 2, N, 0x81, 0x2003, 3},
      {"MOV &addr(B), A", {0xAA, 0x12, 0x30}, 1, 4, 0, 0x1234, 0x00, 0x00, 4, Z, 0x00, 0x2003, 3},
      {"INC A wraps", {0xB3}, 0xFF, 2, 0, 0x10, 0, 0, 2, Z | C, 0, 0x2001, 1},
      {"INC A to 80h", {0xB3}, 0x7F, 2, 0, 0x10, 0, 0x80, 2, N | V, 0, 0x2001, 1},
      {"CLR A", {0xB5}, 0x55, 2, C | N, 0x10, 0, 0, 2, Z, 0, 0x2001, 1},
      {"DJNZ A taken", {0xBA, 0xFE}, 2, 2, 0, 0x10, 0, 1, 2, 0, 0, 0x2000, 2},
      {"DJNZ A to zero", {0xBA, 0xFE}, 1, 2, 0, 0x10, 0, 0, 2, 0, 0, 0x2002, 2},
      {"RRC A", {0xBD}, 0x01, 2, C, 0x10, 0, 0x80, 2, N | C, 0, 0x2001, 1},
      {"RLC A", {0xBF}, 0x80, 2, 0, 0x10, 0, 0x00, 2, Z | C, 0, 0x2001, 1},
      {"MOV A, B", {0xC0}, 0x90, 2, 0, 0x10, 0, 0x90, 0x90, N, 0, 0x2001, 1},
      {"INC B", {0xC3}, 1, 0x41, 0, 0x10, 0, 1, 0x42, 0, 0, 0x2001, 1},
      {"CLR B", {0xC5}, 1, 9, 0, 0x10, 0, 1, 0, Z, 0, 0x2001, 1},
      {"DJNZ B taken", {0xCA, 0x02}, 1, 0, 0, 0x10, 0, 1, 0xFF, 0, 0, 0x2004, 2},
      {"RRC B", {0xCD}, 1, 0x02, 0, 0x10, 0, 1, 0x01, 0, 0, 0x2001, 1},
      {"RLC B", {0xCF}, 1, 0x40, C, 0x10, 0, 1, 0x81, N, 0, 0x2001, 1},
      {"MOV A, Rd", {0xD0, 0x10}, 0x33, 2, 0, 0x10, 0, 0x33, 2, 0, 0x33, 0x2002, 2},
      {"MOV B, Rd", {0xD1, 0x10}, 1, 0x00, 0, 0x10, 9, 1, 0, Z, 0, 0x2002, 2},
      {"INC Rd", {0xD3, 0x10}, 1, 2, 0, 0x10, 0xFF, 1, 2, Z | C, 0, 0x2002, 2},
      {"CLR Rd", {0xD5, 0x10}, 1, 2, 0, 0x10, 0x77, 1, 2, Z, 0, 0x2002, 2},
      {"DJNZ Rd taken", {0xDA, 0x10, 0xFD}, 1, 2, 0, 0x10, 3, 1, 2, 0, 2, 0x2000, 3},
      {"DJNZ Rd to zero", {0xDA, 0x10, 0xFD}, 1, 2, 0, 0x10, 1, 1, 2, 0, 0, 0x2003, 3},
      {"RRC Rd", {0xDD, 0x10}, 1, 2, 0, 0x10, 0x03, 1, 2, C, 0x01, 0x2002, 2},
      {"RLC Rd", {0xDF, 0x10}, 1, 2, 0, 0x10, 0x40, 1, 2, N, 0x80, 0x2002, 2},
      {"MOV #n, Pd", {0xF7, 0x5A, 0x30}, 1, 2, 0, 0x1030, 0, 1, 2, 0, 0x5A, 0x2003, 3},
      {"LDSP", {0xFD}, 1, 0x40, N, 0x10, 0, 1, 0x40, N, 0, 0x2001, 1},
      {"NOP", {0xFF}, 1, 2, C | N | Z | V, 0x10, 0, 1, 2, C | N | Z | V, 0, 0x2001, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) m.s.mem[0x2000 + i] = c.bytes[i];
    m.s.mem[0] = c.a;
    m.s.mem[1] = c.b;
    m.s.mem[c.cell] = c.value;
    m.s.cpu.st = uint8_t(c.st | 0x0C);
    m.Run(1);
    ASSERT_TRUE(m.env.texts.empty()) << m.env.texts[0];
    EXPECT_EQ(m.s.mem[0], c.a2);
    EXPECT_EQ(m.s.mem[1], c.b2);
    EXPECT_EQ(m.s.cpu.st, c.st2 | 0x0C);
    EXPECT_EQ(m.s.mem[c.cell], c.value2);
    EXPECT_EQ(m.s.cpu.pc, c.pc2);
    EXPECT_EQ(m.env.tacktsValue, c.cycles);
    EXPECT_EQ(m.env.kinds.back(), kForms[c.bytes[0]].kind);
  }
}

TEST(Cpu370Core, CallAndReturn) {
  Machine m;
  m.Load(0x2000, {0x8F, 0x00, 0x10});  // callr 2013h
  m.Load(0x2013, {0xF9});              // rts
  m.Run(1);
  EXPECT_EQ(m.s.cpu.pc, 0x2013);
  EXPECT_EQ(m.s.mem[2], 0x20);
  EXPECT_EQ(m.s.mem[3], 0x03);
  EXPECT_EQ(m.s.cpu.sp, 3);
  EXPECT_EQ(m.env.tacktsValue, 2u);
  m.Run(1);
  EXPECT_EQ(m.s.cpu.pc, 0x2003);
  EXPECT_EQ(m.s.cpu.sp, 1);
  EXPECT_EQ(m.env.tacktsValue, 3u);
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{255, 1, 255, 3}));
}

// The edges where a program would reach outside the memory or the register file stop the
// run before the instruction, with PC on it and nothing changed.
TEST(Cpu370Core, StopsAtTheEdges) {
  const struct {
    const char* name;
    uint16_t pc;
    std::vector<uint8_t> bytes;
    uint8_t b, sp;
    const char* text;
  } cases[] = {
      {"unknown opcode", 0x2000, {0x01}, 0, 1, "2:Unknown instruction"},
      {"unknown opcode FE", 0x2000, {0xFE}, 0, 1, "2:Unknown instruction"},
      {"three bytes across the end", 0xFFFE, {0x8A, 0x12}, 0, 1, "2:Instruction crosses the end of memory"},
      {"two bytes across the end", 0xFFFF, {0x22}, 0, 1, "2:Instruction crosses the end of memory"},
      {"indexed past FFFFh", 0x2000, {0xAA, 0xFF, 0xFF}, 1, 1, "2:Address outside the memory"},
      {"call with SP FEh", 0x2000, {0x8F, 0x00, 0x00}, 0, 0xFE, "2:Stack overflow"},
      {"return with SP 0", 0x2000, {0xF9}, 0, 0, "2:Stack underflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.s.cpu.pc = c.pc;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) m.s.mem[c.pc + i] = c.bytes[i];
    m.s.mem[1] = c.b;
    m.s.cpu.sp = c.sp;
    m.Run(1);
    EXPECT_EQ(m.env.texts, (std::vector<std::string>{c.text}));
    EXPECT_EQ(m.s.cpu.pc, c.pc);
    EXPECT_EQ(m.s.cpu.sp, c.sp);
    EXPECT_EQ(m.env.instructionsValue, 0u);
  }
  // The last reachable cases still run: indexed to FFFFh, a call with SP FDh, a return with SP 1.
  Machine m;
  m.Load(0x2000, {0xAA, 0xFF, 0xFE, 0x8F, 0x00, 0x00});
  m.s.mem[1] = 1;
  m.s.mem[0xFFFF] = 0x66;
  m.s.cpu.sp = 0xFD;
  m.Run(2);
  EXPECT_TRUE(m.env.texts.empty());
  EXPECT_EQ(m.s.mem[0], 0x66);
  EXPECT_EQ(m.s.cpu.sp, 0xFF);
  EXPECT_EQ(m.s.mem[0xFE], 0x20);
  EXPECT_EQ(m.s.mem[0xFF], 0x06);
}

// A write of ADATA queues port A's driven word once per instruction; a read of DDATA asks
// the outside for the pins once; register-file instructions leave the ports alone.
TEST(Cpu370Core, PortsAreRefreshedAndReported) {
  Machine m;
  m.s.mem[ADIR] = 0xF0;
  m.Load(0x2000, {0xF7, 0x0F, 0x22, 0xA4, 0x80, 0x22, 0x80, 0x2E, 0xD0, 0x22, 0xFF});
  m.Run(1);
  EXPECT_EQ(m.env.notes, (std::vector<std::string>{"write"}));
  EXPECT_EQ(m.s.own[0].Contact, 0x0F0F00FFu);  // outputs 7..4 drive 0, inputs present 1
  m.env.notes.clear();
  m.Run(1);  // or #80, P022: reads ADATA (refresh) and writes it (report)
  EXPECT_EQ(m.env.notes, (std::vector<std::string>{"read", "write"}));
  EXPECT_EQ(m.s.own[0].Contact, 0x8F8F00FFu);
  m.env.notes.clear();
  m.Run(2);  // mov P02E, A: one refresh of port D; mov A, r22: none
  EXPECT_EQ(m.env.notes, (std::vector<std::string>{"read"}));
}

class Cpu370Plugin : public simtest::CPluginTest {
 protected:
  Cpu370Plugin() : CPluginTest(TARLIN_DIST_DIR "/Devices/Cpu370.so", "Cpu370", "CPU") {}
};

TEST_F(Cpu370Plugin, FactoryAndResources) {
  EXPECT_EQ(Group(cpu->Pins, cpu->Memories), (std::vector<std::string>{"PA", "PD", "RST", "XTAL1", "XTAL2"}));
  EXPECT_EQ(Group(cpu->Memories, cpu->Registers), (std::vector<std::string>{"CPU", "Global memory"}));
  EXPECT_EQ(Group(cpu->Registers, cpu->Flags).size(), 43u);
  EXPECT_EQ(Group(cpu->Flags, cpu->Bits), (std::vector<std::string>{"C", "IE1", "IE2", "N", "V", "Z"}));
  EXPECT_EQ(Group(cpu->Bits, nullptr), (std::vector<std::string>{"PCMode"}));
  EXPECT_EQ(Find("Global memory")->Flags, 0xC0000003u);
  EXPECT_EQ(Find("CPU")->Count, 17u);
  EXPECT_EQ(Find("PD")->Width, 5u);

  // Registers share the memory: T1C is the two bytes at 1042h, PCH the high byte of PC.
  uint8_t* mem = Bytes("Global memory");
  mem[0x1042] = 0x34;
  mem[0x1043] = 0x12;
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(Bytes("T1C")), 0x1234);
  *Bytes("A") = 0x99;
  EXPECT_EQ(mem[0], 0x99);
  *Bytes("PCH") = 0x45;
  EXPECT_EQ(Bytes("CPU")[1], 0x45);
  mem[0x1010] = 1;
  const dev::CResourceData* mode = Find("PCMode");
  EXPECT_EQ(*static_cast<uint8_t*>(mode->ReadValue) >> mode->BitOffset & 1, 1);
}

TEST_F(Cpu370Plugin, PowerOnAndTheUnknownOpcode) {
  uint8_t* mem = Bytes("Global memory");
  mem[0x2000] = 0x22;  // mov #80h, a
  mem[0x2001] = 0x80;
  mem[0x2002] = 0x01;
  *Bytes("SP") = 0x40;
  *Bytes("ST") = 0x0C;
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(Bytes("PC")), 0x2000);
  EXPECT_EQ(*Bytes("SP"), 1);
  EXPECT_EQ(*Bytes("ST"), 0x0C);
  simtest::CTextRecorder texts;
  cpu->SendText = &texts;
  EXPECT_EQ(cpu->Execute->Execute(), 2u);  // the cycles of MOV
  EXPECT_EQ(texts.lines, (std::vector<std::string>{"2:Unknown instruction"}));
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(Bytes("PC")), 0x2002);
  EXPECT_EQ(*Bytes("A"), 0x80);
  EXPECT_EQ(*Bytes("ST"), 0x4C);
  EXPECT_EQ(cpu->Tackts, 2u);
  cpu->SendText = nullptr;
}

// A write by the host takes effect as the same write by the program would: registers and
// memory cells feed the next instruction, and a port's data register drives its pins at once.
TEST_F(Cpu370Plugin, HostWritesTakeEffectOnTheNextInstruction) {
  struct Case {
    const char* What;
    const char* Resource;
    std::uint32_t Index;
    std::uint8_t Value;
    std::initializer_list<uint8_t> Program;  // one instruction at 2000h
    std::uint16_t Address;                   // checked after it
  };
  const Case cases[] = {
      {"a register-file cell for MOV r22,A", "Global memory", 0x22, 0x5C, {0x12, 0x22}, 0x0000},
      {"A for MOV A,B", "A", 0, 0x33, {0xC0}, 0x0001},
      {"B for MOV B,r30", "B", 0, 0x44, {0xD1, 0x30}, 0x0030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
    uint8_t* mem = Bytes("Global memory");
    std::copy(c.Program.begin(), c.Program.end(), mem + 0x2000);
    HostWrite(c.Resource, c.Value, c.Index);
    Execute(1);
    EXPECT_EQ(mem[c.Address], c.Value);
  }
  struct Sink final : CUnknown<dev::IAccessNotify> {
    std::vector<const void*> seen;
    void Notify(const void* address, unsigned) override { seen.push_back(address); }
  } sink;
  cpu->WriteNotify = &sink;
  dev::CResourceData* pa = Find("PA");
  HostWrite("ADIR", 0xFF);
  sink.seen.clear();
  HostWrite("ADATA", 0x96);
  EXPECT_EQ(sink.seen, std::vector<const void*>{pa->ReadValue});
  EXPECT_EQ(*static_cast<uint32_t*>(pa->ReadValue), 0x969600FFu);
  cpu->WriteNotify = nullptr;
}

// The host reads port A's pins from ADATA and ADIR, and writes the inputs into ADATA.
TEST_F(Cpu370Plugin, PortPins) {
  uint8_t* mem = Bytes("Global memory");
  mem[0x2000] = 0xF7;  // mov #0Fh, P022
  mem[0x2001] = 0x0F;
  mem[0x2002] = 0x22;
  mem[0x2003] = 0x01;
  mem[0x1023] = 0x0F;  // pins 3..0 outputs
  ASSERT_EQ(cpu->Processor->PowerOn(), S_OK);
  cpu->Execute->Execute();
  dev::CResourceData* pa = Find("PA");
  ASSERT_NE(pa->BeforeRead, nullptr);
  pa->BeforeRead->BeforeRead(0, 1);
  const uint32_t own = *static_cast<uint32_t*>(pa->ReadValue);
  EXPECT_EQ(own, 0xFFFF00FFu);
  // The outside drives all pins low: the inputs read 0, the outputs keep their data.
  *static_cast<uint32_t*>(pa->WriteValue) = 0x00000000u;
  pa->AfterWrite->AfterWrite(0, 1);
  EXPECT_EQ(mem[0x1022], 0x0F);
  mem[0x1023] = 0x00;                                     // all inputs
  *static_cast<uint32_t*>(pa->WriteValue) = 0x00A50000u;  // levels A5h
  pa->AfterWrite->AfterWrite(0, 1);
  EXPECT_EQ(mem[0x1022], 0xA5);
}

}  // namespace
