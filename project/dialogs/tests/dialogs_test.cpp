// The project dialogs over their models, and the source-view registrations of a project:
// what a view may be asked for, and what the options dialog changes in the project.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "controls/dialogs/dialogsupport.h"
#include "core/stringlist.h"
#include "project/dialogs/projectdialogs.h"
#include "project/tests/test_env.h"

using controls::SetDialogDriver;
using core::AppContext;
using core::CCurrentDir;
using core::CStringList;
using core::CTextList;
using core::IsFileExists;

namespace {

using namespace ptest;

// Makes the one QApplication of the process on the first call and returns the same one afterwards.
// argc, name and argv are static because QApplication keeps referring to them for as long as it
// lives; locals would leave it with dangling references. It must exist before the first widget is
// built.
QApplication& App() {
  static int argc = 1;
  static char name[] = "project_dialogs_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The last argument 0 keeps a platform already set in the environment, so the dialogs can
    // still be run on a real screen. It has to come before the constructor, which reads the
    // variable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The platform folder of the shipped 8051 descriptions, against the program folder.
const char* const Platform8051 = "Platforms/English/8051";

bool HavePlatform() { return IsFileExists(std::string(TARLIN_DIST_DIR) + "/" + Platform8051 + "/Assembler.src"); }

// Points the program folder at the distribution, so that the relative platform path resolves, and
// puts the old folder back afterwards.
class TranslatorListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HavePlatform()) GTEST_SKIP() << "the shipped platforms are not in the start folder";
    Saved = AppContext().ExePath;
    AppContext().ExePath = TARLIN_DIST_DIR;
  }
  void TearDown() override {
    // TearDown runs after a skip in SetUp too; Saved is then still empty and ExePath was not
    // touched.
    if (!Saved.empty()) AppContext().ExePath = Saved;
  }
  std::string Saved;
};

// A header with $ stands for the platform's own section, and just the differences from it are kept
// in the project. SectionData gives both sides: merged is what the user edits, defaults is what
// the platform says. Change compares the edited lines with the platform's, so handing merged back
// untouched adds no line under the header.
TEST_F(TranslatorListTest, AnIncludedTranslatorEditedWithoutChangesKeepsOnlyItsHeader) {
  CTranslatorListModel m;
  m.Assign({"[$Assembler]", "[Mine]", "Describe = own"}, Platform8051);
  CStringList merged, defaults;
  m.SectionData(0, merged, defaults);
  EXPECT_EQ(TranslatorFromLines(merged.ToVector()).Describe, "8051 assembler");
  EXPECT_EQ(defaults.Count(), 12);
  m.Change(0, "Assembler", merged);
  EXPECT_EQ(m.Lines(), (CTextList{"[$Assembler]", "[Mine]", "Describe = own"}));

  // One changed value: the header and that line only.
  CTranslatorText t = TranslatorFromLines(merged.ToVector());
  t.OutputExt = "rel";
  CStringList changed;
  changed.AddStrings(TranslatorLines(t));
  m.Change(0, "ignored for an include", changed);
  EXPECT_EQ(m.Lines(), (CTextList{"[$Assembler]", "OutputExt = rel", "[Mine]", "Describe = own"}));
}

// A section without $ has no platform values behind it: defaults comes back empty, and Change
// takes the new name as well as the lines.
TEST_F(TranslatorListTest, FullSectionsAreRenamedAndRewrittenWhole) {
  CTranslatorListModel m;
  m.Assign({"[A]", "Describe = a", "[B]"}, Platform8051);
  CStringList d;
  d.Add("Describe = first");
  m.AddDescription("C", d);
  EXPECT_EQ(m.Names(), (CTextList{"A", "B", "C"}));
  m.Change(0, "Renamed", d);
  EXPECT_EQ(m.Names(), (CTextList{"Renamed", "B", "C"}));
  CStringList merged, defaults;
  m.SectionData(0, merged, defaults);
  // The section was given a single line, yet SectionData hands out the full set of twelve.
  EXPECT_EQ(merged.Count(), 12);
  EXPECT_EQ(defaults.Count(), 0);
  m.Down(0);
  EXPECT_EQ(m.Names(), (CTextList{"B", "Renamed", "C"}));
  m.Delete(2);
  // Down has swapped the first two and Delete(2) has removed C, so the include is appended at
  // index 2.
  m.AddInclude("Linker");
  EXPECT_EQ(m.Names(), (CTextList{"B", "Renamed", "Linker"}));
  EXPECT_TRUE(m.IsInclude(2));
  const CTextList descriptions = m.PlatformDescriptions();
  EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), "Assembler"), descriptions.end());
}

