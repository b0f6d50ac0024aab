// End to end, headless, the way the environment runs a program: the projects manager builds
// the example with a shipped platform (our assembler and linker), run control loads the
// program into the real processor plug-in, a source breakpoint set before loading stops
// the run, source steps follow the lines, and values are read through the processor and
// through an expression. A build error reaches the messages list with its position and the
// run does not start.
#include <algorithm>

#include "debugger/tests/e2e_desktop.h"

namespace {

using namespace e2e;

// clang-format off
const char* const kNeeded[] = {"asmcmd", "linkcmd", "Linkcore.so", "Eval/Eval.so", "Platforms/English/8051/platform.ini",
                               // clang-format on
                               "Platforms/English/AVR/platform.ini"};

std::string MissingHere(std::vector<std::string> files) {
  files.insert(files.end(), std::begin(kNeeded), std::end(kNeeded));
  return Missing(files);
}

}  // namespace

namespace {

#define NEED(...)                                                                 \
  do {                                                                            \
    const std::string missing = MissingHere({__VA_ARGS__});                       \
    if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing; \
  } while (0)

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(EndToEnd, Counter8051BuildsLoadsStopsAtTheSourceBreakpointAndSteps) {
  NEED("Devices/Cpu8051.so", "AsmCpu8051.so");
  Desktop D;
  const std::string src = "counter8051.asm";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", src, src)) << D.Env.Text();
  EXPECT_TRUE(D.Tracer().LineInfo);  // from the platform's debug options
  const int loop = D.LineOf(src, "loop:   mov   p1, r7"), call = D.LineOf(src, "acall delay"),
            inc = D.LineOf(src, "inc   r7"), back = D.LineOf(src, "sjmp  loop");
  ASSERT_TRUE(D.BreakAt(src, inc));

  D.FirstTrace({"IE"});  // makes the program and loads it
  EXPECT_EQ(D.CurrentLine(), D.LineOf(src, "ljmp  start"));
  EXPECT_EQ(D.IP(), 0u);
  // The start-up noise in R0..R7 is what the program finds in its data memory, in the bank
  // that the noise in PSW selects.
  const dev::CResourceData* iram = D.Cpu().GetMemories();
  while (iram && std::string(iram->Name) != "Internal Data Memory") iram = iram->Next;
  ASSERT_NE(iram, nullptr);
  const unsigned bank = D.Value("PSW") & 0x18;
  for (unsigned n = 0; n < 8; ++n)
    EXPECT_EQ(D.Value("R" + std::to_string(n)), static_cast<const std::uint8_t*>(iram->ReadValue)[bank + n]) << n;
  D.Debugger.Run();  // to the breakpoint
  ASSERT_TRUE(D.Stopped());
  ASSERT_TRUE(D.Debugger.GetIsLoaded()) << D.Env.Text();
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_TRUE(fs::exists(D.Folder + "/counter8051.esi"));
  EXPECT_EQ(D.IP(), 0x39u);
  EXPECT_EQ(D.CurrentLine(), inc);
  EXPECT_EQ(D.Debugger.GetStatus(), "Ready");
  ASSERT_FALSE(D.Statuses.empty());
  EXPECT_TRUE(Has(D.Statuses, "Loading")) << ::testing::PrintToString(D.Statuses);
  EXPECT_TRUE(Has(D.Statuses, "Running")) << ::testing::PrintToString(D.Statuses);
  EXPECT_EQ(D.Statuses.back(), "Ready");
  EXPECT_EQ(D.Value("R7"), 0u);     // the count, not yet incremented
  EXPECT_EQ(D.Value("R6"), 0u);     // the delay ran down
  EXPECT_EQ(D.Value("SP"), 0x5Fu);  // back after the call
  EXPECT_EQ(D.Value("PC"), 0x39u);

  // Source steps: over the jump, round the loop, and over the call in one step.
  const struct {
    int Line;
    std::uint32_t Address;
  } steps[] = {{back, 0x3A}, {loop, 0x35}, {call, 0x37}, {inc, 0x39}};
  for (const auto& s : steps) {
    D.Debugger.TraceOver();
    ASSERT_TRUE(D.Stopped());
    EXPECT_EQ(D.CurrentLine(), s.Line);
    EXPECT_EQ(D.IP(), s.Address) << "line " << s.Line;
  }
  EXPECT_EQ(D.Value("R7"), 1u);
  EXPECT_EQ(D.Value("P1"), 1u);  // shown on the port at the loop line
  EXPECT_EQ(D.Value("SP"), 0x5Fu);

  // Once more round the loop to the same breakpoint.
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.IP(), 0x39u);
  EXPECT_EQ(D.Value("R7"), 2u);

