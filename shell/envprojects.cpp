// The projects side of the engine: the projects manager, the messages list and the shell
// services the projects ask for.
#include "shell/envsides.h"

#include <QApplication>

#include "controls/dialogs/commondialogs.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "debugger/projectsbridge.h"
#include "gui/messageboxes.h"
#include "project/dialogs/projectdialogs.h"
#include "project/manager.h"
#include "project/messages.h"
#include "project/project.h"
#include "project/texts.h"

using controls::SelectStringExecute;
using core::ChangeExt;
using core::FormatText;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::GetExt;
using core::UpperCase;

using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::ShowMessageBox;

namespace {

// Carries what the projects ask of the shell over to the environment and its optional handlers. It
// keeps only a reference, so the environment must outlive it.
class CProjectsShell final : public IProjectsShell {
 public:
  explicit CProjectsShell(CEnvironment& env) : Env(env) {}
  bool CheckProcessors() override { return Env.CheckProcessors(); }
  void ResetDebugger() override { Env.DebugCommand("ResetIfNeed"); }
  void SetStatus(const std::string& text) override {
    Pred = Current;
    Current = text;
    if (Env.OnStatus) Env.OnStatus(text);
  }
  void SetPredStatus() override { SetStatus(Pred); }
  void SetReadyStatus() override { Env.DebugCommand("ReadyStatus"); }
  // With no handler set the question counts as declined, so an engine without a window answers
  // false.
  bool Confirmation(const std::string& text) override { return Env.OnConfirm ? Env.OnConfirm(text) : false; }
  void ProcessMessages() override {
    if (Env.OnProcessMessages) Env.OnProcessMessages();
  }
  bool SelectString(const std::string& caption, const CTextList& items, int& index) override {
    return SelectStringExecute(caption, items, index, false);
  }
  bool ExportHEXExecute(std::string& file, CTextList& ranges, bool& exportNow) override {
    // The leading :: picks the free function. Without it the name would find this method and call
    // itself without end. ProjectOptionsExecute below needs it for the same reason.
    return ::ExportHEXExecute(file, ranges, exportNow);
  }
  bool ProjectOptionsExecute(CProjectOptionsData& data) override { return ::ProjectOptionsExecute(data); }
  void ShowDisAsm(bool show) override { Env.ShowDisAsm(show); }
  void Information(const std::string& text, const std::string& caption) override {
    ShowMessageBox(QApplication::activeWindow(), text, caption, CBoxIcon::biInformation, CBoxButtons::bbOk);
  }

  CEnvironment& Env;
  std::string Current, Pred;
};

}  // namespace

// Owns the objects of the projects side and ties their events to the environment's handlers. The
// lambdas capture env by reference, so the side must be destroyed before the environment's
// handlers are gone. Handlers are looked up at the time of the event, so they may be set or
// replaced after construction.
struct CEnvironment::CProjectsSide {
  explicit CProjectsSide(CEnvironment& env) : Shell(env), Projects(env.App, &Shell) {
    Projects.SetMessagesManager(&MessagesList);
    // Testing is read at each request, so a change made after construction takes effect at once.
    MessagesList.GetBatchMode = [&env] { return env.Testing; };
    // The projects show the current line in their source views; the window hears of it after.
    MessagesList.OnCurrentChanged = [&env, projects = MessagesList.OnCurrentChanged](CMessagesManager& m) {
      // The handler found in OnCurrentChanged was copied into the capture before this lambda took
      // its place. Calling it here keeps the projects informed; a plain assignment would have cut
      // them off.
      if (projects) projects(m);
      const CMessagesManager::CLine* line = m.GetCurrentLine();
      // A line without a file name, such as the warning made by ReportIfNotAdded, leaves the
      // window where it is.
      if (line && !line->FileName.empty() && env.OnGoToFileLine) env.OnGoToFileLine(line->FileName, int(line->Line));
    };
    MessagesList.OnShowMessages = [&env](CMessagesManager&, bool show) {
      if (env.OnShowMessages) env.OnShowMessages(show);
    };
    // Without a handler the answer is false: nobody has opened the messages.
    MessagesList.OnOpenMessages = [&env](CMessagesManager&) { return env.OnOpenMessages && env.OnOpenMessages(); };
    RunProjects.OnGoToFileLine = [&env](CProject&, const std::string& file, int line) {
      if (env.OnGoToFileLine) env.OnGoToFileLine(file, line);
    };
    // The project index and the file dialogs follow the current project.
    Projects.OnAddFile = [&env](CProject&, const std::string& file, bool readOnly) {
      // Here a missing handler means consent, the reverse of Confirmation: the file is refused
      // only when a handler is set and returns false.
      return !env.OnProjectAddFile || env.OnProjectAddFile(file, readOnly);
    };
    Projects.OnTreeChanged = [&env](CProject&, int fields) {
      if (env.OnProjectTreeChanged) env.OnProjectTreeChanged(fields);
    };
    Projects.OnTranslatorsChanged = [&env](CProject&) {
      if (env.OnTranslatorsChanged) env.OnTranslatorsChanged();
    };
  }
  // The order of these members matters. Projects is given the address of Shell, and the two run
  // objects are built on MessagesList and Projects, so each stands after what it uses. Destruction
  // runs the other way and takes the users down first.
  CProjectsShell Shell;
  CMessagesManager MessagesList;
  CProjectsManager Projects;
  CRunMessages RunMessages{MessagesList};
  CRunProjects RunProjects{Projects};

