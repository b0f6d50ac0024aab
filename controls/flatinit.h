// The shared metrics and drawing objects of the control library and its system object (the
// standard message boxes, the translatable texts of the library, the exception log, the
// activation listeners), with the registries of clean-up steps. A leaf of the library: the
// start-up that knows its modules is controls/flatstartup.h.
#pragma once

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "controls/controlscontext.h"
#include "core/components/componentmodel.h"
#include "core/stringlist.h"

class QWidget;

class QMdiSubWindow;

namespace controls {

// Metrics and drawing objects prepared at start-up; read-only afterwards.
struct CFlatMetrics {
  int FrameX = 4, FrameY = 4;  // sizing frame of a floating tool window
  int SmallCaption = 17;       // c: small caption height
  int CaptionTextHeight = 0;   // height of "Wpqg_" in the caption font + 4
  int GlyphSize = 0;           // g of the scroll bar: a glyph cell
  int MinimizedWidth = 160, MinimizedHeight = 28;
  int KeyboardRate = 0;  // repeats per second as the system reports it (0: none given)
  QFont CaptionFont;
  QBrush Halftone;
  int FloatingCaption() const { return FrameY + SmallCaption + 1; }  // h
  int ButtonSize() const { return SmallCaption - 3; }                // g of the captions
  // Interval of keyboard auto-repeat in ms; a rate of 0 gives the usual 30 per second.
  int RepeatInterval() const { return KeyboardRate > 0 ? std::max(1, 1000 / KeyboardRate) : 33; }
};
const CFlatMetrics& FlatMetrics();
// Measures the metrics from the application's style and fonts (the start-up calls it).
void MeasureFlatMetrics();

class CFlatSystemObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(core::CMethodRef OnDeactivate MEMBER OnDeactivate)
  Q_PROPERTY(core::CStrings* ActionName READ GetActionName WRITE SetActionName)
  Q_PROPERTY(core::CStrings* StateName READ GetStateName WRITE SetStateName)
  Q_PROPERTY(core::CStrings* ActionStateNameReplace READ GetActionStateNameReplace WRITE SetActionStateNameReplace)
  Q_PROPERTY(core::CStrings* MessageCaption READ GetMessageCaption WRITE SetMessageCaption)
  Q_PROPERTY(core::CStrings* ButtonName READ GetButtonName WRITE SetButtonName)
  Q_PROPERTY(core::CStrings* WindowMenu READ GetWindowMenu WRITE SetWindowMenu)
  Q_PROPERTY(QString WrongResFile MEMBER WrongResFile)
  Q_PROPERTY(QString IncorrectResVersion MEMBER IncorrectResVersion)
  Q_PROPERTY(QString HelpPathReplace MEMBER HelpPathReplace)
  Q_PROPERTY(QString FileExists MEMBER FileExists)
  Q_PROPERTY(QString FileNotExists MEMBER FileNotExists)
  Q_PROPERTY(QString DelFile MEMBER DelFile)
  Q_PROPERTY(QString RestoreDesktop MEMBER RestoreDesktop)
  Q_PROPERTY(QString NumberName MEMBER NumberName)
  Q_PROPERTY(QString StringName MEMBER StringName)
  Q_PROPERTY(QString SignedName MEMBER SignedName)
  Q_PROPERTY(QString FloatName MEMBER FloatName)
  Q_PROPERTY(QString DesktopName MEMBER DesktopName)
  Q_PROPERTY(QString CantLoadLanguageFor MEMBER CantLoadLanguageFor)
 public:
  Q_INVOKABLE explicit CFlatSystemObject(QObject* owner = nullptr);
  ~CFlatSystemObject() override;

  core::CStrings* GetActionName() { return &ActionName; }
  core::CStrings* GetStateName() { return &StateName; }
  core::CStrings* GetActionStateNameReplace() { return &ActionStateNameReplace; }
  core::CStrings* GetMessageCaption() { return &MessageCaption; }
  core::CStrings* GetButtonName() { return &ButtonName; }
  core::CStrings* GetWindowMenu() { return &WindowMenu; }
  void SetWindowMenu(core::CStrings* s);
  // Gives the window menu of a sub-window of a document area its items' texts.
  void RetextWindowMenu(QMdiSubWindow* window) const;
  void SetButtonName(core::CStrings* s) {
    if (s && s != &ButtonName) ButtonName.Assign(*s);
  }
  // clang-format off
  void SetActionName(core::CStrings* s) { if (s && s != &ActionName) ActionName.Assign(*s); }
  void SetStateName(core::CStrings* s) { if (s && s != &StateName) StateName.Assign(*s); }
  // clang-format on
  void SetActionStateNameReplace(core::CStrings* s) {
    if (s && s != &ActionStateNameReplace) ActionStateNameReplace.Assign(*s);
  }
  void SetMessageCaption(core::CStrings* s) {
    if (s && s != &MessageCaption) MessageCaption.Assign(*s);
  }

  // Installs the application's activation handlers.
  void SetHandlers();
  void DoActivate(QObject* sender);
  void DoDeactivate(QObject* sender);
  // Logs an exception that reached the event loop and, with ShowExceptions, shows it.
  void DoException(QObject* sender, const std::exception& e, const char* file = nullptr, int line = 0);

  void Fatal(const std::string& text);
  bool Retry(const std::string& text);
  void Warning(const std::string& text);
  bool Continue(const std::string& text);
  void Verify(const std::string& text);
  bool Confirmation(const std::string& text);

  core::CMethodRef OnDeactivate;
  core::CStringList ActionName, StateName, ActionStateNameReplace, MessageCaption;
  // The standard buttons of the boxes, in the order OK, Retry, Cancel, Yes, No (empty: the
  // toolkit's own text).
  core::CStringList ButtonName;
  // The items of a sub-window's window menu, in order, separators left out (empty: the
  // toolkit's own text).
  core::CStringList WindowMenu;
  QString WrongResFile, IncorrectResVersion, HelpPathReplace, FileExists, FileNotExists, DelFile, RestoreDesktop;
  QString NumberName, StringName, SignedName, FloatName, DesktopName, CantLoadLanguageFor;
  bool ShowExceptions = false;

 private:
  std::string Caption(int index) const;
};

// The log line of an exception (without the time stamp the log adds).
std::string ExceptionLogLine(QObject* sender, const std::exception& e, const char* file, int line);
std::string ExceptionClassName(const std::exception& e);

// Activation listeners, keyed by their object.
void AddOnActivate(const void* key, std::function<void(QObject*)> listener);
void RemoveOnActivate(const void* key);

// Clean-up steps of the modules of the library. A module registers what must happen when
// the application loses the activation, or at shutdown, as it starts to need it; this unit
// runs the steps without knowing the modules.
// Deactivation steps, keyed by their owner, run newest first before OnDeactivate.
void AddDeactivateStep(const void* key, std::function<void()> step);
void RemoveDeactivateStep(const void* key);
// Shutdown steps run newest first, once, at the next shutdown; the name goes into the
// recorded steps.
void AddShutdownStep(const std::string& name, std::function<void()> step);
// Runs the shutdown steps registered so far, newest first, once each, appending their names
// to DONE (the start-up's shutdown calls it).
void RunShutdownSteps(std::vector<std::string>& done);

// Names every component when it has no name: the class name without its first letter,
// when no other component of the owner has that name.
void AssignNameIfNeed(QObject* component);

// The application object of the environment: exceptions escaping an event handler go to
// the system object's exception handler instead of ending the program.
class CApplication : public QApplication {
 public:
  CApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace controls
