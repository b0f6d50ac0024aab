// The shortcuts of the schedule (the debugged processor not re-sorting while nobody else
// is due, a processor stepped for the catch-up going on while it stays the earliest, a
// processor running inside its run window without its hook) against the reference that
// switches through the re-sort and the catch-up at every instruction: the same desktop
// must give the same interleaving, times and values.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_doubles.h"

using core::CParamList;

namespace {

// Records every instruction a processor ends: its name, the address of the next
// instruction and its simulated time.
class TracingProcessor final : public CProcessor {
 public:
  TracingProcessor(const std::string& nick, cpu::CProcessorData* data, std::unique_ptr<CParamList> params,
                   CDevicesManager* manager, std::vector<std::string>* log)
      : CProcessor(nick, data, std::move(params), manager), Log(log) {}
  bool BeforeExecute(cpu::CMemoryData* code, unsigned kind, unsigned cycles) override {
    const bool stop = CProcessor::BeforeExecute(code, kind, cycles);
    if (kind != cpu::KindRunEntry) {
      std::uint32_t segment = 0, ip = 0;
      GetIP(segment, ip);
      std::ostringstream line;
      line.precision(17);
      line << GetNickname() << ' ' << ip << ' ' << Time;
      Log->push_back(line.str());
    }
    return stop;
  }
  std::vector<std::string>* Log;
};

using Program = std::vector<std::uint8_t>;

// A: counts B down twice around an output to its latch, with a timer interrupt whose
// handler writes the other latch; it ends at 10h.
const Program CountingWithInterrupt = [] {
  Program p(256, 0);
  const Program main = {0x10, 40, 0x02, 0, 0x04, 0, 0x0F, 0x02, 0x08, 7, 0x10, 30, 0x02, 0, 0x0F, 0x0C, 0x00, 0};
  const Program handler = {0x02, 0, 0x04, 1, 0x09, 0};
  std::copy(main.begin(), main.end(), p.begin());
  std::copy(handler.begin(), handler.end(), p.begin() + 0x80);
  return p;
}();
// The others loop for ever: INC; OUT 0; JMP 0.
const Program Looping = [] {
  Program p(256, 0);
  const Program loop = {0x02, 0, 0x04, 0, 0x03, 0};
  std::copy(loop.begin(), loop.end(), p.begin());
  return p;
}();

struct CDesktopCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Devices;  // the first is the debugged processor
  std::vector<std::pair<std::string, double>> Clocks;        // MHz of processors other than 1
  std::vector<std::string> Links;
  std::string BreakAt;  // "B" to stop the shared run where B reaches 4, before the run to the end
};

// Each participant's time, counters and values, as text.
void Describe(EngineDesktop& d, const CDesktopCase& c, std::vector<std::string>& log) {
  for (const auto& [name, type] : c.Devices) {
    std::ostringstream line;
    line.precision(17);
    line << name << " time " << d.Dev(name).Time;
    if (type == "Toy") {
      std::uint32_t segment = 0, ip = 0;
      d.Cpu(name).GetIP(segment, ip);
      line << " ip " << ip;
    }
    if (type == "Toy")
      line << " instructions " << d.Cpu(name).GetInstructions() << " A " << d.Reg(name, "A") << " LAT1 "
           << d.Reg(name, "LAT1");
    else if (type == "Ticker")
      line << " N " << *static_cast<std::uint32_t*>(d.Dev(name).GetResource("N")->ReadValue);
    else
      line << " R " << int(*static_cast<std::uint8_t*>(d.Dev(name).GetResource("R")->WriteValue));
    log.push_back(line.str());
  }
}

