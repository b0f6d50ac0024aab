// The dialogs of the device library: what they show, what "Ok" gives back, and that
// "Cancel" changes nothing. Each modal run is handed to the test, which clicks.
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "controls/forms.h"
#include "core/components/language.h"
#include "core/paths.h"
#include "devices/standard/at24cxx.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/monitor.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/terminal.h"
#include "devices/standard/tests/views/viewhost.h"

using controls::CachedFormCount;
using controls::CQtFileDialog;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using core::AppContext;

namespace {

using namespace bptest;

// The driver and the colour picker are global hooks, and the tests install lambdas that often
// refer to their own locals. Both are cleared after each test so that no later dialog runs a
// lambda whose locals are gone.
struct Dialogs : ::testing::Test {
  void TearDown() override {
    SetDialogDriver(nullptr);
    bp::SetColorPicker(nullptr);
  }
};

// Three runs of the same dialog: steps of 0 shown as "no change", a real step shown and another
// one chosen, and a cancelled run.
TEST_F(Dialogs, AlignShowsTheStepsAndGivesOneForNoChange) {
  bool noChangeTwice = false;
  Drive([&](QDialog* d) {
    auto* f = As<bp::TAligns>(d);
    // The assertion returns from this lambda only; the test body goes on after the dialog call.
    ASSERT_NE(f, nullptr);
    noChangeTwice = f->RadioButton1->isChecked() && f->RadioButton3->isChecked();
    f->Button1->click();
  });
  // Zero steps come in and 1 comes out: both "no change" buttons are checked, and Ok turns that
  // choice into a step of 1, which moves nothing.
  int x = 0, y = 0;
  EXPECT_TRUE(bp::AlignDialog(x, y));
  EXPECT_TRUE(noChangeTwice);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);

  int shown = 0;
  Drive([&](QDialog* d) {
    auto* f = As<bp::TAligns>(d);
    // -1 stands for "the vertical step button was not checked", so the check for 8 below covers
    // both the button and the number in its field.
    shown = f->RadioButton4->isChecked() ? f->Edit2->value() : -1;
    f->RadioButton2->setChecked(true);
    f->Edit1->setValue(6);
    f->Button1->click();
  });
  // Horizontally 1 means no change, vertically 8 is a real step. The driver picks 6 for the first
  // and leaves the second, so the pair must come back as 6 and 8.
  x = 1, y = 8;
  // Counted after the first run has already made the form; an equal count after the second run
  // therefore shows that it was reused.
  const int forms = CachedFormCount();
  EXPECT_TRUE(bp::AlignDialog(x, y));
  EXPECT_EQ(CachedFormCount(), forms);  // the form is made once
  EXPECT_EQ(shown, 8);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 8);

  // Cancel makes the call return false and leaves both arguments at 3 and 5.
  Drive([](QDialog* d) { As<bp::TAligns>(d)->Button2->click(); });
  x = 3, y = 5;
  EXPECT_FALSE(bp::AlignDialog(x, y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 5);
}

TEST_F(Dialogs, SizesSelectAndGiveTheChoices) {
  // A negative size selects one of the first three choices: -1 is index 0, -2 is index 1, -3 is
  // index 2. Zero or a positive number selects index 3, the explicit size. The pair (-3, 40) thus
  // checks Width[2] and Height[3].
  struct Case {
    int W, H, SelW, SelH;
  } cases[] = {{-1, -2, 0, 1}, {-3, 40, 2, 3}, {0, -3, 3, 2}};
  for (const Case& c : cases) {
    // -1 remains if no button of the group is checked, which matches none of the expected indexes.
    int selW = -1, selH = -1;
    Drive([&](QDialog* d) {
      auto* f = As<bp::TSizes>(d);
      for (int i = 0; i < 4; ++i) {
        if (f->Width[i]->isChecked()) selW = i;
        if (f->Height[i]->isChecked()) selH = i;
      }
      f->Button1->click();
    });
    int w = c.W, h = c.H;
    EXPECT_TRUE(bp::SizesDialog(w, h));
    EXPECT_EQ(selW, c.SelW);
    EXPECT_EQ(selH, c.SelH);
    // Ok without any edit must give back the same numbers, including the 0 and the negative codes.
    EXPECT_EQ(w, c.W);
    EXPECT_EQ(h, c.H);
  }
}

