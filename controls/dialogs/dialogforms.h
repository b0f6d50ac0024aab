// The forms of the common dialogs: thin views over the models of commondialogs.h. Their
// controls are public so that the execute functions and the tests can reach them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "controls/dialogs/commondialogs.h"
#include "controls/dialogs/dialogsupport.h"

namespace controls {

// CDialogForm's constructor takes no owner and creates the dialog without a parent, so an owner
// given to one of these forms does not reach QDialog through it.
class TConditionMessage : public CDialogForm {
  Q_OBJECT
 public:
  explicit TConditionMessage(QWidget* owner = nullptr);
  void Setup(const std::string& caption, const std::string& message);
  QPlainTextEdit* Message;
  QPushButton* Ok;
  QCheckBox* DontShow;
};

class TConditionConfirm : public CDialogForm {
  Q_OBJECT
 public:
  explicit TConditionConfirm(QWidget* owner = nullptr);
  void Setup(const std::string& caption, const std::string& question, bool answer);
  QCheckBox* Answer;
  QLabel* Question;
  QPushButton* Ok;
  QCheckBox* DontShow;

 protected:
  // Qt calls this for objects on which the form was installed as event filter. Answering true ends
  // the event there, false passes it on to the object.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TSelectString : public CDialogForm {
  Q_OBJECT
 public:
  explicit TSelectString(QWidget* owner = nullptr);
  // The rows follow model.Shown(), so with Sorted set a row number is not the caller's index;
  // InitialRow and ResultIndex convert between the two.
  void Setup(const std::string& caption, const CSelectStringModel& model, int index);
  QListWidget* List;
  // The initializer runs once, at construction. A cached form keeps the value from one run to the
  // next unless it is reset.
  bool KeyDown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TWindowsList : public CDialogForm {
  Q_OBJECT
 public:
  explicit TWindowsList(QWidget* owner = nullptr);
  void Setup(const core::CTextList& openable);
  void FillShown(const QWidget* closed);
  QTabWidget* Pages;
  QListWidget* Shown;
  QListWidget* Openable;
  QPushButton *Show, *Close, *CloseAll, *Cancel, *Open, *Cancel2;
  // Set to false at construction alone, so a cached form carries the last answer into its next run
  // unless it is cleared first.
  bool OpenChosen = false;

 private:
  void DoShow();
  void DoOpen();
};

class TBoolListEdit : public CDialogForm {
  Q_OBJECT
 public:
  explicit TBoolListEdit(QWidget* owner = nullptr);
  // Names and states are matched by position, so states needs one flag for each name.
  void Setup(const std::string& caption, const core::CTextList& names, const std::vector<bool>& states);
  std::vector<bool> States() const;
  void DropBoxes();
  QScrollArea* Scroll;
  QWidget* Box;
  std::vector<QCheckBox*> Checks;
  QPushButton *Ok, *Cancel;
};

class TSetEditor : public CDialogForm {
  Q_OBJECT
 public:
  explicit TSetEditor(QWidget* owner = nullptr);
  void Setup(const std::string& caption, const core::CStrings& list, bool allowEmpty);
  // CanAccept is false while Items is empty, whatever AllowEmpty says: that flag concerns an empty
  // text as an item, not an empty list.
  CSetEditorModel Model;
  QListWidget* List;
  QLineEdit* Edit;
  QPushButton *Add, *Delete, *DeleteAll, *Earlier, *Later, *Ok, *Cancel;

