// Run control over a linked program: loading at the first trace, the first source line,
// source steps, a run to a source breakpoint set before loading, reset and reload, the
// settings lines of the breakpoints, and the errors of loading.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "debugger/evalbridge.h"
#include "esi_fixture.h"
#include "run_doubles.h"

using core::CStringList;

namespace {

struct Run : ::testing::Test {
  RunDesktop D;
  ToyProgram Program;
  void SetUp() override {
    D.Load("cpu", "Toy");
    D.Project().Program = "prog.esi";
    D.Project().Sources = {"a.asm"};
    D.Tracer().LineInfo = true;
    Program.Save(D.Path("prog.esi"));
  }
  bool Break(std::uint32_t address) { return D.Cpu().IsBreakpoint(D.Cpu().GetCodeMemory(), 0, address); }
  std::uint32_t Reg(const std::string& name) {
    std::uint32_t v = 0;
    D.Cpu().ReadValue(D.Cpu().GetValueInfo(name), &v);
    return v;
  }
  // A saved breakpoint on line 12 of a.asm while nothing is loaded.
  void BreakBeforeLoading() {
    dev::CResourceData* code = nullptr;
    CSourceLineInfo* file = D.Tracer().GetLineInfo("a.asm", &code);
    ASSERT_NE(file, nullptr);
    dbg::CLineInfo** line = D.Tracer().AddLineInfo(file, 12);
    D.Tracer().SwitchSourceBreak(line);
    ASSERT_NE(D.Tracer().GetExtraLineInfo("a.asm", 12), nullptr);
  }
};

TEST_F(Run, TraceLoadsStepsAndRunStopsAtTheBreakpoint) {
  BreakBeforeLoading();
  D.Debugger.Trace();
  EXPECT_TRUE(D.Debugger.WaitForStop());
  ASSERT_TRUE(D.Debugger.GetIsLoaded()) << ::testing::PrintToString(D.Messages.Lines);
  EXPECT_EQ(D.IP(), 0u);  // the first source line, nothing stepped further
  EXPECT_EQ(D.Statuses, (std::vector<std::string>{"Loading", "Ready", "Running", "Ready"}));
  EXPECT_EQ(D.Debugger.GetStatus(), "Ready");
  EXPECT_EQ(Reg("SP"), 0x70u);  // start value from the debug information
  // The breakpoint moved onto every address of line 12.
  EXPECT_TRUE(Break(4));
  EXPECT_TRUE(Break(10));
  EXPECT_FALSE(Break(2));
  EXPECT_EQ(D.Tracer().GetExtraLineInfo("a.asm", 12), D.Loader().GetLineInfo(D.Loader().GetLineInfo("a.asm"), 12));
  EXPECT_EQ(D.Loader().GetValueInfo("count", D.Loader().GetGlobalArea())->First, 0x20u);

  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.IP(), 2u);  // line 11
  ASSERT_NE(D.Tracer().GetCurrentAreaInfo(), nullptr);
  EXPECT_STREQ(D.Tracer().GetCurrentAreaInfo()->Name, "a.asm");

  D.Statuses.clear();
  D.Debugger.Run();
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.IP(), 4u);  // line 12
  EXPECT_EQ(D.Statuses, (std::vector<std::string>{"Running", "Ready"}));
  D.Debugger.Run();  // round the loop once more, back to the same breakpoint
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.IP(), 4u);
  std::uint8_t count = 0;
  ASSERT_TRUE(D.Cpu().ReadValue(D.Loader().GetValueInfo("count", D.Loader().GetGlobalArea()), &count));
  EXPECT_EQ(count, 7);  // LDI 5, INC, INC, STA
}

// A run that has just ended still hands its stop to the main thread; Run pressed in that
// moment (as right after a desktop load) must start the next run, not be dropped.
TEST_F(Run, RunRightAfterAnEndedRunIsTaken) {
  BreakBeforeLoading();
  D.Debugger.Trace();
  ASSERT_TRUE(D.Debugger.WaitForStop());
  D.Debugger.Run();
  // Wait for the worker to end the run without pumping the main-thread queue: its stop
  // stays queued, so the worker is not suspended yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (D.Debugger.GetRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_FALSE(D.Debugger.GetRunning());
  D.Statuses.clear();
  D.Debugger.Run();
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.Statuses, (std::vector<std::string>{"Ready", "Running", "Ready"}));
  EXPECT_EQ(D.IP(), 4u);
  std::uint8_t count = 0;
  ASSERT_TRUE(D.Cpu().ReadValue(D.Loader().GetValueInfo("count", D.Loader().GetGlobalArea()), &count));
  EXPECT_EQ(count, 7);  // the loop ran once more after the first stop at the breakpoint
}

