// The Cpu8086 plug-in: its framework through the boundary, the pattern-built decoder
// tables (lengths checked against ndisasm) and the core's instructions and counters.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

#include "simulators/Cpu8086/cpu8086.h"
#include "simulators/Cpu80x86/alu.h"
#include "simulators/Cpu80x86/tests/host_writes.h"
#include "simulators/Cpu80x86/tests/tools.h"
#include "simulators/Cpu80x86/tests/x86_host.h"
#include "tools/dev/simrun/plugin_host.h"

using cpu8086::CProcessor;
using R = CProcessor::Reg;

namespace {

struct Machine {
  CProcessor* Cpu = new CProcessor("test");
  x86test::Hook HookSink;
  x86test::Texts Messages;
  x86test::Notes Reads, Writes;

  explicit Machine(std::initializer_list<std::uint8_t> program = {}) {
    Cpu->Data.SendText = &Messages;
    Cpu->PowerOn();
    std::uint16_t at = 0;
    for (std::uint8_t b : program) Cpu->Memory()[at++] = b;
    Cpu->Data.BeforeExecute = &HookSink;
  }
  ~Machine() { Cpu->Release(); }
  unsigned Run(long n) {
    HookSink.Budget = n;
    return Cpu->Execute();
  }
  std::uint16_t& operator[](R r) { return Cpu->Register(r); }
};

// ---------------------------------------------------------------- framework

std::string PluginPath() { return std::string(TARLIN_DIST_DIR) + "/Devices/Cpu8086.so"; }

TEST(Cpu8086Plugin, FactoryResourcesAndParameter) {
  simrun::PluginLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.Open(PluginPath(), error)) << error;
  // The factory's type, help index and record are the shared identity table's; here the
  // help index cut to a buffer too small for it.
  dev::IDevices* factory = lib.Devices()->Devices;
  char help[5];
  factory->GetHelpIndex(help, sizeof help);
  EXPECT_EQ(std::string(help, 5), "Help\\");

  cpu::CProcessorData* cpu = lib.CreateProcessor("Cpu8086", "p", error);
  ASSERT_NE(cpu, nullptr) << error;
  std::string chain;
  for (dev::CResourceData* r = cpu->Memories; r != nullptr; r = r->Next) chain += std::string(r->Name) + " ";
  EXPECT_EQ(chain,
            "Data Code Ports AX AL AH BX BL BH CX CL CH DX DL DH SP BP DI SI IP Flags CF PF AF ZF SF TF IF DF OF ");
  EXPECT_EQ(cpu->Pins, cpu->Memories);
  EXPECT_STREQ(cpu->Registers->Name, "AX");
  EXPECT_STREQ(cpu->Flags->Name, "CF");
  EXPECT_EQ(cpu->Bits, nullptr);
  EXPECT_EQ(cpu->Memories->Flags, 0x40000003u);
  EXPECT_STREQ(static_cast<cpu::CMemoryData*>(cpu->Memories)->Pointer->Name, "SP");
  EXPECT_STREQ(static_cast<cpu::CMemoryData*>(simrun::FindCodeMemory(*cpu))->Pointer->Name, "IP");
  EXPECT_EQ(simrun::FindResource(*cpu, "TF")->Flags, 3u);
  EXPECT_EQ(simrun::FindResource(*cpu, "OF")->BitOffset, 3u);

  ASSERT_NE(cpu->Params, nullptr);
  EXPECT_STREQ(cpu->Params->Name, "FolderIO");
  EXPECT_STREQ(cpu->Params->Describe, "Folder for file input/output operations");
  EXPECT_EQ(cpu->Params->Type, 0x80000005u);
  EXPECT_EQ(cpu->Params->Value, 255);
  EXPECT_EQ(cpu->Params->Next, nullptr);