TEST_F(Dialogs, ListDialogReportsOnlyRealChanges) {
  std::vector<std::string> lines{"A", "B", "C"};
  // An editor that refuses every edit; the first run only moves items and needs no real one.
  auto none = [](std::string&) { return false; };
  // Up and back down again is no change.
  Drive([](QDialog* d) {
    auto* f = As<bp::TDeviceProperties>(d);
    // B moves above A and then back, so the order at Ok equals the order at the start and the
    // dialog reports false although Ok was clicked.
    f->ListBox1->setCurrentRow(1);
    f->Button6->click();
    f->Button7->click();
    f->Button2->click();
  });
  EXPECT_FALSE(bp::ListDialog("c", "l", lines, none));
  // "Add..." without a selection offers an empty text; the new item goes last.
  std::string offered = "?";
  // The editor gets the item's text by reference; returning true accepts whatever it left there,
  // here "D[8]".
  auto editor = [&](std::string& item) {
    offered = item;
    item = "D[8]";
    return true;
  };
  Drive([](QDialog* d) {
    auto* f = As<bp::TDeviceProperties>(d);
    f->ListBox1->setCurrentRow(-1);
    EXPECT_FALSE(f->Button1->isEnabled());  // no extra command given
    f->Button4->click();
    f->Button2->click();
  });
  EXPECT_TRUE(bp::ListDialog("c", "l", lines, editor));
  EXPECT_EQ(offered, "");
  EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C", "D[8]"}));
  // Delete and Cancel: nothing changes.
  Drive([](QDialog* d) {
    auto* f = As<bp::TDeviceProperties>(d);
    // The deletion is made in the dialog and dropped by Cancel, so the caller's vector still has
    // its four lines.
    f->Button5->click();
    f->Button3->click();
  });
  EXPECT_FALSE(bp::ListDialog("c", "l", lines, editor));
  EXPECT_EQ(lines.size(), 4u);
}

// The argument 3 passed below is the number of head lines: the dialog does not list them and gives
// them back as they were. The remaining lines become rows, checked for "+" and unchecked for "-".
TEST_F(Dialogs, ViewListDialogKeepsTheHeadLinesAndTheMarks) {
  std::vector<std::string> lines{"pic", "keep1", "keep2", "+A", "-B"};
  Drive([](QDialog* d) {
    auto* f = As<bp::TViewProperties>(d);
    // Five lines less three head lines leave two rows, "+A" as row 0 and "-B" as row 1.
    ASSERT_EQ(f->CheckListBox1->count(), 2);
    // Unchecking and checking again is no change.
    f->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    f->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    f->Button2->click();
  });
  EXPECT_FALSE(bp::ViewListDialog("c", "l", lines, 3, nullptr));
  Drive([](QDialog* d) {
    auto* f = As<bp::TViewProperties>(d);
    // Row 1 turns from "-B" into "+B" by its check box alone, while row 0 goes through the editor
    // below.
    f->CheckListBox1->item(1)->setCheckState(Qt::Checked);
    f->CheckListBox1->setCurrentRow(0);
    f->EditSelected();
    f->Button2->click();
  });
  // Called from EditSelected while the dialog is still open. It sees the whole line with its mark,
  // and the mark it returns counts too: "-A2" both renames the row and unchecks it.
  auto editor = [](std::string& line) {
    EXPECT_EQ(line, "+A");
    line = "-A2";
    return true;
  };
  EXPECT_TRUE(bp::ViewListDialog("c", "l", lines, 3, editor));
  EXPECT_EQ(lines, (std::vector<std::string>{"pic", "keep1", "keep2", "-A2", "+B"}));
}