  // Null when no project is current, so callers test the result before using it.
  CProject* Current() const { return Projects.GetCurrent(); }
};

// The caller takes over the new object and releases it through CProjectsDeleter.
CEnvironment::CProjectsSide* MakeProjectsSide(CEnvironment& env) { return new CEnvironment::CProjectsSide(env); }
// The delete has to stand in this unit, where CProjectsSide is a complete type. Units that see
// only the forward declaration could not run its destructor.
void CEnvironment::CProjectsDeleter::operator()(CProjectsSide* side) const { delete side; }
// This and RunProjectsControlOf return the same object, here as the interface and there as the
// concrete class. The references last as long as the side does.
IRunProjects& RunProjectsOf(CEnvironment::CProjectsSide& side) { return side.RunProjects; }
IRunMessages& RunMessagesOf(CEnvironment::CProjectsSide& side) { return side.RunMessages; }
CProjectsManager& ProjectsManagerOf(CEnvironment::CProjectsSide& side) { return side.Projects; }
CRunProjects& RunProjectsControlOf(CEnvironment::CProjectsSide& side) { return side.RunProjects; }

void AddMainMessage(CEnvironment::CProjectsSide& side, const std::string& source, const std::string& file,
                    const std::string& text, unsigned char kind) {
  side.MessagesList.AddMain(source, file, text, kind);
}

// An empty table or name in env means not supplied, and the text already in use stays. For
// example, an env with only StatusName filled changes that one caption.
void ApplyProjectTables(CEnvironment::CProjectsSide& side, const CEnvironment& env) {
  CProjectTexts& t = side.Projects.Texts();
  if (!env.ProjectMessages.empty()) t.ProjectMessages = env.ProjectMessages;
  if (!env.ApplicationMessages.empty()) t.ApplicationMessages = env.ApplicationMessages;
  if (!env.StatusName.empty()) t.StatusName = env.StatusName;
  if (!env.PlatformsName.empty()) t.PlatformsName = env.PlatformsName;  // the platform choice's caption
  // The folder names of a project tree stay as the desktop stored them: a desktop written
  // in one language opens with its sources in another.
}

CMessagesManager& CEnvironment::Messages() { return P->MessagesList; }
bool CEnvironment::Make() { return P->Projects.Make(); }
bool CEnvironment::Build() { return P->Projects.Build(); }
bool CEnvironment::Clean() { return P->Projects.Clean(); }
bool CEnvironment::Save() { return P->Projects.Save(); }
// Unlike Save, the answer is a constant and carries no result from the manager.
bool CEnvironment::SaveAll() {
  P->Projects.SaveAll();
  return true;
}
bool CEnvironment::CheckOnlyCurrent() const { return P->Projects.CheckOnlyCurrent; }
void CEnvironment::SetCheckOnlyCurrent(bool value) { P->Projects.CheckOnlyCurrent = value; }
void CEnvironment::ApplicationActivated() { P->Projects.ApplicationActivated(); }
bool CEnvironment::HasProject() { return P->Current() != nullptr; }

