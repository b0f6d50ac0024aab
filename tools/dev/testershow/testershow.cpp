// Pictures of the report window after a run and of the report file viewer.
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "project/tester/windows/reportwindow.h"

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
  std::ofstream(file) << "[17.12.2026 03:45:00]\n\nPassed: 1\nNot compiled: 1\nNot loaded: 0\nNot executed: 1\n"
                         "Time: 0 min 2 s 250 ms\n";
  TShowFile& viewer = ShowFileWindow(file.string());
  viewer.show();
  viewer.grab().save(QString::fromStdString((folder / "showfile.png").string()));
  return 0;
}
