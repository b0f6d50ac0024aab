/*
 * Builds and runs the property dialogs of the views: choice of resources, label editing, and
 * memory, statistics, watch and device view properties. In job mode an Execute function opens no
 * window and returns the job mode answer; otherwise it fills a cached form, runs it and writes the
 * caller's variables only after Ok. The resource, memory and device view forms work on a model
 * that Setup copies into the widgets and the Ok handler reads back before asking whether it can be
 * accepted. Save and Load pass the current entries through CViewSettings and two shared helpers.
 * Forms are reused between runs, so each run has to set all the state it depends on, including
 * App, which Save and Load dereference.
 */
#include "views/viewdialogs.h"

#include <QKeyEvent>

#include <algorithm>

#include "controls/forms.h"
#include "controls/listcontrols.h"
#include "core/paths.h"
#include "core/textforms.h"
#include "gui/messageboxes.h"
#include "views/dialoghelpers.h"
#include "views/otherviews.h"
#include "views/viewtexts.h"

using controls::CachedForm;
using controls::CDialogForm;
using controls::CFileDialogTexts;
using controls::CQtFileDialog;
using controls::DownItem;
using controls::JobModeAnswer;
using controls::MoveAllItems;
using controls::MoveSelItems;
using controls::RegisterDialogTexts;
using controls::RunDialog;
using controls::UpItem;
using core::BeginRelativeOperation;
using core::CAppContext;
using core::CStrings;
using core::CUpdateGuard;
using core::EndRelativeOperation;
using core::GetAbsolutePath;
using core::NameToString;
using core::OpenSaveFile;
using core::StringToName;

using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::JobMode;
using gui::SetJobMode;
using gui::ShowMessageBox;

using namespace views;

namespace views::dlg {

// The Qt parent owns the widget and deletes it, here and in the helpers below, so callers keep
// plain pointers and never free them.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 16);
  return l;
}

QSpinBox* AddSpin(QWidget* parent, int x, int y, int low, int high, int w) {
  auto* s = new QSpinBox(parent);
  s->setGeometry(x, y, w, 21);
  // The spin box clamps to this range whatever is set later, so a caller that needs other limits
  // has to change the range before the value.
  s->setRange(low, high);
  return s;
}

QLineEdit* AddEdit(QWidget* parent, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setGeometry(x, y, w, 21);
  return e;
}

QListWidget* AddList(QWidget* parent, int x, int y, int w, int h) {
  auto* l = new QListWidget(parent);
  l->setGeometry(x, y, w, h);
  return l;
}

QPushButton* AddPageButton(QWidget* parent, const QString& caption, int x, int y, int w) {
  auto* b = new QPushButton(caption, parent);
  b->setGeometry(x, y, w, 25);
  // Push buttons in a QDialog are auto-default, so a focused page button would take Enter in place
  // of the dialog's Ok button.
  b->setAutoDefault(false);
  return b;
}

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

CNames Items(const QListWidget* box) {
  CNames out;
  for (int i = 0; i < box->count(); ++i) out.push_back(box->item(i)->text().toStdString());
  return out;
}

void SetItems(QListWidget* box, const CNames& items) {
  // Clearing also drops the selection and the current row, so a caller that wants a current row
  // sets it after this call.
  box->clear();
  for (const std::string& s : items) box->addItem(QString::fromStdString(s));
}

void ToStrings(const CNames& names, CStrings& list) {
  CUpdateGuard guard(list);
  list.Clear();
  for (const std::string& s : names) list.Add(s);
}

// Lines are appended to the two lists without clearing them, so s has to be freshly constructed,
// as it is in both callers.
void ListsToSettings(CViewSettings& s, const std::string& caption, int columns, const CNames& first,
                     const CNames& second) {
  s.WindowCaption = QString::fromStdString(caption);
  s.Columns = columns;
  for (const std::string& line : first) s.FirstList.Add(line);
  for (const std::string& line : second) s.SecondList.Add(line);
}

// Save and load of a dialog's settings file: the chosen name relative to the start
// folder, which is the current folder meanwhile.
struct CRelative {
  explicit CRelative(const std::string& startFolder) { BeginRelativeOperation(startFolder); }
  // Ending the operation in the destructor covers every return of the functions below, the failing
  // ones included.
  ~CRelative() { EndRelativeOperation(); }
};