// "Background..." offers the pictures a view can show (png, jpg, bmp, ico) and no kinds
// it cannot read; the picked name is kept relative to the start folder.
TEST_F(Dialogs, ViewBackgroundOffersThePicturesTheViewsLoad) {
  // The start folder is shared by the whole program, so it is put back before the checks; a
  // failing check then cannot leave it changed.
  const std::string saved = AppContext().StartPath;
  AppContext().StartPath = std::filesystem::temp_directory_path().string();
  std::string filter;
  // Takes the place of the file dialog: it keeps the filter offered and answers with a file
  // directly inside the start folder, whose relative name is "back.png". The file need not exist
  // for this test.
  SetFilePicker([&filter](CQtFileDialog& dialog) {
    filter = dialog.Filter;
    dialog.FileName = AppContext().StartPath + "/back.png";
    return true;
  });
  // With one head line, lines[0] is the background and "+A" is the only row.
  std::vector<std::string> lines{"", "+A"};
  Drive([](QDialog* d) {
    auto* f = As<bp::TViewProperties>(d);
    f->Button1->click();
    f->Button2->click();
  });
  EXPECT_TRUE(bp::ViewListDialog("c", "l", lines, 1, nullptr));
  // The fixture does not clear the file picker, and this one refers to the local filter, so it is
  // removed here.
  SetFilePicker(nullptr);
  AppContext().StartPath = saved;
  EXPECT_EQ(lines[0], "back.png");
  for (const char* kind : {"*.png", "*.jpg", "*.bmp", "*.ico"}) EXPECT_NE(filter.find(kind), std::string::npos) << kind;
  for (const char* kind : {"*.emf", "*.wmf"}) EXPECT_EQ(filter.find(kind), std::string::npos) << kind;
}

// ---- device properties round-trip; Cancel changes nothing

TEST_F(Dialogs, MonitorRegistersThroughTheListAndItemDialogs) {
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  m->SetConfig("A");
  // Attached after SetConfig, so that Changed counts only what the dialogs cause.
  CHost host;
  host.Attach(m->Data);
  int proposedWidth = 0;
  // One driver serves both dialogs. The click on "Add..." opens the item dialog within that click,
  // which calls this lambda again and takes the second branch; when it closes, the first call goes
  // on and clicks Ok in the list.
  Drive([&](QDialog* d) {
    if (auto* list = As<bp::TDeviceProperties>(d)) {
      list->ListBox1->setCurrentRow(-1);
      list->Button4->click();
      list->Button2->click();
    } else if (auto* item = As<bp::TIndicatorProperties>(d)) {
      proposedWidth = item->Edit1->value();  // an empty line proposes the lowest width
      item->Edit2->setText("Bus");
      item->Edit1->setValue(8);
      item->Button1->click();
    }
  });
  EXPECT_EQ(m->Properties(), S_OK);
  EXPECT_EQ(proposedWidth, 1);
  // A width of 1 is written without brackets and 8 as "[8]". The resource names below hold only
  // the name, with the width left out.
  EXPECT_EQ(m->Indicators(), (std::vector<std::string>{"A", "Bus[8]"}));
  EXPECT_EQ(host.Changed.Count, 1);
  EXPECT_EQ(Names(m->Data), (std::vector<std::string>{"A", "Bus"}));

  // Deletes in the list and cancels: neither the indicators nor the count of resource changes may
  // move.
  Drive([&](QDialog* d) {
    if (auto* list = As<bp::TDeviceProperties>(d)) {
      list->Button5->click();
      list->Button3->click();
    }
  });
  EXPECT_EQ(m->Properties(), S_OK);
  EXPECT_EQ(m->Indicators(), (std::vector<std::string>{"A", "Bus[8]"}));
  EXPECT_EQ(host.Changed.Count, 1);
}