TEST(CommandLinePicker, InsertReplacesTheSelectionAndFindsTheCaretLine) {
  const struct {
    std::string Text;
    int Caret, Selection;
    std::string Insert, Result;
    int NewCaret;
  } inserts[] = {
      {"ab", 1, 0, "$X", "a$Xb", 3},
      {"abcd", 1, 2, "$X", "a$Xd", 3},
      {"ab", 9, 5, "!", "ab!", 3},  // past the end: appended
      {"", 0, 0, "$Y", "$Y", 2},
  };
  for (const auto& c : inserts) {
    std::string t = c.Text;
    int caret = c.Caret;
    InsertAtCaret(t, caret, c.Selection, c.Insert);
    EXPECT_EQ(t, c.Result) << c.Text;
    EXPECT_EQ(caret, c.NewCaret) << c.Text;
  }
  const CTextList memo = {"one", "", "three"};
  // A line break counts as two characters. "one" covers carets 0 to 3, the empty line is at 5, and
  // "three" runs from 7 to 12, its end included. 13 is past the text and gives -1.
  const struct { int Caret, Line; } lines[] = {{0, 0}, {3, 0}, {5, 1}, {7, 2}, {12, 2}, {13, -1}};
  for (const auto& c : lines) EXPECT_EQ(CaretLine(memo, c.Caret), c.Line) << c.Caret;
  EXPECT_EQ(CaretLine({}, 0), -1);
}

// A single address becomes a row with equal ends, and a row with equal ends or an empty second one
// is written back as a single address. The round trip therefore shortens "0x40 : 0x40" to "0x40".
TEST(HexExportRows, RangesBecomeRowsAndBack) {
  const CTextList ranges = {"0 : 15", "32", "0x40 : 0x40"};
  const std::vector<CRangeRow> rows = RangesToRows(ranges);
  EXPECT_EQ(rows, (std::vector<CRangeRow>{{"0", "15"}, {"32", "32"}, {"0x40", "0x40"}}));
  EXPECT_EQ(RowsToRanges(rows), (CTextList{"0 : 15", "32", "0x40"}));
  EXPECT_EQ(RowsToRanges({{"7", ""}}), CTextList{"7"});
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // The driver is shared by all the tests and its lambdas hold locals of the test body by
  // reference, so it must not outlive the test.
  void TearDown() override { SetDialogDriver(nullptr); }
};

// Finish closes the dialog when it has both a file and at least one range. The driver is called
// with the open dialog and plays the user; the Execute function then returns according to how the
// dialog was closed.
TEST_F(DialogTest, HexExportStaysOpenWithoutAFileOrARange) {
  std::string file;
  CTextList ranges = {"0 : 3"};
  bool exportNow = false;
  int runs = 0;
  SetDialogDriver([&](QDialog* d) {
    auto* x = dynamic_cast<TExportHEX*>(d);
    ++runs;
    x->Finish(true);  // no file: stays
    EXPECT_EQ(x->result(), QDialog::Rejected);
    EXPECT_TRUE(x->isVisible());
    x->Edit3->setText("out.hex");
    x->Edit1->setText("16");
    x->Edit2->setText("16");
    // The row is taken from Edit1 and Edit2; its equal ends come back as the single range "16".
    x->AddRow();
    x->Finish(true);
  });
  ASSERT_TRUE(ExportHEXExecute(file, ranges, exportNow));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(exportNow);
  EXPECT_EQ(file, "out.hex");
  EXPECT_EQ(ranges, (CTextList{"0 : 3", "16"}));

  SetDialogDriver([&](QDialog* d) {
    auto* x = dynamic_cast<TExportHEX*>(d);
    // The file is still "out.hex" from the first run, so the missing range alone keeps the dialog
    // open.
    x->ListView1->clear();
    x->Finish(false);  // no range: stays
    EXPECT_EQ(x->result(), QDialog::Rejected);
    // Finish has left the dialog open, so it is closed here. The cleared list was the dialog's
    // own: after a cancel the caller's ranges are unchanged.
    d->reject();
  });
  EXPECT_FALSE(ExportHEXExecute(file, ranges, exportNow));
  EXPECT_EQ(ranges, (CTextList{"0 : 3", "16"}));
}

