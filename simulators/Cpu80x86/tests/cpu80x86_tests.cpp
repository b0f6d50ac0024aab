// The Cpu80x86 model: its resources through the plug-in boundary, the instruction cycle
// and the instructions' edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "simulators/Cpu80x86/alu.h"
#include "simulators/Cpu80x86/cpu80x86.h"
#include "simulators/Cpu80x86/tests/host_writes.h"
#include "simulators/Cpu80x86/tests/x86_host.h"
#include "tools/dev/simrun/plugin_host.h"

using x86sim::Cpu80x86;
using R = Cpu80x86::Reg;

namespace {

struct Machine {
  Cpu80x86* Cpu = new Cpu80x86("test");
  x86test::Hook HookSink;
  x86test::Texts Messages;

  explicit Machine(std::initializer_list<std::uint8_t> program = {}) {
    Cpu->InitCore();
    Cpu->Data.SendText = &Messages;
    Cpu->PowerOn();
    Load(0, program);
    Cpu->Data.BeforeExecute = &HookSink;
  }
  ~Machine() { Cpu->Release(); }
  void Load(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Cpu->Memory()[at++] = b;
  }
  // Lets n instructions through the hook; returns what Execute returns.
  unsigned Run(long n) {
    HookSink.Budget = n;
    return Cpu->Execute();
  }
  std::uint16_t& operator[](R r) { return Cpu->Register(r); }
  std::uint16_t Word(std::uint16_t a) {
    return static_cast<std::uint16_t>(Cpu->Memory()[a] | Cpu->Memory()[(a + 1) & 0xFFFF] << 8);
  }
};

// A write by the host through a resource takes effect on the next instruction.
TEST(Cpu80x86, HostWritesTakeEffectOnTheNextInstruction) {
  x86test::CheckHostWritesTakeEffectOnTheNextInstruction<Machine, R>("All memory");
}

TEST(Cpu80x86, PushPopThroughTheStack) {
  Machine m({0xB8, 0x34, 0x12, 0x50, 0x5B});  // MOV AX,1234h; PUSH AX; POP BX
  m[R::SP] = 0x1000;
  EXPECT_EQ(m.Run(3), 3u);
  EXPECT_EQ(m[R::BX], 0x1234);
  EXPECT_EQ(m[R::SP], 0x1000);
  EXPECT_EQ(m.Cpu->Data.Tackts, 3u);
  EXPECT_EQ(m.Cpu->Data.Instructions, 3u);
  EXPECT_EQ(m[R::IP], 5);
}

TEST(Cpu80x86, HookSeesRunEntryThenPlainSingleClocks) {
  Machine m({0x90, 0xE8, 0x00, 0x00, 0x90, 0x90});  // NOP; CALL next; NOP; NOP
  m[R::SP] = 0x100;
  m.Run(3);
  ASSERT_EQ(m.HookSink.Calls.size(), 4u);
  EXPECT_EQ(m.HookSink.Calls[0].first, cpu::KindRunEntry);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(m.HookSink.Calls[i].first, cpu::KindPlain) << i;  // calls included
    EXPECT_EQ(m.HookSink.Calls[i].second, 1u) << i;
  }
}

TEST(Cpu80x86, PowerOnKeepsRegistersAndResetsTheRest) {
  Machine m({0xB8, 0x34, 0x12, 0xF9});  // MOV AX,1234h; STC
  m.Run(2);
  m.Cpu->PowerOn();
  EXPECT_EQ(m[R::IP], 0);
  EXPECT_EQ(m.Cpu->Flags(), 0x0002);
  EXPECT_EQ(m.Cpu->Data.Tackts, 0u);
  EXPECT_EQ(m[R::AX], 0x1234);
}

