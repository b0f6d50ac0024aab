/*
 * Holds the state shared by the flat controls: a context, measured metrics, and lists of
 * activation listeners, deactivation steps and shutdown steps. CFlatSystemObject carries the
 * translatable texts, shows the message boxes and, once SetHandlers has run, turns application
 * state changes into calls of the listed functions. CApplication catches exceptions that leave
 * event handlers and passes them to that object through the context. MeasureFlatMetrics has to run
 * after the application object exists and before FlatMetrics is read for measured values.
 */
#include "controls/flatinit.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QWidget>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/components/language.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "gui/messageboxes.h"

using core::AddLogLine;
using core::CallEvent;
using core::ComponentClassName;
using core::ComponentName;
using core::CStrings;

namespace controls {

using gui::CBoxAnswer;
using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::ShowMessageBox;

namespace {
CControlsContext gControls;
}  // namespace

CControlsContext& ControlsContext() { return gControls; }

namespace {

CFlatMetrics Metrics;

// The key only identifies an entry for removal; it is compared and not dereferenced.
struct CActivateInfo {
  const void* Key;
  std::function<void(QObject*)> Listener;
};
std::vector<CActivateInfo> ActivateListeners;  // newest first

struct CDeactivateStep {
  const void* Key;
  std::function<void()> Step;
};
std::vector<CDeactivateStep> DeactivateSteps;  // newest first

struct CShutdownStep {
  std::string Name;
  std::function<void()> Step;
};
std::vector<CShutdownStep> ShutdownSteps;  // in the order of registration

}  // namespace

// Needs a running QApplication for style, font and bitmap. The results go into the one shared
// object, so references from FlatMetrics see a new measurement too.
void MeasureFlatMetrics() {
  QStyle* style = QApplication::style();
  Metrics.FrameX = std::max(2, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
  Metrics.FrameY = Metrics.FrameX;
  Metrics.CaptionFont = QApplication::font();
  Metrics.CaptionFont.setPointSize(8);
  QFontMetrics fm(Metrics.CaptionFont);
  // The minimum holds for small fonts: a height of 13 gives 15, a height of 18 gives 19.
  Metrics.SmallCaption = std::max(15, fm.height() + 1);
  Metrics.CaptionTextHeight = fm.boundingRect(QStringLiteral("Wpqg_")).height() + 4;
  Metrics.GlyphSize = std::max(fm.horizontalAdvance(QLatin1Char('t')), fm.height()) + 2;
  Metrics.KeyboardRate = int(QGuiApplication::styleHints()->keyboardAutoRepeatRate());
  // Builds a checkerboard: even rows set x 0, 2, 4 and 6, odd rows 1, 3, 5 and 7. The brush paints
  // the set bits black. The inner block ends the painter before the bitmap is handed to the brush.
  QBitmap pattern(8, 8);
  pattern.fill(Qt::color0);
  {
    QPainter p(&pattern);
    p.setPen(Qt::color1);
    for (int y = 0; y < 8; ++y)
      for (int x = (y & 1); x < 8; x += 2) p.drawPoint(x, y);
  }
  Metrics.Halftone = QBrush(Qt::black, pattern);
}

const CFlatMetrics& FlatMetrics() { return Metrics; }

std::string ExceptionClassName(const std::exception& e) {
  // std::exception is polymorphic, so typeid gives the class actually thrown, not the type of the
  // reference.
  const char* mangled = typeid(e).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : mangled;
  // The demangled name is allocated with malloc and belongs to the caller. If demangling fails,
  // the pointer is null, which free accepts, and the mangled name is returned.
  free(name);
  return result;
}

std::string ExceptionLogLine(QObject* sender, const std::exception& e, const char* file, int line) {
  std::string suffix;
  // The place is added only when a file or a positive line is known: "a.cpp" and 12 give " in
  // a.cpp(12)", the file alone gives " in a.cpp".
  if ((file && *file) || line > 0) {
    suffix = " in ";
    if (file) suffix += file;
    if (line > 0) suffix += "(" + std::to_string(line) + ")";
  }
  std::string senderClass = sender ? ComponentClassName(sender) : std::string();
  std::string message = e.what() ? e.what() : "";
  if (sender)
    return senderClass + " \"" + ComponentName(sender) + "\" throw " + ExceptionClassName(e) + " with \"" + message +
           "\"" + suffix;
  return senderClass + " throw " + ExceptionClassName(e) + " with \"" + message + "\"" + suffix;
}

CFlatSystemObject::CFlatSystemObject(QObject* owner) : QObject(owner) {
  // These are the built-in texts; they are in place before the object is registered for
  // translation at the end.
  WrongResFile = "Wrong contents of file \"%s\".";
  IncorrectResVersion = "Incorrect version of file \"%s\". Continue?";
  FileExists = "File \"%s\" already exists, overwrite?";
  FileNotExists = "File \"%s\" not exists.";
  DelFile = "Delete file \"%s\"?";
  RestoreDesktop = "Restore desktop";
  CantLoadLanguageFor = "Can't load language \"%s\" for \"%s\".";
  while (MessageCaption.Count() < 5) MessageCaption.Add("");
  // Caption fetches these by number: 1 for errors, 2 for warnings, 4 for questions. The list is
  // filled to five lines first so that the indexes exist.
  MessageCaption.Put(1, "Error");
  MessageCaption.Put(2, "Warning");
  MessageCaption.Put(4, "Confirmation");
  // The language engine may also change the lines in place.
  WindowMenu.OnChange = [this](CStrings&) { SetWindowMenu(&WindowMenu); };
  core::RegisterTexts(this, "CFlatSystemObject");
}

void CFlatSystemObject::SetWindowMenu(CStrings* s) {
  // The change notice passes the object's own list, which must not be assigned to itself; in that
  // case only the open windows are updated. Null does the same.
  if (s && s != &WindowMenu) WindowMenu.Assign(*s);
  if (!qApp) return;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) RetextWindowMenu(sub);
}

void CFlatSystemObject::RetextWindowMenu(QMdiSubWindow* window) const {
  QMenu* menu = window ? window->systemMenu() : nullptr;
  if (!menu) return;
  int i = 0;
  for (QAction* a : menu->actions()) {
    // Lines are matched to the menu entries with separators left out. An empty line still uses up
    // its place: with "A", "", "C" the second entry keeps its text and the third becomes "C".
    if (a->isSeparator()) continue;
    if (i < WindowMenu.Count() && !WindowMenu[i].empty()) a->setText(QString::fromStdString(WindowMenu[i]));
    ++i;
  }
}

CFlatSystemObject::~CFlatSystemObject() {
  core::UnRegisterTexts(this);
  // Clears the context only if it points here, so deleting another instance leaves the active one
  // in use. CApplication::notify tests this pointer before using it.
  if (ControlsContext().FlatSystemObject == this) {
    ControlsContext().FlatSystemObject = nullptr;
    if (qApp) QObject::disconnect(qApp, nullptr, this, nullptr);
  }
}

void CFlatSystemObject::SetHandlers() {
  if (!qApp) return;
  // Every state other than active counts as a deactivation. Each call adds a further connection,
  // so a second call would make every listener run twice.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      DoActivate(qApp);
    else
      DoDeactivate(qApp);
  });
}

