// The simulation thread: interleaving of participants by simulated time, devices with a
// step operation, renormalisation of times, counted pause and resume during a run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_doubles.h"

using core::CParamList;

namespace {

// Records the processor's name at every hook call that ends an instruction.
class RecordingProcessor final : public CProcessor {
 public:
  RecordingProcessor(const std::string& nick, cpu::CProcessorData* data, std::unique_ptr<CParamList> params,
                     CDevicesManager* manager, std::vector<std::string>* log)
      : CProcessor(nick, data, std::move(params), manager), Log(log) {}
  bool BeforeExecute(cpu::CMemoryData* code, unsigned kind, unsigned cycles) override {
    if (kind != cpu::KindRunEntry) Log->push_back(GetNickname());
    return CProcessor::BeforeExecute(code, kind, cycles);
  }
  std::vector<std::string>* Log;
};

struct Scheduler : ::testing::Test {
  EngineDesktop D;
  std::vector<std::string> Log;

  void SetUp() override {
    D.Tree().SetRunWindows(false);  // the log needs every hook call
    D.Manager->ProcessorFactory = [this](const std::string& nick, cpu::CProcessorData* data,
                                         std::unique_ptr<CParamList> params, CDevicesManager* m) -> CProcessorBase* {
      return new RecordingProcessor(nick, data, std::move(params), m, &Log);
    };
  }
  void RunToAndWait(unsigned address) {
    D.Tree().RunTo(0, address);
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
  // A: 1 MHz (debugged), B: 2 MHz unless said otherwise; both run NOPs of one cycle.
  void TwoProcessors(double timeA, double timeB, double clockB = 2) {
    D.Load({{"A", "Toy"}, {"B", "Toy"}}, "A");
    D.Cpu("B").GetData()->Frequency = clockB;
    D.Cpu("A").Time = timeA;
    D.Cpu("B").Time = timeB;
    D.Tree().Build();
    ASSERT_TRUE(D.Tree().GetHeapActive());
  }
};

TEST_F(Scheduler, ProcessorOfTwiceTheClockRunsTwoInstructionsForOne) {
  TwoProcessors(0, 0);
  RunToAndWait(8);  // four NOPs of A
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "B", "A", "B", "B", "A", "B", "B", "A", "B", "B"}));
  EXPECT_DOUBLE_EQ(D.Cpu("A").Time, 4.0);
  EXPECT_DOUBLE_EQ(D.Cpu("B").Time, 4.0);
  EXPECT_EQ(D.Cpu("A").GetInstructions(), 4u);
  EXPECT_EQ(D.Cpu("B").GetInstructions(), 8u);
  EXPECT_EQ(D.Debugger.RunStatus, 1);
  EXPECT_EQ(D.Debugger.ReadyStatus, 1);
  // The run's installation of the hook is gone again: nothing else needs it.
  EXPECT_EQ(D.Cpu("A").GetProcessorData()->BeforeExecute, nullptr);
  EXPECT_EQ(D.Cpu("B").GetProcessorData()->BeforeExecute, nullptr);
}

TEST_F(Scheduler, ProcessorsOfTheSameClockAlternate) {
  TwoProcessors(0, 0, 1);
  RunToAndWait(8);
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "A", "B", "A", "B", "A", "B"}));
  EXPECT_EQ(D.Cpu("B").GetInstructions(), 4u);
}

TEST_F(Scheduler, RenormalisationKeepsOrderAndDifferences) {
  TwoProcessors(0, 0.5);
  RunToAndWait(8);
  const std::vector<std::string> plain = Log;
  const double a = D.Cpu("A").Time, b = D.Cpu("B").Time;
  Log.clear();
  D.Cpu("A").SetIP(0, 0);
  D.Cpu("B").SetIP(0, 0);
  D.Cpu("A").Time = 1e10;
  D.Cpu("B").Time = 1e10 + 0.5;
  D.Tree().Build();
  RunToAndWait(8);
  EXPECT_EQ(Log, plain);
  EXPECT_LT(D.Cpu("A").Time, 1e3);
  EXPECT_DOUBLE_EQ(D.Cpu("A").Time, a);
  EXPECT_DOUBLE_EQ(D.Cpu("B").Time, b);
}

