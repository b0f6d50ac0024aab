// What the common dialogs share: a dialog form registered with the language engine under
// its class name and kept in the dialog-form cache; modal runs that tests can drive
// without a nested event loop; file and folder pickers over Qt's dialogs; the answer of a
// dialog in job mode (never shown: the default is taken and logged).
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

#include "core/paths.h"

class QPushButton;
class QTabWidget;

class CDialogForm : public QDialog {
  Q_OBJECT
public:
  // languageName: the class name the language engine knows the form by (empty: none).
  CDialogForm(const char* languageName, int clientWidth, int clientHeight);
  ~CDialogForm() override;

protected:
  QPushButton* AddButton(const QString& caption, int x, int y, int w = 75, int h = 25);
  // The base registers with the language engine before the controls exist; a form calls
  // this once they do, so that its block reaches them.
  void ApplyLanguage();
};

// A page of a page control whose caption the language engine can set.
class CDialogPage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
  CDialogPage(QTabWidget* pages, const char* name, const QString& caption);
  QString Caption() const;
  void SetCaption(const QString& caption);

private:
  QTabWidget* FPages;
};

// The title and filter of a file dialog a form opens, kept as a named child of the form so
// that the language engine reaches them.
class CFileDialogTexts : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title MEMBER Title)
  Q_PROPERTY(QString filter MEMBER Filter)
public:
  CFileDialogTexts(QObject* owner, const char* name, const QString& title, const QString& filter);
  QString Title, Filter;
};

// Runs a dialog modally: QDialog::exec, or with a driver set (tests), shows the dialog,
// lets the driver act on it (clicking closes it with a result) and answers that result.
using CDialogDriver = std::function<void(QDialog*)>;
void SetDialogDriver(CDialogDriver driver);
int RunDialog(QDialog* dialog);

// In job mode no dialog is shown: the line names the dialog and the answer taken.
bool JobModeAnswer(const char* dialog, const std::string& caption, bool answer);

// "description|*.ext|description|*.a;*.b" to Qt's "description (*.ext);;description (*.a *.b)".
QString ConvertFilter(const std::string& filter);

// A file dialog of the open/save logic over Qt's file dialog.
class CQtFileDialog : public CFileDialogModel {
public:
  enum CKind { fdOpen, fdSave };
  CQtFileDialog(CKind kind, const std::string& title, const std::string& filter, const std::string& defaultExt,
                bool mustExist);
  bool Execute() override;

  CKind Kind;
  std::string Title;
  std::string DefaultExt;
  bool MustExist;
};

// The pickers the dialogs call; tests replace them. A picker answers false when cancelled.
using CFilePicker = std::function<bool(CQtFileDialog& dialog)>;
using CFolderPicker = std::function<bool(const std::string& caption, std::string& folder)>;
void SetFilePicker(CFilePicker picker);
void SetFolderPicker(CFolderPicker picker);
bool PickFolder(const std::string& caption, std::string& folder);
