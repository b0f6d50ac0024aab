/*
 * Builds and runs four dialogs: the command-line picker, the translator description, the project
 * options and the HEX export. Each Execute function lets job mode answer first; otherwise it takes
 * the cached dialog, fills it from the caller's data, runs it and writes the results back only
 * when it was accepted. The dialogs nest: the options open the translator editor, and both open
 * the command-line picker. Because a dialog outlives its run, anything its Fill does not set stays
 * as the last run left it. Constructors register the texts with the language engine and
 * destructors take them out again.
 */
#include "project/dialogs/projectdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/dialogs/commondialogs.h"
#include "controls/dialogs/dialogsupport.h"
#include "core/components/language.h"
#include "core/paths.h"
#include "core/stringlist.h"
#include "gui/messageboxes.h"

using controls::CFileDialogTexts;
using controls::CQtFileDialog;
using controls::JobModeAnswer;
using controls::RegisterDialogTexts;
using controls::RunDialog;
using controls::SelectStringExecute;
using core::CBaseDir;
using core::CCurrentDir;
using core::CStringList;
using core::CTextList;
using core::GetAbsolutePath;
using core::GetBasePath;
using core::OpenSaveFile;

using gui::JobMode;

namespace {

// Both conversions go through UTF-8, so Cyrillic text survives the way from the core to a widget
// and back.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The parent is also the context of the connection, so the action can no longer run once the
// parent is destroyed. Actions may therefore capture the dialog they belong to.
QPushButton* Button(QWidget* parent, const char* text, const std::function<void()>& action) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  QObject::connect(b, &QPushButton::clicked, parent, action);
  return b;
}

// A file dialog of a form, kept as the form's child of that name so that the form's
// language block reaches its title and filter.
void AddFileDialog(QObject* form, const char* name, CQtFileDialog::CKind kind, const char* title, const char* filter,
                   const char* ext, bool mustExist) {
  // The pointer is not kept: PickFile finds the object again by name among the form's direct
  // children, so the name given here and the one given there must match.
  new CFileDialogTexts(form, name, kind, title, filter, ext, mustExist);
}

// Picks a file through the form's file dialog of that name and the core's file-dialog
// service: the name comes back relative to the base folder.
bool PickFile(QObject* form, const char* name, CBaseDir base, const std::string& current, std::string& chosen) {
  // The search starts at the form, so two forms can each have a "SaveDialog". An unknown name ends
  // like a cancelled choice: false, with chosen unchanged.
  auto* texts = form->findChild<CFileDialogTexts*>(name, Qt::FindDirectChildrenOnly);
  if (!texts) return false;
  CQtFileDialog& d = texts->Dialog();
  if (!OpenSaveFile(d, GetBasePath(base), current)) return false;
  chosen = d.FileName;
  return true;
}

CTextList Lines(const QPlainTextEdit* memo) {
  CTextList lines;
  const QString text = memo->toPlainText();
  // Splitting an empty text would give one empty line. An empty memo has to give an empty list,
  // because TProjectOptions::Fill decides by empty() whether there are commands at all.
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(S(l));
  return lines;
}

// The counterpart of Lines, with one exception: a list holding a single empty string becomes an
// empty memo and is read back as an empty list.
void SetLines(QPlainTextEdit* memo, const CTextList& lines) {
  QStringList l;
  for (const std::string& s : lines) l << Q(s);
  memo->setPlainText(l.join('\n'));
}

QLineEdit* Edit(QGridLayout* grid, int row, const char* label, QWidget* parent, QPushButton* button = nullptr) {
  grid->addWidget(new QLabel(QString::fromUtf8(label), parent), row, 0);
  auto* e = new QLineEdit(parent);
  // Without a button the field also takes the button's column, so that all fields end at the same
  // right edge.
  grid->addWidget(e, row, 1, 1, button ? 1 : 2);
  if (button) grid->addWidget(button, row, 2);
  return e;
}

// Every dialog registers with the language engine under its class name; its fields carry
// the names a language file addresses.
void Register(QDialog* d, const char* className, std::initializer_list<std::pair<QObject*, const char*>> names) {
  // The names are set before the dialog is registered, and the fields must exist by then, so each
  // constructor calls this as its last step.
  d->setObjectName(className);
  for (const auto& [o, n] : names) o->setObjectName(n);
  RegisterDialogTexts(d, className);
}

}  // namespace

// ---------------------------------------------------------------- command line

TCommandLine::~TCommandLine() { core::UnRegisterTexts(this); }