// False means either that the file dialog was cancelled, which is silent, or that the file could
// not be written, which is reported first. The settings themselves are not changed.
bool SaveSettings(const CAppContext& app, QWidget* owner, CSettingsKind kind, CQtFileDialog& dialog, CViewSettings& s) {
  if (!OpenSaveFile(dialog, app.StartPath)) return false;
  CRelative relative(app.StartPath);
  if (SaveViewSettings(kind, s, GetAbsolutePath(app.StartPath, dialog.FileName))) return true;
  ShowMessageBox(owner, "Cannot write \"" + dialog.FileName + "\".", owner->windowTitle().toStdString(),
                 CBoxIcon::biError, CBoxButtons::bbOk);
  return false;
}

// Reads a settings file over current (its fields that the file lacks keep their values); a
// file that cannot be read changes nothing and is reported.
bool LoadSettings(const CAppContext& app, QWidget* owner, CSettingsKind kind, CQtFileDialog& dialog,
                  CViewSettings& current) {
  if (!OpenSaveFile(dialog, app.StartPath)) return false;
  CRelative relative(app.StartPath);
  // The fallback values need a copy of their own because current is also the destination of the
  // load.
  CViewSettings defaults;
  defaults.Assign(current);
  std::string message;
  if (LoadViewSettings(kind, current, defaults, GetAbsolutePath(app.StartPath, dialog.FileName), message)) return true;
  ShowSettingsError(owner, message);
  return false;
}

}  // namespace views::dlg

using namespace views::dlg;

bool views::InJobMode() { return JobMode(); }
void views::SetInJobMode(bool job) { SetJobMode(job); }

// A null owner is allowed and gives the box an empty title.
void views::ShowSettingsError(QWidget* owner, const std::string& message) {
  ShowMessageBox(owner, message, owner ? owner->windowTitle().toStdString() : std::string(), CBoxIcon::biError,
                 CBoxButtons::bbOk);
}

// ---- bits, pins, registers and flags