TEST_F(Run, BreakpointSurvivesResetReloadAndTheSettingsLines) {
  BreakBeforeLoading();
  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  ASSERT_TRUE(Break(4));
  D.Debugger.Reset();
  EXPECT_FALSE(D.Debugger.GetIsLoaded());
  EXPECT_FALSE(Break(4));
  EXPECT_FALSE(Break(10));
  ASSERT_NE(D.Tracer().GetExtraLineInfo("a.asm", 12), nullptr);
  EXPECT_EQ(D.Loader().GetLineTable(), nullptr);

  D.Debugger.ReLoad();
  D.Debugger.WaitForStop();
  ASSERT_TRUE(D.Debugger.GetIsLoaded());
  EXPECT_EQ(D.IP(), 0u);
  EXPECT_TRUE(Break(4));
  EXPECT_TRUE(Break(10));

  // Stored and read back by a loader of another processor's settings.
  CStringList lines;
  D.Companion().GetProps(lines);
  ASSERT_GE(lines.Count(), 5);
  EXPECT_EQ(lines[3], "1");  // one source-break line after the three tracer options
  EXPECT_NE(lines[4].find("a.asm"), std::string::npos);
  EXPECT_NE(lines[4].find("12"), std::string::npos);
  D.Debugger.Reset();
  // Toggling the kept line twice: released, then set again.
  dbg::CLineInfo** kept = D.Tracer().GetExtraLineInfo("a.asm", 12);
  int notices = 0;
  D.Tracer().AddToBreakList(this, [&](CTracer&, dbg::CLineInfo**, int kind) { notices = notices * 10 + kind; });
  D.Tracer().SwitchSourceBreak(kept);
  EXPECT_EQ(notices, 4);  // an extra record losing its last break goes
  EXPECT_EQ(D.Tracer().GetExtraLineInfo("a.asm", 12), nullptr);
  D.Tracer().RemoveFromBreakList(this);
  int index = 0;
  D.Companion().SetProps(&lines, index);
  EXPECT_EQ(index, lines.Count());
  ASSERT_NE(D.Tracer().GetExtraLineInfo("a.asm", 12), nullptr);
  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  EXPECT_TRUE(Break(4));
  EXPECT_TRUE(Break(10));
}

TEST_F(Run, ConditionOnAProgramVariable) {
  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  CSourceLineInfo* file = D.Loader().GetLineInfo("a.asm");
  dbg::CLineInfo** line = D.Loader().GetLineInfo(file, 11);
  ASSERT_NE(line, nullptr);
  D.Tracer().ApplyBreakRows(line, {{"a.asm", 11, "count == 9", 0, 1, "", 1, true, true}}, true);
  ASSERT_TRUE(Break(2));
  const dbg::CBreakInfo& b = (*line)->Breaks[0];
  EXPECT_EQ(b.Flags & 3, 1u);
  std::string condition, text;
  int pass = 0, action = 0;
  EXPECT_EQ(D.Tracer().BreakInfoToSourceBreak(&b, condition, pass, action, text), 1);
  EXPECT_EQ(condition, "count == 9");
  // count is 7 after the first loop, 9 after the second: the run stops at line 11 then.
  D.Debugger.Run();
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.IP(), 2u);
  std::uint8_t count = 0;
  ASSERT_TRUE(D.Cpu().ReadValue(D.Loader().GetValueInfo("count", D.Loader().GetGlobalArea()), &count));
  EXPECT_EQ(count, 9);
  // A variable the program does not have makes the break invalid; it sets no breakpoint.
  dbg::CLineInfo** other = D.Loader().GetLineInfo(file, 13);
  D.Tracer().ApplyBreakRows(other, {{"a.asm", 13, "nothing == 1", 0, 1, "", 1, true, true}}, true);
  EXPECT_EQ((*other)->Breaks[0].Flags & 3, 3u);
  EXPECT_FALSE(Break(6));
}

