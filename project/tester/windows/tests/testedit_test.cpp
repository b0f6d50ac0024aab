#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/logsupport.h"
#include "gui/messageboxes.h"
#include "project/tester/windows/testedit.h"

using core::AppContext;
using core::GetLogFileName;
using core::SetLogFileName;
using gui::SetJobMode;

namespace {
QApplication& EditApp() {
  static int argc = 1;
  static char name[] = "tester_windows_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                    : new QApplication(argc, argv);
  }();
  return *app;
}

// The application object goes at the end of the tests, and with it the program's dialogs
// (they are released before it): none is left to be deleted after Qt itself.
class CApplicationCleanup : public ::testing::Environment {
 public:
  void TearDown() override { delete QApplication::instance(); }
};
[[maybe_unused]] ::testing::Environment* const kCleanup = ::testing::AddGlobalTestEnvironment(new CApplicationCleanup);

// Keys reach a window's shortcuts only while it is active.
void ShowActive(QWidget& w) {
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// clang-format off
const CTestBlock kAdd = {"[add]", "Cycles = 100", "CheckCycles = true", "Segment = 0", "Offset - 0x40", "",
                         "a dec: 0", "", "a dec: 5", "b dec: 7", "", "sum dec[2]: 12", ""};
// clang-format on

TEST(TestsEditDialog, EmptyDescriptionAndOkGiveTheDefaultHeader) {
  EditApp();
  TTestsEdit& d = TestsEditWindow(AppContext());
  d.CheckBox2->setChecked(true);
  std::vector<std::string> description;
  QTimer::singleShot(0, &d, [&d] {
    EXPECT_FALSE(d.Edit4->isEnabled());  // the report field follows its box
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return,
                    Qt::ControlModifier);
    if (d.isVisible()) {  // never left open: the test would wait for ever
      ADD_FAILURE() << "Ctrl+Enter did not click OK";
      d.reject();
    }
  });
  ASSERT_TRUE(TestsEditExecute(AppContext(), {}, description));
  EXPECT_EQ(description, (std::vector<std::string>{"Report - report.txt", "StopOnError = false", "Statistics = false",
                                                   "WatchReport = false", "ShowReport = false", ""}));
}

// The list commands on the dialog's controls: a new test starts as a copy of the selected
// one, deleting all keeps the header, Cancel leaves the description unchanged.
TEST(TestsEditDialog, ListCommands) {
  EditApp();
  TTestsEdit d(AppContext());
  std::vector<std::string> description = {"Report = r.txt", "StopOnError = true", ""};
  description.insert(description.end(), kAdd.begin(), kAdd.end());
  d.Fill(description);
  EXPECT_TRUE(d.CheckBox4->isChecked() && d.Edit4->isEnabled());
  ASSERT_EQ(d.ListBox1->count(), 1);
  d.ListBox1->setCurrentRow(0);
  CTestBlock seen;
  d.EditBlock = [&seen](CTestBlock& block) {
    seen = block;
    block[0] = "[copy]";
    return true;
  };
  ShowActive(d);
  d.ListBox1->setFocus();
  QTest::keyClick(d.ListBox1, Qt::Key_Insert);
  EXPECT_EQ(seen, kAdd);
  ASSERT_EQ(d.ListBox1->count(), 2);
  EXPECT_EQ(d.ListBox1->item(1)->text(), "copy");
  EXPECT_EQ(d.ListBox1->currentRow(), 1);
  d.Button12->click();  // earlier
  EXPECT_EQ(d.ListBox1->item(0)->text(), "copy");
  d.EditBlock = [](CTestBlock&) { return false; };
  d.Button9->click();
  EXPECT_EQ(d.ListBox1->count(), 2);
  d.Button11->click();
  EXPECT_EQ(d.ListBox1->count(), 0);
  d.Store();
  EXPECT_EQ(d.Model.Write(), (std::vector<std::string>{"Report = r.txt", "StopOnError = true", "Statistics = false",
                                                       "WatchReport = false", "ShowReport = false", ""}));
}

