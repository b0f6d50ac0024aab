// Pictures of the report window after a run, of the report file viewer and of the two test
// editing dialogs on a small description, and of the packet-testing settings.
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "project/tester/windows/packettesting.h"
#include "project/tester/windows/reportwindow.h"
#include "project/tester/windows/testedit.h"

using core::AppContext;

// Fills each window with fixed sample data, shows it and saves its picture as a PNG in the folder
// named on the command line. The windows come from functions that return references, and each is
// filled before it is grabbed. The application object is created first because Qt needs it before
// any widget. The event loop is never started: grab() draws the widget directly, and the program
// returns after the last picture. The block named add serves both the list of tests and the editor
// for a single test.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: testershow <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  TShowReport& report = ShowReportWindow();
  report.Clear();
  report.AddOk("Test passed.", "add");
  report.AddOk("Real time: 0.004 s, simulated time: 0.000042 s, cycles: 500, instructions: 250.", "timing");
  report.AddOk("Test passed.", "timing");
  report.AddError("Test failed: sum dec[2]: 13.", "wrong sum");
  report.AddError("The cycle limit was reached.", "endless");
  report.SetButtonsEnabled(true);
  report.show();
  report.grab().save(QString::fromStdString((folder / "showreport.png").string()));

  const std::filesystem::path file = folder / "packet.txt";
  // The unnamed stream is closed at the end of the statement, so the text is completely written
  // before the viewer gets the path.
  std::ofstream(file) << "[17.12.2026 03:45:00]\n\nPassed: 1\nNot compiled: 1\nNot loaded: 0\nNot executed: 1\n"
                         "Time: 0 min 2 s 250 ms\n";
  TShowFile& viewer = ShowFileWindow(file.string());
  viewer.show();
  viewer.grab().save(QString::fromStdString((folder / "showfile.png").string()));

  // clang-format off
  const CTestBlock add = {"[add]", "Cycles = 100", "CheckCycles = true", "Segment = 0", "Offset - 0x40", "",
                          "a dec: 0", "", "a dec: 5", "b dec: 7", "buf hex[2]: 0102 0304", "", "sum dec[2]: 12", ""};
  // clang-format on
  std::vector<std::string> description = {"Report = Report.txt", "StopOnError = false", "Statistics = true",
                                          "WatchReport = false", "ShowReport = true",   ""};
  // The first test is the full block; the loop below adds three short ones with hardly any
  // contents, so that the list has several entries.
  description.insert(description.end(), add.begin(), add.end());
  for (const char* name : {"[wrong sum]", "[endless]", "[port output]"}) {
    description.push_back(name);
    description.insert(description.end(),
                       {"Cycles = 5", "CheckCycles = true", "Segment = 0", "Offset - 0", "", "", "", "", ""});
  }
  TTestsEdit& tests = TestsEditWindow(AppContext());
  tests.Fill(description);
  // Rows count from zero, so this selects the second entry.
  tests.ListBox1->setCurrentRow(1);
  tests.show();
  tests.grab().save(QString::fromStdString((folder / "testsedit.png").string()));
  TTestEdit& test = TestEditWindow();
  test.Fill(add);
  // Pages also count from zero: the picture shows the second page.
  test.PageControl1->setCurrentIndex(1);
  test.show();
  test.grab().save(QString::fromStdString((folder / "testedit.png").string()));

  TPacketTesting& packet = PacketTestingWindow(AppContext());
  packet.Fill({"programs/lab1/*.asm", "work", "results", "packet.txt", true, 60, 10, 3});
  packet.show();
  packet.grab().save(QString::fromStdString((folder / "packettesting.png").string()));
  return 0;
}