TEST_F(DialogTest, ResetPutsThePlatformValuesBack) {
  TEditTranslator& d = EditTranslatorDialog();
  CTranslatorText platform;
  platform.Describe = "8051 assembler";
  platform.Masks = "*.asm";
  platform.ExecuteDir = CCurrentDir::cdSource;
  const CTextList defaults = TranslatorLines(platform);
  CTranslatorText own = platform;
  own.Masks = "*.a51";
  d.Fill("Assembler", TranslatorLines(own), &defaults, false);
  EXPECT_FALSE(d.Edit2->isEnabled());
  EXPECT_TRUE(d.Button5->isEnabled());
  EXPECT_EQ(d.Edit4->text(), "*.a51");
  // The list starts with the enum's value 1, hence the index is one less than the value.
  EXPECT_EQ(d.ComboBox1->currentIndex(), int(CCurrentDir::cdSource) - 1);
  d.Edit3->setText("changed");
  // Reset has two differences to undo: the mask that came in through Fill and the text typed
  // since.
  d.Reset();
  EXPECT_EQ(d.Lines(), defaults);
  // The instance is reused, so Fill has to set the enabled states again each time: renaming
  // follows the last argument, and Button5 needs defaults to go back to.
  d.Fill("New", {}, nullptr, true);
  EXPECT_TRUE(d.Edit2->isEnabled());
  EXPECT_FALSE(d.Button5->isEnabled());
}

TEST_F(DialogTest, PickerInsertsTheNameAtTheCaret) {
  TCommandLine& d = CommandLineDialog();
  d.Fill("asm  -x", {"Source file", "Output file"}, {"Src", "Out"});
  // Position 4 is between the two spaces. InsertName puts "$" before the name, so four characters
  // go in and the caret moves to 8.
  d.Memo1->setCursorPosition(4);
  d.InsertName(1);
  EXPECT_EQ(d.Text(), "asm $Out -x");
  EXPECT_EQ(d.Memo1->cursorPosition(), 8);
  d.Memo1->setSelection(0, 3);
  d.InsertName(0);
  EXPECT_EQ(d.Text(), "$Src $Out -x");
  d.InsertName(7);  // no such name
  EXPECT_EQ(d.Text(), "$Src $Out -x");
}

// The shell of the options tests runs the real dialog.
class DialogShell : public FakeShell {
 public:
  // The leading :: selects the free function; without it the method would call itself without end.
  bool ProjectOptionsExecute(CProjectOptionsData& data) override { return ::ProjectOptionsExecute(data); }
  void Information(const std::string& text, const std::string& caption) override {
    Boxes.push_back(caption + ": " + text);
  }
  std::vector<std::string> Boxes;
};

class OptionsTest : public ProjectEnv {
 protected:
  void SetUp() override {
    App();
    ProjectEnv::SetUp();
    Manager.SetShell(&Shell2);
    UseFakeTools();
    AddSources({{"a.asm", "nop\n"}});
  }
  void TearDown() override {
    SetDialogDriver(nullptr);
    ProjectEnv::TearDown();
  }
  DialogShell Shell2;
};

