/*
 * Holds the state and rules behind the debugger's dialogs, apart from any widgets.
 * MakeDialogProcessor collects a processor's names, and Bind hands them to the page logic that the
 * condition builder and the value entry share. These two and the breakpoint editor work in the
 * same order: Open parses the input into fields, the user edits them, CanAccept checks them and
 * Result builds the output. Result uses the selected indexes and number texts without checking
 * them again, so call it only after CanAccept has returned true. The breakpoint list edits its own
 * copy of the rows.
 */
#include "debugger/dialogs/dialogmodels.h"

#include <algorithm>
#include <cstdint>

#include "core/listsupport.h"
#include "core/strconv.h"
#include "core/stringlist.h"
#include "core/tokens.h"
#include "debugger/breaks.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"

using core::AddQuotesIfNeed;
using core::ArrayValueToString;
using core::BreakActionToString;
using core::BreakStateToString;
using core::CBreakAction;
using core::CBreakState;
using core::CCompareType;
using core::CompareToString;
using core::CStringList;
using core::CStrings;
using core::CValueFormat;
using core::CVariableType;
using core::MatchIndex;
using core::NameObjectToString;
using core::StringToArrayValue;
using core::StringToCompare;
using core::StringToNameObject;
using core::StrToInt;
using core::StrToInt64;
using core::Trim;
using core::TrimRight;
using core::TryStrToInt;

