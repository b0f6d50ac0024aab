// The debugger's dialogs: the breakpoint list, the breakpoint editor, the condition
// builder, the value entry and the debugger options, each a thin form over its model of
// dialogmodels.h, created on first use and kept in the dialog-form cache, registered with
// the language engine under its class name. Their controls are public so that the execute
// functions and the tests can reach them. The run-control commands that open them are at
// the end.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "controls/dialogs/dialogsupport.h"
#include "core/stringlist.h"
#include "debugger/dialogs/dialogmodels.h"

class CDebugger;
class CTracer;

namespace dbg {
struct CLineInfo;
}

// The pages "from the program" and "by hand" shared by the condition builder and the value
// entry; the form keeps the model's fields and the controls in step.
class CObjectPagesView {
 public:
  void Build(QWidget* form, int width, int pagesHeight);
  void Show(const CObjectPages& model);
  // The typed texts back into the model, with the page shown.
  void Read(CObjectPages& model) const;
  void Connect(QWidget* form, CObjectPages& model, const std::function<void()>& accept);
  QTabWidget* Pages;
  controls::CDialogPage *FilePage, *ManualPage;
  QListWidget* Variables;
  QLineEdit* Name;
  QListWidget* Processors;
  QListWidget* Resources;
  QLineEdit *From, *FromBit, *To, *ToBit;

 private:
  bool FShowing = false;
};

class TBreaksEdit : public controls::CDialogForm {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Columns READ GetColumns WRITE SetColumns)
 public:
  explicit TBreaksEdit(QWidget* owner = nullptr);
  void Setup(CProcessor* processor, const std::vector<CLineBreakEdit>& rows, bool all);
  void Show();
  core::CStrings* GetColumns() { return &FColumns; }
  void SetColumns(core::CStrings* columns);
  CBreaksListModel Model;
  CProcessor* Processor = nullptr;
  QTabWidget* Pages;
  controls::CDialogPage* TextPage;
  QTreeWidget* List;
  QPushButton *Add, *Delete, *DeleteAll, *DisableAll, *ActivateAll, *GoTo, *Ok, *Cancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DoAdd();
  void DoEdit();
  core::CStringList FColumns;
};

class TSourceBreakEdit : public controls::CDialogForm {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Actions READ GetActions WRITE SetActions)
 public:
  explicit TSourceBreakEdit(QWidget* owner = nullptr);
  void Setup(CProcessor* processor, const std::string& file, int line, const std::string& condition, int passCount,
             core::CBreakAction action, const std::string& actionText, core::CBreakState state, bool fileEditable);
  void Show();
  // Opens the editor of the action value (value entry or condition builder).
  void EditActionValue();
  core::CStrings* GetActions() { return &FActions; }
  void SetActions(core::CStrings* actions);
  CBreakEditModel Model;
  CProcessor* Processor = nullptr;
  QComboBox* Files;
  QLineEdit* Line;
  QPlainTextEdit* Condition;
  QPushButton *BuildCondition, *ClearCondition;
  QSpinBox* PassCount;
  QListWidget* Actions;
  QPlainTextEdit* ActionValue;
  QRadioButton *Active, *Disabled, *Invalid;
  QPushButton *Ok, *Cancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadControls();
  void EditCondition();
  core::CStringList FActions;
  bool FShowing = false;
};

class TBuildCondition : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TBuildCondition(QWidget* owner = nullptr);
  void Setup(CProcessor* processor, const std::string& condition);
  void Show();
  CConditionModel Model;
  CDialogProcessor Context;
  CObjectPagesView PagesView;
  QCheckBox* Signed;
  QRadioButton* Compares[6];
  QLineEdit* Value;
  QPushButton *Ok, *Cancel;

 private:
  void ReadControls();
  void TryAccept();
};

class TEnterValue : public controls::CDialogForm {
  Q_OBJECT
  // The caption the set editor gets.
  Q_PROPERTY(QString ArrayName READ GetArrayName WRITE SetArrayName)
 public:
  explicit TEnterValue(QWidget* owner = nullptr);
  void Setup(CProcessor* processor, const std::string& text);
  void Show();
  QString GetArrayName() const { return FArrayName; }
  void SetArrayName(const QString& name) { FArrayName = name; }
  CValueEntryModel Model;
  CDialogProcessor Context;
  CObjectPagesView PagesView;
  QLineEdit* Value;
  QPushButton* EditSet;
  QComboBox* Format;
  QSpinBox* ElementSize;
  QPushButton *Ok, *Cancel;
  // Set while a key is held in the format box: browsing keeps the value.
  bool FormatKeyDown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ReadControls();
  void TryAccept();
  void FormatChosen();
  QString FArrayName = "Массив";
};

class TDebugOptions : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TDebugOptions(QWidget* owner = nullptr);
  void Setup(const CDebugOptionsValues& values);
  CDebugOptionsValues Values() const;
  QGroupBox *General, *ActiveProcessor;
  QSpinBox *Delay, *Pass;
  QSlider *MainPriority, *ExecutePriority;
  QCheckBox *OpenSources, *OpenOnlyCurrent, *CheckOnlyCurrent, *SkipStartUp, *TraceIntoLib;
  QPushButton *Ok, *Cancel;
};

// What the dialogs learn of a processor comes from MakeDialogProcessor; tests replace it
// (null: back to it).
void SetDialogProcessorMaker(
    std::function<CDialogProcessor(CProcessor*, std::uint32_t mask, std::uint32_t exclude)> maker);

// ---------------------------------------------------------------- execute functions

// Edits the rows in place. On OK they are replaced by the list's rows in its order and
// *goTo (when given) is -1 or the row chosen with the go-to button; on cancel the rows are
// emptied and the result is false.
bool BreaksEditExecute(CProcessor* processor, std::vector<CLineBreakEdit>& rows, bool all, int* goTo);
// Edits one item; the arguments change only on OK.
bool SourceBreakEditExecute(CProcessor* processor, std::string& file, int& line, std::string& condition, int& passCount,
                            core::CBreakAction& action, std::string& actionText, core::CBreakState& state,
                            bool fileEditable);
bool BuildConditionExecute(CProcessor* processor, std::string& condition);
bool EnterValueExecute(CProcessor* processor, std::string& text);
// skipStartUp and traceIntoLib may be null (no current processor).
bool DebugOptionsExecute(int& animateDelay, int& animatePass, int& mainPriority, int& executePriority,
                         bool& checkOnlyCurrent, bool& openOnlyCurrent, bool& openSources, bool* skipStartUp,
                         bool* traceIntoLib);

// ---------------------------------------------------------------- commands of run control

// The options command: the dialog over run control's options, the projects manager's
// check-only-current option (in/out) and the current tracer's two options; on OK the
// thread priorities are applied at once.
bool DebuggerOptions(CDebugger& debugger, bool& checkOnlyCurrent);
// The list of all breakpoints of the current processor; on OK the tracer applies the rows.
bool DebuggerBreaksEdit(CDebugger& debugger);
// The breakpoints of one source line: the list when the line has more than one item,
// otherwise the editor.
bool ChangeSourceBreak(CTracer& tracer, dbg::CLineInfo** line);
// The parameters dialog of the current processor.
bool ProcessorParametersEdit(CDebugger& debugger);
