// The device host's dialogs: thin forms over the models of hostmodels.h, each reached
// through one function that fills the cached form, runs it modally and writes results back
// only on OK. Controls are public so that the execute functions and the tests reach them.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "controls/dialogs/dialogsupport.h"
#include "core/stringlist.h"
#include "debugger/hostdialogs/hostmodels.h"
#include "debugger/outside/devicemanager.h"

// ---- link editor
class TLinkEdit : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TLinkEdit(QWidget* owner = nullptr);
  void Setup(CLinkEditModel* model);
  struct CSide {
    QListWidget* Devices;
    QTabWidget* Pages;
    QListWidget* Variables;
    QLineEdit* VariableEdit;
    QListWidget* Resources;
    QLineEdit* Range[4];
  };
  CSide Left, Right;
  QCheckBox* Boxes[6];  // by type bit
  QPushButton *Ok, *Cancel;

 private:
  void BuildSide(CSide& side, int x);
  void Show(bool left);
  void Read();
  CLinkEditModel* FModel = nullptr;
  bool FFilling = false;
};
bool LinkEditExecute(CDevicesManager* manager, std::string* link);

// ---- links list
class TLinksEdit : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TLinksEdit(QWidget* owner = nullptr);
  void Setup(CDevicesManager* manager);
  void Fill();
  CLinksListModel Model;
  QListWidget* List;
  QPushButton *Add, *Delete, *DeleteAll, *Earlier, *Later, *Save, *Load, *Ok, *Cancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DoAdd();
  void DoEdit();
  CDevicesManager* FManager = nullptr;
};
void LinksEditExecute(CDevicesManager* manager);

// ---- failure lists
class TInitErrors : public controls::CDialogForm {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Columns READ GetColumns WRITE SetColumns)
 public:
  TInitErrors(const char* languageName, const std::vector<std::pair<const char*, int>>& columns);
  void Setup(const std::vector<std::vector<std::string>>& rows);
  core::CStrings* GetColumns() { return &FColumns; }
  void SetColumns(core::CStrings* columns);
  QLabel* Note;
  QTreeWidget* Rows;
  QPushButton* Close;

 private:
  core::CStringList FColumns;
};
class TNotCreatedDevices : public TInitErrors {
  Q_OBJECT
 public:
  explicit TNotCreatedDevices(QWidget* owner = nullptr);
};
class TNotLoadedViews : public TInitErrors {
  Q_OBJECT
 public:
  explicit TNotLoadedViews(QWidget* owner = nullptr);
};
// groups of three: file, name, type
bool NotCreatedDevicesExecute(const std::vector<std::string>& groups);
// groups of three: caption, class, device
bool NotLoadedViewsExecute(const std::vector<std::string>& groups);

class TNeedFunc : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TNeedFunc(QWidget* owner = nullptr);
  QLabel* Label;
  QListWidget* Names;
  QPushButton* Ok;
};
void NeedFuncExecute(const std::string& path, const std::vector<std::string>& names);

// ---- selection dialogs
class TDeviceManager : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TDeviceManager(QWidget* owner = nullptr);
  QListWidget* List;
  QPushButton *Add, *Delete, *DeleteAll, *Ok, *Cancel;
  // The program's context while the dialog runs, handed on to the library entry.
  core::CAppContext* App = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DoAdd();
  void DoEdit();
};
bool DeviceManagerExecute(core::CAppContext& app, std::vector<std::string>& entries);

class TEnterLibrary : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TEnterLibrary(QWidget* owner = nullptr);
  QLineEdit *Path, *Nick;
  QPushButton *Browse, *Ok, *Cancel;
  // The program's context while the dialog runs: its folder is where the browse starts.
  core::CAppContext* App = nullptr;
};
bool EnterLibraryExecute(core::CAppContext& app, std::string& file, std::string& nick);

class TEnterDeviceName : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TEnterDeviceName(QWidget* owner = nullptr);
  CDevicesManager* Manager = nullptr;
  QLineEdit* Name;
  QPushButton *Ok, *Cancel;
  std::vector<std::string> Warnings;  // shown warnings (also for the tests)
  // Shows a warning box; tests replace it.
  std::function<void(const std::string&)> ShowWarning;
};
bool EnterDeviceNameExecute(CDevicesManager* manager, std::string* name);

class TEnterNick : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TEnterNick(QWidget* owner = nullptr);
  QLineEdit* Nick;
  QPushButton *Ok, *Load;
  std::string StateFile;
  // The program's context while the dialog runs: its start folder is where the load starts.
  core::CAppContext* App = nullptr;
};
bool EnterNickExecute(core::CAppContext& app, std::string* nick, std::string* stateFile);

class TSelectDev : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TSelectDev(QWidget* owner = nullptr);
  QListWidget* List;
  bool KeyDown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
int SelectDevExecute(CDevices* devices);

// ---- options and device state files
class TDevicesOptions : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TDevicesOptions(QWidget* owner = nullptr);
  QLineEdit *Devices, *DisAssemblers, *Platforms;  // Edit2, Edit1, Edit3
  QPushButton *Ok, *Cancel;
  // The program's context while the dialog runs: its folder is where the browse starts.
  core::CAppContext* App = nullptr;
};
bool DevicesOptionsExecute(core::CAppContext& app, std::string* devices, std::string* disAssemblers,
                           std::string* platforms);

class TSaveLoadDevice : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TSaveLoadDevice(QWidget* owner = nullptr);
  void Setup(CDeviceManager* manager);
  QListWidget *Libraries, *Windows;
  QPushButton *Save, *Load, *Ok, *Cancel;

 private:
  void FillWindows();
  CDeviceWindow* Selected();
  CDeviceManager* FManager = nullptr;
};
bool SaveLoadDeviceExecute(CDeviceManager* manager);

// ---- device properties
class TDeviceProperties : public controls::CDialogForm {
  Q_OBJECT
  // The caption's prefix, before the device's name.
  Q_PROPERTY(QString PropsOfName MEMBER PropsOfName)
 public:
  explicit TDeviceProperties(QWidget* owner = nullptr);
  void Setup(CDevice* device, CDevicesManager* manager = nullptr);
  void FillViews();
  // A click on a view: its own settings dialog; the list is filled again when it changed.
  void ViewProperties(int row);
  QString PropsOfName;
  QListWidget* Views;
  QPushButton *Change, *Save, *Load, *Close;

 private:
  CDevice* FDevice = nullptr;
  CDevicesManager* FManager = nullptr;
};
bool DevicePropertiesExecute(CDevice* device, CDevicesManager* manager);

// The window layer's answer to the outside-library host.
class CQtOutsideHostUi final : public IOutsideHostUi {
 public:
  explicit CQtOutsideHostUi(core::CAppContext& app) : FApp(app) {}
  void Fatal(const std::string& text) override;
  void NeedFunc(const std::string& path, const std::vector<std::string>& names) override {
    NeedFuncExecute(path, names);
  }
  int SelectDev(CDevices& devices) override { return SelectDevExecute(&devices); }
  bool EnterNick(std::string& nick, std::string& stateFile) override {
    return EnterNickExecute(FApp, &nick, &stateFile);
  }
  int SelectString(const std::string& caption, const std::vector<std::string>& lines) override;
  bool DeviceManagerExecute(std::vector<std::string>& entries) override {
    return ::DeviceManagerExecute(FApp, entries);
  }
  bool SaveLoadDevice(CDeviceManager& manager) override { return SaveLoadDeviceExecute(&manager); }
  void Report(const std::string& text) override;

 private:
  core::CAppContext& FApp;
};
