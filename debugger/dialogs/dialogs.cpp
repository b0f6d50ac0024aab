/*
 * Qt forms for editing breakpoints, conditions, values and debugger options. In the forms that
 * have a model, Setup opens it and Show copies it to the controls; where the user types into
 * fields, ReadControls copies them back before the model decides whether the dialog may close. The
 * breakpoint list opens the breakpoint editor, which in turn opens the condition builder or the
 * value entry, and the last two share one pair of object pages. Each form is run by an Execute
 * function that answers job mode without a window and hands back edited data only after OK. The
 * functions at the end link these dialogs to the debugger and its current tracer.
 */
#include "debugger/dialogs/dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "controls/dialogs/commondialogs.h"
#include "controls/forms.h"
#include "core/components/language.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"
#include "debugger/tracer.h"
#include "gui/messageboxes.h"

using controls::CachedForm;
using controls::CDialogForm;
using controls::CDialogPage;
using controls::JobModeAnswer;
using controls::RunDialog;
using controls::SetEditorExecute;
using core::CBreakAction;
using core::CBreakState;
using core::CStringList;
using core::CStrings;
using core::CValueFormat;
using core::TryStrToInt;
using core::ValueFormatToString;

using gui::JobMode;

namespace {

// The models hold UTF-8 in std::string and the controls hold QString, so text crosses between them
// through these two.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The label becomes a child of owner, so Qt deletes it with its parent and x and y count from the
// owner's corner, which on a tab page is the page and not the form.
QLabel* AddLabel(QWidget* owner, const char* name, const QString& text, int x, int y, int w = 120, int h = 17) {
  auto* l = new QLabel(text, owner);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}

QLineEdit* AddEdit(QWidget* owner, const char* name, int x, int y, int w, int h = 21) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(name);
  e->setGeometry(x, y, w, h);
  return e;
}

// Returns the same button, so a button can be created, named and stored in one expression.
QPushButton* Named(QPushButton* b, const char* name) {
  b->setObjectName(name);
  return b;
}

// Key_Return is the main key and Key_Enter the one on the keypad; both have to count.
bool IsEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

// Takes Enter and Ctrl+Enter from an edit (the flag tells which) before the edit and the
// dialog's default button see them. Owned by the edit.
class CEnterKeys : public QObject {
 public:
  // The filter installs itself and has the edit as its parent, so the code that creates it keeps
  // no pointer.
  CEnterKeys(QWidget* edit, std::function<void(bool control)> onEnter) : QObject(edit), OnEnter(std::move(onEnter)) {
    edit->installEventFilter(this);
  }
  // True ends the event here; false lets the edit handle every other key and event as usual. Only
  // Control is told apart, so Shift+Enter counts as a plain Enter.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(event);
    if (!IsEnter(k)) return false;
    OnEnter((k->modifiers() & Qt::ControlModifier) != 0);
    return true;
  }

 private:
  std::function<void(bool)> OnEnter;
};

// Shared by all forms and empty until SetDialogProcessorMaker is called.
std::function<CDialogProcessor(CProcessor*, std::uint32_t, std::uint32_t)> ProcessorMaker;

// The one place where the forms get their processor data, so a replacement maker reaches all of
// them. An empty ProcessorMaker falls back to MakeDialogProcessor.
CDialogProcessor DialogProcessor(CProcessor* processor, std::uint32_t mask, std::uint32_t exclude) {
  return ProcessorMaker ? ProcessorMaker(processor, mask, exclude) : MakeDialogProcessor(processor, mask, exclude);
}

// The resource kinds the dialogs list: every flag bit, without the hidden ones (16).
constexpr std::uint32_t kAllResources = 0xFFFFFFFFu;
constexpr std::uint32_t kHiddenResources = 16;

}  // namespace

// Takes effect at the next Setup of a form, because the data is fetched there; a form already open
// keeps what it has. An empty function brings back the default maker.
void SetDialogProcessorMaker(
    std::function<CDialogProcessor(CProcessor*, std::uint32_t mask, std::uint32_t exclude)> maker) {
  ProcessorMaker = std::move(maker);
}

// ---------------------------------------------------------------- pages

void CObjectPagesView::Build(QWidget* form, int width, int pagesHeight) {
  Pages = new QTabWidget(form);
  Pages->setObjectName("PageControl1");
  Pages->setGeometry(8, 8, width - 16, pagesHeight);
  FilePage = new CDialogPage(Pages, "TabSheet1", "Из файла");
  ManualPage = new CDialogPage(Pages, "TabSheet2", "Вручную");
  const int inner = width - 40;
  // With the 258 by 330 that both callers pass, inner is 218 and h is 300. The variable list then
  // runs from 24 to 262 and the name field starts at 268.
  const int h = pagesHeight - 30;  // the page below its tab
  AddLabel(FilePage, "Label10", "Переменные", 8, 6, inner);
  Variables = new QListWidget(FilePage);
  Variables->setObjectName("ListBox3");
  Variables->setGeometry(8, 24, inner, h - 62);
  Name = AddEdit(FilePage, "Edit5", 8, h - 32, inner);

  AddLabel(ManualPage, "Label1", "Процессоры", 8, 6, inner);
  Processors = new QListWidget(ManualPage);
  Processors->setObjectName("ListBox1");
  Processors->setGeometry(8, 24, inner, 40);
  AddLabel(ManualPage, "Label2", "Ресурсы процессора", 8, 70, inner);
  Resources = new QListWidget(ManualPage);
  Resources->setObjectName("ListBox2");
  Resources->setGeometry(8, 88, inner, h - 190);
  // For h = 300 the resource list ends at 88 + 110 = 198 and the two range rows start at 206 and
  // 234. That leaves the bottom of the page free for a control of the form itself.
  const int y = h - 94;
  AddLabel(ManualPage, "Label3", "С", 8, y + 2, 34);
  From = AddEdit(ManualPage, "Edit1", 42, y, 46);
  AddLabel(ManualPage, "Label4", "слова и", 92, y + 2, 58);
  FromBit = AddEdit(ManualPage, "Edit2", 150, y, 34);
  AddLabel(ManualPage, "Label5", "бита", 188, y + 2, 40);
  AddLabel(ManualPage, "Label7", "По", 8, y + 30, 34);
  To = AddEdit(ManualPage, "Edit3", 42, y + 28, 46);
  AddLabel(ManualPage, "Label8", "слово и", 92, y + 30, 58);
  ToBit = AddEdit(ManualPage, "Edit4", 150, y + 28, 34);
  AddLabel(ManualPage, "Label9", "бит", 188, y + 30, 40);
}