CSelectResourcesForm::CSelectResourcesForm(const char* languageName, CSelectKind kind)
    : CViewSettingsForm(languageName, 520, 392),
      Kind(kind),
      SaveDialog(CQtFileDialog::CKind::fdSave, "", "", "", false),
      LoadDialog(CQtFileDialog::CKind::fdOpen, "", "", "", true) {
  // When neither flag is set the form is for registers. For pins the column spinner below runs
  // from 1 to 1, so the count is fixed.
  const bool bits = kind == CSelectKind::Bits, pins = kind == CSelectKind::Pins;
  setWindowTitle("Свойства");
  CaptionLabel = AddLabel(this, "Заголовок окна", 8, 8);
  Edit3 = AddEdit(this, 8, 26, 320);
  // clang-format off
  ColumnsLabel = AddLabel(this, bits ? "Колонок с битами" : pins ? "Колонок с пинами" : "Количество колонок", 344, 8,
                          168);
  // clang-format on
  UpDown1 = AddSpin(this, 344, 26, 1, pins ? 1 : 32767);
  Pages = new QTabWidget(this);
  Pages->setGeometry(8, 58, 504, 290);
  // Only registers have the second page, which holds the flags.
  PageCount = kind == CSelectKind::Regs ? 2 : 1;
  const char* captions[2] = {bits ? "Биты" : pins ? "Пины" : "Регистры", "Флаги"};
  for (int p = 0; p < 2; ++p) {
    CPage& g = Page[p];
    g = CPage{};
    // An unused page is reset but gets no widgets. The other methods loop up to PageCount, not 2,
    // so that they do not touch it.
    if (p >= PageCount) continue;
    g.Sheet = new QWidget;
    Pages->addTab(g.Sheet, captions[p]);
    g.ModelLabel = AddLabel(g.Sheet, "В модели", 6, 4);
    g.Model = AddList(g.Sheet, 6, 22, 190, 200);
    g.Add = AddPageButton(g.Sheet, ">", 212, 40, 64);
    g.AddAll = AddPageButton(g.Sheet, ">>", 212, 72, 64);
    g.Remove = AddPageButton(g.Sheet, "<", 212, 120, 64);
    g.RemoveAll = AddPageButton(g.Sheet, "<<", 212, 152, 64);
    g.WindowLabel = AddLabel(g.Sheet, "В окне", 292, 4);
    g.Window = AddList(g.Sheet, 292, 22, 200, 200);
    g.Earlier = AddPageButton(g.Sheet, "Раньше", 292, 228, 97);
    g.Later = AddPageButton(g.Sheet, "Позже", 395, 228, 97);
    for (QListWidget* box : {g.Model, g.Window}) {
      box->setSelectionMode(QAbstractItemView::ExtendedSelection);
      // The form watches the keys of both lists; eventFilter gives Enter its own meaning there.
      box->installEventFilter(this);
    }
    // The lambdas capture g by reference. It refers to an element of the member array Page, not to
    // a loop local, so it stays valid as long as the form, which is also the context object of the
    // connections.
    connect(g.Add, &QPushButton::clicked, this, [&g] { MoveSelItems(g.Model, g.Window); });
    connect(g.Model, &QListWidget::itemDoubleClicked, this, [&g] { MoveSelItems(g.Model, g.Window); });
    connect(g.AddAll, &QPushButton::clicked, this, [&g] { MoveAllItems(g.Model, g.Window); });
    connect(g.Remove, &QPushButton::clicked, this, [&g] { MoveSelItems(g.Window, g.Model); });
    connect(g.RemoveAll, &QPushButton::clicked, this, [&g] { MoveAllItems(g.Window, g.Model); });
    connect(g.Earlier, &QPushButton::clicked, this, [&g] { UpItem(g.Window); });
    connect(g.Later, &QPushButton::clicked, this, [&g] { DownItem(g.Window); });
    // A double click differs between the lists: in the left one it moves the item across, in the
    // right one it opens the label editor.
    connect(g.Window, &QListWidget::itemDoubleClicked, this, [this, &g] { EditLabels(g.Window); });
  }
  Save = AddButton("Сохранить...", 8, 358, 95);
  Load = AddButton("Загрузить...", 109, 358, 95);
  Ok = AddButton("Ok", 356, 358);
  Cancel = AddButton("Отмена", 437, 358);
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, [this] {
    // The model is brought up to date before it is asked. If it cannot be accepted, the dialog
    // stays open with the entries as they are.
    Collect(Model);
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Save, &QPushButton::clicked, this, [this] { DoSave(); });
  connect(Load, &QPushButton::clicked, this, [this] { DoLoad(); });
  const std::string what = bits ? "бит" : pins ? "пинов" : "регистров";
  const std::string ext = SettingsExtension(bits   ? CSettingsKind::Bits
                                            : pins ? CSettingsKind::Pins
                                                   : CSettingsKind::Regs);
  // Both file dialogs were constructed with empty texts, since filter, extension and title depend
  // on the kind. They are filled in here, before the text objects are created for them.
  for (CQtFileDialog* d : {&SaveDialog, &LoadDialog}) {
    d->Filter = "Настройки окна " + what + " (*." + ext + ")|*." + ext;
    d->DefaultExt = ext;
  }
  SaveDialog.Title = "Сохранить настройки окна " + what;
  LoadDialog.Title = "Загрузить настройки окна " + what;
  new CFileDialogTexts(this, "SaveDialog", SaveDialog);
  new CFileDialogTexts(this, "LoadDialog", LoadDialog);
  RegisterDialogTexts(this, languageName);
}

TSelectBits::TSelectBits(QWidget*) : CSelectResourcesForm("TSelectBits", CSelectKind::Bits) {}
TSelectPins::TSelectPins(QWidget*) : CSelectResourcesForm("TSelectPins", CSelectKind::Pins) {}
TSelectRegs::TSelectRegs(QWidget*) : CSelectResourcesForm("TSelectRegs", CSelectKind::Regs) {}

// The model is copied, so edits never reach the caller's one. DoLoad passes the form's own Model
// to refresh the widgets, so the assignment may be to itself.
void CSelectResourcesForm::Setup(const CSelectResourcesModel& model) {
  Model = model;
  Edit3->setText(QString::fromStdString(Model.Caption));
  UpDown1->setValue(Model.Columns);
  FillLists();
  Pages->setCurrentIndex(0);
  Edit3->setFocus();
}

void CSelectResourcesForm::FillLists() {
  for (int p = 0; p < PageCount; ++p) {
    SetItems(Page[p].Model, Model.Available[p]);
    SetItems(Page[p].Window, Model.Shown[p]);
  }
}

// Reads the widgets back into the model, with list lines as displayed, labels included. On a form
// with one page the second pair of lists in the model is left as it was.
void CSelectResourcesForm::Collect(CSelectResourcesModel& model) const {
  model.Caption = Text(Edit3);
  model.Columns = UpDown1->value();
  for (int p = 0; p < PageCount; ++p) {
    model.Shown[p] = Items(Page[p].Window);
    model.Available[p] = Items(Page[p].Model);
  }
}

