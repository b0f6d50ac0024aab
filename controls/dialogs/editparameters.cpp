// The parameters dialog: a table of names and values over a working copy of the list.
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <utility>

#include "controls/dialogs/dialogforms.h"
#include "controls/forms.h"
#include "core/textforms.h"
#include "gui/messageboxes.h"

using core::AddDotIfNeed;
using core::CBaseDir;
using core::CParamList;
using core::CStrings;
using core::CValueFormat;
using core::GetAbsolutePath;
using core::GetBasePath;
using core::OpenSaveFile;

namespace controls {

using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::JobMode;
using gui::ShowMessageBox;

// ---- Model ----

void CEditParametersModel::Open(const CParamList& list) {
  // Edits are parsed into this copy, so cancelling the dialog leaves the caller's list as it was.
  Work.Assign(list);
  // Only the address is kept, so the list has to outlive the use of BasePathFor.
  Caller = &list;
  Rows.clear();
  for (int i = 0; i < Work.Count(); ++i)
    if (const CParamList::CParamInfo* p = Work.GetParam(i)) Rows.push_back({p->Name, CParamList::ValueToString(p)});
  // Letter case is ignored, and names that compare equal keep their order from the list.
  std::stable_sort(Rows.begin(), Rows.end(),
                   [](const CRow& a, const CRow& b) { return CStrings::CompareIC(a.Name, b.Name) < 0; });
}

std::string CEditParametersModel::Description(int row) const {
  if (row < 0 || row >= int(Rows.size())) return {};
  // Looked up by name, because sorting has separated row numbers from positions in Work.
  const CParamList::CParamInfo* p = Work.GetParam(Rows[size_t(row)].Name);
  return p ? AddDotIfNeed(p->Description) : std::string();
}

void CEditParametersModel::Toggle(int row) {
  if (row < 0 || row >= int(Rows.size())) return;
  std::string& v = Rows[size_t(row)].Value;
  // Any other text is left alone, so a double click on a number or a path changes nothing. "True"
  // becomes "false" in lower case.
  if (CStrings::SameIC(v, "TRUE"))
    v = "false";
  else if (CStrings::SameIC(v, "FALSE"))
    v = "true";
}

// A text that does not read throws. Rows before it are then already in Work, but the caller's list
// is untouched because only Accept writes to it.
void CEditParametersModel::Parse() {
  for (const CRow& r : Rows)
    if (CParamList::CParamInfo* p = Work.GetParam(r.Name)) CParamList::StringToValue(r.Value, p);
}

void CEditParametersModel::Save(const std::string& file) {
  // Saves what the rows show now, not what was last parsed; a value that does not read stops the
  // save before the file is written.
  Parse();
  Work.SaveToFile(GetAbsolutePath(App->StartPath, file));
}

void CEditParametersModel::Load(const std::string& file) {
  // Read into a separate list first, so a file that fails to load leaves the rows and the working
  // copy unchanged.
  CParamList loaded;
  loaded.LoadFromFile(GetAbsolutePath(App->StartPath, file));
  // Open points Caller at its argument, here a local list that is gone on return, so the real
  // caller's address is put back afterwards.
  const CParamList* caller = Caller;
  Open(loaded);
  Caller = caller;
}

// Asks the caller's list rather than Work, which may have been replaced by a loaded file.
// Parameters that are not strings, unknown names and invalid rows fall back to the start folder.
std::string CEditParametersModel::BasePathFor(int row) const {
  if (Caller && row >= 0 && row < int(Rows.size()))
    if (const CParamList::CParamInfo* p = Caller->GetParam(Rows[size_t(row)].Name);
        p && p->Format == CValueFormat::vfStr)
      return GetBasePath(CBaseDir(p->Attributes & 3));
  return App->StartPath;
}

void CEditParametersModel::Accept(CParamList& list) {
  // Parsing comes first, so a value that throws leaves the caller's list as it was.
  Parse();
  list.Assign(Work);
}

std::string ParametersCaption(const std::string& caption, const std::string& alone, const std::string& before) {
  // The prefix brings its own trailing space: with the default texts, "X" gives "Параметры X".
  return caption.empty() ? alone : before + caption;
}

// ---- Form ----

TEditParameters::TEditParameters(QWidget* owner) : CDialogForm("TEditParameters", 609, 385) {
  (void)owner;
  setWindowTitle("EditParameters");
  Table = new QTreeWidget(this);
  Table->setGeometry(8, 8, 593, 240);
  Table->setColumnCount(2);
  // The header is hidden, but RegisterDialogTexts still reads these titles and offers them to the
  // language engine.
  Table->setHeaderLabels({"Параметр", "Значение"});
  Table->setHeaderHidden(true);
  Table->setRootIsDecorated(false);
  Table->setColumnWidth(0, 192);
  Table->setColumnWidth(1, 384);
  // Alternate rows stand in for the grid lines of a report view.
  Table->setAlternatingRowColors(true);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->installEventFilter(this);
  Value = new QLineEdit(this);
  Value->setGeometry(8, 254, 593, 21);
  Value->installEventFilter(this);
  Description = new QPlainTextEdit(this);
  Description->setGeometry(8, 281, 593, 64);
  Description->setReadOnly(true);
  QPalette pal = Description->palette();
  // The button colour as background shows that the box is read-only.
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  Description->setPalette(pal);
  Save = AddButton("Сохранить", 8, 352, 85);
  Load = AddButton("Загрузить", 99, 352, 85);
  Ok = AddButton("Ok", 445, 352);
  Cancel = AddButton("Отмена", 526, 352);
  Ok->setDefault(true);
  auto* menu = new QMenu(Table);
  PickFolder = menu->addAction("Выбрать папку...");
  PickFile = menu->addAction("Выбрать файл...");
  // The actions are not widgets, so RegisterDialogTexts would not name them.
  PickFolder->setObjectName("PickFolder");
  PickFile->setObjectName("PickFile");
  Table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Table, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& p) {
    PickFolder->setEnabled(Row() >= 0);
    PickFile->setEnabled(Row() >= 0);
    menu->popup(Table->viewport()->mapToGlobal(p));
  });
  connect(PickFolder, &QAction::triggered, this, [this] { Pick(true); });
  connect(PickFile, &QAction::triggered, this, [this] { Pick(false); });
  connect(Table, &QTreeWidget::currentItemChanged, this, [this] { RowChanged(); });
  connect(Table, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Reads the table first, so that the flip starts from the text now in the cell and not from an
    // older row value.
    ReadTable();
    Model.Toggle(Row());
    if (Row() >= 0) Table->currentItem()->setText(1, QString::fromStdString(Model.Rows[size_t(Row())].Value));
    RowChanged();
  });
  // textEdited fires for typing but not for setText, so RowChanged can fill the box without
  // writing back into the table.
  connect(Value, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (QTreeWidgetItem* item = Table->currentItem()) item->setText(1, text);
  });
  connect(Save, &QPushButton::clicked, this, [this] {
    if (!OpenSaveFile(SaveDialog, Model.App->StartPath)) return;
    ReadTable();
    // Covers both a value that does not read and a failure while writing the file; the dialog
    // stays open either way.
    try {
      Model.Save(SaveDialog.FileName);
    } catch (const std::exception& e) {
      ShowMessageBox(this, e.what(), windowTitle().toStdString(), CBoxIcon::biError, CBoxButtons::bbOk);
    }
  });
  connect(Load, &QPushButton::clicked, this, [this] {
    if (!OpenSaveFile(LoadDialog, Model.App->StartPath)) return;
    try {
      Model.Load(LoadDialog.FileName);
    } catch (const std::exception& e) {
      ShowMessageBox(this, e.what(), windowTitle().toStdString(), CBoxIcon::biError, CBoxButtons::bbOk);
    }
    FillTable();
  });
  connect(Ok, &QPushButton::clicked, this, [this] {
    ReadTable();
    try {
      Model.Parse();
    } catch (const std::exception& e) {
      // A value that does not read keeps the dialog open, so the edit is not lost.
      ShowMessageBox(this, e.what(), windowTitle().toStdString(), CBoxIcon::biError, CBoxButtons::bbOk);
      return;
    }
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Named before RegisterDialogTexts runs, so the buttons keep these names instead of numbered
  // ones.
  for (auto [b, name] : {std::pair{Save, "Save"}, {Load, "Load"}, {Ok, "Ok"}, {Cancel, "Cancel"}})
    b->setObjectName(name);
  Table->setObjectName("Table");
  // These objects are children of the form, which deletes them; they refer to the dialogs held as
  // members and do not own them.
  new CFileDialogTexts(this, "SaveDialog", SaveDialog);
  new CFileDialogTexts(this, "LoadDialog", LoadDialog);
  new CFileDialogTexts(this, "FileDialog", FileDialog);
  // Has to come last: it names and registers the controls that exist at this moment.
  RegisterDialogTexts(this, "TEditParameters");
}

int TEditParameters::Row() const {
  QTreeWidgetItem* item = Table->currentItem();
  return item ? Table->indexOfTopLevelItem(item) : -1;
}

void TEditParameters::FillTable() {
  // Clearing and selecting would fire currentItemChanged on a half-filled table. Signals are held
  // back, and RowChanged is called once at the end, which also covers an empty table.
  QSignalBlocker block(Table);
  Table->clear();
  for (const auto& r : Model.Rows)
    Table->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(r.Name), QString::fromStdString(r.Value)}));
  if (Table->topLevelItemCount()) Table->setCurrentItem(Table->topLevelItem(0));
  RowChanged();
}