// Rewrites every control from the model. FShowing keeps the page handler from writing to the model
// while setCurrentIndex runs. The other handlers hang on itemClicked and textEdited, which Qt
// sends only for user actions, so Show may be called from inside them.
void CObjectPagesView::Show(const CObjectPages& m) {
  FShowing = true;
  Pages->setCurrentIndex(m.Page);
  Variables->clear();
  for (const std::string& v : m.Variables) Variables->addItem(Q(v));
  // An index of -1 leaves the list without a current row; the same holds for the two lists below.
  Variables->setCurrentRow(m.VariableIndex);
  Name->setText(Q(m.Name));
  Processors->clear();
  for (const std::string& p : m.Processors) Processors->addItem(Q(p));
  Processors->setCurrentRow(m.ProcessorIndex);
  Resources->clear();
  for (const std::string& r : m.Resources) Resources->addItem(Q(r));
  Resources->setCurrentRow(m.ResourceIndex);
  From->setText(Q(m.From));
  FromBit->setText(Q(m.FromBit));
  To->setText(Q(m.To));
  ToBit->setText(Q(m.ToBit));
  FShowing = false;
}

// Takes the page and the typed texts only; the list choices enter the model through the handlers
// made in Connect. The range fields are trimmed, while the name is kept exactly as typed.
void CObjectPagesView::Read(CObjectPages& m) const {
  m.Page = Pages->currentIndex();
  m.Name = S(Name->text());
  m.From = S(From->text().trimmed());
  m.FromBit = S(FromBit->text().trimmed());
  m.To = S(To->text().trimmed());
  m.ToBit = S(ToBit->text().trimmed());
}

// Call after Build, since it connects the widgets made there. The handlers hold the view and the
// model by reference, so both must live as long as the form; the forms here keep them as members.
// The accept callback is copied into the Enter handler.
void CObjectPagesView::Connect(QWidget* form, CObjectPages& m, const std::function<void()>& accept) {
  QObject::connect(Pages, &QTabWidget::currentChanged, form, [this, &m](int page) {
    if (!FShowing) m.Page = page;
  });
  QObject::connect(Processors, &QListWidget::itemClicked, form, [this, &m](QListWidgetItem* item) {
    // The row is asked for before Show runs, because Show clears the list and so deletes the
    // clicked item. The resource and variable handlers keep the same order.
    m.SelectProcessor(Processors->row(item));
    Show(m);
  });
  QObject::connect(Resources, &QListWidget::itemClicked, form, [this, &m](QListWidgetItem* item) {
    m.SelectResource(Resources->row(item));
    Show(m);
  });
  QObject::connect(Variables, &QListWidget::itemClicked, form, [this, &m](QListWidgetItem* item) {
    m.SelectVariable(Variables->row(item));
    Show(m);
  });
  // Only the list's row is updated here. A full Show would call setText on the name field and
  // disturb the caret while the user types.
  QObject::connect(Name, &QLineEdit::textEdited, form, [this, &m](const QString& text) {
    m.TypeName(S(text));
    FShowing = true;
    Variables->setCurrentRow(m.VariableIndex);
    FShowing = false;
  });
  // Ctrl+Enter in the name takes the variable that matches it best and confirms; a plain
  // Enter confirms the name as it was typed.
  new CEnterKeys(Name, [this, &m, accept](bool control) {
    // Show has to come before accept: the forms' accept reads the name field back into the model,
    // so without it the half-typed text would replace whatever SelectVariable put there. With no
    // matching variable, Ctrl+Enter acts like a plain Enter.
    if (control && m.VariableIndex >= 0) {
      m.SelectVariable(m.VariableIndex);
      Show(m);
    }
    accept();
  });
}

// ---------------------------------------------------------------- breakpoint list

TBreaksEdit::TBreaksEdit(QWidget* owner) : CDialogForm("TBreaksEdit", 721, 446) {
  (void)owner;
  setWindowTitle("Точки действия");
  Pages = new QTabWidget(this);
  Pages->setObjectName("PageControl1");
  Pages->setGeometry(8, 8, 705, 390);
  TextPage = new CDialogPage(Pages, "TabSheet1", "В тексте");
  List = new QTreeWidget(TextPage);
  List->setObjectName("ListView1");
  List->setGeometry(4, 4, 693, 354);
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->setAlternatingRowColors(false);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setCursor(Qt::PointingHandCursor);
  // Grid lines between the cells.
  List->setStyleSheet(
      "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
      "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
  List->header()->setSectionsClickable(true);
  List->header()->setStretchLastSection(false);
  // The filter sees the list's keys first, so Insert, Delete and Enter work on rows.
  List->installEventFilter(this);
  FColumns.AddStrings(std::vector<std::string>{"Имя файла", "Строка", "Условие", "Пропуски", "Действие", "Состояние"});
  SetColumns(&FColumns);
  // When the captions change, the headings are rebuilt from the same list; passing its own address
  // tells SetColumns that there is nothing to copy.
  FColumns.OnChange = [this](CStrings&) { SetColumns(&FColumns); };
  const int widths[6] = {200, 60, 200, 70, 80, 80};
  // The columns must exist before they get widths, and it is the six labels set by SetColumns that
  // create them. The widths add up to 690, just inside the list's 693.
  for (int i = 0; i < 6; ++i) List->setColumnWidth(i, widths[i]);
  const int y = 408;
  Add = Named(AddButton("Добавить", 8, y, 70), "Button1");
  Delete = Named(AddButton("Удалить", 82, y, 70), "Button2");
  DeleteAll = Named(AddButton("Удалить все", 156, y, 90), "Button3");
  DisableAll = Named(AddButton("Запретить все", 250, y, 100), "Button4");
  ActivateAll = Named(AddButton("Активизировать все", 354, y, 130), "Button5");
  GoTo = Named(AddButton("Перейти к точке", 488, y, 110), "Button6");
  Ok = Named(AddButton("OK", 602, y, 50), "Button7");
  Cancel = Named(AddButton("Отмена", 656, y, 57), "Button8");
  Ok->setDefault(true);
  connect(List->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    Model.ClickColumn(column);
    Show();
  });
  connect(List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // A click on the row that is already current sends no currentItemChanged, so the index is
    // taken again here before DoEdit uses it.
    Model.Selected = List->indexOfTopLevelItem(item);
    DoEdit();
  });
  // Follows moves made with the keyboard as well. A null item means that no row is current, and
  // the model is then told -1.
  connect(List, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { Model.Selected = item ? List->indexOfTopLevelItem(item) : -1; });
  connect(Add, &QPushButton::clicked, this, [this] { DoAdd(); });
  connect(Delete, &QPushButton::clicked, this, [this] {
    Model.Delete();
    Show();
  });
  connect(DeleteAll, &QPushButton::clicked, this, [this] {
    Model.DeleteAll();
    Show();
  });
  connect(DisableAll, &QPushButton::clicked, this, [this] {
    Model.DisableAll();
    Show();
  });
  connect(ActivateAll, &QPushButton::clicked, this, [this] {
    Model.ActivateAll();
    Show();
  });
  connect(GoTo, &QPushButton::clicked, this, [this] {
    // ChooseGoTo notes the row in the model and the dialog closes as if by OK, so edits made
    // before the jump are returned too.
    if (Model.ChooseGoTo()) accept();
  });
  // Nothing has to be read from the controls here: each add, edit, delete and state change has
  // already gone into Model.Rows.
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