TCommandLine::TCommandLine() {
  setWindowTitle(QString::fromUtf8("Командная строка"));
  AddFileDialog(this, "AddFileDialog", CQtFileDialog::CKind::fdOpen, "Добавить файл", "Любой файл|*.*", "exe", true);
  auto* box = new QVBoxLayout(this);
  Memo1 = new QLineEdit(this);  // one line, no breaks
  box->addWidget(Memo1);
  box->addWidget(new QLabel(QString::fromUtf8("Параметры"), this));
  ListBox1 = new QListWidget(this);
  box->addWidget(ListBox1);
  // The list shows descriptions, not names, so the row number is what leads from the clicked item
  // to its name in FNames.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { InsertName(ListBox1->row(item)); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button(this, "Добавить файл...", [this] { AddFile(); }));
  buttons->addStretch();
  buttons->addWidget(Button(this, "Ok", [this] { accept(); }));
  buttons->addWidget(Button(this, "Отмена", [this] { reject(); }));
  box->addLayout(buttons);
  resize(520, 360);
  Register(this, "TCommandLine", {{Memo1, "Memo1"}, {ListBox1, "ListBox1"}});
}

// Descriptions and names are parallel lists: entry i of one belongs to entry i of the other.
// Sorting or filtering only one of them would make a double click insert the wrong name.
void TCommandLine::Fill(const std::string& text, const CTextList& descriptions, const CTextList& names) {
  Memo1->setText(Q(text));
  ListBox1->clear();
  for (const std::string& d : descriptions) ListBox1->addItem(Q(d));
  FNames = names;
}

std::string TCommandLine::Text() const { return S(Memo1->text()); }

void TCommandLine::Insert(const std::string& text) {
  std::string t = S(Memo1->text());
  // While text is selected the cursor may stand at either end of the selection, but the
  // replacement has to begin at its start.
  int caret = Memo1->hasSelectedText() ? Memo1->selectionStart() : Memo1->cursorPosition();
  InsertAtCaret(t, caret, int(Memo1->selectedText().size()), text);
  // setText drops the selection and moves the cursor to the end. That is why the caret and the
  // selected length are read before it and the new caret is set after it.
  Memo1->setText(Q(t));
  Memo1->setCursorPosition(caret);
  Memo1->setFocus();
}

void TCommandLine::InsertName(int index) {
  // The check is against FNames, not the list box, so a description without a name inserts
  // nothing.
  if (index >= 0 && index < int(FNames.size())) Insert("$" + FNames[size_t(index)]);
}

void TCommandLine::AddFile() {
  std::string file;
  if (PickFile(this, "AddFileDialog", CBaseDir::bdExePath, "", file)) Insert(file);
}

bool CommandLineExecute(std::string& text, const CTextList& descriptions, const CTextList& names) {
  // In job mode no dialog is created, and text keeps its value even when the answer is true. The
  // other Execute functions treat their arguments the same way.
  if (JobMode()) return JobModeAnswer("CommandLine", "Командная строка", false);
  TCommandLine& d = CommandLineDialog();
  d.Fill(text, descriptions, names);
  if (RunDialog(&d) != QDialog::Accepted) return false;
  text = d.Text();
  return true;
}

// ---------------------------------------------------------------- translator

TEditTranslator::~TEditTranslator() { core::UnRegisterTexts(this); }