// Edits the labels of the selected items one after another. Cancelling one ends the loop, while
// items already confirmed keep their new text. Only the list widget changes here; the model learns
// of it at the next Collect.
void CSelectResourcesForm::EditLabels(QListWidget* box) {
  for (QListWidgetItem* item : box->selectedItems()) {
    std::string name;
    std::string label = StringToName(item->text().toStdString(), name);
    // A label equal to the name counts as no label. It is cleared, and the editor then offers the
    // name itself as the starting text.
    if (label == name) label.clear();
    if (!EditNameExecute(name, label)) break;
    item->setText(QString::fromStdString(NameToString(name, label)));
  }
}

// Enter in the right list edits labels and in the left list moves the selection across. Returning
// true consumes the key; otherwise it would travel on to the dialog and press the default Ok
// button. Other keys and other widgets take the base class's path.
bool CSelectResourcesForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      for (int p = 0; p < PageCount; ++p) {
        if (watched == Page[p].Window) {
          EditLabels(Page[p].Window);
          return true;
        }
        if (watched == Page[p].Model) {
          MoveSelItems(Page[p].Model, Page[p].Window);
          return true;
        }
      }
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

namespace {
// Each kind of form has its own settings kind, used for the file extension and for reading and
// writing; whatever is neither bits nor pins is treated as registers.
CSettingsKind SettingsKindOf(CSelectKind kind) {
  return kind == CSelectKind::Bits   ? CSettingsKind::Bits
         : kind == CSelectKind::Pins ? CSettingsKind::Pins
                                     : CSettingsKind::Regs;
}
}  // namespace

void CSelectResourcesForm::DoSave() {
  // Collecting first makes the file hold what is on screen, not what the dialog was opened with.
  Collect(Model);
  CViewSettings s;
  ListsToSettings(s, Model.Caption, Model.Columns, Model.Shown[0], Model.Shown[1]);
  SaveSettings(*App, this, SettingsKindOf(Kind), SaveDialog, s);
}

void CSelectResourcesForm::DoLoad() {
  // The entries on screen become the fallback for fields the file lacks. If the load is cancelled
  // or fails, the method returns with the widgets untouched and the model equal to them.
  Collect(Model);
  CViewSettings s;
  ListsToSettings(s, Model.Caption, Model.Columns, Model.Shown[0], Model.Shown[1]);
  if (!LoadSettings(*App, this, SettingsKindOf(Kind), LoadDialog, s)) return;
  Model.Caption = s.WindowCaption.toStdString();
  Model.Columns = s.Columns;
  Model.Shown[0] = s.FirstList.ToVector();
  // A form with one page drops a second list found in the file, since it has no widget to show it
  // in.
  Model.Shown[1] = PageCount > 1 ? s.SecondList.ToVector() : CNames{};
  // Available still belongs to the lists shown before the load, so it has to be worked out anew
  // before Setup puts both sides on screen.
  Model.Recompact();
  Setup(Model);
}

// Second may be null for kinds without a flags page: it is then read as an empty list and not
// written back. On cancel or in job mode the caption, column count and lists keep their values.
bool SelectResourcesExecute(CAppContext& app, CSelectKind kind, CDevice* device, QString& caption, int& columns,
                            CStrings& first, CStrings* second) {
  if (JobMode()) return JobModeAnswer("Select", caption.toStdString(), false);
  // The casts give the branches of the conditional one common type; the three form classes are
  // otherwise unrelated pointer types to it.
  CSelectResourcesForm* f = kind == CSelectKind::Bits   ? static_cast<CSelectResourcesForm*>(CachedForm<TSelectBits>())
                            : kind == CSelectKind::Pins ? static_cast<CSelectResourcesForm*>(CachedForm<TSelectPins>())
                                                        : static_cast<CSelectResourcesForm*>(CachedForm<TSelectRegs>());
  // DoSave and DoLoad dereference App, so it is set before the dialog can run.
  f->App = &app;
  const CViewTexts& texts = CViewTexts::Get();
  const QString& name = kind == CSelectKind::Bits   ? texts.BitsName
                        : kind == CSelectKind::Pins ? texts.PinsName
                                                    : texts.RegsName;
  CNames given[2] = {first.ToVector(), second ? second->ToVector() : CNames{}};
  CSelectResourcesModel model;
  model.Start(OfferOf(device, kind), given, caption.toStdString(), name.toStdString(), columns);
  f->Setup(model);
  if (RunDialog(f) != QDialog::Accepted) return false;
  caption = QString::fromStdString(f->Model.Caption);
  columns = f->Model.Columns;
  ToStrings(f->Model.Shown[0], first);
  if (second) ToStrings(f->Model.Shown[1], *second);
  return true;
}