// A case's desktop loaded and built: the clocks, the links, the debugged processor counting
// with its interrupt (halting at 10h when asked) and every other one looping, switching at
// every instruction for the reference run.
void Prepare(EngineDesktop& d, const CDesktopCase& c, bool reference, bool halt) {
  d.Load(c.Devices, c.Devices.front().first);
  for (const auto& [name, clock] : c.Clocks) d.Cpu(name).GetData()->Frequency = clock;
  if (!c.Links.empty()) {
    d.Manager->Links.BeginUpdate();
    for (const std::string& l : c.Links) d.Manager->Links.Add(l);
    d.Manager->Links.EndUpdate();
  }
  const std::string& debugged = c.Devices.front().first;
  for (const auto& [name, type] : c.Devices)
    if (type == "Toy") d.Poke(name, "Code", 0, name == debugged ? CountingWithInterrupt : Looping);
  if (halt) d.Poke(debugged, "Code", 0x10, {0x0E, 0});  // HALT
  d.Tree().Build();
  d.Tree().SetSwitchEveryInstruction(reference);
}

// The other run's log, line for line the reference's.
void ExpectSameLog(const std::vector<std::string>& reference, const std::vector<std::string>& other,
                   const CDesktopCase& c) {
  ASSERT_EQ(other.size(), reference.size()) << c.Name;
  for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(other[i], reference[i]) << c.Name << ", line " << i;
}

// Everything a run leaves behind, as text: the trace and each participant's time and
// counters.
std::vector<std::string> RunDesktop(const CDesktopCase& c, bool reference) {
  std::vector<std::string> log;
  EngineDesktop d;
  d.Manager->ProcessorFactory = [&log](const std::string& nick, cpu::CProcessorData* data,
                                       std::unique_ptr<CParamList> params, CDevicesManager* m) -> CProcessorBase* {
    return new TracingProcessor(nick, data, std::move(params), m, &log);
  };
  Prepare(d, c, reference, false);
  d.Tree().SetRunWindows(false);  // inside a window the trace would miss instructions
  EXPECT_TRUE(d.Tree().GetHeapActive()) << c.Name;
  if (!c.BreakAt.empty()) {
    CProcessor& p = d.Cpu(c.BreakAt);
    EXPECT_TRUE(p.SetBreakpoint(p.GetCodeMemory(), 0, 4));
    d.Tree().RunTo(0, 0x10);
    d.Tree().WaitForStop();
    EXPECT_EQ(d.Tree().GetShown(), &p) << c.Name;
    log.push_back("stopped");
    EXPECT_TRUE(p.ReSetBreakpoint(p.GetCodeMemory(), 0, 4));
  }
  d.Tree().RunTo(0, 0x10);
  d.Tree().WaitForStop();
  std::uint32_t segment = 0, ip = 0;
  d.Cpu(c.Devices.front().first).GetIP(segment, ip);
  EXPECT_EQ(ip, 0x10u) << c.Name;
  Describe(d, c, log);
  return log;
}

const CDesktopCase Cases[] = {
    {"two processors of one clock and a linked device",
     {{"A", "Toy"}, {"B", "Toy"}, {"T", "Ticker"}},
     {},
     {"$A.LAT0 -> $T.N[0 : 7]"},
     ""},
    {"three processors of different clocks",
     {{"A", "Toy"}, {"B", "Toy"}, {"C", "Toy"}, {"T", "Ticker"}},
     {{"B", 2.5}, {"C", 0.4}},
     {"$B.LAT0 -> $T.N[0 : 7]"},
     ""},
    {"one processor interrupted by its timer, with three linked devices",
     {{"A", "Toy"}, {"T1", "Ticker"}, {"T2", "Ticker"}, {"L", "Latch"}},
     {{"A", 3}},
     {"$A.LAT0 -> $T1.N[0 : 7]", "$A.LAT1 -> $T2.N[0 : 7]", "$A.LAT0 -> $L.R"},
     ""},
    {"three processors of one clock and a linked device",
     {{"A", "Toy"}, {"B", "Toy"}, {"C", "Toy"}, {"T", "Ticker"}},
     {},
     {"$A.LAT0 -> $T.N[0 : 7]"},
     ""},
    // Two of one clock take turns while a slower processor and a latch come due between
    // their turns, and a partner of twice the clock takes two instructions per turn.
    {"two processors taking turns past a slower one and a latch",
     {{"A", "Toy"}, {"B", "Toy"}, {"C", "Toy"}, {"L", "Latch"}},
     {{"C", 0.3}},
     {"$A.LAT0 -> $L.R"},
     ""},
    {"a partner of twice the clock and a linked device",
     {{"A", "Toy"}, {"B", "Toy"}, {"T", "Ticker"}},
     {{"B", 2}},
     {"$B.LAT0 -> $T.N[0 : 7]"},
     ""},
    {"a breakpoint of another processor hit inside the shared run",
     {{"A", "Toy"}, {"B", "Toy"}, {"T", "Ticker"}},
     {{"B", 0.3}},
     {"$A.LAT0 -> $T.N[0 : 7]"},
     "B"},
};

