// The views' selection and properties dialogs: their headless rules by tables, and each
// form driven offscreen as a person would (job mode off): OK applies what the dialog
// returns to the view, Cancel changes nothing, OK is refused while the dialog is not
// complete, and a new view asks first (a cancelled first question fails the view).
#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/components/language.h"
#include "core/stringlist.h"
#include "core/textforms.h"
#include "desktop.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/otherviews.h"
#include "views/varviews.h"
#include "views/viewclasses.h"
#include "views/viewdialogs.h"
#include "views/viewtexts.h"

using controls::CDialogDriver;
using controls::CQtFileDialog;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using core::AppContext;
using core::CStringList;
using core::CStrings;
using core::NameToString;

namespace {

using views::CNames;

// ---- headless rules

TEST(SelectionRules, ShownLinesKeepTheirNamesAndTheRestIsOffered) {
  struct Case {
    CNames All, Shown, Kept, Available;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, {}, {}, {"A", "B", "C"}},
      {{"A", "B", "C"}, {"C", "A \"acc\""}, {"C", "A \"acc\""}, {"B"}},
      // A line naming nothing of the device is dropped; its label does not save it.
      {{"A", "B"}, {"X \"gone\"", "B"}, {"B"}, {"A"}},
      {{}, {"A"}, {}, {}},
  };
  // CompactChoice edits its second argument in place, so each row works on a copy and checks both
  // results. In the second row the kept lines stay in the order of the choice (C, then A), while
  // the names left over follow the order of All.
  for (const Case& c : cases) {
    CNames shown = c.Shown;
    EXPECT_EQ(views::CompactChoice(c.All, shown), c.Available);
    EXPECT_EQ(shown, c.Kept);
  }
}

// All rows start from the same two-page offer. In the second row one flag is given, so the default
// R0 is not brought in and the registers page stays empty with all three names on offer. In the
// third row R9 is dropped because the offer lacks it, and R2 keeps its label.
TEST(SelectionRules, DefaultsOnlyWhenEveryGivenListIsEmptyAndOkNeedsCaptionAndAResource) {
  views::CResourceOffer offer;
  offer.Pages = 2;
  offer.All[0] = {"R0", "R1", "R2"};
  offer.Defaults[0] = {"R0"};
  offer.All[1] = {"C", "Z"};
  offer.Defaults[1] = {"Z"};
  struct Case {
    CNames Regs, Flags;
    std::string Caption;
    CNames ShownRegs, ShownFlags, AvailableRegs;
    std::string ShownCaption;
  };
  const Case cases[] = {
      {{}, {}, "", {"R0"}, {"Z"}, {"R1", "R2"}, "Registers"},
      {{}, {"C"}, "Mine", {}, {"C"}, {"R0", "R1", "R2"}, "Mine"},  // a flags-only choice stays so
      {{"R2 \"x\"", "R9"}, {}, "", {"R2 \"x\""}, {}, {"R0", "R1"}, "Registers"},
  };
  for (const Case& c : cases) {
    const CNames given[2] = {c.Regs, c.Flags};
    views::CSelectResourcesModel m;
    m.Start(offer, given, c.Caption, "Registers", 3);
    EXPECT_EQ(m.Shown[0], c.ShownRegs);
    EXPECT_EQ(m.Shown[1], c.ShownFlags);
    EXPECT_EQ(m.Available[0], c.AvailableRegs);
    EXPECT_EQ(m.Caption, c.ShownCaption);
    EXPECT_EQ(m.Columns, 3);
  }
  // This model never went through Start, so its lists and caption are empty and each condition can
  // be switched by hand. One line on the second page is enough for OK, even though the first page
  // is empty and Offer.Pages is still 1.
  views::CSelectResourcesModel m;
  m.Caption = "Regs";
  EXPECT_FALSE(m.CanAccept());  // nothing shown
  m.Shown[1] = {"C"};
  EXPECT_TRUE(m.CanAccept());
  m.Caption.clear();
  EXPECT_FALSE(m.CanAccept());
}

TEST(SelectionRules, MemoryPropertiesProposeTheCaptionAndCountColumnsInSteps) {
  const CNames memories = {"Code", "Data", "XData"};
  struct Case {
    std::string Caption;
    int Step, Columns, Index;
    std::string ShownCaption;
    int ShownIndex, Spinner;
  };
  const Case cases[] = {
      {"", 1, 8, -1, "Memory: Code", 0, 8},  // a new view: the first memory, caption from it
      {"", 1, 8, 2, "Memory: XData", 2, 8},
      {"Mine", 2, 3, 1, "Mine", 1, 6},  // a given caption wins; the spinner counts step × columns
  };
  for (const Case& c : cases) {
    views::CMemoryPropsModel m;
    m.Start("Memory", c.Step, c.Caption, c.Columns, 4, c.Index, memories);
    EXPECT_EQ(m.Caption, c.ShownCaption);
    EXPECT_EQ(m.Index, c.ShownIndex);
    EXPECT_EQ(m.Spinner, c.Spinner);
    // Columns() divides the spinner by the step, so it must give back the number passed to Start:
    // in the third row 3 columns × step 2 is 6, and 6 / 2 is 3.
    EXPECT_EQ(m.Columns(), c.Columns);
  }
  views::CMemoryPropsModel m;
  m.Start("Stack", 2, "", 1, 4, -1, memories);
  m.Select(1);
  EXPECT_EQ(m.Caption, "Stack: Data");
  m.SelectByName("gone");  // a loaded name the list lacks selects the first memory
  EXPECT_EQ(m.Index, 0);
  m.SelectByName("XData");
  EXPECT_EQ(m.Index, 2);
  // Index 2 is still valid here, so the empty caption alone blocks OK. The restart below turns
  // this round: the caption is filled in, but an empty memory list leaves no valid index.
  m.Caption.clear();
  EXPECT_FALSE(m.CanAccept());
  m.Start("Memory", 1, "", 1, 1, -1, {});
  m.Caption = "x";
  EXPECT_FALSE(m.CanAccept());  // no memory chosen
}

