/*
 * Runs the modal dialogs, and the models behind them, without a person. The fixture turns job mode
 * off, and a test hands in a driver that gets the dialog in place of a modal run, works its
 * controls and accepts or rejects it; the Execute function then returns the outcome. File pickers,
 * folder pickers and message boxes have hooks of their own. The model tests need no window and
 * work on lists and temporary folders. Job mode, hooks, start path and language texts are shared
 * by the whole program, so a test that changes them puts them back for the next.
 */
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "controls/dialogs/dialogforms.h"
#include "controls/flatinit.h"
#include "controls/forms.h"
#include "controls/numsystems.h"
#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "core/formats.h"
#include "core/paramlist.h"
#include "gui/messageboxes.h"
#include "platform/runfiles.h"

using controls::AddMDIChild;
using controls::BoolListEditExecute;
using controls::CEditParametersModel;
using controls::CForm;
using controls::CNumSystems;
using controls::CNumSystemsModel;
using controls::ConditionConfirmExecute;
using controls::ConditionMessageExecute;
using controls::ControlsContext;
using controls::ConvertFilter;
using controls::CQtFileDialog;
using controls::CSelectDesktopModel;
using controls::CSelectStringModel;
using controls::CSetEditorModel;
using controls::FindCachedForm;
using controls::LoadErrorExecute;
using controls::NumSystemsPropertiesExecute;
using controls::ParametersCaption;
using controls::ProgressWindow;
using controls::SelectDesktopExecute;
using controls::SelectDirExecute;
using controls::SelectStringExecute;
using controls::SetDialogDriver;
using controls::SetEditorExecute;
using controls::SetFilePicker;
using controls::SetFolderPicker;
using controls::ShowProgressClose;
using controls::ShowProgressSetPosition;
using controls::ShowProgressSetText;
using controls::ShowProgressShow;
using controls::TBoolListEdit;
using controls::TConditionConfirm;
using controls::TConditionMessage;
using controls::TEditParameters;
using controls::TLoadError;
using controls::TNumSystemsProperties;
using controls::TSelectDesktop;
using controls::TSelectString;
using controls::TSetEditor;
using controls::TShowProgress;
using controls::TWindowsList;
using controls::WindowsListExecute;
using core::AppContext;
using core::CBaseDir;
using core::CConfiguration;
using core::CLoadErrorAnswer;
using core::ComponentUI;
using core::CParamList;
using core::CStringList;
using core::CTextList;
using core::GetBasePath;
using core::GetDecNumbersAttr;
using core::NumSystemToString;
using core::SafeWriteComponentResFile;
using core::SetDecNumbersAttr;

using gui::SetBoxDriver;
using gui::SetJobMode;

namespace {

namespace fs = std::filesystem;

// Dialogs shown for a person: job mode off, and each modal run handed to the test's driver.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { SetJobMode(false); }
  // The hooks may hold lambdas that refer to a test's local variables, so they are dropped before
  // another test runs. Job mode is left on for the tests that do not use this fixture.
  void TearDown() override {
    SetDialogDriver(nullptr);
    SetFilePicker(nullptr);
    SetFolderPicker(nullptr);
    SetJobMode(true);
  }
  // Installs a driver for dialogs of class T, which stays until the next Drive or TearDown. When
  // another kind of dialog turns up, the assertion fails and returns before action can use a null
  // form.
  template <class T, class F>
  void Drive(F action) {
    SetDialogDriver([action](QDialog* d) {
      auto* form = qobject_cast<T*>(d);
      ASSERT_NE(form, nullptr);
      action(form);
    });
  }
};

// A new folder for one test, removed with everything in it at the end of the scope.
struct CTempDir {
  fs::path Path;
  CTempDir() {
    // mkdtemp replaces the six X in place and creates the folder, so the name has to be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/dialogstestXXXXXX";
    Path = mkdtemp(name);
  }
  ~CTempDir() { fs::remove_all(Path); }
  // The stream is a temporary, so the file is written and closed when the statement ends and can
  // be read at once.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path / name) << text; }
  // A file that cannot be opened reads as an empty text, so a test that cares whether it is there
  // has to ask for that separately.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every file with its content: what a cancelled dialog must leave as it was.
  std::map<std::string, std::string> Snapshot() const {
    // The map is ordered by name, so two snapshots compare equal whatever order the directory is
    // listed in.
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(Path)) out[e.path().filename().string()] = Read(e.path().filename().string());
    return out;
  }
};

}  // namespace

