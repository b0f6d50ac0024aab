// The desktop selection at start-up: a desktop of the start folder, another file or the
// default one, the language, and restoring, copying or deleting desktops.
#include <QKeyEvent>
#include <QScrollBar>

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "controls/dialogs/dialogforms.h"
#include "controls/flatinit.h"
#include "controls/forms.h"
#include "core/textforms.h"
#include "gui/messageboxes.h"
#include "platform/runfiles.h"

using core::BeginRelativeOperation;
using core::ChangeExt;
using core::CreateTempFile;
using core::CStrings;
using core::CTextList;
using core::EndRelativeOperation;
using core::faArchive;
using core::faNormal;
using core::faReadOnly;
using core::FormatText;
using core::GetAbsolutePath;
using core::GetFileName;
using core::GetFilePath;
using core::GetName;
using core::IsFileExists;
using core::MakeFileList;
using core::MoveFileA;
using core::OpenSaveFile;

namespace controls {

using gui::CBoxAnswer;
using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::JobMode;
using gui::ShowMessageBox;

// ---- Model ----

void CSelectDesktopModel::Fill(const std::string& folder, const std::string& ext) {
  // Folder and extension are kept because Restore and Copy read the folder again through this
  // method. The entries are sorted without regard to case, and the rows of the form's list follow
  // this order.
  Folder = folder;
  Ext = ext;
  MakeFileList(Entries, GetAbsolutePath(folder, "*." + ext), false, false, faReadOnly | faArchive | faNormal, 0);
  std::sort(Entries.begin(), Entries.end(),
            [](const std::string& a, const std::string& b) { return CStrings::CompareIC(a, b) < 0; });
}

// Finds the row of the given file by its bare name, ignoring case and folder. Without a match the
// first row is taken, or -1 if there are no entries.
int CSelectDesktopModel::InitialRow(const std::string& file) const {
  const std::string name = GetName(GetFileName(file));
  for (size_t i = 0; i < Entries.size(); ++i)
    if (CStrings::SameIC(Entries[i], name)) return int(i);
  return Entries.empty() ? -1 : 0;
}

// Brings a backup back under the desktop extension, in the same folder and with the same base
// name. If that desktop exists, confirm is asked and the two files are swapped in three moves:
// desktop to temp, backup to desktop, temp to backup. The former desktop thus becomes the new
// backup, and a second restore can undo the first. The entries are read again only on success.
bool CSelectDesktopModel::Restore(const std::string& backupIn,
                                  const std::function<bool(const std::string& desktop)>& confirm) {
  const std::string backup = GetAbsolutePath(Folder, backupIn);
  const std::string desktop = ChangeExt(backup, Ext);
  if (!IsFileExists(backup)) return false;
  if (IsFileExists(desktop)) {
    // A refusal leaves both files as they were, since nothing has been moved yet.
    if (!confirm(desktop)) return false;
    // The two files change places through a temporary name beside them.
    BeginRelativeOperation(GetFilePath(desktop));
    const std::string temp = CreateTempFile(Ext);
    EndRelativeOperation();
    if (temp.empty()) return false;
    // If the first move fails, desktop and backup are still in place and only the temporary file
    // has to go.
    if (!MoveFileA(desktop, temp, true)) {
      ::unlink(temp.c_str());
      return false;
    }
    if (!MoveFileA(backup, desktop, true)) {
      // The desktop is already away under the temporary name here, so it is moved back before
      // giving up.
      MoveFileA(temp, desktop, true);
      return false;
    }
    MoveFileA(temp, backup, true);
  } else if (!MoveFileA(backup, desktop, false)) {
    return false;
  }
  // A restored desktop may be new to the folder, so the entries are rebuilt rather than patched.
  Fill(Folder, Ext);
  return true;
}

// Returns the row to select afterwards: -1 for an invalid row, the same row if reading or writing
// fails, otherwise the row of the copy or of its source. A relative target is taken from Folder.
int CSelectDesktopModel::Copy(int row, const std::string& target) {
  if (row < 0 || row >= int(Entries.size())) return -1;
  std::string data;
  const std::string source = GetAbsolutePath(Folder, FileOf(row));
  const std::string to = GetAbsolutePath(Folder, target);
  // The name is saved as a copy because Fill replaces the entries, and the source may then stand
  // in another row.
  const std::string from = Entries[size_t(row)];
  if (!ReadRegularFile(source, data) || !WriteReplacingFile(to, data)) return row;
  Fill(Folder, Ext);
  // The copy is looked for first, then the source, for a copy that went to another folder. With
  // entries a and b, copying b to c gives a, b, c and row 2; copying b to x in another folder
  // finds no x and returns row 1.
  for (const std::string& name : {GetName(GetFileName(to)), from}) {
    auto it = std::find(Entries.begin(), Entries.end(), name);
    if (it != Entries.end()) return int(it - Entries.begin());
  }
  return Entries.empty() ? -1 : 0;
}

// The entry is erased only after the user has agreed and the file is really gone. Erasing keeps
// the order of the rest, so no new Fill is needed, but the caller must remove the same row from
// its list.
bool CSelectDesktopModel::Delete(int row, const std::function<bool(const std::string& file)>& confirm) {
  if (row < 0 || row >= int(Entries.size())) return false;
  const std::string file = GetAbsolutePath(Folder, FileOf(row));
  if (!confirm(file)) return false;
  if (::unlink(file.c_str()) != 0) return false;
  Entries.erase(Entries.begin() + row);
  return true;
}

// ---- Form ----

TSelectDesktop::TSelectDesktop(QWidget* owner) : CDialogForm("TSelectDesktop", 377, 410) {
  (void)owner;
  setWindowTitle("Select desktop");
  auto* langLabel = new QLabel("Language", this);
  langLabel->setObjectName("LanguageLabel");
  langLabel->setGeometry(8, 8, 200, 16);
  Languages = new QComboBox(this);
  Languages->setGeometry(8, 26, 244, 22);
  auto* listLabel = new QLabel("In current directory", this);
  listLabel->setObjectName("ListLabel");
  listLabel->setGeometry(8, 56, 200, 16);
  List = new QListWidget(this);
  List->setGeometry(8, 74, 244, 328);
  // The filter lets the form see the Delete key before the list handles it.
  List->installEventFilter(this);
  LoadB = AddButton("Load", 260, 74, 109);
  Other = AddButton("Other...", 260, 104, 109);
  Default = AddButton("Default", 260, 134, 109);
  Restore = AddButton("Restore...", 260, 194, 109);
  Copy = AddButton("Copy...", 260, 224, 109);
  Delete = AddButton("Delete...", 260, 254, 109);
  LoadB->setDefault(true);
  connect(LoadB, &QPushButton::clicked, this, [this] { DoLoad(); });
  connect(List, &QListWidget::itemDoubleClicked, this, [this] { DoLoad(); });
  connect(Other, &QPushButton::clicked, this, [this] { DoOther(); });
  connect(Default, &QPushButton::clicked, this, [this] {
    // Default closes the dialog with an empty Result, which SelectDesktopExecute passes on as the
    // file.
    Result.clear();
    accept();
  });
  connect(Restore, &QPushButton::clicked, this, [this] { DoRestore(); });
  connect(Copy, &QPushButton::clicked, this, [this] { DoCopy(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DoDelete(); });
  // activated comes only from a choice by the user, so setting the index in this handler or in
  // Setup does not call it again.
  connect(Languages, &QComboBox::activated, this, [this](int index) {
    if (!Language || index < 0) return;
    const std::string chosen = Language(Languages->itemText(index).toStdString());
    // The box shows the language the callback returned, which need not be the one picked. If that
    // name is not in the box, findText gives -1 and nothing is selected.
    Languages->setCurrentIndex(Languages->findText(QString::fromStdString(chosen)));
  });
  for (auto [b, name] : {std::pair{LoadB, "Load"},
                         {Other, "Other"},
                         {Default, "Default"},
                         {Restore, "Restore"},
                         {Copy, "Copy"},
                         {Delete, "Delete"}})
    b->setObjectName(name);
  OpenDialog = new CFileDialogTexts(this, "OpenDialog", CQtFileDialog::CKind::fdOpen, "Open desktop",
                                    "Tarlin desktop|*.TKD", "TKD", false);
  RestoreDialog = new CFileDialogTexts(this, "RestoreDialog", CQtFileDialog::CKind::fdOpen, "Restore previous desktop",
                                       "Previous Tarlin desktop|*.~TK", "", true);
  CopyDialog = new CFileDialogTexts(this, "CopyDialog", CQtFileDialog::CKind::fdSave, "Copy desktop to",
                                    "Tarlin desktop|*.TKD", "TKD", false);
  RegisterDialogTexts(this, "TSelectDesktop");
}

// Redraws the list from Model.Entries, one row per entry in the same order; the other methods use
// a row directly as an index into the model. The text to select must match exactly, otherwise the
// first row is taken, or none in an empty list.
void TSelectDesktop::Refill(const std::string& select) {
  const int scroll = List->verticalScrollBar() ? List->verticalScrollBar()->value() : 0;
  List->clear();
  for (const std::string& e : Model.Entries) List->addItem(QString::fromStdString(e));
  auto it = std::find(Model.Entries.begin(), Model.Entries.end(), select);
  List->setCurrentRow(it != Model.Entries.end() ? int(it - Model.Entries.begin()) : (List->count() ? 0 : -1));
  // Clearing resets the scroll position and setCurrentRow may scroll to its row, so the old
  // position is put back last.
  List->verticalScrollBar()->setValue(scroll);
}

// Prepares the form for one run. Result starts as the current file, which DoOther offers as its
// first choice. The model must be filled before Refill and InitialRow, as both read its entries.
void TSelectDesktop::Setup(const std::string& file, const std::string& startFolder, const std::string& ext,
                           const CTextList& languages, const std::string& current, CLanguageMethod method) {
  Result = file;
  StartFolder = startFolder;
  Language = std::move(method);
  Model.Fill(StartFolder, ext);
  Languages->clear();
  for (const std::string& l : languages) Languages->addItem(QString::fromStdString(l));
  Languages->setCurrentIndex(Languages->findText(QString::fromStdString(current)));
  Refill("");
  // Replaces the first row that Refill("") selects by the row of the current file.
  List->setCurrentRow(Model.InitialRow(file));
  List->setFocus();
}

void TSelectDesktop::DoLoad() {
  const int row = List->currentRow();
  if (row < 0) return;
  Result = Model.FileOf(row);
  accept();
}

void TSelectDesktop::DoOther() {
  CQtFileDialog& d = OpenDialog->Dialog();
  d.FileName = Result;
  if (!OpenSaveFile(d, StartFolder)) return;
  // Result changes only after the file dialog was accepted, so a cancelled one leaves the earlier
  // choice in force.
  Result = d.FileName;
  accept();
}

void TSelectDesktop::DoRestore() {
  CQtFileDialog& d = RestoreDialog->Dialog();
  if (!OpenSaveFile(d, StartFolder)) return;
  // The text is remembered instead of the row, because the restored desktop may be inserted above
  // it when the list is rebuilt.
  const QString current = List->currentItem() ? List->currentItem()->text() : QString();
  // The question uses the texts of the FlatSystemObject if there is one, otherwise the built-in
  // English ones. Only Yes lets Restore go on.
  auto ask = [this](const std::string& desktop) {
    const std::string format = ControlsContext().FlatSystemObject
                                   ? ControlsContext().FlatSystemObject->FileExists.toStdString()
                                   : "File %s exists.";
    const std::string caption = ControlsContext().FlatSystemObject
                                    ? ControlsContext().FlatSystemObject->RestoreDesktop.toStdString()
                                    : "Restore";
    return ShowMessageBox(this, FormatText(format, {desktop}), caption, CBoxIcon::biWarning, CBoxButtons::bbYesNo) ==
           CBoxAnswer::bxYes;
  };
  if (Model.Restore(d.FileName, ask)) Refill(current.toStdString());
}

void TSelectDesktop::DoCopy() {
  const int row = List->currentRow();
  if (row < 0) return;
  CQtFileDialog& d = CopyDialog->Dialog();
  d.FileName = Model.FileOf(row);
  if (!OpenSaveFile(d, StartFolder)) return;
  const int to = Model.Copy(row, d.FileName);
  // A failed copy returns the old row, so the list is redrawn with the same desktop selected.
  Refill(to >= 0 ? Model.Entries[size_t(to)] : "");
}

void TSelectDesktop::DoDelete() {
  const int row = List->currentRow();
  if (row < 0) return;
  auto ask = [](const std::string& file) {
    const std::string format =
        ControlsContext().FlatSystemObject ? ControlsContext().FlatSystemObject->DelFile.toStdString() : "Delete %s?";
    const std::string text = FormatText(format, {file});
    // The comparison with bxYes binds tighter than ?: and belongs to the message box alone; the
    // result of Confirmation is returned as it is.
    return ControlsContext().FlatSystemObject ? ControlsContext().FlatSystemObject->Confirmation(text)
                                              : ShowMessageBox(nullptr, text, "Confirmation", CBoxIcon::biQuestion,
                                                               CBoxButtons::bbYesNo) == CBoxAnswer::bxYes;
  };
  // takeItem hands the item over to the caller, so it has to be deleted here. The row leaves the
  // list only if the model dropped its entry, which keeps both in step.
  if (Model.Delete(row, ask)) delete List->takeItem(row);
}

// Delete in the list works like the Delete button and is consumed; everything else goes to the
// base class.
bool TSelectDesktop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DoDelete();
    return true;
  }
  return CDialogForm::eventFilter(watched, event);
}

// Returns true if a desktop was chosen, and only then changes file.
bool SelectDesktopExecute(std::string& file, const std::string& startFolder, const std::string& ext,
                          const CTextList& languages, const std::string& current, CLanguageMethod method) {
  if (JobMode()) return JobModeAnswer("Select desktop", file, false);
  auto* f = CachedForm<TSelectDesktop>();
  f->Setup(file, startFolder, ext, languages, current, std::move(method));
  if (RunDialog(f) != QDialog::Accepted) return false;
  file = f->Result;
  return true;
}

}  // namespace controls
