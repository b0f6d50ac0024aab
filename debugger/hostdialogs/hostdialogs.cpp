/*
 * Builds the modal dialogs through which a user links, adds, names, configures and saves devices,
 * and the boxes the host shows for outside libraries. Callers use the Execute functions: in job
 * mode these open no window; otherwise they take a cached form, fill it, run it and, where a
 * dialog edits something, hand the values back only after acceptance. Because forms are cached and
 * reused, whatever a previous run left in them must be set again before RunDialog. The link
 * dialogs keep their working state in separate model objects, while simpler dialogs use the
 * widgets themselves as the working copy.
 */
#include "debugger/hostdialogs/hostdialogs.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>

#include "controls/dialogs/commondialogs.h"
#include "controls/flatinit.h"
#include "controls/forms.h"
#include "core/appcontext.h"
#include "core/logsupport.h"
#include "core/textforms.h"
#include "debugger/textformat.h"
#include "devicehost/device.h"
#include "devicehost/manager.h"
#include "gui/messageboxes.h"

using controls::CachedForm;
using controls::CDialogForm;
using controls::CDialogPage;
using controls::CFileDialogTexts;
using controls::ControlsContext;
using controls::CQtFileDialog;
using controls::JobModeAnswer;
using controls::RunDialog;
using controls::SelectDirExecute;
using controls::SelectStringExecute;
using core::AddLogLine;
using core::CAppContext;
using core::CStringList;
using core::CStrings;
using core::FormatText;
using core::GetAbsolutePath;
using core::GetFileName;
using core::GetName;
using core::NameToString;
using core::OpenSaveFile;
using core::StringToName;

using gui::JobMode;

namespace {

// Text is a UTF-8 std::string in the models and files and a QString in the widgets. Both helpers
// convert through UTF-8, so Cyrillic text survives the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QLabel* AddLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w = 120) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 17);
  return l;
}

// Controls carry the names the language blocks address them by.
template <class T>
T* Named(T* control, const char* name) {
  control->setObjectName(name);
  return control;
}

// The click handlers read title and filter from this object each time a dialog opens, so a text
// changed in it after construction still reaches the user.
CFileDialogTexts* FileTexts(QObject* form, const char* name, const char* title, const char* filter) {
  return new CFileDialogTexts(form, name, CQtFileDialog::CKind::fdOpen, title, filter, "", false);
}

QListWidget* AddList(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

// Replaces all rows and selects one; a current of -1 selects none. The old items are deleted, so
// no QListWidgetItem pointer taken earlier may be used afterwards.
void FillList(QListWidget* list, const std::vector<std::string>& lines, int current) {
  // With signals blocked, currentRowChanged handlers do not run during a refill. A caller whose
  // other controls depend on the selection must update them itself, as TSaveLoadDevice::Setup
  // does.
  const QSignalBlocker block(list);
  list->clear();
  for (const std::string& s : lines) list->addItem(Q(s));
  list->setCurrentRow(current);
}

std::vector<std::string> ListLines(const QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i) lines.push_back(S(list->item(i)->text()));
  return lines;
}

// The file dialogs of this unit start in the start folder and answer an absolute name.
bool PickFile(const CAppContext& app, CQtFileDialog::CKind kind, const CFileDialogTexts* texts, const char* ext,
              bool mustExist, std::string& path) {
  CQtFileDialog dialog(kind, S(texts->GetTitle()), S(texts->GetFilter()), ext, mustExist);
  // A cancelled dialog leaves path as the caller passed it.
  if (!OpenSaveFile(dialog, app.StartPath)) return false;
  path = GetAbsolutePath(app.StartPath, dialog.FileName);
  return true;
}

// The button handlers catch exceptions from saving and loading and end here, because Qt does not
// support exceptions that leave a slot.
void ShowError(const std::exception& e) {
  if (ControlsContext().FlatSystemObject) ControlsContext().FlatSystemObject->Fatal(e.what());
}

}  // namespace

// ---------------------------------------------------------------- link editor