TEST_F(Dialogs, KeyboardButtonsWithTheProposedCodes) {
  CDeviceRef<bp::CKeyboard> k(new bp::CKeyboard("K"));
  // No settings means no buttons, so the list starts empty and the new button is its only line.
  k->SetConfig(nullptr);
  std::string press, release;
  Drive([&](QDialog* d) {
    if (auto* list = As<bp::TDeviceProperties>(d)) {
      list->Button4->click();
      list->Button2->click();
    } else if (auto* item = As<bp::TButtonProperties>(d)) {
      // Edit6 holds the press code and Edit1 the release code. Both proposals are read before Ok
      // and left alone, so they appear again in "Go(1, 0)".
      press = item->Edit6->text().toStdString();
      release = item->Edit1->text().toStdString();
      item->Edit2->setText("Go");
      item->Button1->click();
    }
  });
  k->Properties();
  EXPECT_EQ(press, "1");
  EXPECT_EQ(release, "0");
  k->GetConfig();
  EXPECT_STREQ(k->Data.ConfigText, "Go(1, 0)\r\n");
}

TEST_F(Dialogs, SevenSegmentDeviceAndViewSettings) {
  CDeviceRef<bp::CSDIndicators> sd(new bp::CSDIndicators("S"));
  // Two digits under the name "SD"; the first run expects these in the fields and replaces them
  // with 3 and "Digits".
  sd->SetConfig("2\r\nSD");
  Drive([](QDialog* d) {
    auto* f = As<bp::TSDIndicatorsProperties>(d);
    EXPECT_EQ(f->Edit1->value(), 2);
    EXPECT_EQ(f->Edit2->text(), "SD");
    f->Edit1->setValue(3);
    f->Edit2->setText("Digits");
    f->Button1->click();
  });
  sd->Properties();
  sd->GetConfig();
  EXPECT_STREQ(sd->Data.ConfigText, "3\r\nDigits\r\n");
  Drive([](QDialog* d) {
    auto* f = As<bp::TSDIndicatorsProperties>(d);
    // The 9 is dropped by Cancel, so the saved text must still say 3.
    f->Edit1->setValue(9);
    f->Button2->click();
  });
  sd->Properties();
  sd->GetConfig();
  EXPECT_STREQ(sd->Data.ConfigText, "3\r\nDigits\r\n");

  // The view's dialog: colours through the swatches, sizes through the fields.
  CViewHost view;
  ASSERT_TRUE(view.Open(sd.D, ""));
  // Answers each colour request at once. Red is the low byte of the number, so 0x0000FF is saved
  // as clRed.
  bp::SetColorPicker([](std::int32_t& c) {
    c = 0x0000FF;
    return true;
  });
  Drive([](QDialog* d) {
    auto* f = As<bp::TSDIndicatorsViewProperties>(d);
    // The view was opened with empty settings, so 8 is the default; the other lines of the saved
    // text below are defaults as well, apart from the colour picked through Shape1.
    EXPECT_EQ(f->Edit1->value(), 8);
    f->Edit1->setValue(10);
    QTest::mouseClick(f->Shape1, Qt::LeftButton);
    f->Button1->click();
  });
  EXPECT_TRUE(view.Win()->ShowProperties());
  EXPECT_EQ(view.Config(), "\r\n10\r\n2\r\n1\r\nclRed\r\nclBlack\r\n");
  // Three digits come from the device settings saved above. Each takes 10 + 6 + 4 = 20 pixels and
  // one more is added in front, which gives 61; with the default 8 a digit takes 18.
  EXPECT_EQ(view.Win<bp::CSDWindow>()->Image().width(), 1 + 3 * (10 + 6 + 4));
  Drive([](QDialog* d) {
    auto* f = As<bp::TSDIndicatorsViewProperties>(d);
    // A changed field and a changed swatch are both discarded by Cancel, so the colours too are
    // applied only on Ok.
    f->Edit2->setValue(5);
    QTest::mouseClick(f->Shape2, Qt::LeftButton);
    f->Button2->click();
  });
  EXPECT_FALSE(view.Win()->ShowProperties());
  EXPECT_EQ(view.Config(), "\r\n10\r\n2\r\n1\r\nclRed\r\nclBlack\r\n");
}

