// End to end through the shipped platforms of the outside translators: a C program for the
// 8051 compiled by sdcc and an avra program, each made into an ESI file by its converter,
// loaded into the processor plug-in by the debugger, stopped at a source breakpoint, and
// its variables read.
#include "debugger/tests/e2e_desktop.h"

#include "convert/tests/convert_fixture.h"

namespace {

using namespace e2e;

#define NEED(...)                                                                 \
  do {                                                                            \
    const std::string missing = Missing({__VA_ARGS__});                           \
    if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing; \
  } while (0)

// A variable of the loaded program, seen from the line the processor stopped at.
std::uint32_t ProgramValue(Desktop& d, const std::string& name) {
  const dbg::CLineInfo* line = d.Tracer().GetExactCurrentLineInfo();
  dbg::CValueInfo* v = d.Loader().GetValueInfo(name, line ? line->Area : d.Loader().GetGlobalArea());
  EXPECT_NE(v, nullptr) << name;
  std::uint32_t value = 0;
  if (v) {
    EXPECT_TRUE(d.Cpu().ReadValue(v, &value)) << name;
  }
  return value;
}

const char* const kCounter =
    "int counter;\n"
    "int steps;\n"
    "__xdata unsigned char buf[4];\n"
    "\n"
    "int add(int x, int y) {\n"
    "  return x + y;\n"
    "}\n"
    "\n"
    "void main(void) {\n"
    "  unsigned char i;\n"
    "  for (i = 0; i < 3; i++) {\n"
    "    counter = add(counter, i * 10);\n"
    "    buf[i] = i + 1;\n"
    "    steps++;\n"
    "  }\n"
    "  counter += 100;\n"
    "  while (1);\n"
    "}\n";

TEST(ConvertedEndToEnd, SdccProgramStopsAtACLineWithItsVariables) {
  if (!convtest::HaveTool("sdcc")) GTEST_SKIP() << "sdcc is not installed";
  NEED("Devices/Cpu8051.so", "absconv", "Esilib.so", "msgfilter", "Eval/Eval.so",
       "Platforms/English/8051-sdcc/platform.ini");
  Desktop D;
  const std::string src = "counter.c";
  std::ofstream(D.Folder + "/" + src) << kCounter;
  ASSERT_TRUE(D.Open("Cpu8051", "8051 (sdcc)", "", src)) << D.Env.Text();
  EXPECT_TRUE(D.Tracer().LineInfo);
  const int after = D.LineOf(src, "counter += 100;");
  ASSERT_TRUE(D.BreakAt(src, after));

  D.FirstTrace({"IE"});  // makes the program and loads it
  ASSERT_TRUE(D.Debugger.GetIsLoaded()) << D.Env.Text();
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_TRUE(fs::exists(D.Folder + "/counter.esi"));
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.CurrentLine(), after);
  EXPECT_EQ(ProgramValue(D, "counter"), 30u);  // 0 + 10 + 20
  EXPECT_EQ(ProgramValue(D, "steps"), 3u);
  EXPECT_EQ(D.Eval("counter + steps"), "33 (0x00000021)");
  // sdcc's debug records carry no types: a symbol reads as two bytes, here buf[0] and buf[1]
  // of the external data memory.
  EXPECT_EQ(ProgramValue(D, "buf"), 0x0201u);

  // One source step on: the line's code ran.
  D.Debugger.TraceOver();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.CurrentLine(), D.LineOf(src, "while (1);"));
  EXPECT_EQ(ProgramValue(D, "counter"), 130u);
}

TEST(ConvertedEndToEnd, AvraProgramStopsAtASourceLine) {
  if (!convtest::HaveTool("avra")) GTEST_SKIP() << "avra is not installed";
  NEED("Devices/Cpu2313.so", "objconv", "Esilib.so", "msgfilter", "Eval/Eval.so",
       "Platforms/English/AVR-avra/platform.ini");
  Desktop D;
  const std::string src = "count.asm";
  std::ofstream(D.Folder + "/" + src) << ".device ATtiny2313\n"
                                      << ".include \"step.inc\"\n"
                                      << "start:\tldi r16, 0\n"
                                      << "loop:\trcall step\n"
                                      << "\tcpi r16, 3\n"
                                      << "\tbrne loop\n"
                                      << "done:\trjmp done\n";
  std::ofstream(D.Folder + "/step.inc") << "\trjmp start\n"
                                        << "step:\tinc r16\n"
                                        << "\tret\n";
  ASSERT_TRUE(D.Open("Cpu2313", "AVR (avra)", "", src)) << D.Env.Text();
  ASSERT_TRUE(D.BreakAt(src, D.LineOf(src, "done:")));
  D.FirstTrace({"SREG"});
  ASSERT_TRUE(D.Debugger.GetIsLoaded()) << D.Env.Text();
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.CurrentLine(), D.LineOf(src, "done:"));
  EXPECT_EQ(D.IP(), 7u);  // word address, after the included lines
  EXPECT_EQ(D.Value("r16"), 3u);
}

}  // namespace
