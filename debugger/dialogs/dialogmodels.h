// What the debugger's dialogs decide, without a window: the rows of the breakpoint list and
// their order, the breakpoint editor's fields and checks, the condition builder's and the
// value entry's pages with the texts they read and write, the padding of bin and hex values,
// the keys a value field takes, and the debugger options with their ranges. The forms in
// dialogs.h are thin views over these models.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "debugger/breaks.h"
#include "debugger/debugloader.h"

class CProcessor;

// What a dialog learns of the processor it edits for. Made from a processor host by
// MakeDialogProcessor; tests fill it by hand.
struct CDialogProcessor {
  std::string Name;                    // the processor's name
  std::vector<std::string> Sources;    // the project's source files
  std::vector<std::string> Variables;  // the values visible at the current line
  std::vector<std::string> Resources;  // qualified resource names ("Register.R7")
  // The whole range of a resource: first element, element count and width in bits.
  std::function<bool(const std::string& qualified, unsigned& base, unsigned& count, unsigned& width)> ResourceInfo;
  CProcessor* Processor = nullptr;  // for the default word sizes of range texts (may be null)
};

// resourceMask / resourceExclude select the resources listed (by their flags).
CDialogProcessor MakeDialogProcessor(CProcessor* processor, std::uint32_t resourceMask, std::uint32_t resourceExclude);

std::string BoolToText(bool value);

// ---------------------------------------------------------------- breakpoint list

class CBreaksListModel {
 public:
  // Columns: 0 file, 1 line, 2 condition, 3 pass count, 4 action, 5 state.
  enum : int { ColumnCount = 6 };

  // all: the breakpoints of the whole program; otherwise those of the first row's line,
  // whose file and line become the defaults of new rows.
  void Open(const std::vector<CLineBreakEdit>& rows, bool all);

  std::vector<CLineBreakEdit> Rows;
  bool All = true;
  std::string DefaultFile;
  int DefaultLine = 0;
  int SortColumn = 1;  // signed: negative sorts down
  int Selected = -1;
  int GoTo = -1;

  // Sub-item k of a row as the list shows it: 0 line, 1 condition, 2 pass count, 3 action,
  // 4 state, 5 action text, 6 saved, 7 changed.
  static std::string SubItem(const CLineBreakEdit& row, int k);
  static std::string Cell(const CLineBreakEdit& row, int column) {
    return column == 0 ? row.File : SubItem(row, column - 1);
  }
  // True when a goes before b: files without regard to case, then the sort column.
  bool Less(const CLineBreakEdit& a, const CLineBreakEdit& b) const;
  void Sort();
  // A click on a column header (the file column does nothing).
  void ClickColumn(int column);
  // The values a new row starts from, or false when it starts from nothing.
  bool AddStart(CLineBreakEdit& start) const;
  // A row made by the editor; both flags set. Returns its index after sorting.
  int Add(CLineBreakEdit row);
  int Replace(int index, CLineBreakEdit row);
  void Delete();
  void DeleteAll();
  void DisableAll() { SetAllStates(bsDisabled); }
  void ActivateAll() { SetAllStates(bsActive); }
  // False (the dialog stays) without a selected row.
  bool ChooseGoTo();

 private:
  void SetAllStates(int state);
  int Place(const CLineBreakEdit& row);
};

// ---------------------------------------------------------------- breakpoint editor

class CBreakEditModel {
 public:
  // Action list items in order (actions 1..6).
  enum : int { ActionCount = 6 };

  void Open(const std::vector<std::string>& sources, const std::string& file, int line, const std::string& condition,
            int passCount, core::CBreakAction action, const std::string& actionText, core::CBreakState state,
            bool fileEditable);

  std::vector<std::string> Files;
  int FileIndex = -1;
  bool FileEditable = true;
  std::string LineText = "1";
  std::string Condition;
  std::string PassCountText = "0";
  int ActionIndex = 0;  // action - 1
  std::string ActionValue;
  bool ActionValueEnabled = false;
  int State = bsActive;  // the checked state button
  bool StateButtonsEnabled = true;