TEST_F(Dialogs, TerminalOptionsRoundTrip) {
  CDeviceRef<bp::CTerminal> t(new bp::CTerminal("T"));
  // The lines are, in order, receive mode, transmit mode, input file and its text flag, output
  // file and its text flag, and compare. Neighbouring flags differ where possible, so that swapped
  // controls would show up.
  t->SetConfig("0\r\n1\r\nin.txt\r\n1\r\nout.txt\r\n0\r\n1");
  bp::CTerminal::CSettings seen;
  Drive([&](QDialog* d) {
    auto* f = As<bp::TTerminalOptions>(d);
    seen.ReceiveMode = f->RadioButton1->isChecked();
    seen.TransmitMode = f->RadioButton3->isChecked();
    seen.InputFile = f->Edit1->text().toStdString();
    seen.InputText = f->CheckBox2->isChecked();
    seen.OutputFile = f->Edit2->text().toStdString();
    seen.OutputText = f->CheckBox3->isChecked();
    seen.Compare = f->CheckBox1->isChecked();
    f->Button1->click();
  });
  // Taken before the dialog runs; Ok without edits has to store exactly what it showed.
  const bp::CTerminal::CSettings before = t->Settings();
  t->Properties();
  EXPECT_EQ(seen, before);
  EXPECT_EQ(t->Settings(), before);
  Drive([](QDialog* d) {
    auto* f = As<bp::TTerminalOptions>(d);
    f->RadioButton2->setChecked(false);
    f->RadioButton1->setChecked(true);
    f->Edit1->setText("other.txt");
    f->CheckBox1->setChecked(false);
    // Cancel after edits of three kinds of control: a mode, a file name and a flag.
    f->Button2->click();
  });
  t->Properties();
  EXPECT_EQ(t->Settings(), before);
  Drive([](QDialog* d) {
    auto* f = As<bp::TTerminalOptions>(d);
    f->RadioButton1->setChecked(true);
    // An emptied file name keeps its place as an empty line, so the lines after it do not move up.
    // Against the first text only three lines differ: the receive mode becomes 1, "out.txt"
    // becomes empty and compare becomes 0.
    f->Edit2->setText("");
    f->CheckBox1->setChecked(false);
    f->Button1->click();
  });
  t->Properties();
  t->GetConfig();
  EXPECT_STREQ(t->Data.ConfigText, "1\r\n1\r\nin.txt\r\n1\r\n\r\n0\r\n0\r\n");
}

TEST_F(Dialogs, EepromSizeNameAndClearRequest) {
  CTempDir dir;
  CDeviceRef<bp::CFlash> f(new bp::CFlash("E"));
  f->SetConfig("4\r\n");
  Drive([&](QDialog* d) {
    auto* form = As<bp::TFlashProperties>(d);
    EXPECT_EQ(form->Edit1->value(), 4);
    // The size grows from 4 to 8 in the same run as the clear request, so all eight cells are
    // checked for 0xFF afterwards.
    form->Edit1->setValue(8);
    form->Button4->click();  // the clear request keeps the dialog open
    EXPECT_TRUE(form->isVisible());
    form->Button1->click();
  });
  f->Properties();
  EXPECT_EQ(f->Size, 8);
  const auto* bytes = static_cast<const std::uint8_t*>(f->Memory->Data.ReadValue);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 0xFF);
  Drive([&](QDialog* d) {
    auto* form = As<bp::TFlashProperties>(d);
    EXPECT_FALSE(form->ClearRequest);  // every call starts without one
    // Size and file name are both edited and then cancelled; the device keeps 8 and an empty name.
    form->Edit1->setValue(16);
    form->Edit2->setText("x.mem");
    form->Button2->click();
  });
  f->Properties();
  EXPECT_EQ(f->Size, 8);
  EXPECT_EQ(f->FileName, "");
}

