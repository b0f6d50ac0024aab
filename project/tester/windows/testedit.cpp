/*
 * Edits a list of tests in one dialog and a single test in another. Each dialog works on a model:
 * Fill loads the model and then the controls, Store copies the plain fields back, and list
 * commands change the model first and rebuild the visible list from it. TestsEditExecute runs the
 * list dialog, whose add and edit commands open the single-test dialog through TestEditExecute
 * unless an EditBlock callback is set. The caller's data is replaced only after OK. Both dialogs
 * are kept between calls, so each run fills them anew.
 */
#include "project/tester/windows/testedit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "controls/dialogs/dialogsupport.h"
#include "core/components/language.h"
#include "core/paths.h"
#include "core/stringlist.h"
#include "gui/messageboxes.h"
#include "project/tester/windows/formsupport.h"

using controls::CFileDialogTexts;
using controls::CQtFileDialog;
using controls::JobModeAnswer;
using controls::RegisterDialogTexts;
using controls::RunDialog;
using core::CAppContext;
using core::CStringList;
using core::GetAbsolutePath;
using core::OpenSaveFile;

using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::JobMode;
using gui::ShowMessageBox;

using testerwin::Q;
using testerwin::R;
using testerwin::S;

namespace {
// The dialog registers under its class name once its controls exist, so that its language
// block reaches every text, the tab titles and column headers included.
void Register(QDialog* d, const char* className, std::initializer_list<std::pair<QObject*, const char*>> names) {
  testerwin::NameControls(d, className, names);
  RegisterDialogTexts(d, className);
}

// Picks a file through the form's file dialog of that name, starting in the start folder;
// the name comes back absolute.
bool PickFile(QObject* form, const char* name, const std::string& start, const std::string& current,
              std::string& chosen) {
  // The texts objects are created in the dialog's constructor under the names passed here. An
  // unknown name gives false, just like a cancelled dialog, and chosen is left untouched in both
  // cases.
  auto* texts = form->findChild<CFileDialogTexts*>(name, Qt::FindDirectChildrenOnly);
  if (!texts) return false;
  CQtFileDialog& d = texts->Dialog();
  if (!OpenSaveFile(d, start, current)) return false;
  chosen = GetAbsolutePath(start, d.FileName);
  return true;
}

// Ctrl+Enter anywhere in the dialog clicks OK.
void OkShortcut(QDialog* d, QPushButton* ok) {
  // Qt treats the main Return key and the keypad Enter as different keys, so each needs its own
  // shortcut. Going through click keeps the path the same as a press of the button.
  for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
    QObject::connect(new QShortcut(k, d), &QShortcut::activated, ok, &QPushButton::click);
}

// A key of a list (Insert, Delete, Enter) runs a command while the list has the focus.
void ListKey(QWidget* list, Qt::Key key, const std::function<void()>& command) {
  auto* s = new QShortcut(QKeySequence(key), list);
  // The default context covers the whole window: the same key on the three lists of a test would
  // then be ambiguous, and Enter would be taken from the other controls. WidgetShortcut limits it
  // to the list that has the focus.
  s->setContext(Qt::WidgetShortcut);
  QObject::connect(s, &QShortcut::activated, list, command);
}

// The value line as the value-entry dialog gets it when none is given by the environment.
bool AskValueLine(QWidget* parent, std::string& line) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent, R("Значение"), R("Объект, формат и значение"), QLineEdit::Normal, Q(line), &ok);
  // The caller's line changes only on OK; after a cancel it still holds the text that was offered.
  if (ok) line = S(text);
  return ok;
}
}  // namespace

// ---------------------------------------------------------------- one test

