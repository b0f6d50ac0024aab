// The processor host's hook: step modes and call depth, breakpoints with conditions, pass
// counts and actions, breakpoints set while a run goes on, the breakpoint table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "debugger/breaks.h"
#include "engine_doubles.h"

using core::CCompareType;

namespace {

enum : std::uint8_t { NOP = 0x00, LDI = 0x01, INC = 0x02, JMP = 0x03, CALL = 0x06, RET = 0x07 };

struct Hook : ::testing::Test {
  EngineDesktop D;

  void SetUp() override { D.Load({{"A", "Toy"}}, "A"); }
  CProcessor& A() { return D.Cpu("A"); }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    A().GetIP(segment, ip);
    return ip;
  }
  void Wait() {
    D.Tree().WaitForStop();
    ASSERT_FALSE(D.Tree().GetRunning());
  }
};

// A line handle with its own break items, as source breakpoints give them.
struct Line {
  explicit Line(std::uint32_t address, std::vector<dbg::CBreakInfo> items = {}) : Items(std::move(items)) {
    std::memset(&Info, 0, sizeof Info);
    Info.Address = address;
    Info.BreakCount = static_cast<std::uint32_t>(Items.size());
    Info.Breaks = Items.data();
    Handle = &Info;
  }
  std::vector<dbg::CBreakInfo> Items;
  dbg::CLineInfo Info;
  dbg::CLineInfo* Handle;
};

dbg::CBreakInfo Item(std::uint32_t flags, std::uint32_t passCount = 0) {
  dbg::CBreakInfo b{};
  b.Flags = flags;
  b.PassCount = passCount;
  return b;
}

constexpr std::uint32_t Flags(int state, int action, CCompareType condition = CCompareType::ctNone,
                              CCompareType verify = CCompareType::ctNone) {
  return std::uint32_t(state) | std::uint32_t(action) << 2 | std::uint32_t(condition) << 5 | std::uint32_t(verify) << 8;
}

TEST_F(Hook, TraceOverAndUntilReturnAcrossNestedCalls) {
  D.Poke("A", "Code", 0x00, {CALL, 0x10, NOP, 0, JMP, 0x04});
  D.Poke("A", "Code", 0x10, {CALL, 0x20, RET, 0});
  D.Poke("A", "Code", 0x20, {NOP, 0, RET, 0});
  D.Tree().TraceOver();  // over the call and the call inside it
  Wait();
  EXPECT_EQ(IP(), 0x02u);
  EXPECT_EQ(A().GetInstructions(), 5u);
  D.Tree().TraceOver();  // not a call: one instruction
  Wait();
  EXPECT_EQ(IP(), 0x04u);

  A().SetIP(0, 0);
  D.Tree().Trace();  // into the routine
  Wait();
  EXPECT_EQ(IP(), 0x10u);
  const std::uint64_t before = A().GetInstructions();
  D.Tree().TraceUntilReturn();  // a call and its return inside do not stop it
  Wait();
  EXPECT_EQ(IP(), 0x02u);
  EXPECT_EQ(A().GetInstructions() - before, 4u);
}

TEST_F(Hook, SourceTraceStopsAtTheNextLineOfTheProject) {
  D.Poke("A", "Code", 0x00, {NOP, 0, NOP, 0, NOP, 0, NOP, 0, JMP, 0x00});
  dbg::CAreaInfo mine{}, other{};
  mine.Name = "main.asm";
  other.Name = "lib.asm";
  Line l4(4), l6(6);
  l4.Info.Area = &other;
  l6.Info.Area = &mine;
  FakeCompanion& c = D.Companion("A");
  c.Lines = {{4, &l4.Info}, {6, &l6.Info}};
  c.ProjectFiles = {"main.asm"};
  D.Tree().SourceTrace();  // lib.asm is not the project's: on to line 6
  Wait();
  EXPECT_EQ(IP(), 6u);
  A().SetIP(0, 0);
  c.TraceIntoLib = true;
  D.Tree().SourceTrace();  // any line
  Wait();
  EXPECT_EQ(IP(), 4u);
  // At the start of a run that already stands on a line, "until begin" stops at once.
  D.Tree().SourceTraceUntilBegin();
  Wait();
  EXPECT_EQ(IP(), 4u);
}