TEST_F(Scheduler, DeviceStepAdvancesByTicksOverItsClock) {
  D.Load({{"A", "Toy"}, {"T", "Ticker"}}, "A");
  ASSERT_TRUE(D.Tree().GetHeapActive());
  RunToAndWait(20);  // ten NOPs: A reaches 10 us
  CProcessor& a = D.Cpu("A");
  CDevice& t = D.Dev("T");
  EXPECT_DOUBLE_EQ(a.Time, 10.0);
  // 5 ticks at 2 MHz: 2.5 us a step; steps at 0, 2.5, 5, 7.5 and 10 (a participant that
  // reaches the same time as another goes behind it).
  EXPECT_DOUBLE_EQ(t.Time, 12.5);
  EXPECT_EQ(*static_cast<std::uint32_t*>(t.GetResource("N")->ReadValue), 5u);
}

TEST_F(Scheduler, LinkedDeviceWithoutStepFollowsByItsPeriod) {
  D.Load({{"A", "Toy"}, {"L", "Latch"}}, "A");
  D.Manager->Links.Add("$A.LAT0 -> $L.R");
  D.Tree().Build();
  ASSERT_TRUE(D.Tree().GetHeapActive());
  D.Poke("A", "Code", 0, {0x01, 0x5A, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});  // LDI 5A; OUT 0; NOP; NOP
  RunToAndWait(8);                                                           // 4 us
  CDevice& l = D.Dev("L");
  EXPECT_DOUBLE_EQ(l.Time, 4.0);  // stepped every 0.25 us; reaching 4.0 after A it goes behind A
  EXPECT_EQ(*static_cast<std::uint8_t*>(l.GetResource("R")->WriteValue), 0x5A);
}

TEST_F(Scheduler, SingleProcessorFreeRunInstallsNoHook) {
  D.Load({{"A", "Toy"}}, "A");
  EXPECT_FALSE(D.Tree().GetHeapActive());
  D.Poke("A", "Code", 0, {0x03, 0x00});  // JMP 0
  D.Tree().Run();
  // Give the worker time to enter the model: the hook stays absent in a plain free run.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (D.Cpu("A").GetInstructions() < 1000 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(D.Cpu("A").GetProcessorData()->BeforeExecute, nullptr);
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(D.Tree().Stop());
  D.Tree().WaitForStop();
  EXPECT_FALSE(D.Tree().GetRunning());
}

