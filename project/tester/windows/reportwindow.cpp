/*
 * Shows the lines of a test run in two lists with counters, and a text file in a read-only viewer.
 * A run calls Show, then AddOk and AddError for its lines; both go through Add, which keeps the
 * report list, the list box and the counter in step. Execute then turns the same window into a
 * modal one without clearing it. Both windows are created on first use, refilled on later calls
 * and released together by one post routine of the application object.
 */
#include "project/tester/windows/reportwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "controls/dialogs/dialogsupport.h"
#include "core/components/language.h"
#include "gui/clipboard.h"
#include "gui/messageboxes.h"
#include "platform/runfiles.h"
#include "project/tester/windows/formsupport.h"

using controls::JobModeAnswer;
using controls::RunDialog;

using gui::CopyToClipboard;
using gui::JobMode;

using testerwin::Q;

namespace {
QFont ListFont() {
  // If the named font is not installed, the style hint makes Qt choose another fixed-pitch font,
  // so columns still line up.
  QFont f("Courier New");
  f.setStyleHint(QFont::Monospace);
  return f;
}

// Called last in both constructors: the pairs take the pointers by value, so each control must
// already exist. The destructors undo the registration with UnRegisterTexts.
void Register(QDialog* d, const char* className, std::initializer_list<std::pair<QObject*, const char*>> names) {
  testerwin::NameControls(d, className, names);
  core::RegisterTexts(d, className);
}
}  // namespace

TShowReport::TShowReport() {
  setWindowTitle(QString::fromUtf8("Отчет"));
  // CustomizeWindowHint drops the default title-bar buttons and only the title is asked for, so
  // the window has no close button there; it stays above the others while a run is watched.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* box = new QVBoxLayout(this);
  // Takes the label pointers by reference, so one call creates a heading row and fills two
  // members, such as Label1 and Label2.
  auto heading = [&](const char* caption, QLabel*& label, QLabel*& counter) {
    auto* row = new QHBoxLayout;
    label = new QLabel(QString::fromUtf8(caption), this);
    counter = new QLabel("0", this);
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(counter);
    box->addLayout(row);
  };
  auto list = [&] {
    auto* l = new QListWidget(this);
    l->setFont(ListFont());
    // The view measures one item and uses its size for the rest, which keeps long reports quick to
    // lay out.
    l->setUniformItemSizes(true);
    box->addWidget(l);
    return l;
  };
  heading("Сообщения", Label1, Label2);
  ListBox1 = list();
  heading("Ошибки", Label3, Label4);
  ListBox2 = list();
  auto* buttons = new QHBoxLayout;
  Button2 = new QPushButton(QString::fromUtf8("Копировать сообщения"), this);
  Button3 = new QPushButton(QString::fromUtf8("Копировать ошибки"), this);
  Button1 = new QPushButton("Ok", this);
  Button1->setDefault(true);
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  buttons->addStretch();
  buttons->addWidget(Button1);
  box->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button2, &QPushButton::clicked, this, [this] { CopyOk(); });
  connect(Button3, &QPushButton::clicked, this, [this] { CopyErrors(); });
  resize(648, 424);
  Register(this, "TShowReport",
           // clang-format off
           {{Label1, "Label1"}, {Label2, "Label2"}, {Label3, "Label3"}, {Label4, "Label4"}, {ListBox1, "ListBox1"},
            {ListBox2, "ListBox2"}, {Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"}});
  // clang-format on
}

TShowReport::~TShowReport() { core::UnRegisterTexts(this); }

void TShowReport::Clear() {
  OkList.Clear();
  ErrorList.Clear();
  ListBox1->clear();
  ListBox2->clear();
  Label2->setText("0");
  Label4->setText("0");
}

void TShowReport::SetButtonsEnabled(bool on) {
  Button1->setEnabled(on);
  Button2->setEnabled(on);
  Button3->setEnabled(on);
}

// Starts a watched run: old lines go first, and the buttons stay disabled until Execute enables
// them. The call returns at once, since show does not wait as exec does.
void TShowReport::Show() {
  Clear();
  SetButtonsEnabled(false);
  setModal(false);
  show();
}

// A window watched during the run becomes the modal one with its buttons.
void TShowReport::Execute() {
  // Qt applies a change of modality only to a hidden window, so a visible one is hidden before
  // exec shows it again as modal.
  if (isVisible()) hide();
  SetButtonsEnabled(true);
  // The field Accepted hides the enumerator of the same name inside this class, so the comparison
  // has to spell out QDialog::Accepted.
  Accepted = exec() == QDialog::Accepted;
}

void TShowReport::Close() { close(); }

void TShowReport::Add(CReportList& list, QListWidget* box, QLabel* counter, const std::string& text,
                      const std::string& test) {
  // The box shows the line that the report list returns, not the raw text, and the counter below
  // is read from the same list.
  box->addItem(Q(list.Add(text, test)));
  // Selecting the newest row also scrolls to it, so the list follows the run.
  box->setCurrentRow(box->count() - 1);
  counter->setText(QString::number(list.Count));
  // Watched while the run goes on: shown at once, not at the next idle turn.
  box->repaint();
  counter->repaint();
}

void TShowReport::AddOk(const std::string& text, const std::string& test) { Add(OkList, ListBox1, Label2, text, test); }
void TShowReport::AddError(const std::string& text, const std::string& test) {
  Add(ErrorList, ListBox2, Label4, text, test);
}

void TShowReport::CopyOk() { CopyToClipboard(OkList.Text()); }
void TShowReport::CopyErrors() { CopyToClipboard(ErrorList.Text()); }

TShowFile::TShowFile() {
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setFont(ListFont());
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->addWidget(Memo1);
  resize(544, 375);
  Register(this, "TShowFile", {{Memo1, "Memo1"}});
}

TShowFile::~TShowFile() { core::UnRegisterTexts(this); }

namespace {
std::unique_ptr<TShowReport> ReportInstance;
std::unique_ptr<TShowFile> FileInstance;
}  // namespace

// The windows go before the application object: a widget deleted after it crashes the
// program on its way out.
static void ReleaseReportWindows() {
  ReportInstance.reset();
  FileInstance.reset();
}

TShowReport& ShowReportWindow() {
  if (!ReportInstance && !FileInstance) qAddPostRoutine(ReleaseReportWindows);
  if (!ReportInstance) ReportInstance = std::make_unique<TShowReport>();
  return *ReportInstance;
}

TShowFile& ShowFileWindow(const std::string& file) {
  // Only a regular file is shown: a FIFO would hold the window's thread, a device never end.
  std::string lines;
  // Reading comes before the viewer is created or changed, so a failed read leaves the file shown
  // earlier in place.
  if (!ReadRegularFile(file, lines)) throw std::runtime_error("Can't read the file " + file);
  if (!FileInstance && !ReportInstance) qAddPostRoutine(ReleaseReportWindows);
  if (!FileInstance) FileInstance = std::make_unique<TShowFile>();
  FileInstance->setWindowTitle(Q(file));
  // Carriage returns are dropped wherever they stand: "a\r\nb" becomes "a\nb", two lines in the
  // viewer.
  std::string plain;
  for (char c : lines)
    if (c != '\r') plain += c;
  FileInstance->Memo1->setPlainText(Q(plain));
  return *FileInstance;
}

// In job mode the file is read but not shown: nobody would close the viewer.
bool ShowFileExecute(const std::string& file) {
  TShowFile& viewer = ShowFileWindow(file);
  if (JobMode()) return JobModeAnswer("ShowFile", file, false);
  // The dialog's result is ignored, because closing is the only way to end the viewer.
  RunDialog(&viewer);
  return false;
}