TEST_F(Hook, BreakpointAtTheFirstInstructionIsEvaluatedButDoesNotStop) {
  D.Poke("A", "Code", 0x00, {NOP, 0, JMP, 0x00});
  // A marker that counts passes, and a stop.
  Line line(0, {Item(Flags(bsActive, baOk), 100), Item(Flags(bsActive, baStop))});
  ASSERT_TRUE(A().SetBreakpoint(&line.Handle));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(A().GetInstructions(), 2u);
  EXPECT_EQ(IP(), 0u);
  EXPECT_EQ(line.Items[0].PassCounter, 2u);  // at the run's entry and at the stop
  EXPECT_EQ(D.Tree().GetShown(), &A());
}

TEST_F(Hook, PassCountTwoFiresOnTheThirdPassThenCountsAgain) {
  D.Poke("A", "Code", 0x00, {NOP, 0, JMP, 0x00});
  Line line(0, {Item(Flags(bsActive, baStop), 2)});
  ASSERT_TRUE(A().SetBreakpoint(&line.Handle));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(A().GetInstructions(), 4u);  // passes at 0: entry, after 2, after 4 (fires)
  EXPECT_EQ(line.Items[0].PassCounter, 0u);
  D.Tree().Run();  // the run's first pass counts but does not stop; two more passes
  Wait();
  EXPECT_EQ(A().GetInstructions(), 8u);
}

TEST_F(Hook, ItemsThatNeitherStopNorActAndInactiveStates) {
  D.Poke("A", "Code", 0x00, {NOP, 0, JMP, 0x00, JMP, 0x00});
  // Address 0: nothing, ok, and a disabled and an invalid stop; address 4 (never reached
  // before the stop) and a stop at 2 ends the run.
  Line line(0, {Item(Flags(bsActive, baNothing)), Item(Flags(bsActive, baOk)), Item(Flags(bsActive, 7)),
                Item(Flags(bsDisabled, baStop)), Item(Flags(bsInvalid, baStop))});
  Line stop(2, {Item(Flags(bsActive, baStop), 3)});
  ASSERT_TRUE(A().SetBreakpoint(&line.Handle));
  ASSERT_TRUE(A().SetBreakpoint(&stop.Handle));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(IP(), 2u);
  EXPECT_EQ(A().GetInstructions(), 7u);  // address 2 passed four times
  EXPECT_EQ(line.Items[3].PassCounter, 0u);
  EXPECT_EQ(line.Items[4].PassCounter, 0u);
}

// Conditions on register A while the loop counts it up; the run stops at the first A for
// which the condition holds.
TEST_F(Hook, ConditionsCompareSignedWhenMarkedAndUnsignedOtherwise) {
  struct Case {
    CCompareType Compare;
    bool Signed;
    std::int32_t Data;
    std::uint32_t StopsAt;
  } cases[] = {
      {CCompareType::ctLess, true, 0, 0x80},          // signed: 127 + 1 is negative
      {CCompareType::ctGreater, false, 200, 201},     // unsigned
      {CCompareType::ctGreaterEqual, true, -100, 0},  // the first pass at 0 comes before the INC
      {CCompareType::ctEqual, false, 0x37, 0x37},    {CCompareType::ctLessEqual, true, -127, 0x80},
  };
  D.Poke("A", "Code", 0x00, {INC, 0, JMP, 0x00});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "compare " << int(c.Compare) << " signed " << c.Signed << " " << c.Data);
    D.SetReg("A", "A", 0);
    A().SetIP(0, 2);
    dbg::CValueInfo* value = A().GetValueInfo("A");
    std::int32_t data = c.Data;
    dbg::CBreakInfo b =
        Item(Flags(bsActive, baStop, c.Compare) | (c.Signed ? std::uint32_t(BreakSignedCondition) : 0u));
    b.Condition = value;
    b.ConditionData = reinterpret_cast<std::uint8_t*>(&data);
    b.ConditionSize = 4;
    Line line(0, {b});
    ASSERT_TRUE(A().SetBreakpoint(&line.Handle));
    D.Tree().Run();
    Wait();
    EXPECT_EQ(D.Reg("A", "A"), c.StopsAt);
    ASSERT_TRUE(A().ReSetBreakpoint(A().GetCodeMemory(), 0, 0));
  }
}