 protected:
  // QDialog handles Escape and Enter in its own keyPressEvent, so keys not passed on to the base
  // lose that handling.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Show();
};

// Edits live in the table's second column until ReadTable copies them into Model.Rows. The model
// then parses the rows into its working copy, and the caller's list changes in Accept alone.
class TEditParameters : public CDialogForm {
  Q_OBJECT
  Q_PROPERTY(QString ParametersName MEMBER ParametersName)
  Q_PROPERTY(QString ParametersOf MEMBER ParametersOf)
 public:
  explicit TEditParameters(QWidget* owner = nullptr);
  void Setup(const std::string& caption, const core::CParamList& list);
  // Rebuilds the table in the order of Model.Rows, an order ReadTable relies on to match rows by
  // position.
  void FillTable();
  // The table's values into the model's rows.
  void ReadTable();
  // Model.App has to be set before Setup is followed by a save, a load or a pick, because these
  // read StartPath through it.
  CEditParametersModel Model;
  QTreeWidget* Table;
  // Mirrors the value cell of the current row; typing here writes straight into that cell.
  QLineEdit* Value;
  QPlainTextEdit* Description;
  QPushButton *Save, *Load, *Ok, *Cancel;
  QAction *PickFolder, *PickFile;
  // The window caption without and before a given caption.
  QString ParametersName = "Параметры", ParametersOf = "Параметры ";
  // Kept with the form, so each opens again where it was last used.
  CQtFileDialog SaveDialog{CQtFileDialog::CKind::fdSave, "Сохранить параметры", "Файл с параметрами|*.cfg", "cfg",
                           false};
  CQtFileDialog LoadDialog{CQtFileDialog::CKind::fdOpen, "Загрузить параметры", "Файл с параметрами|*.cfg", "cfg",
                           true};
  // With no default extension and no need for an existing file, a name typed here is taken without
  // an added suffix, even for a file that is not there yet.
  CQtFileDialog FileDialog{CQtFileDialog::CKind::fdOpen, "Выбор файла", "Любой файл|*.*", "", false};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RowChanged();
  void Pick(bool folder);
  // The index of the current row in the table and in Model.Rows, or -1 when there is none.
  int Row() const;
};

class TSelectDesktop : public CDialogForm {
  Q_OBJECT
 public:
  explicit TSelectDesktop(QWidget* owner = nullptr);
  void Setup(const std::string& file, const std::string& startFolder, const std::string& ext,
             const core::CTextList& languages, const std::string& current, CLanguageMethod method);
  void Refill(const std::string& select);
  // FileOf indexes Entries without a range check, so a row has to be valid before it is passed on.
  // With the entry "Main" and Ext "dsk" it gives "Main.dsk".
  CSelectDesktopModel Model;
  std::string StartFolder;
  // Calling an empty std::function throws, so this needs a target before it is called.
  CLanguageMethod Language;
  std::string Result;
  QComboBox* Languages;
  QListWidget* List;
  QPushButton *LoadB, *Other, *Default, *Restore, *Copy, *Delete;
  // The file dialogs of "Other...", "Restore..." and "Copy...", with texts the language sets.
  CFileDialogTexts *OpenDialog, *RestoreDialog, *CopyDialog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DoLoad();
  void DoOther();
  void DoRestore();
  void DoCopy();
  void DoDelete();
};

class TNumSystemsProperties : public CDialogForm {
  Q_OBJECT
 public:
  explicit TNumSystemsProperties(QWidget* owner = nullptr);
  void Setup(const CNumSystemsModel& model);
  // One flag per system in the order of the model's Radices and Flags, the form in which CanAccept
  // and Apply take them.
  std::vector<bool> Checked() const;
  QSpinBox* Bits;
  QListWidget* Types;
  QPushButton *Ok, *Cancel;
};

// A plain QWidget and not a CDialogForm: RunDialog cannot run it, and the base class's
// registration with the language engine does not cover it.
class TShowProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TShowProgress(QWidget* owner = nullptr);
  QLabel* Text;
  QLabel* Percent;
  QProgressBar* Bar;
};

class TLoadError : public CDialogForm {
  Q_OBJECT
 public:
  explicit TLoadError(QWidget* owner = nullptr);
  void Setup(const std::string& className, const std::string& name, const std::string& text, bool canDelete);
  QLineEdit* ClassName;
  QLineEdit* ObjectName;
  QPlainTextEdit* Text;
  QPushButton *Delete, *Ignore, *Abort;
  // QDialog uses 0 for Rejected and 1 for Accepted, so 2 gives a third result that neither
  // reject() nor accept() produces.
  enum { Ignored = 2 };
};

}  // namespace controls