TEditTranslator::TEditTranslator() {
  setWindowTitle(QString::fromUtf8("Настройка транслятора"));
  AddFileDialog(this, "ScriptDialog", CQtFileDialog::CKind::fdOpen, "Выбор скрипта", "Скрипт для редактора|*.ccs",
                "ccs", true);
  AddFileDialog(this, "HelpIndexDialog", CQtFileDialog::CKind::fdOpen, "Выбор индекса помощи", "Индекс помощи|*.idx",
                "idx", true);
  AddFileDialog(this, "IconDialog", CQtFileDialog::CKind::fdOpen, "Выбор иконки", "Иконки (*.ico)|*.ico", "ico", true);
  auto* grid = new QGridLayout(this);
  int row = 0;
  Edit2 = Edit(grid, row++, "Название", this);
  Edit3 = Edit(grid, row++, "Описание", this);
  Edit4 = Edit(grid, row++, "Маски", this);
  // Scripts are collected: a second choice is appended, so "a.ccs" followed by "b.ccs" gives
  // "a.ccs, b.ccs". The icon field further down works alike.
  Edit5 = Edit(grid, row++, "Скрипт", this, Button(this, "+", [this] {
                 std::string f;
                 if (PickFile(this, "ScriptDialog", CBaseDir::bdExePath, "Scripts/", f))
                   Edit5->setText(Edit5->text().isEmpty() ? Q(f) : Edit5->text() + ", " + Q(f));
               }));
  // The button is created before Edit1 is assigned. This works because the lambda captures this
  // and reads the member only when clicked; capturing the pointer's value here would keep an unset
  // one.
  Edit1 = Edit(grid, row++, "Командная строка", this, Button(this, "...", [this] { Pick(Edit1); }));
  grid->addWidget(new QLabel(QString::fromUtf8("Расширение выходного файла"), this), row, 0);
  Edit6 = new QLineEdit(this);
  grid->addWidget(Edit6, row, 1);
  ComboBox1 = new QComboBox(this);
  // The order of the entries is part of the data: entry i stands for the ExecuteDir value i + 1 in
  // Show and Lines. Moving an entry would change the meaning of stored descriptions.
  ComboBox1->addItems({QString::fromUtf8("Выполнять в каталоге с транслятором"),
                       QString::fromUtf8("Выполнять в каталоге с проектом"),
                       QString::fromUtf8("Выполнять в кталоге с исходником")});
  // Edit6 was placed without moving the row on. It sits in row 5, this box goes to row 6, and the
  // next increment puts Edit8 in row 7.
  grid->addWidget(ComboBox1, ++row, 1, 1, 2);
  ++row;
  Edit8 = Edit(grid, row++, "Добавить к переменной PATH", this, Button(this, "...", [this] { Pick(Edit8); }));
  Edit10 = Edit(grid, row++, "Удалить до исполнения", this, Button(this, "...", [this] { Pick(Edit10); }));
  Edit9 = Edit(grid, row++, "Удалить после исполнения", this, Button(this, "...", [this] { Pick(Edit9); }));
  Edit11 = Edit(grid, row++, "Промежуточные файлы", this, Button(this, "...", [this] { Pick(Edit11); }));
  // Here the choice replaces the text instead of being appended, and the present text is handed to
  // the file dialog as the current name.
  Edit7 = Edit(grid, row++, "Индекс помощи", this, Button(this, "...", [this] {
                 std::string f;
                 if (PickFile(this, "HelpIndexDialog", CBaseDir::bdExePath, S(Edit7->text()), f)) Edit7->setText(Q(f));
               }));
  Edit12 = Edit(grid, row++, "Иконка", this, Button(this, "+", [this] {
                  std::string f;
                  if (PickFile(this, "IconDialog", CBaseDir::bdExePath, "Icons/", f))
                    Edit12->setText(Edit12->text().isEmpty() ? Q(f) : Edit12->text() + ", " + Q(f));
                }));
  auto* buttons = new QHBoxLayout;
  Button5 = Button(this, "Сбросить", [this] { Reset(); });
  buttons->addWidget(Button5);
  buttons->addStretch();
  buttons->addWidget(Button(this, "Ok", [this] { accept(); }));
  buttons->addWidget(Button(this, "Отмена", [this] { reject(); }));
  grid->addLayout(buttons, row, 0, 1, 3);
  grid->setColumnMinimumWidth(1, 320);
  Register(this, "TEditTranslator",
           // clang-format off
           {{Edit1, "Edit1"}, {Edit2, "Edit2"}, {Edit3, "Edit3"}, {Edit4, "Edit4"}, {Edit5, "Edit5"}, {Edit6, "Edit6"},
            {Edit7, "Edit7"}, {Edit8, "Edit8"}, {Edit9, "Edit9"}, {Edit10, "Edit10"}, {Edit11, "Edit11"},
            {Edit12, "Edit12"}, {ComboBox1, "ComboBox1"}, {Button5, "Button5"}});
  // clang-format on
}

// Opens the picker on top of this dialog with the lists EditTranslatorExecute has stored. A
// cancelled picker leaves the field as it was.
void TEditTranslator::Pick(QLineEdit* edit) {
  std::string text = S(edit->text());
  if (CommandLineExecute(text, PickerDescriptions, PickerNames)) edit->setText(Q(text));
}

// Shows everything but the name, which is not part of CTranslatorText. Fill sets the name itself,
// and Reset can reuse this method without touching it.
void TEditTranslator::Show(const CTranslatorText& t) {
  Edit3->setText(Q(t.Describe));
  Edit4->setText(Q(t.Masks));
  Edit5->setText(Q(t.Script));
  Edit1->setText(Q(t.Translator));
  Edit6->setText(Q(t.OutputExt));
  ComboBox1->setCurrentIndex(int(t.ExecuteDir) - 1);  // 0 selects none
  Edit8->setText(Q(t.Path));
  Edit10->setText(Q(t.BeforeDelFiles));
  Edit9->setText(Q(t.AfterDelFiles));
  Edit11->setText(Q(t.Intermediate));
  Edit7->setText(Q(t.HelpIndex));
  Edit12->setText(Q(t.Icon));
}