TEST_F(Dialogs, PanelIndicatorThroughTheViewDialogs) {
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  // Two indicators, A with 8 bits and B with 1; the view's text below shows both as unsigned under
  // an empty background line.
  m->SetConfig("A[8]\r\nB");
  CViewHost view;
  ASSERT_TRUE(view.Open(m.D, "\r\n+unsigned A\r\n+unsigned B"));
  bp::SetColorPicker([](std::int32_t& c) {
    c = 0x0000FF;
    return true;
  });
  // EditSelected opens the indicator's dialog and returns after its Ok, so the list branch
  // continues with row 1 and its own Ok. The driver is entered twice, the second time inside the
  // first.
  Drive([](QDialog* d) {
    if (auto* list = As<bp::TViewProperties>(d)) {
      list->CheckListBox1->setCurrentRow(0);
      list->EditSelected();
      list->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
      list->Button2->click();
    } else if (auto* item = As<bp::TIndicatorViewProperties>(d)) {
      EXPECT_EQ(item->windowTitle(), "A");
      item->Edit3->setValue(16);
      item->Edit4->setValue(8);
      item->CheckBox1->setChecked(true);
      QTest::mouseClick(item->Shape1, Qt::LeftButton);
      item->Button1->click();
    }
  });
  EXPECT_TRUE(view.Win()->ShowProperties());
  // Row 0 gains the sign, the colour and the position; row 1 only changes its mark. An unchecked
  // line stays in the settings but has no indicator on the panel.
  EXPECT_EQ(view.Config(), "\r\n+signed A : clRed (16, 8)\r\n-unsigned B\r\n");
  auto* panel = view.Win<bp::CPanelWindow>();
  // Asserted rather than expected, because the next line reads element 0.
  ASSERT_EQ(panel->Indicators().size(), 1u);
  EXPECT_EQ(panel->Indicators()[0].Label->pos(), QPoint(16, 8));
  // Cancel: the lines stay.
  Drive([](QDialog* d) {
    if (auto* list = As<bp::TViewProperties>(d)) {
      list->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
      list->Button3->click();
    }
  });
  EXPECT_FALSE(view.Win()->ShowProperties());
  EXPECT_EQ(view.Config(), "\r\n+signed A : clRed (16, 8)\r\n-unsigned B\r\n");
}

TEST_F(Dialogs, KeyboardViewButtonAndFieldDialogs) {
  CDeviceRef<bp::CKeyboard> k(new bp::CKeyboard("K"));
  k->SetConfig("A(1, 0)");
  CViewHost view;
  ASSERT_TRUE(view.Open(k.D, ""));
  // Starts as true, so that the check for false also fails when the field's dialog never opens.
  bool fieldControlsEnabled = true;
  // Three dialogs share this driver: the list opens the hot-key field's dialog first and the
  // button's dialog second, and each nested run ends before the list goes on.
  Drive([&](QDialog* d) {
    if (auto* list = As<bp::TViewProperties>(d)) {
      EXPECT_TRUE(list->Button4->isEnabled());
      list->Button4->click();  // the hot-key field
      list->CheckListBox1->setCurrentRow(0);
      list->EditSelected();
      list->Button2->click();
    } else if (auto* field = As<bp::TKeyboardViewProperties>(d)) {
      // Read before the check box is set: without a field its numbers are disabled, and checking
      // the box enables them at once.
      fieldControlsEnabled = field->Edit1->isEnabled();
      field->CheckBox1->setChecked(true);
      EXPECT_TRUE(field->Edit1->isEnabled());
      field->Edit1->setValue(40);
      field->Edit3->setValue(64);
      field->Button1->click();
    } else if (auto* button = As<bp::TButtonViewProperties>(d)) {
      EXPECT_EQ(button->windowTitle(), "A");
      // A real key event with Shift, which the control turns into the text "Shift+F5" of the saved
      // line.
      QTest::keyClick(button->HotKey1, Qt::Key_F5, Qt::ShiftModifier);
      button->CheckBox1->setChecked(true);
      button->Edit1->setValue(32);
      button->Button1->click();
    }
  });
  EXPECT_TRUE(view.Win()->ShowProperties());
  EXPECT_FALSE(fieldControlsEnabled);
  // The lines after the empty background are the field's switch and its four numbers: 40 and 64
  // were typed, 0 and 24 are untouched. The button's 32 is the first number of its size and 24 the
  // untouched second.
  EXPECT_EQ(view.Config(), "\r\ntrue\r\n40\r\n0\r\n64\r\n24\r\n+A(Shift+F5, true) <32, 24>\r\n");
  auto* w = view.Win<bp::CKeyboardWindow>();
  // The field exists only now that its switch is true; the later Cancel must leave the settings as
  // they are.
  ASSERT_NE(w->HotKeyField(), nullptr);
  Drive([](QDialog* d) {
    if (auto* list = As<bp::TViewProperties>(d)) list->Button3->click();
  });
  EXPECT_FALSE(view.Win()->ShowProperties());
  EXPECT_EQ(view.Config(), "\r\ntrue\r\n40\r\n0\r\n64\r\n24\r\n+A(Shift+F5, true) <32, 24>\r\n");
}

