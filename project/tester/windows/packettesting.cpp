/*
 * Shows the packet testing settings in a modal dialog and hands them back when the user confirms.
 * PacketTestingExecute gets the single dialog, Fill copies the caller's settings through the model
 * into the controls, and Store copies the controls back into the model. The folder, save and load
 * buttons work on the same model, which turns names into ones relative to the start folder. Fill
 * has to run before the dialog is shown, since it gives the model that folder. The caller's
 * settings change only after Ok.
 */
#include "project/tester/windows/packettesting.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <tuple>

#include "controls/dialogs/dialogsupport.h"
#include "core/components/language.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "project/tester/windows/formsupport.h"

using controls::CQtFileDialog;
using controls::JobModeAnswer;
using controls::PickFolder;
using controls::RunDialog;
using core::CAppContext;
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
// In a dialog a push button is auto-default unless told otherwise, and Enter would press it when
// it has the focus. Switched off, Enter goes to Ok.
QPushButton* FolderButton(QWidget* parent) {
  auto* b = new QPushButton("...", parent);
  b->setFixedWidth(32);
  b->setAutoDefault(false);
  return b;
}

// The range also bounds typed and programmatically set values, so Store can take them over without
// checking. Only the lower end differs: a delay may be 0, a number of passes may not.
QSpinBox* UpDown(QWidget* parent, int from) {
  auto* s = new QSpinBox(parent);
  s->setRange(from, CPacketTestingModel::MaxValue);
  s->setMinimumWidth(80);
  return s;
}
}  // namespace