void TEditTranslator::Fill(const std::string& name, const CTextList& lines, const CTextList* defaults, bool canRename) {
  Edit2->setText(Q(name));
  Show(TranslatorFromLines(lines));
  // A null pointer empties the stored defaults, so that those of a previously edited section
  // cannot come back through Reset.
  FDefaults = defaults ? *defaults : CTextList();
  Button5->setEnabled(defaults != nullptr && !defaults->empty());
  // The name is locked only when renaming is barred and there are defaults to fall back on.
  Edit2->setEnabled(canRename || !defaults || defaults->empty());
}

// Puts the default lines into the fields only. The caller's lines change when the dialog is
// accepted, so a reset can still be cancelled.
void TEditTranslator::Reset() {
  if (!FDefaults.empty()) Show(TranslatorFromLines(FDefaults));
}

std::string TEditTranslator::Name() const { return S(Edit2->text()); }

CTextList TEditTranslator::Lines() const {
  CTranslatorText t;
  t.Describe = S(Edit3->text());
  t.Masks = S(Edit4->text());
  t.Script = S(Edit5->text());
  t.Translator = S(Edit1->text());
  t.OutputExt = S(Edit6->text());
  // The inverse of Show: no selection is index -1 and gives 0, the first entry gives 1.
  t.ExecuteDir = CCurrentDir(ComboBox1->currentIndex() + 1);
  t.Path = S(Edit8->text());
  t.BeforeDelFiles = S(Edit10->text());
  t.AfterDelFiles = S(Edit9->text());
  t.Intermediate = S(Edit11->text());
  t.HelpIndex = S(Edit7->text());
  t.Icon = S(Edit12->text());
  return TranslatorLines(t);
}

bool EditTranslatorExecute(std::string& name, CTextList& lines, const CTextList* defaults,
                           const CTextList& pickerDescriptions, const CTextList& pickerNames, bool canRename) {
  if (JobMode()) return JobModeAnswer("EditTranslator", "Настройка транслятора", false);
  TEditTranslator& d = EditTranslatorDialog();
  // The pick buttons read these members while the dialog runs, so they have to be set before
  // RunDialog.
  d.PickerDescriptions = pickerDescriptions;
  d.PickerNames = pickerNames;
  d.Fill(name, lines, defaults, canRename);
  if (RunDialog(&d) != QDialog::Accepted) return false;
  name = d.Name();
  lines = d.Lines();
  return true;
}

// ---------------------------------------------------------------- project options

TProjectOptions::~TProjectOptions() { core::UnRegisterTexts(this); }