TTestEdit::TTestEdit() {
  setWindowTitle(R("Свойства теста"));
  auto* box = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  Label2 = new QLabel(R("Название теста"), this);
  Edit4 = new QLineEdit(this);
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(Edit4, 0, 1, 1, 4);
  CheckBox1 = new QCheckBox(R("Такты"), this);
  Edit1 = new QLineEdit("1000", this);
  Label1 = new QLabel(R("кТик"), this);
  CheckBox5 = new QCheckBox(R("Ограничение по тактам"), this);
  grid->addWidget(CheckBox1, 1, 0);
  grid->addWidget(Edit1, 1, 1);
  grid->addWidget(Label1, 1, 2);
  grid->addWidget(CheckBox5, 1, 3, 1, 2);
  CheckBox2 = new QCheckBox(R("Сегмент"), this);
  Edit2 = new QLineEdit("0", this);
  CheckBox3 = new QCheckBox(R("Смещение"), this);
  Edit3 = new QLineEdit("0", this);
  grid->addWidget(CheckBox2, 2, 0);
  grid->addWidget(Edit2, 2, 1);
  grid->addWidget(CheckBox3, 2, 3);
  grid->addWidget(Edit3, 2, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  box->addLayout(grid);

  PageControl1 = new QTabWidget(this);
  // The order matters: a page's index is also its index in Lists and in Model.Lists, and the
  // commands use the current tab's index for both. Moving a title here without moving the model's
  // list would show values under the wrong tab.
  const char* pages[3] = {"Метки", "Параметры", "Результаты"};
  for (int i = 0; i < 3; ++i) {
    auto* list = new QTreeWidget(PageControl1);
    list->setHeaderLabels({R("Объект"), R("Значение")});
    list->setColumnWidth(0, 400);
    list->setColumnWidth(1, 300);
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformRowHeights(true);
    list->setStyleSheet(
        "QTreeView::item { border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }");
    // Object names count from 1 while the indexes count from 0, so page 0 is "ListView1". The
    // names are set here because the lists are missing from the table given to Register below.
    list->setObjectName(QString("ListView%1").arg(i + 1));
    Lists[i] = list;
    PageControl1->addTab(list, R(pages[i]));
    // A single click opens the value for editing, so choosing a row for Delete or for a move
    // without opening it is done with the arrow keys.
    connect(list, &QTreeWidget::itemClicked, this, [this] { EditItem(); });
    ListKey(list, Qt::Key_Insert, [this] { AddItem(); });
    ListKey(list, Qt::Key_Delete, [this] { DeleteItem(); });
    ListKey(list, Qt::Key_Return, [this] { EditItem(); });
    ListKey(list, Qt::Key_Enter, [this] { EditItem(); });
  }
  box->addWidget(PageControl1, 1);

  auto* buttons = new QHBoxLayout;
  Button3 = new QPushButton(R("Добавить"), this);
  Button4 = new QPushButton(R("Удалить"), this);
  Button5 = new QPushButton(R("Удалить все"), this);
  Button6 = new QPushButton(R("Раньше"), this);
  Button7 = new QPushButton(R("Позже"), this);
  Button1 = new QPushButton("Ok", this);
  Button2 = new QPushButton(R("Отмена"), this);
  Button1->setDefault(true);
  for (QPushButton* b : {Button3, Button4, Button5, Button6, Button7}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  box->addLayout(buttons);
  connect(Button3, &QPushButton::clicked, this, [this] { AddItem(); });
  connect(Button4, &QPushButton::clicked, this, [this] { DeleteItem(); });
  connect(Button5, &QPushButton::clicked, this, [this] { DeleteAll(); });
  connect(Button6, &QPushButton::clicked, this, [this] { MoveItem(-1); });
  connect(Button7, &QPushButton::clicked, this, [this] { MoveItem(1); });
  connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
  // Ticking the cycles box enables its field and the limit check, and ticks the check;
  // unticking disables both and leaves the check as it is.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CheckBox5->setChecked(true);
    EnableFields();
  });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { EnableFields(); });
  connect(CheckBox3, &QCheckBox::toggled, this, [this] { EnableFields(); });
  OkShortcut(this, Button1);
  resize(760, 460);
  Register(this, "TTestEdit",
           // clang-format off
           {{Edit4, "Edit4"}, {Edit1, "Edit1"}, {Edit2, "Edit2"}, {Edit3, "Edit3"}, {CheckBox1, "CheckBox1"},
            {CheckBox5, "CheckBox5"}, {CheckBox2, "CheckBox2"}, {CheckBox3, "CheckBox3"}, {Label1, "Label1"},
            {Label2, "Label2"}, {PageControl1, "PageControl1"}, {Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"},
            {Button4, "Button4"}, {Button5, "Button5"}, {Button6, "Button6"}, {Button7, "Button7"}});
  // clang-format on
}