  // AL is the low byte of AX; Data and Code show the same bytes; OF is bit 11 of Flags.
  simrun::WriteValue(*simrun::FindResource(*cpu, "AX"), 0x1234);
  simrun::WriteValue(*simrun::FindResource(*cpu, "AL"), 0x99);
  EXPECT_EQ(simrun::ReadValue(*simrun::FindResource(*cpu, "AX")), 0x1299u);
  static_cast<std::uint8_t*>(cpu->Memories->WriteValue)[0x100] = 0x5A;
  EXPECT_EQ(static_cast<std::uint8_t*>(simrun::FindCodeMemory(*cpu)->ReadValue)[0x100], 0x5A);
  simrun::WriteValue(*simrun::FindResource(*cpu, "Flags"), 0x0800);
  EXPECT_EQ(simrun::ReadValue(*simrun::FindResource(*cpu, "OF")), 1u);
  EXPECT_EQ(cpu->Processor->GetConfig(), E_FAIL);
  cpu->Processor->Release();
}

cpu8086::ScriptedConsole* LastConsole = nullptr;
std::unique_ptr<cpu8086::ConsoleProvider> MakeScripted() {
  auto console = std::make_unique<cpu8086::ScriptedConsole>();
  LastConsole = console.get();
  return console;
}

TEST(Cpu8086Plugin, EnvironmentSuppliesTheConsole) {
  simrun::PluginLibrary lib;
  std::string error;
  ASSERT_TRUE(lib.Open(PluginPath(), error)) << error;
  void* handle = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto setFactory = reinterpret_cast<void (*)(cpu8086::ConsoleFactory)>(dlsym(handle, "Cpu8086SetConsoleFactory"));
  ASSERT_NE(setFactory, nullptr);
  setFactory(&MakeScripted);
  cpu::CProcessorData* cpu = lib.CreateProcessor("Cpu8086", "p", error);
  ASSERT_NE(cpu, nullptr) << error;
  // MOV AH,40h; MOV BX,1; MOV CX,2; MOV DX,20h; INT 21h; MOV AX,4C00h; INT 21h; "hi" at 20h
  const std::uint8_t program[] = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x02, 0x00, 0xBA,
                                  0x20, 0x00, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
  cpu->Processor->PowerOn();
  auto* memory = static_cast<std::uint8_t*>(simrun::FindCodeMemory(*cpu)->WriteValue);
  std::memcpy(memory, program, sizeof program);
  memory[0x20] = 'h';
  memory[0x21] = 'i';
  cpu->Processor->Run();
  ASSERT_NE(LastConsole, nullptr);
  EXPECT_EQ(LastConsole->Output(), "hi");
  EXPECT_EQ(LastConsole->Closes(), 1);
  cpu->Processor->Release();
  setFactory(nullptr);
  dlclose(handle);
}

// ---------------------------------------------------------------- decoder tables

TEST(Cpu8086Decoder, PatternsCoverTheExpectedIndexes) {
  cpu8086::BuildDispatchTables();
  unsigned covered = 0;
  for (const cpu8086::Entry& e : cpu8086::DispatchTable) covered += e.Dec != cpu8086::Decoder::Unknown;
  EXPECT_EQ(covered, 45632u);
  auto entry = [](std::uint8_t a, std::uint8_t b) { return cpu8086::DispatchTable[a | (b << 8)]; };
  EXPECT_EQ(entry(0x83, 0xC0).Operation, cpu8086::Op::Add);
  EXPECT_EQ(entry(0x83, 0xE0).Dec, cpu8086::Decoder::Unknown);
  EXPECT_EQ(entry(0xD0, 0xF0).Shift, entry(0xD0, 0xE0).Shift);
  EXPECT_EQ(entry(0xB8, 0).Wide, 1);
  EXPECT_EQ(entry(0xB0, 0).Wide, 0);
  for (std::uint8_t first : {0x06, 0x26, 0x27, 0x9A, 0xA4, 0xC4, 0xCC, 0xCF, 0xD6, 0xF0, 0xF4})
    EXPECT_EQ(entry(first, 0).Dec, cpu8086::Decoder::Unknown) << int(first);
}