// ---- label editor

TEditName::TEditName(QWidget*) : CDialogForm("TEditName", 260, 84) {
  Label1 = AddLabel(this, "Имя", 8, 8);
  Edit1 = AddEdit(this, 8, 26, 244);
  Ok = AddButton("Ok", 177, 54);
  Ok->setDefault(true);
  Ok->setAutoDefault(true);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  // Enter in the edit accepts directly. There is no cancel button, so rejecting relies on
  // QDialog's handling of Escape and of closing the window.
  connect(Edit1, &QLineEdit::returnPressed, this, &QDialog::accept);
  RegisterDialogTexts(this, "TEditName");
}

// With name "R1" and an empty label the edit opens with "R1" selected, so typing "Acc" replaces it
// and label becomes "Acc". On rejection label is not changed; on Ok it takes the text as it
// stands, even when that is empty.
bool EditNameExecute(const std::string& name, std::string& label) {
  if (JobMode()) return JobModeAnswer("Name", name, false);
  auto* f = CachedForm<TEditName>();
  f->setWindowTitle(QString::fromStdString(name));
  f->Edit1->setText(QString::fromStdString(label.empty() ? name : label));
  f->Edit1->selectAll();
  f->Edit1->setFocus();
  if (RunDialog(f) != QDialog::Accepted) return false;
  label = Text(f->Edit1);
  return true;
}

// ---- memory properties

TMemoryProperties::TMemoryProperties(QWidget*)
    : CViewSettingsForm("TMemoryProperties", 330, 262),
      SaveDialog(CQtFileDialog::CKind::fdSave, "Сохранить настройки окна памяти", "Настройки окна памяти (*.mem)|*.mem",
                 "mem", false),
      LoadDialog(CQtFileDialog::CKind::fdOpen, "Загрузить настройки окна памяти", "Настройки окна памяти (*.mem)|*.mem",
                 "mem", true) {
  setWindowTitle("Свойства");
  Label1 = AddLabel(this, "Заголовок окна", 8, 8, 200);
  Edit1 = AddEdit(this, 8, 26, 314);
  Label2 = AddLabel(this, "Количество столбцов", 8, 56, 150);
  UpDown1 = AddSpin(this, 8, 74, 1, 32767, 120);
  Label3 = AddLabel(this, "Количество строк", 8, 104, 150);
  UpDown2 = AddSpin(this, 8, 122, 1, 32767, 120);
  Label4 = AddLabel(this, "Памяти", 170, 56, 150);
  ListBox1 = AddList(this, 170, 74, 152, 146);
  Save = AddButton("Сохранить...", 8, 160, 120);
  Load = AddButton("Загрузить...", 8, 195, 120);
  Ok = AddButton("Ok", 166, 229);
  Cancel = AddButton("Отмена", 247, 229);
  Ok->setDefault(true);
  // The model decides which caption goes with the clicked memory, and the edit then shows it. The
  // signal comes from mouse clicks only, so the setCurrentRow call in Setup does not trigger this.
  connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    Model.Select(ListBox1->row(item));
    Edit1->setText(QString::fromStdString(Model.Caption));
  });
  // Going through the Ok button gives a double click the same collecting and checking as a press
  // on it.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Ok->click(); });
  connect(Ok, &QPushButton::clicked, this, [this] {
    Collect();
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Save, &QPushButton::clicked, this, [this] {
    Collect();
    CViewSettings s;
    s.WindowCaption = Edit1->text();
    s.Columns = UpDown1->value();  // the spinner's position: columns × step
    s.Lines = UpDown2->value();
    // With no current row the index is -1, and the name is saved as empty instead of indexing the
    // list.
    s.MemoryName = Model.Index >= 0 && Model.Index < int(Model.Memories.size())
                       ? QString::fromStdString(Model.Memories[std::size_t(Model.Index)])
                       : QString();
    SaveSettings(*App, this, CSettingsKind::Mem, SaveDialog, s);
  });
  connect(Load, &QPushButton::clicked, this, [this] {
    Collect();
    CViewSettings s;
    s.WindowCaption = Edit1->text();
    s.Columns = UpDown1->value();
    s.Lines = UpDown2->value();
    // On cancel or an unreadable file the model holds just what Collect read from the widgets, so
    // the dialog carries on unchanged.
    if (!LoadSettings(*App, this, CSettingsKind::Mem, LoadDialog, s)) return;
    Model.Caption = s.WindowCaption.toStdString();
    Model.Spinner = s.Columns;
    Model.Lines = s.Lines;
    Model.SelectByName(s.MemoryName.toStdString());
    // Setup rewrites every widget from the model, so the loaded values have to be in the model by
    // now.
    Setup(Model);
  });
  new CFileDialogTexts(this, "SaveDialog", SaveDialog);
  new CFileDialogTexts(this, "LoadDialog", LoadDialog);
  RegisterDialogTexts(this, "TMemoryProperties");
}