TTestEdit::~TTestEdit() { core::UnRegisterTexts(this); }

// Derives the enabled state from the boxes alone, so it can be called at any time and in any
// order. A disabled field keeps its text, and Store still copies it to the model.
void TTestEdit::EnableFields() {
  Edit1->setEnabled(CheckBox1->isChecked());
  CheckBox5->setEnabled(CheckBox1->isChecked());
  Edit2->setEnabled(CheckBox2->isChecked());
  Edit3->setEnabled(CheckBox3->isChecked());
}

// Rebuilds one page from the model, which destroys the old items, so callers keep row numbers and
// not item pointers. A select outside the rows, such as -1 or any number for an empty list,
// selects nothing.
void TTestEdit::ShowList(int list, int select) {
  QTreeWidget* w = Lists[list];
  w->clear();
  for (const CTestValueItem& item : Model.Lists[list])
    w->addTopLevelItem(new QTreeWidgetItem({Q(item.Object), Q(item.Value)}));
  if (select >= 0 && select < w->topLevelItemCount()) w->setCurrentItem(w->topLevelItem(select));
}

// Loads the block into the model first and the controls from it. The kept dialog may still show
// the previous test, so every field, all three lists and the current tab are set again.
void TTestEdit::Fill(const CTestBlock& block) {
  Model.Fill(block);
  Edit4->setText(Q(Model.Name));
  Edit1->setText(Q(Model.Cycles));
  Edit2->setText(Q(Model.Segment));
  Edit3->setText(Q(Model.Offset));
  // Blocks the toggled handler, which would tick CheckBox5 as if the user had switched the cycles
  // on. A block with CyclesOn true and CheckCycles false thus shows the first box ticked and the
  // second clear. The blocker lasts to the end of the method.
  const QSignalBlocker b1(CheckBox1);
  CheckBox1->setChecked(Model.CyclesOn);
  CheckBox5->setChecked(Model.CheckCycles);
  CheckBox2->setChecked(Model.SegmentOn);
  CheckBox3->setChecked(Model.OffsetOn);
  // Needed explicitly: CheckBox1 is silenced here, and the other boxes signal only when their
  // state really changes.
  EnableFields();
  for (int i = 0; i < 3; ++i) ShowList(i, -1);
  PageControl1->setCurrentIndex(0);
}

// Copies only the fields and boxes. The three value lists need no copying, because the list
// commands edit them directly in the model.
void TTestEdit::Store() {
  Model.Name = S(Edit4->text());
  Model.Cycles = S(Edit1->text());
  Model.Segment = S(Edit2->text());
  Model.Offset = S(Edit3->text());
  Model.CyclesOn = CheckBox1->isChecked();
  Model.CheckCycles = CheckBox5->isChecked();
  Model.SegmentOn = CheckBox2->isChecked();
  Model.OffsetOn = CheckBox3->isChecked();
}

// The constructor adds three pages and no code here removes one, so the index stays within 0 to 2.
QTreeWidget* TTestEdit::ActiveList() const { return Lists[PageControl1->currentIndex()]; }