TEST(Cpu80x86, RepeatedStringInstructions) {
  // CX = 0: REP STOSB stores nothing, then LOOP jumps with CX = FFFFh.
  {
    Machine m({0xF3, 0xAA, 0xE2, 0x10});
    m[R::DI] = 0x200;
    m[R::AX] = 0x55;
    EXPECT_EQ(m.Run(1), 1u);
    EXPECT_EQ(m.Cpu->Memory()[0x200], 0);
    EXPECT_EQ(m[R::IP], 2);
    m.Run(1);
    EXPECT_EQ(m[R::CX], 0xFFFF);
    EXPECT_EQ(m[R::IP], 0x14);
  }
  // REP MOVSB with CX = 3 is one instruction of two bytes.
  {
    Machine m({0xF3, 0xA4, 0x90});
    m.Load(0x100, {1, 2, 3, 4});
    m[R::SI] = 0x100;
    m[R::DI] = 0x200;
    m[R::CX] = 3;
    EXPECT_EQ(m.Run(1), 1u);
    EXPECT_EQ(m[R::CX], 0);
    EXPECT_EQ(m[R::IP], 2);
    EXPECT_EQ(std::memcmp(m.Cpu->Memory() + 0x200, "\1\2\3\0", 4), 0);
    EXPECT_EQ(m[R::SI], 0x103);
  }
  // REPNE SCASB finds AL at the third position.
  {
    Machine m({0xF2, 0xAE});
    m.Load(0x200, {9, 8, 7, 6, 5});
    m[R::DI] = 0x200;
    m[R::CX] = 10;
    m[R::AX] = 7;
    m.Run(1);
    EXPECT_EQ(m[R::DI], 0x203);
    EXPECT_EQ(m[R::CX], 7);
    EXPECT_NE(m.Cpu->Flags() & x86::ZF, 0);
  }
  // REPE CMPSB over equal strings; DF set steps downwards.
  {
    Machine m({0xF3, 0xA6});
    m.Load(0x100, {1, 2, 3, 4});
    m.Load(0x200, {1, 2, 3, 4});
    m[R::SI] = 0x100;
    m[R::DI] = 0x200;
    m[R::CX] = 4;
    m.Run(1);
    EXPECT_EQ(m[R::CX], 0);
    EXPECT_NE(m.Cpu->Flags() & x86::ZF, 0);
  }
  {
    Machine m({0xFD, 0xF3, 0xAB});  // STD; REP STOSW
    m[R::DI] = 0x204;
    m[R::CX] = 2;
    m[R::AX] = 0xBEEF;
    m.Run(2);
    EXPECT_EQ(m.Word(0x204), 0xBEEF);
    EXPECT_EQ(m.Word(0x202), 0xBEEF);
    EXPECT_EQ(m[R::DI], 0x200);
  }
}

TEST(Cpu80x86, InstructionLengths) {
  struct Case {
    std::initializer_list<std::uint8_t> Code;
    std::uint16_t Next;
  } cases[] = {
      {{0x83, 0x07, 0x05}, 3},                    // ADD word [BX],5
      {{0x83, 0x47, 0x10, 0x05}, 4},              // ADD word [BX+10h],5
      {{0x81, 0x87, 0x00, 0x01, 0x34, 0x12}, 6},  // ADD word [BX+100h],1234h
      {{0xC6, 0x06, 0x00, 0x02, 0x7F}, 5},        // MOV byte [200h],7Fh
      {{0xF6, 0x47, 0x01, 0x80}, 4},              // TEST byte [BX+1],80h
      {{0x68, 0x34, 0x12}, 3},
      {{0x6A, 0xFE}, 2},
      {{0xD4, 0x0A}, 2},
      {{0xA1, 0x00, 0x02}, 3},
  };
  for (const Case& c : cases) {
    Machine m(c.Code);
    m[R::SP] = 0x1000;
    m[R::BX] = 0x300;
    EXPECT_EQ(m.Run(1), 1u);
    EXPECT_EQ(m[R::IP], c.Next) << int(*c.Code.begin());
  }
}

TEST(Cpu80x86, DivisionErrorsChangeNothingAndGoOn) {
  Machine m({0xF6, 0xF3, 0xF6, 0xFB, 0xF6, 0xFB, 0x90});  // DIV BL; IDIV BL; IDIV BL; NOP
  m[R::AX] = 0x1234;
  m.Cpu->Flags() = 0x0002 | x86::CF;
  EXPECT_EQ(m.Run(1), 1u);
  EXPECT_EQ(m[R::AX], 0x1234);
  EXPECT_EQ(m.Cpu->Flags(), 0x0002 | x86::CF);
  EXPECT_TRUE(m.Messages.Has("Division by zero"));
  EXPECT_EQ(m[R::IP], 2);
  m[R::AX] = 0xFFFC;
  m[R::BX] = 2;
  m.Run(1);
  EXPECT_EQ(m[R::AX], 0x00FE);
  m[R::AX] = 0x0100;
  m[R::BX] = 1;
  m.Run(1);
  EXPECT_EQ(m[R::AX], 0x0100);
  EXPECT_TRUE(m.Messages.Has("Division overflow"));
  EXPECT_EQ(m.Messages.Items[0].first, dev::TextError);
  EXPECT_EQ(m[R::IP], 6);
}

