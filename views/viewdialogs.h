// The selection and properties dialogs of the views: thin forms over the models of
// selectmodels.h, registered with the language engine under their class names and kept in
// the dialog-form cache. Their controls are public so that the execute functions and the
// tests can reach them. In job mode no dialog is shown and each execute answers Cancel.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "controls/dialogs/dialogsupport.h"
#include "core/appcontext.h"
#include "views/selectmodels.h"
#include "views/settings.h"

class CCustomView;
class CProcessor;
namespace views {
struct CUserVariable;
}

// A dialog whose settings can be saved to a file and loaded from one.
class CViewSettingsForm : public controls::CDialogForm {
 public:
  using controls::CDialogForm::CDialogForm;
  // The program's context while the dialog runs: settings files are named against its start folder.
  core::CAppContext* App = nullptr;
};

// Bits, pins, or registers and flags: per page a list of the device's resources ("В модели")
// and the shown ones ("В окне"), moved between them and ordered; labels edited in place.
class CSelectResourcesForm : public CViewSettingsForm {
  Q_OBJECT
 public:
  CSelectResourcesForm(const char* languageName, views::CSelectKind kind);
  void Setup(const views::CSelectResourcesModel& model);
  // The form's state into the model (caption, columns, both lists of each page).
  void Collect(views::CSelectResourcesModel& model) const;
  views::CSelectKind Kind;
  views::CSelectResourcesModel Model;
  QLineEdit* Edit3;
  QSpinBox* UpDown1;
  QLabel *CaptionLabel, *ColumnsLabel;
  QTabWidget* Pages;
  struct CPage {
    QWidget* Sheet;
    QLabel *ModelLabel, *WindowLabel;
    QListWidget *Model, *Window;
    QPushButton *Add, *AddAll, *Remove, *RemoveAll, *Earlier, *Later;
  };
  CPage Page[2];
  int PageCount;
  QPushButton *Ok, *Cancel, *Save, *Load;
  controls::CQtFileDialog SaveDialog, LoadDialog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillLists();
  void EditLabels(QListWidget* box);
  void DoSave();
  void DoLoad();
};

class TSelectBits : public CSelectResourcesForm {
  Q_OBJECT
 public:
  explicit TSelectBits(QWidget* owner = nullptr);
};

class TSelectPins : public CSelectResourcesForm {
  Q_OBJECT
 public:
  explicit TSelectPins(QWidget* owner = nullptr);
};

class TSelectRegs : public CSelectResourcesForm {
  Q_OBJECT
 public:
  explicit TSelectRegs(QWidget* owner = nullptr);
};

// The label of one chosen resource.
class TEditName : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TEditName(QWidget* owner = nullptr);
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Ok;
};

class TMemoryProperties : public CViewSettingsForm {
  Q_OBJECT
 public:
  explicit TMemoryProperties(QWidget* owner = nullptr);
  void Setup(const views::CMemoryPropsModel& model);
  views::CMemoryPropsModel Model;
  QLabel *Label1, *Label2, *Label3, *Label4;
  QLineEdit* Edit1;
  QSpinBox *UpDown1, *UpDown2;
  QListWidget* ListBox1;
  QPushButton *Ok, *Cancel, *Save, *Load;
  controls::CQtFileDialog SaveDialog, LoadDialog;

 private:
  void Collect();
};

class TStatsProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TStatsProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label2;
  QLineEdit* Edit1;
  QSpinBox* UpDown1;
  QPushButton *Ok, *Cancel;
};

class TWatchProperties : public CViewSettingsForm {
  Q_OBJECT
 public:
  explicit TWatchProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label2, *Label3, *Label4;
  QLineEdit* Edit1;
  QSpinBox *UpDown1, *UpDown2, *UpDown3;
  QPushButton *Ok, *Cancel, *Save, *Load;
  controls::CQtFileDialog SaveDialog, LoadDialog;
  void ToSettings(views::CViewSettings& s) const;
  void FromSettings(const views::CViewSettings& s);
};

class TCustomProperties : public CViewSettingsForm {
  Q_OBJECT
 public:
  explicit TCustomProperties(QWidget* owner = nullptr);
  void Setup(const views::CCustomPropsModel& model, CCustomView* view);
  views::CCustomPropsModel Model;
  CCustomView* View = nullptr;
  QLabel *Label1, *Label2;
  QLineEdit* Edit1;
  QListWidget* ListBox1;
  QPushButton *Ok, *Cancel, *Save, *Load;
  controls::CQtFileDialog SaveDialog, LoadDialog;

