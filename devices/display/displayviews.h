// The view of a display device (the picture of its model at its natural size, repainting
// only what the device reports as changed) and the settings dialog of both displays.
#pragma once

#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <string>

#include "controls/dialogs/dialogsupport.h"
#include "devices/display/lcdmodels.h"
#include "devices/standard/views/viewbase.h"
#include "plugin/plugin.h"

namespace disp {

class CDisplayBase;

// The contract object: a view has no settings of its own and keeps its picture's size.
class CDisplayView final : public bp::CViewBase {
 public:
  explicit CDisplayView(CDisplayBase& device);
  HRESULT GetConfig() override;
  HRESULT SetConfig(const char*) override { return S_OK; }
  HRESULT SetSize(SIZE* size) override;
};

class CDisplayWindow final : public bp::CViewWindow {
  Q_OBJECT
 public:
  CDisplayWindow(QWidget* parent, CDisplayView* view, CDisplayBase& device);

  // Places the window at (0, 0) with the picture's size and tells the host.
  void FitToBitmap();
  // The first call fits and paints all; later ones follow the device's update state.
  void UpdateFromDevice(int flags) override;
  // The picture's size, whatever the proposal; the host hears of it.
  void AdjustSize(QSize& size) override;
  bool FirstUpdate() const { return FFirstUpdate; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Copies the last changed byte when it is the one change since the last copy, else the
  // whole picture (always at the first update, which is the first copy).
  void PaintUpdate();

  CDisplayBase& FDevice;
  bool FFirstUpdate = true;
  std::uint32_t FCopiedChanges = 0;  // the model's change count at the last copy
};

HRESULT CreateDisplayView(CDisplayBase& device, const char* type, HWND parent, win::CDeviceViewData** view);

// The settings the dialog edits, with its field rules, free of widgets.
struct CDisplaySettingsForm {
  CGeometry Values;
  int WidthMask = -1, HeightMask = -1;

  // Each takes an edit's text on leaving it and answers what the edit shows then. A text
  // that is not a decimal number leaves the value as it was.
  std::string LeaveWidth(const std::string& text) { return Leave(text, Values.Width, WidthMask); }
  std::string LeaveHeight(const std::string& text) { return Leave(text, Values.Height, HeightMask); }
  std::string LeaveGrain(const std::string& text);

 private:
  static std::string Leave(const std::string& text, int& value, int mask);
};

// The dialog: client area 167 × 211.
class TDisplayProperties final : public controls::CDialogForm {
  Q_OBJECT
  Q_PROPERTY(QString GraphicCaption MEMBER GraphicCaption)
  Q_PROPERTY(QString ControllerCaption MEMBER ControllerCaption)
 public:
  TDisplayProperties();
  // The window captions for the graphic module and for the controller.
  QString GraphicCaption = "Graphic LCD Options", ControllerCaption = "LCD Controller Options";
  CDisplaySettingsForm Form;
  // Shows the form's values in the edits and buttons.
  void ShowValues();

  QLineEdit *EdWidth, *EdHeight, *EdGrain;
  QPushButton *BtnReverse, *BtnTurn, *BtnOK, *BtnCancel;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Edits a display's settings list; true (and the list rewritten) when accepted.
// graphic: the graphic module's caption, else the controller's.
bool EditDisplaySettings(CSettingsList& list, bool graphic, int widthMask, int heightMask);

}  // namespace disp
