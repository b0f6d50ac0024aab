// The dialogs driven offscreen through their execute functions: what OK returns, that
// Cancel returns nothing and changes nothing, the editor's OK held back while a set action
// has no value, the nested editors, the value field's keys, the options' greyed boxes, and
// the forms' texts from the English language script.
#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/components/language.h"
#include "debugger/breaks.h"
#include "debugger/debugger.h"
#include "debugger/dialogs/dialogs.h"
#include "gui/messageboxes.h"

using controls::SetDialogDriver;
using core::AppContext;
using core::CBreakAction;
using core::CBreakState;
using core::CConfiguration;
using core::CValueFormat;

using gui::SetJobMode;

namespace {

// Every argument is ignored, so a form that asks for a processor gets this same one, and the
// indexes used below rest on its lists: variable 0 is "count", resource 1 is "Register.R7" and
// resource 2 is "Memory.Data". Reordering a list breaks the tests that pick by row.
CDialogProcessor FakeProcessor(CProcessor*, std::uint32_t, std::uint32_t) {
  CDialogProcessor p;
  p.Name = "cpu";
  p.Sources = {"main.asm", "delay.asm"};
  p.Variables = {"count", "flag"};
  p.Resources = {"Register.R6", "Register.R7", "Memory.Data"};
  // Memory.Data starts at 0x20 and holds 96 elements, so its last one is 32 + 96 - 1 = 127, the
  // range the condition builder must show. Other names get a single element at 0, and none is
  // refused.
  p.ResourceInfo = [](const std::string& q, unsigned& base, unsigned& count, unsigned& width) {
    base = q == "Memory.Data" ? 0x20 : 0;
    count = q == "Memory.Data" ? 96 : 1;
    width = 8;
    return true;
  };
  return p;
}

// Each modal run goes to the handler of its form; a form without one is cancelled.
class Forms : public ::testing::Test {
 protected:
  // The maker and the driver are global, so they are set for each test and taken back in TearDown.
  // The driver stands in for the user: it gets the form about to run and has to close it through
  // one of its buttons or keys.
  void SetUp() override {
    SetJobMode(false);
    SetDialogProcessorMaker(FakeProcessor);
    SetDialogDriver([this](QDialog* d) {
      // Counted before the form is looked at, so cancelled forms count too and a total of 0 proves
      // that no dialog was run at all.
      ++Runs;
      // The cast gives null for another class of form, and an unset handler also fails the test,
      // so both cases fall through to the reject at the end. A handler may click a button that
      // runs a nested form; the driver is then entered again before that click returns.
      if (auto* f = qobject_cast<TBreaksEdit*>(d); f && OnList) return OnList(f);
      if (auto* f = qobject_cast<TSourceBreakEdit*>(d); f && OnEditor) return OnEditor(f);
      if (auto* f = qobject_cast<TBuildCondition*>(d); f && OnCondition) return OnCondition(f);
      if (auto* f = qobject_cast<TEnterValue*>(d); f && OnValue) return OnValue(f);
      if (auto* f = qobject_cast<TDebugOptions*>(d); f && OnOptions) return OnOptions(f);
      d->reject();
    });
  }
  void TearDown() override {
    // The driver's lambda holds a pointer to this fixture, which is destroyed after the test, so
    // it must not stay installed.
    SetDialogDriver(nullptr);
    SetDialogProcessorMaker(nullptr);
    SetJobMode(true);
  }
  int Runs = 0;
  std::function<void(TBreaksEdit*)> OnList;
  std::function<void(TSourceBreakEdit*)> OnEditor;
  std::function<void(TBuildCondition*)> OnCondition;
  std::function<void(TEnterValue*)> OnValue;
  std::function<void(TDebugOptions*)> OnOptions;
};

// Saved starts false so that a test can tell the rows the dialog has marked from those it left
// alone.
CLineBreakEdit Row(int line, const std::string& condition, int state = bsActive) {
  CLineBreakEdit r;
  r.File = "main.asm";
  r.Line = line;
  r.Condition = condition;
  r.State = state;
  r.Saved = false;
  return r;
}

// Cancel empties the vector and does not hand the old rows back, so a caller must not read its
// rows after a false result. Disable all is clicked first, so that there is a change to throw
// away.
TEST_F(Forms, CancelledListReturnsNoRowsEvenWhenGivenSome) {
  std::vector<CLineBreakEdit> rows = {Row(3, "R7 == 1"), Row(3, "")};
  // Any value but -1 would do: it shows that the call itself resets the index.
  int goTo = 5;
  OnList = [](TBreaksEdit* f) {
    EXPECT_EQ(f->List->topLevelItemCount(), 2);
    f->DisableAll->click();
    f->Cancel->click();
  };
  EXPECT_FALSE(BreaksEditExecute(nullptr, rows, true, &goTo));
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(goTo, -1);
}

TEST_F(Forms, OneLineListAddsARowAtItsLineThroughTheEditor) {
  std::vector<CLineBreakEdit> rows = {Row(9, "R7 == 1", bsDisabled), Row(9, "R7 == 2")};
  OnList = [](TBreaksEdit* f) {
    EXPECT_FALSE(f->GoTo->isEnabled());
    // The selection is cleared in both the widget and the model. With a row still selected, Add
    // would start from that row's values instead of the line's defaults.
    f->List->setCurrentItem(nullptr);
    f->Model.Selected = -1;
    // The click returns only after the nested editor has closed, so the third row can be counted
    // right after it.
    f->Add->click();  // the editor opens with the line's file and line
    EXPECT_EQ(f->List->topLevelItemCount(), 3);
    f->ActivateAll->click();
    f->Ok->click();
  };
  OnEditor = [](TSourceBreakEdit* f) {
    EXPECT_FALSE(f->Files->isEnabled());
    EXPECT_FALSE(f->Line->isEnabled());
    EXPECT_EQ(f->Files->currentText(), "main.asm");
    EXPECT_EQ(f->Line->text(), "9");
    EXPECT_EQ(f->Actions->currentRow(), 0);
    // The pass count 4 is the new row's mark: the returned rows are searched for it, so the test
    // does not depend on where sorting puts the row.
    f->PassCount->setValue(4);
    f->Ok->click();
  };
  int goTo = 7;
  ASSERT_TRUE(BreaksEditExecute(nullptr, rows, false, &goTo));
  EXPECT_EQ(goTo, -1);
  ASSERT_EQ(rows.size(), 3u);
  int added = 0, marked = 0;
  for (const CLineBreakEdit& r : rows) {
    EXPECT_EQ(r.Line, 9);
    EXPECT_EQ(r.State, bsActive);
    if (r.PassCount == 4) ++added;
    if (r.Saved && r.Changed) ++marked;  // the added row, and the one activate all changed
  }
  EXPECT_EQ(added, 1);
  // The row "R7 == 2" was active from the start, so activate all leaves it unmarked and only two
  // of the three rows count.
  EXPECT_EQ(marked, 2);
}

TEST_F(Forms, GoToClosesTheListWithTheChosenRow) {
  std::vector<CLineBreakEdit> rows = {Row(20, ""), Row(4, "")};
  OnList = [](TBreaksEdit* f) {
    EXPECT_TRUE(f->GoTo->isEnabled());
    EXPECT_EQ(f->List->topLevelItem(0)->text(1), "4");  // sorted by line
    // The signal is emitted directly in place of a mouse click. Column 1 already sorts the list,
    // so a click on it turns the order round.
    f->List->header()->sectionClicked(1);               // down
    EXPECT_EQ(f->List->topLevelItem(0)->text(1), "20");
    f->List->setCurrentItem(f->List->topLevelItem(1));
    f->GoTo->click();
  };
  int goTo = -1;
  ASSERT_TRUE(BreaksEditExecute(nullptr, rows, true, &goTo));
  ASSERT_EQ(goTo, 1);
  EXPECT_EQ(rows[std::size_t(goTo)].Line, 4);
}

TEST_F(Forms, EditorHoldsOkBackWhileASetActionHasNoValue) {
  std::string file = "main.asm", condition = "R7 == 1", text;
  int line = 12, pass = 2;
  CBreakAction action = baStop;
  CBreakState state = bsActive;
  // Tells the two openings of the value form apart: the first comes from choosing the action, the
  // second from clicking the value field.
  int valueRuns = 0;
  OnValue = [&](TEnterValue* f) {
    ++valueRuns;
    if (valueRuns == 1) {  // opened at once by choosing "set": cancelled
      f->Cancel->click();
      return;
    }
    f->PagesView.Pages->setCurrentIndex(CObjectPages::PageManual);
    // setCurrentRow does not emit itemClicked, so the signal is sent by hand as a real click would
    // do it. Row 1 is Register.R7.
    f->PagesView.Resources->setCurrentRow(1);
    f->PagesView.Resources->itemClicked(f->PagesView.Resources->item(1));
    // The format box has no entry for the enum's first value, so its index is the format's number
    // less one.
    f->Format->setCurrentIndex(int(CValueFormat::vfDec) - 1);
    f->Value->setText("7");
    f->Ok->click();
  };
  OnEditor = [&](TSourceBreakEdit* f) {
    EXPECT_TRUE(f->Ok->isEnabled());
    // The rows of the action list are the action numbers less one, and again the click signal has
    // to be sent separately. It runs the value form before returning, which is why valueRuns is
    // already 1 below.
    f->Actions->setCurrentRow(baSet - 1);
    f->Actions->itemClicked(f->Actions->item(baSet - 1));
    EXPECT_EQ(valueRuns, 1);
    EXPECT_TRUE(f->ActionValue->isEnabled());
    EXPECT_FALSE(f->Ok->isEnabled());
    // A click on a disabled button does nothing in Qt, so the result keeps the Rejected it had
    // while the form was open. This checks the behaviour behind the greyed look.
    f->Ok->click();
    EXPECT_EQ(f->result(), QDialog::Rejected);  // still open
    // The value field is a scroll area, whose mouse events arrive at its viewport; a click sent to
    // the outer widget would miss it.
    QTest::mouseClick(f->ActionValue->viewport(), Qt::LeftButton);
    EXPECT_EQ(valueRuns, 2);
    EXPECT_TRUE(f->Ok->isEnabled());
    f->Ok->click();
  };
  ASSERT_TRUE(SourceBreakEditExecute(nullptr, file, line, condition, pass, action, text, state, true));
  EXPECT_EQ(action, baSet);
  EXPECT_EQ(file, "main.asm");
  EXPECT_EQ(line, 12);
  EXPECT_EQ(pass, 2);
  EXPECT_EQ(condition, "R7 == 1");
  // A leading "$" marks a text that names a processor's resource rather than a variable. Only the
  // parts that matter here are looked for, not the whole text.
  EXPECT_EQ(text[0], '$') << text;
  EXPECT_NE(text.find("R7"), std::string::npos) << text;
  EXPECT_NE(text.find("dec: 7"), std::string::npos) << text;
}

// The arguments are passed by reference, so each form must work on its own copy until OK. Every
// handler edits something before it cancels; without that, a form writing straight to the
// arguments would pass unnoticed.
TEST_F(Forms, CancelLeavesEveryArgumentAsItWas) {
  std::string file = "delay.asm", condition = "flag != 0", text = "count dec: 1", built = "flag == 1";
  std::string value = "count dec: 3";
  int line = 5, pass = 1;
  CBreakAction action = baSet;
  CBreakState state = bsDisabled;
  OnEditor = [](TSourceBreakEdit* f) {
    f->ClearCondition->click();
    f->Line->setText("77");
    f->Cancel->click();
  };
  EXPECT_FALSE(SourceBreakEditExecute(nullptr, file, line, condition, pass, action, text, state, true));
  EXPECT_EQ(file, "delay.asm");
  EXPECT_EQ(line, 5);
  EXPECT_EQ(condition, "flag != 0");
  EXPECT_EQ(pass, 1);
  EXPECT_EQ(action, baSet);
  EXPECT_EQ(text, "count dec: 1");
  EXPECT_EQ(state, bsDisabled);

  OnCondition = [](TBuildCondition* f) {
    f->Value->setText("99");
    f->Cancel->click();
  };
  EXPECT_FALSE(BuildConditionExecute(nullptr, built));
  EXPECT_EQ(built, "flag == 1");
  OnValue = [](TEnterValue* f) {
    f->Value->setText("99");
    f->Cancel->click();
  };
  EXPECT_FALSE(EnterValueExecute(nullptr, value));
  EXPECT_EQ(value, "count dec: 3");
}

TEST_F(Forms, ConditionBuilderTakesTheControlsAndRefusesAnIncompleteChoice) {
  std::string condition;
  OnCondition = [](TBuildCondition* f) {
    // An empty condition opens with defaults: the first variable, the comparison for equality and
    // the page of variables.
    EXPECT_EQ(f->PagesView.Pages->currentIndex(), CObjectPages::PageFile);
    EXPECT_EQ(f->PagesView.Name->text(), "count");
    EXPECT_TRUE(f->Compares[0]->isChecked());
    f->PagesView.Pages->setCurrentIndex(CObjectPages::PageManual);
    f->Ok->click();  // no processor chosen
    EXPECT_EQ(f->result(), QDialog::Rejected);
    // A processor has to be chosen before OK can succeed on this page, as the refusal just above
    // shows. Both signals are emitted by hand, since it is the click that fills the fields below.
    f->PagesView.Processors->itemClicked(f->PagesView.Processors->item(0));
    f->PagesView.Resources->itemClicked(f->PagesView.Resources->item(2));
    EXPECT_EQ(f->PagesView.From->text(), "32");
    EXPECT_EQ(f->PagesView.To->text(), "127");
    // Equal ends narrow the range from 32..127 to the single element 40. This comes after the
    // resource click, which would overwrite both fields.
    f->PagesView.From->setText("40");
    f->PagesView.To->setText("40");
    f->Signed->setChecked(true);
    // Button 4 is ">=", as the built text confirms; with the value typed next the condition ends
    // in " >= -3".
    f->Compares[4]->setChecked(true);
    f->Value->setText("-3");
    f->Ok->click();
  };
  ASSERT_TRUE(BuildConditionExecute(nullptr, condition));
  EXPECT_EQ(condition[0], '$') << condition;
  EXPECT_NE(condition.find("signed"), std::string::npos) << condition;
  EXPECT_NE(condition.find(" >= -3"), std::string::npos) << condition;
  // Opened again, the builder shows what it built.
  OnCondition = [](TBuildCondition* f) {
    EXPECT_EQ(f->PagesView.Pages->currentIndex(), CObjectPages::PageManual);
    EXPECT_EQ(f->PagesView.Resources->currentRow(), 2);
    EXPECT_EQ(f->PagesView.From->text(), "40");
    EXPECT_EQ(f->PagesView.To->text(), "40");
    EXPECT_TRUE(f->Signed->isChecked());
    EXPECT_TRUE(f->Compares[4]->isChecked());
    EXPECT_EQ(f->Value->text(), "-3");
    f->Ok->click();
  };
  // Kept to compare with the second run, which presses OK without touching anything: reading the
  // text and writing it again must not alter it.
  const std::string first = condition;
  ASSERT_TRUE(BuildConditionExecute(nullptr, condition));
  EXPECT_EQ(condition, first);
}

// Enter in the name edit confirms the name as typed; Ctrl+Enter takes the variable that
// matches it best.
TEST_F(Forms, EnterKeepsTheTypedNameAndCtrlEnterTakesTheClosestVariable) {
  const struct {
    Qt::KeyboardModifiers Modifiers;
    const char* Name;
  } cases[] = {{Qt::NoModifier, "fl"}, {Qt::ControlModifier, "flag"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string condition;
    OnCondition = [&](TBuildCondition* f) {
      // The form opens with "count" in this field, so it is cleared before "fl" is typed.
      f->PagesView.Name->clear();
      QTest::keyClicks(f->PagesView.Name, "fl");
      // The key itself closes the form with OK; no button is clicked. "fl" is the start of "flag"
      // alone, so Ctrl+Enter has one clear match.
      QTest::keyClick(f->PagesView.Name, Qt::Key_Return, c.Modifiers);
    };
    ASSERT_TRUE(BuildConditionExecute(nullptr, condition));
    // A condition on a variable starts with its name and a space, so the part before the first
    // space is the name that was taken.
    EXPECT_EQ(condition.substr(0, condition.find(' ')), c.Name) << condition;
  }
}

TEST_F(Forms, ValueFieldDropsKeysOutsideItsFormatAndAFormatChoiceClearsIt) {
  std::string text;
  OnValue = [](TEnterValue* f) {
    EXPECT_EQ(f->Format->currentText(), "hex");
    f->Value->clear();
    f->Value->setFocus();
    // The keys g, - and z are no hex digits and are dropped one by one, while the rest of the
    // typing goes on: "1g2-Fz" leaves "12F".
    QTest::keyClicks(f->Value, "1g2-Fz");
    EXPECT_EQ(f->Value->text(), "12F");
    f->Format->setCurrentIndex(int(CValueFormat::vfBin) - 1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
    // signal is sent by hand because the clearing of the value hangs on it.
    f->Format->activated(int(CValueFormat::vfBin) - 1);
    EXPECT_TRUE(f->Value->text().isEmpty());
    QTest::keyClicks(f->Value, "1021");
    EXPECT_EQ(f->Value->text(), "101");
    QTest::keyClick(f->Value, Qt::Key_Return, Qt::ControlModifier);  // Ctrl+Enter presses OK
  };
  ASSERT_TRUE(EnterValueExecute(nullptr, text));
  // The key 2 was refused, leaving "101", and the builder fills a binary element to eight digits
  // with zeros on the right: 10100000.
  EXPECT_EQ(text, "count bin: 10100000");
}

TEST_F(Forms, OptionsWithoutAProcessorGreyItsBoxesAndCancelChangesNothing) {
  int delay = 1000, pass = 1, mainPriority = 3, executePriority = 4;
  bool check = false, onlyCurrent = true, sources = true;
  OnOptions = [](TDebugOptions* f) {
    EXPECT_FALSE(f->SkipStartUp->isEnabled());
    EXPECT_FALSE(f->SkipStartUp->isChecked());
    EXPECT_FALSE(f->TraceIntoLib->isEnabled());
    EXPECT_TRUE(f->OpenOnlyCurrent->isEnabled());
    f->ExecutePriority->setValue(6);
    f->Cancel->click();
  };
  // The two null pointers stand for "no current processor": the boxes of the start-up code and of
  // tracing into libraries have nothing to show or store, so they are greyed and unchecked.
  EXPECT_FALSE(
      DebugOptionsExecute(delay, pass, mainPriority, executePriority, check, onlyCurrent, sources, nullptr, nullptr));
  EXPECT_EQ(executePriority, 4);
  EXPECT_TRUE(onlyCurrent);

  bool skip = true, lib = false;
  OnOptions = [](TDebugOptions* f) {
    EXPECT_TRUE(f->SkipStartUp->isEnabled());
    EXPECT_TRUE(f->SkipStartUp->isChecked());
    // sources came in true, so this one click unchecks the box. The greyed box must still hand
    // back its old value, which is why onlyCurrent is expected true at the end.
    f->OpenSources->click();  // greys "only for the active processor" but keeps its value
    EXPECT_FALSE(f->OpenOnlyCurrent->isEnabled());
    EXPECT_TRUE(f->OpenOnlyCurrent->isChecked());
    f->Delay->setValue(2500);
    f->TraceIntoLib->setChecked(true);
    f->CheckOnlyCurrent->setChecked(true);
    f->MainPriority->setValue(1);
    f->Ok->click();
  };
  ASSERT_TRUE(
      DebugOptionsExecute(delay, pass, mainPriority, executePriority, check, onlyCurrent, sources, &skip, &lib));
  EXPECT_EQ(delay, 2500);
  EXPECT_EQ(mainPriority, 1);
  EXPECT_FALSE(sources);
  EXPECT_TRUE(onlyCurrent);
  EXPECT_TRUE(check);
  EXPECT_TRUE(skip);
  EXPECT_TRUE(lib);
}

TEST_F(Forms, ListKeysAddEditAndDeleteRows) {
  std::vector<CLineBreakEdit> rows = {Row(3, "count == 1"), Row(5, "")};
  int edits = 0;
  OnEditor = [&](TSourceBreakEdit* f) {
    ++edits;
    // Each editor run leaves its own pass count, 11 for the edited row and 12 for the inserted
    // one, so the two can be told apart afterwards.
    f->PassCount->setValue(10 + edits);
    f->Ok->click();
  };
  // The cached form keeps its sort order from earlier uses: rows are found by their line.
  auto at = [](TBreaksEdit* f, const char* line) {
    // Column 1 holds the line number. When several rows share a line the first one shown is
    // returned, and null when there is none.
    const auto found = f->List->findItems(line, Qt::MatchExactly, 1);
    return found.isEmpty() ? nullptr : found.front();
  };
  OnList = [&](TBreaksEdit* f) {
    f->List->setFocus();
    f->List->setCurrentItem(at(f, "3"));
    QTest::keyClick(f->List, Qt::Key_Return);  // edit the row at line 3
    // A failed ASSERT returns from this handler only, not from the test. It is needed here because
    // the next line uses the pointer.
    ASSERT_NE(at(f, "3"), nullptr);
    EXPECT_EQ(at(f, "3")->text(3), "11");
    QTest::keyClick(f->List, Qt::Key_Insert);  // a new row from the selected one
    EXPECT_EQ(f->List->topLevelItemCount(), 3);
    f->List->setCurrentItem(at(f, "5"));
    QTest::keyClick(f->List, Qt::Key_Delete);
    EXPECT_EQ(f->List->topLevelItemCount(), 2);
    EXPECT_EQ(at(f, "5"), nullptr);
    f->Ok->click();
  };
  ASSERT_TRUE(BreaksEditExecute(nullptr, rows, true, nullptr));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(rows[0].Line, 3);
  EXPECT_EQ(rows[1].Line, 3);  // the row at line 5 went
  // Both rows have the same file and line, so their order is not relied on; the sum holds either
  // way round.
  EXPECT_EQ(rows[0].PassCount + rows[1].PassCount, 11 + 12);
}

// Both commands must stop before they make a form: each reports one message through OnFatal and
// returns false, and the driver is never called.
TEST_F(Forms, CommandsWithoutAProcessorReportItAndShowNoDialog) {
  CDebugger debugger(core::AppContext(), nullptr, nullptr);
  std::vector<std::string> fatal;
  debugger.OnFatal = [&](const std::string& text) { fatal.push_back(text); };
  EXPECT_FALSE(DebuggerBreaksEdit(debugger));
  EXPECT_FALSE(ProcessorParametersEdit(debugger));
  EXPECT_EQ(fatal.size(), 2u);
  EXPECT_EQ(Runs, 0);
  // The options need no processor: the tracer's boxes are greyed.
  OnOptions = [](TDebugOptions* f) {
    EXPECT_FALSE(f->TraceIntoLib->isEnabled());
    f->Pass->setValue(5);
    f->Ok->click();
  };
  bool check = true;
  ASSERT_TRUE(DebuggerOptions(debugger, check));
  EXPECT_EQ(debugger.AnimatePass, 5);
  EXPECT_TRUE(check);
}

TEST(FormTexts, TheEnglishScriptRenamesEveryForm) {
  CConfiguration language;
  // The forms take their texts through this global pointer. It is put back after the inner block,
  // so the forms are gone before the local language is.
  CConfiguration* saved = AppContext().GlobalLanguage;
  AppContext().GlobalLanguage = &language;
  {
    // Forms made before the language is loaded take it when it changes.
    TBreaksEdit list;
    TSourceBreakEdit editor;
    std::ifstream file(LANGUAGE_SCRIPTS "/English.Lng.txt");
    std::stringstream text;
    text << file.rdbuf();
    // A script that cannot be opened also gives an empty text, so the test stops here instead of
    // failing on each caption.
    ASSERT_FALSE(text.str().empty());
    // SetText only fills in the lines; DoChange announces them, and that is what makes the two
    // forms above take the new texts.
    language.List()->SetText(text.str());
    language.DoChange();
    // Forms made later (the cached dialogs are made on first use) take it at once.
    TBuildCondition condition;
    TEnterValue value;
    TDebugOptions options;
    EXPECT_EQ(list.windowTitle(), "Breakpoints");
    EXPECT_EQ(list.List->headerItem()->text(3), "Passes");
    EXPECT_EQ(list.Pages->tabText(0), "In the text");
    EXPECT_EQ(list.GoTo->text(), "Go to point");
    EXPECT_EQ(editor.Actions->item(2)->text(), "set");
    EXPECT_EQ(editor.Active->text(), "Active");
    EXPECT_EQ(condition.PagesView.Pages->tabText(1), "By hand");
    EXPECT_EQ(condition.Signed->text(), "Signed");
    EXPECT_EQ(value.GetArrayName(), "Array");
    EXPECT_EQ(value.windowTitle(), "Value of an object");
    EXPECT_EQ(options.SkipStartUp->text(), "Skip the start-up code");
    EXPECT_EQ(options.General->title(), "General");
  }
  AppContext().GlobalLanguage = saved;
}

}  // namespace