void CFlatSystemObject::DoActivate(QObject* sender) {
  // Runs over a copy, so a listener may add or remove entries meanwhile. One removed during the
  // round is still called in that round.
  auto listeners = ActivateListeners;
  for (auto& l : listeners) l.Listener(sender);
}

void CFlatSystemObject::DoDeactivate(QObject* sender) {
  // The modules' clean-up: a drag in progress ends as a drop, the control under the mouse
  // leaves.
  const auto steps = DeactivateSteps;
  for (const CDeactivateStep& s : steps) s.Step();
  CallEvent(OnDeactivate, static_cast<QObject*>(this));
  (void)sender;
}

void CFlatSystemObject::DoException(QObject* sender, const std::exception& e, const char* file, int line) {
  std::string text = ExceptionLogLine(sender, e, file, line);
  // The log line is written first and regardless of ShowExceptions, which controls only the box.
  // The box shows the exception's class as its title.
  AddLogLine("%s", text.c_str());
  if (ShowExceptions)
    ShowMessageBox(QApplication::activeWindow(), e.what(), ExceptionClassName(e), CBoxIcon::biError, CBoxButtons::bbOk);
}

std::string CFlatSystemObject::Caption(int index) const {
  // An index past the end gives an empty caption; a negative one is not checked for.
  return index < MessageCaption.Count() ? MessageCaption.Get(index) : std::string();
}

