// The debugger's options as a component of the desktop: run control is not a component
// itself, so the main window owns one CDebuggerProperties (named "Debugger"), binds it to
// its run control and streams it with the desktop. The properties read and write the bound
// run control; until it is bound they hold the values read from the stream and hand them
// over on Bind. The text form (one "Name=value" line per option other than 0) is for
// owners that keep lines instead of a component.
#pragma once

#include <QObject>

class CDebugger;
class CStrings;

class CDebuggerProperties : public QObject {
  Q_OBJECT
  Q_PROPERTY(int AnimateDelay READ GetAnimateDelay WRITE SetAnimateDelay)
  Q_PROPERTY(int AnimatePass READ GetAnimatePass WRITE SetAnimatePass)
  Q_PROPERTY(bool OpenSources READ GetOpenSources WRITE SetOpenSources)
  Q_PROPERTY(bool OpenOnlyCurrent READ GetOpenOnlyCurrent WRITE SetOpenOnlyCurrent)
  Q_PROPERTY(int MainPriority READ GetMainPriority WRITE SetMainPriority)
  Q_PROPERTY(int ExecutePriority READ GetExecutePriority WRITE SetExecutePriority)
 public:
  Q_INVOKABLE explicit CDebuggerProperties(QObject* owner = nullptr);
  // Hands the values held so far to the debugger; later reads and writes go to it.
  void Bind(CDebugger* debugger);
  CDebugger* GetDebugger() const { return FDebugger; }

  int GetAnimateDelay() const;
  void SetAnimateDelay(int value);
  int GetAnimatePass() const;
  void SetAnimatePass(int value);
  bool GetOpenSources() const;
  void SetOpenSources(bool value);
  bool GetOpenOnlyCurrent() const;
  void SetOpenOnlyCurrent(bool value);
  int GetMainPriority() const;
  void SetMainPriority(int value);
  int GetExecutePriority() const;
  void SetExecutePriority(int value);

 private:
  CDebugger* FDebugger = nullptr;
  int FAnimateDelay = 0, FAnimatePass = 0, FMainPriority = 0, FExecutePriority = 0;
  bool FOpenSources = false, FOpenOnlyCurrent = false;
};

// Registers the component class so that a desktop stream can create it by name.
void RegisterDebuggerComponents();

// The options of run control as lines "Name=value", only those other than 0 (false).
void SaveDebuggerProperties(const CDebugger& debugger, CStrings& lines);
// Reads such lines: options without a line become 0 (false); unknown names and values
// that are not numbers are skipped. Priorities apply at once.
void LoadDebuggerProperties(CDebugger& debugger, const CStrings& lines);