TProjectOptions::TProjectOptions() {
  setWindowTitle(QString::fromUtf8("Настройка проекта"));
  AddFileDialog(this, "ProgramDialog", CQtFileDialog::CKind::fdOpen, "Выбор проекта",
                "Код в формате Intel HEX|*.hex|Код в формате ESI|*.esi|Любой файл|*.*", "esi", false);
  AddFileDialog(this, "SaveDialog", CQtFileDialog::CKind::fdSave, "Сохранение настройки трансляторов",
                "Настройка трансляторов|*.trn", "trn", false);
  AddFileDialog(this, "LoadDialog", CQtFileDialog::CKind::fdOpen, "Загрузка настройки трансляторов",
                "Настройка трансляторов|*.trn", "trn", true);
  auto* box = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  box->addWidget(Pages);

  auto* main = new QWidget(Pages);
  auto* grid = new QGridLayout(main);
  grid->addWidget(new QLabel(QString::fromUtf8("Исполняемый файл"), main), 0, 0, 1, 3);
  Edit1 = new QLineEdit(main);
  grid->addWidget(Edit1, 1, 0, 1, 2);
  grid->addWidget(Button(main, "...",
                         [this] {
                           std::string f;
                           if (PickFile(this, "ProgramDialog", CBaseDir::bdStartPath, S(Edit1->text()), f))
                             Edit1->setText(Q(f));
                         }),
                  1, 2);
  CheckBox4 = new QCheckBox(QString::fromUtf8("Открывать все файлы только для чтения"), main);
  CheckBox3 = new QCheckBox(QString::fromUtf8("Делать копию перед сохранением"), main);
  grid->addWidget(CheckBox4, 2, 0, 1, 3);
  grid->addWidget(CheckBox3, 3, 0, 1, 3);
  grid->addWidget(new QLabel(QString::fromUtf8("Трансляторы"), main), 4, 0);
  ListBox1 = new QListWidget(main);
  ListBox1->installEventFilter(this);
  grid->addWidget(ListBox1, 5, 0, 8, 2);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  // Eight buttons take rows 5 to 12 beside the list, which spans the same eight rows. Another
  // button here needs a larger span for the list.
  int r = 5;
  grid->addWidget(Button(main, "Добавить...", [this] { AddDescription(); }), r++, 2);
  grid->addWidget(Button(main, "Добавить из списка...", [this] { AddFromPlatform(); }), r++, 2);
  grid->addWidget(Button(main, "Удалить", [this] { DeleteSelected(); }), r++, 2);
  grid->addWidget(Button(main, "Удалить все", [this] { DeleteAll(); }), r++, 2);
  grid->addWidget(Button(main, "Раньше", [this] { MoveSelected(true); }), r++, 2);
  grid->addWidget(Button(main, "Позже", [this] { MoveSelected(false); }), r++, 2);
  grid->addWidget(Button(main, "Сохранить...",
                         [this] {
                           std::string f;
                           // PickFile returns a name relative to the start folder. It is made
                           // absolute here so that saving does not depend on the process's current
                           // directory.
                           if (PickFile(this, "SaveDialog", CBaseDir::bdStartPath, "", f))
                             Model.SaveTo(GetAbsolutePath(CBaseDir::bdStartPath, f));
                         }),
                  r++, 2);
  grid->addWidget(Button(main, "Загрузить...",
                         [this] {
                           std::string f;
                           // Loading replaces the whole list. The rows are rebuilt only after a
                           // successful load; a cancelled or failed one leaves both the model and
                           // the rows as they were.
                           if (PickFile(this, "LoadDialog", CBaseDir::bdStartPath, "", f) &&
                               Model.LoadFrom(GetAbsolutePath(CBaseDir::bdStartPath, f)))
                             Refill(0);
                         }),
                  r++, 2);
  Pages->addTab(main, QString::fromUtf8("Основные"));

  // Builds one command page and stores its check box and memo through the pointer references, so
  // that both pages share the same layout and wiring. The check box switches the memo and its
  // editor button together.
  auto commandPage = [this](const char* title, QCheckBox*& check, QPlainTextEdit*& memo) {
    auto* page = new QWidget(Pages);
    auto* v = new QVBoxLayout(page);
    check = new QCheckBox(QString::fromUtf8("Выполнить"), page);
    memo = new QPlainTextEdit(page);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPlainTextEdit* m = memo;
    QPushButton* editor = Button(page, "Редактор...", [this, m] { EditCommandLine(m); });
    v->addWidget(check);
    v->addWidget(memo);
    v->addWidget(editor, 0, Qt::AlignRight);
    connect(check, &QCheckBox::toggled, page, [m, editor](bool on) {
      m->setEnabled(on);
      editor->setEnabled(on);
    });
    Pages->addTab(page, QString::fromUtf8(title));
  };
  commandPage("Выполнить до сборки", CheckBox1, Memo1);
  commandPage("Выполнить после сборки", CheckBox2, Memo2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button(this, "Ok", [this] { accept(); }));
  buttons->addWidget(Button(this, "Отмена", [this] { reject(); }));
  box->addLayout(buttons);
  resize(560, 420);
  Register(this, "TProjectOptions",
           // clang-format off
           {{Pages, "PageControl1"}, {Edit1, "Edit1"}, {CheckBox1, "CheckBox1"}, {CheckBox2, "CheckBox2"},
            {CheckBox3, "CheckBox3"}, {CheckBox4, "CheckBox4"}, {ListBox1, "ListBox1"}, {Memo1, "Memo1"},
            // clang-format on
            {Memo2, "Memo2"}});
}

// Rebuilds the rows from the model, which keeps row n equal to section n; the editing methods pass
// the current row straight to the model and depend on this. The wanted row is clamped: after
// deleting row 2 of three, 2 becomes 1. The count is tested first because std::clamp needs a lower
// bound that is not above the upper one, and an empty list would give 0 and -1.
void TProjectOptions::Refill(int select) {
  ListBox1->clear();
  for (const std::string& n : Model.Names()) ListBox1->addItem(Q(n));
  if (ListBox1->count()) ListBox1->setCurrentRow(std::clamp(select, 0, ListBox1->count() - 1));
}