TEST_F(Scheduler, NestedPauseAndResumeDuringARun) {
  D.Load({{"A", "Toy"}}, "A");
  D.Poke("A", "Code", 0, {0x03, 0x00});  // JMP 0
  CDevicesTree& tree = D.Tree();
  // A pause while nothing runs never starts a run.
  tree.EnterCriticalSection();
  tree.LeaveCriticalSection();
  EXPECT_FALSE(tree.GetRunning());
  EXPECT_TRUE(tree.GetSuspended());

  tree.Run();
  EXPECT_TRUE(tree.GetRunning());
  tree.EnterCriticalSection();
  EXPECT_TRUE(tree.GetSuspended());
  EXPECT_FALSE(tree.GetNeedSynchronize());
  const std::uint64_t n1 = D.Cpu("A").GetInstructions();
  tree.EnterCriticalSection();
  tree.LeaveCriticalSection();  // still paused: only counted
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(D.Cpu("A").GetInstructions(), n1);
  EXPECT_TRUE(tree.GetSuspended());
  EXPECT_EQ(D.Debugger.ReadyStatus, 0);  // a pause is not the end of the run
  tree.LeaveCriticalSection();           // the last resume continues the run
  EXPECT_TRUE(tree.GetRunning());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (D.Cpu("A").GetInstructions() == n1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(D.Cpu("A").GetInstructions(), n1);
  EXPECT_EQ(tree.GetRunNumber(), 1u);  // the same run goes on
  EXPECT_TRUE(tree.Stop());
  tree.WaitForStop();
  EXPECT_FALSE(tree.GetRunning());
  EXPECT_EQ(D.Debugger.ReadyStatus, 1);
}

TEST_F(Scheduler, CommandsWhileRunningAreIgnored) {
  D.Load({{"A", "Toy"}}, "A");
  D.Poke("A", "Code", 0, {0x03, 0x00});
  D.Tree().Run();
  D.Tree().Trace();  // ignored
  EXPECT_EQ(D.Tree().GetRunKind(), 2);
  EXPECT_EQ(D.Tree().GetRunNumber(), 1u);
  D.Tree().Stop();
  D.Tree().WaitForStop();
}

TEST_F(Scheduler, BreakpointOfAnotherProcessorStopsTheRunAndIsShown) {
  TwoProcessors(0, 0);
  // B loops over NOPs; a breakpoint at its address 6 stops the whole run there.
  ASSERT_TRUE(D.Cpu("B").SetBreakpoint(D.Cpu("B").GetCodeMemory(), 0, 6));
  D.Tree().Run();
  D.Tree().WaitForStop();
  EXPECT_EQ(D.Tree().GetShown(), &D.Cpu("B"));
  std::uint32_t segment, ip;
  D.Cpu("B").GetIP(segment, ip);
  EXPECT_EQ(ip, 6u);
  EXPECT_EQ(D.Cpu("B").GetInstructions(), 3u);
}

TEST_F(Scheduler, DeviceDeletedDuringAPauseEndsTheInterruptedRun) {
  D.Load({{"A", "Toy"}, {"T", "Ticker"}}, "A");
  D.Poke("A", "Code", 0, {0x03, 0x00});  // JMP 0
  CDevicesTree& tree = D.Tree();
  tree.Run();
  tree.EnterCriticalSection();
  D.Manager->DestroyDevice("T");
  tree.LeaveCriticalSection();
  EXPECT_FALSE(tree.GetRunning());
  EXPECT_TRUE(tree.GetSuspended());
  EXPECT_EQ(D.Debugger.ReadyStatus, 1);
  EXPECT_FALSE(tree.GetHeapActive());  // rebuilt without the device
  D.Tree().RunTo(0, 0x40);             // never reached by JMP 0: stop by hand
  EXPECT_TRUE(tree.GetRunning());
  // Stop only once the worker is seen executing, however loaded the machine is.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (D.Cpu("A").GetInstructions() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  tree.Stop();
  tree.WaitForStop();
  EXPECT_GT(D.Cpu("A").GetInstructions(), 0u);
}

TEST_F(Scheduler, PauseInsideAViewUpdateOfTheWorkerDoesNotWaitForIt) {
  D.Load({{"A", "Toy"}}, "A");
  D.Debugger.AnimatePass = 2;
  int frames = 0;
  CDevicesTree& tree = D.Tree();
  D.Cpu("A").AddIPHandler(nullptr, nullptr, [&](dev::CResourceData*, unsigned, unsigned) {
    CCriticalSectionGuard pause(&tree);  // as a view that changes a model would
    ++frames;
    return true;
  });
  frames = 0;
  tree.AnimateTrace();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (frames < 5 && std::chrono::steady_clock::now() < until) D.Debugger.Queue.Pump();
  EXPECT_GE(frames, 5);
  EXPECT_TRUE(tree.GetRunning());
  tree.Stop();
  tree.WaitForStop();
  EXPECT_EQ(tree.GetPauseCount(), 0);
}

TEST(MainThreadQueue, WorkerCallRunsOnTheMainThreadWhilePumping) {
  CMainThreadQueue q;
  std::atomic<bool> ranOnMain{false}, returned{false};
  std::thread worker([&] {
    q.Call([&] { ranOnMain = q.IsMainThread(); });
    returned = true;
    q.Wake();
  });
  q.PumpUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_TRUE(ranOnMain);
  bool direct = false;
  q.Call([&] { direct = true; });  // on the main thread: at once
  EXPECT_TRUE(direct);
  EXPECT_FALSE(q.PumpUntil([] { return false; }, std::chrono::milliseconds(5)));
}

}  // namespace