// Builds the controls with their Russian texts, connects the buttons and only then registers with
// the language, which finds the controls by the names set just before. The controls have this
// dialog as parent and are deleted with it.
TPacketTesting::TPacketTesting(CAppContext& context)
    : App(context),
      ReportCaption(R("Выбор файла с отчетом")),
      ReportFilter(R("Все файлы (*.*)|*.*")),
      SaveCaption(R("Сохранение настройки пакетного тестирования")),
      LoadCaption(R("Загрузка настройки пакетного тестирования")),
      SettingsFilter(R("Настройка пакетного тестирования|*.pkt")) {
  setWindowTitle(R("Пакетное тестирование"));
  auto* box = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  Label1 = new QLabel(R("Маска файлов"), this);
  Edit1 = new QLineEdit(this);
  Button3 = FolderButton(this);
  Label2 = new QLabel(R("Временный каталог"), this);
  Edit2 = new QLineEdit(this);
  Button4 = FolderButton(this);
  Label3 = new QLabel(R("Каталог с результатами"), this);
  Edit3 = new QLineEdit(this);
  Button5 = FolderButton(this);
  Label4 = new QLabel(R("Файл с отчетом"), this);
  Edit4 = new QLineEdit(this);
  Button6 = FolderButton(this);
  int row = 0;
  // The edit fields span columns 1 to 3 and the folder buttons stand in column 4. row is 4 after
  // the loop, the line of the check box.
  for (auto [label, edit, button] : {std::tuple{Label1, Edit1, Button3}, std::tuple{Label2, Edit2, Button4},
                                     std::tuple{Label3, Edit3, Button5}, std::tuple{Label4, Edit4, Button6}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1, 1, 3);
    grid->addWidget(button, row, 4);
    ++row;
  }
  CheckBox1 = new QCheckBox(R("Дописывать"), this);
  grid->addWidget(CheckBox1, row++, 1, 1, 3);
  Label5 = new QLabel(R("Время компиляции"), this);
  SpinEdit1 = UpDown(this, CPacketTestingModel::MinDelay);
  Label6 = new QLabel(R("секунд"), this);
  Label7 = new QLabel(R("Время исполнения"), this);
  SpinEdit2 = UpDown(this, CPacketTestingModel::MinDelay);
  Label8 = new QLabel(R("секунд"), this);
  Label9 = new QLabel(R("Количество проходов"), this);
  SpinEdit3 = UpDown(this, CPacketTestingModel::MinPasses);
  grid->addWidget(Label5, row, 0);
  grid->addWidget(SpinEdit1, row, 1);
  // row moves on with the last widget of each line, so a new line needs its ++ there too.
  grid->addWidget(Label6, row++, 2);
  grid->addWidget(Label7, row, 0);
  grid->addWidget(SpinEdit2, row, 1);
  grid->addWidget(Label8, row++, 2);
  grid->addWidget(Label9, row, 0);
  grid->addWidget(SpinEdit3, row++, 1);
  // Column 3 takes the spare width: the edit fields that span it grow with the window, while the
  // number fields and their units stay together on the left.
  grid->setColumnStretch(3, 1);
  box->addLayout(grid);
  box->addStretch();

  auto* buttons = new QHBoxLayout;
  Button7 = new QPushButton(R("Сохранить..."), this);
  Button8 = new QPushButton(R("Загрузить..."), this);
  Button1 = new QPushButton("Ok", this);
  Button2 = new QPushButton(R("Отмена"), this);
  for (QPushButton* b : {Button7, Button8, Button2}) b->setAutoDefault(false);
  Button1->setDefault(true);
  buttons->addWidget(Button7);
  buttons->addWidget(Button8);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  box->addLayout(buttons);

  connect(Button3, &QPushButton::clicked, this, [this] { ChooseMaskFolder(); });
  connect(Button4, &QPushButton::clicked, this, [this] { ChooseFolder(Edit2, Label2); });
  connect(Button5, &QPushButton::clicked, this, [this] { ChooseFolder(Edit3, Label3); });
  connect(Button6, &QPushButton::clicked, this, [this] { ChooseReport(); });
  connect(Button7, &QPushButton::clicked, this, [this] { SaveSettings(); });
  connect(Button8, &QPushButton::clicked, this, [this] { LoadSettings(); });
  // Store comes before accept, because PacketTestingExecute reads Model.Settings as soon as the
  // dialog has ended. Cancel skips it.
  connect(Button1, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
  resize(520, sizeHint().height());

  testerwin::NameControls(
      this, "TPacketTesting",
      {{Label1, "Label1"},       {Label2, "Label2"},       {Label3, "Label3"},       {Label4, "Label4"},
       {Label5, "Label5"},       {Label6, "Label6"},       {Label7, "Label7"},       {Label8, "Label8"},
       {Label9, "Label9"},       {Edit1, "Edit1"},         {Edit2, "Edit2"},         {Edit3, "Edit3"},
       {Edit4, "Edit4"},         {CheckBox1, "CheckBox1"}, {SpinEdit1, "SpinEdit1"}, {SpinEdit2, "SpinEdit2"},
       {SpinEdit3, "SpinEdit3"}, {Button1, "Button1"},     {Button2, "Button2"},     {Button3, "Button3"},
       {Button4, "Button4"},     {Button5, "Button5"},     {Button6, "Button6"},     {Button7, "Button7"},
       {Button8, "Button8"}});
  // A program without a language object keeps the Russian texts set above.
  if (App.GlobalLanguage) App.GlobalLanguage->Register(this, "TPacketTesting");
}

// The controls still exist here: Qt deletes the children in the base class destructor, after this
// body, so the language lets go of the form while it is whole.
TPacketTesting::~TPacketTesting() {
  if (App.GlobalLanguage) App.GlobalLanguage->UnRegister(this);
}

// Numbers are brought into range before they are shown, so a pass count of 0 appears as 1 and the
// model holds what the fields show. LoadSettings passes the model's own settings back in.
void TPacketTesting::Fill(const CPacketSettings& settings) {
  Model.StartDir = App.StartPath;
  Model.Settings = CPacketTestingModel::InRange(settings);
  const CPacketSettings& s = Model.Settings;
  Edit1->setText(Q(s.FilesMask));
  Edit2->setText(Q(s.TempDir));
  Edit3->setText(Q(s.ResultDir));
  Edit4->setText(Q(s.ReportName));
  CheckBox1->setChecked(s.AppendReport);
  SpinEdit1->setValue(s.CompileDelay);
  SpinEdit2->setValue(s.ExecuteDelay);
  SpinEdit3->setValue(s.PassCount);
}

// The way back from Fill: a setting added to one of them has to be added to the other, or it is
// lost between the screen and the model.
void TPacketTesting::Store() {
  CPacketSettings& s = Model.Settings;
  s.FilesMask = S(Edit1->text());
  s.TempDir = S(Edit2->text());
  s.ResultDir = S(Edit3->text());
  s.ReportName = S(Edit4->text());
  s.AppendReport = CheckBox1->isChecked();
  s.CompileDelay = SpinEdit1->value();
  s.ExecuteDelay = SpinEdit2->value();
  s.PassCount = SpinEdit3->value();
}

// The mask's folder is offered (the start folder when it names none); the chosen one
// replaces it and the file pattern stays.
void TPacketTesting::ChooseMaskFolder() {
  Store();
  std::string folder = Model.MaskFolder();
  if (!PickFolder(S(Label1->text()), folder)) return;
  Model.SetMaskFolder(folder);
  Edit1->setText(Q(Model.Settings.FilesMask));
}

// Serves both the work and the result folder; the label beside the field supplies the title of the
// folder dialog. Only the field changes here, and the model takes the name over at the next Store.
void TPacketTesting::ChooseFolder(QLineEdit* field, QLabel* label) {
  Model.StartDir = App.StartPath;
  // The field may hold a name relative to the start folder, so it is made absolute for the folder
  // dialog and turned back by Shown afterwards.
  std::string folder = GetAbsolutePath(App.StartPath, S(field->text()));
  if (!PickFolder(S(label->text()), folder)) return;
  field->setText(Q(Model.Shown(folder, true)));
}

void TPacketTesting::ChooseReport() {
  CQtFileDialog dialog(CQtFileDialog::CKind::fdOpen, S(ReportCaption), S(ReportFilter), "", false);
  if (OpenSaveFile(dialog, App.StartPath, S(Edit4->text()))) Edit4->setText(Q(dialog.FileName));
}

// A file that cannot be written or read, or a damaged one, is reported and changes nothing.
void TPacketTesting::SaveSettings() {
  CQtFileDialog dialog(CQtFileDialog::CKind::fdSave, S(SaveCaption), S(SettingsFilter), "pkt", false);
  if (!OpenSaveFile(dialog, App.StartPath)) return;
  // Stored only once a file name has been chosen. What is saved is what the fields show now, even
  // if the user later cancels the dialog.
  Store();
  Model.StartDir = App.StartPath;
  try {
    Model.Save(dialog.FileName);
  } catch (const std::exception& e) {
    ShowMessageBox(this, e.what(), S(windowTitle()), CBoxIcon::biError, CBoxButtons::bbOk);
  }
}

void TPacketTesting::LoadSettings() {
  CQtFileDialog dialog(CQtFileDialog::CKind::fdOpen, S(LoadCaption), S(SettingsFilter), "pkt", true);
  if (!OpenSaveFile(dialog, App.StartPath)) return;
  // A settings file need not name every setting, and those it leaves out keep what the model
  // holds. Storing first makes that the text on the screen and not older values.
  Store();
  Model.StartDir = App.StartPath;
  std::vector<std::string> messages;
  try {
    messages = Model.Load(dialog.FileName);
  } catch (const std::exception& e) {
    // A file that cannot be opened is turned into a message, so it takes the same way out as a
    // damaged one.
    messages.push_back(e.what());
  }
  // Only the first message is shown, after the file name. Returning before Fill leaves the fields
  // as they were.
  if (!messages.empty()) {
    ShowMessageBox(this, dialog.FileName + ": " + messages.front(), S(windowTitle()), CBoxIcon::biError,
                   CBoxButtons::bbOk);
    return;
  }
  Fill(Model.Settings);
}

// ---------------------------------------------------------------- the program's dialog

namespace {
// Stays empty until the dialog is first asked for, and is then kept for later calls.
std::unique_ptr<TPacketTesting> Instance;

// The dialog goes before the application object: a widget deleted after it crashes the
// program on its way out.
void ReleasePacketTesting() { Instance.reset(); }
}  // namespace

TPacketTesting& PacketTestingWindow(CAppContext& context) {
  if (!Instance) {
    // Qt runs the routine while the application object is being destroyed. It is registered
    // together with the creation, so a program that never opens the dialog has nothing to release.
    qAddPostRoutine(ReleasePacketTesting);
    Instance = std::make_unique<TPacketTesting>(context);
  }
  // The context is used only by the call that creates the dialog; later calls get the existing one
  // whatever they pass.
  return *Instance;
}

// In job mode nobody answers the dialog: it is cancelled and logged.
bool PacketTestingExecute(CAppContext& context, CPacketSettings& settings) {
  if (JobMode()) return JobModeAnswer("PacketTesting", "Пакетное тестирование", false);
  TPacketTesting& d = PacketTestingWindow(context);
  // The dialog is reused, so it is filled each time; otherwise it would show what was typed before
  // an earlier Cancel.
  d.Fill(settings);
  d.Edit1->setFocus();
  // Anything but Ok returns before the assignment, so the caller's settings stay untouched.
  if (RunDialog(&d) != QDialog::Accepted) return false;
  settings = d.Model.Settings;
  return true;
}