// Every covered index decodes to the length ndisasm gives. Each candidate sits in a
// 16-byte slot padded with NOPs, so ndisasm is in step again at every slot.
TEST(Cpu8086Decoder, LengthsAgreeWithNdisasm) {
  if (!x86test::HaveTool("ndisasm")) GTEST_SKIP() << "ndisasm (package nasm) is not installed";
  cpu8086::BuildDispatchTables();
  x86test::TempDir dir;
  std::vector<std::uint32_t> indexes;
  std::string image;
  for (std::uint32_t i = 0; i < 65536; ++i) {
    if (cpu8086::DispatchTable[i].Dec == cpu8086::Decoder::Unknown) continue;
    indexes.push_back(i);
    char slot[16];
    std::memset(slot, 0x90, sizeof slot);
    slot[0] = static_cast<char>(i & 0xFF);
    slot[1] = static_cast<char>(i >> 8);
    slot[2] = 0x12, slot[3] = 0x34, slot[4] = 0x56, slot[5] = 0x78;
    image.append(slot, sizeof slot);
  }
  const std::string bin = dir.Path + "/all.bin", listing = dir.Path + "/all.txt";
  std::ofstream(bin, std::ios::binary) << image;
  ASSERT_TRUE(x86test::RunTool({"ndisasm", "-b", "16", bin}, listing));
  std::ifstream in(listing);
  std::string line;
  std::size_t next = 0, mismatches = 0, undecoded = 0;
  while (std::getline(in, line) && next < indexes.size()) {
    std::istringstream fields(line);
    std::string offset, hex;
    fields >> offset >> hex;
    if (offset.empty() || offset[0] == '-') continue;
    const unsigned long at = std::stoul(offset, nullptr, 16);
    if (at != next * 16) continue;
    const std::uint32_t index = indexes[next++];
    std::uint8_t bytes[8] = {
        static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), 0x12, 0x34, 0x56, 0x78, 0x90, 0x90};
    const unsigned mine = cpu8086::InstructionLength(bytes);
    const unsigned theirs = static_cast<unsigned>(hex.size() / 2);
    // Forms ndisasm does not decode (it shows them as a data byte): 82h, the alias of 80h
    // for byte operands; D0h-D3h with reg field 110, which shift left like 100; LEA with
    // a register operand. Their lengths follow the same decoders as their neighbours.
    const std::uint8_t first = bytes[0], reg = (bytes[1] >> 3) & 7;
    const bool unknownToNdisasm =
        line.find(" db ") != std::string::npos &&
        (first == 0x82 || ((first & 0xFC) == 0xD0 && reg == 6) || (first == 0x8D && (bytes[1] >> 6) == 3));
    if (unknownToNdisasm) {
      ++undecoded;
      continue;
    }
    if (mine != theirs && ++mismatches <= 10)
      ADD_FAILURE() << "index " << std::hex << index << ": length " << mine << ", ndisasm " << theirs << " (" << line
                    << ")";
  }
  EXPECT_EQ(next, indexes.size());
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(undecoded, 5u * 32 + 4 * 32 + 64);
}

// ---------------------------------------------------------------- core

// A write by the host through a resource takes effect on the next instruction.
TEST(Cpu8086Core, HostWritesTakeEffectOnTheNextInstruction) {
  x86test::CheckHostWritesTakeEffectOnTheNextInstruction<Machine, R>("Data");
}