TEST_F(Run, LoadingErrors) {
  D.Project().Program = "missing.esi";
  D.Debugger.Trace();
  EXPECT_FALSE(D.Debugger.GetIsLoaded());
  EXPECT_TRUE(D.Messages.Has("8|0|cpu|missing.esi|Object file missing.esi not found"))
      << ::testing::PrintToString(D.Messages.Lines);
  EXPECT_EQ(D.Messages.Shown, 1);

  // A file that is no object file.
  D.Write("bad.esi", "not an object file");
  D.Project().Program = "bad.esi";
  D.Messages.Lines.clear();
  EXPECT_FALSE(D.Loader().IsCorrectFormat("bad.esi"));
  EXPECT_TRUE(D.Messages.Has("8|0|cpu|bad.esi|Not a valid object file"));

  // Hostile counts: a write reaching past the memory, or wrapping round, is refused.
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(D.Tracer().WriteMemoryWords("Code", 0, 0xF0, bytes, 0xFFFFFFF0u));
  EXPECT_FALSE(D.Tracer().WriteMemoryWords("Code", 0, 0xFFFFFFFFu, bytes, 2));
  EXPECT_FALSE(D.Tracer().WriteMemoryWords("Code", 0, 0, bytes, 0));
  EXPECT_TRUE(D.Tracer().WriteMemoryWords("Code", 0, 0xFC, bytes, 4));  // ends exactly at the end
  EXPECT_FALSE(D.Loader().LoadCode("prog.txt"));                        // unknown kind: nothing loaded

  // Includes and dependences of the linked program.
  ASSERT_TRUE(D.Loader().LoadIncludes("prog.esi"));
  EXPECT_EQ(D.Loader().GetRoot("prog.esi"), "prog.esi");
  ASSERT_NE(D.Loader().GetIncludeInfo("DEFS.INC"), nullptr);
  EXPECT_EQ(D.Loader().GetIncludeInfo("defs.inc")->Sources.ToVector(), std::vector<std::string>{"a.asm"});
  EXPECT_TRUE(D.Loader().IsRefered("A.ASM"));
}

}  // namespace

namespace {

TEST_F(Run, ExpressionsOverVariablesAndRegisters) {
  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  D.Tracer().SwitchSourceBreak(D.Loader().GetLineInfo(D.Loader().GetLineInfo("a.asm"), 12));
  D.Debugger.Run();
  D.Debugger.WaitForStop();
  ASSERT_EQ(D.IP(), 4u);  // after LDI 5 and one INC: A is 6
  std::uint8_t nine = 9;
  ASSERT_TRUE(D.Cpu().WriteValue(D.Loader().GetValueInfo("count", D.Loader().GetGlobalArea()), &nine));

  // Without the library every hint is empty, and no box is shown.
  UnbindExpressionEvaluator();
  int boxes = 0;
  D.Debugger.Testing = false;
  D.Debugger.OnWarning = [&](const std::string&) { ++boxes; };
  D.Debugger.OnFatal = [&](const std::string&) { ++boxes; };
  bool error = true;
  EXPECT_EQ(CalcExpression("count + A", false, &D.Cpu(), D.Loader().GetGlobalArea(), &error), "");
  EXPECT_FALSE(error) << "no evaluator is no refusal";
  EXPECT_EQ(boxes, 0);

  fs::create_directories(D.Folder + "/Eval");
  fs::copy_file(EVAL_LIBRARY, D.Folder + "/Eval/Eval.so");
  const dbg::CAreaInfo* scope = D.Loader().GetGlobalArea();
  const struct {
    const char* Text;
    bool Binary;
    const char* Value;
    bool Error;  // the evaluator refused the expression
  } cases[] = {
      {"count + A", false, "15 (0x0000000F)", false},
      {"count == 9 && A > 5", false, "1 (0x00000001)", false},
      {"(unsigned char)(A - 7)", false, "255 (0xFF)", false},
      {"(signed char)(A - 7)", false, "-1 (0xFF)", false},
      {"A", true, "6 (0x06) (0b00000110)", false},
      {"Code[2] * 0x10 + Code[3]", false, "32 (0x00000020)", false},
      {"count ? PC : -1", false, "4 (0x04)", false},
      {"Code[300]", false, "error: index 300 out of range", true},
      {"nothing + 1", false, "error: unknown name \"nothing\"", true},
      {"A / (count - 9)", false, "error: division by zero", true},
      {"(A", false, "error: \")\" expected", true},
  };
  for (const auto& c : cases) {
    error = !c.Error;
    EXPECT_EQ(CalcExpression(c.Text, c.Binary, &D.Cpu(), scope, &error), c.Value) << c.Text;
    EXPECT_EQ(error, c.Error) << c.Text;
  }
  EXPECT_EQ(boxes, 0);
}

}  // namespace