TEST_F(Hook, VerifyKeepsEveryByteOfWideValuesAndSetWritesThem) {
  D.Poke("A", "Code", 0x00, {NOP, 0, JMP, 0x00});
  dbg::CValueInfo wide;
  ASSERT_NE(A().CreateValueInfo(&wide, "Data", "Memory", 0x40, 0, 0x47, 7), nullptr);
  ASSERT_EQ(wide.ValueBytes, 8u);
  std::uint8_t setData[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  std::uint8_t same[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  std::uint8_t differs[8] = {8, 7, 6, 5, 4, 3, 2, 0xFF};  // only in the eighth byte
  dbg::CBreakInfo set = Item(Flags(bsActive, baSet));
  set.Action = &wide;
  set.ActionData = setData;
  set.ActionSize = 8;
  dbg::CBreakInfo verify = Item(Flags(bsActive, baVerify, CCompareType::ctNone, CCompareType::ctEqual));
  verify.Action = &wide;
  verify.ActionData = same;
  verify.ActionSize = 8;
  dbg::CBreakInfo stop = Item(Flags(bsActive, baStop), 1);
  Line line(0, {set, verify, stop});
  ASSERT_TRUE(A().SetBreakpoint(&line.Handle));
  D.Tree().Run();
  Wait();
  EXPECT_EQ(D.Debugger.VerifyFailed, 0);
  std::uint8_t now[8];
  A().ReadValue(&wide, now);
  EXPECT_EQ(0, std::memcmp(now, setData, 8));
  EXPECT_EQ(A().GetInstructions(), 2u);  // the stop's pass count 1 skips the run's first pass

  line.Items[1].ActionData = differs;
  D.Tree().Run();  // the first pass does not stop; the second fails the check and stops
  Wait();
  EXPECT_EQ(D.Debugger.VerifyFailed, 2);
  EXPECT_EQ(A().GetInstructions(), 4u);
}

TEST_F(Hook, ErrorActionShowsTheVerifyBoxOnTheMainThreadOutsideTests) {
  D.Debugger.Testing = false;
  D.Poke("A", "Code", 0x00, {NOP, 0, JMP, 0x00});
  Line line(0, {Item(Flags(bsActive, baError))});
  ASSERT_TRUE(A().SetBreakpoint(&line.Handle));
  D.Tree().Run();
  Wait();
  ASSERT_EQ(D.Debugger.Warnings.size(), 2u);  // at the entry (no stop there) and at the stop
  EXPECT_EQ(D.Debugger.Warnings[0], "application 4 %s %s");
  EXPECT_EQ(A().GetInstructions(), 2u);
}

TEST_F(Hook, BreakpointSetWhileRunningStopsThatRun) {
  D.Poke("A", "Code", 0x00, {NOP, 0, NOP, 0, JMP, 0x00});
  D.Tree().Run();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (A().GetInstructions() < 1000 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(D.Tree().GetRunning());
  ASSERT_TRUE(A().SetBreakpoint(A().GetCodeMemory(), 0, 2));
  Wait();
  EXPECT_EQ(IP(), 2u);
  // Removing it again while no run is going on leaves no hook behind.
  ASSERT_TRUE(A().ReSetBreakpoint(A().GetCodeMemory(), 0, 2));
  EXPECT_EQ(A().GetProcessorData()->BeforeExecute, nullptr);
}

TEST_F(Hook, BreakpointTableAndNotices) {
  std::vector<unsigned> notices;
  A().AddToBreakList(nullptr, [&](dev::CResourceData*, unsigned, unsigned address) { notices.push_back(address); });
  dev::CResourceData* code = A().GetCodeMemory();
  dev::CResourceData* data = A().GetResourceWithType("Data", dbg::rtMemory);
  EXPECT_FALSE(A().SetBreakpoint(data, 0, 4));  // not the code memory
  EXPECT_TRUE(A().SetBreakpoint(code, 0, 4));
  EXPECT_FALSE(A().SetBreakpoint(code, 0, 4));  // already there
  EXPECT_TRUE(A().IsBreakpoint(code, 7, 4));    // whatever segment
  EXPECT_TRUE(A().SetBreakpoint(code, 0, 0x01020304));
  EXPECT_TRUE(A().IsBreakpoint(code, 0, 0x01020304));
  EXPECT_FALSE(A().IsBreakpoint(code, 0, 0x01020305));
  EXPECT_NE(A().GetProcessorData()->BeforeExecute, nullptr);
  Line source(8, {Item(Flags(bsActive, baStop))});
  EXPECT_TRUE(A().SetBreakpoint(&source.Handle));
  EXPECT_TRUE(A().ReSetBreakpoints(code, 0, 8));  // handed to the tracer
  ASSERT_EQ(D.Companion("A").Removed.size(), 1u);
  EXPECT_EQ(D.Companion("A").Removed[0], &source.Handle);
  EXPECT_TRUE(A().ReSetBreakpoints(code, 0, 4));  // a plain one goes at once
  EXPECT_FALSE(A().IsBreakpoint(code, 0, 4));
  EXPECT_TRUE(A().ReSetBreakpoint(code, 0, 0x01020304));
  EXPECT_TRUE(A().ReSetBreakpoint(code, 0, 8));
  EXPECT_FALSE(A().ReSetBreakpoint(code, 0, 8));
  EXPECT_EQ(A().GetProcessorData()->BeforeExecute, nullptr);
  EXPECT_EQ(notices, (std::vector<unsigned>{4, 0x01020304, 8, 4, 0x01020304, 8}));
  EXPECT_TRUE(CProcessor::IsStopBreak(*CProcessor::PlainBreak()));
  Line conditional(0, {Item(Flags(bsDisabled, baStop, CCompareType::ctEqual)), Item(Flags(bsDisabled, baStop))});
  EXPECT_TRUE(CProcessor::IsStopBreak(&conditional.Info));
  conditional.Items.pop_back();
  conditional.Info.BreakCount = 1;
  EXPECT_FALSE(CProcessor::IsStopBreak(&conditional.Info));
}

TEST(BreakTable, EmptiedArraysAreUnlinkedAndFreedLater) {
  CBreakTable t;
  dbg::CLineInfo* line = nullptr;
  EXPECT_TRUE(t.Add(0xAABBCCDD, &line));
  EXPECT_TRUE(t.Add(0xAABBCC00, &line));
  EXPECT_FALSE(t.Add(0xAABBCC00, &line));
  EXPECT_EQ(t.Remove(0xAABBCCDD), &line);
  EXPECT_EQ(t.RetiredCount(), 0u);  // the leaf still holds an entry
  EXPECT_EQ(t.Find(0xAABBCC00), &line);
  EXPECT_EQ(t.Remove(0xAABBCC00), &line);
  EXPECT_TRUE(t.Empty());
  EXPECT_EQ(t.RetiredCount(), 4u);
  EXPECT_EQ(t.Remove(0xAABBCC00), nullptr);
  t.FreeRetired();
  EXPECT_EQ(t.RetiredCount(), 0u);
  EXPECT_TRUE(t.Add(0x00000001, &line));
  EXPECT_EQ(t.Find(0x00000001), &line);
  EXPECT_EQ(t.Find(0x01000001), nullptr);
}

TEST_F(Hook, AnimateTraceRefreshesEveryNthInstructionAndRunsOn) {
  D.Poke("A", "Code", 0x00, {NOP, 0, JMP, 0x00});
  D.Debugger.AnimatePass = 3;
  int ipChanges = 0;
  A().AddIPHandler(nullptr, nullptr, [&](dev::CResourceData*, unsigned, unsigned) {
    ++ipChanges;
    return true;
  });
  ipChanges = 0;
  D.Tree().AnimateTrace();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ipChanges < 4 && std::chrono::steady_clock::now() < until) D.Debugger.Queue.Pump();
  D.Tree().Stop();
  Wait();
  EXPECT_GE(ipChanges, 4);
  // Frames come at every third instruction (the stop notice adds one more refresh).
  EXPECT_GE(A().GetInstructions(), 3u * std::uint64_t(ipChanges - 1));
}

TEST_F(Hook, RunToTheActiveControlsPosition) {
  D.Poke("A", "Code", 0x00, {NOP, 0, NOP, 0, NOP, 0, JMP, 0x00});
  D.Tree().RunTo();  // no active control: refused
  EXPECT_FALSE(D.Tree().GetRunning());
  EXPECT_EQ(D.Tree().GetRunNumber(), 0u);
  // clang-format off
  A().SetActiveControl(nullptr, [](dev::CResourceData**, unsigned* segment, unsigned* address) {
    *segment = 0;
    *address = 4;
    return true;
  }, true);
  // clang-format on
  EXPECT_TRUE(A().GetActiveIsSource());
  D.Tree().RunTo();
  Wait();
  EXPECT_EQ(IP(), 4u);
  A().RemoveActiveControl(nullptr);
  EXPECT_TRUE(A().GetActiveIsSource());  // keeps its value
}

}  // namespace