TEST_F(Dialogs, AlignCommandSnapsTheViewsChildren) {
  CDeviceRef<bp::CKeyboard> k(new bp::CKeyboard("K"));
  k->SetConfig("A(1, 0)\r\nB(1, 0)");
  CViewHost view;
  // A starts at (5, 7) with a size of 21 by 30, all off a grid of 4, so each edge has to move. B
  // gives neither position nor size and takes the defaults.
  ASSERT_TRUE(view.Open(k.D, "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(, false) (5, 7) <21, 30>\r\n+B(, false)"));
  Drive([](QDialog* d) {
    auto* f = As<bp::TAligns>(d);
    f->RadioButton2->setChecked(true);
    f->Edit1->setValue(4);
    f->RadioButton4->setChecked(true);
    f->Edit2->setValue(4);
    f->Button1->click();
  });
  view.Win()->AlignCommand();
  // Left and top to the grid; the keyboard view snaps the right and bottom edges too.
  EXPECT_EQ(view.Win<bp::CKeyboardWindow>()->Buttons()[0].Control->geometry(), QRect(4, 4, 20, 32));
  // The sizes command works on the result of the alignment. A's width grows from 20 to 24 while
  // its height shrinks from 32 to 24, so width and height follow different choices and both
  // buttons end with the same size.
  Drive([](QDialog* d) {
    auto* f = As<bp::TSizes>(d);
    f->Width[2]->setChecked(true);
    f->Height[1]->setChecked(true);
    f->Button1->click();
  });
  view.Win()->SizesCommand();
  const auto& buttons = view.Win<bp::CKeyboardWindow>()->Buttons();
  EXPECT_EQ(buttons[0].Control->size(), QSize(24, 24));
  EXPECT_EQ(buttons[1].Control->size(), QSize(24, 24));
}

// ---- languages

struct Languages : Dialogs {
  std::string SavedFolder;
  void SetUp() override {
    SavedFolder = bp::Library().Folder;
    bp::Library().Folder = TARLIN_DIST_DIR "/Devices";
    // Forms made before there was a language engine know none: start afresh, as the
    // library does (its engine exists before any dialog).
    bp::DeleteDeviceDialogs();
    bp::StartLibraryLanguage();
  }
  // This override replaces the base one, so Dialogs::TearDown has to be called by name; otherwise
  // the driver and the colour picker would outlive the test.
  void TearDown() override {
    bp::StopLibraryLanguage();
    bp::Library().Folder = SavedFolder;
    Dialogs::TearDown();
  }
};