void TMemoryProperties::Setup(const CMemoryPropsModel& model) {
  Model = model;
  SetItems(ListBox1, Model.Memories);
  // The spinner counts columns times step: with a step of 4 it starts at 4, moves 4, 8, 12, and 16
  // stands for 4 columns. The range comes before the value, because a range left from an earlier
  // run could clamp it.
  UpDown1->setRange(Model.Step, 32767);
  UpDown1->setSingleStep(Model.Step);
  UpDown1->setValue(Model.Spinner);
  UpDown2->setValue(Model.Lines);
  ListBox1->setCurrentRow(Model.Index);
  Edit1->setText(QString::fromStdString(Model.Caption));
  ListBox1->setFocus();
}

void TMemoryProperties::Collect() {
  Model.Caption = Text(Edit1);
  Model.Spinner = UpDown1->value();
  Model.Lines = UpDown2->value();
  // The row is -1 when nothing is selected, so users of Index have to allow for that.
  Model.Index = ListBox1->currentRow();
}

bool MemoryPropertiesExecute(CAppContext& app, const QString& prefix, int step, QString& caption, int& columns,
                             int& lines, int& index, const CNames& memories, bool withSizes) {
  if (JobMode()) return JobModeAnswer("Memory", caption.toStdString(), false);
  auto* f = CachedForm<TMemoryProperties>();
  f->App = &app;
  CMemoryPropsModel model;
  model.Start(prefix.toStdString(), step, caption.toStdString(), columns, lines, index, memories);
  f->Setup(model);
  // Visibility is set on every run, since the form is reused and the previous caller may have
  // hidden these. Hidden spinners still hold the values from Setup, and Collect reads them as
  // usual.
  for (QWidget* w : std::initializer_list<QWidget*>{f->Label2, f->UpDown1, f->Label3, f->UpDown2})
    w->setVisible(withSizes);
  if (RunDialog(f) != QDialog::Accepted) return false;
  caption = QString::fromStdString(f->Model.Caption);
  // Columns converts the spinner position back to a number of columns; the raw Spinner value would
  // be too large by the factor of the step.
  columns = f->Model.Columns();
  lines = f->Model.Lines;
  index = f->Model.Index;
  return true;
}

// ---- statistics properties

TStatsProperties::TStatsProperties(QWidget*) : CDialogForm("TStatsProperties", 260, 120) {
  setWindowTitle("Свойства");
  Label1 = AddLabel(this, "Заголовок окна", 8, 8, 200);
  Edit1 = AddEdit(this, 8, 26, 244);
  Label2 = AddLabel(this, "Количество колонок", 8, 56, 150);
  // The statistics view takes one or two columns, and the spinner enforces that.
  UpDown1 = AddSpin(this, 8, 74, 1, 2);
  Ok = AddButton("Ok", 96, 88);
  Cancel = AddButton("Отмена", 177, 88);
  Ok->setDefault(true);
  // Unlike the other property dialogs, this one accepts an empty caption; the next opening then
  // offers the default name again.
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  RegisterDialogTexts(this, "TStatsProperties");
}

bool StatsPropertiesExecute(QString& caption, int& columns) {
  if (JobMode()) return JobModeAnswer("Statistics", caption.toStdString(), false);
  auto* f = CachedForm<TStatsProperties>();
  f->Edit1->setText(caption.isEmpty() ? CViewTexts::Get().StatsName : caption);
  // A count outside the range is pulled into it before showing: 5 appears as 2, and Ok then
  // returns 2 even if the user touched nothing.
  f->UpDown1->setValue(std::clamp(columns, 1, 2));
  f->Edit1->setFocus();
  if (RunDialog(f) != QDialog::Accepted) return false;
  caption = f->Edit1->text();
  columns = f->UpDown1->value();
  return true;
}