void TTestEdit::AddItem() {
  const int list = PageControl1->currentIndex();
  // With no current item the index is -1, and the entry then starts from an empty line.
  const int at = ActiveList()->indexOfTopLevelItem(ActiveList()->currentItem());
  auto& items = Model.Lists[list];
  std::string line = at >= 0 ? CTestEditModel::JoinLine(items[size_t(at)]) : std::string();
  // EnterValue, when set, replaces the built-in input box. Either one edits line in place, and
  // false means cancelled, before the model has been touched.
  if (!(EnterValue ? EnterValue(line) : AskValueLine(this, line))) return;
  // The new value goes to the end of the list, not next to the row it was copied from, and that
  // last row is then selected.
  items.push_back(CTestEditModel::SplitLine(line));
  ShowList(list, int(items.size()) - 1);
}

void TTestEdit::EditItem() {
  const int list = PageControl1->currentIndex();
  const int at = ActiveList()->indexOfTopLevelItem(ActiveList()->currentItem());
  if (at < 0) return;
  auto& items = Model.Lists[list];
  // The object and value columns are edited as one line: JoinLine puts them together for the entry
  // and SplitLine divides the answer again.
  std::string line = CTestEditModel::JoinLine(items[size_t(at)]);
  if (!(EnterValue ? EnterValue(line) : AskValueLine(this, line))) return;
  items[size_t(at)] = CTestEditModel::SplitLine(line);
  ShowList(list, at);
}

void TTestEdit::DeleteItem() {
  const int list = PageControl1->currentIndex();
  const int at = ActiveList()->indexOfTopLevelItem(ActiveList()->currentItem());
  auto& items = Model.Lists[list];
  if (at < 0) return;
  items.erase(items.begin() + at);
  // Selects the row that moved up into the gap, or the new last row. Deleting row 2 of three
  // leaves two rows, so min(2, 1) selects row 1; deleting the only row gives -1 and no selection.
  ShowList(list, std::min(at, int(items.size()) - 1));
}

void TTestEdit::DeleteAll() {
  const int list = PageControl1->currentIndex();
  Model.Lists[list].clear();
  ShowList(list, -1);
}

void TTestEdit::MoveItem(int delta) {
  const int list = PageControl1->currentIndex();
  const int at = ActiveList()->indexOfTopLevelItem(ActiveList()->currentItem());
  auto& items = Model.Lists[list];
  const int to = at + delta;
  // The check of at is needed besides that of to: with nothing selected, at is -1 and a move down
  // gives to = 0, which looks valid in a list that has rows. Moving row 0 up gives -1 and does
  // nothing.
  if (at < 0 || to < 0 || to >= int(items.size())) return;
  std::swap(items[size_t(at)], items[size_t(to)]);
  ShowList(list, to);
}

