// End to end, headless, the way the environment runs a program: the projects manager builds
// the example with a shipped platform (our assembler and linker), run control loads the
// program into the real processor plug-in, a source breakpoint set before loading stops
// the run, source steps follow the lines, and values are read through the processor and
// through an expression. A build error reaches the messages list with its position and the
// run does not start.
//
// The start folder's plug-ins are copied once into a scratch program folder (the devices
// and platforms caches are written there, not into the build output); every test works in
// its own scratch start folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "debugger/debugger.h"
#include "debugger/evalbridge.h"
#include "debugger/processor.h"
#include "devicehost/manager.h"
#include "e2e_projects.h"

namespace {

namespace fs = std::filesystem;

const char* const kNeeded[] = {"asmcmd", "linkcmd", "Linkcore.so", "Eval/Eval.so", "Platforms/English/8051/platform.ini",
                               "Platforms/English/AVR/platform.ini"};

std::string Missing(std::vector<std::string> files) {
  files.insert(files.end(), std::begin(kNeeded), std::end(kNeeded));
  std::string missing;
  for (const std::string& f : files)
    if (!fs::exists(fs::path(TARLIN_DIST_DIR) / f)) missing += (missing.empty() ? "" : ", ") + f;
  return missing;
}

// The program folder: a copy of the start folder, made once.
const std::string& ProgramFolder() {
  static const std::string folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "e2eprogXXXXXX").string();
    std::string dir = mkdtemp(tmpl.data());
    fs::copy(TARLIN_DIST_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* cache : {"Devices/Devices.lst", "Platforms/English/Platforms.lst"}) fs::remove(dir + "/" + cache);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(ProgramFolder(), ec);
    });
    return dir;
  }();
  return folder;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// One processor on a desktop with the real projects engine and messages list.
class Desktop {
 public:
  Desktop() : Debugger(&Env.Projects(), &Env.Messages()) {
    // A space in the start folder's name: the names of the build commands are quoted.
    std::string tmpl = (fs::temp_directory_path() / "e2e startXXXXXX").string();
    Folder = mkdtemp(tmpl.data());
    SavedExe = ExePath;
    SavedStart = StartPath;
    ExePath = ProgramFolder();
    StartPath = Folder;
    Debugger.Testing = true;
    Debugger.OnStatus = [this](const std::string& s) { Statuses.push_back(s); };
    Manager = std::make_unique<CDevicesManager>();
    CProcessor::Install(*Manager);
    Manager->SetDebugger(&Debugger);
    Manager->Loading = true;
    Manager->SetRoot("Devices");
    Manager->SetLanguage("English");
    Manager->SetPlatformsDir("Platforms");
  }
  ~Desktop() {
    Debugger.StopAll();
    Manager.reset();
    ExePath = SavedExe;
    StartPath = SavedStart;
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }

  // The processor, its project on the platform, and the example copied into the start folder.
  bool Open(const std::string& type, const std::string& platform, const std::string& example,
            const std::string& source) {
    Manager->Names.Add("cpu");
    Manager->Types.Add(type);
    Manager->Nicks.Add("cpu");
    Manager->CurrentProcessor = "cpu";
    Manager->Loaded();
    if (!Manager->GetProcessor("cpu")) return false;
    Cpu().Activate();
    if (!example.empty()) fs::copy_file(std::string(TARLIN_SOURCE_DIR) + "/examples/" + example, Folder + "/" + source);
    return Env.Setup(Companion().Project, platform, {source}, fs::path(source).replace_extension(".esi").string());
  }

  // Waits for the stop; a run that does not stop in time is stopped and fails the test.
  bool Stopped() { return Debugger.Tree().WaitForStop(10000); }
  CProcessor& Cpu() { return *dynamic_cast<CProcessor*>(Manager->GetProcessor("cpu")); }
  CProcessorCompanion& Companion() { return *Debugger.GetCompanions().front(); }
  CTracer& Tracer() { return Companion().Tracer; }
  CDebugLoader& Loader() { return Companion().Loader; }
  std::uint32_t IP() {
    std::uint32_t segment = 0, ip = 0;
    Cpu().GetIP(segment, ip);
    return ip;
  }
  std::uint32_t Value(const std::string& name) {
    std::uint32_t v = 0;
    dbg::CValueInfo* info = Cpu().GetValueInfo(name);
    EXPECT_NE(info, nullptr) << name;
    if (info) {
      EXPECT_TRUE(Cpu().ReadValue(info, &v)) << name;
    }
    return v;
  }
  void SetValue(const std::string& name, std::uint32_t v) {
    dbg::CValueInfo* info = Cpu().GetValueInfo(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_TRUE(Cpu().WriteValue(info, &v)) << name;
  }
  // The first start after a load fills the registers with noise, the interrupt enables
  // too, and the examples do not clear them: the first trace loads the program and stops
  // at its first line; then the enables are cleared as a reset would.
  void FirstTrace(std::initializer_list<const char*> enables) {
    Debugger.Trace();
    ASSERT_TRUE(Stopped());
    ASSERT_TRUE(Debugger.GetIsLoaded()) << Env.Text();
    for (const char* r : enables) SetValue(r, 0);
  }
  std::string Eval(const std::string& text) {
    return CalcExpression(text, false, &Cpu(), Loader().GetDebugInfo() ? Loader().GetGlobalArea() : nullptr);
  }
  // The line of the source the processor stopped at (0 when none).
  int CurrentLine() {
    const dbg::CLineInfo* line = Tracer().GetExactCurrentLineInfo();
    return line ? int(line->Line) : 0;
  }
  // A source breakpoint by file and line while nothing is loaded.
  bool BreakAt(const std::string& file, int line) {
    dev::CResourceData* code = nullptr;
    CSourceLineInfo* info = Tracer().GetLineInfo(file, &code);
    if (!info) return false;
    Tracer().SwitchSourceBreak(Tracer().AddLineInfo(info, line));
    return Tracer().GetExtraLineInfo(file, line) != nullptr;
  }
  // The line of the source holding the text (1-based).
  int LineOf(const std::string& file, const std::string& text) {
    std::istringstream s(ReadText(Folder + "/" + file));
    std::string l;
    for (int n = 1; std::getline(s, l); ++n)
      if (l.find(text) != std::string::npos) return n;
    ADD_FAILURE() << text << " is not in " << file;
    return 0;
  }

  E2EProjects Env;
  CDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;
  std::string Folder;
  std::vector<std::string> Statuses;

 private:
  std::string SavedExe, SavedStart;
};

}  // namespace

namespace {

#define NEED(...)                                                                       \
  do {                                                                                  \
    const std::string missing = Missing({__VA_ARGS__});                                 \
    if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;       \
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
  EXPECT_EQ(D.Value("R7"), 0u);    // the count, not yet incremented
  EXPECT_EQ(D.Value("R6"), 0u);    // the delay ran down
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