TEST(SelectionRules, ADeviceViewsSettingsFileAppliesItsConfigurationOnlyToItsType) {
  const CNames types = {"Panel", "Scope"};
  struct Case {
    int Index;  // -1: a new view
    std::string LoadedType;
    bool Applied;
    int ShownIndex;
    bool Enabled;
  };
  const Case cases[] = {
      {-1, "Scope", true, 1, false},  // a new view takes the file's type, which is then fixed
      {-1, "Radar", false, 0, true},  // a type the device lacks changes only the caption
      {0, "Panel", true, 0, false},
      {0, "Scope", false, 0, false},  // an existing view keeps its type
  };
  for (const Case& c : cases) {
    views::CCustomPropsModel m;
    m.Start("", c.Index, types);
    // With no caption given, Start proposes the name of the selected type. A new view's index of
    // -1 selects row 0, which std::max reproduces: both -1 and 0 expect Panel.
    EXPECT_EQ(m.Caption, types[std::size_t(std::max(c.Index, 0))]);
    // The result only says whether the file's configuration fits the selected type. The caption is
    // taken over in each row, also where Load returns false.
    EXPECT_EQ(m.Load("Loaded", c.LoadedType), c.Applied) << c.LoadedType;
    EXPECT_EQ(m.Caption, "Loaded");
    EXPECT_EQ(m.Index, c.ShownIndex);
    EXPECT_EQ(m.ListEnabled, c.Enabled);
  }
  // Start was given a valid index, so the list is locked and Select must leave both index and
  // caption alone. Otherwise the caption would turn into Panel.
  views::CCustomPropsModel m;
  m.Start("Mine", 1, types);
  m.Select(0);  // the type of an existing view is fixed
  EXPECT_EQ(m.Index, 1);
  EXPECT_EQ(m.Caption, "Mine");
}

TEST(SelectionRules, VariablesOfferWhatTheWindowLacksAndAddTypedNames) {
  views::CSelectVarsModel m;
  m.Start({"i", "count", "buffer"}, {"count", "gone"}, {}, "", "Variables", 2);
  EXPECT_EQ(m.Model, (CNames{"i", "buffer"}));  // a window name the program lacks stays
  EXPECT_EQ(m.Window, (CNames{"count", "gone"}));
  EXPECT_EQ(m.Caption, "Variables");
  EXPECT_TRUE(m.CanAccept());
  // One filled list is enough: without window names OK is refused, and a single user variable
  // allows it again. The caption is set throughout, so it does not affect either answer.
  m.Window.clear();
  EXPECT_FALSE(m.CanAccept());
  m.User = {"cpu.Register.R7"};
  EXPECT_TRUE(m.CanAccept());
  // A pointer is passed so that no selected line (null) differs from a selected one. Whole names
  // are compared, so cou counts as typed although count begins with it, and an empty filter adds
  // nothing.
  const std::string selected = "count";
  struct Case {
    std::string Filter;
    const std::string* Selected;
    bool Typed;
  };
  const Case cases[] = {
      {"", nullptr, false},     {"", &selected, false}, {"count", &selected, false},
      {"cou", &selected, true}, {"x", nullptr, true},
  };
  for (const Case& c : cases) EXPECT_EQ(views::AddsTypedName(c.Filter, c.Selected), c.Typed) << c.Filter;
}

TEST(SelectionRules, AUserVariableStartsFromItsResourceAndAChosenResourceTakesItsWholeRange) {
  views::CEditVarModel m;
  // Takes the place of the processor's lookup: Data starts at 0x20 and has 16 words of 8 bits, and
  // other names have no extent.
  m.ExtentOf = [](const std::string& name, views::CEditVarModel::CExtent& e) {
    if (name != "Data") return false;
    e = {0x20, 16, 8};
    return true;
  };
  // The four entries are first word, first bit, last word and last bit. The second Start below
  // passes them through, and words 2 and 3 come back.
  const std::string none[4] = {"", "", "", ""}, range[4] = {"2", "", "3", ""};
  m.Start("cpu", {"Register.R7", "Memory.Data"}, "", "", "", "", none);  // a new variable
  EXPECT_EQ(m.Index, -1);
  EXPECT_EQ(m.FirstWord, "0");
  EXPECT_FALSE(m.CanAccept());
  m.Start("cpu", {"Register.R7", "Memory.Data"}, "cpu", "memory", "Data", "Buf", range);
  EXPECT_EQ(m.Index, 1);  // the type compares without case
  EXPECT_EQ(m.Caption, "Buf");
  EXPECT_EQ(m.FirstWord + "," + m.LastWord, "2,3");
  m.Select(1);
  EXPECT_EQ(m.Caption, "Data");
  // The values are decimal text: base 0x20 is 32, the last word is 32 + 16 - 1 = 47 and the last
  // bit is 8 - 1 = 7.
  EXPECT_EQ(m.FirstWord + "," + m.FirstBit + "," + m.LastWord + "," + m.LastBit, "32,0,47,7");
  std::string type, name;
  // The chosen line is split at its dot. The type comes back as the line spells it, not as the
  // lower-case memory that was given to Start.
  m.Chosen(type, name);
  EXPECT_EQ(type + "/" + name, "Memory/Data");
}

