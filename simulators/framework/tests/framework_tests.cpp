// The simulator framework as a host sees it, through the toy processor plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/dev/simrun/plugin_host.h"

namespace {

using Calls = std::vector<std::pair<unsigned, unsigned>>;  // (kind, cycles) per hook call

// The host's per-instruction hook: records every call and lets a rule decide.
class Hook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  Calls Seen;
  std::function<bool(unsigned kind, unsigned cycles)> Decide;
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned cycles) override {
    Seen.emplace_back(kind, cycles);
    return Decide ? Decide(kind, cycles) : Seen.size() > 100;
  }
};

// Lets exactly n instructions through per run.
std::function<bool(unsigned, unsigned)> Allow(unsigned n) {
  auto left = std::make_shared<unsigned>(0);
  return [left, n](unsigned kind, unsigned) {
    if (kind == cpu::KindRunEntry) *left = n;
    if (*left == 0) return true;
    --*left;
    return false;
  };
}

class Notes final : public CUnknown<dev::IAccessNotify> {
 public:
  std::vector<std::pair<const void*, unsigned>> Seen;
  std::function<void(const void*, unsigned)> Then;
  void Notify(const void* address, unsigned size) override {
    Seen.emplace_back(address, size);
    if (Then) Then(address, size);
  }
};

class Texts final : public CUnknown<dev::ISendText> {
 public:
  std::vector<std::pair<unsigned, std::string>> Seen;
  void SendText(unsigned kind, const char* text) override { Seen.emplace_back(kind, text); }
};

class MemoryGone final : public CUnknown<cpu::IMemoryDestroy> {
 public:
  std::vector<cpu::CMemoryData*> Seen;
  void Destroy(cpu::CMemoryData* memory) override { Seen.push_back(memory); }
};

class ToyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Library.Open(TOY_PLUGIN, error)) << error;
  }
  void TearDown() override {
    for (cpu::CProcessorData* cpu : Made) cpu->Processor->Release();
    Library.Close();
  }

  cpu::CProcessorData* Make(const std::vector<std::uint8_t>& program) {
    std::string error;
    cpu::CProcessorData* cpu = Library.CreateProcessor("Toy", "toy", error);
    EXPECT_NE(cpu, nullptr) << error;
    if (cpu == nullptr) return nullptr;
    Made.push_back(cpu);
    EXPECT_TRUE(simrun::LoadBytes(*Res(cpu, "Code"), 0, program.data(), program.size(), error)) << error;
    EXPECT_EQ(cpu->Processor->PowerOn(), S_OK);
    return cpu;
  }
  static dev::CResourceData* Res(cpu::CProcessorData* cpu, const char* name) {
    dev::CResourceData* r = simrun::FindResource(*cpu, name);
    EXPECT_NE(r, nullptr) << name;
    return r;
  }
  static std::uint64_t Get(cpu::CProcessorData* cpu, const char* name) { return simrun::ReadValue(*Res(cpu, name)); }
  static void* Storage(cpu::CProcessorData* cpu, const char* name, bool write) {
    dev::CResourceData* r = Res(cpu, name);
    return write ? r->WriteValue : r->ReadValue;
  }

  simrun::PluginLibrary Library;
  std::vector<cpu::CProcessorData*> Made;
};