TEST(Cpu80x86, PushImmediateCallAndReturn) {
  Machine m({0x68, 0x34, 0x12, 0x58, 0x6A, 0xFE, 0x5B,    // PUSH 1234h; POP AX; PUSH -2; POP BX
             0xE8, 0x01, 0x00, 0x90, 0xC2, 0x04, 0x00});  // CALL +1; NOP; (target) RET 4
  m[R::SP] = 0x1000;
  m.Run(4);
  EXPECT_EQ(m[R::AX], 0x1234);
  EXPECT_EQ(m[R::BX], 0xFFFE);
  m.Run(2);  // CALL, RET 4
  EXPECT_EQ(m[R::IP], 10);
  EXPECT_EQ(m[R::SP], 0x1004);
}

TEST(Cpu80x86, PushSpStoresTheDecrementedValue) {
  Machine m({0x54, 0xFF, 0xF4});  // PUSH SP; PUSH SP through r/m
  m[R::SP] = 0x1000;
  m.Run(2);
  EXPECT_EQ(m.Word(0x0FFE), 0x0FFE);
  EXPECT_EQ(m.Word(0x0FFC), 0x0FFC);
}

TEST(Cpu80x86, UnknownInstructionsStopWithIpOnThem) {
  // clang-format off
  for (auto code : {std::initializer_list<std::uint8_t>{0x2E, 0x90}, {0xFF, 0xE0}, {0xD0, 0xF0}, {0x82, 0xC8, 1},
                    {0xD5, 0x08}, {0xF2, 0xA4}, {0xF3, 0x90}, {0x8F, 0xC8}, {0xF6, 0xC8, 0}, {0xC6, 0xC8, 0},
                    {0xFE, 0xD0}, {0x9A, 0, 0, 0, 0}, {0xCD, 0x21}, {0xF4}}) {
    // clang-format on
    Machine m(code);
    EXPECT_EQ(m.Run(1), 0u) << int(*code.begin());
    EXPECT_EQ(m[R::IP], 0);
    EXPECT_EQ(m.Cpu->Data.Instructions, 0u);
    EXPECT_TRUE(m.Messages.Has("Unknown instruction"));
  }
}

TEST(Cpu80x86, PortsAndInvalidWordPort) {
  Machine m({0xEF, 0xE6, 0x10, 0xE5, 0x20});  // OUT DX,AX; OUT 10h,AL; IN AX,20h
  m[R::DX] = 0xFFFF;
  m[R::AX] = 0xA55A;
  m.Cpu->Ports()[0x20] = 0x11;
  m.Cpu->Ports()[0x21] = 0x22;
  m.Run(3);
  EXPECT_TRUE(m.Messages.Has("Invalid IO address!"));
  EXPECT_EQ(m.Cpu->Ports()[0xFFFF], 0x5A);
  EXPECT_EQ(m.Cpu->Ports()[0x0000], 0xA5);  // the access stays inside the I/O space
  EXPECT_EQ(m.Cpu->Ports()[0x10], 0x5A);
  EXPECT_EQ(m[R::AX], 0x2211);
}

TEST(Cpu80x86, SegmentRegistersLastOneInstruction) {
  Machine m({0x1F, 0x90, 0xEA, 0x00, 0x01, 0x00, 0xF0});  // POP DS; NOP; JMP F000:0100
  m[R::SP] = 0x1000;
  m.Load(0x1000, {0x34, 0x12});
  m.Run(1);
  EXPECT_EQ(m[R::DS], 0x1234);
  m.Run(1);
  EXPECT_EQ(m[R::DS], 0);
  m.Run(1);
  EXPECT_EQ(m[R::CS], 0xF000);
  EXPECT_EQ(m[R::IP], 0x100);
  // The prefetch at F000:0100 lies beyond the memory: it is masked into it.
  m.Load(0x100, {0xB0, 0x01});
  m.Run(1);
  EXPECT_EQ(m[R::CS], 0);
  EXPECT_EQ(m[R::IP], 0x102);
}