// ---- the forms, driven offscreen

// A person answers: job mode is off and every dialog shown goes to the driver.
class ViewDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Load({{"cpu", "Cpu8051"}, {"port", "TestPort"}});
    host.resize(700, 500);
    host.show();
  }
  // The driver, the file picker and the job mode outlive the fixture. Drivers and pickers capture
  // locals of a test by reference, so leaving one installed would let a later dialog run code on
  // variables that are gone.
  void TearDown() override {
    SetDialogDriver(nullptr);
    SetFilePicker(nullptr);
    views::SetInJobMode(true);
  }
  // Job mode goes off here and not in SetUp, so a test can first open a view that takes its
  // defaults without asking, and then bring in the person. It stays off until TearDown; a later
  // call only changes who answers.
  void Person(CDialogDriver driver) {
    views::SetInJobMode(false);
    SetDialogDriver(std::move(driver));
  }
  // The class name comes from the meta object of T, so the class asked for and the cast cannot
  // drift apart. The result is null when no T was created; a view whose first dialog was cancelled
  // is still returned, and GetReady tells that it failed.
  template <class T>
  T* Open(const std::string& device) {
    return dynamic_cast<T*>(CreateDeviceView(T::staticMetaObject.className(), &host, d.Manager.get(), device));
  }
  ViewsDesktop d;
  QWidget host;
};

// Turns an action on one form class into a driver for any dialog. If another dialog appears,
// ASSERT_NE leaves the lambda before the null form is used, and the failure names the class that
// was shown. The action is copied into the driver, but whatever it captures by reference must
// still exist when the dialog opens.
template <class T, class F>
CDialogDriver Drive(F action) {
  return [action](QDialog* dialog) {
    auto* form = qobject_cast<T*>(dialog);
    ASSERT_NE(form, nullptr) << dialog->metaObject()->className();
    action(form);
  };
}

void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

// The click goes to the viewport because visualItemRect gives coordinates of that widget, not of
// the list box itself. Scrolling comes first, since an item outside the visible part has no point
// to click. A missing row ends only this helper, and the calling test goes on.
void ClickItem(QListWidget* box, int row) {
  QListWidgetItem* item = box->item(row);
  ASSERT_NE(item, nullptr);
  box->scrollToItem(item);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(item).center());
}

// Bits, pins and registers share the selection form: each kind's view applies its OK and
// ignores its Cancel.
struct SelectCase {
  const char* ViewClass;
  const char* Device;
  // The view classes keep their list and column count under different names. These pointers,
  // filled from lambdas without captures, let one test body reach both.
  CStrings* (*List)(CDeviceView*);
  int (*Columns)(CDeviceView*);
};

// GoogleTest finds this overload through the argument's type and prints the view class for a
// failing parameter instead of the bytes of the struct.
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.ViewClass; }