// ---- watch properties

TWatchProperties::TWatchProperties(QWidget*)
    : CViewSettingsForm("TWatchProperties", 300, 196),
      SaveDialog(CQtFileDialog::CKind::fdSave, "Сохранить настройки окна выражений",
                 "Настройки окна выражений (*.exps)|*.exps", "exps", false),
      LoadDialog(CQtFileDialog::CKind::fdOpen, "Загрузить настройки окна выражений",
                 "Настройки окна выражений (*.exps)|*.exps", "exps", true) {
  setWindowTitle("Свойства");
  Label1 = AddLabel(this, "Заголовок окна", 8, 8, 200);
  Edit1 = AddEdit(this, 8, 26, 284);
  Label2 = AddLabel(this, "Ширина", 8, 56, 120);
  UpDown1 = AddSpin(this, 8, 74, 1, 32767);
  Label3 = AddLabel(this, "Строк", 8, 104, 120);
  UpDown2 = AddSpin(this, 8, 122, 1, 32767);
  Label4 = AddLabel(this, "Разделитель", 8, 152, 120);
  UpDown3 = AddSpin(this, 8, 170, 1, 32767);
  Save = AddButton("Сохранить...", 130, 72, 95);
  Load = AddButton("Загрузить...", 130, 104, 95);
  Ok = AddButton("Ok", 136, 164);
  Cancel = AddButton("Отмена", 217, 164);
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, [this] {
    // An empty caption keeps the dialog open. This is the only check, since the spinners cannot
    // leave their ranges.
    if (!Edit1->text().isEmpty()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // This form has no model. Its widgets hold the state, and the settings structure carries it to
  // and from files as well as to and from the caller.
  connect(Save, &QPushButton::clicked, this, [this] {
    CViewSettings s;
    ToSettings(s);
    SaveSettings(*App, this, CSettingsKind::Exps, SaveDialog, s);
  });
  connect(Load, &QPushButton::clicked, this, [this] {
    CViewSettings s;
    ToSettings(s);
    // Settings are filled from the widgets beforehand, so fields the file lacks come back as they
    // were on screen.
    if (LoadSettings(*App, this, CSettingsKind::Exps, LoadDialog, s)) FromSettings(s);
  });
  new CFileDialogTexts(this, "SaveDialog", SaveDialog);
  new CFileDialogTexts(this, "LoadDialog", LoadDialog);
  RegisterDialogTexts(this, "TWatchProperties");
}

// Sets only the four fields this dialog edits and leaves the others in s alone.
void TWatchProperties::ToSettings(CViewSettings& s) const {
  s.WindowCaption = Edit1->text();
  s.Width = UpDown1->value();
  s.Lines = UpDown2->value();
  s.Separator = UpDown3->value();
}

// The spinners clamp what they are given, so a width of 0 read from a file shows as 1.
void TWatchProperties::FromSettings(const CViewSettings& s) {
  Edit1->setText(s.WindowCaption);
  UpDown1->setValue(s.Width);
  UpDown2->setValue(s.Lines);
  UpDown3->setValue(s.Separator);
}

bool WatchPropertiesExecute(CAppContext& app, QString& caption, int& width, int& lines, int& nameWidth) {
  if (JobMode()) return JobModeAnswer("Watches", caption.toStdString(), false);
  auto* f = CachedForm<TWatchProperties>();
  f->App = &app;
  CViewSettings s;
  s.WindowCaption = caption.isEmpty() ? CViewTexts::Get().ExpsName : caption;
  // Clamping happens in the local copy, so cancelling leaves even out-of-range arguments as the
  // caller passed them; Ok returns values from 1 to 32767.
  s.Width = std::clamp(width, 1, 32767);
  s.Lines = std::clamp(lines, 1, 32767);
  s.Separator = std::clamp(nameWidth, 1, 32767);
  f->FromSettings(s);
  f->Edit1->setFocus();
  if (RunDialog(f) != QDialog::Accepted) return false;
  // The same structure is refilled from the widgets, because the user may have edited or loaded
  // other values since FromSettings.
  f->ToSettings(s);
  caption = s.WindowCaption;
  width = s.Width;
  lines = s.Lines;
  nameWidth = s.Separator;
  return true;
}

// ---- properties of a device plug-in's view

TCustomProperties::TCustomProperties(QWidget*)
    : CViewSettingsForm("TCustomProperties", 300, 262),
      SaveDialog(CQtFileDialog::CKind::fdSave, "Сохранить настройки окна устройства",
                 "Настройки окна устройства (*.win)|*.win", "win", false),
      LoadDialog(CQtFileDialog::CKind::fdOpen, "Загрузить настройки окна устройства",
                 "Настройки окна устройства (*.win)|*.win", "win", true) {
  setWindowTitle("Свойства");
  Label1 = AddLabel(this, "Заголовок окна", 8, 8, 200);
  Edit1 = AddEdit(this, 8, 26, 284);
  Label2 = AddLabel(this, "Типы", 8, 56, 150);
  ListBox1 = AddList(this, 8, 74, 180, 180);
  Save = AddButton("Сохранить...", 197, 74, 95);
  Load = AddButton("Загрузить...", 197, 106, 95);
  Ok = AddButton("Ok", 217, 196);
  Cancel = AddButton("Отмена", 217, 229);
  Ok->setDefault(true);
  connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    Model.Select(ListBox1->row(item));
    Edit1->setText(QString::fromStdString(Model.Caption));
  });
  connect(Ok, &QPushButton::clicked, this, [this] {
    // Only the caption is read from a widget here; the chosen type is already in the model, put
    // there by Select on a click or by Load.
    Model.Caption = Text(Edit1);
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Save, &QPushButton::clicked, this, [this] {
    CViewSettings s;
    s.WindowCaption = Edit1->text();
    // A negative index means that no type is chosen, and the type is then saved as empty.
    s.ViewType = Model.Index >= 0 ? QString::fromStdString(Model.Types[std::size_t(Model.Index)]) : QString();
    // The view's own configuration lines travel in FirstList. Without a view the list stays empty.
    if (View) s.FirstList.Assign(*View->GetConfig());
    SaveSettings(*App, this, CSettingsKind::Win, SaveDialog, s);
  });
  connect(Load, &QPushButton::clicked, this, [this] {
    CViewSettings s;
    s.WindowCaption = Edit1->text();
    if (!LoadSettings(*App, this, CSettingsKind::Win, LoadDialog, s)) return;
    // The configuration goes to the view only if the model's Load returned true for the caption
    // and type, and it is handed over right away, not at Ok. Show runs either way, so the widgets
    // follow the model.
    if (Model.Load(s.WindowCaption.toStdString(), s.ViewType.toStdString()) && View) View->SetConfig(&s.FirstList);
    Show();
  });
  new CFileDialogTexts(this, "SaveDialog", SaveDialog);
  new CFileDialogTexts(this, "LoadDialog", LoadDialog);
  RegisterDialogTexts(this, "TCustomProperties");
}

// View is borrowed and may be null; the form neither owns nor deletes it. The list takes the focus
// only when it is enabled, as a disabled widget cannot receive keys.
void TCustomProperties::Setup(const CCustomPropsModel& model, CCustomView* view) {
  Model = model;
  View = view;
  SetItems(ListBox1, Model.Types);
  Show();
  if (Model.ListEnabled)
    ListBox1->setFocus();
  else
    Edit1->setFocus();
}

// Refreshes the widgets from the model and does not open the window; QWidget::show is a different
// method. An index of -1 leaves no row current.
void TCustomProperties::Show() {
  ListBox1->setCurrentRow(Model.Index);
  ListBox1->setEnabled(Model.ListEnabled);
  Edit1->setText(QString::fromStdString(Model.Caption));
}

bool CustomPropertiesExecute(CAppContext& app, QString& caption, int& index, const CNames& types, CCustomView* view) {
  if (JobMode()) return JobModeAnswer("Device view", caption.toStdString(), false);
  auto* f = CachedForm<TCustomProperties>();
  f->App = &app;
  CCustomPropsModel model;
  model.Start(caption.toStdString(), index, types);
  f->Setup(model, view);
  const bool ok = RunDialog(f) == QDialog::Accepted;
  // The form outlives this call while the view may not, so the pointer is dropped before the
  // result is examined, after Ok and cancel alike.
  f->View = nullptr;
  if (!ok) return false;
  caption = QString::fromStdString(f->Model.Caption);
  index = f->Model.Index;
  return true;
}