TEST(Cpu8086Core, CountersAndHookKinds) {
  Machine m({0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  EXPECT_EQ(m.Run(10), 10u);
  EXPECT_EQ(m.Cpu->Data.Instructions, 10u);
  EXPECT_EQ(m.Cpu->Data.Tackts, 10u);
  EXPECT_EQ(m[R::IP], 10);

  // PowerOn clears IP, SP, Flags and the counters and keeps memory and the other registers.
  m[R::SP] = 0x1234;
  m[R::FL] = 0x0ED5;
  m[R::BX] = 0x5555;
  m.Cpu->PowerOn();
  EXPECT_EQ(m[R::IP], 0);
  EXPECT_EQ(m[R::SP], 0);
  EXPECT_EQ(m[R::FL], 0);
  EXPECT_EQ(m[R::BX], 0x5555);
  EXPECT_EQ(m.Cpu->Data.Tackts, 0u);
  EXPECT_EQ(m.Cpu->Data.Instructions, 0u);
  EXPECT_EQ(m.Cpu->Memory()[9], 0x90);

  Machine c({0xE8, 0x01, 0x00, 0x90, 0xC3});  // CALL 4; NOP; RET
  c[R::SP] = 0x100;
  c.Run(3);
  ASSERT_EQ(c.HookSink.Calls.size(), 4u);
  EXPECT_EQ(c.HookSink.Calls[0].first, cpu::KindRunEntry);
  EXPECT_EQ(c.HookSink.Calls[1].first, cpu::KindCall);
  EXPECT_EQ(c.HookSink.Calls[2].first, cpu::KindReturn);
  EXPECT_EQ(c.HookSink.Calls[2].second, 1u);
  EXPECT_EQ(c.HookSink.Calls[3].first, cpu::KindPlain);
  EXPECT_EQ(c[R::IP], 4);
}

TEST(Cpu8086Core, StopEndsAFreeRun) {
  Machine m({0xEB, 0xFE});  // JMP $
  m.Cpu->Data.BeforeExecute = nullptr;
  std::thread runner([&] { m.Cpu->Run(); });
  while (m.Cpu->Data.Instructions < 1000) std::this_thread::yield();
  m.Cpu->Stop();
  runner.join();
  EXPECT_EQ(m[R::IP], 0);
  EXPECT_EQ(m.Cpu->Data.Instructions, m.Cpu->Data.Tackts);
}

TEST(Cpu8086Core, CallThroughRegisterLoopsAndStack) {
  Machine m({0xFF, 0xD0,    // CALL AX
             0xE2, 0x10});  // LOOP +10h (at 2)
  m[R::SP] = 0x100;
  m[R::AX] = 2;
  m.Run(1);
  EXPECT_EQ(m[R::IP], 2);
  EXPECT_EQ(m.Cpu->Memory()[0xFE], 2);  // the return address
  m.Run(1);                             // CX = 0: becomes FFFFh and jumps
  EXPECT_EQ(m[R::CX], 0xFFFF);
  EXPECT_EQ(m[R::IP], 0x14);

  Machine e({0xE1, 0x10});  // LOOPE with CX = 1, ZF = 1 falls through
  e[R::CX] = 1;
  e[R::FL] = x86::ZF;
  e.Run(1);
  EXPECT_EQ(e[R::CX], 0);
  EXPECT_EQ(e[R::IP], 2);

  Machine s({0x54, 0x5C});  // PUSH SP; POP SP
  s[R::SP] = 0x200;
  s.Run(1);
  EXPECT_EQ(s.Cpu->Memory()[0x1FE] | s.Cpu->Memory()[0x1FF] << 8, 0x1FE);
  s.Cpu->Memory()[0x1FE] = 0x34;
  s.Cpu->Memory()[0x1FF] = 0x12;
  s.Run(1);
  EXPECT_EQ(s[R::SP], 0x1234);
}

TEST(Cpu8086Core, DivisionStopsAndUnknownInstructions) {
  Machine d({0xF6, 0xF3});  // DIV BL
  d[R::AX] = 0x1000;
  d[R::BX] = 0x10;
  EXPECT_EQ(d.Run(1), 0u);
  EXPECT_TRUE(d.Messages.Has("Integer overflow"));
  EXPECT_EQ(d[R::AX], 0x1000);
  EXPECT_EQ(d[R::IP], 0);
  d[R::BX] = 0;
  d.Run(1);
  EXPECT_TRUE(d.Messages.Has("Division by zero"));

  Machine i({0xF6, 0xFB});  // IDIV BL: -128 fits
  i[R::AX] = static_cast<std::uint16_t>(-256);
  i[R::BX] = 2;
  EXPECT_EQ(i.Run(1), 1u);
  EXPECT_EQ(i[R::AX] & 0xFF, 0x80);

  for (auto code : {std::initializer_list<std::uint8_t>{0xA4}, {0x83, 0xE0, 0x05}, {0xF6, 0xC8, 0x00}}) {
    Machine u(code);
    EXPECT_EQ(u.Run(1), 0u);
    EXPECT_TRUE(u.Messages.Has("Unknown instruction"));
    EXPECT_EQ(u[R::IP], 0);
    EXPECT_EQ(u.Cpu->Data.Instructions, 0u);
  }
}

TEST(Cpu8086Core, FlagsAddressingAndPorts) {
  Machine m({0x9E,              // SAHF with AH = FFh: bits 1, 3 and 5 too
             0x04, 0x01,        // ADD AL,1: clears 3 and 5, sets 1
             0x8B, 0x46, 0x02,  // MOV AX,[BP+2]
             0xEF,              // OUT DX,AX
             0x83, 0xC0, 0x05,  // ADD AX,5 (sign-extended byte)
             0xD0, 0xF3,        // reg field 110 shifts left like SHL BL,1
             0x90});            // XCHG AX,AX
  m[R::AX] = 0xFF00;
  m.Run(1);
  EXPECT_EQ(m[R::FL] & 0xFF, 0xFF);
  m.Run(1);
  EXPECT_EQ(m[R::FL] & 0x2A, 0x02);
  m[R::BP] = 0xFFFF;  // the displacement carries past FFFFh: wraps to address 1
  m.Cpu->Memory()[1] = 0x02;
  m.Cpu->Memory()[2] = 0x01;
  m.Run(1);
  EXPECT_EQ(m[R::AX], 0x0102);
  m[R::DX] = 0x10;
  m.Run(1);
  EXPECT_EQ(m.Cpu->Ports()[0x10], 0x02);
  EXPECT_EQ(m.Cpu->Ports()[0x11], 0x01);
  m.Run(1);
  EXPECT_EQ(m[R::AX], 0x0107);
  m[R::BX] = 0x41;
  m.Run(1);
  EXPECT_EQ(m[R::BX], 0x82);
  const std::uint16_t before = m[R::FL];
  m.Run(1);
  EXPECT_EQ(m[R::AX], 0x0107);
  EXPECT_EQ(m[R::FL], before);
  EXPECT_EQ(m[R::IP], 13);
}

TEST(Cpu8086Core, OperandAccessesAreAnnounced) {
  Machine m({0x00, 0x07,    // ADD [BX],AL
             0xE4, 0x20,    // IN AL,20h
             0xD2, 0xE0});  // SHL AL,CL
  m.Cpu->Data.ReadNotify = &m.Reads;
  m.Cpu->Data.WriteNotify = &m.Writes;
  m[R::BX] = 0x300;
  m.Run(1);
  auto* mem = m.Cpu->Memory();
  auto* al = reinterpret_cast<std::uint8_t*>(&m[R::AX]);
  ASSERT_EQ(m.Reads.Items.size(), 2u);
  EXPECT_EQ(m.Reads.Items[0].first, mem + 0x300);
  EXPECT_EQ(m.Reads.Items[1].first, al);
  ASSERT_EQ(m.Writes.Items.size(), 1u);
  EXPECT_EQ(m.Writes.Items[0], std::make_pair(static_cast<const void*>(mem + 0x300), 1u));
  m.Reads.Items.clear();
  m.Writes.Items.clear();
  m.Run(1);
  ASSERT_EQ(m.Reads.Items.size(), 1u);
  EXPECT_EQ(m.Reads.Items[0].first, m.Cpu->Ports() + 0x20);
  EXPECT_EQ(m.Writes.Items[0].first, al);
  m.Reads.Items.clear();
  m.Writes.Items.clear();
  m[R::CX] = 32;  // a count of 0: nothing changes but the write is still announced
  m.Run(1);
  EXPECT_EQ(m.Writes.Items.size(), 1u);
}

// A word operand is announced with its size, one byte where it sits at FFFFh (its high
// byte wraps to address 0); a register is two.
TEST(Cpu8086Core, WordOperandsAreAnnouncedWithTheirSize) {
  const struct {
    std::uint16_t bx;
    unsigned memorySize;
  } cases[] = {{0x0300, 2}, {0xFFFE, 2}, {0xFFFF, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bx);
    Machine m({0x01, 0x07});  // ADD [BX],AX
    m.Cpu->Data.ReadNotify = &m.Reads;
    m.Cpu->Data.WriteNotify = &m.Writes;
    m[R::BX] = c.bx;
    m.Run(1);
    const void* cell = m.Cpu->Memory() + c.bx;
    const void* ax = &m[R::AX];
    using A = std::pair<const void*, unsigned>;
    EXPECT_EQ(m.Reads.Items, (std::vector<A>{{cell, c.memorySize}, {ax, 2u}}));
    EXPECT_EQ(m.Writes.Items, (std::vector<A>{{cell, c.memorySize}}));
  }
}

}  // namespace
