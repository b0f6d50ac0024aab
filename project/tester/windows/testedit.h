// The test editing dialogs: the list of tests with the header options of a description
// (TTestsEdit) and one test with its options and its three lists of values (TTestEdit).
// Both are thin windows over CTestsEditModel and CTestEditModel.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "project/tester/testeditmodels.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// Edits one value line (object, format, value) in place; false on Cancel. The environment
// gives the debugger's value-entry dialog on the current processor.
using CEnterValue = std::function<bool(std::string& line)>;

class TTestEdit : public QDialog {
  Q_OBJECT
 public:
  TTestEdit();
  ~TTestEdit() override;

  // The controls from a test block (nothing: a new test), and the model from the controls.
  void Fill(const CTestBlock& block);
  void Store();
  // The list of the active page and its commands.
  QTreeWidget* ActiveList() const;
  void AddItem();
  void EditItem();
  void DeleteItem();
  void DeleteAll();
  void MoveItem(int delta);
  // OK keeps the dialog open while the test has no name.
  void accept() override;

  CTestEditModel Model;
  CEnterValue EnterValue;
  QLineEdit *Edit4, *Edit1, *Edit2, *Edit3;
  QCheckBox *CheckBox1, *CheckBox5, *CheckBox2, *CheckBox3;
  QLabel *Label1, *Label2;
  QTabWidget* PageControl1;
  QTreeWidget* Lists[3];
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;

 private:
  void ShowList(int list, int select);
  void EnableFields();
};

class TTestsEdit : public QDialog {
  Q_OBJECT
 public:
  // File names are chosen and read against the context's start folder.
  explicit TTestsEdit(core::CAppContext& context);
  ~TTestsEdit() override;

  void Fill(const std::vector<std::string>& description);
  void Store();
  int Selected() const;
  void AddTest();
  void EditTest();
  void DeleteTest();
  void DeleteAll();
  void MoveTest(int delta);
  // The description written from the dialog into a file, or a file's lines filled into it
  // (relative names against the start folder). A file that cannot be written or read is
  // reported in a message box.
  void SaveTo(const std::string& file);
  void LoadFrom(const std::string& file);

  core::CAppContext& App;
  CTestsEditModel Model;
  CEnterValue EnterValue;
  // Edits one test block; the test dialog unless replaced.
  std::function<bool(CTestBlock& block)> EditBlock;
  QCheckBox *CheckBox4, *CheckBox2, *CheckBox3, *CheckBox5, *CheckBox1;
  QLineEdit* Edit4;
  QLabel* Label2;
  QListWidget* ListBox1;
  QPushButton *Button8, *Button9, *Button10, *Button11, *Button12, *Button13, *Button3, *Button4, *Button1, *Button2;

 private:
  void ShowList(int select);
};

// The dialogs of the program, created on first use and kept.
TTestEdit& TestEditWindow();
TTestsEdit& TestsEditWindow(core::CAppContext& context);
// One test block (name line first, or nothing) edited; on OK the block is rewritten.
bool TestEditExecute(const CEnterValue& enterValue, CTestBlock& lines);
// The description edited; on OK it is rewritten from the dialog, on Cancel unchanged.
bool TestsEditExecute(core::CAppContext& context, const CEnterValue& enterValue, std::vector<std::string>& description);