// Only reports: after the box closes, control returns to the caller.
void CFlatSystemObject::Fatal(const std::string& text) {
  ShowMessageBox(ControlsContext().MainWindow, text, Caption(1), CBoxIcon::biError, CBoxButtons::bbOk);
}
bool CFlatSystemObject::Retry(const std::string& text) {
  // Any answer other than Retry counts as no; Continue and Confirmation treat Yes in the same way.
  return ShowMessageBox(ControlsContext().MainWindow, text, Caption(1), CBoxIcon::biError,
                        CBoxButtons::bbRetryCancel) == CBoxAnswer::bxRetry;
}
void CFlatSystemObject::Warning(const std::string& text) {
  ShowMessageBox(ControlsContext().MainWindow, text, Caption(2), CBoxIcon::biWarning, CBoxButtons::bbOk);
}
bool CFlatSystemObject::Continue(const std::string& text) {
  return ShowMessageBox(ControlsContext().MainWindow, text, Caption(2), CBoxIcon::biWarning, CBoxButtons::bbYesNo) ==
         CBoxAnswer::bxYes;
}
void CFlatSystemObject::Verify(const std::string& text) {
  ShowMessageBox(ControlsContext().MainWindow, text, Caption(3), CBoxIcon::biWarning, CBoxButtons::bbOk);
}
bool CFlatSystemObject::Confirmation(const std::string& text) {
  return ShowMessageBox(ControlsContext().MainWindow, text, Caption(4), CBoxIcon::biQuestion, CBoxButtons::bbYesNo) ==
         CBoxAnswer::bxYes;
}

void AddOnActivate(const void* key, std::function<void(QObject*)> listener) {
  // Entries are not checked for duplicates. If a key was added twice, RemoveOnActivate takes out
  // only the newest one.
  ActivateListeners.insert(ActivateListeners.begin(), CActivateInfo{key, std::move(listener)});
}

void RemoveOnActivate(const void* key) {
  auto it = std::find_if(ActivateListeners.begin(), ActivateListeners.end(),
                         [key](const CActivateInfo& i) { return i.Key == key; });
  if (it != ActivateListeners.end()) ActivateListeners.erase(it);
}

void AddDeactivateStep(const void* key, std::function<void()> step) {
  // A key has at most one step here. Adding it again replaces the old step and moves it to the
  // front, so it runs first.
  RemoveDeactivateStep(key);
  DeactivateSteps.insert(DeactivateSteps.begin(), CDeactivateStep{key, std::move(step)});
}

void RemoveDeactivateStep(const void* key) {
  auto it = std::find_if(DeactivateSteps.begin(), DeactivateSteps.end(),
                         [key](const CDeactivateStep& s) { return s.Key == key; });
  if (it != DeactivateSteps.end()) DeactivateSteps.erase(it);
}

void AddShutdownStep(const std::string& name, std::function<void()> step) {
  ShutdownSteps.push_back(CShutdownStep{name, std::move(step)});
}

void RunShutdownSteps(std::vector<std::string>& done) {
  std::vector<CShutdownStep> steps;
  // The swap empties the shared list before anything runs. A second call therefore repeats
  // nothing, and a step added during the run waits for the next call.
  steps.swap(ShutdownSteps);
  // Runs in reverse order of registration, so a module that was set up later, and may rely on
  // earlier ones, is shut down before them.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    // The name is noted before the step runs; if the step throws, the last name in done tells
    // which one it was.
    done.push_back(it->Name);
    it->Step();
  }
}

void AssignNameIfNeed(QObject* component) {
  if (!component) return;
  // Every constructor of a class chain calls this; a name given by an earlier call (of a
  // base class's constructor) is replaced by the one of the class now constructed.
  static const char* const Marker = "_defaultName";
  QString current = component->objectName();
  // The marker holds the last name given here. A different current name was set by someone else
  // and is kept.
  if (!current.isEmpty() && component->property(Marker).toString() != current) return;
  // The old default goes before the checks below, so a component without an owner, or whose new
  // name is taken, ends up unnamed and not with its base class's name.
  component->setObjectName(QString());
  component->setProperty(Marker, QVariant());
  std::string name = ComponentClassName(component);
  // Drops the leading letter, so "CFlatEdit" becomes "FlatEdit". A second one under the same
  // parent finds the name in use and stays unnamed.
  if (name.size() > 1) name.erase(0, 1);
  QObject* owner = component->parent();
  if (!owner) return;
  for (QObject* sibling : owner->children())
    if (sibling != component && sibling->objectName().toStdString() == name) return;
  component->setObjectName(QString::fromStdString(name));
  component->setProperty(Marker, QString::fromStdString(name));
}

bool CApplication::notify(QObject* receiver, QEvent* event) {
  // Exceptions must not travel through Qt's event loop. They are caught per event, so the program
  // goes on with the next one, and the failed event is reported as not handled.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (ControlsContext().FlatSystemObject) ControlsContext().FlatSystemObject->DoException(receiver, e);
  } catch (...) {
    std::runtime_error unknown("unknown exception");
    if (ControlsContext().FlatSystemObject) ControlsContext().FlatSystemObject->DoException(receiver, unknown);
  }
  return false;
}

}  // namespace controls
