// Runs with breakpoints and run-to targets inside the run windows: the model calls the hook
// only before the instructions whose addresses its stop map marks, and every run must stop
// where, and with the counts, times and values with which, it stops when the hook is
// called before every instruction.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger/breaks.h"
#include "engine_doubles.h"

using core::CCompareType;
using core::CParamList;

// Named: the tests of this folder are built as one unit.
namespace stopmap_test {

class CountingProcessor final : public CProcessor {
 public:
  using CProcessor::CProcessor;
  bool BeforeExecute(cpu::CMemoryData* code, unsigned kind, unsigned cycles) override {
    ++Calls;
    return CProcessor::BeforeExecute(code, kind, cycles);
  }
  std::uint64_t Calls = 0;  // written by the worker, read while it is suspended
};

struct CItem {
  std::uint32_t Flags;
  std::uint32_t PassCount = 0;
  int WhenA = -1;  // the condition A == WhenA; -1 none
};

struct CBreakCase {
  const char* Name;
  const char* Type;
  std::vector<std::uint8_t> Program;
  std::vector<std::pair<std::uint32_t, std::vector<CItem>>> Breaks;
  std::vector<int> Commands;  // -1 Run, otherwise RunTo that address
};

constexpr std::uint32_t Stop = bsActive | baStop << 2;
constexpr std::uint32_t Count = bsActive | baOk << 2;  // counts passes, never stops
constexpr std::uint32_t Nothing = bsActive | baNothing << 2;
constexpr int R = -1;

// Toy: 00 LDI 0; 02 INC; 04 OUT 0; 06 NOP; 08 JMP 02 (the loop takes 5 cycles).
const std::vector<std::uint8_t> ToyLoop = {0x01, 0, 0x02, 0, 0x04, 0, 0x00, 0, 0x03, 0x02};
// 8051: 0000 MOV A,#0; 0002 INC A; 0003 MOV P1,A; 0005 NOP; 0006 SJMP 0002.
const std::vector<std::uint8_t> Loop8051 = {0x74, 0x00, 0x04, 0xF5, 0x90, 0x00, 0x80, 0xFA};

const CBreakCase Cases[] = {
    {"a stop inside the loop, run after run", "Toy", ToyLoop, {{6, {{Stop}}}}, {R, R, R, R, R}},
    {"stops before and after one another in the loop", "Toy", ToyLoop, {{4, {{Stop}}}, {8, {{Stop}}}}, {R, R, R, R, R}},
    {"a pass count, with the run's first pass on it", "Toy", ToyLoop, {{2, {{Stop, 3}}}}, {R, R, R}},
    {"a condition, with a marker counting every pass", "Toy", ToyLoop, {{6, {{Count}, {Stop, 0, 9}}}}, {R, R}},
    {"run-to targets past items that neither stop nor act",
     "Toy",
     ToyLoop,
     {{4, {{Count}}}, {6, {{Nothing}}}},
     {8, 4, 8, 2, 2}},
    {"a run-to target on a counted stop", "Toy", ToyLoop, {{6, {{Stop, 2}}}}, {6, 6, 6, R}},
    // 106h is beyond the 8-bit pointer: its bit is 06h's, where the hook finds nothing.
    {"an address the pointer never holds shares a bit with one it does",
     "Toy",
     ToyLoop,
     {{0x106, {{Stop}}}, {8, {{Stop, 4}}}},
     {R, R}},
    {"a stop and a marker of the 8051", "Cpu8051", Loop8051, {{5, {{Stop, 2}}}, {3, {{Count}}}}, {R, R, R}},
    {"a condition and run-to targets of the 8051",
     "Cpu8051",
     Loop8051,
     {{3, {{Stop, 0, 20}}}, {0x10005, {{Stop}}}},
     {R, 6, 2, R}},
};

struct CLine {
  std::vector<dbg::CBreakInfo> Items;
  std::int32_t Data = 0;
  dbg::CLineInfo Info{};
  dbg::CLineInfo* Handle = &Info;
};

struct CResult {
  std::vector<std::string> Log;
  std::uint64_t Calls = 0, Instructions = 0;
};

// Each command's stop as text: where, the counters, A, the pass counters and, with a
// second processor on the schedule, both times and its counters. heap: a second
// processor of another clock and a stepping device share the run; windows: the run
// windows (otherwise the hook at every instruction, the scheduler's reference).
CResult RunCase(const CBreakCase& c, bool heap, bool windows) {
  CResult result;
  EngineDesktop d;
  if (std::string(c.Type) == "Cpu8051") fs::copy_file(CPU8051_PLUGIN, d.Folder + "/Devices/Cpu8051.so");
  d.Manager->ProcessorFactory = [](const std::string& nick, cpu::CProcessorData* data,
                                   std::unique_ptr<CParamList> params, CDevicesManager* m) -> CProcessorBase* {
    return new CountingProcessor(nick, data, std::move(params), m);
  };
  std::vector<std::pair<std::string, std::string>> devices = {{"A", c.Type}};
  if (heap) devices.insert(devices.end(), {{"B", "Toy"}, {"T", "Ticker"}});
  d.Load(devices, "A");
  CProcessor& a = d.Cpu("A");
  d.Poke("A", a.GetCodeMemory()->Name, 0, c.Program);
  if (heap) {
    d.Cpu("B").GetData()->Frequency = 0.3;
    d.Poke("B", "Code", 0, {0x02, 0, 0x04, 0, 0x03, 0});
  }
  d.Tree().Build();
  EXPECT_EQ(d.Tree().GetHeapActive(), heap);
  if (!windows) {
    if (heap)
      d.Tree().SetSwitchEveryInstruction(true);
    else
      d.Tree().SetRunWindows(false);
  }
  std::list<CLine> lines;
  for (const auto& [address, items] : c.Breaks) {
    CLine& line = lines.emplace_back();
    for (const CItem& i : items) {
      dbg::CBreakInfo b{};
      b.Flags = i.Flags;
      b.PassCount = i.PassCount;
      if (i.WhenA >= 0) {
        b.Flags |= std::uint32_t(CCompareType::ctEqual) << 5;
        b.Condition = a.GetValueInfo("A");
        line.Data = i.WhenA;
        b.ConditionData = reinterpret_cast<std::uint8_t*>(&line.Data);
        b.ConditionSize = 4;
      }
      line.Items.push_back(b);
    }
    line.Info.Address = address;
    line.Info.BreakCount = static_cast<std::uint32_t>(line.Items.size());
    line.Info.Breaks = line.Items.data();
    EXPECT_TRUE(a.SetBreakpoint(&line.Handle)) << c.Name;
  }
  for (int command : c.Commands) {
    if (command == R)
      d.Tree().Run();
    else
      d.Tree().RunTo(0, static_cast<unsigned>(command));
    d.Tree().WaitForStop();
    std::uint32_t segment = 0, ip = 0;
    a.GetIP(segment, ip);
    std::ostringstream s;
    s.precision(17);
    s << "ip " << ip << " instructions " << a.GetInstructions() << " tackts " << a.GetProcessorData()->Tackts << " A "
      << d.Reg("A", "A") << " shown " << (d.Tree().GetShown() ? d.Tree().GetShown()->GetNickname() : "") << " passes";
    for (const CLine& line : lines)
      for (const dbg::CBreakInfo& b : line.Items) s << ' ' << b.PassCounter;
    if (heap)
      s << " time " << a.Time << " B " << d.Cpu("B").GetInstructions() << ' ' << d.Cpu("B").Time << " T "
        << d.Dev("T").Time;
    result.Log.push_back(s.str());
  }
  result.Calls = static_cast<CountingProcessor&>(a).Calls;
  result.Instructions = a.GetInstructions();
  return result;
}

TEST(StopMap, RunsStopWhereTheHookAtEveryInstructionStopsThem) {
  for (const bool heap : {false, true})
    for (const CBreakCase& c : Cases) {
      SCOPED_TRACE(testing::Message() << c.Name << (heap ? ", shared with another processor" : ""));
      const CResult reference = RunCase(c, heap, false);
      const CResult windows = RunCase(c, heap, true);
      ASSERT_EQ(reference.Log.size(), c.Commands.size());
      EXPECT_EQ(windows.Log, reference.Log);
      // The reference calls the hook before every instruction and at each run's entry.
      if (!heap) {
        EXPECT_EQ(reference.Calls, reference.Instructions + c.Commands.size());
      }
      EXPECT_LE(windows.Calls, reference.Calls);
    }
}

// Inside a window the hook is called only where something may stop the run: at the run's
// entry and at each pass of a marked address.
TEST(StopMap, TheHookIsCalledOnlyAtMarkedAddresses) {
  const CBreakCase& c = Cases[3];  // A == 9 at the ninth pass, and again 256 passes later
  const CResult windows = RunCase(c, false, true);
  ASSERT_EQ(windows.Log.size(), 2u);
  EXPECT_EQ(windows.Instructions, (1u + 2u + 4u * 8u) + 4u * 256u);
  EXPECT_EQ(windows.Calls, (1u + 9u) + (1u + 256u));
}

// Breakpoints removed and added while a run goes on inside its window: the window looks at
// the table as it is from then on.
TEST(StopMap, BreakpointsChangedDuringARun) {
  EngineDesktop d;
  d.Load({{"A", "Toy"}}, "A");
  CProcessor& a = d.Cpu("A");
  d.Poke("A", "Code", 0, ToyLoop);
  d.Tree().Build();
  ASSERT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, 0x40));  // never reached
  d.Tree().Run();
  // The count is read while the worker runs: only to see that the run is under way.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (a.GetInstructions() < 1000 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(d.Tree().GetRunning());
  ASSERT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, 0x42));
  ASSERT_TRUE(a.ReSetBreakpoint(a.GetCodeMemory(), 0, 0x40));
  ASSERT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, 6));
  d.Tree().WaitForStop();
  std::uint32_t segment = 0, ip = 0;
  a.GetIP(segment, ip);
  EXPECT_EQ(ip, 6u);
  EXPECT_EQ(a.GetInstructions() % 4, 3u);  // LDI, then whole rounds of the loop up to the NOP
  // Removed while running, it no longer stops the next run; the other one still does.
  ASSERT_TRUE(a.ReSetBreakpoint(a.GetCodeMemory(), 0, 6));
  const std::uint64_t before = a.GetInstructions();
  ASSERT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, 4));
  d.Tree().Run();
  d.Tree().WaitForStop();
  a.GetIP(segment, ip);
  EXPECT_EQ(ip, 4u);
  EXPECT_EQ(a.GetInstructions() - before, 3u);  // NOP, JMP, INC
}

