// What the common dialogs share: a dialog form registered with the language engine under
// its class name and kept in the dialog-form cache; modal runs that tests can drive
// without a nested event loop; file and folder pickers over Qt's dialogs; the answer of a
// dialog in job mode (never shown: the default is taken and logged).
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "core/paths.h"
#include "core/stringlist.h"

class QPushButton;
class QTabWidget;

namespace controls {

// Gives every unnamed label, button, check box, radio button, group box, page control,
// page, combo box and tree of a dialog a name by kind and order ("Label3", "Button2",
// "PageControl1", "TabSheet1", "ComboBox1", "ListView1"), lets a page's windowTitle carry
// its tab's text, gives each combo box and tree a child "Texts" whose Lines are the items or
// column titles, and registers the dialog with the language engine again now that its
// controls exist, so that the dialog's block reaches every text ("Label3.text",
// "TabSheet1.windowTitle", "ListView1.Texts.Lines = ('From', 'To')").
void RegisterDialogTexts(QWidget* form, const char* languageName);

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
class CQtFileDialog : public core::CFileDialogModel {
 public:
  enum class CKind { fdOpen, fdSave };
  CQtFileDialog(CKind kind, const std::string& title, const std::string& filter, const std::string& defaultExt,
                bool mustExist);
  bool Execute() override;

  CKind Kind;
  std::string Title;
  std::string DefaultExt;
  bool MustExist;
};

// The texts of a file dialog that a form runs, as a child of the form under the given name,
// so that the form's language block reaches them ("SaveDialog.Title", "SaveDialog.Filter").
class CFileDialogTexts : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Title READ GetTitle WRITE SetTitle)
  Q_PROPERTY(QString Filter READ GetFilter WRITE SetFilter)
 public:
  CFileDialogTexts(QObject* owner, const char* name, CQtFileDialog& dialog);
  // With a dialog of its own.
  CFileDialogTexts(QObject* owner, const char* name, CQtFileDialog::CKind kind, const std::string& title,
                   const std::string& filter, const std::string& defaultExt, bool mustExist);
  CQtFileDialog& Dialog() { return FDialog; }
  QString GetTitle() const { return QString::fromStdString(FDialog.Title); }
  void SetTitle(const QString& title) { FDialog.Title = title.toStdString(); }
  QString GetFilter() const { return QString::fromStdString(FDialog.Filter); }
  void SetFilter(const QString& filter) { FDialog.Filter = filter.toStdString(); }

 private:
  std::unique_ptr<CQtFileDialog> FOwned;
  CQtFileDialog& FDialog;
};

// The item texts of a combo box or the column titles of a tree (see RegisterDialogTexts).
class CItemTexts : public QObject {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Lines READ GetLines WRITE SetLines)
 public:
  CItemTexts(QWidget* control, std::function<void(const core::CStrings&)> apply, const QStringList& texts);
  core::CStrings* GetLines() { return &FLines; }
  void SetLines(core::CStrings* lines);

 private:
  core::CStringList FLines;
  std::function<void(const core::CStrings&)> FApply;
};

// The pickers the dialogs call; tests replace them. A picker answers false when cancelled.
using CFilePicker = std::function<bool(CQtFileDialog& dialog)>;
using CFolderPicker = std::function<bool(const std::string& caption, std::string& folder)>;
void SetFilePicker(CFilePicker picker);
void SetFolderPicker(CFolderPicker picker);
bool PickFolder(const std::string& caption, std::string& folder);

}  // namespace controls