// The boxes' standard buttons and the sub-windows' window menus take the system object's
// texts, which the language file sets; a window made before a switch follows it.
TEST_F(Dialogs, BoxButtonsAndWindowMenusTakeTheLanguagesTexts) {
  ASSERT_NE(ControlsContext().FlatSystemObject, nullptr);
  // Replaces the lines inside the system object's own list; with no lines given it empties the
  // list, which the end of the test uses to take the texts away again.
  auto set = [](CStringList& to, const CTextList& lines) {
    CStringList from;
    for (const std::string& l : lines) from.Add(l);
    to.Assign(from);
  };
  QMdiArea area;
  auto* form = new CForm(nullptr);
  QMdiSubWindow* sub = AddMDIChild(&area, form);
  set(ControlsContext().FlatSystemObject->ButtonName, {"ОК", "Повтор", "Отмена", "Да", "Нет"});
  set(ControlsContext().FlatSystemObject->WindowMenu,
      {"Восстановить", "Переместить", "Размер", "Свернуть", "Развернуть", "Поверх всех окон", "Закрыть"});
  QStringList buttons;
  // The driver only gathers the texts and presses nothing, so Confirmation has to answer false.
  SetBoxDriver([&buttons](QMessageBox& box) {
    for (QAbstractButton* b : box.buttons()) buttons << b->text();
  });
  EXPECT_FALSE(ControlsContext().FlatSystemObject->Confirmation("?")) << "closed without a choice";
  SetBoxDriver(nullptr);
  // The order of a message box's buttons depends on the platform's style, so the texts are sorted
  // before they are compared.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Да", "Нет"}));
  QStringList items;
  for (QAction* a : sub->systemMenu()->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items.front(), "Восстановить");
  EXPECT_EQ(items.back(), "Закрыть");
  set(ControlsContext().FlatSystemObject->ButtonName, {});
  set(ControlsContext().FlatSystemObject->WindowMenu, {});
}

TEST(DialogSupport, FilterConversion) {
  struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"Tarlin desktop|*.TKD", "Tarlin desktop (*.TKD)"},
      {"Sources|*.asm;*.inc|Any file|*.*", "Sources (*.asm *.inc);;Any file (*.*)"},
      {"", ""},
  };
  // Each pair of name and masks becomes one Qt filter: the masks are parted by blanks instead of
  // semicolons and the filters are joined by two semicolons.
  for (auto& c : cases) EXPECT_EQ(ConvertFilter(c.from).toStdString(), c.to) << c.from;
}

TEST_F(Dialogs, JobModeShowsNothingAndAnswersTheDefault) {
  SetJobMode(true);
  bool shown = false;
  // The driver only notes that it was called; the check at the end expects that no dialog got this
  // far.
  SetDialogDriver([&](QDialog*) { shown = true; });
  bool again = false, answer = true;
  EXPECT_TRUE(ConditionMessageExecute("Note", "text", again));
  EXPECT_TRUE(again);
  EXPECT_TRUE(ConditionConfirmExecute("Ask", "sure?", answer, again));
  EXPECT_TRUE(answer);
  int index = 1;
  // With nobody to choose, the selection counts as cancelled and the index keeps its value.
  EXPECT_FALSE(SelectStringExecute("Pick", {"a", "b"}, index, false));
  EXPECT_EQ(index, 1);
  CParamList params;
  params.AddParam("Speed", "", 5);
  EXPECT_FALSE(params.Edit("device"));
  // Starts as true to show that the call clears it: unattended, the load goes on and the component
  // is not deleted.
  bool del = true;
  EXPECT_TRUE(LoadErrorExecute("CForm", "Main", "bad", del, true));
  EXPECT_FALSE(del);
  EXPECT_FALSE(shown);
}