TEST(Switching, ShortcutsKeepTheInterleavingOfEveryDesktop) {
  for (const CDesktopCase& c : Cases) {
    const std::vector<std::string> reference = RunDesktop(c, true);
    const std::vector<std::string> shortcut = RunDesktop(c, false);
    ASSERT_GT(reference.size(), 100u) << c.Name;
    ASSERT_NO_FATAL_FAILURE(ExpectSameLog(reference, shortcut, c));
  }
}

// Without a trace (the run windows leave out hook calls) the interleaving shows in the
// state of every participant wherever the shared run stops: each time another processor
// passes its breakpoint, while the debugged one runs inside its window, and where the
// debugged one halts.
std::vector<std::string> SampleStops(const CDesktopCase& c, bool reference) {
  std::vector<std::string> log;
  EngineDesktop d;
  Prepare(d, c, reference, true);
  const std::string& debugged = c.Devices.front().first;
  // The last other processor stops the run; those before it run in their windows.
  std::vector<CProcessor*> others;
  for (const auto& [name, type] : c.Devices)
    if (type == "Toy" && name != debugged) others.assign(1, &d.Cpu(name));
  for (CProcessor* p : others) EXPECT_TRUE(p->SetBreakpoint(p->GetCodeMemory(), 0, 4));
  std::uint32_t segment = 0, ip = 0;
  for (int stops = 0; stops < 60 && ip != 0x10; ++stops) {
    d.Tree().Run();
    d.Tree().WaitForStop();
    log.push_back(std::string("stopped in ") + (d.Tree().GetShown() ? d.Tree().GetShown()->GetNickname() : "?"));
    Describe(d, c, log);
    d.Cpu(debugged).GetIP(segment, ip);
  }
  for (CProcessor* p : others) EXPECT_TRUE(p->ReSetBreakpoint(p->GetCodeMemory(), 0, 4));
  d.Tree().Run();
  d.Tree().WaitForStop();
  d.Cpu(debugged).GetIP(segment, ip);
  EXPECT_EQ(ip, 0x10u) << c.Name;
  Describe(d, c, log);
  return log;
}

TEST(Switching, RunWindowsKeepTheStateAtEveryStop) {
  for (const CDesktopCase& c : Cases) {
    const std::vector<std::string> reference = SampleStops(c, true);
    const std::vector<std::string> windows = SampleStops(c, false);
    ASSERT_GE(reference.size(), c.Devices.size()) << c.Name;
    ASSERT_NO_FATAL_FAILURE(ExpectSameLog(reference, windows, c));
  }
}

