/*
 * Runs commands over a list of owned projects and passes their notifications on to the handlers of
 * the desktop. A make is bracketed: MakeAll or CheckProjects clears FMakeInProgress, the first
 * BeginMakeIfNeed opens the make and sets the flag, and EndMakeIfNeed reports and clears it. The
 * shell, the messages manager and the handlers are optional, so their uses are guarded.
 * Notifications about the tree, the translators and added files get through for the current
 * project only.
 */
#include "project/manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using core::CTextList;
using core::FormatText;

CTextList CommandNames();

CProjectsManager::CProjectsManager(core::CAppContext& app, IProjectsShell* shell)
    : FApp(app), FShell(shell), FParamsCmds(CommandNames()) {
  TickCount = [] {
    return int64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
  // While a translator runs the user interface stays alive (and can ask to stop it).
  FControl.OnIdle = [this] {
    if (FShell) FShell->ProcessMessages();
  };
}

CProjectsManager::~CProjectsManager() {
  // The handlers installed in the messages manager capture this, so they are taken out before the
  // projects go.
  SetMessagesManager(nullptr);
  for (CProject* p : FProjects) delete p;
}

void CProjectsManager::SetMessagesManager(CMessagesManager* messages) {
  if (FMessages) {
    FMessages->OnCurrentChanging = nullptr;
    FMessages->OnCurrentChanged = nullptr;
    FMessages->GetBatchMode = nullptr;
  }
  FMessages = messages;
  if (!FMessages) return;
  FMessages->SetTexts(&FTexts);
  // The mode is read at each call, so a later change of BatchMode takes effect without hooking up
  // again.
  FMessages->GetBatchMode = [this] { return FControl.BatchMode; };
  FMessages->OnCurrentChanging = [this](CMessagesManager&) {
    for (CProject* p : FProjects) p->Deselect();
  };
  FMessages->OnCurrentChanged = [this](CMessagesManager& m) { CurrentChanged(m); };
}

// The views of the current line's file mark it; an error line whose file has no view opens
// it for its processor (not during a make), and the view marks it as it registers.
void CProjectsManager::CurrentChanged(CMessagesManager& m) {
  const CMessagesManager::CLine* line = m.GetCurrentLine();
  if (!line) return;
  bool shown = false;
  // The call stands before "|| shown" because the other order would skip the remaining projects
  // once one had shown the line.
  for (CProject* p : FProjects) shown = p->ShowMessagesForFile() || shown;
  if (shown || FControl.BatchMode || FMakeInProgress) return;
  if (line->Template == mtError && !line->FileName.empty()) OpenFile(line->ProcessorName, line->FileName);
}

CProject* CProjectsManager::Create() {
  CProject* p = new CProject(FApp, this);
  FProjects.insert(FProjects.begin(), p);
  return p;
}

// A project that is not in the list is ignored. The list entry and FCurrent are dropped before the
// delete, so nothing that runs during destruction can reach the project through the manager.
void CProjectsManager::Destroy(CProject* project) {
  auto it = std::find(FProjects.begin(), FProjects.end(), project);
  if (it == FProjects.end()) return;
  FProjects.erase(it);
  if (FCurrent == project) FCurrent = nullptr;
  delete project;
}

void CProjectsManager::Activate(CProject* project) {
  // FCurrent is set first because TranslatorsChanged drops notifications of a project that is not
  // current.
  FCurrent = project;
  if (project) TranslatorsChanged(*project);
}

bool CProjectsManager::MakeAll(CMakeMode mode) {
  if (FShell && !FShell->CheckProcessors()) return false;
  // If no project reaches BeginMakeIfNeed, the flag stays false and EndMakeIfNeed returns ok
  // without any summary.
  FMakeInProgress = false;
  FControl.StopRequested = false;
  bool ok = true;
  for (CProject* p : FProjects)
    if (!p->Make(mode)) {
      ok = false;
      break;
    }
  return EndMakeIfNeed(ok);
}

bool CProjectsManager::Make() { return MakeAll(mmMake); }
bool CProjectsManager::Build() { return MakeAll(mmBuild); }

// A project whose host has a program loaded is made in mmCheck mode, which makes BeginMakeIfNeed
// ask before rebuilding; the others are simply made. No projects, or CheckOnlyCurrent without a
// current project, counts as success.
bool CProjectsManager::CheckProjects() {
  if (FProjects.empty()) return true;
  FMakeInProgress = false;
  FControl.StopRequested = false;
  bool ok = true;
  auto check = [&](CProject* p) {
    const bool loaded = p->GetHost() && p->GetHost()->IsProgramLoaded();
    return p->Make(loaded ? mmCheck : mmMake);
  };
  if (CheckOnlyCurrent) {
    if (FCurrent) ok = check(FCurrent);
  } else {
    for (CProject* p : FProjects)
      if (!check(p)) {
        ok = false;
        break;
      }
  }
  return EndMakeIfNeed(ok);
}

bool CProjectsManager::Clean() {
  if (FShell && !FShell->CheckProcessors()) return false;
  for (CProject* p : FProjects) p->Clean();
  return true;
}

// The outer block runs once per make, for the first project that gets here; the rest runs for each
// project. False means the user refused the rebuild.
bool CProjectsManager::BeginMakeIfNeed(CProject& project) {
  if (!FMakeInProgress) {
    if (project.GetMakeMode() == mmCheck) {
      // A refusal is remembered: further checks fail without asking again until a make really
      // opens and resets the flag below.
      if (FRebuildRefused) return false;
      if (FShell && !FShell->Confirmation(FTexts.ApplicationMessage(CProjectTexts::amRebuildLoaded))) {
        FRebuildRefused = true;
        return false;
      }
    }
    if (FShell) FShell->ResetDebugger();
    FMakeInProgress = true;
    if (FMessages) FMessages->ShowWindow();
    if (FShell) FShell->ProcessMessages();
    FRebuildRefused = false;
    if (FMessages) FMessages->Clear();
    if (FShell) FShell->SetStatus(FTexts.Status(project.GetMakeMode() == mmBuild ? CProjectTexts::snBuilding : CProjectTexts::snMaking));
    // The clock starts after the confirmation, so the time the user takes to answer is not
    // counted.
    FStartTick = TickCount();
  }
  const std::string processor = project.GetHost() ? project.GetHost()->GetProcessorName() : std::string();
  if (project.GetName().empty()) {
    // The name is assigned before the entry below is added, since that entry shows it.
    project.AssignDefaultName();
    if (FMessages) {
      FMessages->DoAdd(mtWarning, FormatText(FTexts.ProjectMessage(CProjectTexts::pmDefaultName), {project.GetName()}));
      FMessages->Apply();
    }
  }
  if (FMessages) {
    const int entry = project.GetMakeMode() == mmBuild ? CProjectTexts::pmBuild : CProjectTexts::pmMake;
    FMessages->DoAdd(processor, project.GetName(), FormatText(FTexts.ProjectMessage(entry), {project.GetName()}));
    FMessages->Apply();
  }
  return true;
}

// FMakeInProgress stays set until the end, so when Apply makes an error line current,
// CurrentChanged does not open its file.
bool CProjectsManager::EndMakeIfNeed(bool ok) {
  if (!FMakeInProgress) return ok;
  if (FMessages) {
    if (FMessages->GetCountErrors() || FMessages->GetCountWarnings()) {
      FMessages->DoAdd(
          FormatText(FTexts.ProjectMessage(CProjectTexts::pmCounts),
                     {std::to_string(FMessages->GetCountErrors()), std::to_string(FMessages->GetCountWarnings())}));
      FMessages->Apply();
    }
    if (ok) {
      char seconds[32];
      // Milliseconds become seconds with at most six significant digits: 1250 gives "1.25".
      std::snprintf(seconds, sizeof seconds, "%g", double(TickCount() - FStartTick) * 0.001);
      FMessages->DoAdd(FormatText(FTexts.ProjectMessage(CProjectTexts::pmElapsed), {seconds}));
      FMessages->Apply();
      FMessages->Show(false);
    } else if (FMessages->GetCountErrors() && !FControl.BatchMode) {
      // The errors are what the user looks at next: their window comes to the front.
      FMessages->ShowMessages(true);
    }
  }
  if (FShell) FShell->SetReadyStatus();
  FMakeInProgress = false;
  return ok;
}

void CProjectsManager::PlatformsChanged() {
  for (CProject* p : FProjects) p->PlatformsChanged();
}

void CProjectsManager::ApplicationActivated() {
  for (CProject* p : FProjects) p->Activated();
}

void CProjectsManager::AfterLanguageChanged(const CTextList& newEmptyProject) {
  // This must be a copy made before the assignment, because the projects are given the old text
  // after FTexts already holds the new one.
  const CTextList old = FTexts.EmptyProject;
  FTexts.EmptyProject = newEmptyProject;
  for (CProject* p : FProjects) p->AfterLanguageChanged(old);
}

void CProjectsManager::TreeChanged(CProject& project, int flds) {
  if (&project == FCurrent && OnTreeChanged) OnTreeChanged(project, flds);
}

void CProjectsManager::TranslatorsChanged(CProject& project) {
  if (&project == FCurrent && OnTranslatorsChanged) OnTranslatorsChanged(project);
}

// True without asking when the project is not current or no handler is set; otherwise the handler
// decides.
bool CProjectsManager::AddFile(CProject& project, const std::string& name, bool isRO) {
  if (&project != FCurrent || !OnAddFile) return true;
  return OnAddFile(project, name, isRO);
}

bool CProjectsManager::OpenFile(const std::string& processor, const std::string& name) {
  if (processor.empty() || name.empty() || !OnOpenFile) return false;
  return OnOpenFile(processor, name);
}

bool CProjectsManager::Save() {
  if (FShell && !FShell->CheckProcessors()) return false;
  // Stops at the first project that reports a save, in list order, so the newest project is asked
  // first.
  for (CProject* p : FProjects)
    if (p->Save()) return true;
  return false;
}

void CProjectsManager::SaveAll() {
  if (FShell && !FShell->CheckProcessors()) return;
  if (FShell) FShell->SetStatus(FTexts.Status(CProjectTexts::snSaving));
  for (CProject* p : FProjects) p->SaveAll();
  if (FShell) FShell->SetPredStatus();
}

bool CProjectsManager::ShowFile(const std::string& name) {
  for (CProject* p : FProjects)
    if (p->ShowFile(name)) return true;
  return false;
}
