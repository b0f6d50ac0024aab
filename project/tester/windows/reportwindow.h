// The tester's windows: the report window (OK lines and error lines of a test run, watched
// while it runs or shown at its end) and the read-only file viewer of reports.
#pragma once

#include <QDialog>
#include <string>

#include "project/tester/reportlist.h"
#include "project/tester/tester.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TShowReport : public QDialog, public ITestReportWindow {
  Q_OBJECT
 public:
  TShowReport();
  ~TShowReport() override;

  // ---- ITestReportWindow
  void Clear() override;
  void Show() override;
  void Execute() override;
  void Close() override;
  void AddOk(const std::string& text, const std::string& test) override;
  void AddError(const std::string& text, const std::string& test) override;

  void SetButtonsEnabled(bool on);
  void CopyOk();
  void CopyErrors();

  CReportList OkList, ErrorList;
  QLabel *Label1, *Label2, *Label3, *Label4;
  QListWidget *ListBox1, *ListBox2;
  QPushButton *Button1, *Button2, *Button3;
  bool Accepted = false;

 private:
  void Add(CReportList& list, QListWidget* box, QLabel* counter, const std::string& text, const std::string& test);
};

class TShowFile : public QDialog {
  Q_OBJECT
 public:
  TShowFile();
  ~TShowFile() override;
  QPlainTextEdit* Memo1;
};

// The one report window of the program, created on first use.
TShowReport& ShowReportWindow();
// Shows the file read-only and modal; raises std::runtime_error when it cannot be read.
// False: the viewer has no OK button.
bool ShowFileExecute(const std::string& file);
// The viewer as the tests and pictures see it: filled, not shown.
TShowFile& ShowFileWindow(const std::string& file);