TLinkEdit::TLinkEdit(QWidget*) : CDialogForm("TLinkEdit", 580, 372) {
  setWindowTitle(QString::fromUtf8("Связь"));
  // Both halves come from the same code and differ in offset and control names; the right half
  // starts 280 pixels further on.
  BuildSide(Left, 6);
  BuildSide(Right, 286);
  // These arrays share the index b, which is also the bit number given to SetBit, so their order
  // must stay in step with the model. For b = 4 the box is CheckBox6 at (302, 290), 272 wide; 0 to
  // 2 stand on the left, 3 to 5 on the right.
  const char* names[6] = {"CheckBox1", "CheckBox5", "CheckBox3", "CheckBox2", "CheckBox6", "CheckBox4"};
  const char* captions[6] = {"Связь из левого в правое устройство", "При оповещении левым устройством",
                             "При запросе правым устройством",      "Связь из правого в левое устройство",
                             "При оповещении правым устройством",   "При запросе левым устройством"};
  const int x[6] = {6, 22, 22, 286, 302, 302}, y[6] = {272, 290, 308, 272, 290, 308};
  for (int b = 0; b < 6; ++b) {
    Boxes[b] = Named(new QCheckBox(QString::fromUtf8(captions[b]), this), names[b]);
    Boxes[b]->setGeometry(x[b], y[b], x[b] < 280 ? 262 : 272, 18);
    connect(Boxes[b], &QCheckBox::toggled, this, [this, b](bool on) {
      if (FFilling || !FModel) return;
      Read();
      FModel->SetBit(b, on);
      // Redraws all six boxes from Bits and Enabled, so anything SetBit changed in the other boxes
      // becomes visible too.
      Show(true);
    });
  }
  Ok = Named(AddButton(QStringLiteral("Ok"), 418, 340), "Button1");
  Ok->setDefault(true);
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 499, 340), "Button2");
  connect(Ok, &QPushButton::clicked, this, [this] {
    // The edits' texts reach the model only through Read, so it has to run before CanAccept judges
    // them. When the model refuses, the dialog simply stays open.
    Read();
    if (FModel && FModel->CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because the language blocks address controls by object name, so the controls must
  // already exist and be named.
  ApplyLanguage();
}

void TLinkEdit::BuildSide(CSide& side, int x) {
  // The offset also tells the halves apart: 6 means left and 286 means right. Moving the left half
  // to 100 or beyond would give it the right half's names and handlers.
  const bool left = x < 100;
  // The two halves' controls by the names of the language blocks: devices, pages, variables,
  // free edit, resources; the range edits and their labels.
  side.Devices = AddList(this, left ? "ListBox1" : "ListBox3", x, 6, 268, 90);
  side.Devices->setSortingEnabled(false);
  side.Pages = Named(new QTabWidget(this), left ? "PageControl1" : "PageControl2");
  side.Pages->setGeometry(x, 100, 268, 128);
  // The variables page must be added first and the resources page second: Show, Read and the page
  // handler all take index 1 to mean resources.
  auto* vars = new CDialogPage(side.Pages, left ? "TabSheet1" : "TabSheet3", QString::fromUtf8("Переменные"));
  side.Variables = AddList(vars, left ? "ListBox5" : "ListBox6", 2, 2, 258, 70);
  side.VariableEdit = Named(new QLineEdit(vars), left ? "Edit9" : "Edit10");
  side.VariableEdit->setGeometry(2, 76, 258, 21);
  auto* res = new CDialogPage(side.Pages, left ? "TabSheet2" : "TabSheet4", QString::fromUtf8("Ресурсы"));
  side.Resources = AddList(res, left ? "ListBox2" : "ListBox4", 2, 2, 258, 95);
  const char* labels[6] = {"С", "слова и", "бита", "По", "слово и", "бит"};
  const char* labelNames[2][6] = {{"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"},
                                  {"Label7", "Label8", "Label9", "Label10", "Label11", "Label12"}};
  const char* editNames[2][4] = {{"Edit1", "Edit2", "Edit3", "Edit4"}, {"Edit5", "Edit6", "Edit7", "Edit8"}};
  const int half = left ? 0 : 1;
  // Each row has two edits and three labels, so its edits start at row * 2 and its labels at row *
  // 3. In the right half, row 1 puts Range[2], named Edit7, at (318, 252), and its first label is
  // Label10.
  for (int row = 0; row < 2; ++row) {
    const int y = 234 + row * 18;
    // "From" in English: its label is as wide as that word, the first edit ends where it did.
    AddLabel(this, labelNames[half][row * 3], labels[row * 3], x, y + 2, 30);
    side.Range[row * 2] = Named(new QLineEdit(QStringLiteral("0"), this), editNames[half][row * 2]);
    side.Range[row * 2]->setGeometry(x + 32, y, 50, 18);
    AddLabel(this, labelNames[half][row * 3 + 1], labels[row * 3 + 1], x + 86, y + 2, 60);
    side.Range[row * 2 + 1] = Named(new QLineEdit(QStringLiteral("0"), this), editNames[half][row * 2 + 1]);
    side.Range[row * 2 + 1]->setGeometry(x + 150, y, 60, 18);
    AddLabel(this, labelNames[half][row * 3 + 2], labels[row * 3 + 2], x + 214, y + 2, 40);
  }
  // Edit order: first word, first bit, last word, last bit.
  connect(side.Devices, &QListWidget::currentRowChanged, this, [this, left](int row) {
    if (FFilling || !FModel) return;
    // Read has to come before the model is told of the choice. The other way round, the old texts
    // still in the edits would overwrite what the model set in answer to the new device.
    Read();
    if (left)
      FModel->LeftDeviceChosen(row);
    else
      FModel->RightDeviceChosen(row);
    Show(true);
  });
  // Every change that refills the form first takes what was typed, so the refill shows it
  // again instead of the values the form was opened with.
  connect(side.Resources, &QListWidget::currentRowChanged, this, [this, left](int row) {
    if (FFilling || !FModel) return;
    Read();
    FModel->ResourceChosen(left, row);
    Show(true);
  });
  connect(side.Variables, &QListWidget::currentRowChanged, this, [this, left](int row) {
    if (FFilling || !FModel) return;
    Read();
    FModel->VariableChosen(left, row);
    Show(true);
  });
  // textEdited is emitted for the user's typing only, not for setText, so the refill by Show does
  // not lead back here.
  connect(side.VariableEdit, &QLineEdit::textEdited, this, [this, left](const QString& text) {
    if (FFilling || !FModel) return;
    Read();
    FModel->VariableTyped(left, S(text));
    Show(true);
  });
  // Turning a page only records which kind of end is meant; no other control depends on it here,
  // so nothing is refilled.
  connect(side.Pages, &QTabWidget::currentChanged, this, [this, left](int page) {
    if (FFilling || !FModel) return;
    (left ? FModel->Left : FModel->Right).Resources = page == 1;
  });
}

// The form borrows the model and never deletes it. Passing null detaches it, after which the
// handlers return at their FModel check.
void TLinkEdit::Setup(CLinkEditModel* model) {
  FModel = model;
  if (model) Show(true);
}

// Copies the whole model into the widgets. FModel must not be null here; Setup and the handlers
// check it before calling.
void TLinkEdit::Show(bool) {
  // setChecked and setCurrentIndex emit the same signals as a user's action. Without this flag the
  // handlers would call Read halfway through the refill and write half old, half new values into
  // the model.
  FFilling = true;
  for (int n = 0; n < 2; ++n) {
    const CLinkEnd& e = n == 0 ? FModel->Left : FModel->Right;
    CSide& s = n == 0 ? Left : Right;
    FillList(s.Devices, e.Devices, e.Device);
    FillList(s.Resources, e.ResourceList, e.Resource);
    FillList(s.Variables, e.VariableList, e.Variable);
    // An edit keeps its caret when its text stays.
    const auto put = [](QLineEdit* edit, const std::string& text) {
      if (S(edit->text()) != text) edit->setText(Q(text));
    };
    put(s.VariableEdit, e.VariableText);
    s.Pages->setCurrentIndex(e.Resources ? 1 : 0);
    put(s.Range[0], e.FirstWord);
    put(s.Range[1], e.FirstBit);
    put(s.Range[2], e.LastWord);
    put(s.Range[3], e.LastBit);
  }
  for (int b = 0; b < 6; ++b) {
    Boxes[b]->setChecked(FModel->Bits[b]);
    Boxes[b]->setEnabled(FModel->Enabled[b]);
  }
  FFilling = false;
}

// The opposite direction of Show, but only for the pages and the edits. Selected rows and check
// boxes are not read here, since their own handlers pass them to the model as they change.
void TLinkEdit::Read() {
  for (int n = 0; n < 2; ++n) {
    CLinkEnd& e = n == 0 ? FModel->Left : FModel->Right;
    CSide& s = n == 0 ? Left : Right;
    e.Resources = s.Pages->currentIndex() == 1;
    e.VariableText = S(s.VariableEdit->text());
    e.FirstWord = S(s.Range[0]->text());
    e.FirstBit = S(s.Range[1]->text());
    e.LastWord = S(s.Range[2]->text());
    e.LastBit = S(s.Range[3]->text());
  }
}

// The string behind link is both the starting value and the result. It is written only when the
// dialog was accepted and the model can accept its contents; otherwise the caller's text stays.
bool LinkEditExecute(CDevicesManager* manager, std::string* link) {
  if (JobMode()) return JobModeAnswer("LinkEdit", *link, false);
  CLinkEditModel model(manager);
  model.Open(*link);
  auto* f = CachedForm<TLinkEdit>();
  f->Setup(&model);
  const bool ok = RunDialog(f) == QDialog::Accepted && model.CanAccept();
  // The model is local to this function while the cached form lives on, so the form must let go of
  // the pointer before the model is destroyed.
  f->Setup(nullptr);
  if (ok) *link = model.Result();
  return ok;
}

// ---------------------------------------------------------------- links list

TLinksEdit::TLinksEdit(QWidget*) : CDialogForm("TLinksEdit", 520, 300) {
  setWindowTitle(QString::fromUtf8("Редактор связей"));
  AddLabel(this, "Label1", "Связи", 6, 4);
  List = AddList(this, "ListBox1", 6, 22, 410, 272);
  // Lets eventFilter see keys pressed in the list before the list handles them.
  List->installEventFilter(this);
  Add = Named(AddButton(QString::fromUtf8("Добавить..."), 424, 22, 90), "Button1");
  Delete = Named(AddButton(QString::fromUtf8("Удалить"), 424, 52, 90), "Button2");
  DeleteAll = Named(AddButton(QString::fromUtf8("Удалить все"), 424, 82, 90), "Button3");
  Earlier = Named(AddButton(QString::fromUtf8("Раньше"), 424, 118, 90), "Button4");
  Later = Named(AddButton(QString::fromUtf8("Позже"), 424, 148, 90), "Button5");
  Save = Named(AddButton(QString::fromUtf8("Сохранить..."), 424, 178, 90), "Button6");
  Load = Named(AddButton(QString::fromUtf8("Загрузить..."), 424, 206, 90), "Button7");
  Ok = Named(AddButton(QStringLiteral("Ok"), 424, 240, 90), "Button8");
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 424, 270, 90), "Button9");
  auto* open = FileTexts(this, "OpenDialog1", "Загрузить связи", "Настройка связей|*.bnd");
  auto* save = FileTexts(this, "SaveDialog1", "Сохранить связи", "Настройка связей|*.bnd");
  connect(Add, &QPushButton::clicked, this, &TLinksEdit::DoAdd);
  connect(List, &QListWidget::itemDoubleClicked, this, &TLinksEdit::DoEdit);
  // Shared path for the buttons that change the order or number of links. Moving the selection
  // does not notify the model, so Current is taken from the list first; the refill then shows the
  // lines and selection the model ended with.
  auto act = [this](void (CLinksListModel::*f)()) {
    Model.Current = List->currentRow();
    (Model.*f)();
    Fill();
  };
  // act is a local of the constructor, so each connection must hold its own copy of it; a
  // reference would dangle by the time a button is clicked.
  connect(Delete, &QPushButton::clicked, this, [act] { act(&CLinksListModel::Delete); });
  connect(DeleteAll, &QPushButton::clicked, this, [act] { act(&CLinksListModel::DeleteAll); });
  connect(Earlier, &QPushButton::clicked, this, [act] { act(&CLinksListModel::Up); });
  connect(Later, &QPushButton::clicked, this, [act] { act(&CLinksListModel::Down); });
  connect(Save, &QPushButton::clicked, this, [this, save] {
    std::string path;
    if (!FManager || !PickFile(FManager->App(), CQtFileDialog::CKind::fdSave, save, "bnd", false, path)) return;
    try {
      // Writes the dialog's working lines, so changes not yet confirmed with Ok are part of the
      // file.
      Model.Save(path);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  connect(Load, &QPushButton::clicked, this, [this, open] {
    std::string path;
    if (!FManager || !PickFile(FManager->App(), CQtFileDialog::CKind::fdOpen, open, "bnd", true, path)) return;
    // Brings the model's selection up to date before loading, since the user may have moved in the
    // list since the last refill.
    Model.Current = List->currentRow();
    try {
      Model.Load(path);
    } catch (const std::exception& e) {
      ShowError(e);
    }
    // Runs after a failed load as well, so the list shows whatever lines the model holds at that
    // point.
    Fill();
  });
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

// The dialog works on a copy of the manager's links. Cancelling therefore needs no undo:
// LinksEditExecute copies the lines back only on acceptance, and the next Setup discards
// leftovers.
void TLinksEdit::Setup(CDevicesManager* manager) {
  FManager = manager;
  Model = CLinksListModel{};
  Model.Lines = manager ? manager->Links.ToVector() : std::vector<std::string>{};
  // An empty list has no current row, which the model and the list both express as -1.
  Model.Current = Model.Lines.empty() ? -1 : 0;
  Fill();
  List->setFocus();
}

void TLinksEdit::Fill() { FillList(List, Model.Lines, Model.Current); }

// The selected link serves as a template: the editor opens with its text, and the accepted result
// is appended as a further line while the original stays. Without a selection the editor starts
// from an empty string.
void TLinksEdit::DoAdd() {
  Model.Current = List->currentRow();
  std::string line = Model.Current >= 0 ? Model.Lines[Model.Current] : std::string();
  if (!LinkEditExecute(FManager, &line)) return;
  Model.Append(line);
  Fill();
}

void TLinksEdit::DoEdit() {
  Model.Current = List->currentRow();
  // Enter can arrive here with no row selected, for example in an empty list, and -1 must not be
  // used as an index.
  if (Model.Current < 0) return;
  std::string line = Model.Lines[Model.Current];
  if (!LinkEditExecute(FManager, &line)) return;
  Model.Replace(line);
  Fill();
}

// Returning true ends the key's handling. Otherwise Enter would travel on to the dialog, which
// could treat it as a press of a default button and close.
bool TLinksEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Insert: DoAdd(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: DoEdit(); return true;
      // Goes through the button so that the key takes the same path as a click, including the
      // selection update and the refill.
      case Qt::Key_Delete: Delete->click(); return true;
      default: break;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

void LinksEditExecute(CDevicesManager* manager) {
  if (JobMode()) {
    JobModeAnswer("LinksEdit", "", false);
    return;
  }
  auto* f = CachedForm<TLinksEdit>();
  f->Setup(manager);
  // Without a manager the dialog can still be shown, but there is nowhere to store the result, so
  // it is dropped.
  if (RunDialog(f) != QDialog::Accepted || !manager) return;
  CStringList lines;
  lines.AddStrings(f->Model.Lines);
  // The accepted lines replace the manager's links as a whole; they are not merged with the
  // earlier ones.
  manager->Links.Assign(lines);
}

// ---------------------------------------------------------------- failure lists

TInitErrors::TInitErrors(const char* languageName, const std::vector<std::pair<const char*, int>>& columns)
    : CDialogForm(languageName, 470, 300) {
  setWindowTitle(QString::fromUtf8("Ошибка"));
  Note = Named(new QLabel(this), "Memo1");
  Note->setGeometry(6, 6, 458, 44);
  Note->setAlignment(Qt::AlignCenter);
  Note->setWordWrap(true);
  Rows = Named(new QTreeWidget(this), "ListView1");
  Rows->setGeometry(6, 54, 458, 206);
  Rows->setRootIsDecorated(false);
  Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
  Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Rows->header()->setSectionsClickable(false);
  // The column count must be set before SetColumns runs, because that method makes one heading for
  // each column the tree already has.
  Rows->setColumnCount(int(columns.size()));
  for (const auto& c : columns) FColumns.Add(c.first);
  SetColumns(&FColumns);
  // Later changes to the heading strings are passed on to the tree. The handler hands over
  // FColumns itself, so SetColumns skips the Assign and a change notification cannot set off
  // another one.
  FColumns.OnChange = [this](CStrings&) { SetColumns(&FColumns); };
  for (int i = 0; i < int(columns.size()); ++i) Rows->setColumnWidth(i, columns[i].second);
  Close = Named(AddButton(QString::fromUtf8("Закрыть"), 197, 268), "Button1");
  Close->setDefault(true);
  connect(Close, &QPushButton::clicked, this, &QDialog::accept);
}

void TInitErrors::SetColumns(CStrings* columns) {
  if (columns != &FColumns) FColumns.Assign(*columns);
  QStringList labels;
  // There is one label per column whatever the number of strings. With three columns and two
  // strings the third heading is empty; strings beyond the last column are ignored.
  for (int i = 0; i < Rows->columnCount(); ++i) labels << (i < FColumns.Count() ? Q(FColumns[i]) : QString());
  Rows->setHeaderLabels(labels);
}

// Each inner vector is one row with its cells in column order. Earlier rows are cleared first, as
// the cached form may still hold those of the last call, and the tree owns the new items.
void TInitErrors::Setup(const std::vector<std::vector<std::string>>& rows) {
  Rows->clear();
  for (const auto& r : rows) {
    QStringList texts;
    for (const auto& s : r) texts << Q(s);
    Rows->addTopLevelItem(new QTreeWidgetItem(texts));
  }
}

TNotCreatedDevices::TNotCreatedDevices(QWidget*)
    : TInitErrors("TNotCreatedDevices", {{"Имя", 125}, {"Тип", 125}, {"Файл", 200}}) {
  Note->setText(QString::fromUtf8("Эти устройства не удалось создать: их библиотеки не найдены или не загрузились."));
  // The derived constructors call this, not TInitErrors, so that it runs after the note has its
  // built-in text.
  ApplyLanguage();
}

TNotLoadedViews::TNotLoadedViews(QWidget*)
    : TInitErrors("TNotLoadedViews", {{"Заголовок", 200}, {"Класс", 125}, {"Устройство", 125}}) {
  Note->setText(QString::fromUtf8("Эти окна не удалось загрузить: их классы или устройства не найдены."));
  ApplyLanguage();
}

bool NotCreatedDevicesExecute(const std::vector<std::string>& groups) {
  if (JobMode()) return JobModeAnswer("NotCreatedDevices", "", true);
  std::vector<std::vector<std::string>> rows;
  // The groups arrive with the file first, while the columns are name, type, file. A group
  // {"a.so", "cpu", "T"} becomes the row {"cpu", "T", "a.so"}.
  for (const auto& g : GroupsOfThree(groups)) rows.push_back({g[1], g[2], g[0]});
  auto* f = CachedForm<TNotCreatedDevices>();
  f->Setup(rows);
  return RunDialog(f) == QDialog::Accepted;
}

bool NotLoadedViewsExecute(const std::vector<std::string>& groups) {
  if (JobMode()) return JobModeAnswer("NotLoadedViews", "", true);
  auto* f = CachedForm<TNotLoadedViews>();
  // These groups are used as they come: their order already matches the columns title, class,
  // device.
  f->Setup(GroupsOfThree(groups));
  return RunDialog(f) == QDialog::Accepted;
}

TNeedFunc::TNeedFunc(QWidget*) : CDialogForm("TNeedFunc", 300, 260) {
  Label = AddLabel(this, "Label1", "В моделе не хватает следующих функций", 6, 6, 288);
  Names = AddList(this, "ListBox1", 6, 26, 288, 196);
  Ok = Named(AddButton(QStringLiteral("Ok"), 112, 229), "Button1");
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  ApplyLanguage();
}

void NeedFuncExecute(const std::string& path, const std::vector<std::string>& names) {
  if (path.empty()) return;
  // Logged before the job mode check, so a run without windows still leaves a trace of how many
  // functions are absent.
  AddLogLine("%s lacks %zu functions", path.c_str(), names.size());
  if (JobMode()) return;
  auto* f = CachedForm<TNeedFunc>();
  f->setWindowTitle(Q(path));
  FillList(f->Names, names, -1);
  RunDialog(f);
}

// ---------------------------------------------------------------- selection dialogs

TDeviceManager::TDeviceManager(QWidget*) : CDialogForm("TDeviceManager", 420, 240) {
  setWindowTitle(QString::fromUtf8("Менеджер устройств"));
  AddLabel(this, "Label1", "Библиотеки", 6, 4);
  List = AddList(this, "ListBox1", 6, 22, 310, 212);
  List->installEventFilter(this);
  Add = Named(AddButton(QString::fromUtf8("Добавить"), 324, 22, 90), "Button1");
  Delete = Named(AddButton(QString::fromUtf8("Удалить"), 324, 52, 90), "Button2");
  DeleteAll = Named(AddButton(QString::fromUtf8("Удалить все"), 324, 82, 90), "Button3");
  Ok = Named(AddButton(QStringLiteral("Ok"), 324, 179, 90), "Button4");
  Ok->setDefault(true);
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 324, 209, 90), "Button5");
  connect(Add, &QPushButton::clicked, this, &TDeviceManager::DoAdd);
  connect(List, &QListWidget::itemDoubleClicked, this, &TDeviceManager::DoEdit);
  connect(Delete, &QPushButton::clicked, this, [this] {
    const int row = List->currentRow();
    if (row < 0) return;
    // takeItem removes the row and hands its ownership to the caller, so the item has to be
    // deleted here.
    delete List->takeItem(row);
    // Keeps the selection at the same place or on the new last row. Deleting row 2 of three gives
    // min(2, 1) = 1, and deleting the only row gives -1, no selection.
    List->setCurrentRow(std::min(row, List->count() - 1));
  });
  connect(DeleteAll, &QPushButton::clicked, List, &QListWidget::clear);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

// The selected entry is split into file and nick to prefill the entry dialog, which makes adding a
// similar library quick. The result becomes a new last row and is selected; with no selection both
// fields start empty.
void TDeviceManager::DoAdd() {
  std::string file, nick;
  if (QListWidgetItem* i = List->currentItem()) nick = StringToName(S(i->text()), file);
  if (!EnterLibraryExecute(*App, file, nick)) return;
  List->addItem(Q(NameToString(file, nick)));
  List->setCurrentRow(List->count() - 1);
}

void TDeviceManager::DoEdit() {
  QListWidgetItem* i = List->currentItem();
  if (!i) return;
  std::string file;
  std::string nick = StringToName(S(i->text()), file);
  // Changes the text of the same item, so the entry keeps its place in the list.
  if (EnterLibraryExecute(*App, file, nick)) i->setText(Q(NameToString(file, nick)));
}

// Handles Insert and Delete only. Enter is not consumed, unlike in TLinksEdit, and so remains
// available to the default Ok button.
bool TDeviceManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert) return DoAdd(), true;
    if (key == Qt::Key_Delete) return Delete->click(), true;
  }
  return CDialogForm::eventFilter(watched, event);
}

bool DeviceManagerExecute(CAppContext& app, std::vector<std::string>& entries) {
  if (JobMode()) return JobModeAnswer("DeviceManager", "", false);
  auto* f = CachedForm<TDeviceManager>();
  // DoAdd and DoEdit dereference App without a check, so it must be set before the dialog runs.
  f->App = &app;
  FillList(f->List, entries, entries.empty() ? -1 : 0);
  f->List->setFocus();
  if (RunDialog(f) != QDialog::Accepted) return false;
  // The list widget is the only working copy; the caller's entries are replaced by its rows here
  // and stay untouched after a cancel.
  entries = ListLines(f->List);
  return true;
}

TEnterLibrary::TEnterLibrary(QWidget*) : CDialogForm("TEnterLibrary", 380, 110) {
  setWindowTitle(QString::fromUtf8("Модель"));
  AddLabel(this, "Label1", "Путь", 6, 6);
  Path = Named(new QLineEdit(this), "Edit1");
  Path->setGeometry(6, 24, 336, 21);
  Browse = Named(AddButton(QStringLiteral("..."), 348, 23, 26, 23), "Button1");
  AddLabel(this, "Label2", "Уникальное имя", 6, 50);
  Nick = Named(new QLineEdit(this), "Edit2");
  Nick->setGeometry(6, 68, 200, 21);
  Ok = Named(AddButton(QStringLiteral("Ok"), 218, 79), "Button2");
  Ok->setDefault(true);
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 299, 79), "Button3");
  auto* open = FileTexts(this, "OpenDialog1", "Выбор DLL модели", "DLL модель|*.so");
  connect(Browse, &QPushButton::clicked, this, [this, open] {
    // Does not use PickFile: this dialog starts from the program's folder and the path already in
    // the edit, and the chosen name is taken as the dialog returns it.
    CQtFileDialog d(CQtFileDialog::CKind::fdOpen, S(open->GetTitle()), S(open->GetFilter()), "", true);
    if (!OpenSaveFile(d, App->ExePath, S(Path->text()))) return;
    Path->setText(Q(d.FileName));
    // Proposes a name made from the chosen file's name. It replaces whatever the edit held, but
    // the user can still change it before Ok.
    Nick->setText(Q(GetName(GetFileName(d.FileName))));
  });
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