namespace {

TEST_F(Run, ListOfAllBreakpoints) {
  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  CSourceLineInfo* file = D.Loader().GetLineInfo("a.asm");
  D.Tracer().SwitchSourceBreak(D.Loader().GetLineInfo(file, 12));
  D.Tracer().SwitchSourceBreak(D.Loader().GetLineInfo(file, 13));
  auto rows = D.Loader().MakeSourceBreakList();
  ASSERT_EQ(rows.size(), 2u);
  std::vector<int> notices;
  D.Tracer().AddToBreakList(this, [&](CTracer&, dbg::CLineInfo**, int kind) { notices.push_back(kind); });
  // Confirmed without changes: nothing happens.
  D.Tracer().ProcessBreakEdit(rows, rows, nullptr);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(Break(4) && Break(10) && Break(6));
  // Line 13 loses its row, line 12 gets a pass count, line 20 (no code) a new row.
  auto edited = rows;
  std::erase_if(edited, [](const CLineBreakEdit& r) { return r.Line == 13; });
  for (auto& r : edited)
    if (r.Line == 12) r.PassCount = 2, r.Changed = true;
  edited.push_back({"a.asm", 20, "", 0, 1, "", 1, true, true});
  D.Tracer().ProcessBreakEdit(rows, edited, nullptr);
  EXPECT_FALSE(Break(6));
  EXPECT_TRUE(Break(4) && Break(10));
  EXPECT_EQ((*D.Loader().GetLineInfo(file, 12))->Breaks[0].PassCount, 2u);
  EXPECT_NE(D.Loader().GetExtraLineInfo(file, 20), nullptr);
  EXPECT_EQ(D.Loader().MakeSourceBreakList().size(), 2u);
  D.Tracer().RemoveFromBreakList(this);
  // Names of variables are found in any letter case when no exact match exists.
  EXPECT_NE(D.Loader().GetValueInfo("COUNT", D.Loader().GetGlobalArea()), nullptr);
}

}  // namespace

namespace {

TEST_F(Run, FirstRunStartsWithNoisyRegistersAndStopClearsTheFirstSteps) {
  BreakBeforeLoading();
  D.Debugger.Run();  // loads; does not stop at the first source line
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.IP(), 4u);
  EXPECT_FALSE(D.Debugger.GetFirstDebug());
  EXPECT_EQ(Reg("SP"), 0x70u);  // noise spares the pointers
  EXPECT_GT(D.Debugger.GetInstructions(), 0u);
  D.Debugger.ResetInstructions();
  EXPECT_EQ(D.Debugger.GetInstructions(), 0u);

  D.Debugger.ReLoad();
  D.Debugger.WaitForStop();
  EXPECT_EQ(D.IP(), 0u);
  D.Debugger.Reset();
  D.Debugger.TraceInto();  // loads; the first steps are still pending
  EXPECT_TRUE(D.Debugger.GetIsLoaded());
  D.Debugger.WaitForStop();
  D.Debugger.Stop();
  EXPECT_FALSE(D.Debugger.GetFirstDebug());
}

// A listener may remove itself or another while a notice goes round: one removed meanwhile is
// not called any more (its owner may be gone), the others are called once each.
TEST(TracerListeners, OneRemovedDuringANoticeIsNotCalled) {
  core::CAppContext context;
  CTracer tracer{context};
  std::vector<std::string> calls;
  bool armed = false;
  int first = 0, second = 0, third = 0;  // the owners
  // Listeners are called newest first.
  tracer.AddToAreaList(&third, [&](CTracer&, const dbg::CAreaInfo*) { calls.push_back("area third"); });
  tracer.AddToAreaList(&second, [&](CTracer& t, const dbg::CAreaInfo*) {
    calls.push_back("area second");
    if (!armed) return;
    t.RemoveFromAreaList(&second);
    t.RemoveFromAreaList(&third);
  });
  tracer.AddToAreaList(&first, [&](CTracer&, const dbg::CAreaInfo*) { calls.push_back("area first"); });
  tracer.AddToBreakList(&third, [&](CTracer&, dbg::CLineInfo**, int) { calls.push_back("break third"); });
  tracer.AddToBreakList(&second, [&](CTracer& t, dbg::CLineInfo**, int) {
    calls.push_back("break second");
    t.RemoveFromBreakList(&second);
    t.RemoveFromBreakList(&third);
  });
  calls.clear();
  armed = true;
  dbg::CAreaInfo area{};
  tracer.SetCurrentAreaInfo(&area);
  tracer.NotifyChangeSourceBreak(nullptr, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"area first", "area second", "break second"}));
  calls.clear();
  tracer.SetCurrentAreaInfo(nullptr);
  tracer.NotifyChangeSourceBreak(nullptr, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"area first"}));
}

}  // namespace