TEST_F(Dialogs, ConditionMessage) {
  Drive<TConditionMessage>([](TConditionMessage* f) {
    EXPECT_FALSE(f->DontShow->isChecked());
    // A long message without breaks is broken into lines that fit the memo.
    const QStringList lines = f->Message->toPlainText().split('\n');
    EXPECT_GT(lines.size(), 1);
    for (const QString& l : lines)
      EXPECT_LE(f->Message->fontMetrics().horizontalAdvance(l), f->Message->viewport()->width());
    f->DontShow->setChecked(true);
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  bool again = true;
  // Three words of 40 wide letters, more than a line of the memo holds, with blanks where the text
  // can be broken.
  const std::string text(40, 'w');
  EXPECT_TRUE(ConditionMessageExecute("Note", text + " " + text + " " + text, again));
  // The ticked box comes back inverted: again tells whether the message is to be shown next time.
  EXPECT_FALSE(again);
  // Kept only to compare addresses: the second run has to use the same form.
  QWidget* first = FindCachedForm(&TConditionMessage::staticMetaObject);
  // Closed by the window: false, the flag untouched; the same form, the box cleared again.
  Drive<TConditionMessage>([](TConditionMessage* f) {
    EXPECT_FALSE(f->DontShow->isChecked());
    f->reject();
  });
  again = true;
  EXPECT_FALSE(ConditionMessageExecute("Note", "short", again));
  EXPECT_TRUE(again);
  EXPECT_EQ(FindCachedForm(&TConditionMessage::staticMetaObject), first);
}

TEST_F(Dialogs, ConditionConfirm) {
  Drive<TConditionConfirm>([](TConditionConfirm* f) {
    EXPECT_FALSE(f->Answer->isChecked());
    QTest::mouseClick(f->Question, Qt::LeftButton);  // the label toggles the answer
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  bool answer = false, again = false;
  // The answer goes from false to true through the label, and again becomes true because the
  // DontShow box was left unticked.
  EXPECT_TRUE(ConditionConfirmExecute("Ask", "Save the desktop?", answer, again));
  EXPECT_TRUE(answer);
  EXPECT_TRUE(again);
  Drive<TConditionConfirm>([](TConditionConfirm* f) {
    f->Answer->setChecked(false);
    f->DontShow->setChecked(true);
    // Both boxes were changed before the rejection, so the unchanged variables below show that a
    // rejected form is not read back.
    f->reject();
  });
  EXPECT_FALSE(ConditionConfirmExecute("Ask", "Save?", answer, again));
  EXPECT_TRUE(answer);
  EXPECT_TRUE(again);
}

TEST(SelectStringModel, Indexes) {
  // Sorted, the rows are a, b, c, which stand at 2, 0 and 1 in the caller's list.
  CSelectStringModel sorted{{"b", "c", "a"}, true};
  EXPECT_EQ(sorted.Shown(), (CTextList{"a", "b", "c"}));
  struct {
    int index, row;
  } cases[] = {{2, 0}, {0, 1}, {-1, -1}, {-5, 0}, {3, 0}};
  // Index 2 is a, shown in row 0, and index 0 is b, shown in row 1. Of the indexes outside the
  // list only -1 means no selection; -5 and 3 fall back to the first row.
  for (auto& c : cases) EXPECT_EQ(sorted.InitialRow(c.index), c.row) << c.index;
  EXPECT_EQ(sorted.ResultIndex(0), 2);
  // No chosen row gives no index.
  EXPECT_EQ(sorted.ResultIndex(-1), -1);
  // Without sorting, rows and indexes are the same.
  CSelectStringModel plain{{"b", "c", "a"}, false};
  EXPECT_EQ(plain.InitialRow(2), 2);
  EXPECT_EQ(plain.ResultIndex(1), 1);
}

TEST_F(Dialogs, SelectStringKeysMoveAClickChooses) {
  Drive<TSelectString>([](TSelectString* f) {
    // The caller's index 2 is a, which sorting puts into the first row.
    EXPECT_EQ(f->List->currentItem()->text(), "a");
    // An arrow key only moves the selection and the dialog stays open; the click further down
    // accepts it at once.
    QTest::keyClick(f->List, Qt::Key_Down);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->List->currentItem()->text(), "b");
    // Mouse events of an item view go to its viewport, so the click is sent there. Row 2 holds c,
    // which is index 1 in the caller's list.
    QTest::mouseClick(f->List->viewport(), Qt::LeftButton, {}, f->List->visualItemRect(f->List->item(2)).center());
    EXPECT_EQ(f->result(), QDialog::Accepted);
  });
  int index = 2;
  EXPECT_TRUE(SelectStringExecute("Pick", {"b", "c", "a"}, index, true));
  EXPECT_EQ(index, 1);  // "c"
  Drive<TSelectString>([](TSelectString* f) { f->reject(); });
  EXPECT_FALSE(SelectStringExecute("Pick", {"b", "c", "a"}, index, true));
  EXPECT_EQ(index, 1);
}

TEST_F(Dialogs, SelectDirAnswersRelativeToTheBase) {
  SetFolderPicker([](const std::string&, std::string& folder) {
    // The picker gets the folder joined to the base, /w and old; its answer /w/src is then cut
    // back to src.
    EXPECT_EQ(folder, "/w/old");
    folder = "/w/src";
    return true;
  });
  std::string folder = "old";
  EXPECT_TRUE(SelectDirExecute(nullptr, "Folder", "/w", folder));
  EXPECT_EQ(folder, "src");
  // A picker that answers false leaves the folder as it was.
  SetFolderPicker([](const std::string&, std::string&) { return false; });
  EXPECT_FALSE(SelectDirExecute(nullptr, "Folder", "/w", folder));
  EXPECT_EQ(folder, "src");
}

TEST_F(Dialogs, WindowsList) {
  QWidget other;
  other.setWindowTitle("Memory");
  other.show();
  // Forms inside the multiple-document area are listed as well.
  QMdiArea area;
  auto* inner = new CForm(nullptr);
  inner->setWindowTitle("Disassembly");
  AddMDIChild(&area, inner)->show();
  area.show();
  Drive<TWindowsList>([](TWindowsList* f) {
    EXPECT_EQ(f->Shown->findItems("Disassembly", Qt::MatchExactly).size(), 1);
    ASSERT_EQ(f->Shown->findItems("Memory", Qt::MatchExactly).size(), 1);
    f->Shown->setCurrentItem(f->Shown->findItems("Memory", Qt::MatchExactly)[0]);
    QTest::mouseClick(f->Show, Qt::LeftButton);
  });
  std::string chosen = "before";
  // Choosing a window that is already shown returns true but leaves the string alone; only the
  // Open button of the second page fills it.
  EXPECT_TRUE(WindowsListExecute({"Registers", "Code"}, chosen));
  EXPECT_EQ(chosen, "before");
  Drive<TWindowsList>([](TWindowsList* f) {
    f->Pages->setCurrentIndex(1);
    EXPECT_EQ(f->Openable->item(0)->text(), "Code");  // sorted
    // After sorting, row 1 is Registers, although it was given first.
    f->Openable->setCurrentRow(1);
    QTest::mouseClick(f->Open, Qt::LeftButton);
  });
  EXPECT_TRUE(WindowsListExecute({"Registers", "Code"}, chosen));
  EXPECT_EQ(chosen, "Registers");
  Drive<TWindowsList>([](TWindowsList* f) {
    f->Shown->setCurrentItem(f->Shown->findItems("Memory", Qt::MatchExactly)[0]);
    // Close acts while the dialog stays open: the line leaves the list at once, and the rejection
    // that follows does not bring the window back.
    QTest::mouseClick(f->Close, Qt::LeftButton);
    EXPECT_TRUE(f->Shown->findItems("Memory", Qt::MatchExactly).isEmpty());
    f->reject();
  });
  EXPECT_FALSE(WindowsListExecute({}, chosen));
  EXPECT_FALSE(other.isVisible());
}

TEST_F(Dialogs, BoolListEdit) {
  Drive<TBoolListEdit>([](TBoolListEdit* f) {
    ASSERT_EQ(f->Checks.size(), 3u);
    EXPECT_TRUE(f->Checks[1]->isChecked());
    // The boxes are laid out one below the other, in the order of the options.
    EXPECT_GT(f->Checks[1]->y(), f->Checks[0]->y());
    f->Checks[0]->setChecked(true);
    f->Checks[1]->setChecked(false);
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  std::vector<bool> states{false, true, false};
  EXPECT_TRUE(BoolListEditExecute("Options", {"one", "two", "three"}, states));
  EXPECT_EQ(states, (std::vector<bool>{true, false, false}));
  // The form is kept for the next call but its boxes are not, so another list of options starts
  // without old ones.
  EXPECT_TRUE(static_cast<TBoolListEdit*>(FindCachedForm(&TBoolListEdit::staticMetaObject))->Checks.empty());
  Drive<TBoolListEdit>([](TBoolListEdit* f) {
    f->Checks[2]->setChecked(true);
    // The box was ticked before Cancel, so the states compared below show that the change is
    // thrown away.
    QTest::mouseClick(f->Cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(BoolListEditExecute("Options", {"one", "two", "three"}, states));
  EXPECT_EQ(states, (std::vector<bool>{true, false, false}));
  // With no options at all the dialog still opens and can be confirmed.
  std::vector<bool> none;
  Drive<TBoolListEdit>([](TBoolListEdit* f) { QTest::mouseClick(f->Ok, Qt::LeftButton); });
  EXPECT_TRUE(BoolListEditExecute("Empty", {}, none));
}

TEST(SetEditorModel, Operations) {
  CSetEditorModel m;
  EXPECT_FALSE(m.CanAccept());
  EXPECT_FALSE(m.Add(""));
  m.Add("a");
  m.Add("b");
  m.Add("a");  // duplicates are allowed
  // The last of a, b, a moves up, which gives a, a, b, and the selection goes with it to 1.
  m.Selected = 2;
  m.Up();
  EXPECT_EQ(m.Items, (CTextList{"a", "a", "b"}));
  EXPECT_EQ(m.Selected, 1);
  m.Selected = 0;
  m.Up();  // already first
  // From a, a, b the first line goes down twice and ends at 2, which gives a, b, a.
  m.Down();
  m.Down();
  EXPECT_EQ(m.Items, (CTextList{"a", "b", "a"}));
  // The last line is deleted, so the selection steps back to 1 and does not point past the end.
  m.Delete();
  EXPECT_EQ(m.Items, (CTextList{"a", "b"}));
  EXPECT_EQ(m.Selected, 1);
  // AllowEmpty is about an empty line, not an empty list: after Clear the list still cannot be
  // accepted.
  m.AllowEmpty = true;
  EXPECT_TRUE(m.Add(""));
  m.Clear();
  EXPECT_FALSE(m.CanAccept());
}

TEST_F(Dialogs, SetEditor) {
  Drive<TSetEditor>([](TSetEditor* f) {
    QTest::mouseClick(f->DeleteAll, Qt::LeftButton);
    QTest::mouseClick(f->Ok, Qt::LeftButton);  // an empty list cannot be confirmed
    EXPECT_NE(f->result(), QDialog::Accepted);
    QTest::mouseClick(f->Add, Qt::LeftButton);  // an empty line is not added
    EXPECT_EQ(f->List->count(), 0);
    QTest::keyClicks(f->Edit, "R0");
    QTest::mouseClick(f->Add, Qt::LeftButton);
    // Ctrl+Enter in the edit confirms the dialog: no button is pressed after it, yet the call
    // returns true.
    QTest::keyClick(f->Edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f->Edit->text(), "R0");
  });
  CStringList list{"x", "y"};
  EXPECT_TRUE(SetEditorExecute("Watches", list, false));
  EXPECT_EQ(list.ToVector(), (CTextList{"R0"}));
  Drive<TSetEditor>([](TSetEditor* f) {
    // The form works on its own lines, so clearing them and cancelling leaves the caller's list
    // with R0.
    QTest::mouseClick(f->DeleteAll, Qt::LeftButton);
    QTest::mouseClick(f->Cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(SetEditorExecute("Watches", list, false));
  EXPECT_EQ(list.ToVector(), (CTextList{"R0"}));
}

namespace {
// Three parameters of different kinds, a number, a flag and a folder. They are added out of order,
// so sorting by name shows: Folder, Speed, Trace.
void SampleParams(CParamList& list) {
  list.AddParam("Speed", "Clock in Hz", 1000);
  list.AddParam("Trace", "Trace every step", false);
  list.AddParam("Folder", "Where the output goes", std::string("out"), uint16_t(CBaseDir::bdStartPath));
}
}  // namespace

TEST(EditParametersModel, RowsEditsAndFiles) {
  CTempDir dir;
  CParamList list;
  SampleParams(list);
  CEditParametersModel m;
  m.App = &AppContext();
  m.Open(list);
  ASSERT_EQ(m.Rows.size(), 3u);
  EXPECT_EQ(m.Rows[0].Name, "Folder");  // by name
  // Row 1 is Speed after sorting; the description is shown with a full stop added.
  EXPECT_EQ(m.Description(1), "Clock in Hz.");
  // Row 0 is the folder, which was added with the start path as its base.
  EXPECT_EQ(m.BasePathFor(0), GetBasePath(CBaseDir::bdStartPath));
  // Row 2 is the flag Trace, which starts as false.
  m.Toggle(2);
  EXPECT_EQ(m.Rows[2].Value, "true");
  m.Rows[2].Value = "yes";  // only "true" is true
  m.Rows[1].Value = "2000";
  // Saved as edited, before any OK.
  const std::string file = (dir.Path / "p.cfg").string();
  m.Save(file);
  CParamList saved;
  saved.LoadFromFile(file);
  EXPECT_EQ(saved.GetParam("Speed")->Int, 2000);
  // The word yes was saved as false, although Toggle had set the flag to true before.
  EXPECT_FALSE(saved.GetParam("Trace")->Bool);
  EXPECT_EQ(list.GetParam("Speed")->Int, 1000);  // the caller's list waits for OK

  // Loading replaces the whole working copy, with parameters the caller did not have.
  dir.Write("other.cfg", "Extra | new one dec: 7\r\nSpeed dec: 5\r\n");
  m.Load((dir.Path / "other.cfg").string());
  // Folder and Trace are not in the file and are gone from the copy; nothing is merged.
  ASSERT_EQ(m.Rows.size(), 2u);
  // Accept makes the caller's list equal to the copy, so it shrinks from three parameters to two
  // and gains Extra.
  m.Accept(list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetParam("Extra")->Int, 7);
  // With no name the caption ends without a blank.
  EXPECT_EQ(ParametersCaption(""), "Параметры");
  EXPECT_EQ(ParametersCaption("UART"), "Параметры UART");
}

TEST_F(Dialogs, EditParametersThroughTheList) {
  Drive<TEditParameters>([](TEditParameters* f) {
    EXPECT_EQ(f->windowTitle(), "Параметры Timer");
    EXPECT_EQ(f->Table->currentItem()->text(0), "Folder");
    EXPECT_EQ(f->Description->toPlainText(), "Where the output goes.");
    // Row 1 is Speed. The old value is selected so that typing replaces it, and the table follows
    // the edit box before Ok is pressed.
    f->Table->setCurrentItem(f->Table->topLevelItem(1));
    f->Value->selectAll();
    QTest::keyClicks(f->Value, "42");
    EXPECT_EQ(f->Table->currentItem()->text(1), "42");
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  CParamList list;
  SampleParams(list);
  EXPECT_TRUE(list.Edit("Timer"));
  EXPECT_EQ(list.GetParam("Speed")->Int, 42);
  Drive<TEditParameters>([](TEditParameters* f) {
    f->Table->setCurrentItem(f->Table->topLevelItem(2));
    EXPECT_EQ(f->Table->currentItem()->text(1), "false");
    // A double click on the row of a flag toggles it; the signal is emitted directly in place of a
    // real double click.
    emit f->Table->itemDoubleClicked(f->Table->currentItem(), 1);
    EXPECT_EQ(f->Table->currentItem()->text(1), "true");
    QTest::mouseClick(f->Cancel, Qt::LeftButton);
  });
  // The table already showed true when Cancel was pressed, so the flag must still be false in the
  // list.
  EXPECT_FALSE(list.Edit("Timer"));
  EXPECT_FALSE(list.GetParam("Trace")->Bool);
}

TEST_F(Dialogs, EditParametersSavesTheTableBeforeOk) {
  CTempDir dir;
  const std::string saved = AppContext().StartPath;
  // The start path is shared by the whole program, so it points to the temporary folder only until
  // the end of this test.
  AppContext().StartPath = dir.Path.string();
  SetFilePicker([](CQtFileDialog& d) {
    EXPECT_EQ(d.Filter, "Файл с параметрами|*.cfg");
    d.FileName = AppContext().StartPath + "/device.cfg";
    return true;
  });
  Drive<TEditParameters>([](TEditParameters* f) {
    // The cell of the table is changed directly, not through the edit box, and Save has to write
    // that value.
    f->Table->topLevelItem(1)->setText(1, "77");
    QTest::mouseClick(f->Save, Qt::LeftButton);
    f->reject();
  });
  CParamList list;
  SampleParams(list);
  EXPECT_FALSE(list.Edit(""));
  // The rejected dialog leaves 1000 in the list, while the file written before it holds 77.
  EXPECT_EQ(list.GetParam("Speed")->Int, 1000);
  CParamList file;
  file.LoadFromFile((dir.Path / "device.cfg").string());
  EXPECT_EQ(file.GetParam("Speed")->Int, 77);
  AppContext().StartPath = saved;
}

TEST(SelectDesktopModel, FileActions) {
  CTempDir dir;
  CSelectDesktopModel m;
  m.Fill(dir.Path.string(), "TKD");
  EXPECT_TRUE(m.Entries.empty());
  // In an empty list there is no row to select, whatever the name.
  EXPECT_EQ(m.InitialRow("x.TKD"), -1);

  dir.Write("Work.TKD", "work");
  dir.Write("Lab.~TK", "old lab");
  dir.Write("Work.~TK", "old work");
  dir.Write("note.txt", "keep");
  m.Fill(dir.Path.string(), "TKD");
  // Only files with the given extension are listed, and without it: the two backups and the note
  // stay out.
  EXPECT_EQ(m.Entries, (CTextList{"Work"}));
  // The folder, the extension and the case of the letters do not count, so this path finds Work.
  EXPECT_EQ(m.InitialRow("/else/work.tkd"), 0);
  // A backup without its desktop becomes the desktop.
  // clang-format off
  EXPECT_TRUE(m.Restore("Lab.~TK", [](const std::string&) -> bool { ADD_FAILURE(); return false; }));
  // clang-format on
  EXPECT_EQ(m.Entries, (CTextList{"Lab", "Work"}));
  EXPECT_EQ(dir.Read("Lab.TKD"), "old lab");
  EXPECT_FALSE(fs::exists(dir.Path / "Lab.~TK"));
  // Over an existing desktop, answered no: nothing moves; yes: the two change places.
  EXPECT_FALSE(m.Restore("Work.~TK", [](const std::string&) { return false; }));
  EXPECT_EQ(dir.Read("Work.TKD"), "work");
  EXPECT_TRUE(m.Restore("Work.~TK", [](const std::string&) { return true; }));
  EXPECT_EQ(dir.Read("Work.TKD"), "old work");
  EXPECT_EQ(dir.Read("Work.~TK"), "work");

  // Row 1 is Work, which holds the old content since the exchange above. Copy returns the row of
  // the new entry, wherever sorting puts it.
  const int copy = m.Copy(1, "Copy.TKD");
  EXPECT_EQ(m.Entries[size_t(copy)], "Copy");
  EXPECT_EQ(dir.Read("Copy.TKD"), "old work");
  // Only the chosen desktop goes, and only after yes.
  EXPECT_FALSE(m.Delete(0, [](const std::string&) { return false; }));
  // In the order Copy, Lab, Work, row 0 is the new copy; the question is asked with its full path.
  EXPECT_TRUE(m.Delete(0, [&](const std::string& f) {
    EXPECT_EQ(f, (dir.Path / "Copy.TKD").string());
    return true;
  }));
  EXPECT_EQ(m.Entries, (CTextList{"Lab", "Work"}));
  // Left are Lab.TKD, Work.TKD, the backup Work.~TK and the note; the backup Lab.~TK became the
  // desktop.
  EXPECT_EQ(dir.Snapshot().size(), 4u);
  EXPECT_EQ(dir.Read("note.txt"), "keep");
}

TEST_F(Dialogs, SelectDesktopCancelChangesNothing) {
  CTempDir dir;
  const std::string saved = AppContext().StartPath;
  AppContext().StartPath = dir.Path.string();
  dir.Write("A.TKD", "a");
  dir.Write("B.TKD", "b");
  dir.Write("B.~TK", "old b");
  const auto before = dir.Snapshot();
  Drive<TSelectDesktop>([](TSelectDesktop* f) {
    // The file given is sub/b.TKD; its name finds B in spite of the folder and the small letter.
    EXPECT_EQ(f->List->currentItem()->text(), "B");
    // Every file action asked and refused, then the window closed.
    SetFilePicker([](CQtFileDialog&) { return false; });
    QTest::mouseClick(f->Restore, Qt::LeftButton);
    QTest::mouseClick(f->Copy, Qt::LeftButton);
    f->Languages->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    emit f->Languages->activated(1);
    EXPECT_EQ(f->Languages->currentText(), "English");  // what the method answered
    f->reject();
  });
  std::string file = "sub/b.TKD";
  std::vector<std::string> asked;
  // Notes which language was asked for and answers English each time, as if the switch to another
  // one had failed.
  auto method = [&](const std::string& l) {
    asked.push_back(l);
    return std::string("English");
  };
  EXPECT_FALSE(SelectDesktopExecute(file, AppContext().StartPath, "TKD", {"English", "Russian"}, "English", method));
  EXPECT_EQ(file, "sub/b.TKD");
  // Names and contents of the whole folder are compared, so a file added, removed or rewritten
  // would show.
  EXPECT_EQ(dir.Snapshot(), before);
  EXPECT_EQ(asked, (std::vector<std::string>{"Russian"}));

  Drive<TSelectDesktop>([](TSelectDesktop* f) { QTest::mouseClick(f->LoadB, Qt::LeftButton); });
  EXPECT_TRUE(SelectDesktopExecute(file, AppContext().StartPath, "TKD", {}, "", nullptr));
  // The answer is the name as listed, with the extension and without the folder sub that the
  // caller gave.
  EXPECT_EQ(file, "B.TKD");
  Drive<TSelectDesktop>([](TSelectDesktop* f) { QTest::mouseClick(f->Default, Qt::LeftButton); });
  EXPECT_TRUE(SelectDesktopExecute(file, AppContext().StartPath, "TKD", {}, "", nullptr));
  // The Default button also counts as a choice: the call returns true with an empty name.
  EXPECT_EQ(file, "");
  AppContext().StartPath = saved;
}

// The boxes of the select-desktop dialog take their texts from the language file; a text
// full of conversions is filled in as text and never read as a format.
TEST_F(Dialogs, SelectDesktopBoxesFillLanguageTextsAsText) {
  ASSERT_NE(AppContext().GlobalLanguage, nullptr);
  ASSERT_NE(ControlsContext().FlatSystemObject, nullptr);
  CTempDir dir;
  // Read as a printf format, each conversion would ask for an argument that is not there; filled
  // in as text it simply appears as it stands.
  const std::string hostile = "%s%n%x%s%n%x%s%n%x";
  {
    // A language file is made from text: a script with one object block goes into a configuration,
    // which is then written as a component file.
    CConfiguration language;
    CStringList script;
    script.Add("CFlatSystemObject {");
    for (const char* text : {"FileExists", "DelFile", "RestoreDesktop"})
      script.Add(std::string("  ") + text + " = '" + hostile + "'");
    script.Add("}");
    language.SetList(&script);
    SafeWriteComponentResFile((dir.Path / "Hostile.Lng").string(), &language, CConfiguration::FileSignature, 0,
                              nullptr);
  }
  // Loading the language file changes these texts for the whole program, so they are kept here and
  // put back at the end.
  const QString fileExists = ControlsContext().FlatSystemObject->FileExists,
                delFile = ControlsContext().FlatSystemObject->DelFile;
  AppContext().GlobalLanguage->LoadFromFile((dir.Path / "Hostile.Lng").string(), true);
  // Unless the texts have arrived in the object, the boxes below would prove nothing, so the test
  // stops here.
  ASSERT_EQ(ControlsContext().FlatSystemObject->DelFile.toStdString(), hostile);
  ASSERT_EQ(ControlsContext().FlatSystemObject->FileExists.toStdString(), hostile);

  const std::string saved = AppContext().StartPath;
  AppContext().StartPath = dir.Path.string();
  dir.Write("A.TKD", "a");
  dir.Write("A.~TK", "old a");
  Drive<TSelectDesktop>([&](TSelectDesktop* f) {
    // The boxes are answered by their default (No) and logged, text and all.
    SetJobMode(true);
    // The picker chooses the backup of A, whose desktop exists, so Restore has to ask before it
    // replaces anything.
    SetFilePicker([&](CQtFileDialog& d) {
      d.FileName = (dir.Path / "A.~TK").string();
      return true;
    });
    QTest::mouseClick(f->Restore, Qt::LeftButton);
    f->List->setCurrentRow(0);
    // The Delete key in the list asks before it removes the selected desktop.
    QTest::keyClick(f->List, Qt::Key_Delete);
    f->reject();
  });
  std::string file = "A.TKD";
  EXPECT_FALSE(SelectDesktopExecute(file, AppContext().StartPath, "TKD", {}, "", nullptr));
  // With both questions answered No, the desktop and its backup keep their contents.
  EXPECT_EQ(dir.Read("A.TKD"), "a");
  EXPECT_EQ(dir.Read("A.~TK"), "old a");
  AppContext().StartPath = saved;
  ControlsContext().FlatSystemObject->FileExists = fileExists;
  ControlsContext().FlatSystemObject->DelFile = delFile;
}

// The flags words are the attribute words of the editor's Systems text: the first letter is
// the shown mark, the letters after it the form.
TEST(NumSystemsModel, FlagsWordsAreTheSystemsTextsLetters) {
  CNumSystemsModel m;
  GetDecNumbersAttr("16+;10-s;2+f;8", m.Radices, m.Flags);
  // For 10-s the mark - (2D) fills the higher byte and the letter s (73) the lower one.
  EXPECT_EQ(m.Flags[1], 0x2D73u) << "first letter highest, as the text reader packs it";
  // The 8 has no mark at all and counts as hidden, just like 10 with its minus.
  EXPECT_EQ(m.Checked(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(m.Names()[1], NumSystemToString(10, true, false));
  EXPECT_EQ(m.Names()[2], NumSystemToString(2, false, true));
  // At least one system has to stay shown.
  EXPECT_FALSE(CNumSystemsModel::CanAccept({false, false, false, false}));
  int bits = 8;
  std::vector<uint32_t> flags = m.Flags;
  m.BitsEditable = false;
  // The marks are written from the checks: 16 becomes hidden, 10 and 8 become shown, and the
  // letters s and f stay. The 12 is ignored because the bits cannot be edited, so bits keeps 8.
  m.Apply(12, {false, true, true, true}, bits, flags.data());
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(SetDecNumbersAttr(m.Radices.data(), flags.data(), int(flags.size())), "16-;10+s;2+f;8+");
}

TEST_F(Dialogs, NumSystemsProperties) {
  Drive<TNumSystemsProperties>([](TNumSystemsProperties* f) {
    EXPECT_EQ(f->Bits->value(), 16);
    EXPECT_TRUE(f->Bits->isEnabled());
    // With every system unticked, the first Ok must leave the dialog open.
    for (int i = 0; i < f->Types->count(); ++i) f->Types->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(f->Ok, Qt::LeftButton);
    EXPECT_NE(f->result(), QDialog::Accepted);  // nothing shown: Ok does not close
    f->Types->item(1)->setCheckState(Qt::Checked);
    f->Bits->setValue(24);
    QTest::mouseClick(f->Ok, Qt::LeftButton);
  });
  int bits = 16;
  const int radices[] = {16, 10};
  // The words hold the mark alone, with no form letter after it.
  uint32_t flags[] = {'+', '+'};
  EXPECT_TRUE(NumSystemsPropertiesExecute(bits, radices, flags, 2, true));
  EXPECT_EQ(bits, 24);
  // Item 0 stayed unticked and turns from + to -, while item 1 was ticked again and keeps its +.
  EXPECT_EQ(flags[0], uint32_t('-'));
  EXPECT_EQ(flags[1], uint32_t('+'));
  Drive<TNumSystemsProperties>([](TNumSystemsProperties* f) { QTest::mouseClick(f->Cancel, Qt::LeftButton); });
  EXPECT_FALSE(NumSystemsPropertiesExecute(bits, radices, flags, 2, true));
  EXPECT_EQ(flags[0], uint32_t('-'));
}

// The editor's popup opens the dialog on its own systems; OK writes them back into its
// Systems text. The signed and floating forms survive, and a system can be hidden and shown.
TEST_F(Dialogs, NumSystemsEditorThroughItsDialogAndBack) {
  struct Case {
    const char* systems;
    std::vector<int> toggled;  // items clicked in the dialog
    const char* after;
    int shown;
  };
  const Case cases[] = {
      {"2+;10+s;16+;256+", {}, "2+;10+s;16+;256+", 4},
      {"2+;10+s;16+;256+", {1}, "2+;10-s;16+;256+", 3},
      {"2+;10-s;16+;10+f", {1, 2}, "2+;10+s;16-;10+f", 2},  // no floating form of 8 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systems);
    QWidget owner;
    auto* ns = new CNumSystems(&owner);
    ns->SetSystems(c.systems);
    ns->SetBits(8);
    std::vector<QString> names;
    // The names are collected inside the driver, since the items are to be read as the open dialog
    // shows them.
    Drive<TNumSystemsProperties>([&](TNumSystemsProperties* f) {
      for (int i = 0; i < f->Types->count(); ++i) names.push_back(f->Types->item(i)->text());
      for (int i : c.toggled) {
        QListWidgetItem* item = f->Types->item(i);
        const QRect r = f->Types->visualItemRect(item);
        // The check box sits at the item's left end.
        QTest::mouseClick(f->Types->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
      }
      QTest::mouseClick(f->Ok, Qt::LeftButton);
    });
    ASSERT_EQ(ns->PopupMenu()->actions().size(), 1);
    // The menu's one action opens the dialog and returns when it has closed, so names is filled by
    // the next line.
    ns->PopupMenu()->actions()[0]->trigger();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1].toStdString(), NumSystemToString(10, true, false));
    EXPECT_EQ(ns->GetSystems().toStdString(), c.after);
    // A system counts when it is marked + and has a form for 8 bits. In the third case 2+ and 10+s
    // count, 16- is hidden and 10+f has no such form, which makes 2.
    EXPECT_EQ(ns->Systems().ShownCount(), c.shown);
  }
}

TEST_F(Dialogs, ProgressWindow) {
  ShowProgressShow(0, 50);
  auto* f = static_cast<TShowProgress*>(ProgressWindow());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->Percent->text(), "0%");
  ShowProgressSetText("Scanning devices");
  ShowProgressSetPosition(25, 50);
  EXPECT_EQ(f->Bar->value(), 25);
  EXPECT_EQ(f->Bar->maximum(), 50);
  // Position 25 of 50 is shown as 50%; the percentage is worked out from the range and is not the
  // position itself.
  EXPECT_EQ(f->Percent->text(), "50%");
  EXPECT_EQ(f->Text->text(), "Scanning devices");
  ShowProgressClose();
  EXPECT_FALSE(f->isVisible());
  ShowProgressShow(0, 10);
  // The window is kept after closing; a second run shows the same one and starts again from 0.
  EXPECT_EQ(ProgressWindow(), f);
  EXPECT_EQ(f->Bar->value(), 0);
  ShowProgressClose();
}

TEST_F(Dialogs, LoadError) {
  struct {
    bool canDelete;
    int key;  // 0: press Delete
    bool result, deleted;
  } cases[] = {
      {true, 0, true, true},
      {true, Qt::Key_Return, true, false},   // Enter takes Ignore
      {true, Qt::Key_Escape, false, false},  // Esc takes Abort
      {false, 0, true, false},               // Delete is disabled: the click does nothing, then Ignore
  };
  for (auto& c : cases) {
    Drive<TLoadError>([&c](TLoadError* f) {
      EXPECT_EQ(f->Delete->isEnabled(), c.canDelete);
      EXPECT_EQ(f->ClassName->text(), "CFlatDock");
      if (c.key == 0) {
        QTest::mouseClick(f->Delete, Qt::LeftButton);
        // The click on the disabled button closes nothing, so the dialog still has to be answered.
        if (!c.canDelete) QTest::mouseClick(f->Ignore, Qt::LeftButton);
      } else {
        QTest::keyClick(f, Qt::Key(c.key));
      }
    });
    // Starts as the opposite of the expected value, so the check passes only when the call has set
    // it.
    bool del = !c.deleted;
    EXPECT_EQ(LoadErrorExecute("CFlatDock", "Left", "bad property", del, c.canDelete), c.result) << c.key;
    EXPECT_EQ(del, c.deleted) << c.key;
  }
  // The component files ask through the same dialog.
  Drive<TLoadError>([](TLoadError* f) { QTest::mouseClick(f->Abort, Qt::LeftButton); });
  // Abort has to come back as its own answer, not as an error that was ignored.
  EXPECT_EQ(ComponentUI().LoadError("CFlatDock", "Left", "bad", true), CLoadErrorAnswer::Abort);
}