  EXPECT_EQ(D.Eval("R7 * 10 + SP"), "115 (0x00000073)");
  EXPECT_EQ(D.Eval("P1"), "2 (0x02)");
  EXPECT_EQ(D.Eval("R7 == 2 && PC == 0x39"), "1 (0x00000001)");
}

}  // namespace

namespace {

TEST(EndToEnd, CounterAvrBuildsLoadsStopsAtTheSourceBreakpointAndSteps) {
  NEED("Devices/Cpu2313.so", "AsmCpu2313.so");
  Desktop D;
  const std::string src = "counter_avr.asm";
  ASSERT_TRUE(D.Open("Cpu2313", "AVR", src, src)) << D.Env.Text();
  const int loop = D.LineOf(src, "loop:   out   PORTB"), call = D.LineOf(src, "rcall delay"),
            inc = D.LineOf(src, "inc   r17"), back = D.LineOf(src, "rjmp  loop");
  ASSERT_TRUE(D.BreakAt(src, inc));

  D.FirstTrace({"SREG"});
  EXPECT_EQ(D.IP(), 0u);
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  ASSERT_TRUE(D.Debugger.GetIsLoaded()) << D.Env.Text();
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_EQ(D.IP(), 8u);  // word addresses
  EXPECT_EQ(D.CurrentLine(), inc);
  EXPECT_EQ(D.Statuses.back(), "Ready");
  EXPECT_EQ(D.Value("r17"), 0u);
  EXPECT_EQ(D.Value("r18"), 0u);
  EXPECT_EQ(D.Value("SPL"), 223u);
  EXPECT_EQ(D.Value("DDRB"), 0xFFu);

  const struct {
    int Line;
    std::uint32_t Address;
  } steps[] = {{back, 9}, {loop, 6}, {call, 7}, {inc, 8}};
  for (const auto& s : steps) {
    D.Debugger.TraceOver();
    ASSERT_TRUE(D.Stopped());
    EXPECT_EQ(D.CurrentLine(), s.Line);
    EXPECT_EQ(D.IP(), s.Address) << "line " << s.Line;
  }
  EXPECT_EQ(D.Value("r17"), 1u);
  EXPECT_EQ(D.Value("PORTB"), 1u);

  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.IP(), 8u);
  EXPECT_EQ(D.Value("r17"), 2u);
  EXPECT_EQ(D.Eval("r17 * 10 + PORTB"), "22 (0x00000016)");
  EXPECT_EQ(D.Eval("SPL"), "223 (0xDF)");
}

// A build error reaches the messages list with its file, line and column; the run does
// not start and nothing is loaded.
TEST(EndToEnd, BuildErrorIsReportedAndTheRunDoesNotStart) {
  NEED("Devices/Cpu8051.so", "AsmCpu8051.so");
  Desktop D;
  const std::string src = "bad.asm";
  std::ofstream(D.Folder + "/" + src) << "\torg 0\nstart:\tmov a, #12h\n\tmov r7, #1\n\tmov a, @r9\n\tsjmp start\n";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", "", src)) << D.Env.Text();
  ASSERT_TRUE(D.BreakAt(src, 3));
  D.Statuses.clear();

  D.Debugger.Run();
  D.Stopped();
  EXPECT_FALSE(D.Debugger.GetIsLoaded());
  EXPECT_FALSE(D.Debugger.GetRunning());
  EXPECT_FALSE(Has(D.Statuses, "Running")) << ::testing::PrintToString(D.Statuses);
  EXPECT_EQ(D.Debugger.GetInstructions(), 0u);
  EXPECT_FALSE(fs::exists(D.Folder + "/bad.esi"));
  EXPECT_GE(D.Env.Errors(), 1);
  bool located = false;
  for (const E2EProjects::CLine& l : D.Env.Lines())
    if (l.Error && l.File == src) {
      EXPECT_EQ(l.Line, 4u) << l.Text;
      EXPECT_EQ(l.Column, 9) << l.Text;  // the "@" after the tab
      located = true;
    }
  EXPECT_TRUE(located) << D.Env.Text();

  // Trace does not start either; mended, the same source builds and loads.
  D.Debugger.Trace();
  EXPECT_FALSE(D.Debugger.GetIsLoaded());
  std::ofstream(D.Folder + "/" + src) << "\torg 0\nstart:\tmov a, #12h\n\tmov r7, #1\n\tmov a, @r1\n\tsjmp start\n";
  D.FirstTrace({"IE"});
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_EQ(D.CurrentLine(), 3);
  EXPECT_EQ(D.Value("A"), 0x12u);
}

}  // namespace
