// The project dialogs: project options, one translator description, the command-line
// picker and the HEX export. Each is made on first use and reused; in job mode none is
// shown and each answers Cancel.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/stringsupport.h"
#include "project/dialogs/optionsmodel.h"
#include "project/services.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

bool ProjectOptionsExecute(CProjectOptionsData& data);
// On OK name and lines take the edited values (the twelve key lines).
bool EditTranslatorExecute(std::string& name, core::CTextList& lines, const core::CTextList* defaults,
                           const core::CTextList& pickerDescriptions, const core::CTextList& pickerNames,
                           bool canRename);
bool CommandLineExecute(std::string& text, const core::CTextList& descriptions, const core::CTextList& names);
bool ExportHEXExecute(std::string& file, core::CTextList& ranges, bool& exportNow);

class TCommandLine : public QDialog {
  Q_OBJECT
 public:
  TCommandLine();
  ~TCommandLine() override;
  void Fill(const std::string& text, const core::CTextList& descriptions, const core::CTextList& names);
  std::string Text() const;
  // Inserts at the caret, replacing the selection.
  void Insert(const std::string& text);
  void InsertName(int index);
  void AddFile();
  QLineEdit* Memo1;
  QListWidget* ListBox1;

 private:
  core::CTextList FNames;
};

class TEditTranslator : public QDialog {
  Q_OBJECT
 public:
  TEditTranslator();
  ~TEditTranslator() override;
  void Fill(const std::string& name, const core::CTextList& lines, const core::CTextList* defaults, bool canRename);
  std::string Name() const;
  core::CTextList Lines() const;
  void Reset();
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12;
  QComboBox* ComboBox1;
  QPushButton* Button5;
  core::CTextList PickerDescriptions, PickerNames;

 private:
  void Show(const CTranslatorText& t);
  void Pick(QLineEdit* edit);
  core::CTextList FDefaults;
};

class TProjectOptions : public QDialog {
  Q_OBJECT
 public:
  TProjectOptions();
  ~TProjectOptions() override;
  void Fill(const CProjectOptionsData& data);
  void Store(CProjectOptionsData& data) const;
  CTranslatorListModel Model;
  core::CTextList PickerDescriptions, PickerNames;
  QTabWidget* Pages;
  QLineEdit* Edit1;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
  QListWidget* ListBox1;
  QPlainTextEdit *Memo1, *Memo2;
  // The buttons' actions.
  void AddDescription();
  void AddFromPlatform();
  void EditSelected();
  void DeleteSelected();
  void DeleteAll();
  void MoveSelected(bool up);
  void EditCommandLine(QPlainTextEdit* memo);

 private:
  void Refill(int select);
  int FLastPage = 0;
};

class TExportHEX : public QDialog {
  Q_OBJECT
 public:
  TExportHEX();
  ~TExportHEX() override;
  void Fill(const std::string& file, const core::CTextList& ranges);
  std::vector<CRangeRow> Rows() const;
  bool ExportNow = false;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QTreeWidget* ListView1;
  void AddRow();
  void ChangeRow();
  void Finish(bool exportNow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The cached instances (made on first use).
TProjectOptions& ProjectOptionsDialog();
TEditTranslator& EditTranslatorDialog();
TCommandLine& CommandLineDialog();
TExportHEX& ExportHEXDialog();
