// The message and question boxes with a show-again choice, the object load error dialog
// and the progress window.
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

#include "controls/dialogs/dialogforms.h"
#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "controls/forms.h"
#include "core/logsupport.h"
#include "gui/messageboxes.h"

using core::AddLogLine;
using core::CLoadErrorAnswer;

namespace controls {

using gui::CWidgetComponentUI;
using gui::JobMode;

namespace {

const char* DontShowText = "Больше это не показывать";

// Read-only texts show the button face, as labels do.
void FaceColoured(QWidget* w) {
  // Text fields fill their background with the Base colour. The palette is a copy, so it has to be
  // set back to take effect.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Button));
  w->setPalette(p);
}

}  // namespace

// ---- TConditionMessage ----

TConditionMessage::TConditionMessage(QWidget* owner) : CDialogForm("TConditionMessage", 369, 109) {
  (void)owner;
  Message = new QPlainTextEdit(this);
  Message->setGeometry(8, 8, 353, 60);
  Message->setReadOnly(true);
  Message->setFrameShape(QFrame::NoFrame);
  // Setup breaks the lines itself, so the memo must neither wrap them again nor give up room to
  // scroll bars.
  Message->setLineWrapMode(QPlainTextEdit::NoWrap);
  Message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FaceColoured(Message);
  Ok = AddButton("Ok", 286, 76);
  Ok->setDefault(true);
  DontShow = new QCheckBox(DontShowText, this);
  DontShow->setGeometry(8, 80, 260, 17);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  Ok->setObjectName("Ok");
  DontShow->setObjectName("DontShow");
  RegisterDialogTexts(this, "TConditionMessage");
}

void TConditionMessage::Setup(const std::string& caption, const std::string& message) {
  setWindowTitle(QString::fromStdString(caption));
  // Broken into lines that fit the memo, so a long message is read without scrolling.
  const int width = Message->width() - 2 * Message->frameWidth() - 2 * int(Message->document()->documentMargin()) - 2;
  // In a memo 353 wide without a frame, and with Qt's usual document margin of 4, a line may take
  // 353 - 8 - 2 = 343 pixels.
  Message->setPlainText(WrapText(Message->fontMetrics(), QString::fromStdString(message), width, "\n"));
  // The form is used again for later messages, so a tick from the last one must not carry over.
  DontShow->setChecked(false);
}

// True means the message was confirmed with Ok. When the box is dismissed otherwise, showAgain
// keeps the value the caller passed in.
bool ConditionMessageExecute(const std::string& caption, const std::string& message, bool& showAgain) {
  if (JobMode()) {
    AddLogLine("%s: %s", caption.c_str(), message.c_str());
    // Nobody has seen the message in a job, so it stays enabled for the next run.
    showAgain = true;
    return JobModeAnswer("Message", caption, true);
  }
  auto* f = CachedForm<TConditionMessage>();
  f->Setup(caption, message);
  if (RunDialog(f) != QDialog::Accepted) return false;
  showAgain = !f->DontShow->isChecked();
  return true;
}

// ---- TConditionConfirm ----

TConditionConfirm::TConditionConfirm(QWidget* owner) : CDialogForm("TConditionConfirm", 369, 109) {
  (void)owner;
  auto* group = new QGroupBox(this);
  group->setGeometry(8, 4, 353, 64);
  // The check box has no caption of its own. The question stands beside it in a label, which holds
  // several lines.
  Answer = new QCheckBox(group);
  Answer->setGeometry(8, 10, 17, 17);
  Question = new QLabel(group);
  Question->setGeometry(28, 8, 317, 52);
  Question->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A label does nothing with clicks by itself; the filter brings them to eventFilter below.
  Question->installEventFilter(this);
  Ok = AddButton("Ok", 286, 76);
  Ok->setDefault(true);
  DontShow = new QCheckBox(DontShowText, this);
  DontShow->setGeometry(8, 80, 260, 17);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  Ok->setObjectName("Ok");
  DontShow->setObjectName("DontShow");
  Answer->setObjectName("Answer");
  Question->setObjectName("Question");
  RegisterDialogTexts(this, "TConditionConfirm");
}

bool TConditionConfirm::eventFilter(QObject* watched, QEvent* event) {
  // A click on the question toggles the answer, as a check box caption would.
  if (watched == Question && event->type() == QEvent::MouseButtonRelease) {
    Answer->toggle();
    return true;
  }
  return CDialogForm::eventFilter(watched, event);
}

void TConditionConfirm::Setup(const std::string& caption, const std::string& question, bool answer) {
  setWindowTitle(QString::fromStdString(caption));
  Question->setText(WrapText(Question->fontMetrics(), QString::fromStdString(question), Question->width(), "\n"));
  DontShow->setChecked(false);
  Answer->setChecked(answer);
}

// The result says whether the box was confirmed, not what was answered: the answer comes back in
// answer, which also sets the tick at the start. After a cancel, answer and showAgain are
// unchanged. In a job the question is logged and answer stays as the caller passed it.
bool ConditionConfirmExecute(const std::string& caption, const std::string& question, bool& answer, bool& showAgain) {
  if (JobMode()) {
    AddLogLine("%s: %s", caption.c_str(), question.c_str());
    showAgain = true;
    return JobModeAnswer("Question", caption, true);
  }
  auto* f = CachedForm<TConditionConfirm>();
  f->Setup(caption, question, answer);
  if (RunDialog(f) != QDialog::Accepted) return false;
  answer = f->Answer->isChecked();
  showAgain = !f->DontShow->isChecked();
  return true;
}

// ---- TLoadError ----

TLoadError::TLoadError(QWidget* owner) : CDialogForm("TLoadError", 398, 188) {
  (void)owner;
  setWindowTitle("Error during loading object");
  auto label = [this](const char* name, const char* text, int y) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(8, y, 40, 17);
  };
  // The fields are for reading only and take no focus, so the Tab key passes them by on its way to
  // the buttons.
  auto line = [this](int y) {
    auto* e = new QLineEdit(this);
    e->setGeometry(52, y, 338, 21);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    FaceColoured(e);
    return e;
  };
  // Each label starts 2 pixels below the top of its field (10 and 8, 36 and 34, 62 and 60), which
  // brings the texts level.
  label("ClassLabel", "Class", 10);
  ClassName = line(8);
  label("NameLabel", "Name", 36);
  ObjectName = line(34);
  label("TextLabel", "Text", 62);
  Text = new QPlainTextEdit(this);
  Text->setGeometry(52, 60, 338, 86);
  Text->setReadOnly(true);
  Text->setFocusPolicy(Qt::NoFocus);
  Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FaceColoured(Text);
  Delete = AddButton("Delete", 152, 155);
  Ignore = AddButton("Ignore", 234, 155);
  Abort = AddButton("Abort", 316, 155);
  Ignore->setDefault(true);
  connect(Delete, &QPushButton::clicked, this, &QDialog::accept);
  // Accepted stands for Delete and Rejected for Abort, so Ignore needs a third result code that
  // differs from both. LoadErrorExecute tells the three choices apart by it. Closing a QDialog
  // with Escape rejects it and so counts as Abort.
  connect(Ignore, &QPushButton::clicked, this, [this] { done(Ignored); });
  connect(Abort, &QPushButton::clicked, this, &QDialog::reject);
  Delete->setObjectName("Delete");
  Ignore->setObjectName("Ignore");
  Abort->setObjectName("Abort");
  RegisterDialogTexts(this, "TLoadError");
}