TEST_F(ToyTest, FactoryRecordAndHelpIndex) {
  dev::CDevicesData* f = Library.Devices();
  ASSERT_EQ(f->Count, 1);
  EXPECT_STREQ(f->Types[0], "Toy");
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(f->Devices->GetHelpIndex(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, "Help\\Toy.idx");
  EXPECT_EQ(buffer[31], '\0');  // the rest is zero-filled
  // A short buffer gets what fits, always terminated.
  char small[6];
  EXPECT_EQ(f->Devices->GetHelpIndex(small, sizeof small), S_OK);
  EXPECT_STREQ(small, "Help\\");
  EXPECT_EQ(f->Devices->GetHelpIndex(nullptr, 10), E_FAIL);
  for (auto set : {&dev::IDevices::SetStartPath, &dev::IDevices::SetLanguage}) EXPECT_EQ((f->Devices->*set)("x"), S_OK);
}

TEST_F(ToyTest, CreateDeviceRefusesOtherTypes) {
  dev::CDevicesData* f = Library.Devices();
  for (const char* type : {"toy", "TOY", "Toy ", "To", ""}) {
    dev::CDeviceData* data = reinterpret_cast<dev::CDeviceData*>(0x1234);
    EXPECT_EQ(f->Devices->CreateDevice("n", type, &data), E_FAIL) << type;
    EXPECT_EQ(data, reinterpret_cast<dev::CDeviceData*>(0x1234));
  }
  dev::CDeviceData* data = nullptr;
  EXPECT_EQ(f->Devices->CreateDevice("n", nullptr, &data), E_FAIL);
  EXPECT_EQ(f->Devices->CreateDevice("n", "Toy", nullptr), E_FAIL);
  std::string error;
  EXPECT_EQ(Library.CreateProcessor("Toy8", "x", error), nullptr);
  EXPECT_NE(error.find("it offers: Toy"), std::string::npos) << error;
}

TEST_F(ToyTest, ProcessorRecordAndResourceChain) {
  std::string name = "first", error;
  cpu::CProcessorData* cpu = Library.CreateProcessor("Toy", name, error);
  ASSERT_NE(cpu, nullptr);
  Made.push_back(cpu);
  EXPECT_STREQ(cpu->Type, "Toy");
  EXPECT_STREQ(cpu->Name, "first");
  EXPECT_NE(static_cast<const void*>(cpu->Name), static_cast<const void*>(name.c_str()));
  EXPECT_EQ(cpu->Frequency, 1.0);
  EXPECT_EQ(cpu->Params, nullptr);
  EXPECT_NE(cpu->Execute, nullptr);
  EXPECT_EQ(static_cast<void*>(cpu->Config), static_cast<void*>(cpu->Processor));
  EXPECT_EQ(cpu->BeforeExecute, nullptr);
  EXPECT_EQ(cpu->Processor->GetConfig(), E_FAIL);
  EXPECT_EQ(cpu->Processor->SetConfig(""), E_FAIL);
  EXPECT_EQ(cpu->Processor->SetBreakpoint(0, 5), S_OK);
  EXPECT_EQ(cpu->Processor->ReSetBreakpoint(0, 5), S_OK);

  // The one chain in group order, each group in its listed order.
  std::vector<std::string> names;
  for (dev::CResourceData* r = cpu->Pins; r != nullptr; r = r->Next) names.emplace_back(r->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"P0", "P1", "Code", "Data", "A", "B", "PC", "SP", "LAT0", "LAT1", "CTL",
                                             "Z", "TP"}));
  EXPECT_STREQ(cpu->Memories->Name, "Code");
  EXPECT_STREQ(cpu->Registers->Name, "A");
  EXPECT_STREQ(cpu->Flags->Name, "Z");
  EXPECT_STREQ(cpu->Bits->Name, "TP");

  struct Expect {
    const char* name;
    std::uint32_t flags, width, count, size, bitOffset;
    bool before, after;
  };
  const Expect table[] = {
      {"P0", 0x10000003, 8, 1, 4, 0, true, true},         {"Code", 0x80000003, 8, 256, 256, 0, false, false},
      {"Data", 0x40000003, 8, 256, 256, 0, false, false}, {"PC", 0x20000003, 8, 1, 1, 0, false, false},
      {"CTL", 0x00000003, 8, 1, 1, 0, false, true},       {"Z", 0x20000003, 1, 1, 1, 0, false, false},
  };
  for (const Expect& e : table) {
    dev::CResourceData* r = Res(cpu, e.name);
    EXPECT_EQ(r->Flags, e.flags) << e.name;
    EXPECT_EQ(r->Width, e.width) << e.name;
    EXPECT_EQ(r->Count, e.count) << e.name;
    EXPECT_EQ(r->TotalBits, e.width * e.count) << e.name;
    EXPECT_EQ(r->Size, e.size) << e.name;
    EXPECT_EQ(r->BitOffset, e.bitOffset) << e.name;
    EXPECT_EQ(r->BeforeRead != nullptr, e.before) << e.name;
    EXPECT_EQ(r->AfterWrite != nullptr, e.after) << e.name;
    EXPECT_EQ(r->Name, r->Alias) << e.name;
    EXPECT_EQ(r->Reserved, 0u) << e.name;
  }
  // Pins drive one word and read the other; ordinary resources use one storage.
  EXPECT_NE(Res(cpu, "P0")->ReadValue, Res(cpu, "P0")->WriteValue);
  EXPECT_EQ(Res(cpu, "A")->ReadValue, Res(cpu, "A")->WriteValue);

  // Memories answer with their memory record; the code memory points at PC.
  void* answer = nullptr;
  ASSERT_EQ(Res(cpu, "Code")->Resource->QueryData(&IID_MemoryData, &answer), S_OK);
  auto* code = static_cast<cpu::CMemoryData*>(answer);
  EXPECT_EQ(code->Pointer, Res(cpu, "PC"));
  EXPECT_EQ(static_cast<void*>(code->Memory), static_cast<void*>(code->Resource));
  code->Memory->Release();
  answer = nullptr;
  EXPECT_EQ(Res(cpu, "A")->Resource->QueryData(&IID_MemoryData, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  for (const GUID* iid : {&IID_MemoryData, &IID_Reserved42, &IID_Reserved43, &IID_DeviceViewsData})
    EXPECT_EQ(cpu->Processor->QueryData(iid, &answer), E_NOINTERFACE);
  ASSERT_EQ(cpu->Processor->QueryData(&IID_ProcessorData, &answer), S_OK);
  EXPECT_EQ(answer, cpu);
  EXPECT_EQ(cpu->Processor->Release(), 1u);
}

TEST_F(ToyTest, PowerOnRunsChainedStartUpEvents) {
  cpu::CProcessorData* cpu = Make({});
  EXPECT_EQ(cpu->Tackts, 15u);  // 10 for power-on, then 5 scheduled from its callback
  EXPECT_EQ(cpu->Instructions, 0u);
  cpu->Tackts = 99;
  cpu->Processor->PowerOn();
  EXPECT_EQ(cpu->Tackts, 15u);
}

TEST_F(ToyTest, HookSeesKindAndCyclesOfTheInstructionJustFinished) {
  // 00 LDI 5; 02 CALL 10; 04 JMP 08; 08 HALT; 10 INC; 12 RET
  cpu::CProcessorData* cpu = Make({0x01, 5, 0x06, 0x10, 0x03, 0x08, 0, 0, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0x07, 0});
  Hook hook;
  cpu->BeforeExecute = &hook;
  EXPECT_EQ(cpu->Processor->Trace(), S_OK);
  EXPECT_EQ(hook.Seen, (Calls{{255, 0}, {0, 1}, {1, 3}, {0, 1}, {3, 3}, {5, 2}}));
  EXPECT_EQ(cpu->Instructions, 5u);
  EXPECT_EQ(cpu->Tackts, 15u + 10u);
  EXPECT_EQ(Get(cpu, "A"), 6u);
  // A new run starts with kind 255 again; its cycles are the previous run's last ones.
  hook.Seen.clear();
  hook.Decide = [](unsigned, unsigned) { return true; };
  cpu->Processor->Trace();
  EXPECT_EQ(hook.Seen, (Calls{{255, 2}}));
}

TEST_F(ToyTest, StopIsIgnoredWhileAHookDecides) {
  cpu::CProcessorData* cpu = Make({0x02, 0, 0x03, 0x00});  // INC; JMP 0
  Hook hook;
  hook.Decide = [&](unsigned, unsigned) {
    cpu->Processor->Stop();
    return hook.Seen.size() > 6;
  };
  cpu->BeforeExecute = &hook;
  cpu->Processor->Run();
  EXPECT_EQ(cpu->Instructions, 6u);
}

// The run window is open only once the host has given it its time: with Time null the
// hook is called before every instruction, whatever else the record holds.
TEST_F(ToyTest, AWindowWithoutTimeNeverSkipsTheHook) {
  std::vector<std::uint8_t> program;
  for (int i = 0; i < 20; ++i) program.insert(program.end(), {0x02, 0});  // INC
  program.insert(program.end(), {0xA5, 0});                               // unknown: the run ends
  cpu::CProcessorData* cpu = Make(program);
  void* found = nullptr;
  ASSERT_EQ(cpu->Processor->QueryData(&IID_RunWindowStops, &found), S_OK);
  cpu->Processor->Release();
  auto* window = static_cast<cpu::CRunWindow*>(found);
  double time = 0;
  struct Case {
    double* Time;
    std::uint8_t Untimed;
    std::size_t Calls;
  };
  const Case cases[] = {
      {nullptr, 1, 21},  // every instruction, and before the unknown one
      {nullptr, 0, 21},
      {&time, 1, 1},  // an open window: only the run entry
      {&time, 0, 1},
  };
  for (const Case& c : cases) {
    Hook hook;
    hook.Decide = [&](unsigned, unsigned) {
      window->Time = c.Time;  // a host opens the window in its hook
      window->Untimed = c.Untimed;
      window->Until = 1e300;
      return false;
    };
    cpu->Processor->PowerOn();
    cpu->BeforeExecute = &hook;
    cpu->Processor->Run();
    EXPECT_EQ(hook.Seen.size(), c.Calls) << (c.Time ? "with" : "without") << " time, untimed " << int(c.Untimed);
    EXPECT_EQ(cpu->Instructions, 20u);
    EXPECT_EQ(Get(cpu, "A"), 20u);
  }
  window->Time = nullptr;
  window->Untimed = 0;
  cpu->BeforeExecute = nullptr;
}

TEST_F(ToyTest, StopEndsAFreeRunAtTheNextInstruction) {
  // IN 0; INC; JMP 2 (forever without a stop)
  cpu::CProcessorData* cpu = Make({0x05, 0, 0x02, 0, 0x03, 0x02});
  Notes reads;
  reads.Then = [&](const void*, unsigned) { cpu->Processor->Stop(); };
  cpu->ReadNotify = &reads;
  cpu->Processor->Run();
  EXPECT_EQ(cpu->Instructions, 1u);
  EXPECT_EQ(reads.Seen.size(), 1u);
  // Run clears an earlier stop request before it starts.
  cpu->ReadNotify = nullptr;
  Hook hook;
  hook.Decide = Allow(3);
  cpu->Processor->Stop();
  cpu->BeforeExecute = &hook;
  cpu->Processor->Run();
  EXPECT_EQ(cpu->Instructions, 4u);
}

TEST_F(ToyTest, UnknownInstructionEndsEveryRunWithOneMessage) {
  cpu::CProcessorData* cpu = Make({0x02, 0, 0x02, 0, 0xA5, 0});  // INC; INC; unknown
  Texts texts;
  Hook hook;
  cpu->SendText = &texts;
  cpu->BeforeExecute = &hook;
  for (int run = 1; run <= 2; ++run) {
    cpu->Processor->Trace();
    EXPECT_EQ(texts.Seen.size(), static_cast<std::size_t>(run));
    EXPECT_EQ(texts.Seen.back(), (std::pair<unsigned, std::string>{2, "Unknown instruction"}));
    EXPECT_EQ(Get(cpu, "PC"), 4u);
    EXPECT_EQ(cpu->Instructions, 2u);  // the unknown one is not counted
  }
  // Without a message sink the run ends silently.
  cpu->SendText = nullptr;
  cpu->Processor->Trace();
  EXPECT_EQ(texts.Seen.size(), 2u);
  EXPECT_EQ(Get(cpu, "PC"), 4u);
}

TEST_F(ToyTest, InterruptEntryAddsResponseCyclesToTacktsOnly) {
  // 00 TIMER 2; 02 NOP; 04 NOP; 06 NOP ...; 80 RETI
  std::vector<std::uint8_t> program(0x82, 0);
  program[0] = 0x08;
  program[1] = 2;
  program[0x80] = 0x09;
  cpu::CProcessorData* cpu = Make(program);
  Hook hook;
  hook.Decide = [&](unsigned, unsigned) { return hook.Seen.size() > 5; };
  cpu->BeforeExecute = &hook;
  cpu->Processor->Trace();
  // TIMER (1 cycle), NOP (1 cycle: the event fires, the interrupt is taken after it),
  // RETI at 80h, then the NOP at 04.
  EXPECT_EQ(hook.Seen, (Calls{{255, 0}, {0, 1}, {2, 1}, {4, 3}, {0, 1}, {0, 1}}));
  EXPECT_EQ(cpu->Tackts, 15u + 1 + 1 + 4 + 3 + 1 + 1);
  EXPECT_EQ(Get(cpu, "SP"), 0xFFu);
}

TEST_F(ToyTest, ReschedulingAPendingEventDoesNotLoseOrRepeatIt) {
  // TIMER 9; TIMER 2; NOPs: one interrupt, after the second timer's 2 cycles.
  std::vector<std::uint8_t> program(0x82, 0);
  program[0] = 0x08;
  program[1] = 9;
  program[2] = 0x08;
  program[3] = 2;
  program[0x80] = 0x0E;  // HALT in the handler
  cpu::CProcessorData* cpu = Make(program);
  Hook hook;
  cpu->BeforeExecute = &hook;
  cpu->Processor->Trace();
  EXPECT_EQ(hook.Seen, (Calls{{255, 0}, {0, 1}, {0, 1}, {2, 1}}));
}

TEST_F(ToyTest, ExecuteReturnsTheLowThirtyTwoBitsOfTheTicks) {
  cpu::CProcessorData* cpu = Make({0x0A, 0x01, 0x0A, 0xFF, 0x0A, 0xFF, 0x02, 0});  // WAIT 1; WAIT FF; WAIT FF; INC
  Hook hook;
  hook.Decide = Allow(1);
  cpu->BeforeExecute = &hook;
  cpu->Tackts = 0xFFFFFFF0u;
  EXPECT_EQ(cpu->Execute->Execute(), 0x01000000u);  // across the 32-bit boundary
  EXPECT_EQ(cpu->Tackts, std::uint64_t{0xFFFFFFF0u} + 0x01000000u);
  hook.Decide = Allow(2);
  EXPECT_EQ(cpu->Execute->Execute(), 0xFE000000u);  // 0x1FE000000 cycles, wrapped
  hook.Decide = Allow(1);
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
}

TEST_F(ToyTest, EachWordIsAnnouncedOncePerInstruction) {
  // INX 0 (reads port 0 twice); OUTX 1 (writes latch 1 twice); INX 0 again; HALT
  cpu::CProcessorData* cpu = Make({0x0D, 0, 0x0C, 1, 0x0D, 0, 0x0E, 0});
  Notes reads, writes;
  cpu->ReadNotify = &reads;
  cpu->WriteNotify = &writes;
  Hook hook;
  cpu->BeforeExecute = &hook;
  cpu->Processor->Trace();
  const void* in0 = Storage(cpu, "P0", true);
  const void* out0 = Storage(cpu, "P0", false);
  const void* out1 = Storage(cpu, "P1", false);
  EXPECT_EQ(reads.Seen, (std::vector<std::pair<const void*, unsigned>>{{in0, 1}, {in0, 1}}));
  // The words the power-on queued go out after the first instruction, then P1 once.
  EXPECT_EQ(writes.Seen, (std::vector<std::pair<const void*, unsigned>>{{out0, 1}, {out1, 1}, {out1, 1}}));
  // The host rebuilding a word through its pin's BeforeRead is not reported back.
  writes.Seen.clear();
  Res(cpu, "P1")->BeforeRead->BeforeRead(0, 0);
  EXPECT_TRUE(writes.Seen.empty());
  EXPECT_EQ(simrun::ReadValue(*Res(cpu, "P1")), 0xFEFE00FFu);  // latch A ^ 1 = 0xFE
}

TEST_F(ToyTest, NestedFlushFromASinkReportsEachWordOnce) {
  cpu::CProcessorData* cpu = Make({0x01, 0x33, 0x04, 0, 0x04, 1, 0x0E, 0});  // LDI 33; OUT 0; OUT 1
  Notes writes;
  int depth = 0, deepest = 0;
  writes.Then = [&](const void*, unsigned) {
    ++depth;
    deepest = std::max(deepest, depth);
    // Like the link engine: read the new value, then write a linked pin of the same core.
    simrun::ReadValue(*Res(cpu, "P0"));
    simrun::WriteValue(*Res(cpu, "P1"), 0xFFFFFFFFu);
    --depth;
  };
  cpu->WriteNotify = &writes;
  // The power-on queued both words; a host write of CTL flushes them.
  simrun::WriteValue(*Res(cpu, "CTL"), 1);
  EXPECT_EQ(writes.Seen.size(), 2u);
  EXPECT_EQ(deepest, 1);
  writes.Seen.clear();
  Hook hook;
  cpu->BeforeExecute = &hook;
  cpu->Processor->Trace();
  const void* out0 = Storage(cpu, "P0", false);
  const void* out1 = Storage(cpu, "P1", false);
  EXPECT_EQ(writes.Seen, (std::vector<std::pair<const void*, unsigned>>{{out0, 1}, {out1, 1}}));
  EXPECT_EQ(deepest, 1);
}

TEST_F(ToyTest, TwoProcessorsKeepTheirOwnState) {
  cpu::CProcessorData* one = Make({0x01, 0x11, 0x02, 0, 0x02, 0, 0x05, 0, 0x0E, 0});  // LDI 11; INC; INC; IN 0
  cpu::CProcessorData* two = Make({0x01, 0x70, 0x04, 0, 0x0E, 0});                    // LDI 70; OUT 0
  ASSERT_NE(one, two);
  // While one runs, its hook steps the other, and its read sink writes the other's pin.
  Hook twoHook;
  twoHook.Decide = Allow(1);
  two->BeforeExecute = &twoHook;
  Hook oneHook;
  oneHook.Decide = [&](unsigned, unsigned) {
    two->Execute->Execute();
    return false;
  };
  Notes reads;
  reads.Then = [&](const void*, unsigned) { simrun::WriteValue(*Res(two, "P0"), 0x00000000u); };
  one->BeforeExecute = &oneHook;
  one->ReadNotify = &reads;
  one->Processor->Trace();
  EXPECT_EQ(Get(one, "A"), 0xFFu);  // IN 0 with its own port untouched
  EXPECT_EQ(one->Instructions, 4u);
  EXPECT_EQ(Get(two, "A"), 0x70u);
  EXPECT_EQ(Get(two, "LAT0"), 0x70u);
  EXPECT_EQ(Get(one, "LAT0"), 0xFFu);
  EXPECT_EQ(two->Instructions, 2u);
  EXPECT_EQ(Get(two, "PC"), 4u);
}

TEST_F(ToyTest, ReleasingTheProcessorReleasesEveryResourceOnce) {
  cpu::CProcessorData* cpu = Make({});
  MemoryGone gone;
  void* answer = nullptr;
  ASSERT_EQ(Res(cpu, "Code")->Resource->QueryData(&IID_MemoryData, &answer), S_OK);
  auto* code = static_cast<cpu::CMemoryData*>(answer);
  code->Destroy = &gone;
  ASSERT_EQ(Res(cpu, "Data")->Resource->QueryData(&IID_MemoryData, &answer), S_OK);
  auto* data = static_cast<cpu::CMemoryData*>(answer);
  data->Destroy = &gone;
  EXPECT_EQ(data->Memory->Release(), 1u);
  Made.clear();
  EXPECT_EQ(cpu->Processor->Release(), 0u);
  // The data memory went with the processor; the code memory lives on our reference.
  EXPECT_EQ(gone.Seen, (std::vector<cpu::CMemoryData*>{data}));
  EXPECT_EQ(code->Memory->Release(), 0u);
  EXPECT_EQ(gone.Seen, (std::vector<cpu::CMemoryData*>{data, code}));
}

}  // namespace