  // A choice in the action list: clears the value; true when the value's editor opens at
  // once (set and check).
  bool ChooseAction(int index);
  bool ActionTakesValue() const { return ActionIndex + 1 == baSet || ActionIndex + 1 == baVerify; }
  bool CanAccept() const;
  // The edited item; call only when CanAccept.
  void Result(std::string& file, int& line, std::string& condition, int& passCount, core::CBreakAction& action,
              std::string& actionText, core::CBreakState& state) const;
};

// ---------------------------------------------------------------- shared page logic

// The two pages of the condition builder and the value entry: a program variable, or a
// range of a processor's resource.
class CObjectPages {
 public:
  enum : int { PageFile = 0, PageManual = 1 };

  void Bind(const CDialogProcessor& processor);
  const CDialogProcessor* Processor = nullptr;
  int Page = PageFile;
  std::vector<std::string> Variables;
  int VariableIndex = -1;
  std::string Name;
  std::vector<std::string> Processors;
  int ProcessorIndex = -1;
  std::vector<std::string> Resources;
  int ResourceIndex = -1;
  std::string From = "0", FromBit = "0", To = "0", ToBit = "0";

  // Selecting the processor fills the resources and selects the first; selecting a
  // resource takes its whole range.
  void SelectProcessor(int index);
  void SelectResource(int index);
  void SelectVariable(int index);
  // Typing a name selects the best matching variable.
  void TypeName(const std::string& text);
  void SelectProcessorByName(const std::string& name);
  void SelectResourceByName(const std::string& qualified);
  bool PageComplete() const;
};

// ---------------------------------------------------------------- condition builder

class CConditionModel : public CObjectPages {
 public:
  void Open(const CDialogProcessor& processor, const std::string& condition);
  bool Signed = false;
  int Compare = int(core::CCompareType::ctEqual);  // 1..6
  std::string Value = "0";
  // The page's choice is complete and the value is a number.
  bool CanAccept() const;
  // The condition text; a value that is not a number raises the conversion's error.
  std::string Result() const;
};

// ---------------------------------------------------------------- value entry

class CValueEntryModel : public CObjectPages {
 public:
  void Open(const CDialogProcessor& processor, const std::string& text);
  std::string Value = "0";
  int FormatIndex = int(core::CValueFormat::vfHex) - 1;  // format - 1
  std::string ElementSize = "1";
  bool CanAccept() const;
  // The array-value text.
  std::string Result() const;
};

// bin and hex values are elements of size * 8 or size * 2 digits separated by single
// blanks; the last one is completed with "0" characters. Other formats stay as they are.
std::string PadArrayValue(const std::string& value, core::CValueFormat format, int elementSize);
// Whether a typed character goes into the value field of that format (caretAtStart: the
// caret stands at the start of the field).
bool ValueKeyAccepted(core::CValueFormat format, char key, bool caretAtStart);

// ---------------------------------------------------------------- debugger options

struct CDebugOptionsValues {
  int AnimateDelay = 1000;
  int AnimatePass = 1;
  int MainPriority = 3;
  int ExecutePriority = 3;
  bool CheckOnlyCurrent = false;
  bool OpenOnlyCurrent = false;
  bool OpenSources = false;
  bool HasTracer = false;  // the two tracer options exist
  bool SkipStartUp = false;
  bool TraceIntoLib = false;
};

// The ranges of the option controls.
struct CDebugOptionsRanges {
  static constexpr int DelayMin = 0, DelayMax = 30000, DelayStep = 125;
  static constexpr int PassMin = 1, PassMax = 30000;
  static constexpr int PriorityMin = 0, PriorityMax = 6;
};

// The values the controls can show: 16-bit spin values, clamped to the ranges.
CDebugOptionsValues ShownDebugOptions(const CDebugOptionsValues& values);