namespace {

// Returns the first match. The -1 for no match is passed on by callers as "nothing selected".
int IndexIC(const std::vector<std::string>& list, const std::string& text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (CStrings::SameIC(list[i], text)) return int(i);
  return -1;
}

bool IsInteger(const std::string& text) {
  std::int32_t v = 0;
  return TryStrToInt(text, v);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string Trim(std::string s) {
  s = TrimRight(std::move(s));
  // A text of blanks only is already empty here, so the search finds nothing and the result is
  // empty.
  const std::size_t p = s.find_first_not_of(" \t");
  return p == std::string::npos ? std::string() : s.substr(p);
}

// The resource line of a type and a resource name, as the resource list shows it.
std::string QualifiedName(const std::string& type, const std::string& resource) {
  return NameObjectToString(type, AddQuotesIfNeed(resource, '.', '[', ']'));
}

}  // namespace

std::string BoolToText(bool value) { return value ? "true" : "false"; }

// The names are collected once and do not follow later changes, while ResourceInfo asks the
// processor at each call. The processor must therefore outlive the returned object.
CDialogProcessor MakeDialogProcessor(CProcessor* processor, std::uint32_t resourceMask, std::uint32_t resourceExclude) {
  CDialogProcessor d;
  d.Processor = processor;
  // Without a processor the lists stay empty and ResourceInfo stays unset, which SelectResource
  // checks before calling it.
  if (!processor) return d;
  d.Name = processor->GetName();
  CStringList resources;
  processor->GetResourcesList(resourceMask, resourceExclude, resources);
  d.Resources = resources.ToVector();
  if (auto* companion = dynamic_cast<CProcessorCompanion*>(processor->GetCompanion())) {
    // The project's source list (with the loaded program's other files), so that a
    // breakpoint can be set in a file before it was ever built.
    CStringList sources;
    if (companion->Project)
      companion->Project->MakeSourceList(sources);
    else
      companion->Loader.MakeSourceList(sources);
    d.Sources = sources.ToVector();
    // Variable names come from the area of the current line, so with no current line the list
    // stays empty.
    if (const dbg::CLineInfo* line = companion->Tracer.GetCurrentLineInfo()) {
      CStringList names;
      companion->Loader.GetValueList(line->Area, names);
      d.Variables = names.ToVector();
    }
  }
  d.ResourceInfo = [processor](const std::string& qualified, unsigned& base, unsigned& count, unsigned& width) {
    const dev::CResourceData* r = processor->GetResource(qualified);
    if (!r) return false;
    base = r->BaseIndex;
    count = r->Count;
    width = r->Width;
    return true;
  };
  return d;
}

// ---------------------------------------------------------------- breakpoint list

void CBreaksListModel::Open(const std::vector<CLineBreakEdit>& rows, bool all) {
  Rows = rows;
  // Changed marks edits made since Open, so flags that arrive with the rows are dropped.
  for (CLineBreakEdit& r : Rows) r.Changed = false;
  All = all;
  DefaultFile.clear();
  DefaultLine = 0;
  // The place is taken from the caller's first row before sorting. AddStart falls back on it when
  // no row is selected, for instance after the last one was deleted.
  if (!all && !rows.empty()) {
    DefaultFile = rows.front().File;
    DefaultLine = rows.front().Line;
  }
  Sort();
  // Sort carries along a selection left from an earlier Open, so the first row can be chosen only
  // after it.
  Selected = Rows.empty() ? -1 : 0;
  GoTo = -1;
}

// k counts the columns after the file name, so list column 1 is k 0, the line. Less relies on this
// shift of one.
std::string CBreaksListModel::SubItem(const CLineBreakEdit& row, int k) {
  switch (k) {
    case 0: return std::to_string(row.Line);
    case 1: return row.Condition;
    case 2: return std::to_string(row.PassCount);
    case 3: return BreakActionToString(row.Action);
    case 4: return BreakStateToString(row.State);
    case 5: return row.ActionText;
    case 6: return BoolToText(row.Saved);
    case 7: return BoolToText(row.Changed);
    default: return {};
  }
}

// Rows are grouped by file first, always ascending. The sign of SortColumn reverses the order only
// within one file.
bool CBreaksListModel::Less(const CLineBreakEdit& a, const CLineBreakEdit& b) const {
  const int files = CStrings::CompareIC(a.File, b.File);
  if (files != 0) return files < 0;
  const int column = std::abs(SortColumn);
  int order = 0;
  // Lines compare as numbers, so 9 comes before 10. The other columns compare by the text SubItem
  // returns.
  if (column <= 1) {
    order = a.Line < b.Line ? -1 : a.Line > b.Line ? 1 : 0;
  } else {
    order = SubItem(a, column - 1).compare(SubItem(b, column - 1));
  }
  return SortColumn < 0 ? order > 0 : order < 0;
}

void CBreaksListModel::Sort() {
  // The selected row is followed by its address, because two rows may hold equal values. The
  // address stays valid since Rows is not touched until the sorted copy replaces it.
  const CLineBreakEdit* selected =
      Selected >= 0 && Selected < int(Rows.size()) ? &Rows[std::size_t(Selected)] : nullptr;
  std::vector<std::size_t> order(Rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indexes leaves the rows in place for that address test, and the stable sort keeps rows
  // that compare equal in their previous order.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return Less(Rows[a], Rows[b]); });
  std::vector<CLineBreakEdit> sorted;
  sorted.reserve(Rows.size());
  int newSelected = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (selected && &Rows[order[i]] == selected) newSelected = int(i);
    sorted.push_back(Rows[order[i]]);
  }
  Rows = std::move(sorted);
  Selected = newSelected;
}

void CBreaksListModel::ClickColumn(int column) {
  // Column 0, the file, cannot be chosen, since files always sort first and 0 has no sign to carry
  // a direction.
  if (column <= 0 || column >= ColumnCount) return;
  // A repeated click reverses the direction and a new column starts ascending: with SortColumn 2,
  // clicking 2 gives -2, clicking 2 again gives 2, and clicking 3 gives 3.
  SortColumn = std::abs(SortColumn) == column ? -SortColumn : column;
  Sort();
}

// Picks the values a new breakpoint starts from: the selected row, or else the place remembered by
// Open. Returns false and leaves start alone when there is neither.
bool CBreaksListModel::AddStart(CLineBreakEdit& start) const {
  if (Selected >= 0 && Selected < int(Rows.size())) {
    start = Rows[std::size_t(Selected)];
    return true;
  }
  if (DefaultLine != 0) {
    start = CLineBreakEdit{};
    start.File = DefaultFile;
    start.Line = DefaultLine;
    start.PassCount = 0;
    start.Action = baStop;
    start.State = bsNone;  // the editor keeps its state buttons
    return true;
  }
  return false;
}

// The new row is selected before sorting, so that Sort tracks it and Selected ends up as its final
// index, which is returned.
int CBreaksListModel::Place(const CLineBreakEdit& row) {
  Rows.push_back(row);
  Selected = int(Rows.size()) - 1;
  Sort();
  return Selected;
}

int CBreaksListModel::Add(CLineBreakEdit row) {
  row.Saved = row.Changed = true;
  return Place(row);
}

// The old row is removed and the new one is placed by the sort order, so the returned index may
// differ from the one passed in. An index out of range changes nothing and gives -1.
int CBreaksListModel::Replace(int index, CLineBreakEdit row) {
  if (index < 0 || index >= int(Rows.size())) return -1;
  row.Saved = row.Changed = true;
  Rows.erase(Rows.begin() + index);
  return Place(row);
}

void CBreaksListModel::Delete() {
  if (Selected < 0 || Selected >= int(Rows.size())) return;
  Rows.erase(Rows.begin() + Selected);
  // The index normally stays and so points at the following row. After deleting the last row it
  // steps back by one, which gives -1 once the list is empty.
  if (Selected >= int(Rows.size())) Selected = int(Rows.size()) - 1;
}

void CBreaksListModel::DeleteAll() {
  Rows.clear();
  Selected = -1;
}

// Rows already in the wanted state are passed over, so their Saved and Changed flags stay as they
// were.
void CBreaksListModel::SetAllStates(int state) {
  for (CLineBreakEdit& r : Rows)
    if (r.State != state) {
      r.State = state;
      r.Saved = r.Changed = true;
    }
}

bool CBreaksListModel::ChooseGoTo() {
  if (Selected < 0 || Selected >= int(Rows.size())) return false;
  GoTo = Selected;
  return true;
}

// ---------------------------------------------------------------- breakpoint editor

void CBreakEditModel::Open(const std::vector<std::string>& sources, const std::string& file, int line,
                           const std::string& condition, int passCount, CBreakAction action,
                           const std::string& actionText, CBreakState state, bool fileEditable) {
  Files = sources;
  // A file missing from the source list is added, so that the search below finds it and the dialog
  // can show it.
  if (!file.empty() && IndexIC(Files, file) < 0) Files.push_back(file);
  FileIndex = -1;
  FileEditable = fileEditable;
  // An empty file name means a new breakpoint: the other arguments, apart from fileEditable, are
  // ignored and the fields get defaults.
  if (file.empty()) {
    FileIndex = Files.empty() ? -1 : 0;
    LineText = "1";
    Condition.clear();
    PassCountText = "0";
    ActionIndex = 0;
    ActionValue.clear();
    ActionValueEnabled = false;
    State = bsActive;
    StateButtonsEnabled = true;
    return;
  }
  FileIndex = IndexIC(Files, file);
  LineText = std::to_string(line);
  Condition = condition;
  PassCountText = std::to_string(passCount);
  // Actions count from 1 and the list from 0. Clamping first means that action 0 selects entry 0
  // instead of -1.
  ActionIndex = std::clamp(int(action), 1, int(ActionCount)) - 1;
  ActionValueEnabled = ActionTakesValue();
  ActionValue = ActionValueEnabled ? actionText : std::string();
  // Any other state, such as the bsNone set by AddStart, leaves State and the buttons as they were
  // before Open.
  if (state == bsActive || state == bsDisabled) {
    State = state;
    StateButtonsEnabled = true;
  } else if (state == bsInvalid) {
    State = bsInvalid;
    StateButtonsEnabled = false;
  }
}

// The value belongs to the previous action, so it is cleared even when the same action is chosen
// again. The result tells the caller whether the new action needs a value.
bool CBreakEditModel::ChooseAction(int index) {
  ActionIndex = std::clamp(index, 0, int(ActionCount) - 1);
  ActionValue.clear();
  ActionValueEnabled = ActionTakesValue();
  return ActionValueEnabled;
}

bool CBreakEditModel::CanAccept() const {
  if (FileIndex < 0 || FileIndex >= int(Files.size()) || LineText.empty()) return false;
  if (ActionTakesValue() && ActionValue.empty()) return false;
  // Texts that are not numbers keep the dialog open rather than fail after it closed.
  return IsInteger(LineText) && IsInteger(PassCountText);
}

void CBreakEditModel::Result(std::string& file, int& line, std::string& condition, int& passCount, CBreakAction& action,
                             std::string& actionText, CBreakState& state) const {
  file = Files[std::size_t(FileIndex)];
  line = StrToInt(LineText);
  condition = Condition;
  passCount = StrToInt(PassCountText);
  action = ActionIndex + 1;
  actionText = ActionValue;
  // A state other than active or disabled is returned as bsInvalid.
  state = State == bsActive ? bsActive : State == bsDisabled ? bsDisabled : bsInvalid;
}

// ---------------------------------------------------------------- shared page logic

void CObjectPages::Bind(const CDialogProcessor& processor) {
  // Only the address is kept, so the caller's CDialogProcessor must live as long as the model uses
  // it.
  Processor = &processor;
  Processors = {processor.Name};
  Variables = processor.Variables;
  ProcessorIndex = -1;
  Resources.clear();
  ResourceIndex = -1;
}

// An index out of range deselects the processor and empties the resource list. Otherwise the first
// resource is selected, which also overwrites the range fields.
void CObjectPages::SelectProcessor(int index) {
  ProcessorIndex = index >= 0 && index < int(Processors.size()) ? index : -1;
  if (ProcessorIndex >= 0 && Processor)
    Resources = Processor->Resources;
  else
    Resources.clear();
  SelectResource(Resources.empty() ? -1 : 0);
}

void CObjectPages::SelectResource(int index) {
  ResourceIndex = index >= 0 && index < int(Resources.size()) ? index : -1;
  unsigned base = 0, count = 0, width = 0;
  // If the resource cannot be looked up, the range fields keep their earlier texts.
  if (ResourceIndex < 0 || !Processor || !Processor->ResourceInfo ||
      !Processor->ResourceInfo(Resources[std::size_t(ResourceIndex)], base, count, width))
    return;
  From = std::to_string(base);
  // The bounds are inclusive: base 16 with count 32 gives 16 to 47, and width 8 gives bits 0 to 7.
  // The tests for zero keep the unsigned subtraction from wrapping, so an empty resource gives To
  // equal to From.
  To = std::to_string(base + (count ? count - 1 : 0));
  FromBit = "0";
  ToBit = std::to_string(width ? width - 1 : 0);
}

void CObjectPages::SelectVariable(int index) {
  VariableIndex = index >= 0 && index < int(Variables.size()) ? index : -1;
  Name = VariableIndex >= 0 ? Variables[std::size_t(VariableIndex)] : std::string();
}

// Name keeps the text exactly as typed and only the list selection follows the match.
// SelectVariable would replace the text with the list entry.
void CObjectPages::TypeName(const std::string& text) {
  Name = text;
  CStringList list;
  list.AddStrings(Variables);
  const int best = MatchIndex(list, text);
  if (best != VariableIndex) VariableIndex = best;
}

void CObjectPages::SelectProcessorByName(const std::string& name) { SelectProcessor(IndexIC(Processors, name)); }

// Moves only the selection and, unlike SelectResource, leaves the range fields alone. The name
// must be looked up after the processor is selected, since that fills Resources.
void CObjectPages::SelectResourceByName(const std::string& qualified) { ResourceIndex = IndexIC(Resources, qualified); }

bool CObjectPages::PageComplete() const {
  if (Page == PageFile) return !Name.empty();
  return ProcessorIndex >= 0 && ResourceIndex >= 0 && IsInteger(From) && IsInteger(FromBit) && IsInteger(To) &&
         IsInteger(ToBit);
}

// ---------------------------------------------------------------- condition builder

void CConditionModel::Open(const CDialogProcessor& processor, const std::string& condition) {
  Bind(processor);
  // SelectResource may return without filling the ranges, so they need valid numbers beforehand.
  From = FromBit = To = ToBit = "0";
  Value = "0";
  Compare = int(CCompareType::ctEqual);
  Signed = false;
  if (condition.empty()) {
    Page = PageFile;
    SelectVariable(Variables.empty() ? -1 : 0);
    return;
  }
  std::int64_t value = 0;
  CCompareType compare = CCompareType::ctNone;
  // A leading '$' marks a condition on a processor resource, and other texts are conditions on a
  // variable.
  if (condition[0] == '$') {
    Page = PageManual;
    std::string processorName, resource, type;
    int from = 0, fromBit = 0, to = 0, toBit = 0;
    CVariableType vt = CVariableType::vtUnsigned;
    try {
      compare = StringToCondition(condition, processorName, resource, type, from, fromBit, to, toBit, vt, value,
                                  processor.Processor);
    } catch (const std::exception&) {
      // A text that cannot be parsed is treated as no comparison, so Compare and Value keep the
      // defaults set above.
      compare = CCompareType::ctNone;
    }
    // This must come before the resource and the ranges are set, because it selects the first
    // resource and writes that resource's full range into the same fields.
    SelectProcessorByName(processorName);
    if (compare != CCompareType::ctNone) {
      SelectResourceByName(QualifiedName(type, resource));
      From = std::to_string(from);
      FromBit = std::to_string(fromBit);
      To = std::to_string(to);
      ToBit = std::to_string(toBit);
      Signed = vt == CVariableType::vtSigned;
    }
  } else {
    Page = PageFile;
    std::string name;
    int number = 0;
    compare = StringToCompare(condition, name, number);
    value = number;
    // The variable may be unknown here, which gives -1. Name still keeps it, and PageComplete asks
    // only for a name on this page.
    VariableIndex = IndexIC(Variables, name);
    Name = name;
  }
  if (compare != CCompareType::ctNone) {
    Compare = int(compare);
    Value = std::to_string(value);
  }
}

bool CConditionModel::CanAccept() const {
  if (!PageComplete()) return false;
  try {
    StrToInt64(Value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string CConditionModel::Result() const {
  const CCompareType compare =
      CCompareType(std::clamp(Compare, int(CCompareType::ctEqual), int(CCompareType::ctGreater)));
  const std::int64_t value = StrToInt64(Value);
  if (Page == PageFile) return CompareToString(Name, compare, int(value));
  std::string resource;
  // A list entry joins type and resource name, as QualifiedName does, so it is split again for
  // ConditionToString.
  const std::string type = StringToNameObject(Resources[std::size_t(ResourceIndex)], resource, true);
  return ConditionToString(Processors[std::size_t(ProcessorIndex)], resource, type, StrToInt(From), StrToInt(FromBit),
                           StrToInt(To), StrToInt(ToBit), Signed ? CVariableType::vtSigned : CVariableType::vtUnsigned,
                           compare, value, Processor ? Processor->Processor : nullptr);
}

// ---------------------------------------------------------------- value entry

void CValueEntryModel::Open(const CDialogProcessor& processor, const std::string& text) {
  Bind(processor);
  // Prepares the manual page even when a variable is shown. The branches below then overwrite the
  // ranges where they have their own.
  SelectProcessor(0);
  if (text.empty()) {
    Page = PageFile;
    SelectVariable(Variables.empty() ? -1 : 0);
    From = FromBit = To = ToBit = "0";
    Value = "0";
    // FormatIndex counts from 0 and is one less than the format's value. Result adds the 1 back.
    FormatIndex = int(CValueFormat::vfHex) - 1;
    return;
  }
  if (text[0] == '$') {
    Page = PageManual;
    std::string processorName, resource, type;
    int from = 0, fromBit = 0, to = 0, toBit = 0, size = 1;
    CValueFormat format = CValueFormat::vfUnknown;
    try {
      Value = StringToArrayValue(text, processor.Processor, processorName, resource, type, from, fromBit, to, toBit,
                                 size, format);
    } catch (const std::exception&) {
      return;  // a text that is not one of ours: the fields stay as they were filled
    }
    SelectProcessorByName(processorName);
    // As in the condition builder, the order is processor, resource, ranges, since each processor
    // selection resets the other two.
    SelectResourceByName(QualifiedName(type, resource));
    From = std::to_string(from);
    FromBit = std::to_string(fromBit);
    To = std::to_string(to);
    ToBit = std::to_string(toBit);
    // A text without a known format leaves the earlier choice in place.
    if (format != CValueFormat::vfUnknown) FormatIndex = int(format) - 1;
    ElementSize = std::to_string(size);
    return;
  }
  Page = PageFile;
  std::string name, count;
  CValueFormat format = CValueFormat::vfUnknown;
  Value = core::StringToArrayValue(text, name, count, format);
  VariableIndex = IndexIC(Variables, name);
  Name = name;
  if (format != CValueFormat::vfUnknown) FormatIndex = int(format) - 1;
  if (!count.empty()) ElementSize = count;
}

bool CValueEntryModel::CanAccept() const {
  if (TrimRight(Value).empty() || !PageComplete()) return false;
  std::int32_t size = 0;
  // The element size may have blanks around it, and Result trims it in the same way before
  // converting it.
  return TryStrToInt(Trim(ElementSize), size) && size >= 1 && size <= 32767;
}

std::string CValueEntryModel::Result() const {
  const CValueFormat format =
      CValueFormat(std::clamp(FormatIndex + 1, int(CValueFormat::vfBin), int(CValueFormat::vfFlt)));
  const std::string size = Trim(ElementSize);
  // Trailing blanks must go before padding, because PadArrayValue works out the missing digits
  // from the text's length.
  const std::string value = PadArrayValue(TrimRight(Value), format, StrToInt(size));
  if (Page == PageFile) return core::ArrayValueToString(Name, value, size, format);
  std::string resource;
  const std::string type = StringToNameObject(Resources[std::size_t(ResourceIndex)], resource, true);
  return ArrayValueToString(Processors[std::size_t(ProcessorIndex)], resource, type, From, FromBit, To, ToBit, value,
                            size, format, Processor ? Processor->Processor : nullptr);
}

// Fills up the last element with zeros on the right, for binary and hex only. Elements before it
// are taken to be complete and separated by one character each.
std::string PadArrayValue(const std::string& value, CValueFormat format, int elementSize) {
  if ((format != CValueFormat::vfBin && format != CValueFormat::vfHex) || elementSize <= 0) return value;
  const std::size_t digits = std::size_t(elementSize) * (format == CValueFormat::vfBin ? 8 : 2);
  // Each element takes its digits plus one separator, so the remainder is the length of the last
  // one. For hex with size 2, digits is 4: "1234 56" has 7 characters, 7 % 5 is 2, and two zeros
  // make "1234 5600".
  const std::size_t c = value.size() % (digits + 1);
  if (c == digits) return value;
  return value + std::string(digits - c, '0');
}

bool ValueKeyAccepted(CValueFormat format, char key, bool caretAtStart) {
  if (key == '\r' || key == '\n' || key == '\b') return true;
  const bool digit = key >= '0' && key <= '9';
  switch (format) {
    case CValueFormat::vfBin: return key == '0' || key == '1';
    case CValueFormat::vfDec: return digit;
    // A sign is accepted only with the caret at the start of the text.
    case CValueFormat::vfSgn: return digit || ((key == '+' || key == '-') && caretAtStart);
    case CValueFormat::vfHex: return digit || (key >= 'a' && key <= 'f') || (key >= 'A' && key <= 'F');
    // Formats without a case of their own, vfFlt among them, take any key here.
    default: return true;
  }
}

// ---------------------------------------------------------------- debugger options

CDebugOptionsValues ShownDebugOptions(const CDebugOptionsValues& values) {
  using R = CDebugOptionsRanges;
  CDebugOptionsValues v = values;
  // The value is cut to a signed 16-bit number before the limits apply, so 65541 counts as 5 and
  // 40000 as -25536.
  v.AnimateDelay = std::clamp(int(std::int16_t(values.AnimateDelay)), R::DelayMin, R::DelayMax);
  v.AnimatePass = std::clamp(int(std::int16_t(values.AnimatePass)), R::PassMin, R::PassMax);
  v.MainPriority = std::clamp(values.MainPriority, R::PriorityMin, R::PriorityMax);
  v.ExecutePriority = std::clamp(values.ExecutePriority, R::PriorityMin, R::PriorityMax);
  // Both options depend on a tracer, so without one they are shown as off whatever was stored. The
  // caller's values stay unchanged, since v is a copy.
  if (!v.HasTracer) v.SkipStartUp = v.TraceIntoLib = false;
  return v;
}
