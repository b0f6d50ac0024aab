// The main window's side of the project index: filling it from the current project,
// opening, adding and renaming through it, and the add-file-mode question.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "controls/dialogs/dialogsupport.h"
#include "controls/indexes.h"
#include "controls/trees.h"
#include "core/paths.h"
#include "core/textforms.h"
#include "core/treelist.h"
#include "shell/addfilemode.h"
#include "shell/mainform.h"

using controls::CFolderIndex;
using controls::CQtFileDialog;
using controls::naAcceptDrop;
using controls::naAddFiles;
using controls::naAddFolder;
using controls::naDelete;
using controls::naDragOut;
using controls::naFolder;
using controls::naReadOnly;
using controls::naRename;
using core::CStrings;
using core::CTreeList;
using core::FileAttrToString;
using core::OpenSaveFile;
using core::SafeMethod;
using core::StringToFileAttr;
using core::StringToIndexFile;

namespace {

// Sets a flag for the length of a scope and puts back what it was.
class CFlagScope {
 public:
  // The old value is kept rather than taken to be false, so if two scopes on one flag nest, the
  // end of the inner one leaves the flag true for the outer one.
  explicit CFlagScope(bool& flag) : Flag(flag), Saved(flag) { flag = true; }
  ~CFlagScope() { Flag = Saved; }
  // A copy would put the flag back a second time, at the end of its own life, over whatever was
  // set in between.
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  // A reference, so the flag must outlive the scope object.
  bool& Flag;
  bool Saved;
};

// What a user may do in the sources folder of the project index: add files and folders
// and drop files there. Older desktops stored the folder without these rights.
constexpr int SourcesRights = naFolder | naAcceptDrop | naAddFolder | naAddFiles;
// Folders made in the index: renamed, deleted, moved, holding files and folders.
constexpr uint32_t UserFolderAttrs =
    naFolder | naRename | naDelete | naDragOut | naAcceptDrop | naAddFolder | naAddFiles;

// Works on the lines of a tree: each is split into attributes, level and the rest, and the rest
// gives the file name to compare. Only the first top-level line with the name of the sources
// folder counts; without one the lines stay as they are.
void GrantSourcesRights(CStrings& lines, const std::string& sources) {
  for (int i = 0; i < lines.Count(); ++i) {
    int attributes = 0, level = 0;
    const std::string rest = StringToFileAttr(lines[i], attributes, level);
    std::string file;
    // The level is part of the test, so a nested entry of the same name gets no extra rights.
    if (level != 0 || StringToIndexFile(rest, file) != sources) continue;
    // Compared with the whole mask, because one missing right is enough to need the rewrite. The
    // rights are added with OR, so the other attributes of the line survive.
    if ((attributes & SourcesRights) != SourcesRights)
      lines.Put(i, FileAttrToString(rest, attributes | SourcesRights, 0));
    return;
  }
}

}  // namespace

// A null list keeps the captions held so far, and the list itself passed back is not assigned onto
// itself; the menu gets its texts again in each case.
void TMainForm::SetProjectMenuCaptions(CStrings* v) {
  if (v && v != &ProjectMenuCaptions) ProjectMenuCaptions.Assign(*v);
  RetextProjectMenu();
}

// Does nothing while the index or its menu does not exist. Captions set that early are not lost:
// BindProjectIndex calls this again once it has asked for the menu.
void TMainForm::RetextProjectMenu() {
  auto* index = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProjectIndex") : nullptr;
  QMenu* popup = index ? index->Popup() : nullptr;
  if (!popup) return;
  // The entries with a caption of their own, in menu order; the others are separators or
  // belong to other trees.
  static const int entries[] = {0, 2, 4, 5, 7, 9};
  // The captions are numbered without gaps, the actions are not: caption 3 goes to action 5,
  // caption 5 to action 9. An action without a caption in the list keeps its present text.
  const QList<QAction*> items = popup->actions();
  for (int i = 0; i < int(std::size(entries)); ++i)
    if (entries[i] < items.size() && i < ProjectMenuCaptions.Count())
      items[entries[i]]->setText(QString::fromStdString(ProjectMenuCaptions[i]));
  // Hidden, not removed, so the positions of the actions stay valid for the next call.
  for (int hidden : {10, 11})
    if (hidden < items.size()) items[hidden]->setVisible(false);
}

// A set OnChange serves as the mark that the index is bound already, so further calls change
// nothing. The menu is requested before RetextProjectMenu, which needs it to exist.
void TMainForm::BindProjectIndex() {
  auto* index = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProjectIndex") : nullptr;
  if (!index || index->OnChange) return;
  index->DefFolderAttrs = UserFolderAttrs;
  index->DefFileAttrs = naDelete | naDragOut;
  index->SetDefaultPopup(true);
  index->OnOpenItem = [this](QObject* sender, const std::string& item, bool readOnly) {
    DoOpenItem(sender, QString::fromStdString(item), readOnly);
  };
  index->OnAddFiles = [this](QObject*, CStrings& files, bool& readOnly) { return DoAddFiles(files, readOnly); };
  index->OnChange = [this](CFolderIndex* sender) { DoChangeFile(sender); };
  RetextProjectMenu();
}

