// The adapters of run control to the projects manager and the messages manager.
#include "debugger/projectsbridge.h"

#include "project/manager.h"
#include "project/messages.h"
#include "project/project.h"

using core::CStrings;

namespace {

// Wraps each project of the manager in an adapter that passes building, settings and source list
// calls straight to the project. View requests go to the hooks of the owning CRunProjects instead;
// a hook is looked up at each call, so one assigned after the project was made still works. The
// adapter keeps a reference to that owner, which must outlive it. Message kinds are translated on
// the way: rmError and rmWarning become mtError and mtWarning, and other kinds become mtNone.
std::uint8_t Template(int kind) { return kind == rmError ? mtError : kind == rmWarning ? mtWarning : mtNone; }

class CRunProject final : public IRunProject {
 public:
  CRunProject(CRunProjects& owner, CProject* project) : FOwner(owner), Project(project) {}
  std::string GetProgramFile() override { return Project->GetName(); }
  bool IsBelong(const std::string& file) override { return Project->IsBelong(file); }
  void OpenCurrent() override {
    if (FOwner.OnOpenCurrent) FOwner.OnOpenCurrent(*Project);
  }
  bool OpenCurrentIfNeed(const std::string& file) override {
    // An empty hook gives false, as if no view of the file existed.
    return FOwner.OnOpenCurrentIfNeed && FOwner.OnOpenCurrentIfNeed(*Project, file);
  }
  void ShowCurrent() override {
    if (FOwner.OnShowCurrent) FOwner.OnShowCurrent(*Project);
  }
  void ShowDisAsm(bool show) override {
    if (FOwner.OnShowDisAsm) FOwner.OnShowDisAsm(*Project, show);
  }
  void GoToFileLine(const std::string& file, int line) override {
    if (FOwner.OnGoToFileLine) FOwner.OnGoToFileLine(*Project, file, line);
  }
  void BuildDependenceTree() override { Project->BuildDependenceTree(); }
  void SetProps(const CStrings* lines, int& index) override { Project->SetProps(lines, index); }
  void GetProps(CStrings& lines) override { Project->GetProps(lines); }
  void MakeSourceList(CStrings& list) override { Project->MakeSourceList(list); }
  void Destroy() override {
    // The manager gets the project first, because FOwner and Project are gone after delete this.
    // The caller must drop its pointer.
    FOwner.GetManager().Destroy(Project);
    delete this;
  }
  bool SelectPlatform() override { return Project->SelectPlatform(); }
  bool Options() override { return Project->Options(); }
  bool ExportHEX() override { return Project->ExportHEX(); }
  bool Empty() override {
    Project->Empty();
    return true;
  }

  CRunProjects& FOwner;
  CProject* Project;
};

}  // namespace

void CRunMessages::AddPlain(const std::string& text) { FMessages.DoAdd(text); }

void CRunMessages::AddFor(const std::string& processor, const std::string& file, int kind, const std::string& text) {
  FMessages.DoAdd(processor, file, Template(kind), text);
}

void CRunMessages::AddAt(std::uint32_t line, std::int32_t column, const std::string& processor, const std::string& file,
                         int kind, const std::string& text) {
  FMessages.DoAdd(line, column, processor, file, Template(kind), text);
}

void CRunMessages::Apply() { FMessages.Apply(); }
void CRunMessages::Show(bool show) { FMessages.Show(show); }
void CRunMessages::Clear() { FMessages.Clear(); }

bool CRunProjects::CheckProjects() { return FManager.CheckProjects(); }

IRunProject* CRunProjects::CreateProject(CProcessor&, IProjectHost* host) {
  CProject* p = FManager.Create();
  // The project is bound to its host and the messages before run control can call it through the
  // adapter.
  p->Bind(host, FManager.GetMessagesManager());
  return new CRunProject(*this, p);
}

void CRunProjects::Activate(IRunProject* project) {
  if (CProject* p = GetProject(project)) FManager.Activate(p);
}

CProject* CRunProjects::GetProject(IRunProject* project) {
  // Null, or an IRunProject of another class, gives null here, and Activate then does nothing.
  auto* p = dynamic_cast<CRunProject*>(project);
  return p ? p->Project : nullptr;
}