// Matches by position, which holds because the table is filled from Model.Rows and its own sorting
// is not switched on.
void TEditParameters::ReadTable() {
  for (int i = 0; i < Table->topLevelItemCount() && i < int(Model.Rows.size()); ++i)
    Model.Rows[size_t(i)].Value = Table->topLevelItem(i)->text(1).toStdString();
}

void TEditParameters::RowChanged() {
  const int row = Row();
  // With no current row the box is emptied and disabled, which also stops Enter in the table from
  // moving the focus there.
  Value->setEnabled(row >= 0);
  Value->setText(row >= 0 ? Table->currentItem()->text(1) : QString());
  Description->setPlainText(QString::fromStdString(Model.Description(row)));
}

void TEditParameters::Pick(bool folder) {
  const int row = Row();
  if (row < 0) return;
  // Brings text typed but not yet read into the model, so the picker starts from the value on the
  // screen.
  ReadTable();
  const std::string base = Model.BasePathFor(row);
  std::string value = Model.Rows[size_t(row)].Value;
  bool ok;
  if (folder) {
    // The folder dialog writes its answer into value itself, while the file dialog leaves its
    // answer in FileName.
    ok = SelectDirExecute(this, Model.Rows[size_t(row)].Name, base, value);
  } else {
    ok = OpenSaveFile(FileDialog, base, value);
    if (ok) value = FileDialog.FileName;
  }
  if (!ok) return;
  // Changes the cell alone; the model sees it at the next ReadTable.
  Table->currentItem()->setText(1, QString::fromStdString(value));
  RowChanged();
}