void TProjectOptions::Fill(const CProjectOptionsData& d) {
  // The page is remembered and set again at the end, so the cached dialog reopens where the user
  // left it.
  FLastPage = Pages->currentIndex();
  Pages->setCurrentIndex(0);
  Model.Assign(d.Translators, d.IncludeDir);
  PickerDescriptions = d.PickerDescriptions;
  PickerNames = d.PickerNames;
  Edit1->setText(Q(d.OutputName));
  CheckBox4->setChecked(d.ReadOnly);
  CheckBox3->setChecked(d.Backup);
  Refill(0);
  // An empty command list shows an unchecked box whatever its flag.
  SetLines(Memo1, d.BeforeBuild);
  CheckBox1->setChecked(!d.BeforeBuild.empty() && d.RunBeforeBuild);
  // toggled is emitted only when the state changes. A new box is already unchecked, so clearing it
  // emits nothing and the memo has to be disabled explicitly.
  Memo1->setEnabled(CheckBox1->isChecked());
  SetLines(Memo2, d.AfterBuild);
  CheckBox2->setChecked(!d.AfterBuild.empty() && d.RunAfterBuild);
  Memo2->setEnabled(CheckBox2->isChecked());
  Pages->setCurrentIndex(FLastPage);
}

void TProjectOptions::Store(CProjectOptionsData& d) const {
  d.OutputName = S(Edit1->text());
  d.ReadOnly = CheckBox4->isChecked();
  d.Backup = CheckBox3->isChecked();
  // The commands are stored even when their box is unchecked, so switching a step off does not
  // lose its lines.
  d.BeforeBuild = Lines(Memo1);
  d.RunBeforeBuild = CheckBox1->isChecked();
  d.AfterBuild = Lines(Memo2);
  d.RunAfterBuild = CheckBox2->isChecked();
  // Until here all list edits, loading and deleting everything included, were made on the dialog's
  // own copy. Cancelling the options therefore drops them.
  d.Translators = Model.Lines();
}

void TProjectOptions::AddDescription() {
  CStringList merged, defaults;
  const int n = ListBox1->currentRow();
  // The selected section serves as the template for the new one. With no selection the row is -1,
  // and name and lines start out empty. From an include section the merged lines are taken, so the
  // result is a full description that no longer refers to the platform file.
  Model.SectionData(n, merged, defaults);
  std::string name = n >= 0 && ListBox1->item(n) ? S(ListBox1->item(n)->text()) : std::string();
  CTextList lines = merged.ToVector();
  // This copy goes in as the defaults, so the reset button returns to the template while lines
  // receives the edited result.
  const CTextList templ = lines;
  if (!EditTranslatorExecute(name, lines, &templ, PickerDescriptions, PickerNames, true)) return;
  CStringList l;
  l.AddStrings(lines);
  Model.AddDescription(name, l);
  // The count is taken before the rows are rebuilt, so it is the index of the section just
  // appended: with three rows before, row 3 is selected.
  Refill(ListBox1->count());
}

void TProjectOptions::AddFromPlatform() {
  const CTextList names = Model.PlatformDescriptions();
  int index = 0;
  // With no platform descriptions the selection dialog is not opened at all. The index is checked
  // again before it is used on names.
  if (names.empty() || !SelectStringExecute("", names, index, false) || index < 0 || index >= int(names.size())) return;
  Model.AddInclude(names[size_t(index)]);
  Refill(ListBox1->count());
}

void TProjectOptions::EditSelected() {
  const int n = ListBox1->currentRow();
  if (n < 0) return;
  CStringList merged, defaults;
  Model.SectionData(n, merged, defaults);
  const bool include = Model.IsInclude(n);
  std::string name = S(ListBox1->item(n)->text());
  CTextList lines = merged.ToVector();
  const CTextList defs = defaults.ToVector();
  // An include section can be reset to the lines of its platform file and is not to be renamed; a
  // full description has no defaults and a free name.
  if (!EditTranslatorExecute(name, lines, include ? &defs : nullptr, PickerDescriptions, PickerNames, !include)) return;
  CStringList l;
  l.AddStrings(lines);
  Model.Change(n, name, l);
  Refill(n);
}

void TProjectOptions::DeleteSelected() {
  const int n = ListBox1->currentRow();
  if (n < 0) return;
  Model.Delete(n);
  // Row n now holds the section that followed the deleted one; if there was none, Refill falls
  // back to the new last row.
  Refill(n);
}

void TProjectOptions::DeleteAll() {
  Model.DeleteAll();
  Refill(0);
}