void TBreaksEdit::SetColumns(CStrings* columns) {
  // A foreign list is copied into FColumns. The list itself is not, or the OnChange handler would
  // assign it to itself on each change.
  if (columns != &FColumns) FColumns.Assign(*columns);
  QStringList labels;
  // Always produces six labels, with empty ones for missing captions. Two captions, for example,
  // give two named columns and four blank ones.
  for (int i = 0; i < CBreaksListModel::ColumnCount; ++i) labels << (i < FColumns.Count() ? Q(FColumns[i]) : QString());
  List->setHeaderLabels(labels);
  // Columns 1 and 3 hold the line and the pass count; Show aligns their cells to the right as
  // well.
  List->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  List->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
}

void TBreaksEdit::Setup(CProcessor* processor, const std::vector<CLineBreakEdit>& rows, bool all) {
  Processor = processor;
  Model.Open(rows, all);
  // Jumping is offered only in the list of the whole program, not in the list of a single line.
  GoTo->setEnabled(all);
  Show();
  if (Model.Selected >= 0) List->setFocus();
}

void TBreaksEdit::Show() {
  // Removing items and setting the current one would send currentItemChanged, whose handler
  // overwrites Model.Selected before the last statement here has used it. The blocker holds these
  // signals back until Show returns.
  QSignalBlocker block(List);
  // Items are rewritten in place: an edit runs inside the click of an item, which must live on.
  while (List->topLevelItemCount() > int(Model.Rows.size()))
    delete List->takeTopLevelItem(List->topLevelItemCount() - 1);
  // Alignment belongs to the item and not to the column, so each new item needs it. Going from 3
  // rows to 5 adds two items; going from 5 to 3 takes the last two away. In both cases the
  // remaining items are kept.
  while (List->topLevelItemCount() < int(Model.Rows.size())) {
    auto* item = new QTreeWidgetItem(List);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  // All rows get their texts again, because adding, replacing or sorting can change what stands at
  // any index.
  for (std::size_t i = 0; i < Model.Rows.size(); ++i) {
    QTreeWidgetItem* item = List->topLevelItem(int(i));
    for (int c = 0; c < CBreaksListModel::ColumnCount; ++c)
      item->setText(c, Q(CBreaksListModel::Cell(Model.Rows[i], c)));
  }
  if (Model.Selected >= 0) List->setCurrentItem(List->topLevelItem(Model.Selected));
}

void TBreaksEdit::DoAdd() {
  CLineBreakEdit row;
  const bool start = Model.AddStart(row);
  std::string file = start ? row.File : std::string(), actionText = start ? row.ActionText : std::string();
  std::string condition = start ? row.Condition : std::string();
  int line = start ? row.Line : 0, passCount = start ? row.PassCount : 0;
  CBreakAction action = start ? row.Action : baStop;
  CBreakState state = start ? row.State : bsNone;
  // Model.All goes in as fileEditable: in the whole program's list the user may choose file and
  // line, in a single line's list both stay fixed.
  if (!SourceBreakEditExecute(Processor, file, line, condition, passCount, action, actionText, state, Model.All))
    return;
  Model.Add(CLineBreakEdit{file, line, condition, passCount, action, actionText, state, true, true});
  Show();
}

void TBreaksEdit::DoEdit() {
  // Enter can arrive with no row selected, when Selected is -1.
  if (Model.Selected < 0 || Model.Selected >= int(Model.Rows.size())) return;
  // The editor writes through references, so it works on a copy and the row changes only through
  // Replace.
  CLineBreakEdit r = Model.Rows[std::size_t(Model.Selected)];
  if (!SourceBreakEditExecute(Processor, r.File, r.Line, r.Condition, r.PassCount, r.Action, r.ActionText, r.State,
                              Model.All))
    return;
  Model.Replace(Model.Selected, r);
  Show();
}

// Each handled key returns true to stop it here. For Enter this matters most: it would otherwise
// go on to the default button, OK, and close the dialog. Delete presses the button, so key and
// button share one path.
bool TBreaksEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Insert) {
      DoAdd();
      return true;
    }
    if (k->key() == Qt::Key_Delete) {
      Delete->click();
      return true;
    }
    if (IsEnter(k)) {
      DoEdit();
      return true;
    }
  }
  if (watched == List && event->type() == QEvent::MouseButtonDblClick) {
    DoEdit();
    return true;
  }
  return CDialogForm::eventFilter(watched, event);
}

