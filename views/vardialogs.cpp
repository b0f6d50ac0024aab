// The dialogs of the variables view: the choice of program and user variables, and one
// user variable by hand.
#include <QKeyEvent>

#include "controls/forms.h"
#include "controls/listcontrols.h"
#include "core/listsupport.h"
#include "core/textforms.h"
#include "debugger/processor.h"
#include "views/dialoghelpers.h"
#include "views/uservars.h"
#include "views/viewdialogs.h"
#include "views/viewtexts.h"

using controls::CachedForm;
using controls::CDialogForm;
using controls::CFileDialogTexts;
using controls::CQtFileDialog;
using controls::DelItem;
using controls::DownItem;
using controls::JobModeAnswer;
using controls::MoveAllItems;
using controls::MoveSelItems;
using controls::RegisterDialogTexts;
using controls::RunDialog;
using controls::UpItem;
using core::CStringList;
using core::CStrings;
using core::MatchIndex;
using core::NameToString;
using core::StringToName;

using namespace views;
using namespace views::dlg;

namespace {

// Builds the edit model from the processor's resource names and the fields of v. ExtentOf holds
// the raw processor pointer, so the model and its copies can be asked for an extent only while
// that processor exists.
CEditVarModel UserModel(CProcessor* processor, const CUserVariable& v) {
  CStringList resources;
  processor->GetResourcesList(0xFFFFFFFFu, 0x10000010u, resources);
  CEditVarModel model;
  model.ExtentOf = [processor](const std::string& name, CEditVarModel::CExtent& e) {
    dev::CResourceData* r = processor->GetResource(name);
    // An unknown name leaves e as it was; the caller must look at the result before using it.
    if (!r) return false;
    e = {r->BaseIndex, r->Count, r->Width};
    return true;
  };
  // The order is first word, first bit, last word, last bit, the same as in the arrays given to
  // AddRange.
  const std::string range[4] = {v.FirstWord, v.FirstBit, v.LastWord, v.LastBit};
  model.Start(processor->GetName(), resources.ToVector(), v.Processor, v.Type, v.Resource, v.Caption, range);
  return model;
}

}  // namespace

// ---- variables