// Enter moves between the table and the value box. Answering true keeps the key from reaching the
// dialog, where it would press the default Ok button and close the form.
bool TEditParameters::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == Value) {
        Table->setFocus();
        return true;
      }
      if (watched == Table && Value->isEnabled()) {
        Value->setFocus();
        return true;
      }
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

void TEditParameters::Setup(const std::string& caption, const CParamList& list) {
  // The model is opened first because FillTable draws from its rows.
  Model.Open(list);
  setWindowTitle(
      QString::fromStdString(ParametersCaption(caption, ParametersName.toStdString(), ParametersOf.toStdString())));
  FillTable();
  Table->setFocus();
}

bool EditParametersExecute(const core::CAppContext& app, const std::string& caption, CParamList& list) {
  // In job mode the answer is false and the list stays unchanged.
  if (JobMode()) return JobModeAnswer("Parameters", caption, false);
  auto* f = CachedForm<TEditParameters>();
  // The form is cached, so the context is set again for this run, before anything reads the start
  // folder through it.
  f->Model.App = &app;
  f->Setup(caption, list);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // Accept parses the rows once more, this time to hand the result to the caller; the Ok button
  // has already checked that they read.
  f->ReadTable();
  f->Model.Accept(list);
  return true;
}

}  // namespace controls