void TProjectOptions::MoveSelected(bool up) {
  const int n = ListBox1->currentRow();
  // Nothing moves without a selection, above the first row or below the last: with three rows and
  // n = 2, moving down stops at 3 >= 3.
  if (n < 0 || (up && n == 0) || (!up && n + 1 >= ListBox1->count())) return;
  if (up)
    Model.Up(n);
  else
    Model.Down(n);
  // The selection follows the moved section, so repeated clicks carry the same one further.
  Refill(up ? n - 1 : n + 1);
}

void TProjectOptions::EditCommandLine(QPlainTextEdit* memo) {
  const int line = memo->textCursor().blockNumber();
  // An empty document still has one block, number 0, so only the text shows that there is no
  // command to edit.
  if (memo->toPlainText().isEmpty() || line < 0) return;  // no line to edit
  QTextBlock block = memo->document()->findBlockByNumber(line);
  std::string text = S(block.text());
  if (CommandLineExecute(text, PickerDescriptions, PickerNames)) {
    QTextCursor c(block);
    // The memos do not wrap, so the line under the cursor is the whole block and the edited
    // command replaces it completely. With wrapping on, only a part of a long command would be
    // selected.
    c.select(QTextCursor::LineUnderCursor);
    c.insertText(Q(text));
  }
  memo->setFocus();
}

bool ProjectOptionsExecute(CProjectOptionsData& data) {
  if (JobMode()) return JobModeAnswer("ProjectOptions", "Настройка проекта", false);
  TProjectOptions& d = ProjectOptionsDialog();
  d.Fill(data);
  if (RunDialog(&d) != QDialog::Accepted) return false;
  d.Store(data);
  return true;
}

// ---------------------------------------------------------------- HEX export

TExportHEX::~TExportHEX() { core::UnRegisterTexts(this); }

TExportHEX::TExportHEX() {
  setWindowTitle(QString::fromUtf8("Экспортировать в HEX"));
  AddFileDialog(this, "SaveDialog", CQtFileDialog::CKind::fdSave, "Экспорт в HEX", "Объектный файл Intel HEX|*.hex",
                "hex", true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QString::fromUtf8("Файл"), this), 0, 0);
  Edit3 = new QLineEdit(this);
  grid->addWidget(Edit3, 0, 1, 1, 2);
  grid->addWidget(Button(this, "...",
                         [this] {
                           std::string f;
                           if (PickFile(this, "SaveDialog", CBaseDir::bdStartPath, S(Edit3->text()), f))
                             Edit3->setText(Q(f));
                         }),
                  0, 3);
  auto* rangeBox = new QVBoxLayout;
  rangeBox->addWidget(new QLabel(QString::fromUtf8("Диапазон"), this));
  ListView1 = new QTreeWidget(this);
  ListView1->setRootIsDecorated(false);
  ListView1->setHeaderLabels({QString::fromUtf8("С"), QString::fromUtf8("По")});
  ListView1->setColumnWidth(0, 100);
  ListView1->setColumnWidth(1, 100);
  ListView1->installEventFilter(this);
  rangeBox->addWidget(ListView1);
  grid->addLayout(rangeBox, 1, 0, 7, 3);
  // Only a mouse click copies the addresses into the fields; moving the current row by keyboard
  // does not. Edit1 and Edit2 are created below, which is early enough because the lambda runs
  // later.
  connect(ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    Edit1->setText(item->text(0));
    Edit2->setText(item->text(1));
  });
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  grid->addWidget(Edit1, 8, 0, 1, 2);
  grid->addWidget(Edit2, 8, 2);
  auto* side = new QVBoxLayout;
  side->addSpacing(QFontMetrics(font()).height() + 4);  // beside the list, below its label
  side->addWidget(Button(this, "Добавить", [this] { AddRow(); }));
  side->addWidget(Button(this, "Изменить", [this] { ChangeRow(); }));
  side->addWidget(Button(this, "Раньше", [this] {
    // Without a current item the index is -1, so the test below stops both that case and the first
    // row.
    const int i = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (i > 0) {
      ListView1->insertTopLevelItem(i - 1, ListView1->takeTopLevelItem(i));
      ListView1->setCurrentItem(ListView1->topLevelItem(i - 1));
    }
  }));
  side->addWidget(Button(this, "Позже", [this] {
    const int i = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (i >= 0 && i + 1 < ListView1->topLevelItemCount()) {
      // The item is taken out before it is inserted, so the target counts in the shortened list:
      // for A, B, C and i = 0, taking A leaves B, C, and inserting at 1 gives B, A, C. Taking it
      // also moves the current item, which is why that is set again.
      ListView1->insertTopLevelItem(i + 1, ListView1->takeTopLevelItem(i));
      ListView1->setCurrentItem(ListView1->topLevelItem(i + 1));
    }
  }));
  // Destroying an item removes it from its tree, and with no current item this deletes a null
  // pointer, which does nothing.
  side->addWidget(Button(this, "Удалить", [this] { delete ListView1->currentItem(); }));
  side->addWidget(Button(this, "Удалить все", [this] { ListView1->clear(); }));
  side->addStretch();
  grid->addLayout(side, 1, 3, 7, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button(this, "Сохранить", [this] { Finish(true); }));
  buttons->addWidget(Button(this, "Ok", [this] { Finish(false); }));
  buttons->addWidget(Button(this, "Отмена", [this] { reject(); }));
  grid->addLayout(buttons, 9, 0, 1, 4);
  grid->setRowStretch(7, 1);  // the list takes the height
  resize(420, 340);
  Register(this, "TExportHEX", {{Edit1, "Edit1"}, {Edit2, "Edit2"}, {Edit3, "Edit3"}, {ListView1, "ListView1"}});
}