// Project to index: the tree is read into a local list, gets the missing rights there, and is then
// shown. IndexUpdate is up throughout, so a change the index reports meanwhile is turned away by
// DoChangeFile and not written back to the project.
void TMainForm::FillProjectIndex() {
  auto* index = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProjectIndex") : nullptr;
  if (!index) return;
  CFlagScope updating(IndexUpdate);
  CTreeList lines;
  Env.GetProjectTree(lines);
  GrantSourcesRights(lines, Env.ProjectSourcesName());
  index->SetIndex(&lines);
  // ActiveSource may have been recorded before the index could show it; here the selection catches
  // up.
  if (!ActiveSource.isEmpty()) index->SelectItem(ActiveSource.toStdString());
}

// The project gets the first chance to show the file. Only if it does not, and the file is an
// associated one, is a view opened with the current processor; the result then tells whether there
// is a view.
bool TMainForm::DoOpenSource(const std::string& file, bool readOnly) {
  if (Env.ProjectShowFile(file)) return true;
  if (!Env.IsAssociated(file)) return false;
  (void)readOnly;
  return OpenSourceView(Env.CurrentProcessor(), file) != nullptr;
}

// Answers true also when there is no index or an update is running, so the result does not tell
// that the file was added. The flag keeps the index's report of the new file from going back to
// the project.
bool TMainForm::DoProjectAddFile(const std::string& file, bool readOnly) {
  auto* index = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProjectIndex") : nullptr;
  if (!index || IndexUpdate) return true;
  CFlagScope updating(IndexUpdate);
  index->AddFile(Env.ProjectSourcesName(), file, readOnly ? naReadOnly | naDelete : naDelete);
  return true;
}

// On false the caller's list and flag are untouched, since both are written only after
// OpenSaveFile has succeeded.
bool TMainForm::DoAddFiles(CStrings& files, bool& readOnly) {
  if (!Env.CheckProcessors()) return false;
  // FileFilters is filled by DoTranslatorsChanged; while it is empty the dialog offers all files.
  CQtFileDialog dialog(CQtFileDialog::CKind::fdOpen, "", FileFilters.empty() ? std::string("All files|*") : FileFilters,
                       "", true);
  if (!OpenSaveFile(dialog, Context.App.StartPath)) return false;
  readOnly = false;
  files.Clear();
  for (const std::string& f : dialog.Files) files.Add(f);
  // Covers a dialog that gives its choice only as the single name and leaves the list empty.
  if (files.Count() == 0 && !dialog.FileName.empty()) files.Add(dialog.FileName);
  return true;
}

// Index to project, the opposite way to FillProjectIndex: the whole tree is handed over, not just
// the changed entry. Changes made while IndexUpdate is up come from this form's own updates and
// stop here.
void TMainForm::DoChangeFile(CFolderIndex* index) {
  if (IndexUpdate || !index || !Env.HasProject()) return;
  // The index shows the change already: the project's echo of it is not written back.
  CFlagScope updating(IndexUpdate);
  Env.SetProjectTree(*index->GetIndex());
}

void TMainForm::DoProjectTreeChanged(int fields) {
  auto* index = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProjectIndex") : nullptr;
  if (!index || IndexUpdate) return;
  // The full value is tested first because it contains bit 4 as well. So 7 refills the whole
  // index, 5 copies only the dependence branch, and 3 changes nothing here.
  if (fields == 7) {
    FillProjectIndex();
  } else if (fields & 4) {
    // Raised only in this branch: FillProjectIndex raises the flag itself.
    CFlagScope updating(IndexUpdate);
    CTreeList lines;
    Env.GetProjectTree(lines);
    index->CopyPath(Env.ProjectDependenceName(), lines);
  }
}

// The name is stored before the tests, so a source activated while the desktop is still loading is
// selected later by FillProjectIndex. An empty name clears the stored one but leaves the selection
// in the index alone.
void TMainForm::DoSelectSource(const std::string& file) {
  ActiveSource = QString::fromStdString(file);
  if (file.empty() || !DesktopLoaded) return;
  if (auto* index = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProjectIndex") : nullptr) index->SelectItem(file);
}

void TMainForm::DoTranslatorsChanged() {
  SourceFilters = Env.ProjectFilters(true);
  FileFilters = Env.ProjectFilters(false);
  SafeActions.Call(SafeMethod(this, &TMainForm::RebuildHelpIndex), nullptr, 0);
}

bool TMainForm::AskAddFileModeDialog(int& mode, bool& ask) { return AddFileModeExecute(mode, ask); }

// The Env handlers capture this form and must not be called after it is gone. The Qt connection
// has the form as its context object, so Qt drops it when the form is destroyed.
void TMainForm::BindProjectEvents() {
  Env.OnProjectAddFile = [this](const std::string& file, bool readOnly) { return DoProjectAddFile(file, readOnly); };
  Env.OnProjectTreeChanged = [this](int fields) { DoProjectTreeChanged(fields); };
  Env.OnTranslatorsChanged = [this] { DoTranslatorsChanged(); };
  // The source window that becomes active is the one the project index shows.
  QObject::connect(Area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    // Qt sends a null window when no subwindow is active; form and view then stay null and the
    // selection is kept.
    QWidget* form = sub ? sub->widget() : nullptr;
    QWidget* view = form ? form->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // The first direct child is only a starting value; a child of class CSrcView replaces it. The
    // test below is still needed for windows with no such child, where the starting value is some
    // other widget.
    for (QWidget* w : form ? form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*>())
      if (w->inherits("CSrcView")) view = w;
    if (view && view->inherits("CSrcView")) DoSelectSource(view->property("FileName").toString().toStdString());
  });
}
