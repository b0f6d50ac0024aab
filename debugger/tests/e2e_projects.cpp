/*
 * Keeps the real project and message managers behind E2EProjects, so tests reach them through the
 * run interfaces or as plain copied values. Setup prepares the project behind a run interface, and
 * a later build's messages are read back through Lines, Text and Errors.
 */
#include "e2e_projects.h"

#include "debugger/projectsbridge.h"
#include "project/manager.h"
#include "project/messages.h"
#include "project/project.h"

struct E2EProjects::CImpl {
  // The managers are declared before the wrappers built on them, so they are constructed first and
  // destroyed last.
  CMessagesManager Messages;
  CProjectsManager Projects{core::AppContext()};
  CRunMessages RunMessages{Messages};
  CRunProjects RunProjects{Projects};
  CImpl() { Projects.SetMessagesManager(&Messages); }
};

E2EProjects::E2EProjects() : F(std::make_unique<CImpl>()) {}
// Defined here because unique_ptr needs the complete CImpl to delete it.
E2EProjects::~E2EProjects() = default;
IRunProjects& E2EProjects::Projects() { return F->RunProjects; }
IRunMessages& E2EProjects::Messages() { return F->RunMessages; }

bool E2EProjects::Setup(IRunProject* run, const std::string& platform, const std::vector<std::string>& sources,
                        const std::string& program) {
  CProject* project = CRunProjects::GetProject(run);
  if (!project) return false;
  project->LoadPlatform(platform);
  // The linker is checked after loading the platform; a false return here or below leaves the
  // earlier changes in the project.
  if (!project->GetLinker()) return false;
  for (const std::string& source : sources)
    if (!project->AddFile(source, false)) return false;
  project->SetName(program);
  return true;
}

std::string E2EProjects::Platform(IRunProject* run) const {
  CProject* project = CRunProjects::GetProject(run);
  return project ? project->GetPlatform() : std::string();
}

std::vector<E2EProjects::CLine> E2EProjects::Lines() const {
  std::vector<CLine> lines;
  for (int i = 0; i < F->Messages.GetCount(); ++i) {
    const CMessagesManager::CLine* l = F->Messages.GetLine(i);
    lines.push_back({l->FileName, l->Line, l->Column, l->Template == mtError, l->Text});
  }
  return lines;
}

std::string E2EProjects::Text() const { return F->Messages.All().GetText("\n"); }
int E2EProjects::Errors() const { return F->Messages.GetCountErrors(); }