void TLoadError::Setup(const std::string& className, const std::string& name, const std::string& text, bool canDelete) {
  ClassName->setText(QString::fromStdString(className));
  ObjectName->setText(QString::fromStdString(name));
  Text->setPlainText(QString::fromStdString(text));
  Delete->setEnabled(canDelete);
  // The form is used again, and a focused button in a QDialog can take over as the default one.
  // Without this, Enter could repeat the button pressed last time.
  Ignore->setFocus();
}

// Two values carry three choices: Delete returns true with deleteObject set, Ignore returns true
// with it clear, and Abort returns false. Clearing it first covers a job, which logs the error and
// goes on as if Ignore had been pressed.
bool LoadErrorExecute(const std::string& className, const std::string& name, const std::string& text,
                      bool& deleteObject, bool canDelete) {
  deleteObject = false;
  if (JobMode()) {
    AddLogLine("Error reading %s \"%s\": %s (ignored)", className.c_str(), name.c_str(), text.c_str());
    return true;
  }
  auto* f = CachedForm<TLoadError>();
  f->Setup(className, name, text, canDelete);
  const int r = RunDialog(f);
  // Even an accepted dialog cannot ask for deletion when the caller has ruled it out.
  deleteObject = r == QDialog::Accepted && canDelete;
  return r == QDialog::Accepted || r == TLoadError::Ignored;
}

