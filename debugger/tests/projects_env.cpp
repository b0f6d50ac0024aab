/*
 * Wraps a real projects manager and messages manager in a private struct and hands them out
 * through their run-control adapters, so a test needs only those two interfaces and a few plain
 * results.
 */
#include "projects_env.h"

#include "debugger/projectsbridge.h"
#include "project/manager.h"
#include "project/messages.h"
#include "project/project.h"

// Member order matters: each adapter binds a reference to a manager declared above it, so the
// managers are built first and destroyed last.
struct ProjectsEnv::CImpl {
  CMessagesManager Messages;
  CProjectsManager Projects{core::AppContext()};
  CRunMessages RunMessages{Messages};
  CRunProjects RunProjects{Projects};
  CImpl() { Projects.SetMessagesManager(&Messages); }
};

ProjectsEnv::ProjectsEnv() : F(std::make_unique<CImpl>()) {}
ProjectsEnv::~ProjectsEnv() = default;
IRunProjects& ProjectsEnv::Projects() { return F->RunProjects; }
IRunMessages& ProjectsEnv::Messages() { return F->RunMessages; }
int ProjectsEnv::ProjectCount() const { return int(F->Projects.GetProjects().size()); }
void ProjectsEnv::SetProgram(IRunProject* project, const std::string& name) {
  CRunProjects::GetProject(project)->SetName(name);
}
std::vector<std::string> ProjectsEnv::Texts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < F->Messages.GetCount(); ++i) texts.push_back(F->Messages.GetLine(i)->Text);
  return texts;
}
int ProjectsEnv::Errors() const { return F->Messages.GetCountErrors(); }
