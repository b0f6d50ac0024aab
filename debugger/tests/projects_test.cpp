// Run control over the projects engine: the processor's project names the program, the
// projects manager makes it, the messages manager takes the loader's lines, and the
// project asks the debug loader through the processor's host face.
#include <gtest/gtest.h>

#include "esi_fixture.h"
#include "projects_env.h"
#include "run_doubles.h"

using core::CTextList;

namespace {

TEST(RunProjects, FirstTraceLoadsTheProjectsProgram) {
  ProjectsEnv env;
  RunDesktop D;
  D.Debugger.SetProjects(&env.Projects());
  D.Debugger.SetMessages(&env.Messages());
  D.Load("cpu", "Toy");
  IRunProject* project = D.Companion().Project;
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(env.ProjectCount(), 1);
  ToyProgram program;
  program.Save(D.Path("prog.esi"));
  env.SetProgram(project, "prog.esi");
  D.Tracer().LineInfo = true;

  D.Debugger.Trace();
  D.Debugger.WaitForStop();
  ASSERT_TRUE(D.Debugger.GetIsLoaded());
  EXPECT_EQ(D.IP(), 0u);
  bool loading = false;
  for (const std::string& text : env.Texts()) loading = loading || text.find("Loading prog.esi") != std::string::npos;
  EXPECT_TRUE(loading) << ::testing::PrintToString(env.Texts());

  // The project's questions reach the debug loader.
  IProjectHost& host = D.Companion();
  EXPECT_TRUE(host.IsCorrectFormat("prog.esi"));
  EXPECT_TRUE(host.IsCorrectFormat("other.hex"));
  EXPECT_EQ(host.GetRoot("prog.esi"), "prog.esi");
  EXPECT_TRUE(host.IsProgramLoaded());
  CTextList includers;
  ASSERT_TRUE(host.GetIncludeInfo("defs.inc", includers));
  EXPECT_EQ(includers, CTextList{"a.asm"});
  std::vector<CDependenceInfo> dependence;
  host.GetDependence(dependence);
  ASSERT_EQ(dependence.size(), 1u);
  ASSERT_EQ(dependence[0].Children.size(), 1u);
  EXPECT_EQ(dependence[0].Children[0].Children[0].File, "defs.inc");
  CTextList sources;
  host.MakeSourceList(sources);
  EXPECT_EQ(sources, CTextList{"a.asm"});
  CCodeMemory code;
  ASSERT_TRUE(host.GetCodeMemory(code));
  EXPECT_EQ(code.WordCount, 256u);
  EXPECT_EQ(code.Data[0], ToyProgram::LDI);

  // An error of the loader is an error line of the messages manager.
  D.Debugger.Reset();
  env.SetProgram(project, "missing.esi");
  D.Debugger.Trace();
  EXPECT_FALSE(D.Debugger.GetIsLoaded());
  EXPECT_GE(env.Errors(), 1);
}

}  // namespace
