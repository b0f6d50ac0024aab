// A C program compiled by lumcc, loaded from its ESI file by the debugger engine and stepped
// line by line on the Lumcpu plug-in: the line records lead the source steps, the variables
// are found by name, and the record of main's loop end stops a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_doubles.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

struct LumccStepping : ::testing::Test {
  RunDesktop D;
  void SetUp() override {
    std::filesystem::copy_file(LUMCPU_PLUGIN, D.Path("Devices/Lumcpu.so"));
    D.Load("cpu", "Lumcpu");
    D.Project().Program = "prog.esi";
    D.Project().Sources = {"prog.c"};
    D.Tracer().LineInfo = true;
  }
  uint8_t Variable(const std::string& name) {
    uint8_t v = 0;
    EXPECT_TRUE(D.Cpu().ReadValue(D.Loader().GetValueInfo(name, D.Loader().GetGlobalArea()), &v)) << name;
    return v;
  }
  // The line of the record at the current address, or 0.
  uint32_t Line() {
    CSourceLineInfo* file = D.Loader().GetLineInfo("prog.c");
    if (!file) return 0;
    for (dbg::CLineInfo** l = file->Begin(); l != file->End(); ++l)
      if ((*l)->Address == D.IP()) return (*l)->Line;
    return 0;
  }
};

TEST_F(LumccStepping, SourceStepsFollowTheLinesOfTheProgram) {
  D.Write("prog.c",
          "unsigned char x, y;\n"
          "unsigned char twice(unsigned char n) {\n"
          "  return n + n;\n"
          "}\n"
          "void main() {\n"
          "  x = 3;\n"
          "  y = twice(x);\n"
          "  x = y + 1;\n"
          "}\n");
  testsupport::ChildOptions inFolder;
  inFolder.Folder = D.Folder;
  const testsupport::ChildResult lumcc = testsupport::RunChild({LUMCC, "prog.c", "-b"}, inFolder);
  ASSERT_EQ(lumcc.ExitStatus(), 0) << lumcc.Out << lumcc.Err;

  D.Debugger.Trace();  // loads the program and stops on its first line
  ASSERT_TRUE(D.Debugger.WaitForStop());
  ASSERT_TRUE(D.Debugger.GetIsLoaded()) << ::testing::PrintToString(D.Messages.Lines);
  EXPECT_EQ(D.IP(), 0u);
  EXPECT_EQ(Line(), 6u);
  std::vector<uint32_t> lines;
  for (int i = 0; i < 5; ++i) {
    D.Debugger.Trace();
    ASSERT_TRUE(D.Debugger.WaitForStop());
    lines.push_back(Line());
  }
  // Into the call and out of it, main's end, and the next pass from the top.
  EXPECT_EQ(lines, (std::vector<uint32_t>{7, 3, 8, 9, 6}));
  EXPECT_EQ(Variable("x"), 7);
  EXPECT_EQ(Variable("y"), 6);
  EXPECT_EQ(D.Loader().GetValueInfo("x", D.Loader().GetGlobalArea())->First, 128u);
}

}  // namespace
