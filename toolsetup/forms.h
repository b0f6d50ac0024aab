// Toolsetup's two windows: the list of described translators and, for one translator, the
// choice of its binaries folder with the platforms it sets up.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolsetup/setup.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace toolsetup {

class TSetupForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSetupForm(const std::string& programFolder, QWidget* parent = nullptr);

  void Prepare(CTranslatorInfo* translator);
  // The folder the folder list shows; changing it updates the status as the user's choice.
  std::string CurrentFolder() const { return FCurrent; }
  void SetFolder(const std::string& folder);
  bool Detected() const;

  QLabel* TranslatorLabel;
  QComboBox* drives;
  QListWidget* folders;
  QLabel* Label1;
  QLabel* message;
  QLabel* ImageOk;
  QLabel* ImageErr;
  QLabel* Label2;
  QPlainTextEdit* PlatformsList;
  QPushButton* Button1;
  QPushButton* Button2;

  CPlatformSetup Platforms;

 public slots:
  void Button1Click();
  void Button2Click();

 private:
  void foldersChange();
  void FillFolders();

  CTranslatorInfo* FTranslator = nullptr;
  std::string FProgramFolder;
  std::string FCurrent;
};

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainForm(const std::string& programFolder, QWidget* parent = nullptr);

  // Shows the set-up dialog for one translator and gives its modal result; the program
  // shows the real dialog, tests may answer for it.
  std::function<int(CTranslatorInfo*)> RunSetup;
  // True once the program was asked to end.
  bool Terminated() const { return FTerminated; }

  QTreeWidget* TranslatorsListBox;
  // The item data that holds its image index (0 found or set up, 1 not).
  static constexpr int ImageRole = Qt::UserRole + 1;
  QPushButton* Button1;
  QPushButton* Button2;
  TSetupForm* SetupForm;

  const std::vector<std::unique_ptr<CTranslatorInfo>>& Translators() const { return FTranslators; }

 public slots:
  void Button1Click();
  void Button2Click();

 private:
  void FormCreate();
  void Terminate();

  std::string FProgramFolder;
  std::vector<std::unique_ptr<CTranslatorInfo>> FTranslators;
  bool FTerminated = false;
};

// The images of the list items and the status: 0 found, 1 not found.
QIcon StatusIcon(int index);

}  // namespace toolsetup
