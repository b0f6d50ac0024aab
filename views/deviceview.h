// The base of every resource view: a borderless control that fills its host window and is
// bound by name to one device of the devices manager. It keeps the life cycle (init, draw,
// reset, done), the change-marking flag, the device's update bracket around edits and the
// five lines of its saved window settings. A view that is not visible is not drawn: its draw
// is kept until it is shown again, so an invisible view costs nothing during a run.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "controls/flatsunken.h"
#include "core/appcontext.h"
#include "devicehost/services.h"
#include "views/cellmodels.h"
#include "views/viewtexts.h"

class CDevice;
class CDevicesManager;
class CProcessor;
namespace core {
class CStrings;
}  // namespace core
class QMenu;

class CDeviceView : public controls::CTransparentControl, public IHostedView, public views::IViewTarget {
  Q_OBJECT
  Q_PROPERTY(QString WindowCaption READ GetWindowCaptionQ WRITE SetWindowCaption)
  Q_PROPERTY(QString DeviceName READ GetDeviceName WRITE SetDeviceName)
  Q_PROPERTY(bool PopupEnabled MEMBER PopupEnabled WRITE SetPopupEnabled)
  Q_PROPERTY(bool Ready READ GetReady)
 public:
  explicit CDeviceView(QWidget* owner = nullptr);
  ~CDeviceView() override;

  QString GetWindowCaptionQ() const { return FWindowCaption; }
  void SetWindowCaption(const QString& caption) { FWindowCaption = caption; }
  // The bound device's name, or the name the next binding uses.
  QString GetDeviceName() const;
  void SetDeviceName(const QString& name) { FDeviceName = name; }
  bool GetReady() const { return FReady; }
  bool PopupEnabled = false;
  // Turned on for a view that is bound already, the popup menu is made at once.
  void SetPopupEnabled(bool on);
  CDevicesManager* Manager = nullptr;
  // Called by Done instead of deleting the view (the owner removes it with its window).
  std::function<void(CDeviceView*)> OnDelete;

  CDevice* Device() const { return FDevice; }
  // The program's context, reached through the bound device's manager; null while no device
  // is bound (never bound, or gone), when the view's dialogs have no start folder to name
  // their settings files against and are not shown.
  core::CAppContext* App() const;
  CProcessor* Processor() const { return FProcessor; }
  bool CheckChanges() const { return FCheckChanges; }
  void DisableCheckChanges() { FCheckChanges = false; }

  // The binding step: called by the manager once the device exists.
  void DoInit(CDevice* device, CProcessor* processor);
  // Closes a view that did not become ready; true then.
  Q_INVOKABLE bool IsBadView() override;
  void UpdateCaptionIfNeed();
  // The caption the view makes of itself with the words of a language; empty for a view
  // that makes none.
  virtual QString MadeCaption(const CCaptionWords&) const { return {}; }
  // After a change of language: a caption the view made with the words it had before takes
  // the current ones; one the user typed stays.
  void FollowLanguage(const CCaptionWords& before);
  // The settings dialog of the view; false when it has none or it was cancelled.
  bool Properties() override { return false; }
  // Host window resized: the view may correct the size it takes.
  virtual void DoSize(QSize& size);
  // Saved settings: five lines of the window, then the view's own.
  virtual void SetProps(const core::CStrings* lines, int& index);

  // Read from a desktop: binds itself when its manager is set.
  void Loaded() override;

  // ---- IHostedView
  std::string GetWindowCaption() override { return FWindowCaption.toStdString(); }
  std::string GetClassName() override { return metaObject()->className(); }
  bool GetCustom() override { return false; }
  bool GetRedraw() override { return FRedraw; }
  void SetRedraw(bool value) override { FRedraw = value; }
  void GetProps(core::CStrings& list) override;
  void RefreshProperties() override {}
  void Draw() override;
  void Done() override;
  void DoDone() override;
  Q_INVOKABLE void Init() override;
  void SetManager(CDevicesManager* manager) override { Manager = manager; }
  void SetSettings(const std::string& device, const core::CStrings& lines) override;
  void ShowWindow() override;

  // ---- IViewTarget: the device's update bracket, opened once per batch of edits.
  void BeginUpdate() override;
  void EndUpdate() override;

  // Draws a skipped while hidden are made up when shown; counts the draws made (tests, bench).
  int DrawCount() const { return FDrawCount; }

 protected:
  virtual bool InitView();
  virtual void ResetView();
  virtual void UpdateView() {}
  // A list property written from the desktop.
  static void AssignList(core::CStringList& list, const core::CStrings* from) {
    if (from && from != &list) list.Assign(*from);
  }
  void showEvent(QShowEvent* event) override;
  // The window this view fills (its parent), or null.
  QWidget* Host() const { return parentWidget(); }

 private:
  QString FWindowCaption, FDeviceName;
  void MakePopup();
  QPointer<QMenu> FPopup;  // with PopupEnabled: the properties item
  CDevice* FDevice = nullptr;
  CProcessor* FProcessor = nullptr;
  bool FReady = false, FDrawing = false, FCheckChanges = false, FRedraw = true, FUpdateOpen = false;
  bool FPendingDraw = false;
  int FDrawCount = 0;
};

// The base of the views of one memory of a device.
class CDeviceMemoryView : public CDeviceView {
  Q_OBJECT
  Q_PROPERTY(QString MemoryName READ GetMemoryName WRITE SetMemoryName)
 public:
  explicit CDeviceMemoryView(QWidget* owner = nullptr) : CDeviceView(owner) {}
  QString GetMemoryName() const { return FMemoryName; }
  void SetMemoryName(const QString& name) { FMemoryName = name; }
  dev::CResourceData* Memory() const { return FMemory; }

 protected:
  QString FMemoryName;
  dev::CResourceData* FMemory = nullptr;
};

namespace views {
// The colour of a value's mark: red for a change, grey for a value that cannot be read,
// the button-text colour otherwise.
QRgb MarkColor(CMark mark);
// The default beep of a refused key.
void Beep();
}  // namespace views