 private:
  void Show();
};

// The variables of a variables view: the program's variables (page 1) and user variables
// (page 2), the latter defined with TEditVar.
class TSelectVars : public CViewSettingsForm {
  Q_OBJECT
 public:
  explicit TSelectVars(QWidget* owner = nullptr);
  void Setup(const views::CSelectVarsModel& model, CProcessor* processor);
  void Collect();
  views::CSelectVarsModel Model;
  CProcessor* Processor = nullptr;
  QLabel *Label1, *Label2, *Label3, *Label4;
  QLineEdit *Edit3, *Edit1;
  QSpinBox* UpDown1;
  QTabWidget* Pages;
  QListWidget *ListBox1, *ListBox2, *ListBox3;
  QPushButton *Add, *AddAll, *Remove, *RemoveAll, *Earlier, *Later;
  QPushButton *NewVar, *EditVar, *DeleteVar, *VarEarlier, *VarLater;
  QPushButton *Ok, *Cancel, *Save, *Load;
  controls::CQtFileDialog SaveDialog, LoadDialog;
  // ">": the typed name, or the selected program variables, into the window list.
  void DoAdd();
  // Add (replace false) or edit (replace true) a user variable.
  void DoUserVar(bool replace);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TEditVar : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TEditVar(QWidget* owner = nullptr);
  void Setup(const views::CEditVarModel& model);
  views::CEditVarModel Model;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
  QLineEdit *Edit1, *FirstWord, *FirstBit, *LastWord, *LastBit;
  QListWidget *ListBox1, *ListBox2;
  QPushButton *Ok, *Cancel;

 private:
  void ShowRange();
};

// The variable of a value view: a program variable or a user variable.
class TSelectVar : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TSelectVar(QWidget* owner = nullptr);
  void Setup(const views::CSelectVarModel& model, const views::CNames& visible);
  void Collect();
  views::CSelectVarModel Model;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
  QLineEdit *Edit1, *Edit2, *FirstWord, *FirstBit, *LastWord, *LastBit;
  QTabWidget* Pages;
  QListWidget *ListBox1, *ListBox2, *ListBox3;
  QPushButton *Ok, *Cancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowRange();
};

// The execute functions: true on OK, with the results written back; false (nothing
// changed) on Cancel and in job mode.
bool SelectResourcesExecute(core::CAppContext& app, views::CSelectKind kind, CDevice* device, QString& caption,
                            int& columns, core::CStrings& first, core::CStrings* second);
bool EditNameExecute(const std::string& name, std::string& label);
// Without sizes (the disassembly, whose rows follow its window) only the caption and the
// memory are offered.
bool MemoryPropertiesExecute(core::CAppContext& app, const QString& prefix, int step, QString& caption, int& columns,
                             int& lines, int& index, const views::CNames& memories, bool withSizes = true);
bool StatsPropertiesExecute(QString& caption, int& columns);
bool WatchPropertiesExecute(core::CAppContext& app, QString& caption, int& width, int& lines, int& nameWidth);
bool CustomPropertiesExecute(core::CAppContext& app, QString& caption, int& index, const views::CNames& types,
                             CCustomView* view);
// visible: the program's variables at the current line.
bool SelectVarsExecute(core::CAppContext& app, CProcessor* processor, const views::CNames& visible, QString& caption,
                       int& columns, core::CStrings& dbgs, core::CStrings& vars);
// The value view's variable text: a name in the name/caption form, or "$" and a user
// variable's text.
bool SelectVarExecute(CProcessor* processor, const views::CNames& visible, QString& variable);
// A user variable of the processor; v's processor name empty: a new one.
bool EditVarExecute(CProcessor* processor, views::CUserVariable& v);

namespace views {
// Job mode (no person to ask), for the views' units that cannot include the message boxes
// beside the debugger's names.
bool InJobMode();
void SetInJobMode(bool job);
// A settings file that could not be read: the message for the person (not in job mode).
void ShowSettingsError(QWidget* owner, const std::string& message);
}  // namespace views