// The description is saved and loaded back; a file that cannot be written or read is
// reported in a box (logged in job mode) and the dialog keeps what it shows.
TEST(TestsEditDialog, SaveAndLoadReportUnusableFiles) {
  EditApp();
  namespace fs = std::filesystem;
  char name[] = "/tmp/testsedit_XXXXXX";
  const fs::path dir = mkdtemp(name);
  const std::string previousLog = GetLogFileName();
  SetLogFileName((dir / "boxes.log").string());
  SetJobMode(true);
  TTestsEdit d(AppContext());
  std::vector<std::string> description = {"Report = r.txt", ""};
  description.insert(description.end(), kAdd.begin(), kAdd.end());
  d.Fill(description);
  d.SaveTo((dir / "set.tst").string());
  d.Fill({});
  d.LoadFrom((dir / "set.tst").string());
  ASSERT_EQ(d.ListBox1->count(), 1);
  EXPECT_EQ(d.ListBox1->item(0)->text(), "add");

  struct {
    bool save;
    fs::path file;
    const char* logged;
  } cases[] = {{false, dir / "missing.tst", "Cannot open file"},
               {true, dir / "no/such/folder/set.tst", "Cannot write file"}};
  for (const auto& c : cases) {
    EXPECT_NO_THROW(c.save ? d.SaveTo(c.file.string()) : d.LoadFrom(c.file.string())) << c.file;
    std::stringstream log;
    log << std::ifstream(dir / "boxes.log").rdbuf();
    EXPECT_NE(log.str().find(c.logged + std::string(" \"") + c.file.string()), std::string::npos) << c.file << "\n"
                                                                                                  << log.str();
    ASSERT_EQ(d.ListBox1->count(), 1) << c.file;
    EXPECT_EQ(d.ListBox1->item(0)->text(), "add") << c.file;
  }
  SetJobMode(false);
  SetLogFileName(previousLog);
  fs::remove_all(dir);
}

TEST(TestEditDialog, FieldsFollowTheirBoxesAndTheBlockIsWrittenBack) {
  EditApp();
  TTestEdit d;
  d.Fill(kAdd);
  EXPECT_EQ(d.Edit4->text(), "add");
  EXPECT_TRUE(d.CheckBox1->isChecked() && d.CheckBox5->isChecked() && d.Edit1->isEnabled());
  EXPECT_FALSE(d.Edit3->isEnabled());
  EXPECT_EQ(d.Lists[1]->topLevelItemCount(), 2);
  EXPECT_EQ(d.Lists[1]->topLevelItem(1)->text(0), "b");
  EXPECT_EQ(d.Lists[1]->topLevelItem(1)->text(1), "7");
  d.Store();
  EXPECT_EQ(d.Model.Write(), kAdd);

  // Unticking the cycles disables the limit check and keeps its tick; the block then says
  // " - " for both lines whatever the check shows. Ticking again ticks the check.
  d.CheckBox1->setChecked(false);
  EXPECT_FALSE(d.CheckBox5->isEnabled());
  EXPECT_TRUE(d.CheckBox5->isChecked());
  d.Store();
  EXPECT_EQ(d.Model.Write()[1], "Cycles - 100");
  EXPECT_EQ(d.Model.Write()[2], "CheckCycles - true");
  d.CheckBox5->setChecked(false);
  d.CheckBox1->setChecked(true);
  EXPECT_TRUE(d.CheckBox5->isChecked());

  // Values come from the value-entry dialog: a new one starts from the selected line.
  std::string offered;
  d.EnterValue = [&offered](std::string& line) {
    offered = line;
    line = "$cpu.Register.R7 hex: 0C";
    return true;
  };
  d.PageControl1->setCurrentIndex(2);
  d.Lists[2]->setCurrentItem(d.Lists[2]->topLevelItem(0));
  d.Button3->click();
  EXPECT_EQ(offered, "sum dec[2]: 12");
  ASSERT_EQ(d.Lists[2]->topLevelItemCount(), 2);
  EXPECT_EQ(d.Lists[2]->topLevelItem(1)->text(0), "$cpu.Register.R7");
  d.Button6->click();  // earlier
  EXPECT_EQ(d.Lists[2]->topLevelItem(0)->text(0), "$cpu.Register.R7");
  ShowActive(d);
  d.Lists[2]->setFocus();
  QTest::keyClick(d.Lists[2], Qt::Key_Delete);
  EXPECT_EQ(d.Lists[2]->topLevelItemCount(), 1);
  d.Store();
  const CTestBlock written = d.Model.Write();
  EXPECT_EQ(std::vector<std::string>(written.end() - 3, written.end()),
            (std::vector<std::string>{"", "sum dec[2]: 12", ""}));
}

TEST(TestEditDialog, OkNeedsANameAndCancelChangesNothing) {
  EditApp();
  TTestEdit& d = TestEditWindow();
  CTestBlock block;
  QTimer::singleShot(0, &d, [&d] {
    d.Button1->click();  // no name yet: stays open
    EXPECT_TRUE(d.isVisible());
    d.Edit4->setText("new");
    d.Button1->click();
  });
  ASSERT_TRUE(TestEditExecute({}, block));
  EXPECT_EQ(block,
            (CTestBlock{"[new]", "Cycles - 1000", "CheckCycles - false", "Segment - 0", "Offset - 0", "", "", "", ""}));
  QTimer::singleShot(0, &d, [&d] {
    d.Edit4->setText("other");
    d.Button2->click();
  });
  EXPECT_FALSE(TestEditExecute({}, block));
  EXPECT_EQ(block[0], "[new]");
}
}  // namespace