// With the hook installed and nothing to stop at, a lone processor runs in a window that
// only its Closed flag and a stop end: a breakpoint set during the run closes it and stops
// the run where the loop next passes it, and a stop ends the next run.
TEST(StopMap, AWindowWithNothingToStopAtEndsAtANewBreakpointAndAtAStop) {
  struct CLoop {
    const char* Type;
    const std::vector<std::uint8_t>& Program;
    std::uint32_t Nop;  // the loop's NOP, after INC and OUT
  };
  for (const auto& [type, program, nop] : {CLoop{"Toy", ToyLoop, 6}, CLoop{"Cpu8051", Loop8051, 5}}) {
    SCOPED_TRACE(type);
    EngineDesktop d;
    if (std::string(type) == "Cpu8051") fs::copy_file(CPU8051_PLUGIN, d.Folder + "/Devices/Cpu8051.so");
    d.Manager->ProcessorFactory = [](const std::string& nick, cpu::CProcessorData* data,
                                     std::unique_ptr<CParamList> params, CDevicesManager* m) -> CProcessorBase* {
      return new CountingProcessor(nick, data, std::move(params), m);
    };
    d.Load({{"A", type}}, "A");
    CProcessor& a = d.Cpu("A");
    d.Poke("A", a.GetCodeMemory()->Name, 0, program);
    d.Tree().Build();
    a.SetBeforeExecute();
    d.Tree().Run();
    // The count is read while the worker runs: only to see that the run is under way.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (a.GetInstructions() < 100000 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(d.Tree().GetRunning());
    ASSERT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, nop));
    d.Tree().WaitForStop();
    std::uint32_t segment = 0, ip = 0;
    a.GetIP(segment, ip);
    EXPECT_EQ(ip, nop);
    const std::uint64_t instructions = a.GetInstructions();
    EXPECT_EQ(instructions % 4, 3u);  // the first load, whole rounds of the loop, INC and OUT
    EXPECT_EQ(d.Reg("A", "A"), static_cast<std::uint32_t>(((instructions - 3) / 4 + 1) % 256));
    // The window took the instructions: the hook saw only a few of them.
    EXPECT_LT(static_cast<CountingProcessor&>(a).Calls, instructions / 1000);
    ASSERT_TRUE(a.ReSetBreakpoint(a.GetCodeMemory(), 0, nop));
    d.Tree().Run();
    while (a.GetInstructions() < instructions + 100000 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    d.Tree().Stop();
    d.Tree().WaitForStop();
    EXPECT_FALSE(d.Tree().GetRunning());
    EXPECT_GT(a.GetInstructions(), instructions + 100000);
    a.ReSetBeforeExecute();
  }
}

}  // namespace stopmap_test
