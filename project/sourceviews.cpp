// The source views of a project: each view registers its callbacks, and the project saves,
// shows and marks through them without knowing any window.
#include <algorithm>

#include "core/stringsupport.h"
#include "project/manager.h"
#include "project/project.h"
#include "project/texts.h"

using core::CStringList;
using core::CStrings;

namespace {
// Views, messages and requests are matched by file name through this one test, so all lookups here
// agree on what counts as the same file.
bool SameFile(const std::string& a, const std::string& b) { return CStrings::SameIC(a, b); }
}  // namespace

// The new record goes to the front of the list, and OpenFile relies on that to find the view it
// has just opened. Records are held by pointer, so the returned address survives later insertions
// and reordering and is good until UnRegister erases the record.
CProject::CTextInfo* CProject::Register(CTextInfo info) {
  FTextInfos.insert(FTextInfos.begin(), std::make_unique<CTextInfo>(std::move(info)));
  CTextInfo* t = FTextInfos.front().get();
  if (t->TranslatorChanged) t->TranslatorChanged();
  if (FMessages) {
    // A view opened after messages have arrived catches up here: it gets its error marks and, if
    // the current message belongs to this file and processor, the selected position.
    if (FMessages->HasErrorsOrWarnings(t->FileName) && t->ShowMessages) t->ShowMessages(true);
    const CMessagesManager::CLine* line = FMessages->GetCurrentLine();
    if (line && SameFile(line->FileName, t->FileName) && line->ProcessorName == ProcessorName() && t->SelectMessage)
      t->SelectMessage(int(line->Line), line->Column);
  }
  return t;
}

// The view pointer serves only as a key; an unknown one is ignored.
void CProject::UnRegister(const void* view) {
  auto i = std::find_if(FTextInfos.begin(), FTextInfos.end(), [&](const auto& t) { return t->View == view; });
  if (i == FTextInfos.end()) return;
  // FCurrentView points into the list without owning the record, so it is cleared before the erase
  // would leave it dangling.
  if (FCurrentView == i->get()) FCurrentView = nullptr;
  FTextInfos.erase(i);
}

// With several views of one file, the one nearest the front wins, that is, the one most recently
// registered or found active.
CProject::CTextInfo* CProject::GetTextInfo(const std::string& file) {
  for (auto& t : FTextInfos)
    if (SameFile(t->FileName, file)) return t.get();
  return nullptr;
}

// Besides finding the active view this reorders the list, so a loop over FTextInfos must not call
// it. A view without an IsActive callback counts as inactive.
CProject::CTextInfo* CProject::GetActiveTextInfo() {
  auto i =
      std::find_if(FTextInfos.begin(), FTextInfos.end(), [](const auto& t) { return t->IsActive && t->IsActive(); });
  if (i == FTextInfos.end()) return nullptr;
  // Moves the active record to the front and keeps the order of the others: A, B, C with C active
  // becomes C, A, B.
  std::rotate(FTextInfos.begin(), i, i + 1);
  return FTextInfos.front().get();
}

// True means that an active view was found, even if it has no Save callback.
bool CProject::Save() {
  CTextInfo* t = GetActiveTextInfo();
  IProjectsShell* shell = FManager ? FManager->GetShell() : nullptr;
  if (!t) {
    if (shell) shell->Information("Нет активного окна", "Tarlin");
    return false;
  }
  if (shell) shell->SetStatus(Texts().Status(CProjectTexts::snSavingSource));
  if (t->Save) t->Save();
  if (shell) shell->SetPredStatus();
  return true;
}

void CProject::SaveAll() {
  // A save may make a view unregister (a failed view closes): walk a copy of the views.
  std::vector<const void*> views;
  for (auto& t : FTextInfos) views.push_back(t->View);
  for (const void* v : views) {
    // Each view is looked up again by its key, since an earlier save may have removed its record.
    auto i = std::find_if(FTextInfos.begin(), FTextInfos.end(), [&](const auto& t) { return t->View == v; });
    if (i != FTextInfos.end() && (*i)->Save) (*i)->Save();
  }
}

// Takes only views whose file is a source of this project; others stay open. The keys are
// collected first because closing changes the list.
void CProject::CloseSrcViews() {
  std::vector<const void*> views;
  for (auto& t : FTextInfos)
    if (GetSource(t->FileName)) views.push_back(t->View);
  for (const void* v : views) {
    auto i = std::find_if(FTextInfos.begin(), FTextInfos.end(), [&](const auto& t) { return t->View == v; });
    if (i == FTextInfos.end()) continue;
    CTextInfo* t = i->get();
    if (t->Save) t->Save();
    // A view with a Close callback is left to unregister itself; without one the record is dropped
    // here.
    if (t->Close)
      t->Close();
    else
      UnRegister(v);
  }
}

// The manager's call returns no record, so the result is read from the front of the list, where
// Register puts a new view. If another file stands there, the answer is null although the manager
// reported success.
CProject::CTextInfo* CProject::OpenFile(const std::string& file) {
  if (!IsAssociated(file) || !FManager || !FManager->OpenFile(ProcessorName(), file)) return nullptr;
  if (!FTextInfos.empty() && SameFile(FTextInfos.front()->FileName, file)) return FTextInfos.front().get();
  return nullptr;
}

