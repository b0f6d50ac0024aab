/*
 * Checks the report from its line list up to its window, and the viewer for text files. The list
 * is tested alone; the window is then filled by a real CTester working on a fake processor, and
 * after that by direct calls ending in a modal Execute. Both the run and Execute hold up the
 * caller, so the state in between is sampled from a callback or a timer and checked afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "project/tester/tests/fake_target.h"
#include "project/tester/windows/reportwindow.h"

namespace {
namespace fs = std::filesystem;

QApplication& App() {
  static int argc = 1;
  static char name[] = "tester_windows_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

TEST(ReportList, CountsTestsNotLines) {
  // A line raises the count when its test name is not empty and differs from the last name
  // remembered. Thus A, B, A gives 3, while A, "", A gives 1, because the unnamed line does not
  // make the list forget A.
  struct Case {
    std::vector<std::string> tests;
    int count;
  } cases[] = {{{"A", "A"}, 1}, {{"A", "B", "A"}, 3}, {{"", "", ""}, 0}, {{"A", "", "A"}, 1}};
  for (const Case& c : cases) {
    CReportList list;
    for (const std::string& t : c.tests) list.Add("line", t);
    EXPECT_EQ(list.Count, c.count) << c.tests.size();
  }
  CReportList list;
  EXPECT_EQ(list.Add("no test", ""), "no test");
  EXPECT_EQ(list.Add("Test passed.", "A"), "[A]: Test passed.");
  EXPECT_EQ(list.Text(), "no test\r\n[A]: Test passed.");
  list.Clear();
  list.Add("x", "A");
  EXPECT_EQ(list.Count, 1);  // the remembered name was forgotten
}

// A run watched in the report window: the window shows while the tests go on, its buttons
// disabled, fills both lists and closes at the end.
TEST(ShowReport, WatchesATestRun) {
  App();
  CFakeTarget cpu;
  // The variable starts as the bytes 3 and 0, low byte first, which is 3 as a two-byte number. The
  // program below does not change it, so [a], expecting 3, passes and [b], expecting 4, fails.
  cpu.Initial = {{"sum", {{3, 0}, false}}};
  cpu.ReLoad();
  CTester tester(cpu);
  TShowReport window;
  tester.ReportWindow = &window;
  bool visibleDuringRun = false, buttonsOffDuringRun = false;
  // This runs in the middle of Verify, the one moment when the window can be seen open.
  cpu.Program = [&](CFakeTarget&) {
    visibleDuringRun = window.isVisible();
    buttonsOffDuringRun = !window.Button1->isEnabled();
  };
  // clang-format off
  tester.TestsDescribe = {"WatchReport = true", "StopOnError = false", "",
                          "[a]", "Cycles - 0", "CheckCycles - false", "Segment = 0", "Offset - 0", "", "", "", "sum dec[2]: 3", "",
                          "[b]", "Cycles - 0", "CheckCycles - false", "Segment = 0", "Offset - 0", "", "", "", "sum dec[2]: 4", ""};
  // clang-format on
  EXPECT_FALSE(tester.Verify(false, ""));
  EXPECT_TRUE(visibleDuringRun);
  EXPECT_TRUE(buttonsOffDuringRun);
  EXPECT_FALSE(window.isVisible());
  ASSERT_EQ(window.ListBox1->count(), 1);
  EXPECT_EQ(window.ListBox1->item(0)->text().toStdString(), "[a]: Test passed.");
  ASSERT_EQ(window.ListBox2->count(), 1);
  EXPECT_EQ(window.ListBox2->item(0)->text().toStdString(), "[b]: Test failed: sum dec[2]: 4.");
  EXPECT_EQ(window.Label2->text(), "1");
  EXPECT_EQ(window.Label4->text(), "1");

  // A job never shows the window.
  tester.JobMode = true;
  // The flag is still true from the first run, so the check below also proves that this callback
  // ran.
  cpu.Program = [&](CFakeTarget&) { visibleDuringRun = window.isVisible(); };
  tester.Verify(false, "");
  EXPECT_FALSE(visibleDuringRun);
}

TEST(ShowReport, ExecuteTurnsTheWatchedWindowModalWithButtons) {
  App();
  TShowReport window;
  window.Show();
  window.AddOk("one", "A");
  window.AddOk("two", "A");
  window.AddError("bad", "B");
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.Button2->isEnabled());
  bool modal = false, enabled = false;
  // Queued before Execute, because Execute returns only when the dialog closes; the timer fires
  // inside its event loop. Button2 copies the passed lines, and Button1 must come last since it
  // ends the dialog.
  QTimer::singleShot(0, &window, [&] {
    modal = window.isModal() && window.isVisible();
    enabled = window.Button1->isEnabled() && window.Button3->isEnabled();
    window.Button2->click();
    window.Button1->click();
  });
  window.Execute();
  EXPECT_TRUE(modal);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(window.Accepted);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "[A]: one\r\n[A]: two");
  // Two lines were added, but both belong to test A, so the label shows 1.
  EXPECT_EQ(window.Label2->text(), "1");
  window.Clear();
  EXPECT_EQ(window.ListBox1->count(), 0);
  EXPECT_EQ(window.Label4->text(), "0");
}

TEST(ShowFile, ShowsTheFileReadOnlyAndRefusesAMissingOne) {
  App();
  const fs::path f = fs::temp_directory_path() / "tester_showfile.txt";
  std::ofstream(f, std::ios::binary) << "first\r\nsecond\r\n";
  TShowFile& viewer = ShowFileWindow(f.string());
  // The text control holds line ends as a bare "\n", so the CR of each pair is gone.
  EXPECT_EQ(viewer.Memo1->toPlainText().toStdString(), "first\nsecond\n");
  EXPECT_TRUE(viewer.Memo1->isReadOnly());
  EXPECT_EQ(viewer.windowTitle().toStdString(), f.string());
  EXPECT_THROW(ShowFileWindow(f.string() + ".none"), std::runtime_error);
  fs::remove(f);
}
}  // namespace