// The dialog edits its own copy of the translators, so DeleteAll followed by Cancel leaves the
// project's list whole. The second run gets the same cached dialog, and Fill must overwrite what
// the cancelled one left in it.
TEST_F(OptionsTest, CancelChangesNothingAndOkStoresEverything) {
  Project->SetName("prog.esi");
  const CTextList translators = Project->Translators.ToVector();
  SetDialogDriver([](QDialog* d) {
    auto* o = dynamic_cast<TProjectOptions*>(d);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Edit1->text(), "prog.esi");
    EXPECT_EQ(o->ListBox1->count(), 2);
    o->Edit1->setText("other.esi");
    o->CheckBox3->setChecked(true);
    o->DeleteAll();
    d->reject();
  });
  EXPECT_FALSE(Project->Options());
  EXPECT_EQ(Project->GetName(), "prog.esi");
  EXPECT_FALSE(Manager.BackupSource);
  EXPECT_EQ(Project->Translators.ToVector(), translators);

  // Cleared beforehand, so that the check at the end shows that OK sets it again.
  Project->GetSource("a.asm")->NeedTranslate = false;
  SetDialogDriver([](QDialog* d) {
    auto* o = dynamic_cast<TProjectOptions*>(d);
    o->Edit1->setText("other.esi");
    o->CheckBox3->setChecked(true);
    o->CheckBox1->setChecked(true);
    o->Memo1->setPlainText("echo one\necho two");
    // Moves the selected row down; nothing is selected here by hand, so this relies on the dialog
    // opening with the first row selected.
    o->MoveSelected(false);  // the assembler after the linker
    d->accept();
  });
  EXPECT_TRUE(Project->Options());
  EXPECT_EQ(Project->GetName(), "other.esi");
  EXPECT_TRUE(Manager.BackupSource);
  EXPECT_TRUE(Project->RunBeforeBuild);
  EXPECT_EQ(Project->BeforeBuild.ToVector(), (CTextList{"echo one", "echo two"}));
  EXPECT_EQ(Project->Translators.GetSectionName(0), "Linker");
  EXPECT_TRUE(Project->GetSource("a.asm")->NeedTranslate);  // a full build next
}

// AddDescription opens the translator dialog from within the options dialog, so the driver is
// entered a second time before its first call has returned. The cast tells which dialog it was
// given.
TEST_F(OptionsTest, AddingWithAnEmptyListOffersAnEmptyDescription) {
  bool asked = false;
  SetDialogDriver([&](QDialog* d) {
    if (auto* o = dynamic_cast<TProjectOptions*>(d)) {
      o->DeleteAll();
      o->AddDescription();
      EXPECT_EQ(o->ListBox1->count(), 1);
      d->reject();
    } else if (auto* t = dynamic_cast<TEditTranslator*>(d)) {
      asked = true;
      EXPECT_EQ(t->Name(), "");
      EXPECT_EQ(t->Edit3->text(), "");
      EXPECT_TRUE(t->Edit2->isEnabled());
      t->Edit2->setText("Tool");
      d->accept();
    }
  });
  // Accepting the inner dialog added a row to the outer one, but the outer one was rejected, so
  // nothing reaches the project.
  EXPECT_FALSE(Project->Options());
  EXPECT_TRUE(asked);
}

class ViewsTest : public ProjectEnv {
 protected:
  struct CView {
    int Saves = 0, Shows = 0;
    bool Active = false;
    std::vector<std::pair<int, int>> Selected;
    std::vector<bool> Marks;
  };
  // The callbacks refer to v itself, so a test can set Active after registering and the next call
  // sees it. The address in View is the identity that UnRegister takes.
  CProject::CTextInfo Info(CView& v, const std::string& file) {
    CProject::CTextInfo t;
    t.FileName = file;
    t.View = &v;
    t.Save = [&v] { ++v.Saves; };
    t.Show = [&v] { ++v.Shows; };
    t.IsActive = [&v] { return v.Active; };
    t.SelectMessage = [&v](int l, int c) { v.Selected.emplace_back(l, c); };
    t.ShowMessages = [&v](bool on) { v.Marks.push_back(on); };
    return t;
  }
  void SetUp() override {
    ProjectEnv::SetUp();
    Manager.SetShell(&Shell2);
  }
  DialogShell Shell2;
};

