// End to end on the 8051 example: breakpoints made through the dialogs, the way a person
// makes them, stop the program where they say. A set action (value entry, by hand on R7)
// fires at the call when R7 is 2 and writes 20; a stop with a resource condition (condition builder) and
// a pass count fires at the increment on the second pass with R7 above 9.
#include <QTest>

#include <algorithm>

#include "core/formats.h"
#include "debugger/dialogs/dialogs.h"
#include "debugger/tests/e2e_desktop.h"
#include "gui/messageboxes.h"

using controls::SetDialogDriver;
using core::CCompareType;
using core::CValueFormat;
using core::ReadValue;

using gui::SetJobMode;

namespace {

using namespace e2e;

// Fills the manual page of a value entry or condition builder with R7's whole range.
void ChooseR7(CObjectPagesView& v) {
  v.Pages->setCurrentIndex(CObjectPages::PageManual);
  v.Processors->itemClicked(v.Processors->item(0));
  const auto found = v.Resources->findItems("Register.R7", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  v.Resources->setCurrentItem(found.front());
  v.Resources->itemClicked(found.front());
}

// One item as the person enters it in the editor.
struct CItem {
  int Line;
  CCompareType Compare;  // radio button of the condition builder (1..6)
  const char* Number;
  int Pass;
  int Action;
  const char* SetValue;  // decimal value written to R7 by a set action
};

class DialogsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { SetJobMode(false); }
  void TearDown() override {
    SetDialogDriver(nullptr);
    SetJobMode(true);
  }
};

TEST_F(DialogsEndToEnd, ConditionalBreakpointWithPassCountAndSetActionStopsWhereItSays) {
  const std::string missing = Missing({"asmcmd", "linkcmd", "Linkcore.so", "Platforms/English/8051/platform.ini",
                                       "Devices/Cpu8051.so", "AsmCpu8051.so"});
  if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;
  Desktop D;
  const std::string src = "counter8051.asm";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", src, src)) << D.Env.Text();
  const int call = D.LineOf(src, "acall delay"), inc = D.LineOf(src, "inc   r7");
  D.FirstTrace({"IE"});  // built and loaded: the dialogs see the source and the registers

  const std::vector<CItem> items = {{call, CCompareType::ctEqual, "2", 0, baSet, "20"},
                                    {inc, CCompareType::ctGreater, "9", 1, baStop, nullptr}};
  std::size_t next = 0;
  int listRuns = 0;
  SetDialogDriver([&](QDialog* d) {
    if (auto* list = qobject_cast<TBreaksEdit*>(d)) {
      ++listRuns;
      EXPECT_EQ(list->List->topLevelItemCount(), 0);
      for (next = 0; next < items.size(); ++next) list->Add->click();
      EXPECT_EQ(list->List->topLevelItemCount(), int(items.size()));
      list->Ok->click();
    } else if (auto* editor = qobject_cast<TSourceBreakEdit*>(d)) {
      const CItem& item = items[next];
      const int file = editor->Files->findText(QString::fromStdString(src), Qt::MatchEndsWith);
      ASSERT_GE(file, 0);
      editor->Files->setCurrentIndex(file);
      editor->Line->setText(QString::number(item.Line));
      editor->BuildCondition->click();
      editor->PassCount->setValue(item.Pass);
      editor->Actions->setCurrentRow(item.Action - 1);
      editor->Actions->itemClicked(editor->Actions->item(item.Action - 1));  // set: the value entry opens
      EXPECT_TRUE(editor->Ok->isEnabled());
      editor->Ok->click();
    } else if (auto* condition = qobject_cast<TBuildCondition*>(d)) {
      const CItem& item = items[next];
      ChooseR7(condition->PagesView);
      EXPECT_EQ(condition->PagesView.ToBit->text(), "7");
      condition->Compares[int(item.Compare) - 1]->setChecked(true);
      condition->Value->setText(item.Number);
      condition->Ok->click();
    } else if (auto* value = qobject_cast<TEnterValue*>(d)) {
      ChooseR7(value->PagesView);
      value->Format->setCurrentIndex(int(CValueFormat::vfDec) - 1);
      value->Value->setText(items[next].SetValue);
      value->Ok->click();
    } else {
      d->reject();
    }
  });
  ASSERT_TRUE(DebuggerBreaksEdit(D.Debugger));
  SetDialogDriver(nullptr);
  EXPECT_EQ(listRuns, 1);

  // What the tracer keeps is what the dialogs made.
  const std::vector<CLineBreakEdit> rows = D.Loader().MakeSourceBreakList();
  ASSERT_EQ(rows.size(), 2u);
  for (const CLineBreakEdit& r : rows) {
    EXPECT_EQ(r.State, bsActive) << r.Condition;
    EXPECT_EQ(r.Condition.substr(0, 1), "$") << r.Condition;
    if (r.Line == call) {
      EXPECT_EQ(r.Action, baSet);
      EXPECT_EQ(r.ActionText.substr(0, 1), "$") << r.ActionText;
      // The text the tracer gives back opens in the value entry on R7 with its value.
      const CDialogProcessor cpu = MakeDialogProcessor(&D.Cpu(), 0xFFFFFFFFu, 0);
      CValueEntryModel entry;
      entry.Open(cpu, r.ActionText);
      EXPECT_EQ(entry.Page, CObjectPages::PageManual) << r.ActionText;
      ASSERT_GE(entry.ResourceIndex, 0) << r.ActionText;
      EXPECT_EQ(entry.Resources[std::size_t(entry.ResourceIndex)], "Register.R7");
      EXPECT_EQ(entry.ToBit, "7");
      std::vector<std::uint8_t> bytes;
      ReadValue(entry.Value.c_str(), std::atoi(entry.ElementSize.c_str()), CValueFormat(entry.FormatIndex + 1), bytes,
                0);
      ASSERT_FALSE(bytes.empty()) << r.ActionText;
      EXPECT_EQ(bytes[0], 20) << r.ActionText;
    } else {
      EXPECT_EQ(r.Line, inc);
      EXPECT_EQ(r.Action, baStop);
      EXPECT_EQ(r.PassCount, 1);
    }
  }

  // R7 counts 0, 1, 2; at the call with R7 = 2 the set action makes it 20; the stop skips
  // its first pass (R7 = 20 at the increment) and fires on the second (R7 = 21). Without the
  // set action it would stop at 11, without the pass count at 20.
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.CurrentLine(), inc);
  EXPECT_EQ(D.IP(), 0x39u);
  EXPECT_EQ(D.Value("R7"), 21u);
  EXPECT_EQ(D.Value("P1"), 21u);