TEST(Cpu80x86, LeaAndShiftCountsAndWrapping) {
  Machine m({0x8D, 0xC3,              // LEA AX,BX: refused
             0x8D, 0x40, 0x02,        // LEA AX,[BX+SI+2]
             0xD2, 0xE2,              // SHL DL,CL (CL = 33: by 1)
             0x8B, 0x0E, 0xFF, 0xFF,  // MOV CX,[FFFFh]
             0xD3, 0xE2});            // SHL DX,CL with CL = 0: flags unchanged
  m[R::BX] = 0xFFF0;
  m[R::SI] = 0x20;
  m[R::CX] = 33;
  m[R::DX] = 0x81;
  m.Cpu->Memory()[0xFFFF] = 0x00;
  m.Cpu->Memory()[0x0000] = 0x8D;
  m.Run(1);
  EXPECT_TRUE(m.Messages.Has("Destination operand to LEA instruction must by REGISTER!"));
  EXPECT_EQ(m[R::AX], 0);
  m.Run(2);
  EXPECT_EQ(m[R::AX], 0x0012);
  EXPECT_EQ(m[R::DX], 0x02);
  EXPECT_NE(m.Cpu->Flags() & x86::CF, 0);
  m.Run(1);
  EXPECT_EQ(m[R::CX], 0x8D00);  // a word at FFFFh takes its high byte from 0
  m[R::CX] = 0x20;
  const std::uint16_t flags = m.Cpu->Flags();
  m.Run(1);
  EXPECT_EQ(m.Cpu->Flags(), flags);
  EXPECT_EQ(m[R::DX], 0x02);
}

// ---------------------------------------------------------------- through the boundary

std::string PluginPath() { return std::string(TARLIN_DIST_DIR) + "/Devices/Cpu80x86.so"; }

TEST(Cpu80x86Plugin, FactoryAndResources) {
  simrun::PluginLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.Open(PluginPath(), error)) << error;
  // The factory's type, help index and frequency are the shared identity table's.
  cpu::CProcessorData* cpu = lib.CreateProcessor("Cpu80x86", "one", error);
  ASSERT_NE(cpu, nullptr) << error;
  std::string order;
  for (dev::CResourceData* r = cpu->Pins; r != cpu->Memories; r = r->Next) order += std::string(r->Name) + " ";
  EXPECT_EQ(order, "A D NA NMI D_C BE0 BE1 W_R ADS RST BUSY M_IO HOLD HLDA LOCK CLK2 INTR READY ERROR PEREQ ");
  order.clear();
  for (dev::CResourceData* r = cpu->Memories; r != cpu->Registers; r = r->Next) order += std::string(r->Name) + ",";
  EXPECT_EQ(order,
            "All memory,Special memory,Flags memory,Hidden memory,Hidden Code memory,IO memory,Debug Byte memory,"
            "Debug Word memory,");
  order.clear();
  for (dev::CResourceData* r = cpu->Flags; r != cpu->Bits; r = r->Next) order += std::string(r->Name) + " ";
  EXPECT_EQ(order, "AF CF DF IF OF PF SF TF ZF ");
  EXPECT_STREQ(cpu->Bits->Name, "HB");
  EXPECT_EQ(cpu->Bits->Next, nullptr);
  std::string regs;
  for (dev::CResourceData* r = cpu->Registers; r != cpu->Flags; r = r->Next) regs += std::string(r->Name) + " ";
  EXPECT_EQ(regs,
            "AH AL AX BH BITREG BL BP BX CH CL CS CX DB1 DB2 DB3 DB4 DH DI DL DS DW1 DW2 DW3 DW4 DX ES IP RIP "
            "SEGPREF SFLAGS SI SP SS ");

  // The register-file window covers the register file only; the code memory points at IP.
  dev::CResourceData* special = simrun::FindResource(*cpu, "Special memory");
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->Count, 28u);
  EXPECT_EQ(special->Flags & dev::ResourceNoNoise, dev::ResourceNoNoise);
  auto* all = static_cast<cpu::CMemoryData*>(simrun::FindCodeMemory(*cpu));
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all->Pointer->Name, "IP");
  EXPECT_EQ(simrun::FindResource(*cpu, "A")->Flags & 3u, 1u);
  EXPECT_EQ(simrun::FindResource(*cpu, "D")->Flags & 3u, 3u);
  EXPECT_EQ(simrun::FindResource(*cpu, "NMI")->Flags & 3u, 2u);
  EXPECT_EQ(simrun::FindResource(*cpu, "RIP")->Flags & dev::ResourceOwn, 0u);
  EXPECT_EQ(simrun::FindResource(*cpu, "DB1")->Flags & dev::ResourceOwn, dev::ResourceOwn);

  // AL and AH are the halves of AX; OF is bit 11 of SFLAGS.
  simrun::WriteValue(*simrun::FindResource(*cpu, "AX"), 0x1234);
  EXPECT_EQ(simrun::ReadValue(*simrun::FindResource(*cpu, "AH")), 0x12u);
  simrun::WriteValue(*simrun::FindResource(*cpu, "SFLAGS"), 0x0800);
  EXPECT_EQ(simrun::ReadValue(*simrun::FindResource(*cpu, "OF")), 1u);
  cpu->Processor->Release();
}

}  // namespace