TEST_F(ViewsTest, SavingWithoutAnActiveViewSaysSoAndSavesNothing) {
  CView a, b;
  Project->Register(Info(a, "a.asm"));
  Project->Register(Info(b, "b.asm"));
  EXPECT_FALSE(Project->Save());
  EXPECT_EQ(Shell2.Boxes, std::vector<std::string>{"Tarlin: Нет активного окна"});
  EXPECT_EQ(a.Saves + b.Saves, 0);
  a.Active = true;
  EXPECT_TRUE(Project->Save());
  EXPECT_EQ(a.Saves, 1);
  EXPECT_EQ(Project->GetTextInfos().front()->View, &a);  // most recently used first
  // SaveAll does not ask which view is active: b is saved here for the first time.
  Project->SaveAll();
  EXPECT_EQ(a.Saves, 2);
  EXPECT_EQ(b.Saves, 1);
  Project->UnRegister(&a);
  EXPECT_EQ(Project->GetTextInfo("A.ASM"), nullptr);
  EXPECT_NE(Project->GetTextInfo("B.ASM"), nullptr);  // names compare without case
}

TEST_F(ViewsTest, TheManagerSavesAndShowsThroughItsProjects) {
  CView a, b;
  Project->Register(Info(a, "a.asm"));
  Project->Register(Info(b, "b.asm"));
  // Dropped so that the count below covers the statuses of SaveAll alone.
  Shell2.Statuses.clear();
  Manager.SaveAll();
  EXPECT_EQ(a.Saves + b.Saves, 2);
  ASSERT_EQ(Shell2.Statuses.size(), 2u);
  EXPECT_EQ(Shell2.Statuses.back(), "<pred>");
  EXPECT_FALSE(Manager.Save());  // no active view
  b.Active = true;
  EXPECT_TRUE(Manager.Save());
  EXPECT_EQ(b.Saves, 2);
  EXPECT_TRUE(Manager.ShowFile("a.asm"));
  EXPECT_EQ(a.Shows, 1);
  EXPECT_FALSE(Manager.ShowFile("c.asm"));
  Shell2.Ready = false;  // the processor check fails: nothing happens
  Manager.SaveAll();
  EXPECT_EQ(a.Saves, 1);
}

// The message is selected before the views exist, so Register itself has to look for a current
// message. It marks and positions the view whose file matches and leaves the other alone; Deselect
// then sends line and column 0.
TEST_F(ViewsTest, AViewRegisteredWhileItsFileHasAnErrorMarksItAtOnce) {
  Messages.DoAdd(7, 3, "cpu", "a.asm", mtError, "bad operand");
  Messages.SelectLast();
  CView a, other;
  Project->Register(Info(other, "other.asm"));
  Project->Register(Info(a, "a.asm"));
  EXPECT_EQ(a.Marks, std::vector<bool>{true});
  EXPECT_EQ(a.Selected, (std::vector<std::pair<int, int>>{{7, 3}}));
  EXPECT_TRUE(other.Marks.empty());
  EXPECT_TRUE(other.Selected.empty());
  Project->Deselect();
  EXPECT_EQ(a.Selected.back(), std::make_pair(0, 0));
}

// The view is not active, so the save before a build does not depend on which window has the
// focus.
TEST_F(ViewsTest, AMakeSavesTheOpenViewsFirst) {
  UseFakeTools();
  AddSources({{"a.asm", "nop\n"}});
  CView a;
  Project->Register(Info(a, "a.asm"));
  Project->Make(mmMake);
  EXPECT_EQ(a.Saves, 1);
}

}  // namespace