void CEnvironment::SetPlatform(const std::string& name) {
  if (CProject* p = P->Current()) p->LoadPlatform(name);
}
std::string CEnvironment::Platform() { return P->Current() ? P->Current()->GetPlatform() : std::string(); }

namespace {
// The case of the extension does not matter: "out.Hex" gives "HEX" and counts as a program,
// "main.c" gives "C" and does not.
bool IsProgram(const std::string& file) {
  const std::string ext = UpperCase(GetExt(file));
  return ext == "ESI" || ext == "HEX";
}

// A source the project did not take is reported: a project without tools is told where to
// choose its platform, another one that no translator reads the file. A program file is
// the project's output, no source.
bool ReportIfNotAdded(CEnvironment::CProjectsSide& side, CProject& p, const std::string& file, bool added) {
  // A refused program file returns false here without a message; only a refused source goes on to
  // the warning.
  if (added || IsProgram(file)) return added;
  const CProjectTexts& t = side.Projects.Texts();
  const std::string processor = side.Shell.Env.CurrentProcessor();
  // The line names no file: a file with messages counts as one the project refers to, and
  // would not be offered to the project again.
  side.MessagesList.DoAdd(processor, mtWarning,
                          p.HasNoTools() ? FormatText(t.ProjectMessage(CProjectTexts::pmNoPlatform), {processor})
                                         : FormatText(t.ProjectMessage(CProjectTexts::pmNoTranslator), {file}));
  side.MessagesList.SelectLast();
  side.MessagesList.ShowWindow();
  return false;
}
}  // namespace

void CEnvironment::SetProject(const std::string& file) {
  CProject* p = P->Current();
  if (!p) return;
  // The project is emptied before it is named and filled, so nothing of the former one mixes with
  // the new. For "main.c" the name becomes "main.esi" and main.c is then added; for "main.hex" the
  // name is main.hex itself.
  p->Empty();
  // A program file names the project itself; a source names the program it becomes.
  p->SetName(IsProgram(file) ? file : ChangeExt(file, "esi"));
  // The result is dropped: a refused source leaves the project empty under its new name, with the
  // warning in the messages list.
  ReportIfNotAdded(*P, *p, file, p->AddFile(file, false));
}

bool CEnvironment::IsRefered(const std::string& file) {
  CProject* p = P->Current();
  return p && p->IsRefered(file);
}

void CEnvironment::SetProjectName(const std::string& name) {
  if (CProject* p = P->Current()) p->SetName(name);
}
std::string CEnvironment::ProjectName() { return P->Current() ? P->Current()->GetName() : std::string(); }

bool CEnvironment::AddProjectFile(const std::string& file) {
  CProject* p = P->Current();
  // False means either no current project or a refused file. The first case adds no message, since
  // && stops before the file is offered.
  return p && ReportIfNotAdded(*P, *p, file, p->AddFile(file, false));
}

std::vector<std::string> CEnvironment::ProjectSources() {
  std::vector<std::string> files;
  if (CProject* p = P->Current())
    for (int i = 0; i < p->Files.Count(); ++i) files.push_back(p->Files[i]);
  return files;
}

std::vector<std::string> CEnvironment::ProjectFilesList() {
  CStringList list;
  if (CProject* p = P->Current()) p->GetFilesList(list);
  return list.ToVector();
}

// Replaces the sources but keeps the project's name and platform. Files the project refuses are
// passed over without a message, unlike in AddProjectFile.
void CEnvironment::SetProjectSources(const std::vector<std::string>& files) {
  CProject* p = P->Current();
  if (!p) return;
  // Name and platform are copied out before Empty, because they are put back from these copies
  // afterwards.
  const std::string name = p->GetName();
  const std::string platform = p->GetPlatform();
  p->Empty();
  // The platform comes before the files, since a project without tools has no translator to take
  // them.
  if (!platform.empty()) p->LoadPlatform(platform);
  for (const std::string& f : files)
    if (!f.empty()) p->AddFile(f, false);
  if (!name.empty()) p->SetName(name);
}