// Processors taking turns with the debugged one are stepped in their windows without a
// re-sort while the times allow it: wherever the debugged processor's own breakpoint stops
// the run, every participant stands where switching at every instruction leaves it.
std::vector<std::string> SampleDebuggedStops(const CDesktopCase& c, bool reference) {
  std::vector<std::string> log;
  EngineDesktop d;
  Prepare(d, c, reference, true);
  const std::string& debugged = c.Devices.front().first;
  CProcessor& a = d.Cpu(debugged);
  EXPECT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, 4));
  std::uint32_t segment = 0, ip = 0;
  for (int stops = 0; stops < 60 && ip != 0x10; ++stops) {
    d.Tree().Run();
    d.Tree().WaitForStop();
    Describe(d, c, log);
    a.GetIP(segment, ip);
  }
  EXPECT_TRUE(a.ReSetBreakpoint(a.GetCodeMemory(), 0, 4));
  d.Tree().Run();
  d.Tree().WaitForStop();
  a.GetIP(segment, ip);
  EXPECT_EQ(ip, 0x10u) << c.Name;
  Describe(d, c, log);
  return log;
}

TEST(Switching, TakingTurnsKeepsTheStateAtTheDebuggedProcessorsBreakpoints) {
  for (const CDesktopCase& c : Cases) {
    const std::vector<std::string> reference = SampleDebuggedStops(c, true);
    const std::vector<std::string> shortcuts = SampleDebuggedStops(c, false);
    ASSERT_GT(reference.size(), 3 * c.Devices.size()) << c.Name;
    ASSERT_NO_FATAL_FAILURE(ExpectSameLog(reference, shortcuts, c));
  }
}

// A breakpoint set while the debugged processor runs inside a long window (the other
// processor is due only at the renormalisation) stops the run where it is next passed,
// not when the window would have ended.
TEST(Switching, BreakpointSetDuringARunClosesTheWindow) {
  EngineDesktop d;
  d.Load({{"A", "Toy"}, {"B", "Toy"}}, "A");
  d.Cpu("B").GetData()->Frequency = 1e-12;
  d.Poke("A", "Code", 0, Looping);
  d.Poke("B", "Code", 0, Looping);
  d.Tree().Build();
  ASSERT_TRUE(d.Tree().GetHeapActive());
  d.Tree().Run();
  CProcessor& a = d.Cpu("A");
  ASSERT_TRUE(a.SetBreakpoint(a.GetCodeMemory(), 0, 2));
  d.Tree().WaitForStop();
  std::uint32_t segment = 0, ip = 0;
  a.GetIP(segment, ip);
  EXPECT_EQ(ip, 2u);
  EXPECT_EQ(d.Tree().GetShown(), &a);
  EXPECT_LT(a.Time, CDevicesTree::RenormaliseLimit);
}

// A breakpoint set while two processors take turns (the other one stepped in line, the
// debugged one's hook taken in line) stops the run where the processor it belongs to next
// passes it, whichever of the two that is, and with or without a device coming due between
// their turns.
TEST(Switching, BreakpointSetWhileTwoTakeTurnsStopsTheRun) {
  struct CCase {
    const char* Name;
    const char* BreakIn;
    bool Device;
  };
  const CCase cases[] = {
      {"in the debugged processor", "A", false},
      {"in the other processor", "B", false},
      {"in the debugged processor, a device due between turns", "A", true},
      {"in the other processor, a device due between turns", "B", true},
  };
  for (const CCase& c : cases) {
    EngineDesktop d;
    std::vector<std::pair<std::string, std::string>> devices = {{"A", "Toy"}, {"B", "Toy"}};
    if (c.Device) devices.push_back({"T", "Ticker"});
    d.Load(devices, "A");
    if (c.Device) {
      d.Manager->Links.BeginUpdate();
      d.Manager->Links.Add("$A.LAT0 -> $T.N[0 : 7]");
      d.Manager->Links.EndUpdate();
    }
    d.Poke("A", "Code", 0, Looping);
    d.Poke("B", "Code", 0, Looping);
    d.Tree().Build();
    ASSERT_TRUE(d.Tree().GetHeapActive()) << c.Name;
    CProcessor& a = d.Cpu("A");
    CProcessor& b = d.Cpu("B");
    d.Tree().Run();
    // The counts are read while the worker runs: only to see that both have taken turns.
    while (a.GetInstructions() < 1000 || b.GetInstructions() < 1000) std::this_thread::yield();
    CProcessor& p = d.Cpu(c.BreakIn);
    ASSERT_TRUE(p.SetBreakpoint(p.GetCodeMemory(), 0, 2)) << c.Name;
    d.Tree().WaitForStop();
    EXPECT_EQ(d.Tree().GetShown(), &p) << c.Name;
    std::uint32_t segment = 0, ip = 0;
    p.GetIP(segment, ip);
    EXPECT_EQ(ip, 2u) << c.Name;
    // The two still stand where taking turns leaves them: within one instruction.
    EXPECT_LE(std::abs(a.Time - b.Time), 1.0) << c.Name;
  }
}