// The OK button and Ctrl+Enter both end here. Store runs first so that CanAccept judges what the
// controls show now; on refusal the dialog stays open with the focus in the name field.
void TTestEdit::accept() {
  Store();
  if (!Model.CanAccept()) {
    Edit4->setFocus();
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------- the list of tests

TTestsEdit::TTestsEdit(CAppContext& context) : App(context) {
  setWindowTitle(R("Редактор тестов"));
  auto* box = new QVBoxLayout(this);
  auto* report = new QHBoxLayout;
  CheckBox4 = new QCheckBox(R("Отчет"), this);
  Edit4 = new QLineEdit("report.txt", this);
  Button8 = new QPushButton("...", this);
  Button8->setFixedWidth(32);
  report->addWidget(CheckBox4);
  report->addWidget(Edit4, 1);
  report->addWidget(Button8);
  box->addLayout(report);
  auto* options = new QGridLayout;
  CheckBox2 = new QCheckBox(R("Статистика"), this);
  CheckBox3 = new QCheckBox(R("Следить за отчетом"), this);
  CheckBox5 = new QCheckBox(R("Показать отчет"), this);
  CheckBox1 = new QCheckBox(R("Останавливать при ошибке"), this);
  options->addWidget(CheckBox2, 0, 0);
  options->addWidget(CheckBox3, 0, 1);
  options->addWidget(CheckBox5, 1, 0);
  options->addWidget(CheckBox1, 1, 1);
  box->addLayout(options);
  Label2 = new QLabel(R("Список тестов"), this);
  box->addWidget(Label2);
  auto* middle = new QHBoxLayout;
  ListBox1 = new QListWidget(this);
  middle->addWidget(ListBox1, 1);
  auto* side = new QVBoxLayout;
  Button9 = new QPushButton(R("Добавить"), this);
  Button10 = new QPushButton(R("Удалить"), this);
  Button11 = new QPushButton(R("Удалить все"), this);
  Button12 = new QPushButton(R("Раньше"), this);
  Button13 = new QPushButton(R("Позже"), this);
  Button3 = new QPushButton(R("Сохранить"), this);
  Button4 = new QPushButton(R("Загрузить"), this);
  for (QPushButton* b : {Button9, Button10, Button11, Button12, Button13}) side->addWidget(b);
  side->addSpacing(12);
  side->addWidget(Button3);
  side->addWidget(Button4);
  side->addStretch();
  middle->addLayout(side);
  box->addLayout(middle, 1);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton("Ok", this);
  Button2 = new QPushButton(R("Отмена"), this);
  Button1->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  box->addLayout(buttons);

  auto reportEnabled = [this] {
    Edit4->setEnabled(CheckBox4->isChecked());
    Button8->setEnabled(CheckBox4->isChecked());
  };
  connect(CheckBox4, &QCheckBox::toggled, this, reportEnabled);
  // The signal fires only on a change, so the starting state of the name field and its button is
  // set by a direct call.
  reportEnabled();
  connect(Button9, &QPushButton::clicked, this, [this] { AddTest(); });
  connect(Button10, &QPushButton::clicked, this, [this] { DeleteTest(); });
  connect(Button11, &QPushButton::clicked, this, [this] { DeleteAll(); });
  connect(Button12, &QPushButton::clicked, this, [this] { MoveTest(-1); });
  connect(Button13, &QPushButton::clicked, this, [this] { MoveTest(1); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { EditTest(); });
  ListKey(ListBox1, Qt::Key_Insert, [this] { AddTest(); });
  ListKey(ListBox1, Qt::Key_Delete, [this] { DeleteTest(); });
  ListKey(ListBox1, Qt::Key_Return, [this] { EditTest(); });
  ListKey(ListBox1, Qt::Key_Enter, [this] { EditTest(); });
  // These three objects belong to the dialog and are looked up by PickFile under the names given
  // here, so a name must be changed in both places. They are created before Register, like the
  // controls.
  new CFileDialogTexts(this, "ReportDialog", CQtFileDialog::CKind::fdOpen, "Выбор файла с отчетом", "Все файлы|*.*", "",
                       false);
  new CFileDialogTexts(this, "SaveDialog", CQtFileDialog::CKind::fdSave, "Сохранение набора тестов",
                       "Набор тестов|*.tst", "tst", false);
  new CFileDialogTexts(this, "LoadDialog", CQtFileDialog::CKind::fdOpen, "Загрузка набора тестов", "Набор тестов|*.tst",
                       "tst", true);
  connect(Button8, &QPushButton::clicked, this, [this] {
    std::string file;
    if (PickFile(this, "ReportDialog", App.StartPath, S(Edit4->text()), file)) Edit4->setText(Q(file));
  });
  connect(Button3, &QPushButton::clicked, this, [this] {
    std::string file;
    if (PickFile(this, "SaveDialog", App.StartPath, "", file)) SaveTo(file);
  });
  connect(Button4, &QPushButton::clicked, this, [this] {
    std::string file;
    if (PickFile(this, "LoadDialog", App.StartPath, "", file)) LoadFrom(file);
  });
  connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
  OkShortcut(this, Button1);
  resize(520, 420);
  Register(this, "TTestsEdit",
           // clang-format off
           {{CheckBox4, "CheckBox4"}, {Edit4, "Edit4"}, {Button8, "Button8"}, {CheckBox2, "CheckBox2"},
            {CheckBox3, "CheckBox3"}, {CheckBox5, "CheckBox5"}, {CheckBox1, "CheckBox1"}, {Label2, "Label2"},
            {ListBox1, "ListBox1"}, {Button9, "Button9"}, {Button10, "Button10"}, {Button11, "Button11"},
            {Button12, "Button12"}, {Button13, "Button13"}, {Button3, "Button3"}, {Button4, "Button4"},
            {Button1, "Button1"}, {Button2, "Button2"}});
  // clang-format on
}

TTestsEdit::~TTestsEdit() {
  // The context may hold no language object, so the pointer is checked before the dialog is
  // removed from it.
  if (App.GlobalLanguage) App.GlobalLanguage->UnRegister(this);
}

void TTestsEdit::ShowList(int select) {
  ListBox1->clear();
  // Rows follow the order of Model.Tests, and the commands use a row number directly as an index
  // into it.
  for (const std::string& name : Model.Names()) ListBox1->addItem(Q(name));
  if (select >= 0 && select < ListBox1->count()) ListBox1->setCurrentRow(select);
}

// Turns "no current item" into -1, the value the commands test for before they index the model.
int TTestsEdit::Selected() const { return ListBox1->currentItem() ? ListBox1->currentRow() : -1; }

// Header options the description does not name keep what the controls showed.
void TTestsEdit::Fill(const std::vector<std::string>& description) {
  // Puts the controls' values into the model first, so that an option Model.Fill leaves alone
  // comes back to its control unchanged.
  Store();
  Model.Fill(description);
  CheckBox4->setChecked(Model.Report);
  Edit4->setText(Q(Model.ReportFile));
  CheckBox1->setChecked(Model.StopOnError);
  CheckBox2->setChecked(Model.Statistics);
  CheckBox3->setChecked(Model.WatchReport);
  CheckBox5->setChecked(Model.ShowReport);
  ShowList(0);
}

// Mirrors the assignments in Fill. The box numbers do not follow the order of the options, so a
// new option must be paired with the same box in both methods.
void TTestsEdit::Store() {
  Model.Report = CheckBox4->isChecked();
  Model.ReportFile = S(Edit4->text());
  Model.StopOnError = CheckBox1->isChecked();
  Model.Statistics = CheckBox2->isChecked();
  Model.WatchReport = CheckBox3->isChecked();
  Model.ShowReport = CheckBox5->isChecked();
}

// A new test starts as a copy of the selected one.
void TTestsEdit::AddTest() {
  const int at = Selected();
  CTestBlock block = at >= 0 ? Model.Tests[size_t(at)] : CTestBlock();
  // EditBlock, when set, takes the place of the single-test dialog. Both edit the local copy, so a
  // cancel leaves the model and the list as they were.
  if (!(EditBlock ? EditBlock(block) : TestEditExecute(EnterValue, block))) return;
  Model.Add(block);
  ShowList(int(Model.Tests.size()) - 1);
}

void TTestsEdit::EditTest() {
  const int at = Selected();
  // A test with no lines is not opened, and neither is a missing selection; for both the command
  // simply does nothing.
  if (at < 0 || Model.Tests[size_t(at)].empty()) return;
  CTestBlock block = Model.Tests[size_t(at)];
  if (!(EditBlock ? EditBlock(block) : TestEditExecute(EnterValue, block))) return;
  Model.Replace(at, block);
  ShowList(at);
}

void TTestsEdit::DeleteTest() {
  const int at = Selected();
  if (at < 0) return;
  Model.Remove(at);
  ShowList(std::min(at, int(Model.Tests.size()) - 1));
}

void TTestsEdit::DeleteAll() {
  Model.Clear();
  ShowList(-1);
}

void TTestsEdit::MoveTest(int delta) {
  const int at = Selected();
  // Move returns the row to select afterwards, so the selection follows the test and repeated
  // presses keep moving it.
  if (at >= 0) ShowList(Model.Move(at, delta));
}

// A file that cannot be written or read is reported in a box; the dialog stays as it was.
void TTestsEdit::SaveTo(const std::string& file) {
  // Tests are edited in the model, but the report options live in the controls until Store, so
  // without this call the file would get their old values.
  Store();
  CStringList lines;
  lines.AddStrings(Model.Write());
  try {
    // A relative name is resolved against the start folder. The Save button already passes an
    // absolute one.
    lines.SaveToFile(GetAbsolutePath(App.StartPath, file));
  } catch (const std::exception& e) {
    ShowMessageBox(this, e.what(), S(windowTitle()), CBoxIcon::biError, CBoxButtons::bbOk);
  }
}

void TTestsEdit::LoadFrom(const std::string& file) {
  CStringList lines;
  try {
    lines.LoadFromFile(GetAbsolutePath(App.StartPath, file));
  } catch (const std::exception& e) {
    ShowMessageBox(this, e.what(), S(windowTitle()), CBoxIcon::biError, CBoxButtons::bbOk);
    // Returns before Fill, so after a failed read neither the model nor the controls have changed.
    return;
  }
  Fill(lines.ToVector());
}

// ---------------------------------------------------------------- the program's dialogs

namespace {
std::unique_ptr<TTestEdit> TestEditInstance;
std::unique_ptr<TTestsEdit> TestsEditInstance;
}  // namespace

// The dialogs go before the application object: a widget deleted after it crashes the
// program on its way out.
static void ReleaseTestEditWindows() {
  TestEditInstance.reset();
  TestsEditInstance.reset();
}

TTestEdit& TestEditWindow() {
  // The routine is added only while neither dialog exists, and it releases both, so one
  // registration serves whichever is created first. TestsEditWindow makes the same test.
  if (!TestEditInstance && !TestsEditInstance) qAddPostRoutine(ReleaseTestEditWindows);
  if (!TestEditInstance) TestEditInstance = std::make_unique<TTestEdit>();
  return *TestEditInstance;
}

TTestsEdit& TestsEditWindow(CAppContext& context) {
  if (!TestEditInstance && !TestsEditInstance) qAddPostRoutine(ReleaseTestEditWindows);
  // The context is used only when the dialog is created; later calls return the same dialog with
  // the context of the first call.
  if (!TestsEditInstance) TestsEditInstance = std::make_unique<TTestsEdit>(context);
  return *TestsEditInstance;
}

// In job mode nobody answers a dialog: both are cancelled and logged.
bool TestEditExecute(const CEnterValue& enterValue, CTestBlock& lines) {
  if (JobMode()) return JobModeAnswer("TestEdit", "Свойства теста", false);
  TTestEdit& d = TestEditWindow();
  // The dialog is shared between calls, so the callback is set each time; otherwise the one from
  // the previous caller would stay in use.
  d.EnterValue = enterValue;
  d.Fill(lines);
  d.Edit4->setFocus();
  if (RunDialog(&d) != QDialog::Accepted) return false;
  // No Store is needed here, because accept has already copied the controls into the model. On
  // cancel the caller's block is not written.
  lines = d.Model.Write();
  return true;
}

bool TestsEditExecute(CAppContext& context, const CEnterValue& enterValue, std::vector<std::string>& description) {
  if (JobMode()) return JobModeAnswer("TestsEdit", "Редактор тестов", false);
  TTestsEdit& d = TestsEditWindow(context);
  d.EnterValue = enterValue;
  d.Fill(description);
  d.ListBox1->setFocus();
  if (RunDialog(&d) != QDialog::Accepted) return false;
  // Brings the report options into the model before Write; the tests themselves are already there.
  d.Store();
  description = d.Model.Write();
  return true;
}