void CEnvironment::GetProjectTree(CStrings& lines) {
  // Cleared first, so that without a project the caller gets an empty list and not its old lines.
  lines.Clear();
  if (CProject* p = P->Current()) lines.Assign(p->Tree);
}
void CEnvironment::SetProjectTree(const CStrings& lines) {
  if (CProject* p = P->Current()) p->SetTree(lines);
}

bool CEnvironment::IsBelong(const std::string& file) {
  CProject* p = P->Current();
  return p && p->IsBelong(file);
}

bool CEnvironment::IsAssociated(const std::string& file) {
  CProject* p = P->Current();
  return p && p->IsAssociated(file);
}

bool CEnvironment::ProjectShowFile(const std::string& file) { return P->Projects.ShowFile(file); }
std::string CEnvironment::ProjectSourcesName() { return P->Projects.Texts().SourcesName; }
std::string CEnvironment::ProjectDependenceName() { return P->Projects.Texts().DependenceName; }
std::string CEnvironment::ProjectFilters(bool sourcesOnly) {
  CProject* p = P->Current();
  return !p ? std::string() : sourcesOnly ? p->GetSourceFilters() : p->GetFileFilters();
}

void CEnvironment::ProjectHelpIndexes(CStrings& list) {
  if (CProject* p = P->Current()) p->GetHelpIndexes(list);
}

// Both calls fill one list, the project's indexes first and the devices' after them, so the second
// must add to the list and not start it anew.
void CEnvironment::GetHelpIndexes(CStrings& list) {
  ProjectHelpIndexes(list);
  DeviceHelpIndexes(list);
}

int TesterMessageCount(CEnvironment::CProjectsSide& side) { return side.MessagesList.GetCount(); }
int TesterErrorCount(CEnvironment::CProjectsSide& side) { return side.MessagesList.GetCountErrors(); }
bool TesterMessage(CEnvironment::CProjectsSide& side, int index, CTesterMessage& message) {
  // Valid positions run from 0 to the count less one: with 3 messages, 0 to 2. When the answer is
  // false, message keeps its former contents.
  if (index < 0 || index >= side.MessagesList.GetCount()) return false;
  const CMessagesManager::CLine* line = side.MessagesList.GetLine(index);
  if (!line) return false;
  message.Text = line->Text;
  message.File = line->FileName;
  message.Line = int(line->Line);
  return true;
}
// Sets the flag of the projects' control only. The messages list takes its batch mode from the
// environment's Testing, which this does not touch.
void SetTesterBatchMode(CEnvironment::CProjectsSide& side, bool on) { side.Projects.Control().BatchMode = on; }
// Reading does not reset the flag. Clear it with ClearTesterTimedOut before a run whose own
// time-out is to be told from an earlier one.
bool TesterTimedOut(CEnvironment::CProjectsSide& side) { return side.Projects.Control().TranslatorTimedOut; }
void ClearTesterTimedOut(CEnvironment::CProjectsSide& side) { side.Projects.Control().TranslatorTimedOut = false; }
void SetTesterTranslatorTimeout(CEnvironment::CProjectsSide& side, int milliseconds) {
  side.Projects.Control().TranslatorTimeout = milliseconds;
}
// Empty when there is no current project or when it has no translator for the mask.
std::string TesterTranslatorCmd(CEnvironment::CProjectsSide& side, const std::string& mask) {
  const CTranslatorInfo* t = side.Current() ? side.Current()->GetTranslator(mask) : nullptr;
  return t ? t->Translator : std::string();
}
// Reuses the current project object. Unlike SetProjectSources, it does not load the platform again
// after Empty.
void TesterNewProject(CEnvironment::CProjectsSide& side, const std::string& name) {
  if (CProject* p = side.Current()) {
    p->Empty();
    p->SetName(name);
  }
}
void TesterAddProjectFile(CEnvironment::CProjectsSide& side, const std::string& file) {
  // The result is dropped, so a refused file leaves no warning in the messages list.
  if (CProject* p = side.Current()) p->AddFile(file, true);
}