// Only OK fills rows again. Job mode and Cancel both leave the vector empty and return false, so a
// caller that still needs the former rows must keep its own copy, as DebuggerBreaksEdit does. goTo
// may be null.
bool BreaksEditExecute(CProcessor* processor, std::vector<CLineBreakEdit>& rows, bool all, int* goTo) {
  if (goTo) *goTo = -1;
  if (JobMode()) {
    rows.clear();
    return JobModeAnswer("Breakpoints", "", false);
  }
  auto* f = CachedForm<TBreaksEdit>();
  f->Setup(processor, rows, all);
  const bool ok = RunDialog(f) == QDialog::Accepted;
  rows.clear();
  if (!ok) return false;
  rows = f->Model.Rows;
  // An index into rows as returned, in the order the list had when it closed, not in the order
  // that was passed in. It is -1 when no jump was asked for.
  if (goTo) *goTo = f->Model.GoTo;
  return true;
}

// ---------------------------------------------------------------- breakpoint editor

TSourceBreakEdit::TSourceBreakEdit(QWidget* owner) : CDialogForm("TSourceBreakEdit", 377, 467) {
  (void)owner;
  setWindowTitle("Точка действия");
  AddLabel(this, "Label1", "Имя файла", 8, 8, 240);
  Files = new QComboBox(this);
  Files->setObjectName("ComboBox1");
  Files->setGeometry(8, 26, 361, 23);
  AddLabel(this, "Label2", "Строка", 8, 56, 100);
  Line = AddEdit(this, "Edit1", 8, 74, 100);
  AddLabel(this, "Label3", "Условие", 8, 104, 200);
  Condition = new QPlainTextEdit(this);
  Condition->setObjectName("Memo1");
  Condition->setGeometry(8, 122, 321, 56);
  Condition->setReadOnly(true);
  // A QPlainTextEdit gets its mouse events through its viewport, so the filter must sit there and
  // eventFilter compares against the viewport.
  Condition->viewport()->installEventFilter(this);
  BuildCondition = Named(AddButton("+", 335, 122, 34, 26), "Button3");
  ClearCondition = Named(AddButton("-", 335, 152, 34, 26), "Button4");
  AddLabel(this, "Label4", "Пропуски", 8, 186, 100);
  PassCount = new QSpinBox(this);
  PassCount->setObjectName("Edit2");
  PassCount->setGeometry(8, 204, 100, 22);
  // The upper limit is the largest 32-bit signed value, 2147483647; negative pass counts cannot be
  // entered.
  PassCount->setRange(0, 0x7FFFFFFF);
  AddLabel(this, "Label5", "Действие", 8, 234, 100);
  Actions = new QListWidget(this);
  Actions->setObjectName("ListBox1");
  Actions->setGeometry(8, 252, 160, 110);
  // The order is fixed by the action numbers, since the row plus 1 is the action: the third text
  // stands for action 3.
  FActions.AddStrings(std::vector<std::string>{"остановить", "обновить", "установить", "проверить", "ошибка", "ok"});
  SetActions(&FActions);
  FActions.OnChange = [this](CStrings&) { SetActions(&FActions); };
  ActionValue = new QPlainTextEdit(this);
  ActionValue->setObjectName("Memo2");
  ActionValue->setGeometry(176, 252, 193, 110);
  ActionValue->setReadOnly(true);
  ActionValue->viewport()->installEventFilter(this);
  auto* states = new QGroupBox(this);
  states->setObjectName("GroupBox1");
  states->setGeometry(8, 368, 361, 56);
  Active = new QRadioButton("Активна", states);
  Active->setObjectName("RadioButton1");
  Active->setGeometry(10, 20, 110, 22);
  Disabled = new QRadioButton("Запрещена", states);
  Disabled->setObjectName("RadioButton2");
  Disabled->setGeometry(124, 20, 120, 22);
  Invalid = new QRadioButton("Неверна", states);
  Invalid->setObjectName("RadioButton3");
  Invalid->setGeometry(248, 20, 108, 22);
  // The user cannot choose this state. Show still checks the button to display it, and choosing
  // one of the other two clears it.
  Invalid->setEnabled(false);
  Ok = Named(AddButton("Ok", 208, 434, 75), "Button1");
  Cancel = Named(AddButton("Отмена", 294, 434, 75), "Button2");
  Ok->setDefault(true);
  connect(BuildCondition, &QPushButton::clicked, this, [this] { EditCondition(); });
  connect(ClearCondition, &QPushButton::clicked, this, [this] {
    Model.Condition.clear();
    Show();
  });
  connect(Actions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Takes in what was typed before Show rewrites all controls; without it a changed line or pass
    // count would fall back to the model's older value.
    ReadControls();
    const bool edit = Model.ChooseAction(Actions->row(item));
    Show();
    // ActionValue has been emptied by the choice, and Show has already displayed that, so the
    // value's editor opens over an up-to-date form.
    if (edit) EditActionValue();
  });
  connect(Ok, &QPushButton::clicked, this, [this] {
    // CanAccept judges the model, so the controls must be read first. If it refuses, the dialog
    // simply stays open.
    ReadControls();
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

void TSourceBreakEdit::SetActions(CStrings* actions) {
  if (actions != &FActions) FActions.Assign(*actions);
  // clear drops the current row, so it is remembered and set again. During construction it is -1
  // and stays so.
  const int row = Actions->currentRow();
  Actions->clear();
  for (int i = 0; i < FActions.Count(); ++i) Actions->addItem(Q(FActions[i]));
  Actions->setCurrentRow(row);
}

void TSourceBreakEdit::Setup(CProcessor* processor, const std::string& file, int line, const std::string& condition,
                             int passCount, CBreakAction action, const std::string& actionText, CBreakState state,
                             bool fileEditable) {
  Processor = processor;
  // Only the source list is used, and only during Open, so a local is enough here.
  const CDialogProcessor context = DialogProcessor(processor, kAllResources, kHiddenResources);
  Model.Open(context.Sources, file, line, condition, passCount, action, actionText, state, fileEditable);
  Show();
}

void TSourceBreakEdit::Show() {
  FShowing = true;
  Files->clear();
  for (const std::string& f : Model.Files) Files->addItem(Q(f));
  Files->setCurrentIndex(Model.FileIndex);
  Files->setEnabled(Model.FileEditable);
  Line->setText(Q(Model.LineText));
  Line->setEnabled(Model.FileEditable);
  Condition->setPlainText(Q(Model.Condition));
  std::int32_t pass = 0;
  // Text that is not a number shows as 0, and the spin box raises a negative number to its minimum
  // of 0.
  PassCount->setValue(TryStrToInt(Model.PassCountText, pass) ? pass : 0);
  Actions->setCurrentRow(Model.ActionIndex);
  ActionValue->setPlainText(Q(Model.ActionValue));
  ActionValue->setEnabled(Model.ActionValueEnabled);
  // Invalid is left out because it stays disabled. Below, that button is checked for any state
  // other than active and disabled, so one of the three is always checked.
  Active->setEnabled(Model.StateButtonsEnabled);
  Disabled->setEnabled(Model.StateButtonsEnabled);
  (Model.State == bsActive ? Active : Model.State == bsDisabled ? Disabled : Invalid)->setChecked(true);
  // A set or check action without its value cannot be accepted.
  Ok->setEnabled(!(Model.ActionTakesValue() && Model.ActionValue.empty()));
  FShowing = false;
}

// Condition and ActionValue are not read: their fields are read-only and the model already holds
// their text. The line is passed on as trimmed text without being checked here.
void TSourceBreakEdit::ReadControls() {
  Model.FileIndex = Files->currentIndex();
  Model.LineText = S(Line->text().trimmed());
  Model.PassCountText = std::to_string(PassCount->value());
  // Mirrors Show: a state that was neither active nor disabled was shown on the Invalid button and
  // comes back as bsInvalid unless the user chose another.
  Model.State = Active->isChecked() ? bsActive : Disabled->isChecked() ? bsDisabled : bsInvalid;
}

void TSourceBreakEdit::EditCondition() {
  // Needed because the Show at the end rewrites every control, also after the builder was
  // cancelled.
  ReadControls();
  // The builder edits a copy, so cancelling leaves the condition as it was.
  std::string text = Model.Condition;
  if (BuildConditionExecute(Processor, text)) Model.Condition = text;
  Show();
}

void TSourceBreakEdit::EditActionValue() {
  ReadControls();
  // Actions that take no value have nothing to edit.
  if (!Model.ActionValueEnabled) return;
  std::string text = Model.ActionValue;
  // The set action gets its text from the value entry. Otherwise the text is a condition and comes
  // from the same builder that serves the Condition field.
  const bool ok =
      Model.ActionIndex + 1 == baSet ? EnterValueExecute(Processor, text) : BuildConditionExecute(Processor, text);
  if (ok) Model.ActionValue = text;
  Show();
}

bool TSourceBreakEdit::eventFilter(QObject* watched, QEvent* event) {
  // A click in either read-only field opens its editor, and true keeps the release from the field.
  // A disabled action value does not react.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Condition->viewport()) {
      EditCondition();
      return true;
    }
    if (watched == ActionValue->viewport() && ActionValue->isEnabled()) {
      EditActionValue();
      return true;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

bool SourceBreakEditExecute(CProcessor* processor, std::string& file, int& line, std::string& condition, int& passCount,
                            CBreakAction& action, std::string& actionText, CBreakState& state, bool fileEditable) {
  // The reference arguments keep their values in job mode and on Cancel.
  if (JobMode()) return JobModeAnswer("Breakpoint", file, false);
  auto* f = CachedForm<TSourceBreakEdit>();
  f->Setup(processor, file, line, condition, passCount, action, actionText, state, fileEditable);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // Result may be called only when CanAccept holds; the form accepts through its OK handler alone,
  // which checks exactly that.
  f->Model.Result(file, line, condition, passCount, action, actionText, state);
  return true;
}

// ---------------------------------------------------------------- condition builder

TBuildCondition::TBuildCondition(QWidget* owner) : CDialogForm("TBuildCondition", 258, 494) {
  (void)owner;
  setWindowTitle("Условие");
  // The pages come first, since the next control is placed on one of them.
  PagesView.Build(this, 258, 330);
  Signed = new QCheckBox("Знаковое", PagesView.ManualPage);
  Signed->setObjectName("CheckBox1");
  // The page is 330 - 30 = 300 high, so the box sits at 264, below the second range row at 234.
  Signed->setGeometry(8, 330 - 30 - 36, 200, 20);
  auto* compares = new QGroupBox(this);
  compares->setObjectName("GroupBox1");
  compares->setGeometry(8, 340, 242, 56);
  // The order carries meaning: the position plus 1 is Model.Compare, so "==" is 1 and ">" is 6.
  const char* texts[6] = {"==", "!=", "<=", "<", ">=", ">"};
  for (int i = 0; i < 6; ++i) {
    Compares[i] = new QRadioButton(texts[i], compares);
    Compares[i]->setObjectName(QString("RadioButton%1").arg(i + 1));
    // Three buttons to a row: i = 4 gives x = 10 + 78 = 88 and y = 6 + 24 = 30, the middle of the
    // second row.
    Compares[i]->setGeometry(10 + (i % 3) * 78, 6 + (i / 3) * 24, 70, 22);
  }
  AddLabel(this, "Label6", "Значение", 8, 402, 200);
  Value = AddEdit(this, "Edit6", 8, 420, 242);
  Ok = Named(AddButton("Ok", 88, 460, 75), "Button1");
  Cancel = Named(AddButton("Отмена", 175, 460, 75), "Button2");
  Ok->setDefault(true);
  PagesView.Connect(this, Model, [this] { TryAccept(); });
  connect(Ok, &QPushButton::clicked, this, [this] { TryAccept(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

void TBuildCondition::Setup(CProcessor* processor, const std::string& condition) {
  // A member and not a local, because CObjectPages keeps a pointer to its CDialogProcessor and
  // uses it long after Setup has returned.
  Context = DialogProcessor(processor, kAllResources, kHiddenResources);
  Model.Open(Context, condition);
  Show();
}

void TBuildCondition::Show() {
  PagesView.Show(Model);
  Signed->setChecked(Model.Signed);
  // Keeps the index inside the array: a Compare of 0 checks "==" and one of 9 checks ">".
  // ReadControls then stores the number of the button shown.
  Compares[std::clamp(Model.Compare, 1, 6) - 1]->setChecked(true);
  Value->setText(Q(Model.Value));
}

void TBuildCondition::ReadControls() {
  PagesView.Read(Model);
  Model.Signed = Signed->isChecked();
  // The buttons share a group box, so at most one is checked; if none were, Compare would keep its
  // value.
  for (int i = 0; i < 6; ++i)
    if (Compares[i]->isChecked()) Model.Compare = i + 1;
  Model.Value = S(Value->text().trimmed());
}

void TBuildCondition::TryAccept() {
  // Reached both from the OK button and from Enter in the name field, so either way the fields are
  // read before the check.
  ReadControls();
  if (Model.CanAccept()) accept();
}

namespace {

// A form over the object pages that edits one text of the processor: in job mode the
// answer is no; on OK the text is the model's result.
template <class TForm>
bool ObjectTextExecute(const char* jobName, CProcessor* processor, std::string& text) {
  // TForm needs a Setup taking the processor and the text, and a Model whose Result returns the
  // new text.
  if (JobMode()) return JobModeAnswer(jobName, text, false);
  auto* f = CachedForm<TForm>();
  f->Setup(processor, text);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // Result runs after the window has closed and works on the model alone, which TryAccept filled
  // and checked before accepting.
  text = f->Model.Result();
  return true;
}

}  // namespace

bool BuildConditionExecute(CProcessor* processor, std::string& condition) {
  return ObjectTextExecute<TBuildCondition>("Condition", processor, condition);
}

// ---------------------------------------------------------------- value entry

TEnterValue::TEnterValue(QWidget* owner) : CDialogForm("TEnterValue", 258, 500) {
  (void)owner;
  setWindowTitle("Значение объекта");
  PagesView.Build(this, 258, 330);
  AddLabel(this, "Label6", "Значение", 8, 346, 200);
  Value = AddEdit(this, "Edit6", 8, 364, 208);
  Value->installEventFilter(this);
  EditSet = Named(AddButton("...", 222, 362, 28, 24), "Button3");
  Format = new QComboBox(this);
  Format->setObjectName("ComboBox1");
  Format->setGeometry(8, 394, 80, 23);
  // The rows follow the enum from vfBin on, and the form takes row plus 1 as the format. A format
  // inserted into the enum must therefore keep this numbering.
  for (int f = int(CValueFormat::vfBin); f <= int(CValueFormat::vfFlt); ++f)
    Format->addItem(Q(ValueFormatToString(CValueFormat(f))));
  Format->installEventFilter(this);
  AddLabel(this, "Label11", "Размер элемента", 96, 397, 110);
  ElementSize = new QSpinBox(this);
  ElementSize->setObjectName("Edit7");
  ElementSize->setGeometry(8, 426, 80, 22);
  ElementSize->setRange(1, 32767);
  AddLabel(this, "Label12", "в байтах", 96, 429, 110);
  Ok = Named(AddButton("Ok", 88, 466, 75), "Button1");
  Cancel = Named(AddButton("Отмена", 175, 466, 75), "Button2");
  Ok->setDefault(true);
  PagesView.Connect(this, Model, [this] { TryAccept(); });
  // activated is sent for the user's choices only. With currentIndexChanged, the setCurrentIndex
  // in Show could clear the value that was just displayed.
  connect(Format, &QComboBox::activated, this, [this] { FormatChosen(); });
  connect(EditSet, &QPushButton::clicked, this, [this] {
    // Splits the value at blanks, edits the parts as a list and joins them with single blanks. "1
    // 2 3" becomes the items 1, 2 and 3 and, left unchanged, returns as "1 2 3". If the list
    // editor is cancelled, the field keeps its text.
    CStringList items;
    for (const QString& part : Value->text().split(' ', Qt::SkipEmptyParts)) items.Add(S(part));
    if (!SetEditorExecute(S(FArrayName), items, false)) return;
    QStringList joined;
    for (int i = 0; i < items.Count(); ++i) joined << Q(items[i]);
    Value->setText(joined.join(' '));
  });
  connect(Ok, &QPushButton::clicked, this, [this] { TryAccept(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

void TEnterValue::Setup(CProcessor* processor, const std::string& text) {
  // The exclude mask is 0, so unlike the condition builder this form also lists the resources
  // flagged with kHiddenResources.
  Context = DialogProcessor(processor, kAllResources, 0);
  Model.Open(Context, text);
  Show();
}

void TEnterValue::Show() {
  PagesView.Show(Model);
  Value->setText(Q(Model.Value));
  Format->setCurrentIndex(Model.FormatIndex);
  std::int32_t size = 1;
  // An unreadable size shows as 1, and the spin box holds any other to 1 through 32767.
  ElementSize->setValue(TryStrToInt(Model.ElementSize, size) ? size : 1);
}

void TEnterValue::ReadControls() {
  PagesView.Read(Model);
  // Not trimmed, unlike the condition's value; blanks are part of a value here, as they separate
  // its elements.
  Model.Value = S(Value->text());
  Model.FormatIndex = Format->currentIndex();
  Model.ElementSize = std::to_string(ElementSize->value());
}

void TEnterValue::TryAccept() {
  ReadControls();
  if (Model.CanAccept()) accept();
}

// A new format makes the old digits meaningless, so the value is cleared and the focus moves to
// it. While a key is held in the format box nothing happens: arrow keys send activated at each
// step, and the first one would wipe the value and take the focus away.
void TEnterValue::FormatChosen() {
  if (FormatKeyDown) return;
  Value->clear();
  Value->setFocus();
}

// Gets the keys that the focused control does not take. Enter in the name, value and format fields
// is caught earlier by their filters.
void TEnterValue::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Enter anywhere presses OK.
  if (IsEnter(event) && (event->modifiers() & Qt::ControlModifier)) {
    TryAccept();
    return;
  }
  CDialogForm::keyPressEvent(event);
}

bool TEnterValue::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Format) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (IsEnter(k)) {
        // Enter ends the browsing: the flag is dropped so that FormatChosen acts, and true keeps
        // the key from the default button.
        FormatKeyDown = false;
        FormatChosen();
        return true;
      }
      // Set before the combo box handles the key, so the activated it may send finds the flag up.
      // The key's release lowers it again, and a choice by mouse finds it down.
      FormatKeyDown = true;
    } else if (event->type() == QEvent::KeyRelease) {
      FormatKeyDown = false;
    }
  }
  if (watched == Value && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (IsEnter(k)) {
      if (k->modifiers() & Qt::ControlModifier)
        TryAccept();  // dropped from the field, no beep
      else
        TryAccept();
      // Without this the same Enter would go on to the default button and try to accept a second
      // time.
      return true;
    }
    const QString text = k->text();
    // Tests only single printable ASCII characters, 32 to 126. Editing keys carry no text or a
    // control code, such as 8 for Backspace, and go on to the field.
    if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127) {
      // Asks the combo box and not the model, whose FormatIndex is brought up to date only by
      // ReadControls.
      const CValueFormat format = CValueFormat(Format->currentIndex() + 1);
      if (!ValueKeyAccepted(format, char(text[0].unicode()), Value->cursorPosition() == 0)) {
        QApplication::beep();
        return true;
      }
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

bool EnterValueExecute(CProcessor* processor, std::string& text) {
  return ObjectTextExecute<TEnterValue>("Value", processor, text);
}

// ---------------------------------------------------------------- debugger options

TDebugOptions::TDebugOptions(QWidget* owner) : CDialogForm("TDebugOptions", 420, 368) {
  (void)owner;
  setWindowTitle("Настройка отладки");
  using R = CDebugOptionsRanges;
  General = new QGroupBox("Общие", this);
  General->setObjectName("GroupBox1");
  General->setGeometry(8, 8, 404, 240);
  AddLabel(General, "Label1", "Задержка при анимации (мсек)", 10, 24, 250);
  Delay = new QSpinBox(General);
  Delay->setObjectName("Edit1");
  Delay->setGeometry(300, 21, 94, 22);
  Delay->setRange(R::DelayMin, R::DelayMax);
  // The arrows move in steps of 125, while any number from 0 to 30000 can still be typed.
  Delay->setSingleStep(R::DelayStep);
  AddLabel(General, "Label2", "Обновлять через", 10, 52, 250);
  Pass = new QSpinBox(General);
  Pass->setObjectName("Edit2");
  Pass->setGeometry(300, 49, 94, 22);
  Pass->setRange(R::PassMin, R::PassMax);
  // Both priority sliders share this range of 0 to 6, seven positions in all.
  auto track = [this](const char* name, const char* label, const char* caption, int y) {
    AddLabel(General, label, caption, 10, y + 4, 180);
    auto* t = new QSlider(Qt::Horizontal, General);
    t->setObjectName(name);
    t->setGeometry(196, y, 198, 26);
    t->setRange(R::PriorityMin, R::PriorityMax);
    t->setTickPosition(QSlider::TicksBelow);
    t->setTickInterval(1);
    // Qt's default page step of 10 would jump across the whole range with one click beside the
    // handle.
    t->setPageStep(1);
    return t;
  };
  MainPriority = track("TrackBar2", "Label3", "Приоритет среды", 78);
  ExecutePriority = track("TrackBar1", "Label4", "Приоритет моделирования", 110);
  auto check = [](QWidget* owner, const char* name, const char* caption, int y) {
    auto* c = new QCheckBox(caption, owner);
    c->setObjectName(name);
    c->setGeometry(10, y, 384, 22);
    return c;
  };
  OpenSources = check(General, "CheckBox4", "Открывать исходники и дизассемблер", 146);
  OpenOnlyCurrent = check(General, "CheckBox1", "Открывать исходники только для активного процессора", 176);
  CheckOnlyCurrent = check(General, "CheckBox2", "Проверять изменения только для активного процессора", 206);
  ActiveProcessor = new QGroupBox("Активный процессор", this);
  ActiveProcessor->setObjectName("GroupBox2");
  ActiveProcessor->setGeometry(8, 254, 404, 74);
  SkipStartUp = check(ActiveProcessor, "CheckBox3", "Пропустить загрузчик", 20);
  TraceIntoLib = check(ActiveProcessor, "CheckBox5", "Трассировать библиотеки", 46);
  Ok = Named(AddButton("Ok", 250, 336, 75), "Button1");
  Cancel = Named(AddButton("Отмена", 337, 336, 75), "Button2");
  Ok->setDefault(true);
  // Covers changes made while the dialog is open; the starting state is set by Setup.
  connect(OpenSources, &QCheckBox::toggled, this, [this](bool on) { OpenOnlyCurrent->setEnabled(on); });
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
}

void TDebugOptions::Setup(const CDebugOptionsValues& values) {
  // The controls cannot hold values outside their ranges, and OK returns what they show. An
  // AnimatePass of 0, for example, opens as 1 and comes back as 1.
  const CDebugOptionsValues v = ShownDebugOptions(values);
  Delay->setValue(v.AnimateDelay);
  Pass->setValue(v.AnimatePass);
  MainPriority->setValue(v.MainPriority);
  ExecutePriority->setValue(v.ExecutePriority);
  // Without a tracer the two boxes are greyed out, yet they are still set below so that nothing
  // remains from an earlier use of the form.
  SkipStartUp->setEnabled(v.HasTracer);
  TraceIntoLib->setEnabled(v.HasTracer);
  SkipStartUp->setChecked(v.SkipStartUp);
  TraceIntoLib->setChecked(v.TraceIntoLib);
  OpenOnlyCurrent->setChecked(v.OpenOnlyCurrent);
  CheckOnlyCurrent->setChecked(v.CheckOnlyCurrent);
  OpenSources->setChecked(v.OpenSources);
  // Set by hand because toggled is sent only on a change: if OpenSources was unchecked and stays
  // so, the handler never runs and this box would keep its previous state.
  OpenOnlyCurrent->setEnabled(v.OpenSources);
}

CDebugOptionsValues TDebugOptions::Values() const {
  CDebugOptionsValues v;
  v.AnimateDelay = Delay->value();
  v.AnimatePass = Pass->value();
  v.MainPriority = MainPriority->value();
  v.ExecutePriority = ExecutePriority->value();
  // Reads back what Setup stored as the enabled state, since the form keeps no copy of the values.
  v.HasTracer = SkipStartUp->isEnabled();
  v.SkipStartUp = SkipStartUp->isChecked();
  v.TraceIntoLib = TraceIntoLib->isChecked();
  v.OpenSources = OpenSources->isChecked();
  v.OpenOnlyCurrent = OpenOnlyCurrent->isChecked();
  v.CheckOnlyCurrent = CheckOnlyCurrent->isChecked();
  return v;
}

bool DebugOptionsExecute(int& animateDelay, int& animatePass, int& mainPriority, int& executePriority,
                         bool& checkOnlyCurrent, bool& openOnlyCurrent, bool& openSources, bool* skipStartUp,
                         bool* traceIntoLib) {
  // On this path and on Cancel none of the arguments is written.
  if (JobMode()) return JobModeAnswer("Debugger options", "", false);
  CDebugOptionsValues in;
  in.AnimateDelay = animateDelay;
  in.AnimatePass = animatePass;
  in.MainPriority = mainPriority;
  in.ExecutePriority = executePriority;
  in.CheckOnlyCurrent = checkOnlyCurrent;
  in.OpenOnlyCurrent = openOnlyCurrent;
  in.OpenSources = openSources;
  // The tracer options count as present only when both pointers are given. The two lines below
  // test each pointer before reading it.
  in.HasTracer = skipStartUp && traceIntoLib;
  in.SkipStartUp = skipStartUp && *skipStartUp;
  in.TraceIntoLib = traceIntoLib && *traceIntoLib;
  auto* f = CachedForm<TDebugOptions>();
  f->Setup(in);
  if (RunDialog(f) != QDialog::Accepted) return false;
  const CDebugOptionsValues v = f->Values();
  mainPriority = v.MainPriority;
  executePriority = v.ExecutePriority;
  animateDelay = v.AnimateDelay;
  animatePass = v.AnimatePass;
  // Each pointer is tested again, because a caller without a tracer passes null for both.
  if (skipStartUp) *skipStartUp = v.SkipStartUp;
  if (traceIntoLib) *traceIntoLib = v.TraceIntoLib;
  openSources = v.OpenSources;
  openOnlyCurrent = v.OpenOnlyCurrent;
  checkOnlyCurrent = v.CheckOnlyCurrent;
  return true;
}

// ---------------------------------------------------------------- commands of run control

bool DebuggerOptions(CDebugger& debugger, bool& checkOnlyCurrent) {
  // May be null; the dialog then opens with its two tracer options disabled.
  CTracer* tracer = debugger.GetCurrentTracer();
  // The priorities go through locals because they are reached by getters and setters, while the
  // other options are fields that the dialog writes directly after OK.
  int mainPriority = debugger.GetMainPriority(), executePriority = debugger.GetExecutePriority();
  bool check = checkOnlyCurrent;
  if (!DebugOptionsExecute(debugger.AnimateDelay, debugger.AnimatePass, mainPriority, executePriority, check,
                           debugger.OpenOnlyCurrent, debugger.OpenSources, tracer ? &tracer->SkipStartUp : nullptr,
                           tracer ? &tracer->TraceIntoLib : nullptr))
    return false;
  checkOnlyCurrent = check;
  debugger.SetMainPriority(mainPriority);
  debugger.SetExecutePriority(executePriority);
  // Called once, after both priorities are in place.
  debugger.UpdatePriority();
  return true;
}

bool DebuggerBreaksEdit(CDebugger& debugger) {
  if (!debugger.CheckProcessors()) return false;
  CTracer* tracer = debugger.GetCurrentTracer();
  if (!tracer || !tracer->GetLoader()) return false;
  // Kept apart from rows, which the dialog overwrites, because ProcessBreakEdit takes the list
  // from before the edit as well as the new one.
  const std::vector<CLineBreakEdit> old = tracer->GetLoader()->MakeSourceBreakList();
  std::vector<CLineBreakEdit> rows = old;
  int goTo = -1;
  if (!BreaksEditExecute(tracer->GetProcessor(), rows, true, &goTo)) return false;
  // Copies the row to jump to out of the returned list. Without a jump it is an empty row, and a
  // null pointer is passed on in its place.
  const CLineBreakEdit chosen = goTo >= 0 && goTo < int(rows.size()) ? rows[std::size_t(goTo)] : CLineBreakEdit{};
  tracer->ProcessBreakEdit(old, rows, goTo >= 0 ? &chosen : nullptr);
  return true;
}

bool ChangeSourceBreak(CTracer& tracer, dbg::CLineInfo** line) {
  CDebugLoader* loader = tracer.GetLoader();
  if (!line || !*line || !loader) return false;
  std::vector<CLineBreakEdit> rows = loader->MakeSourceBreakList(line);
  // A line with several breakpoints opens the list restricted to that line, with no jump. With one
  // or none the editor opens directly.
  if (rows.size() > 1) {
    if (!BreaksEditExecute(tracer.GetProcessor(), rows, false, nullptr)) return false;
    tracer.ApplyBreakRows(line, rows, true);
    return true;
  }
  CLineBreakEdit r;
  if (!rows.empty()) {
    r = rows.front();
  } else {
    // A line without an area, or an area without a name, gives an empty file name instead of
    // reading through a null pointer.
    r.File = (*line)->Area && (*line)->Area->Name ? (*line)->Area->Name : "";
    r.Line = int((*line)->Line);
    // A new breakpoint is offered as active; its condition, passes and action keep the defaults of
    // CLineBreakEdit.
    r.State = bsActive;
  }
  // The final false fixes file and line, as the breakpoint belongs to the line the caller named.
  if (!SourceBreakEditExecute(tracer.GetProcessor(), r.File, r.Line, r.Condition, r.PassCount, r.Action, r.ActionText,
                              r.State, false))
    return false;
  // The editor gets only the fields passed to it and knows nothing of this flag, so it is set
  // here.
  r.Saved = true;
  tracer.ApplyBreakRows(line, {r}, true);
  return true;
}

bool ProcessorParametersEdit(CDebugger& debugger) {
  if (!debugger.CheckProcessors()) return false;
  CTracer* tracer = debugger.GetCurrentTracer();
  // A null tracer gives a null processor, and the return below then answers false without calling
  // EditParams.
  CProcessor* processor = tracer ? tracer->GetProcessor() : nullptr;
  return processor && processor->EditParams();
}