  // The list shows the two items again, with their texts.
  SetDialogDriver([&](QDialog* d) {
    auto* list = qobject_cast<TBreaksEdit*>(d);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->List->topLevelItemCount(), 2);
    d->reject();
  });
  EXPECT_FALSE(DebuggerBreaksEdit(D.Debugger));
  EXPECT_EQ(D.Loader().MakeSourceBreakList().size(), 2u);  // cancel changed nothing
}

TEST_F(DialogsEndToEnd, OptionsCommandWritesTheTracerOptionsAndThePriorities) {
  const std::string missing = Missing({"Devices/Cpu8051.so", "Platforms/English/8051/platform.ini"});
  if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;
  Desktop D;
  ASSERT_TRUE(D.Open("Cpu8051", "8051", "", "main.asm")) << D.Env.Text();
  D.Tracer().SkipStartUp = false;
  bool check = false;
  SetDialogDriver([](QDialog* d) {
    auto* f = qobject_cast<TDebugOptions*>(d);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->SkipStartUp->isEnabled());
    f->SkipStartUp->setChecked(true);
    f->ExecutePriority->setValue(2);
    f->CheckOnlyCurrent->setChecked(true);
    f->Delay->setValue(250);
    f->Ok->click();
  });
  ASSERT_TRUE(DebuggerOptions(D.Debugger, check));
  EXPECT_TRUE(D.Tracer().SkipStartUp);
  EXPECT_EQ(D.Debugger.GetExecutePriority(), 2);
  EXPECT_EQ(D.Debugger.AnimateDelay, 250);
  EXPECT_TRUE(check);

  SetDialogDriver([](QDialog* d) {
    auto* f = qobject_cast<TDebugOptions*>(d);
    ASSERT_NE(f, nullptr);
    f->SkipStartUp->setChecked(false);
    f->ExecutePriority->setValue(6);
    f->Cancel->click();
  });
  EXPECT_FALSE(DebuggerOptions(D.Debugger, check));
  EXPECT_TRUE(D.Tracer().SkipStartUp);
  EXPECT_EQ(D.Debugger.GetExecutePriority(), 2);
}

// The breakpoint editor offers the project's sources before the program was ever built or
// loaded (no line records yet).
TEST_F(DialogsEndToEnd, TheEditorOffersTheProjectsSourcesBeforeAnythingIsLoaded) {
  const std::string missing = Missing({"Devices/Cpu8051.so", "Platforms/English/8051/platform.ini"});
  if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;
  Desktop D;
  const std::string src = "counter8051.asm";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", src, src)) << D.Env.Text();
  ASSERT_FALSE(D.Loader().GetDebugInfo());
  const std::vector<std::string> sources = MakeDialogProcessor(&D.Cpu(), 0, 0).Sources;
  EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [&](const std::string& f) {
    return f.size() >= src.size() && f.compare(f.size() - src.size(), src.size(), src) == 0;
  })) << sources.size();
}

TEST_F(DialogsEndToEnd, ASetActionOnAnUnknownResourceMakesTheItemInvalid) {
  const std::string missing = Missing({"asmcmd", "linkcmd", "Linkcore.so", "Platforms/English/8051/platform.ini",
                                       "Devices/Cpu8051.so", "AsmCpu8051.so"});
  if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;
  Desktop D;
  const std::string src = "counter8051.asm";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", src, src)) << D.Env.Text();
  const int inc = D.LineOf(src, "inc   r7");
  D.FirstTrace({"IE"});
  std::string file;  // the source as the loader names it
  for (const std::string& f : MakeDialogProcessor(&D.Cpu(), 0, 0).Sources)
    if (f.size() >= src.size() && f.compare(f.size() - src.size(), src.size(), src) == 0) file = f;
  ASSERT_FALSE(file.empty());
  const struct {
    const char* Text;
    int State;
  } cases[] = {
      {"$cpu.Register.R7 dec: 5", bsActive},
      {"$cpu.Register.NoSuch dec: 5", bsInvalid},
      {"$cpu.Register.R7[x] dec: 5", bsInvalid},
  };
  for (const auto& c : cases) {
    const std::vector<CLineBreakEdit> old = D.Loader().MakeSourceBreakList();
    CLineBreakEdit row;
    row.File = file;
    row.Line = inc;
    row.Action = baSet;
    row.ActionText = c.Text;
    row.State = bsActive;
    row.Changed = true;
    D.Tracer().ProcessBreakEdit(old, {row}, nullptr);
    const std::vector<CLineBreakEdit> rows = D.Loader().MakeSourceBreakList();
    ASSERT_EQ(rows.size(), 1u) << c.Text;
    EXPECT_EQ(rows[0].State, c.State) << c.Text;
  }
}

}  // namespace