// A device whose step returns no ticks is executed again at once, and nothing else runs
// until a stop: once it is due beside the debugged processor (a device taking turns with
// it) only a stop ends the run, with the debugged one after its first instruction and the
// device still on top for the next run, as switching at every instruction leaves them.
TEST(Switching, ADeviceOfNoTicksHoldsTheRunUntilAStop) {
  for (const bool reference : {true, false}) {
    EngineDesktop d;
    d.Load({{"A", "Toy"}, {"T", "Ticker"}}, "A");
    d.Poke("A", "Code", 0, Looping);
    *static_cast<std::uint32_t*>(d.Dev("T").GetResource("TICKS")->WriteValue) = 0;
    d.Tree().Build();
    d.Tree().SetSwitchEveryInstruction(reference);
    ASSERT_TRUE(d.Tree().GetHeapActive());
    CProcessor& a = d.Cpu("A");
    const auto* n = static_cast<const std::uint32_t*>(d.Dev("T").GetResource("N")->ReadValue);
    for (int run = 1; run <= 2; ++run) {
      const std::uint32_t from = *n;
      d.Tree().Run();
      // The count is read while the worker runs: only to see that the device is being executed.
      while (*n < from + 1000) std::this_thread::yield();
      d.Tree().Stop();
      d.Tree().WaitForStop();
      EXPECT_EQ(a.GetInstructions(), 1u) << "reference " << reference << ", run " << run;
      EXPECT_EQ(a.Time, 1.0) << "reference " << reference << ", run " << run;
      EXPECT_EQ(d.Dev("T").Time, 0.0) << "reference " << reference << ", run " << run;
    }
  }
}

}  // namespace

// A processor caught up beside a debugged one of a very slow clock runs one long window:
// a stop and a pause end that window at its next instruction instead of waiting for it.
TEST(Switching, AStopEndsTheWindowOfAProcessorBeingCaughtUp) {
  EngineDesktop d;
  d.Load({{"A", "Toy"}, {"B", "Toy"}}, "A");
  d.Cpu("A").GetData()->Frequency = 1e-12;
  d.Poke("A", "Code", 0, Looping);
  d.Poke("B", "Code", 0, Looping);
  d.Tree().Build();
  ASSERT_TRUE(d.Tree().GetHeapActive());
  CProcessor& b = d.Cpu("B");
  // The count is read while the worker runs: only to see that B has entered its window.
  const auto waitForB = [&] {
    const std::uint64_t from = b.GetInstructions();
    while (b.GetInstructions() == from) std::this_thread::yield();
  };
  d.Tree().Run();
  waitForB();
  d.Tree().EnterCriticalSection();  // returns once the worker has left the window and stopped
  EXPECT_FALSE(d.Tree().GetRunning());
  d.Tree().LeaveCriticalSection();  // the run goes on
  waitForB();
  d.Tree().Stop();
  d.Tree().WaitForStop();
  EXPECT_FALSE(d.Tree().GetRunning());
  EXPECT_LT(b.Time, d.Cpu("A").Time) << "B was stopped inside its window";
}