TSelectVars::TSelectVars(QWidget*)
    : CViewSettingsForm("TSelectVars", 520, 392),
      SaveDialog(CQtFileDialog::CKind::fdSave, "Сохранить настройки окна переменных",
                 "Настройки окна переменных (*.vars)|*.vars", "vars", false),
      LoadDialog(CQtFileDialog::CKind::fdOpen, "Загрузить настройки окна переменных",
                 "Настройки окна переменных (*.vars)|*.vars", "vars", true) {
  // The program page moves names between ListBox1, the ones left out, and ListBox2, the ones in
  // the window; the user page keeps variable texts in ListBox3. While the dialog is open the
  // widgets hold the working state, and Model catches up when Collect runs.
  setWindowTitle("Свойства");
  Label1 = AddLabel(this, "Заголовок окна", 8, 8);
  Edit3 = AddEdit(this, 8, 26, 320);
  Label2 = AddLabel(this, "Количество колонок", 344, 8, 168);
  UpDown1 = AddSpin(this, 344, 26, 1, 32767);
  Pages = new QTabWidget(this);
  Pages->setGeometry(8, 58, 504, 290);
  auto* program = new QWidget;
  auto* user = new QWidget;
  Pages->addTab(program, "Переменные программы");
  Pages->addTab(user, "Переменные пользователя");
  Label3 = AddLabel(program, "В программе", 6, 4);
  ListBox1 = AddList(program, 6, 22, 190, 176);
  Edit1 = AddEdit(program, 6, 204, 190);
  Add = AddPageButton(program, ">", 212, 40, 64);
  AddAll = AddPageButton(program, ">>", 212, 72, 64);
  Remove = AddPageButton(program, "<", 212, 120, 64);
  RemoveAll = AddPageButton(program, "<<", 212, 152, 64);
  Label4 = AddLabel(program, "В окне", 292, 4);
  ListBox2 = AddList(program, 292, 22, 200, 200);
  Earlier = AddPageButton(program, "Раньше", 292, 228, 97);
  Later = AddPageButton(program, "Позже", 395, 228, 97);
  ListBox3 = AddList(user, 6, 6, 380, 248);
  NewVar = AddPageButton(user, "Добавить", 396, 6, 96);
  EditVar = AddPageButton(user, "Изменить", 396, 38, 96);
  DeleteVar = AddPageButton(user, "Удалить", 396, 70, 96);
  VarEarlier = AddPageButton(user, "Раньше", 396, 118, 96);
  VarLater = AddPageButton(user, "Позже", 396, 150, 96);
  // Several names can be marked and moved in one step, so the handlers work on the selection and
  // not on the current row.
  for (QListWidget* box : {ListBox1, ListBox2}) box->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (QObject* o : {static_cast<QObject*>(ListBox1), static_cast<QObject*>(Edit1), static_cast<QObject*>(ListBox3)})
    o->installEventFilter(this);
  connect(Add, &QPushButton::clicked, this, [this] { DoAdd(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { DoAdd(); });
  connect(AddAll, &QPushButton::clicked, this, [this] { MoveAllItems(ListBox1, ListBox2); });
  connect(Remove, &QPushButton::clicked, this, [this] { MoveSelItems(ListBox2, ListBox1); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { MoveSelItems(ListBox2, ListBox1); });
  connect(RemoveAll, &QPushButton::clicked, this, [this] { MoveAllItems(ListBox2, ListBox1); });
  connect(Earlier, &QPushButton::clicked, this, [this] { UpItem(ListBox2); });
  connect(Later, &QPushButton::clicked, this, [this] { DownItem(ListBox2); });
  // textEdited comes from typing and not from setText, so Setup and DoAdd can fill the edit
  // without moving the selection in the list.
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
    CStringList names;
    for (int i = 0; i < ListBox1->count(); ++i) names.Add(ListBox1->item(i)->text().toStdString());
    const int best = MatchIndex(names, text.toStdString());
    const auto selected = ListBox1->selectedItems();
    // A negative index means no match and leaves the selection alone. So does a match that is
    // already the one selected line.
    if (best < 0 || (selected.size() == 1 && ListBox1->row(selected.front()) == best)) return;
    // Other lines may be marked as well; without clearing them DoAdd could move more than the
    // match.
    ListBox1->clearSelection();
    ListBox1->setCurrentRow(best);
  });
  connect(NewVar, &QPushButton::clicked, this, [this] { DoUserVar(false); });
  connect(EditVar, &QPushButton::clicked, this, [this] { DoUserVar(true); });
  connect(ListBox3, &QListWidget::itemDoubleClicked, this, [this] { DoUserVar(true); });
  connect(DeleteVar, &QPushButton::clicked, this, [this] { DelItem(ListBox3); });
  connect(VarEarlier, &QPushButton::clicked, this, [this] { UpItem(ListBox3); });
  connect(VarLater, &QPushButton::clicked, this, [this] { DownItem(ListBox3); });
  Save = AddButton("Сохранить...", 8, 358, 95);
  Load = AddButton("Загрузить...", 109, 358, 95);
  Ok = AddButton("Ok", 356, 358);
  Cancel = AddButton("Отмена", 437, 358);
  // Enter presses this button unless eventFilter takes the key first, as it does for the program
  // list, the name edit and the user list.
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, [this] {
    // CanAccept judges Model, so the widgets are copied into it first. When it refuses, the dialog
    // stays open with its contents.
    Collect();
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Save, &QPushButton::clicked, this, [this] {
    // Saving stores what the widgets show now, even though the user may still cancel the dialog.
    Collect();
    CViewSettings s;
    ListsToSettings(s, Model.Caption, Model.Columns, Model.Window, Model.User);
    SaveSettings(*App, this, CSettingsKind::Vars, SaveDialog, s);
  });
  connect(Load, &QPushButton::clicked, this, [this] {
    Collect();
    CViewSettings s;
    // The current caption and column count go in first, so they stay in force if loading leaves
    // those fields untouched.
    s.WindowCaption = QString::fromStdString(Model.Caption);
    s.Columns = Model.Columns;
    if (!LoadSettings(*App, this, CSettingsKind::Vars, LoadDialog, s)) return;
    // Collect has split the visible names over two lists, and they are joined again before the
    // loaded choice is applied. With a and c on the left and b in the window, Start receives a, c,
    // b.
    CNames visible = Model.Model;
    visible.insert(visible.end(), Model.Window.begin(), Model.Window.end());
    Model.Start(visible, s.FirstList.ToVector(), s.SecondList.ToVector(), s.WindowCaption.toStdString(), "", s.Columns);
    // Passing the form's own Model is fine here, because Setup's first assignment then copies the
    // object onto itself.
    Setup(Model, Processor);
  });
  new CFileDialogTexts(this, "SaveDialog", SaveDialog);
  new CFileDialogTexts(this, "LoadDialog", LoadDialog);
  RegisterDialogTexts(this, "TSelectVars");
}

// Fills the widgets from the model, both when the dialog opens and after a load. The form comes
// from CachedForm and may carry the contents of an earlier run, so each field the user can change
// has to be set here.
void TSelectVars::Setup(const CSelectVarsModel& model, CProcessor* processor) {
  Model = model;
  Processor = processor;
  Edit3->setText(QString::fromStdString(Model.Caption));
  UpDown1->setValue(Model.Columns);
  SetItems(ListBox1, Model.Model);
  SetItems(ListBox2, Model.Window);
  SetItems(ListBox3, Model.User);
  // Row -1 means no current line, which is the right state for an empty list.
  ListBox1->setCurrentRow(ListBox1->count() > 0 ? 0 : -1);
  Edit1->setText(ListBox1->count() > 0 ? ListBox1->item(0)->text() : QString());
  ListBox3->setCurrentRow(ListBox3->count() > 0 ? 0 : -1);
  Pages->setCurrentIndex(0);
  Edit3->setFocus();
}

// The counterpart of Setup. Model does not follow the widgets by itself, so this has to run before
// Model is checked, saved or merged with loaded settings.
void TSelectVars::Collect() {
  Model.Caption = Text(Edit3);
  Model.Columns = UpDown1->value();
  Model.Model = Items(ListBox1);
  Model.Window = Items(ListBox2);
  Model.User = Items(ListBox3);
}

// Adds either the typed name or the selected lines to the window's list. AddsTypedName decides
// from the typed text and the first selected line, with null standing for an empty selection.
void TSelectVars::DoAdd() {
  const auto selected = ListBox1->selectedItems();
  const std::string first = selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
  const std::string filter = Text(Edit1);
  if (AddsTypedName(filter, selected.isEmpty() ? nullptr : &first))
    ListBox2->addItem(QString::fromStdString(filter));
  else
    MoveSelItems(ListBox1, ListBox2);
  const auto now = ListBox1->selectedItems();
  // The edit follows the selection left after the move and is emptied when there is none. After a
  // typed name was added the selection has not changed, so the edit returns to the selected line's
  // text.
  Edit1->setText(now.isEmpty() ? QString() : now.front()->text());
}

// With replace the current line is edited in place; without it a new line is appended. In both
// cases the current line, if there is one, supplies the starting values of the dialog.
void TSelectVars::DoUserVar(bool replace) {
  // Parsing, editing and formatting a variable all need the processor, so without one the buttons
  // and keys do nothing.
  if (!Processor) return;
  QListWidgetItem* item = ListBox3->currentItem();
  if (replace && !item) return;
  CUserVariable v;
  // The result is not needed: a text that cannot be parsed still opens the dialog, with whatever
  // fields were read.
  if (item) StringToVar(*Processor, item->text().toStdString(), v);
  if (!EditVarExecute(Processor, v)) return;
  const QString text = QString::fromStdString(VarToString(*Processor, v));
  if (replace) {
    item->setText(text);
  } else {
    ListBox3->addItem(text);
    // The new line becomes current, so that Edit, Delete and the move buttons act on it next.
    ListBox3->setCurrentRow(ListBox3->count() - 1);
  }
}

// Gives the lists and the name edit their keys. Returning true consumes the key, which keeps Enter
// from reaching the default button and closing the dialog.
bool TSelectVars::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (watched == ListBox1 || watched == Edit1)) {
      // Ctrl+Enter moves the selected line itself, whatever was typed.
      if (key->modifiers() & Qt::ControlModifier) {
        const auto selected = ListBox1->selectedItems();
        // DoAdd compares the edit with the first selected line. Copying that line into the edit
        // makes the two equal before it decides.
        if (!selected.isEmpty()) Edit1->setText(selected.front()->text());
      }
      DoAdd();
      return true;
    }
    if (watched == ListBox3) {
      // In the user list Insert adds, Delete removes and Enter edits, through the same calls as
      // the buttons beside it.
      if (key->key() == Qt::Key_Insert) {
        DoUserVar(false);
        return true;
      }
      if (key->key() == Qt::Key_Delete) {
        DelItem(ListBox3);
        return true;
      }
      if (enter) {
        DoUserVar(true);
        return true;
      }
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

bool SelectVarsExecute(core::CAppContext& app, CProcessor* processor, const CNames& visible, QString& caption,
                       int& columns, CStrings& dbgs, CStrings& vars) {
  // In job mode the answer comes from JobModeAnswer and no form is created.
  if (views::InJobMode()) return JobModeAnswer("Variables", caption.toStdString(), false);
  auto* f = CachedForm<TSelectVars>();
  f->App = &app;
  CSelectVarsModel model;
  model.Start(visible, dbgs.ToVector(), vars.ToVector(), caption.toStdString(),
              CViewTexts::Get().VarsName.toStdString(), columns);
  f->Setup(model, processor);
  const bool ok = RunDialog(f) == QDialog::Accepted;
  // The form outlives this call, so the pointer is dropped at once, whether the dialog was
  // accepted or not. DoUserVar checks it for null.
  f->Processor = nullptr;
  if (!ok) return false;
  // Model is up to date here, because the Ok handler runs Collect just before it accepts. On a
  // cancel the caller's caption, columns and lists stay as they were.
  caption = QString::fromStdString(f->Model.Caption);
  columns = f->Model.Columns;
  ToStrings(f->Model.Window, dbgs);
  ToStrings(f->Model.User, vars);
  return true;
}

// The four range edits in two rows: first word and bit, last word and bit.
static void AddRange(QWidget* parent, int x, int y, QLabel** labels[4], QLineEdit** edits[4]) {
  // The order is part of the contract with the callers: their label and edit arrays must list
  // first word, first bit, last word, last bit.
  const char* texts[4] = {"Первое слово", "Первый бит", "Последнее слово", "Последний бит"};
  for (int i = 0; i < 4; ++i) {
    // The remainder picks the column and the quotient the row. With x 8 and y 194, index 3 gives
    // left 198 and top 222, so its edit starts at 320.
    const int left = x + (i % 2) * 190, top = y + (i / 2) * 28;
    *labels[i] = AddLabel(parent, texts[i], left, top + 3, 120);
    *edits[i] = AddEdit(parent, left + 122, top, 60);
  }
}

// The user variable's lists: its processor (the one line, chosen) and that processor's
// resources, the model's one chosen.
static void ShowUserLists(QListWidget* processors, QListWidget* resources, const CEditVarModel& m) {
  processors->clear();
  processors->addItem(QString::fromStdString(m.Processor));
  processors->setCurrentRow(0);
  SetItems(resources, m.Resources);
  // The model's index is a row of the list just filled, so the list must keep the order of
  // m.Resources.
  resources->setCurrentRow(m.Index);
}

// A click on the processor chooses its first resource, a click on a resource that one; then
// shown puts the chosen range on the form.
static void ConnectUserLists(QWidget* form, QListWidget* processors, QListWidget* resources, CEditVarModel& m,
                             const std::function<void()>& shown) {
  // The model is captured by reference, so it has to live as long as the form; both callers pass a
  // member of the form. Their Setup assigns into that member, which keeps the reference valid. The
  // form is the context object, so the connections end with it.
  QObject::connect(processors, &QListWidget::itemClicked, form, [resources, &m, shown] {
    // The processor's resources are the list already; its first line is chosen.
    m.Select(0);
    resources->setCurrentRow(m.Index);
    shown();
  });
  // itemClicked comes from the mouse and not from setCurrentRow. ShowUserLists can therefore
  // restore a stored choice without Select running and replacing the stored range.
  QObject::connect(resources, &QListWidget::itemClicked, form, [resources, &m, shown](QListWidgetItem* item) {
    m.Select(resources->row(item));
    shown();
  });
}

// The range of the model in the four range edits (first word and bit, last word and bit).
static void ShowRangeEdits(const CEditVarModel& m, QLineEdit* firstWord, QLineEdit* firstBit, QLineEdit* lastWord,
                           QLineEdit* lastBit) {
  firstWord->setText(QString::fromStdString(m.FirstWord));
  firstBit->setText(QString::fromStdString(m.FirstBit));
  lastWord->setText(QString::fromStdString(m.LastWord));
  lastBit->setText(QString::fromStdString(m.LastBit));
}

// Builds the form for one user variable. A click on a list updates Model and then refreshes the
// caption and range edits; what is typed into those edits is read by EditVarExecute after the
// dialog was accepted.
TEditVar::TEditVar(QWidget*) : CDialogForm("TEditVar", 390, 290) {
  setWindowTitle("Переменная");
  Label1 = AddLabel(this, "Имя переменной", 8, 8, 200);
  Edit1 = AddEdit(this, 8, 26, 374);
  Label2 = AddLabel(this, "Процессор", 8, 56, 120);
  ListBox1 = AddList(this, 8, 74, 120, 110);
  Label3 = AddLabel(this, "Ресурс", 136, 56, 120);
  ListBox2 = AddList(this, 136, 74, 246, 110);
  // Addresses of the members are passed, so that AddRange can store the created widgets in them.
  QLabel** l[4] = {&Label4, &Label5, &Label6, &Label7};
  QLineEdit** e[4] = {&FirstWord, &FirstBit, &LastWord, &LastBit};
  AddRange(this, 8, 194, l, e);
  Ok = AddButton("Ok", 226, 257);
  Cancel = AddButton("Отмена", 307, 257);
  Ok->setDefault(true);
  ConnectUserLists(this, ListBox1, ListBox2, Model, [this] { ShowRange(); });
  connect(Ok, &QPushButton::clicked, this, [this] {
    // The index is read from the lists again, since a row reached with the arrow keys sends no
    // click. Without a chosen processor it becomes -1, whatever resource row is current.
    Model.Index = ListBox1->currentRow() < 0 ? -1 : ListBox2->currentRow();
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  RegisterDialogTexts(this, "TEditVar");
}

void TEditVar::Setup(const CEditVarModel& model) {
  // The lists and edits below are filled from the member, so it is assigned first.
  Model = model;
  ShowUserLists(ListBox1, ListBox2, Model);
  ShowRange();
  Edit1->setFocus();
}

// Shows the caption and range the model holds after a choice. This replaces a caption or range
// typed before the click.
void TEditVar::ShowRange() {
  Edit1->setText(QString::fromStdString(Model.Caption));
  ShowRangeEdits(Model, FirstWord, FirstBit, LastWord, LastBit);
}

// Lets the user edit v and returns true on Ok. Until then v is not written, so after a cancel the
// caller still has its old values.
bool EditVarExecute(CProcessor* processor, CUserVariable& v) {
  if (views::InJobMode()) return JobModeAnswer("Variable", v.Caption, false);
  if (!processor) return false;
  auto* f = CachedForm<TEditVar>();
  f->Setup(UserModel(processor, v));
  if (RunDialog(f) != QDialog::Accepted) return false;
  auto trimmed = [](const QLineEdit* e) { return e->text().trimmed().toStdString(); };
  v.Processor = f->Model.Processor;
  // Chosen writes the type and the resource that belong to the model's index, which the Ok handler
  // has just refreshed.
  f->Model.Chosen(v.Type, v.Resource);
  // The range is taken from the edits, not from the model, whose texts are those of the last
  // choice. Blanks at both ends are cut, so an edit holding just blanks counts as empty.
  v.FirstWord = trimmed(f->FirstWord);
  v.FirstBit = trimmed(f->FirstBit);
  v.LastWord = trimmed(f->LastWord);
  v.LastBit = trimmed(f->LastBit);
  v.Caption = Text(f->Edit1);
  return true;
}

// ---- one variable

TSelectVar::TSelectVar(QWidget*) : CDialogForm("TSelectVar", 420, 340) {
  // The caption edit lies above the pages and serves both kinds of variable. The page in front
  // when the dialog closes decides which kind is returned.
  setWindowTitle("Переменная");
  Label1 = AddLabel(this, "Заголовок окна", 8, 8, 200);
  Edit1 = AddEdit(this, 8, 26, 404);
  Pages = new QTabWidget(this);
  Pages->setGeometry(8, 56, 404, 242);
  auto* program = new QWidget;
  auto* user = new QWidget;
  Pages->addTab(program, "Переменная программы");
  Pages->addTab(user, "Переменная пользователя");
  Label2 = AddLabel(program, "Переменные", 6, 4);
  ListBox1 = AddList(program, 6, 22, 388, 136);
  Label3 = AddLabel(program, "Имя", 6, 162);
  Edit2 = AddEdit(program, 6, 180, 388);
  Label4 = AddLabel(user, "Процессор", 6, 4, 100);
  ListBox2 = AddList(user, 6, 22, 110, 120);
  Label5 = AddLabel(user, "Ресурс", 124, 4, 100);
  ListBox3 = AddList(user, 124, 22, 270, 120);
  QLabel** l[4] = {&Label6, &Label7, &Label8, &Label9};
  QLineEdit** e[4] = {&FirstWord, &FirstBit, &LastWord, &LastBit};
  AddRange(user, 6, 150, l, e);
  Ok = AddButton("Ok", 256, 307);
  Cancel = AddButton("Отмена", 337, 307);
  Ok->setDefault(true);
  for (QObject* o : {static_cast<QObject*>(ListBox1), static_cast<QObject*>(Edit2)}) o->installEventFilter(this);
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 is reported when the list loses its current line, and there is no item to read then.
    // Edit2 is filled by setText, which sends no textEdited, so the caption keeps its text.
    if (row >= 0) Edit2->setText(ListBox1->item(row)->text());
  });
  connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& text) {
    // While a name is typed the caption follows it, so a caption of its own has to be entered
    // after the name.
    Edit1->setText(text);
    CStringList names;
    for (int i = 0; i < ListBox1->count(); ++i) names.Add(ListBox1->item(i)->text().toStdString());
    const int best = MatchIndex(names, text.toStdString());
    if (best >= 0 && ListBox1->currentRow() != best) {
      // Without the blocker the row change would write the full matched name over the text being
      // typed. If "co" matches the line "count", the line is marked and the edit still reads "co".
      QSignalBlocker block(ListBox1);
      ListBox1->setCurrentRow(best);
    }
  });
  // The lists work on the user part of the model; the program page's name is not touched by a
  // click there.
  ConnectUserLists(this, ListBox2, ListBox3, Model.User, [this] { ShowRange(); });
  connect(Ok, &QPushButton::clicked, this, [this] {
    Collect();
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  RegisterDialogTexts(this, "TSelectVar");
}

void TSelectVar::Setup(const CSelectVarModel& model, const CNames& visible) {
  Model = model;
  {
    // Filling the list and choosing a row would otherwise fire currentRowChanged and put list
    // lines into the name edit.
    QSignalBlocker block(ListBox1);
    SetItems(ListBox1, visible);
    // The position in visible is also the row in the list: in a, b, c the name b gives row 1. A
    // name that is not visible gives -1, and the edit below still shows it.
    auto it = std::find(visible.begin(), visible.end(), Model.Name);
    ListBox1->setCurrentRow(it != visible.end() ? int(it - visible.begin()) : -1);
  }
  Edit2->setText(QString::fromStdString(Model.Name));
  ShowUserLists(ListBox2, ListBox3, Model.User);
  // ShowRange is not used here, since it would put the user variable's caption in the edit. The
  // caption to show at the start is Model.Caption.
  ShowRangeEdits(Model.User, FirstWord, FirstBit, LastWord, LastBit);
  Edit1->setText(QString::fromStdString(Model.Caption));
  Pages->setCurrentIndex(Model.Page);
  if (Model.Page == 0)
    ListBox1->setFocus();
  else
    Edit1->setFocus();
}

void TSelectVar::ShowRange() {
  Edit1->setText(QString::fromStdString(Model.User.Caption));
  ShowRangeEdits(Model.User, FirstWord, FirstBit, LastWord, LastBit);
}

// Reads both pages whichever is in front, and stores the page so that the caller can tell which
// half counts. It must run before CanAccept and before the result is taken from Model.
void TSelectVar::Collect() {
  Model.Page = Pages->currentIndex();
  Model.Caption = Text(Edit1);
  Model.Name = Text(Edit2);
  // As in TEditVar, no chosen processor means no chosen resource, written as -1.
  Model.User.Index = ListBox2->currentRow() < 0 ? -1 : ListBox3->currentRow();
  auto trimmed = [](const QLineEdit* e) { return e->text().trimmed().toStdString(); };
  Model.User.FirstWord = trimmed(FirstWord);
  Model.User.FirstBit = trimmed(FirstBit);
  Model.User.LastWord = trimmed(LastWord);
  Model.User.LastBit = trimmed(LastBit);
}

// Ctrl+Enter in the list or the name edit takes the current line and confirms in one step. Plain
// Enter is passed on to the base class.
bool TSelectVar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ListBox1 || watched == Edit2)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      if (ListBox1->currentItem()) Edit2->setText(ListBox1->currentItem()->text());
      // Clicking the button goes through the same Collect and CanAccept as the mouse, so a refused
      // choice keeps the dialog open here too.
      Ok->click();
      return true;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