// Both file and nick prefill the edits and receive the result. They are written together and only
// on acceptance, so a cancel leaves the caller's pair consistent.
bool EnterLibraryExecute(CAppContext& app, std::string& file, std::string& nick) {
  if (JobMode()) return JobModeAnswer("EnterLibrary", file, false);
  auto* f = CachedForm<TEnterLibrary>();
  f->App = &app;
  f->Path->setText(Q(file));
  f->Nick->setText(Q(nick));
  if (RunDialog(f) != QDialog::Accepted) return false;
  file = S(f->Path->text());
  nick = S(f->Nick->text());
  return true;
}

TEnterDeviceName::TEnterDeviceName(QWidget*) : CDialogForm("TEnterDeviceName", 260, 70) {
  setWindowTitle(QString::fromUtf8("Уникальное имя"));
  // The warning goes through a replaceable function, which may also be empty. This default opens a
  // box only when a FlatSystemObject exists and no job is running.
  ShowWarning = [](const std::string& text) {
    if (ControlsContext().FlatSystemObject && !JobMode()) ControlsContext().FlatSystemObject->Warning(text);
  };
  Name = Named(new QLineEdit(this), "Edit1");
  Name->setGeometry(6, 8, 248, 21);
  Ok = Named(AddButton(QStringLiteral("Ok"), 98, 39), "Button1");
  Ok->setDefault(true);
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 179, 39), "Button2");
  connect(Ok, &QPushButton::clicked, this, [this] {
    const std::string name = S(Name->text());
    // A name that the manager already knows keeps the dialog open for another try. Without a
    // manager there is nothing to compare with, and the name is accepted as typed.
    if (Manager && Manager->GetDevice(name)) {
      const std::string text = FormatText(Manager->App().DeviceTexts.NameExists, {name});
      // The text is recorded before it is shown, so it can be read from Warnings even where no box
      // appears.
      Warnings.push_back(text);
      if (ShowWarning) ShowWarning(text);
      return;
    }
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

bool EnterDeviceNameExecute(CDevicesManager* manager, std::string* name) {
  if (JobMode()) return JobModeAnswer("EnterDeviceName", *name, false);
  auto* f = CachedForm<TEnterDeviceName>();
  f->Manager = manager;
  f->Name->setText(Q(*name));
  if (RunDialog(f) != QDialog::Accepted) return false;
  *name = S(f->Name->text());
  return true;
}

TEnterNick::TEnterNick(QWidget*) : CDialogForm("TEnterNick", 260, 80) {
  setWindowTitle(QString::fromUtf8("Ввод"));
  AddLabel(this, "Label1", "Уникальное имя", 6, 4);
  Nick = Named(new QLineEdit(this), "Edit1");
  Nick->setGeometry(6, 22, 248, 21);
  Ok = Named(AddButton(QStringLiteral("Ok"), 98, 50), "Button1");
  Ok->setDefault(true);
  Load = Named(AddButton(QString::fromUtf8("Загрузить..."), 179, 50), "Button2");
  auto* open = FileTexts(this, "OpenDialog1", "Загрузить настройку", "Настройка устройства|*.dev");
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Load, &QPushButton::clicked, this, [this, open] {
    std::string path;
    if (!PickFile(*App, CQtFileDialog::CKind::fdOpen, open, "dev", true, path)) return;
    // Choosing a file ends the dialog as accepted, just like Ok. A non-empty StateFile is what
    // tells the two outcomes apart for the caller.
    StateFile = path;
    accept();
  });
  ApplyLanguage();
}

bool EnterNickExecute(CAppContext& app, std::string* nick, std::string* stateFile) {
  if (JobMode()) return JobModeAnswer("EnterNick", *nick, false);
  auto* f = CachedForm<TEnterNick>();
  f->App = &app;
  // The cached form may still hold the file chosen last time; uncleared, a plain Ok would return
  // that old file as if it had just been picked.
  f->StateFile.clear();
  f->Nick->setText(Q(*nick));
  // The proposed name is selected, so the first typed character replaces it.
  f->Nick->selectAll();
  if (RunDialog(f) != QDialog::Accepted) return false;
  *nick = S(f->Nick->text());
  *stateFile = f->StateFile;
  return true;
}

TSelectDev::TSelectDev(QWidget*) : CDialogForm("TSelectDev", 240, 220) {
  setWindowTitle(QString::fromUtf8("Выбор устройства"));
  List = AddList(this, "ListBox1", 6, 6, 228, 208);
  List->setCursor(Qt::PointingHandCursor);
  List->installEventFilter(this);
  connect(List, &QListWidget::itemClicked, this, [this] {
    // A click chooses the device and closes the dialog at once, except while a key is held, when
    // it only moves the selection.
    if (!KeyDown) accept();
  });
  ApplyLanguage();
}

bool TSelectDev::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
        return true;
      }
      // Set for keys other than Enter, which has already closed the dialog above. The release of a
      // key clears it again.
      KeyDown = true;
    } else if (event->type() == QEvent::KeyRelease) {
      KeyDown = false;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

int SelectDevExecute(CDevices* devices) {
  // Job mode gives a yes or no, which is turned into the index of the first device or into -1 for
  // no choice.
  if (JobMode()) return JobModeAnswer("SelectDev", "", false) ? 0 : -1;
  auto* f = CachedForm<TSelectDev>();
  std::vector<std::string> names;
  // Names are added in index order and the list is not sorted, so the selected row is the device's
  // index. Sorting the list would break the value returned below.
  for (int i = 0; devices && i < devices->GetBaseDeviceCount(); ++i) names.push_back(devices->Describe(i).Name);
  FillList(f->List, names, names.empty() ? -1 : 0);
  // If the dialog closed while a key was down, its release may never have reached the list. A flag
  // left set would make the next run ignore clicks.
  f->KeyDown = false;
  if (RunDialog(f) != QDialog::Accepted) return -1;
  // In an empty list Enter still accepts, but the current row is then -1, the same answer as a
  // cancel.
  return f->List->currentRow();
}

// ---------------------------------------------------------------- options, state files

TDevicesOptions::TDevicesOptions(QWidget*) : CDialogForm("TDevicesOptions", 380, 160) {
  setWindowTitle(QString::fromUtf8("Настройка устройств"));
  const char* labels[3] = {"Папка с устройствами", "Папка с дизассемблерами", "Папка с платформами"};
  // Holds the addresses of the member pointers, so the loop can store each new edit in its own
  // field. The arrays around it share the index i, and the edit names do not follow its order:
  // Devices is Edit2 and DisAssemblers is Edit1.
  QLineEdit** edits[3] = {&Devices, &DisAssemblers, &Platforms};
  const char* labelNames[3] = {"Label1", "Label2", "Label3"};
  const char* editNames[3] = {"Edit2", "Edit1", "Edit3"};
  const char* buttonNames[3] = {"Button1", "Button2", "Button3"};
  for (int i = 0; i < 3; ++i) {
    const int y = 4 + i * 42;
    QLabel* label = AddLabel(this, labelNames[i], labels[i], 6, y, 300);
    *edits[i] = Named(new QLineEdit(this), editNames[i]);
    (*edits[i])->setGeometry(6, y + 18, 336, 21);
    QPushButton* browse = Named(AddButton(QStringLiteral("..."), 348, y + 17, 26, 23), buttonNames[i]);
    QLineEdit* edit = *edits[i];
    // Captures the widget pointers by value, because the arrays are gone once the constructor
    // returns. App is read at the click, so it only has to be set before the dialog runs; the
    // label's current text becomes the caption.
    connect(browse, &QPushButton::clicked, this, [this, edit, label] {
      std::string folder = S(edit->text());
      if (SelectDirExecute(nullptr, S(label->text()), App->ExePath, folder)) edit->setText(Q(folder));
    });
  }
  Ok = Named(AddButton(QStringLiteral("Ok"), 218, 131), "Button4");
  Ok->setDefault(true);
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 299, 131), "Button5");
  connect(Ok, &QPushButton::clicked, this, [this] {
    // Ok does nothing while the devices folder is empty. The other two folders may be left blank.
    if (!Devices->text().isEmpty()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

bool DevicesOptionsExecute(CAppContext& app, std::string* devices, std::string* disAssemblers, std::string* platforms) {
  if (JobMode()) return JobModeAnswer("DevicesOptions", "", false);
  auto* f = CachedForm<TDevicesOptions>();
  f->App = &app;
  f->Devices->setText(Q(*devices));
  f->DisAssemblers->setText(Q(*disAssemblers));
  f->Platforms->setText(Q(*platforms));
  f->Devices->setFocus();
  if (RunDialog(f) != QDialog::Accepted) return false;
  *devices = S(f->Devices->text());
  *disAssemblers = S(f->DisAssemblers->text());
  *platforms = S(f->Platforms->text());
  return true;
}

TSaveLoadDevice::TSaveLoadDevice(QWidget*) : CDialogForm("TSaveLoadDevice", 420, 230) {
  setWindowTitle(QString::fromUtf8("Файловые операции"));
  AddLabel(this, "Label1", "Библиотеки", 6, 4);
  Libraries = AddList(this, "ListBox1", 6, 22, 150, 202);
  AddLabel(this, "Label2", "Устройства", 162, 4);
  Windows = AddList(this, "ListBox2", 162, 22, 150, 202);
  Save = Named(AddButton(QString::fromUtf8("Сохранить..."), 320, 22, 94), "Button1");
  Load = Named(AddButton(QString::fromUtf8("Загрузить..."), 320, 52, 94), "Button2");
  Ok = Named(AddButton(QStringLiteral("Ok"), 320, 169, 94), "Button3");
  Cancel = Named(AddButton(QString::fromUtf8("Отмена"), 320, 199, 94), "Button4");
  auto* open = FileTexts(this, "OpenDialog1", "Загрузить настройку", "Настройка устройства|*.dev");
  auto* save = FileTexts(this, "SaveDialog1", "Сохранить настройку", "Настройка устройства|*.dev");
  connect(Libraries, &QListWidget::currentRowChanged, this, &TSaveLoadDevice::FillWindows);
  connect(Save, &QPushButton::clicked, this, [this, save] {
    CDeviceWindow* w = Selected();
    // A non-null window also means that FManager is set, since Selected checks it, so the manager
    // may be used below without a further test.
    if (!w) return;
    std::string path;
    if (!PickFile(FManager->App(), CQtFileDialog::CKind::fdSave, save, "dev", false, path)) return;
    try {
      SaveDeviceState(*w, path);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  connect(Load, &QPushButton::clicked, this, [this, open] {
    CDeviceWindow* w = Selected();
    if (!w) return;
    std::string path;
    if (!PickFile(FManager->App(), CQtFileDialog::CKind::fdOpen, open, "dev", true, path)) return;
    try {
      LoadDeviceState(*w, path);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

void TSaveLoadDevice::Setup(CDeviceManager* manager) {
  FManager = manager;
  FillList(Libraries, manager ? manager->MakeDevicesList() : std::vector<std::string>{}, -1);
  // FillList sends no signal, so the list is filled without a selection and the first row is
  // chosen here, with signals on.
  Libraries->setCurrentRow(Libraries->count() ? 0 : -1);
  // Needed for an empty library list: its row stays at -1, no signal is sent, and the windows of
  // an earlier run would otherwise remain on show.
  FillWindows();
}

// Lists the windows of the selected library. With no library selected or no manager the list is
// emptied, which in turn makes Selected return null.
void TSaveLoadDevice::FillWindows() {
  QListWidgetItem* lib = Libraries->currentItem();
  std::vector<std::string> windows;
  if (lib && FManager) windows = FManager->MakeDeviceWindowsList(S(lib->text()));
  FillList(Windows, windows, windows.empty() ? -1 : 0);
}

// Looks the window up by its two names at each use instead of storing a pointer, so the manager
// decides at that moment whether it exists.
CDeviceWindow* TSaveLoadDevice::Selected() {
  QListWidgetItem* lib = Libraries->currentItem();
  QListWidgetItem* win = Windows->currentItem();
  if (!lib || !win || !FManager) return nullptr;
  return FManager->GetDeviceWindow(S(lib->text()), S(win->text()));
}

bool SaveLoadDeviceExecute(CDeviceManager* manager) {
  if (JobMode()) return JobModeAnswer("SaveLoadDevice", "", false);
  auto* f = CachedForm<TSaveLoadDevice>();
  f->Setup(manager);
  // Saving and loading take effect at once when their buttons are used. The result only tells how
  // the dialog was closed; Cancel does not take back a load.
  return RunDialog(f) == QDialog::Accepted;
}

// ---------------------------------------------------------------- device properties

TDeviceProperties::TDeviceProperties(QWidget*) : CDialogForm("TDeviceProperties", 330, 230) {
  // The trailing space separates this prefix from the device's nickname, which Setup appends to
  // form the title.
  PropsOfName = QString::fromUtf8("Свойства ");
  auto* windows = Named(new QGroupBox(QString::fromUtf8("Окна"), this), "GroupBox1");
  windows->setGeometry(6, 4, 210, 220);
  Views = AddList(windows, "ListBox1", 8, 20, 194, 192);
  // Sorting means a row number says nothing about the device's own view order, so ViewProperties
  // has to find the view by its text.
  Views->setSortingEnabled(true);
  Views->setCursor(Qt::PointingHandCursor);
  auto* device = Named(new QGroupBox(QString::fromUtf8("Устройство"), this), "GroupBox2");
  device->setGeometry(222, 4, 102, 56);
  // Created directly because its parent is the group box, not the form. Its position counts from
  // the group's corner: (8, 22) inside the group at (222, 4) is (230, 26) on the form.
  Change = Named(new QPushButton(QString::fromUtf8("Изменить..."), device), "Button1");
  Change->setGeometry(8, 22, 86, 25);
  Change->setDefault(true);
  Save = Named(AddButton(QString::fromUtf8("Сохранить..."), 230, 70, 86), "Button2");
  Load = Named(AddButton(QString::fromUtf8("Загрузить..."), 230, 100, 86), "Button3");
  Close = Named(AddButton(QString::fromUtf8("Закрыть"), 230, 199, 86), "Button4");
  auto* open = FileTexts(this, "OpenDialog1", "Загрузить настройки устройства", "Настройки устройства (*.dev)|*.dev");
  auto* save = FileTexts(this, "SaveDialog1", "Сохранить настройки устройства", "Настройки устройства (*.dev)|*.dev");
  connect(Change, &QPushButton::clicked, this, [this] {
    // A true answer from the device's own dialog is followed by a new read of the views, as their
    // list may have changed.
    if (FDevice && FDevice->Properties()) FillViews();
  });
  connect(Save, &QPushButton::clicked, this, [this, save] {
    std::string path;
    if (!FDevice || !FManager || !PickFile(FManager->App(), CQtFileDialog::CKind::fdSave, save, "dev", false, path))
      return;
    try {
      SaveDeviceSettings(*FDevice, path);
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  connect(Load, &QPushButton::clicked, this, [this, open] {
    std::string path;
    if (!FDevice || !FManager || !PickFile(FManager->App(), CQtFileDialog::CKind::fdOpen, open, "dev", true, path))
      return;
    try {
      if (LoadDeviceSettings(*FDevice, path, FManager)) FillViews();
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
  connect(Views, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ViewProperties(Views->row(item)); });
  connect(Close, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

// Accepts a null device: the title then has no nickname, the view list is empty and Change is
// disabled. The focus goes to Load in that case, because a disabled button cannot take it.
void TDeviceProperties::Setup(CDevice* device, CDevicesManager* manager) {
  FDevice = device;
  FManager = manager;
  setWindowTitle(PropsOfName + Q(device ? device->GetNickname() : std::string()));
  FillViews();
  const bool has = device && device->GetHasProperties();
  Change->setEnabled(has);
  (has ? Change : Load)->setFocus();
}

void TDeviceProperties::FillViews() {
  CStringList list;
  if (FDevice) FDevice->GetViewsList(list);
  FillList(Views, list.ToVector(), list.Count() ? 0 : -1);
}

void TDeviceProperties::ViewProperties(int row) {
  QListWidgetItem* item = Views->item(row);
  // An out-of-range row gives a null item, and a missing item or device gives a null view, so the
  // next line needs only one check.
  IHostedView* view = item && FDevice ? FDevice->GetView(S(item->text())) : nullptr;
  if (!view || !view->Properties()) return;
  // The view pointer is not used from here on: its dialog may have changed the views, so the list
  // is read from the device again.
  FillViews();
  // FillViews selects the first row, so the clicked place is restored, limited to the new length:
  // for row 3 with three views left, min(3, 2) = 2. Setting the row does not emit itemClicked, so
  // this method is not entered again.
  Views->setCurrentRow(std::min(row, Views->count() - 1));
}

bool DevicePropertiesExecute(CDevice* device, CDevicesManager* manager) {
  if (JobMode()) return JobModeAnswer("DeviceProperties", "", false);
  auto* f = CachedForm<TDeviceProperties>();
  f->Setup(device, manager);
  return RunDialog(f) == QDialog::Accepted;
}

// ---------------------------------------------------------------- the host's boxes

void CQtOutsideHostUi::Fatal(const std::string& text) {
  // The log receives the text in job mode too, where no box is shown. Passing it through "%s"
  // keeps percent signs in a library's text from being read as format codes.
  AddLogLine("%s", text.c_str());
  if (ControlsContext().FlatSystemObject && !JobMode()) ControlsContext().FlatSystemObject->Fatal(text);
}

int CQtOutsideHostUi::SelectString(const std::string& caption, const std::vector<std::string>& lines) {
  // The first line is the preset choice. A cancelled dialog is reported as -1, whatever index
  // holds by then.
  int index = 0;
  return SelectStringExecute(caption, lines, index, false) ? index : -1;
}

// Refusals come from the simulation thread: they go to the log, never to a window.
void CQtOutsideHostUi::Report(const std::string& text) { AddLogLine("%s", text.c_str()); }
