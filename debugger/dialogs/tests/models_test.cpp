// The dialogs' text logic without a window: the breakpoint list's order and bulk changes,
// the editor's checks, conditions and array values built and read back, bin/hex padding,
// the keys of the value field, the options' ranges and the debugger's stored options.
#include <gtest/gtest.h>

#include "core/stringlist.h"
#include "debugger/breaks.h"
#include "debugger/debugger.h"
#include "debugger/dialogs/dialogmodels.h"

using core::ArrayValueToString;
using core::BreakActionToString;
using core::BreakStateToString;
using core::CBreakAction;
using core::CBreakState;
using core::CCompareType;
using core::CValueFormat;
using core::StringToArrayValue;

namespace {

// Saved is cleared here so that tests can see which rows the model marks as touched.
CLineBreakEdit Row(const std::string& file, int line, const std::string& condition = "", int state = bsActive) {
  CLineBreakEdit r;
  r.File = file;
  r.Line = line;
  r.Condition = condition;
  r.State = state;
  r.Saved = false;
  return r;
}

// Gives the rows as "file:line" in their present order. The file keeps its own spelling, so
// "A.asm" and "a.asm" can still be told apart in the expected lists.
std::vector<std::string> Order(const CBreaksListModel& m) {
  std::vector<std::string> out;
  for (const CLineBreakEdit& r : m.Rows) out.push_back(r.File + ":" + std::to_string(r.Line));
  return out;
}

// A processor with three variables and three resources of known ranges; no host behind it.
CDialogProcessor FakeProcessor() {
  CDialogProcessor p;
  p.Name = "cpu";
  p.Sources = {"main.asm", "delay.asm"};
  // "count" is the start of "counter" on purpose: the tests of typed names need two variables that
  // share a prefix.
  p.Variables = {"count", "counter", "flag"};
  // The last name has a dot of its own, so it is bracketed to keep that dot apart from the one
  // after the type.
  p.Resources = {"Register.R7", "Memory.Data", "Bit.[C.Y]"};
  // Unlike a real host this answers from fixed numbers, and it returns false for a name it does
  // not know, leaving the outputs unset.
  p.ResourceInfo = [](const std::string& q, unsigned& base, unsigned& count, unsigned& width) {
    // clang-format off
    if (q == "Register.R7") base = 0, count = 1, width = 8;
    else if (q == "Memory.Data") base = 0x20, count = 96, width = 8;
    else if (q == "Bit.[C.Y]") base = 0, count = 1, width = 1;
    else return false;
    // clang-format on
    return true;
  };
  return p;
}

TEST(BreaksList, SortsByFileWithoutCaseThenByTheSortColumnAndAClickReverses) {
  CBreaksListModel m;
  m.Open({Row("b.asm", 7, "x == 1"), Row("A.asm", 30, "y == 2"), Row("b.asm", 3, "a == 5"), Row("a.asm", 12, "")},
         true);
  // "A.asm" and "a.asm" are one file: their rows order by line.
  EXPECT_EQ(Order(m), (std::vector<std::string>{"a.asm:12", "A.asm:30", "b.asm:3", "b.asm:7"}));
  m.ClickColumn(1);  // line again: down
  // The sign of SortColumn carries the direction: 1 is line upwards, -1 line downwards. Going down
  // turns round only the rows inside a file; the files themselves stay in rising order, so a.asm
  // remains before b.asm.
  EXPECT_EQ(m.SortColumn, -1);
  EXPECT_EQ(Order(m), (std::vector<std::string>{"A.asm:30", "a.asm:12", "b.asm:7", "b.asm:3"}));
  m.ClickColumn(1);
  EXPECT_EQ(m.SortColumn, 1);
  EXPECT_EQ(Order(m), (std::vector<std::string>{"a.asm:12", "A.asm:30", "b.asm:3", "b.asm:7"}));
  m.ClickColumn(2);  // condition as text, files still first
  EXPECT_EQ(m.SortColumn, 2);
  EXPECT_EQ(Order(m), (std::vector<std::string>{"a.asm:12", "A.asm:30", "b.asm:3", "b.asm:7"}));
  m.ClickColumn(2);
  EXPECT_EQ(Order(m), (std::vector<std::string>{"A.asm:30", "a.asm:12", "b.asm:7", "b.asm:3"}));
  m.ClickColumn(0);  // the file column does not sort
  // A click on the file column leaves the earlier choice, condition downwards, in force.
  EXPECT_EQ(m.SortColumn, -2);
}

// SubItem counts from the column after the file, so its 0 is the line, while Cell counts from the
// file itself. The last two texts are the flags Saved and Changed, of which only Saved is set
// here.
TEST(BreaksList, SubItemsAreTheTextsTheListShows) {
  CLineBreakEdit r = Row("f.asm", 42, "R7 == 3", bsDisabled);
  r.PassCount = 5;
  r.Action = baSet;
  r.ActionText = "R7 dec: 9";
  r.Saved = true;
  const std::vector<std::string> expected = {
      "42", "R7 == 3", "5", BreakActionToString(baSet), BreakStateToString(bsDisabled), "R7 dec: 9", "true", "false"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(CBreaksListModel::SubItem(r, k), expected[std::size_t(k)]) << k;
  EXPECT_EQ(CBreaksListModel::Cell(r, 0), "f.asm");
}

TEST(BreaksList, DisableAllChangesOnlyRowsNotDisabledAndMarksThem) {
  CBreaksListModel m;
  // One row for each state. The second is disabled already, so it must come out unmarked; the
  // invalid one is changed and marked like the active one.
  m.Open({Row("a.asm", 1), Row("a.asm", 2, "", bsDisabled), Row("a.asm", 3, "", bsInvalid)}, true);
  m.DisableAll();
  ASSERT_EQ(m.Rows.size(), 3u);
  for (const CLineBreakEdit& r : m.Rows) EXPECT_EQ(r.State, bsDisabled);
  EXPECT_TRUE(m.Rows[0].Saved && m.Rows[0].Changed);
  EXPECT_FALSE(m.Rows[1].Saved || m.Rows[1].Changed);
  EXPECT_TRUE(m.Rows[2].Saved && m.Rows[2].Changed);
  m.Rows[1].Changed = false;
  m.ActivateAll();
  // All three rows are disabled by this point, the once invalid one too, so each of them is
  // activated.
  for (const CLineBreakEdit& r : m.Rows) EXPECT_EQ(r.State, bsActive);
}

TEST(BreaksList, OneLineListTakesItsLineForNewRowsAndDeleteFocusesTheNext) {
  CBreaksListModel m;
  m.Open({Row("main.asm", 9, "R7 == 1"), Row("main.asm", 9, "R7 == 2")}, false);
  EXPECT_FALSE(m.All);
  // Opening a list that has rows selects the first one, and that selection is what AddStart copies
  // from just below.
  EXPECT_EQ(m.Selected, 0);
  CLineBreakEdit start;
  ASSERT_TRUE(m.AddStart(start));
  EXPECT_EQ(start.Condition, "R7 == 1");  // the selected row's values
  // With no selection the one-line list falls back to its own file and line and to defaults for
  // the rest: a stop action, no passes and no condition.
  m.Selected = -1;
  ASSERT_TRUE(m.AddStart(start));
  EXPECT_EQ(start.File, "main.asm");
  EXPECT_EQ(start.Line, 9);
  EXPECT_EQ(start.PassCount, 0);
  EXPECT_EQ(start.Action, baStop);
  EXPECT_TRUE(start.Condition.empty());

  // Add sorts the new row in and returns the index where it landed, so the row is looked up by
  // that index and not at the end. It is marked as touched although Row cleared Saved.
  const int at = m.Add(Row("main.asm", 9, "R7 == 0"));
  EXPECT_EQ(m.Rows[std::size_t(at)].Condition, "R7 == 0");
  EXPECT_TRUE(m.Rows[std::size_t(at)].Saved && m.Rows[std::size_t(at)].Changed);
  // Of three rows the one at index 1 is deleted: the next row moves up into index 1 and stays
  // selected. Deleting again at index 1 removes the last row, so the selection steps back to 0.
  m.Selected = 1;
  m.Delete();
  EXPECT_EQ(m.Selected, 1);
  m.Selected = 1;
  m.Delete();
  EXPECT_EQ(m.Selected, 0);  // the last row went: the one before it
  // The comma first clears the selection and then asks: without a chosen row there is nowhere to
  // go to.
  EXPECT_FALSE((m.Selected = -1, m.ChooseGoTo()));

  CBreaksListModel all;
  all.Open({}, true);
  // A list of all lines has no default file and line, so with nothing selected there is nothing to
  // start a new row from and AddStart returns false.
  EXPECT_FALSE(all.AddStart(start));  // nothing selected, no default line
}

// Only set and check need a value; stop and error are accepted with an empty one. The line and the
// pass count must be numbers as a whole, so "1x" is refused although it starts with a digit.
TEST(BreakEditor, OkNeedsAFileALineAndAValueForSetAndCheck) {
  struct {
    const char* Name;
    int Action;
    const char* Value;
    const char* Line;
    const char* Pass;
    bool Accepted;
  } cases[] = {
      {"stop", baStop, "", "12", "0", true},
      {"set without a value", baSet, "", "12", "0", false},
      {"set with a value", baSet, "R7 dec: 5", "12", "0", true},
      {"check without a condition", baVerify, "", "12", "0", false},
      {"error", baError, "", "12", "0", true},
      {"empty line", baStop, "", "", "0", false},
      {"line not a number", baStop, "", "1x", "0", false},
      {"pass count not a number", baStop, "", "12", "?", false},
  };
  for (const auto& c : cases) {
    CBreakEditModel m;
    m.Open({"main.asm"}, "main.asm", 12, "", 0, baStop, "", bsActive, true);
    // The action is chosen before the value is filled in, because choosing one clears the value.
    // In the other order "set with a value" would be refused.
    m.ChooseAction(c.Action - 1);
    m.ActionValue = c.Value;
    m.LineText = c.Line;
    m.PassCountText = c.Pass;
    EXPECT_EQ(m.CanAccept(), c.Accepted) << c.Name;
  }
}

TEST(BreakEditor, OpensFromTheItemOrFromNothing) {
  CBreakEditModel m;
  m.Open({"main.asm", "delay.asm"}, "", 0, "", 0, 0, "", 0, true);
  EXPECT_EQ(m.FileIndex, 0);
  EXPECT_EQ(m.LineText, "1");
  EXPECT_EQ(m.PassCountText, "0");
  EXPECT_EQ(m.ActionIndex, 0);
  EXPECT_FALSE(m.ActionValueEnabled);
  EXPECT_EQ(m.State, bsActive);

  // A file outside the project is added (once, whatever its case); a stop action shows no value.
  m.Open({"main.asm"}, "other.asm", 7, "R7 == 1", 3, baStop, "leftover", bsDisabled, false);
  EXPECT_EQ(m.Files, (std::vector<std::string>{"main.asm", "other.asm"}));
  EXPECT_EQ(m.FileIndex, 1);
  EXPECT_TRUE(m.ActionValue.empty());
  EXPECT_EQ(m.State, bsDisabled);
  EXPECT_FALSE(m.FileEditable);
  // The same model is opened again, and the file added last time must be gone. "MAIN.asm" matches
  // "main.asm" without regard to case, so no second entry appears.
  m.Open({"main.asm"}, "MAIN.asm", 7, "", 0, baSet, "R7 dec: 1", bsInvalid, true);
  EXPECT_EQ(m.Files.size(), 1u);
  EXPECT_EQ(m.ActionValue, "R7 dec: 1");
  EXPECT_TRUE(m.ActionValueEnabled);
  EXPECT_EQ(m.State, bsInvalid);
  // An invalid state can be neither switched on nor off here; it is kept and goes out again
  // unchanged in the result.
  EXPECT_FALSE(m.StateButtonsEnabled);
  // Choosing an action clears the value; set and check open their editor at once.
  EXPECT_FALSE(m.ChooseAction(baUpdate - 1));
  EXPECT_TRUE(m.ActionValue.empty());
  EXPECT_TRUE(m.ChooseAction(baVerify - 1));

  std::string file, condition, text;
  int line = 0, pass = 0;
  CBreakAction action = 0;
  CBreakState state = 0;
  m.ActionValue = "R7 == 2";
  ASSERT_TRUE(m.CanAccept());
  m.Result(file, line, condition, pass, action, text, state);
  // The result carries the project's spelling of the file, not the "MAIN.asm" the model was opened
  // with.
  EXPECT_EQ(file, "main.asm");
  EXPECT_EQ(line, 7);
  EXPECT_EQ(action, baVerify);
  EXPECT_EQ(text, "R7 == 2");
  EXPECT_EQ(state, bsInvalid);
}

TEST(ConditionBuilder, OpensEachFormOfConditionOnItsPage) {
  const CDialogProcessor p = FakeProcessor();
  CConditionModel m;
  // An empty text gives a condition that is already complete, "count" compared for equality with
  // 0, so the builder has something to show.
  m.Open(p, "");
  EXPECT_EQ(m.Page, CObjectPages::PageFile);
  EXPECT_EQ(m.Name, "count");
  EXPECT_EQ(m.Value, "0");
  EXPECT_EQ(m.Compare, int(CCompareType::ctEqual));
  EXPECT_FALSE(m.Signed);

  // A text without a leading "$" is read as variable, comparison and value. Building it again at
  // once must give the same text.
  m.Open(p, "flag >= 5");
  EXPECT_EQ(m.Page, CObjectPages::PageFile);
  EXPECT_EQ(m.VariableIndex, 2);
  EXPECT_EQ(m.Compare, int(CCompareType::ctGreaterEqual));
  EXPECT_EQ(m.Value, "5");
  EXPECT_EQ(m.Result(), "flag >= 5");

  // Typing selects the variable sharing the longest prefix.
  m.TypeName("coun");
  EXPECT_EQ(m.VariableIndex, 0);
  m.TypeName("countx");
  EXPECT_EQ(m.VariableIndex, 0);
  m.TypeName("counte");
  EXPECT_EQ(m.VariableIndex, 1);
  // Typing moves only the selection; the name itself stays as typed.
  EXPECT_EQ(m.Name, "counte");
}

// The cases cover a whole element, a signed range of four elements (32 to 35), bits 2 to 5 of the
// single element 40, and a resource whose name needs brackets. Each is built by one model and read
// by another.
TEST(ConditionBuilder, AResourceConditionOpensAgainAsItWasBuilt) {
  const CDialogProcessor p = FakeProcessor();
  struct {
    int Resource;
    const char *From, *FromBit, *To, *ToBit;
    bool Signed;
    CCompareType Compare;
    const char* Value;
  } cases[] = {
      {0, "0", "0", "0", "7", false, CCompareType::ctEqual, "3"},
      {1, "32", "0", "35", "7", true, CCompareType::ctLess, "-2"},
      {1, "40", "2", "40", "5", false, CCompareType::ctGreater, "17"},
      {2, "0", "0", "0", "0", false, CCompareType::ctNotEqual, "1"},
  };
  for (const auto& c : cases) {
    CConditionModel m;
    m.Open(p, "");
    // The order matters: selecting a resource writes its whole range into the four range fields,
    // so the case's own limits are set after it.
    m.Page = CObjectPages::PageManual;
    m.SelectProcessor(0);
    m.SelectResource(c.Resource);
    m.From = c.From, m.FromBit = c.FromBit, m.To = c.To, m.ToBit = c.ToBit;
    m.Signed = c.Signed;
    m.Compare = int(c.Compare);
    m.Value = c.Value;
    ASSERT_TRUE(m.CanAccept());
    const std::string text = m.Result();
    ASSERT_EQ(text[0], '$') << text;

    // A fresh model gets nothing but the text, so every field that matches below must have been
    // carried by the text itself.
    CConditionModel again;
    again.Open(p, text);
    EXPECT_EQ(again.Page, CObjectPages::PageManual) << text;
    EXPECT_EQ(again.ProcessorIndex, 0) << text;
    EXPECT_EQ(again.ResourceIndex, c.Resource) << text;
    EXPECT_EQ(again.From, c.From) << text;
    EXPECT_EQ(again.FromBit, c.FromBit) << text;
    EXPECT_EQ(again.To, c.To) << text;
    EXPECT_EQ(again.ToBit, c.ToBit) << text;
    EXPECT_EQ(again.Signed, c.Signed) << text;
    EXPECT_EQ(again.Compare, int(c.Compare)) << text;
    EXPECT_EQ(again.Value, c.Value) << text;
    EXPECT_EQ(again.Result(), text);
  }
}

TEST(ConditionBuilder, SelectingAResourceTakesItsWholeRangeAndOkNeedsAChoice) {
  const CDialogProcessor p = FakeProcessor();
  CConditionModel m;
  m.Open(p, "");
  m.Page = CObjectPages::PageManual;
  // The page by hand starts without a processor here, even though the list has just one, so OK
  // stays refused until it is selected.
  EXPECT_FALSE(m.CanAccept());  // no processor chosen yet
  m.SelectProcessor(0);
  // Selecting a processor also selects its first resource, so the choice is complete without a
  // further click.
  EXPECT_EQ(m.ResourceIndex, 0);
  m.SelectResource(1);
  // The range follows from the resource's base and count: 0x20 is 32, and 32 + 96 - 1 is 127. The
  // bits run from 0 to width - 1, here 7.
  EXPECT_EQ(m.From, "32");
  EXPECT_EQ(m.To, "127");
  EXPECT_EQ(m.FromBit, "0");
  EXPECT_EQ(m.ToBit, "7");
  EXPECT_TRUE(m.CanAccept());
  m.Value = "12q";  // not a number
  EXPECT_FALSE(m.CanAccept());
  // The value is made valid again first, so that the empty upper limit is the only reason left for
  // the refusal.
  m.Value = "-12";
  m.To = "";
  EXPECT_FALSE(m.CanAccept());
  m.Page = CObjectPages::PageFile;
  // The range belongs to the page by hand. On the page of variables the empty limit no longer
  // counts and only a name is missing once it is cleared below.
  EXPECT_TRUE(m.CanAccept());
  m.Name.clear();
  EXPECT_FALSE(m.CanAccept());
}

// Size is the element's length in bytes, so a hex element has 2 * Size digits and a binary one 8 *
// Size. Zeros are added on the right: with size 2 the short "56" becomes "5600", and with size 4
// "f" grows to eight digits.
TEST(ValueEntry, BinAndHexValuesArePaddedToWholeElements) {
  struct {
    const char* Value;
    CValueFormat Format;
    int Size;
    const char* Padded;
  } cases[] = {
      {"1234 56", CValueFormat::vfHex, 2, "1234 5600"},  // the second element completed
      {"101", CValueFormat::vfBin, 1, "10100000"},
      {"0", CValueFormat::vfHex, 1, "00"},
      {"ab cd", CValueFormat::vfHex, 1, "ab cd"},  // already whole
      {"f", CValueFormat::vfHex, 4, "f0000000"},
      {"10101010 1", CValueFormat::vfBin, 1, "10101010 10000000"},
      {"12", CValueFormat::vfDec, 2, "12"},  // other formats stay
      {"hello", CValueFormat::vfStr, 1, "hello"},
  };
  for (const auto& c : cases) EXPECT_EQ(PadArrayValue(c.Value, c.Format, c.Size), c.Padded) << c.Value;
}

// Each character is offered by itself, as if it were pressed after the start of the field. Return
// and backspace pass even in the digit formats; otherwise they could not reach the field. An empty
// Refused list means that nothing is tried for that format.
TEST(ValueEntry, TheValueFieldTakesTheKeysOfItsFormat) {
  struct {
    CValueFormat Format;
    const char* Accepted;
    const char* Refused;
  } cases[] = {
      {CValueFormat::vfBin, "01\r\b", "2a-x "},  {CValueFormat::vfDec, "0123456789\r", "-+aA."},
      {CValueFormat::vfHex, "09afAF\b", "gG-x"}, {CValueFormat::vfStr, "zZ -!", ""},
      {CValueFormat::vfFlt, "1.5e-3", ""},
  };
  for (const auto& c : cases) {
    for (const char* k = c.Accepted; *k; ++k)
      EXPECT_TRUE(ValueKeyAccepted(c.Format, *k, false)) << int(c.Format) << " '" << *k << "'";
    for (const char* k = c.Refused; *k; ++k)
      EXPECT_FALSE(ValueKeyAccepted(c.Format, *k, false)) << int(c.Format) << " '" << *k << "'";
  }
  // A sign only at the start.
  EXPECT_TRUE(ValueKeyAccepted(CValueFormat::vfSgn, '-', true));
  EXPECT_TRUE(ValueKeyAccepted(CValueFormat::vfSgn, '+', true));
  EXPECT_FALSE(ValueKeyAccepted(CValueFormat::vfSgn, '-', false));
  EXPECT_TRUE(ValueKeyAccepted(CValueFormat::vfSgn, '7', false));
  EXPECT_FALSE(ValueKeyAccepted(CValueFormat::vfSgn, 'a', true));
}

TEST(ValueEntry, OpensEachTextOnItsPageAndBuildsItBack) {
  const CDialogProcessor p = FakeProcessor();
  CValueEntryModel m;
  // An empty text opens as a hex value "0" of the first variable. The processor is already chosen,
  // unlike in the condition builder, where it must be selected first.
  m.Open(p, "");
  EXPECT_EQ(m.Page, CObjectPages::PageFile);
  EXPECT_EQ(m.FormatIndex, int(CValueFormat::vfHex) - 1);
  EXPECT_EQ(m.Value, "0");
  EXPECT_EQ(m.Name, "count");
  EXPECT_EQ(m.ProcessorIndex, 0);
  EXPECT_EQ(m.From, "0");
  EXPECT_EQ(m.To, "0");
  ASSERT_TRUE(m.CanAccept());
  // The single digit is filled up to a whole one-byte element only when the text is built; the
  // field itself still holds "0".
  EXPECT_EQ(m.Result(), "count hex: 00");

  // A variable with an array of elements.
  m.Open(p, "counter hex[2]: 1234 56");
  EXPECT_EQ(m.VariableIndex, 1);
  EXPECT_EQ(m.ElementSize, "2");
  EXPECT_EQ(m.Result(), "counter hex[2]: 1234 5600");

  // A range of resources: "$" and the resource text.
  m.Open(p, "");
  m.Page = CObjectPages::PageManual;
  m.SelectResource(1);
  // Set after SelectResource, which fills in the whole range 32 to 127. The bit limits are left as
  // that call set them, and so read back as 0 and 7.
  m.From = "33", m.To = "34";
  m.Value = "1 2";
  m.FormatIndex = int(CValueFormat::vfDec) - 1;
  const std::string text = m.Result();
  ASSERT_EQ(text[0], '$');
  CValueEntryModel again;
  again.Open(p, text);
  EXPECT_EQ(again.Page, CObjectPages::PageManual);
  EXPECT_EQ(again.ResourceIndex, 1);
  EXPECT_EQ(again.From, "33");
  EXPECT_EQ(again.To, "34");
  EXPECT_EQ(again.FromBit, "0");
  EXPECT_EQ(again.ToBit, "7");
  EXPECT_EQ(again.Value, "1 2");
  EXPECT_EQ(again.FormatIndex, int(CValueFormat::vfDec) - 1);
  EXPECT_EQ(again.Result(), text);

  // OK is refused without a value, without a name, or by hand without a resource.
  again.Value = "  ";
  EXPECT_FALSE(again.CanAccept());
  again.Value = "1";
  again.ResourceIndex = -1;
  EXPECT_FALSE(again.CanAccept());
  again.Page = CObjectPages::PageFile;
  again.Name.clear();
  EXPECT_FALSE(again.CanAccept());
  again.Name = "flag";
  // An element must have at least one byte, so size 0 is refused even with a good name and value.
  again.ElementSize = "0";
  EXPECT_FALSE(again.CanAccept());
}

// Exercises the two core functions that the value model's "$" texts are compared with, without a
// dialog model between them. Names with a blank or a dot, such as "cpu 2" and "C.Y", must come
// back without their brackets.
TEST(ResourceValueText, SplitsWhatItWrites) {
  struct {
    const char *Processor, *Resource, *Type, *First, *FirstBit, *Last, *LastBit, *Value, *Size;
    CValueFormat Format;
  } cases[] = {
      {"cpu", "R7", "Register", "0", "0", "0", "7", "05", "1", CValueFormat::vfHex},
      {"cpu", "Data", "Memory", "32", "0", "40", "7", "1 2 3", "1", CValueFormat::vfDec},
      {"cpu 2", "C.Y", "Bit", "0", "0", "0", "0", "1", "1", CValueFormat::vfBin},  // names that need brackets
      {"cpu", "Data", "Memory", "16", "4", "17", "3", "0102", "2", CValueFormat::vfHex},
  };
  for (const auto& c : cases) {
    const std::string text = ArrayValueToString(c.Processor, c.Resource, c.Type, c.First, c.FirstBit, c.Last, c.LastBit,
                                                c.Value, c.Size, c.Format, nullptr);
    ASSERT_EQ(text[0], '$') << text;
    std::string processor, resource, type;
    // The outputs start at values that no case expects, so a field the reader fails to set shows
    // up as a mismatch.
    int first = -1, firstBit = -1, last = -1, lastBit = -1, size = -1;
    CValueFormat format = CValueFormat::vfUnknown;
    // The array's value is the return; the names, limits, size and format come back through the
    // references. The limits are written as text but read as int, hence the to_string below.
    EXPECT_EQ(
        StringToArrayValue(text, nullptr, processor, resource, type, first, firstBit, last, lastBit, size, format),
        c.Value)
        << text;
    EXPECT_EQ(processor, c.Processor) << text;
    EXPECT_EQ(resource, c.Resource) << text;
    EXPECT_EQ(type, c.Type) << text;
    EXPECT_EQ(std::to_string(first), c.First) << text;
    EXPECT_EQ(std::to_string(firstBit), c.FirstBit) << text;
    EXPECT_EQ(std::to_string(last), c.Last) << text;
    EXPECT_EQ(std::to_string(lastBit), c.LastBit) << text;
    EXPECT_EQ(std::to_string(size), c.Size) << text;
    EXPECT_EQ(format, c.Format) << text;
  }
}

// Each value is moved to the nearest end of its range: a delay of -5 becomes 0, a pass of 0
// becomes 1, and the priorities 9 and -1 become 6 and 0. The checks read the returned copy.
TEST(DebugOptions, ShownValuesKeepToTheControlsRanges) {
  CDebugOptionsValues v;
  v.AnimateDelay = -5;
  v.AnimatePass = 0;
  v.MainPriority = 9;
  v.ExecutePriority = -1;
  v.SkipStartUp = v.TraceIntoLib = true;
  v.HasTracer = false;
  const CDebugOptionsValues s = ShownDebugOptions(v);
  EXPECT_EQ(s.AnimateDelay, 0);
  EXPECT_EQ(s.AnimatePass, 1);
  EXPECT_EQ(s.MainPriority, 6);
  EXPECT_EQ(s.ExecutePriority, 0);
  EXPECT_FALSE(s.SkipStartUp);  // no current processor: unchecked
  EXPECT_FALSE(s.TraceIntoLib);
  // v still has both tracer flags set, since only the shown copy was unchecked. With a tracer the
  // same flag now shows as checked, and 2500 lies within the range and stays.
  v.HasTracer = true;
  v.AnimateDelay = 2500;
  EXPECT_TRUE(ShownDebugOptions(v).SkipStartUp);
  EXPECT_EQ(ShownDebugOptions(v).AnimateDelay, 2500);
}

}  // namespace