CProject::CTextInfo* CProject::OpenFileIfNeed(const std::string& file) {
  if (CTextInfo* t = GetTextInfo(file)) {
    if (t->Show) t->Show();
    return t;
  }
  return OpenFile(file);
}

// Unlike OpenFileIfNeed this never opens a file: without a registered view the result is null.
CProject::CTextInfo* CProject::ShowFile(const std::string& file) {
  CTextInfo* active = GetActiveTextInfo();
  if (active && SameFile(active->FileName, file)) return active;  // already the active window
  CTextInfo* t = GetTextInfo(file);
  if (t && t->Show) t->Show();
  return t;
}

// Only remembers the view, without bringing an existing one forward; ShowCurrent does that later.
bool CProject::OpenCurrentIfNeed(const std::string& file) {
  FCurrentView = GetTextInfo(file);
  if (!FCurrentView) FCurrentView = OpenFile(file);
  return FCurrentView != nullptr;
}

void CProject::ShowCurrent() {
  if (!FCurrentView) return;
  const bool front = !FTextInfos.empty() && FTextInfos.front().get() == FCurrentView;
  const bool active = FCurrentView->IsActive && FCurrentView->IsActive();
  if (front && active) return;
  if (FCurrentView->Show) FCurrentView->Show();
  FCurrentView = nullptr;
}

// The pane of the active source view, or without one the debugger's separate window.
void CProject::ShowDisAsm(bool show) {
  if (Control().BatchMode) return;
  IProjectsShell* shell = FManager ? FManager->GetShell() : nullptr;
  if (!show) {
    // Hiding goes to every view and to the shell, because the pane may have been opened while
    // another view was active.
    for (auto& t : FTextInfos)
      if (t->ShowDisAsm) t->ShowDisAsm(false);
    if (shell) shell->ShowDisAsm(false);
    return;
  }
  if (CTextInfo* t = GetActiveTextInfo(); t && t->ShowDisAsm)
    t->ShowDisAsm(true);
  else if (shell)
    shell->ShowDisAsm(true);
}

// True when a view of the current message's file was chosen to be brought forward; marking alone
// does not count.
bool CProject::ShowMessagesForFile() {
  if (!FMessages) return false;
  const CMessagesManager::CLine* line = FMessages->GetCurrentLine();
  if (!line) return false;
  bool shown = false;
  for (auto& t : FTextInfos) {
    if (!SameFile(t->FileName, line->FileName) || line->ProcessorName != ProcessorName()) continue;
    // Only the first matching view comes forward. While FMakeStarted is set, just an error does
    // this: a warning is then marked and selected in the view, but the result stays false.
    if (!shown && (!FMakeStarted || line->Template == mtError)) {
      if (t->Show) t->Show();
      shown = true;
    }
    if (line->Template == mtError || line->Template == mtWarning) {
      if (t->ShowMessages) t->ShowMessages(true);
      if (t->SelectMessage) t->SelectMessage(int(line->Line), line->Column);
    }
  }
  return shown;
}

void CProject::Deselect() {
  for (auto& t : FTextInfos)
    if (t->SelectMessage) t->SelectMessage(0, 0);
}

bool CProject::ShowMessages(bool show) {
  // Hiding always succeeds; showing succeeds only if some view that can show messages has errors
  // or warnings.
  bool any = !show;
  for (auto& t : FTextInfos) {
    if (!t->ShowMessages) continue;
    if (!show) {
      t->ShowMessages(false);
    } else if (FMessages && FMessages->HasErrorsOrWarnings(t->FileName)) {
      t->ShowMessages(true);
      any = true;
    }
  }
  return any;
}

// The dialog edits a copy, so Cancel leaves the project untouched.
bool CProject::Options() {
  IProjectsShell* shell = FManager ? FManager->GetShell() : nullptr;
  if (!shell) return false;
  CProjectOptionsData d;
  d.OutputName = FName;
  d.ReadOnly = ReadOnly;
  // This flag belongs to the manager, not the project, so a change here reaches beyond this
  // project.
  d.Backup = FManager->BackupSource;
  d.RunBeforeBuild = RunBeforeBuild;
  d.BeforeBuild = BeforeBuild.ToVector();
  d.RunAfterBuild = RunAfterBuild;
  d.AfterBuild = AfterBuild.ToVector();
  d.PickerDescriptions = FManager->ParamsList;
  d.PickerNames = FManager->ParamsCmds();
  d.IncludeDir = Translators.IncludeDir;
  d.Translators = Translators.ToVector();
  if (!shell->ProjectOptionsExecute(d)) return false;
  SetName(d.OutputName);
  ReadOnly = d.ReadOnly;
  FManager->BackupSource = d.Backup;
  RunBeforeBuild = d.RunBeforeBuild;
  BeforeBuild.Clear();
  BeforeBuild.AddStrings(d.BeforeBuild);
  RunAfterBuild = d.RunAfterBuild;
  AfterBuild.Clear();
  AfterBuild.AddStrings(d.AfterBuild);
  CStringList lines;
  lines.AddStrings(d.Translators);
  // Assigned only on a real difference, so that OK on an unchanged list keeps the existing
  // records.
  if (!lines.Equals(Translators)) Translators.Assign(lines);  // rebuilds the translator records
  // Runs after every OK, even when no field was changed.
  ForceBuild();
  return true;
}
