/*
 * Connects a simulated processor's register accesses to a display model and tells the host when
 * the picture needs repainting. A write first lets the host draw what is pending, then changes the
 * model, and asks for an update if the picture may have changed; a read takes its byte from the
 * model. Settings pass between the configuration text, the dialog and the model through one list
 * kept by the device.
 */
#include "devices/display/displays.h"

#include "devices/display/displayviews.h"

namespace disp {

// One of the three registers; its hooks run on the simulation thread.
class CDisplayBase::CRegister final : public bp::CRegisterImp {
 public:
  enum CKind { rkData, rkInstr, rkReset };
  CRegister(CDisplayBase& owner, CKind kind, const char* name, dev::CResourceData* next)
      : CRegisterImp(bp::OwnFlags, name, 8, next), FOwner(owner), FKind(kind) {
    // BeforeRead answers the status for whatever is not DATA, so RESET is left without the read
    // hook.
    if (kind != rkReset) EnableBeforeRead();
    EnableAfterWrite();
  }

  void BeforeRead(unsigned, unsigned) override {
    CDisplayModel& model = FOwner.FModel;
    *Bytes() = FKind == rkData ? model.ReadData() : model.Status();
  }

  void AfterWrite(unsigned, unsigned) override {
    CDisplayModel& model = FOwner.FModel;
    FOwner.BeforeChange();
    switch (FKind) {
      case rkData: {
        const bool changed = model.WriteData(*Bytes());
        if (changed || FOwner.DataAlwaysChanges()) FOwner.RequestUpdate();
        break;
      }
      case rkInstr:
        if (model.Command(*Bytes())) FOwner.RequestUpdate();
        break;
      case rkReset:
        model.ResetAndRedraw();
        // State 1 is enough here: the full redraw leaves LastChangeOneByte false, so the view
        // repaints everything.
        FOwner.RequestUpdate();
        break;
    }
  }

 private:
  CDisplayBase& FOwner;
  CKind FKind;
};

// The derived class's model is a member not yet constructed at this point, so the reference can be
// stored here but the model not called.
CDisplayBase::CDisplayBase(const char* name, const char* type, CDisplayModel& model)
    : CDeviceBase(name), FModel(model) {
  Data.Type = type;
  FData = &(new CRegister(*this, CRegister::rkData, "DATA", nullptr))->Data;
  FInstr = &(new CRegister(*this, CRegister::rkInstr, "INSTR", FData))->Data;
  FReset = &(new CRegister(*this, CRegister::rkReset, "RESET", FInstr))->Data;
  // No pins, no memories: every group starts at the registers.
  Data.Pins = Data.Memories = Data.Registers = FReset;
  OfferViews();
  PublishProperties();
}

HRESULT CDisplayBase::GetConfig() {
  FModel.WriteSettings(FSettings);
  FConfigText = FSettings.Text();
  // Points into FConfigText, a member so that the text outlives this call; the next GetConfig
  // replaces it.
  Data.ConfigText = FConfigText.c_str();
  Data.ConfigSize = static_cast<std::int32_t>(FConfigText.size());
  return S_OK;
}

HRESULT CDisplayBase::SetConfig(const char* text) {
  if (text == nullptr) return S_OK;
  FSettings.SetText(text);
  // A setting missing from the text becomes 0 or false instead of keeping its value.
  FModel.ReadSettings(FSettings);
  return S_OK;
}

void CDisplayBase::ApplySettings(const CSettingsList& list) {
  FSettings = list;
  FModel.ReadSettings(FSettings);
  RequestFullUpdate();
}

void CDisplayBase::Request(int state) {
  // Set before the notification, because the view picks its kind of repaint from this state.
  FUpdateState = state;
  NeedUpdate(1);
}

HRESULT CDisplayBase::CreateView(const char* type, HWND parent, win::CDeviceViewData** view) {
  return CreateDisplayView(*this, type, parent, view);
}

HRESULT CDisplayBase::Properties() {
  FModel.WriteSettings(FSettings);
  CSettingsList edited = FSettings;
  if (EditDisplaySettings(edited, IsGraphic(), WidthMask(), HeightMask())) ApplySettings(edited);
  return S_OK;
}

CGraphicDisplay::CGraphicDisplay(const char* name) : CDisplayBase(name, GraphicType, FGraphic) {
  FGraphic.SetGeometry(128, 64, false, false, 1);
}

CControllerDisplay::CControllerDisplay(const char* name) : CDisplayBase(name, ControllerType, FController) {
  FController.SetGeometry(80, 32, false, false, 3);
}

}  // namespace disp