void TExportHEX::Fill(const std::string& file, const CTextList& ranges) {
  ListView1->clear();
  // An item created with the tree as its parent adds itself at the end and is owned by the tree,
  // so the pointer need not be kept.
  for (const CRangeRow& r : RangesToRows(ranges)) new QTreeWidgetItem(ListView1, {Q(r.Start), Q(r.End)});
  if (ListView1->topLevelItemCount()) ListView1->setCurrentItem(ListView1->topLevelItem(0));
  ListView1->setFocus();
  Edit3->setText(Q(file));
  // Clears the choice of the previous run, since the dialog is reused.
  ExportNow = false;
}

std::vector<CRangeRow> TExportHEX::Rows() const {
  std::vector<CRangeRow> rows;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
    rows.push_back({S(ListView1->topLevelItem(i)->text(0)), S(ListView1->topLevelItem(i)->text(1))});
  return rows;
}

void TExportHEX::AddRow() {
  // Both ends are required here. For a single address the same text goes in both fields, and
  // RowsToRanges turns "100" and "100" back into "100".
  if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) return;
  ListView1->setCurrentItem(new QTreeWidgetItem(ListView1, {Edit1->text(), Edit2->text()}));
}

void TExportHEX::ChangeRow() {
  // Overwrites the current row in place, so its position among the ranges stays. Without a current
  // row nothing happens.
  if (QTreeWidgetItem* item = ListView1->currentItem()) {
    item->setText(0, Edit1->text());
    item->setText(1, Edit2->text());
  }
}

void TExportHEX::Finish(bool exportNow) {
  // Without a file or a range there is nothing to store: the dialog stays.
  if (Edit3->text().trimmed().isEmpty() || ListView1->topLevelItemCount() == 0) return;
  // Both closing buttons accept the dialog, and this flag is all that tells them apart. It is set
  // before accept so that it is ready when ExportHEXExecute reads it after the run.
  ExportNow = exportNow;
  accept();
}

bool TExportHEX::eventFilter(QObject* watched, QEvent* event) {
  // The event type is tested first because the cast to QKeyEvent is valid only for a key event.
  // Returning true ends the handling, so the list does not see the Delete key as well.
  if (watched == ListView1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    delete ListView1->currentItem();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool ExportHEXExecute(std::string& file, CTextList& ranges, bool& exportNow) {
  if (JobMode()) return JobModeAnswer("ExportHEX", "Экспортировать в HEX", false);
  TExportHEX& d = ExportHEXDialog();
  d.Fill(file, ranges);
  if (RunDialog(&d) != QDialog::Accepted) return false;
  exportNow = d.ExportNow;
  file = S(d.Edit3->text());
  // The ranges are returned in the order of the rows, so moving rows up or down changes the
  // caller's list.
  ranges = RowsToRanges(d.Rows());
  return true;
}

// ---------------------------------------------------------------- the cache

namespace {
// Keeps one dialog for each type, created on the first call, when the application object that
// widgets need already has to exist. QPointer turns null when the dialog is destroyed elsewhere,
// and the next call then builds a new one. A returned reference is valid only as long as that
// dialog lives, so callers ask again for each run.
template <class T>
T& Cached() {
  static QPointer<T> dialog;
  if (!dialog) dialog = new T();
  return *dialog;
}
}  // namespace

TProjectOptions& ProjectOptionsDialog() { return Cached<TProjectOptions>(); }
TEditTranslator& EditTranslatorDialog() { return Cached<TEditTranslator>(); }
TCommandLine& CommandLineDialog() { return Cached<TCommandLine>(); }
TExportHEX& ExportHEXDialog() { return Cached<TExportHEX>(); }