TEST_F(Languages, ViewsAndDialogsFollowTheLanguage) {
  ASSERT_EQ(bp::SetLibraryLanguage("English"), S_OK);
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  m->SetConfig("A");
  CViewHost view;
  ASSERT_TRUE(view.Open(m.D, ""));
  // Reads the texts from the view's commands at each call, so the second call shows whether the
  // open view was retexted without being opened again.
  auto captions = [&] {
    std::vector<std::string> out;
    for (const auto& c : view.Win()->Commands()) out.push_back(c.first->text().toStdString());
    return out;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"Align to grid...", "Properties..."}));
  std::string title, group, cancel;
  // Stays installed for both AlignDialog calls below: the second call overwrites title and cancel
  // with the texts of the second language.
  Drive([&](QDialog* d) {
    auto* f = As<bp::TAligns>(d);
    title = f->windowTitle().toStdString();
    group = f->GroupBox1->title().toStdString();
    cancel = f->Button2->text().toStdString();
    f->Button2->click();
  });
  int x = 1, y = 1;
  bp::AlignDialog(x, y);
  EXPECT_EQ(title, "Align");
  EXPECT_EQ(group, "Horizontally");
  EXPECT_EQ(cancel, "Cancel");

  ASSERT_EQ(bp::SetLibraryLanguage("Russian"), S_OK);
  // The view was opened under English and has not been touched since; its commands must follow the
  // switch on their own.
  EXPECT_EQ(captions(), (std::vector<std::string>{"Выровнять по сетке...", "Свойства..."}));
  bp::AlignDialog(x, y);
  EXPECT_EQ(title, "Выровнять");
  EXPECT_EQ(cancel, "Отмена");
  // The device's own item name follows the language too, although the device was made before the
  // switch.
  EXPECT_EQ(m->GetItemName(0), "Монитор");
}

TEST_F(Languages, EveryDialogIsRetextedByBothFiles) {
  // Each form the library makes, once retexted by each language file: every text line of
  // the script must find its control (a renamed control would leave a built-in text).
  for (const char* language : {"English", "Russian"}) {
    // Selected before the forms are asked for, so the first pass has them in English and the
    // second must change every button to Russian.
    ASSERT_EQ(bp::SetLibraryLanguage(language), S_OK);
    // clang-format off
    std::vector<QWidget*> forms{bp::DeviceDialog<bp::TAligns>(), bp::DeviceDialog<bp::TSizes>(),
                                bp::DeviceDialog<bp::TDeviceProperties>(), bp::DeviceDialog<bp::TViewProperties>(),
                                bp::DeviceDialog<bp::TIndicatorProperties>(), bp::DeviceDialog<bp::TIndicatorViewProperties>(),
                                bp::DeviceDialog<bp::TButtonProperties>(), bp::DeviceDialog<bp::TButtonViewProperties>(),
                                bp::DeviceDialog<bp::TKeyboardViewProperties>(), bp::DeviceDialog<bp::TSDIndicatorsProperties>(),
                                bp::DeviceDialog<bp::TSDIndicatorsViewProperties>(), bp::DeviceDialog<bp::TTerminalOptions>(),
        // clang-format on
        bp::DeviceDialog<bp::TFlashProperties>()};
    const bool english = std::string(language) == "English";
    for (QWidget* f : forms) {
      for (auto* b : f->findChildren<QPushButton*>()) {
        // These two captions read the same in both languages and would fail the Russian pass.
        if (b->text() == "Ok" || b->text() == "...") continue;
        // One Cyrillic letter anywhere in the caption is enough to count it as Russian.
        const bool cyrillic = b->text().contains(QRegularExpression("[А-я]"));
        // In the English pass no button may have Cyrillic, in the Russian pass each must. The
        // message names the form and the control, which points to the line of the language file
        // that found no target.
        EXPECT_EQ(cyrillic, !english) << f->objectName().toStdString() << "." << b->objectName().toStdString();
      }
    }
  }
}

}  // namespace