// Chooses one variable and writes it to variable as text. A leading $ marks a user variable, other
// text is a program variable in name and caption form. When false is returned, variable is
// unchanged.
bool SelectVarExecute(CProcessor* processor, const CNames& visible, QString& variable) {
  if (views::InJobMode()) return JobModeAnswer("Variable", variable.toStdString(), false);
  if (!processor) return false;
  auto* f = CachedForm<TSelectVar>();
  const std::string text = variable.toStdString();
  CSelectVarModel model;
  CUserVariable v;
  if (!text.empty() && text[0] == '$') {
    model.Page = 1;
    // The mark is cut off before parsing. For "$x" the parser gets "x".
    StringToVar(*processor, text.substr(1), v);
    model.Caption = v.Caption;
  } else if (text.empty()) {
    // With nothing chosen yet, the first visible name is proposed as both name and caption, or
    // empty texts when no name is visible.
    model.Name = visible.empty() ? std::string() : visible.front();
    model.Caption = model.Name;
  } else {
    model.Caption = StringToName(text, model.Name);
  }
  // The user part is built for program variables as well, from an empty v, because the user may
  // change to that page.
  model.User = UserModel(processor, v);
  f->Setup(model, visible);
  if (RunDialog(f) != QDialog::Accepted) return false;
  const CSelectVarModel& m = f->Model;
  // This is the page Collect found in front, so a variable that began as one kind can come back as
  // the other.
  if (m.Page == 0) {
    variable = QString::fromStdString(NameToString(m.Name, m.Caption));
    return true;
  }
  CUserVariable chosen;
  chosen.Caption = m.Caption;
  chosen.Processor = m.User.Processor;
  m.User.Chosen(chosen.Type, chosen.Resource);
  chosen.FirstWord = m.User.FirstWord;
  chosen.FirstBit = m.User.FirstBit;
  chosen.LastWord = m.User.LastWord;
  chosen.LastBit = m.User.LastBit;
  // The $ is put back in front, since the parser took the text without it and readers of the text
  // tell the two kinds apart by it.
  variable = QString::fromStdString("$" + VarToString(*processor, chosen));
  return true;
}
