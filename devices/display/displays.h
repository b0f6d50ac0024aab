// The two display devices: a graphic LCD module and an LCD controller, each driven by a
// simulated processor through three 8-bit registers ("DATA", "INSTR", "RESET") that the
// user links to its ports. The registers' hooks forward every access to the device's
// model; the model keeps the picture the device's view shows.
#pragma once

#include <string>

#include "devices/display/lcdmodels.h"
#include "devices/standard/framework.h"

namespace disp {

// The device type names.
inline constexpr const char* GraphicType = "Graphic LCD";
inline constexpr const char* ControllerType = "LCD controller";

// What the view needs of a display, whichever its model.
class CDisplayBase : public bp::CDeviceBase {
 public:
  CDisplayBase(const char* name, const char* type, CDisplayModel& model);

  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerViews(iid, data); }
  HRESULT GetConfig() override;
  HRESULT SetConfig(const char* text) override;
  // Display RAM, settings and tick count all survive a power-on.
  HRESULT PowerOn() override { return S_OK; }
  HRESULT CreateView(const char* type, HWND parent, win::CDeviceViewData** view) override;
  HRESULT Properties() override;

  CDisplayModel& Model() const { return FModel; }
  // 0 nothing to repaint, 1 the last byte, 2 the whole picture (and its size).
  int UpdateState() const { return FUpdateState; }
  void RequestUpdate() { Request(1); }
  void RequestFullUpdate() { Request(2); }
  // Applies edited settings as the properties dialog does when accepted.
  void ApplySettings(const CSettingsList& list);
  // The dialog's caption and the masks its width and height are rounded with.
  // The graphic module (else the controller): its settings dialog has the graphic caption.
  virtual bool IsGraphic() const = 0;
  virtual int WidthMask() const = 0;
  virtual int HeightMask() const = 0;

  dev::CResourceData* DataRegister() const { return FData; }
  dev::CResourceData* InstrRegister() const { return FInstr; }
  dev::CResourceData* ResetRegister() const { return FReset; }

 protected:
  // The host asked to follow changes: draw what is pending before it changes.
  void BeforeChange() const {
    if (Data.UpdateFlags != 0) NeedUpdate(0);
  }
  // Whether a data write always counts as a change of the picture.
  virtual bool DataAlwaysChanges() const = 0;

 private:
  class CRegister;
  void Request(int state);

  CDisplayModel& FModel;
  dev::CResourceData *FData = nullptr, *FInstr = nullptr, *FReset = nullptr;
  CSettingsList FSettings;
  std::string FConfigText;
  int FUpdateState = 0;
};

class CGraphicDisplay final : public CDisplayBase {
 public:
  explicit CGraphicDisplay(const char* name);
  CGraphicModel& Graphic() { return FGraphic; }
  bool IsGraphic() const override { return true; }
  int WidthMask() const override { return -8; }
  int HeightMask() const override { return -1; }

 protected:
  bool DataAlwaysChanges() const override { return false; }

 private:
  CGraphicModel FGraphic;
};

class CControllerDisplay final : public CDisplayBase {
 public:
  explicit CControllerDisplay(const char* name);
  CControllerModel& Controller() { return FController; }
  bool IsGraphic() const override { return false; }
  int WidthMask() const override { return -1; }
  int HeightMask() const override { return -8; }

 protected:
  bool DataAlwaysChanges() const override { return true; }

 private:
  CControllerModel FController;
};

}  // namespace disp