class ResourceSelection : public ViewDialogs, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(ResourceSelection, OkAppliesTheChosenLinesAndCaptionCancelChangesNothing) {
  const SelectCase c = GetParam();
  auto* view = dynamic_cast<CDeviceView*>(CreateDeviceView(c.ViewClass, &host, d.Manager.get(), c.Device));
  ASSERT_TRUE(view && view->GetReady());  // job mode: the defaults
  // Both values are copied before a dialog opens, as the list behind the pointer is the view's own
  // and changes with OK.
  const auto before = c.List(view)->ToVector();
  const int columns = c.Columns(view);
  std::string first;
  // Empties each page and then moves the second offered line of the first page into the choice.
  // The text is read before Add because the line leaves the offered list. A failed ASSERT returns
  // only from this lambda, so the caller still clicks Cancel or OK and the dialog closes.
  auto choose = [&first](CSelectResourcesForm* f) {
    for (int p = 0; p < f->PageCount; ++p) Click(f->Page[p].RemoveAll);
    ASSERT_GT(f->Page[0].Model->count(), 1);
    first = f->Page[0].Model->item(1)->text().toStdString();
    ClickItem(f->Page[0].Model, 1);
    Click(f->Page[0].Add);
    f->Edit3->setText("Chosen");
  };
  // Cancel follows the same edits that OK will apply below, so an unchanged list and caption show
  // that the form works on its own copy until it is accepted.
  Person(Drive<CSelectResourcesForm>([&](CSelectResourcesForm* f) {
    choose(f);
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(c.List(view)->ToVector(), before);
  EXPECT_NE(view->GetWindowCaptionQ(), "Chosen");
  Person(Drive<CSelectResourcesForm>([&](CSelectResourcesForm* f) {
    EXPECT_EQ(f->Page[0].Window->count(), int(before.size()));  // the dialog starts with the view's lines
    choose(f);
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(c.List(view)->ToVector(), CNames{first});
  EXPECT_EQ(view->GetWindowCaptionQ(), "Chosen");
  EXPECT_EQ(c.Columns(view), columns);
  // The cast relies on all three view classes deriving from CCellsView. The chosen line has no
  // label of its own, so the cell shows the resource name.
  EXPECT_EQ(static_cast<CCellsView*>(view)->Cells()->Model().Labels().Get(0), first);  // rebuilt
}

// The last lambda names each run after its view class, for example CPinView. GoogleTest needs
// these names to be unique, so a second case for the same class would need another naming rule.
INSTANTIATE_TEST_SUITE_P(
    Views, ResourceSelection,
    ::testing::Values(SelectCase{"CRegView", "cpu",
                                 [](CDeviceView* v) { return static_cast<CRegView*>(v)->GetListRegs(); },
                                 [](CDeviceView* v) { return static_cast<CRegView*>(v)->CountRegCols; }},
                      SelectCase{"CBitView", "cpu",
                                 [](CDeviceView* v) { return static_cast<CBitView*>(v)->GetListBits(); },
                                 [](CDeviceView* v) { return static_cast<CBitView*>(v)->CountBitCols; }},
                      SelectCase{"CPinView", "cpu", [](CDeviceView* v) { return static_cast<CPinView*>(v)->GetPins(); },
                                 [](CDeviceView* v) { return static_cast<CPinView*>(v)->CountCols; }}),
    [](const auto& info) { return std::string(info.param.ViewClass); });

TEST_F(ViewDialogs, ANewBitViewAsksFirstLabelsAreEditedAndCancelFailsTheView) {
  Person(Drive<TSelectBits>([](TSelectBits* f) { Click(f->Cancel); }));
  auto* cancelled = Open<CBitView>("cpu");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_FALSE(cancelled->GetReady());
  std::string name;
  // One driver answers two kinds of dialog. The Return key below opens the label editor while the
  // selection form's call is still running, so this lambda is entered a second time with a
  // TEditName. The outer call must have set name by then, because the inner one compares against
  // it.
  Person([&](QDialog* dialog) {
    if (auto* e = qobject_cast<TEditName*>(dialog)) {
      EXPECT_EQ(e->windowTitle().toStdString(), name);
      EXPECT_EQ(e->Edit1->text().toStdString(), name);  // no label yet: the name
      e->Edit1->setText("Carry");
      Click(e->Ok);
      return;
    }
    auto* f = qobject_cast<TSelectBits*>(dialog);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Edit3->text(), CViewTexts::Get().BitsName);
    // Plausible in views/settings.cpp accepts the same upper bound for a bits file. If the two
    // differed, a file saved from this dialog could be refused when loaded.
    EXPECT_EQ(f->UpDown1->maximum(), 32767);
    Click(f->Page[0].RemoveAll);
    // A refused OK leaves the dialog open and its result at the initial Rejected, so the driver
    // can go on using the same form.
    Click(f->Ok);  // nothing shown: refused
    EXPECT_NE(f->result(), QDialog::Accepted);
    name = f->Page[0].Model->item(0)->text().toStdString();
    ClickItem(f->Page[0].Model, 0);
    Click(f->Page[0].Add);
    ClickItem(f->Page[0].Window, 0);
    QTest::keyClick(f->Page[0].Window, Qt::Key_Return);  // edits the selected line's label
    EXPECT_EQ(f->Page[0].Window->item(0)->text().toStdString(), NameToString(name, "Carry"));
    f->Edit3->clear();
    Click(f->Ok);  // no caption: refused
    EXPECT_NE(f->result(), QDialog::Accepted);
    f->Edit3->setText("Flags");
    Click(f->Ok);
  });
  auto* view = Open<CBitView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  // The list keeps the whole line, name and label, while the cell further down shows only the
  // label.
  EXPECT_EQ(view->GetListBits()->ToVector(), CNames{NameToString(name, "Carry")});
  EXPECT_EQ(view->GetWindowCaptionQ(), "Flags");
  EXPECT_EQ(view->Cells()->Model().Labels().Get(0), "Carry");
}

TEST_F(ViewDialogs, ThePinsDialogAllowsOneColumn) {
  Person(Drive<TSelectPins>([](TSelectPins* f) {
    // The limit matches the settings file, where Plausible accepts only Columns 1 for pins.
    EXPECT_EQ(f->UpDown1->maximum(), 1);
    EXPECT_EQ(f->Edit3->text(), CViewTexts::Get().PinsName);
    Click(f->Cancel);
  }));
  auto* view = Open<CPinView>("cpu");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->GetReady());
}

TEST_F(ViewDialogs, MemoryPropertiesKeepTheScrollForTheSameMemoryAndSwitchToAnother) {
  // Job mode is still on here, so the view opens with its defaults and no dialog. The person comes
  // in only for the property changes.
  auto* view = Open<CMemView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  view->ScrollTo(0x20);
  const QString memory = view->GetMemoryName();
  const int lineSize = view->GetLineSize(), lines = view->GetCountLines();
  Person(Drive<TMemoryProperties>([](TMemoryProperties* f) {
    f->UpDown1->setValue(4);
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(view->GetLineSize(), lineSize);
  Person(Drive<TMemoryProperties>([&](TMemoryProperties* f) {
    EXPECT_EQ(f->ListBox1->currentItem()->text(), memory);
    EXPECT_EQ(f->UpDown1->value(), lineSize);
    EXPECT_EQ(f->UpDown2->value(), lines);
    f->UpDown1->setValue(4);
    f->UpDown2->setValue(5);
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(view->GetLineSize(), 4);
  EXPECT_EQ(view->GetCountLines(), 5);
  EXPECT_EQ(view->GetMemoryName(), memory);
  // The memory stayed the same, so the offset set by ScrollTo holds although the line size and the
  // number of lines both changed.
  EXPECT_EQ(view->GetCurrentOffset(), 0x20);
  std::string other;
  Person(Drive<TMemoryProperties>([&](TMemoryProperties* f) {
    ASSERT_GT(f->ListBox1->count(), 1);
    // Takes a row that is not the current one, so that the click really changes the memory and the
    // caption has something to follow.
    const int row = f->ListBox1->currentRow() == 0 ? 1 : 0;
    other = f->ListBox1->item(row)->text().toStdString();
    ClickItem(f->ListBox1, row);  // the caption follows the chosen memory
    EXPECT_EQ(f->Edit1->text().toStdString(), CViewTexts::Get().DumpName.toStdString() + ": " + other);
    f->Edit1->clear();
    Click(f->Ok);  // no caption: refused
    EXPECT_NE(f->result(), QDialog::Accepted);
    f->Edit1->setText("Other");
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(view->GetMemoryName().toStdString(), other);
  EXPECT_TRUE(view->GetReady());
  EXPECT_EQ(view->GetWindowCaptionQ(), "Other");
}

TEST_F(ViewDialogs, ANewMemoryViewAsksForItsMemoryAndItsSettingsFileComesBack) {
  Person(Drive<TMemoryProperties>([](TMemoryProperties* f) { Click(f->Cancel); }));
  auto* cancelled = Open<CMemView>("cpu");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_FALSE(cancelled->GetReady());
  // The file lies in the desktop's scratch folder, which is removed together with d at the end of
  // the test.
  const std::string file = d.Folder + "/view.mem";
  // The same picker answers both Save and Load with one path, so Load reads exactly what Save
  // wrote. The expected extension is the one SettingsExtension gives for the memory kind.
  SetFilePicker([&](CQtFileDialog& dialog) {
    EXPECT_EQ(dialog.DefaultExt, "mem");
    dialog.FileName = file;
    return true;
  });
  std::string chosen;
  Person(Drive<TMemoryProperties>([&](TMemoryProperties* f) {
    EXPECT_EQ(f->ListBox1->currentRow(), 0);
    ASSERT_GT(f->ListBox1->count(), 1);
    ClickItem(f->ListBox1, 1);
    chosen = f->ListBox1->item(1)->text().toStdString();
    f->UpDown1->setValue(2);
    f->UpDown2->setValue(3);
    Click(f->Save);
    // The memory, the column spinner and the caption are changed after saving, so that Load has
    // something to bring back: row 0 returns to 1, and 7 returns to 2. The caption was not edited
    // before Save, so the file holds the proposed one.
    ClickItem(f->ListBox1, 0);
    f->UpDown1->setValue(7);
    f->Edit1->setText("changed");
    Click(f->Load);  // the file's caption, sizes and memory again
    EXPECT_EQ(f->ListBox1->currentRow(), 1);
    EXPECT_EQ(f->UpDown1->value(), 2);
    EXPECT_EQ(f->UpDown2->value(), 3);
    EXPECT_EQ(f->Edit1->text().toStdString(), CViewTexts::Get().DumpName.toStdString() + ": " + chosen);
    Click(f->Ok);
  }));
  auto* view = Open<CMemView>("cpu");
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_EQ(view->GetMemoryName().toStdString(), chosen);
  EXPECT_EQ(view->GetLineSize(), 2);
  EXPECT_EQ(view->GetCountLines(), 3);
}

TEST_F(ViewDialogs, StackPropertiesCountWordsInStepsOfTwo) {
  auto* view = Open<CStackView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  const int lines = view->GetCountLines();
  Person(Drive<TMemoryProperties>([&](TMemoryProperties* f) {
    EXPECT_EQ(f->UpDown1->singleStep(), 2);
    EXPECT_EQ(f->UpDown1->value(), 2 * view->GetLineSize());
    // The spinner counts two for each unit of line size, so 4 here becomes a line size of 4 / 2 =
    // 2. The cancelled 8 further down would have become 4.
    f->UpDown1->setValue(4);
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(view->GetLineSize(), 2);
  EXPECT_EQ(view->GetCountLines(), lines);
  Person(Drive<TMemoryProperties>([](TMemoryProperties* f) {
    f->UpDown1->setValue(8);
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(view->GetLineSize(), 2);
}

TEST_F(ViewDialogs, StatisticsAskForColumnsAndFollowTheLanguage) {
  Person(Drive<TStatsProperties>([](TStatsProperties* f) { Click(f->Cancel); }));
  auto* cancelled = Open<CStatsView>("cpu");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_FALSE(cancelled->GetReady());
  Person(Drive<TStatsProperties>([](TStatsProperties* f) {
    EXPECT_EQ(f->Edit1->text(), CViewTexts::Get().StatsName);
    EXPECT_EQ(f->UpDown1->maximum(), 2);
    f->UpDown1->setValue(2);
    f->Edit1->clear();  // an empty caption is accepted
    Click(f->Ok);
  }));
  auto* view = Open<CStatsView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_EQ(view->CountCols, 2);
  // Kept from the two-column layout to compare with the view after it has changed to one column,
  // where the blocks stand below each other and the view gets narrower.
  const QSize wide = view->size();
  Person(Drive<TStatsProperties>([](TStatsProperties* f) {
    f->UpDown1->setValue(1);
    f->Edit1->setText("Counters");
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(view->CountCols, 1);
  EXPECT_EQ(view->GetWindowCaptionQ(), "Counters");
  EXPECT_LT(view->width(), wide.width());  // stacked
  Person(Drive<TStatsProperties>([](TStatsProperties* f) {
    f->UpDown1->setValue(2);
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(view->CountCols, 1);
  // A language switch: the labels follow and the view takes the new size.
  CViewTexts& texts = CViewTexts::Get();
  // The shared text is changed directly and AfterLanguageChanged is called by hand, without a
  // script. The old text can return before the check because the view has already put the new one
  // into its cells, and later tests then find the texts as they were.
  const QString saved = texts.TicksLabel;
  texts.TicksLabel = "Clock ticks of the processor";
  view->AfterLanguageChanged();
  texts.TicksLabel = saved;
  EXPECT_EQ(view->Cells()->Model().Labels().Get(0), "Clock ticks of the processor");
  EXPECT_EQ(view->size(), view->Cells()->size());
}

TEST_F(ViewDialogs, WatchPropertiesSetTheSizesAndNeedACaption) {
  Person(Drive<TWatchProperties>([](TWatchProperties* f) { Click(f->Cancel); }));
  auto* cancelled = Open<CWatchView>("cpu");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_FALSE(cancelled->GetReady());
  Person(Drive<TWatchProperties>([](TWatchProperties* f) {
    EXPECT_EQ(f->Edit1->text(), CViewTexts::Get().ExpsName);
    // The first spinner is the view's width, the second its number of lines, and the third, used
    // in the next dialog, its NameWidth.
    f->UpDown1->setValue(300);
    f->UpDown2->setValue(6);
    Click(f->Ok);
  }));
  auto* view = Open<CWatchView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_EQ(view->width(), 300);
  EXPECT_EQ(view->LinesCount, 6);
  Person(Drive<TWatchProperties>([](TWatchProperties* f) {
    EXPECT_EQ(f->UpDown1->value(), 300);
    f->Edit1->clear();
    Click(f->Ok);  // no caption: refused
    EXPECT_NE(f->result(), QDialog::Accepted);
    f->Edit1->setText("Exprs");
    // The form is still open after the refused OK, so these values join the new caption and are
    // applied together by the second click.
    f->UpDown3->setValue(90);
    f->UpDown2->setValue(4);
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(view->NameWidth, 90);
  EXPECT_EQ(view->LinesCount, 4);
  EXPECT_EQ(view->GetWindowCaptionQ(), "Exprs");
  Person(Drive<TWatchProperties>([](TWatchProperties* f) {
    f->UpDown3->setValue(10);
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(view->NameWidth, 90);
}

TEST_F(ViewDialogs, ADeviceViewChoosesItsTypeOnceAndThenOnlyItsCaption) {
  // Built step by step instead of through Open, because ViewType has to be set before Init looks
  // for it among the device's types.
  auto* wrong = new CCustomView(&host);
  wrong->ViewType = "Radar";  // a type the device no longer has: the person chooses
  wrong->SetManager(d.Manager.get());
  wrong->SetDeviceName("port");
  // The driver must be in place before Init, since Init itself opens the dialog when the type is
  // unknown. The list is enabled because the view counts as new until a type is chosen.
  Person(Drive<TCustomProperties>([](TCustomProperties* f) {
    EXPECT_TRUE(f->ListBox1->isEnabled());
    ASSERT_GT(f->ListBox1->count(), 1);
    ClickItem(f->ListBox1, 1);
    EXPECT_EQ(f->Edit1->text(), f->ListBox1->item(1)->text());
    Click(f->Ok);
  }));
  wrong->Init();
  ASSERT_TRUE(wrong->GetReady());
  const QString type = wrong->ViewType;
  EXPECT_NE(type, "Radar");
  Person(Drive<TCustomProperties>([&](TCustomProperties* f) {
    EXPECT_FALSE(f->ListBox1->isEnabled());  // the type of an existing view is fixed
    EXPECT_EQ(f->ListBox1->currentItem()->text(), type);
    f->Edit1->setText("Scope A");
    Click(f->Ok);
  }));
  EXPECT_TRUE(wrong->Properties());
  EXPECT_EQ(wrong->GetWindowCaptionQ(), "Scope A");
  EXPECT_EQ(wrong->ViewType, type);
  Person(Drive<TCustomProperties>([](TCustomProperties* f) {
    f->Edit1->setText("never");
    Click(f->Cancel);
  }));
  EXPECT_FALSE(wrong->Properties());
  EXPECT_EQ(wrong->GetWindowCaptionQ(), "Scope A");
}

TEST_F(ViewDialogs, TheVariablesDialogAddsTypedNamesAndUserVariables) {
  Person(Drive<TSelectVars>([](TSelectVars* f) { Click(f->Cancel); }));
  auto* cancelled = Open<CVarView>("cpu");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_FALSE(cancelled->GetReady());
  std::string resource;
  // NewVar opens the variable editor from inside the selection form, so this driver is entered
  // again with a TEditVar while the outer call waits. The inner call stores the chosen line in
  // resource for the checks after the dialogs.
  Person([&](QDialog* dialog) {
    if (auto* e = qobject_cast<TEditVar*>(dialog)) {
      EXPECT_EQ(e->ListBox1->item(0)->text(), "cpu");
      EXPECT_EQ(e->Edit1->text(), "");  // a new variable
      // The row is found by its ending, since its position depends on the resources the processor
      // offers. If no line matched, the caption check after the loop would fail.
      for (int i = 0; i < e->ListBox2->count(); ++i)
        if (e->ListBox2->item(i)->text().endsWith(".R7")) {
          resource = e->ListBox2->item(i)->text().toStdString();
          ClickItem(e->ListBox2, i);
        }
      EXPECT_EQ(e->Edit1->text(), "R7");  // the caption follows the resource
      e->Edit1->setText("Counter");
      Click(e->Ok);
      return;
    }
    auto* f = qobject_cast<TSelectVars*>(dialog);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Edit3->text(), CViewTexts::Get().VarsName);
    // The caption is already filled in, so only the two empty lists make this OK fail.
    Click(f->Ok);  // nothing chosen: refused
    EXPECT_NE(f->result(), QDialog::Accepted);
    QTest::keyClicks(f->Edit1, "total");
    Click(f->Add);  // no program loaded: the typed name goes to the window
    EXPECT_EQ(f->ListBox2->count(), 1);
    f->Pages->setCurrentIndex(1);
    Click(f->NewVar);
    Click(f->Ok);
  });
  auto* view = Open<CVarView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_EQ(view->GetListDbgs()->ToVector(), CNames{"total"});
  ASSERT_EQ(view->GetListVars()->Count(), 1);
  views::CUserVariable v;
  // The stored line is parsed back with the processor, which checks that the view keeps a form
  // StringToVar can read. Resource holds the bare name, so it must occur within the longer line
  // the editor showed.
  ASSERT_TRUE(views::StringToVar(*d.Cpu("cpu"), view->GetListVars()->Get(0), v));
  EXPECT_EQ(v.Caption, "Counter");
  EXPECT_NE(resource.find(v.Resource), std::string::npos);
  // One row comes from the window list and one from the user list. The typed name is first, so
  // index 1 below is the user variable.
  EXPECT_EQ(view->Model().Count(), 2);
  EXPECT_NE(view->Model().Value(1), nullptr);  // the user variable is read
  Person(Drive<TSelectVars>([](TSelectVars* f) {
    Click(f->RemoveAll);
    f->Edit3->setText("none");
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(view->GetListDbgs()->ToVector(), CNames{"total"});
  // RemoveAll empties only the window list. The user variable remains, and that is what lets OK
  // close the dialog; the view then drops from two rows to one.
  Person(Drive<TSelectVars>([](TSelectVars* f) {
    Click(f->RemoveAll);
    f->Edit3->setText("Only mine");
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  EXPECT_EQ(view->GetListDbgs()->Count(), 0);
  EXPECT_EQ(view->GetListVars()->Count(), 1);
  EXPECT_EQ(view->GetWindowCaptionQ(), "Only mine");
  EXPECT_EQ(view->Model().Count(), 1);
}

TEST_F(ViewDialogs, AValueViewChoosesAProgramOrAUserVariable) {
  Person(Drive<TSelectVar>([](TSelectVar* f) { Click(f->Cancel); }));
  auto* cancelled = Open<CValView>("cpu");
  ASSERT_NE(cancelled, nullptr);
  EXPECT_FALSE(cancelled->GetReady());
  Person(Drive<TSelectVar>([](TSelectVar* f) {
    EXPECT_EQ(f->Pages->currentIndex(), 0);
    Click(f->Ok);  // no name, no caption: refused
    EXPECT_NE(f->result(), QDialog::Accepted);
    QTest::keyClicks(f->Edit2, "total");
    EXPECT_EQ(f->Edit1->text(), "total");  // the caption follows the typed name
    // The caption differs from the name from here on, so the view stores both in one line, in the
    // form NameToString builds.
    f->Edit1->setText("Sum");
    Click(f->Ok);
  }));
  auto* view = Open<CValView>("cpu");
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_EQ(view->Variable.toStdString(), NameToString("total", "Sum"));
  EXPECT_EQ(view->Value(), nullptr);  // no program: nothing to show yet
  Person(Drive<TSelectVar>([](TSelectVar* f) {
    EXPECT_EQ(f->Edit2->text(), "total");
    EXPECT_EQ(f->Edit1->text(), "Sum");
    f->Pages->setCurrentIndex(1);
    for (int i = 0; i < f->ListBox3->count(); ++i)
      if (f->ListBox3->item(i)->text().endsWith(".R7")) ClickItem(f->ListBox3, i);
    // Choosing a resource replaces even a caption that was set by hand: Sum came from the stored
    // variable and becomes R7.
    EXPECT_EQ(f->Edit1->text(), "R7");
    Click(f->Ok);
  }));
  EXPECT_TRUE(view->Properties());
  // The leading $ tells a stored user variable from a program variable's name. The next dialog
  // must open on the user page for such a value.
  ASSERT_TRUE(view->Variable.startsWith('$'));
  ASSERT_NE(view->Value(), nullptr);  // a user variable is read at once
  EXPECT_EQ(view->Value()->TotalBits, 8u);
  const QString chosen = view->Variable;
  Person(Drive<TSelectVar>([](TSelectVar* f) {
    EXPECT_EQ(f->Pages->currentIndex(), 1);  // a user variable opens its page, its resource chosen
    EXPECT_TRUE(f->ListBox3->currentItem() && f->ListBox3->currentItem()->text().endsWith(".R7"));
    // Only the page is switched before Cancel, which must not turn the stored user variable into a
    // program variable.
    f->Pages->setCurrentIndex(0);
    Click(f->Cancel);
  }));
  EXPECT_FALSE(view->Properties());
  EXPECT_EQ(view->Variable, chosen);
}

TEST_F(ViewDialogs, TheViewsTextsComeFromTheLanguageScript) {
  CViewTexts& texts = CViewTexts::Get();
  ASSERT_NE(AppContext().GlobalLanguage, nullptr);
  auto* stats = Open<CStatsView>("cpu");
  auto* listing = Open<CDisAsmView>("cpu");
  ASSERT_TRUE(stats && stats->GetReady() && listing);
  // The script overwrites texts that other tests share, so the old ones are kept here and put back
  // at the end.
  const QString ticks = texts.TicksLabel, disasm = texts.DisAsmName;
  // clang-format off
  CStringList script{"[First]",
                     "CViewTexts {",
                     "  TicksLabel = 'Takte'",
                     "  DisAsmName = 'Listing'",
                     "}",
                     "[]",
                     "CStatsView {",
                     "  AfterLanguageChanged()",
                     "}"};
  // clang-format on
  AppContext().GlobalLanguage->SetList(&script);
  // The script sets the texts in its first section and calls AfterLanguageChanged on the
  // statistics view in a later one. The order matters: a view that relabelled itself before the
  // assignment would still show the old text.
  EXPECT_EQ(texts.TicksLabel, "Takte");
  EXPECT_EQ(stats->Cells()->Model().Labels().Get(0), "Takte");  // relabelled after the switch
  // A view opened after the switch builds its caption from the new text at once, with no call from
  // the script.
  auto* later = Open<CDisAsmView>("cpu");
  ASSERT_TRUE(later && later->GetReady());
  EXPECT_TRUE(later->GetWindowCaptionQ().startsWith("Listing: "));
  CStringList none;
  AppContext().GlobalLanguage->SetList(&none);
  texts.TicksLabel = ticks;
  texts.DisAsmName = disasm;
}

TEST_F(ViewDialogs, ThePopupItemOpensTheViewsDialog) {
  // Built by hand so that PopupEnabled is set before Init. Job mode is still on, so Init shows no
  // dialog, and the person is brought in only for the menu item.
  auto* view = new CStatsView(&host);
  view->PopupEnabled = true;
  view->CountCols = 1;
  view->SetManager(d.Manager.get());
  view->SetDeviceName("cpu");
  view->Init();
  ASSERT_TRUE(view->GetReady());
  auto* item = view->findChild<QAction*>("PropertiesMI");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
  Person(Drive<TStatsProperties>([](TStatsProperties* f) {
    f->UpDown1->setValue(2);
    Click(f->Ok);
  }));
  // The dialog is opened and answered within this call, so the new column count can be checked on
  // the next line.
  item->trigger();
  EXPECT_EQ(view->CountCols, 2);
  view->DoDone();  // the item goes with the view's contents
  EXPECT_EQ(view->findChild<QAction*>("PropertiesMI"), nullptr);
}

TEST_F(ViewDialogs, InJobModeNoDialogIsShownAndPropertiesChangeNothing) {
  // Set directly and not through Person, which would switch job mode off. The driver exists only
  // to fail the test if a dialog reaches it.
  SetDialogDriver([](QDialog* dialog) { ADD_FAILURE() << dialog->metaObject()->className() << " shown"; });
  auto* regs = Open<CRegView>("cpu");
  auto* stats = Open<CStatsView>("cpu");
  ASSERT_TRUE(regs && regs->GetReady() && stats && stats->GetReady());
  EXPECT_EQ(stats->CountCols, 1);
  const auto lines = regs->GetListRegs()->ToVector();
  // In job mode Properties returns false, the same answer as for a cancelled dialog, so a caller
  // cannot tell the two apart by the result.
  EXPECT_FALSE(regs->Properties());
  EXPECT_FALSE(stats->Properties());
  EXPECT_EQ(regs->GetListRegs()->ToVector(), lines);
}

}  // namespace