namespace {
// Sends the component model's messages to the library's own boxes, and falls back to the base
// class where these cannot be used: Fatal and Continue when there is no system object, LoadError
// in a job or without an application object, since Qt widgets cannot exist without one.
class CDialogComponentUI : public CWidgetComponentUI {
 public:
  // The file errors and questions of the component model with the captions of the language.
  void Fatal(const std::string& text) override {
    if (ControlsContext().FlatSystemObject) return ControlsContext().FlatSystemObject->Fatal(text);
    CWidgetComponentUI::Fatal(text);
  }
  bool Continue(const std::string& text) override {
    return ControlsContext().FlatSystemObject ? ControlsContext().FlatSystemObject->Continue(text)
                                              : CWidgetComponentUI::Continue(text);
  }
  CLoadErrorAnswer LoadError(const std::string& className, const std::string& name, const std::string& message,
                             bool canDelete) override {
    if (JobMode() || !qApp) return CWidgetComponentUI::LoadError(className, name, message, canDelete);
    bool del = false;
    // False can only mean Abort, so it is dealt with before del is looked at.
    if (!LoadErrorExecute(className, name, message, del, canDelete)) return CLoadErrorAnswer::Abort;
    return del ? CLoadErrorAnswer::Delete : CLoadErrorAnswer::Ignore;
  }
};
}  // namespace

// The class stays private to this unit; callers see the base type and own the object.
std::unique_ptr<CWidgetComponentUI> NewDialogComponentUI() { return std::make_unique<CDialogComponentUI>(); }

// ---- TShowProgress ----

TShowProgress::TShowProgress(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TShowProgress");
  setFixedSize(443, 45);
  setAutoFillBackground(true);
  Text = new QLabel(this);
  Text->setGeometry(5, 4, 433, 16);
  Bar = new QProgressBar(this);
  Bar->setGeometry(5, 24, 389, 16);
  // The percentage has its own label to the right of the bar, so the bar shows none.
  Bar->setTextVisible(false);
  Bar->setRange(0, 100);
  Bar->setValue(100);
  Percent = new QLabel("100%", this);
  Percent->setGeometry(398, 24, 40, 16);
  Percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Only looks for the window and does not create it, so the result is null while there is none.
QWidget* ProgressWindow() { return FindCachedForm(&TShowProgress::staticMetaObject); }

// Starts a new run: the window may still hold the range, position and percentage of the last one,
// so they are set again before it appears.
void ShowProgressShow(int minimum, int maximum) {
  auto* f = CachedForm<TShowProgress>();
  f->Bar->setRange(minimum, maximum);
  f->Bar->setValue(0);
  f->Percent->setText("0%");
  // Subtracting the window's own centre gives its top left corner: on a 1920 by 1080 screen at the
  // origin, (959, 539) - (221, 22) = (738, 517).
  if (QScreen* s = QGuiApplication::primaryScreen()) f->move(s->geometry().center() - f->rect().center());
  // A job has no person to show progress to: the window is kept but not shown.
  if (!JobMode()) f->show();
}

void ShowProgressSetText(const std::string& text) {
  auto* f = CachedForm<TShowProgress>();
  f->Text->setText(QString::fromStdString(text));
  // The work being reported may not return to the event loop for a while, so the label is painted
  // at once instead of waiting for a paint event.
  f->Text->repaint();
}

// The caller works out both values: percent is shown as given and is not derived from position or
// the range of the bar.
void ShowProgressSetPosition(int position, int percent) {
  auto* f = CachedForm<TShowProgress>();
  f->Bar->setValue(position);
  f->Percent->setText(QString::number(percent) + "%");
  f->Bar->repaint();
  f->Percent->repaint();
}

void ShowProgressClose() {
  // The window is hidden and kept for the next ShowProgressShow. Going through ProgressWindow
  // avoids creating one just to hide it.
  if (QWidget* f = ProgressWindow()) f->hide();
}

}  // namespace controls
