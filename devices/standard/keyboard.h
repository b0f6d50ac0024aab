// "Keyboard": user-defined buttons read in parallel (one bit per button and the
// "Scan code" register) and serially (a shift chain clocked by falling edges of "Clk",
// fed from "DIn", read through "Key", which is 0 when a pressed button's stage holds 0).
//
// PressButton and ReleaseButton change state the simulation reads; the view calls them
// only with the simulation paused (the view host wraps a view's input events in the
// engine's pause), never while the simulation thread may be reading.
#pragma once

#include <string>
#include <vector>

#include "devices/standard/framework.h"

namespace bp {

class CKeyboard final : public CDeviceBase {
 public:
  explicit CKeyboard(const char* name);

  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerViews(iid, data); }
  HRESULT GetConfig() override;
  // Refuses (with an error message, keeping the current buttons) a line that is not
  // name(press code, release code) with integer codes.
  HRESULT SetConfig(const char* text) override;
  HRESULT PowerOn() override;
  HRESULT Properties() override;
  HRESULT CreateView(const char* type, HWND parent, win::CDeviceViewData** view) override;

  struct CButtonState {
    std::int32_t Press = 1, Release = 0;
    std::uint32_t Stage = 0;
    bool Pressed = false;
  };

  class CClk final : public CBitImp {
   public:
    CClk(CKeyboard& owner, dev::CResourceData* next);
    void AfterWrite(unsigned, unsigned) override;
    std::uint32_t LastLevel = 0;

   private:
    CKeyboard& FOwner;
  };

  void Rebuild();
  void Shift();
  void PressButton(std::size_t index, dev::CResourceData* bit);
  void ReleaseButton(std::size_t index, dev::CResourceData* bit);
  // The bit of button index (the resources the view shows start at the first one).
  dev::CResourceData* ButtonBit(std::size_t index) const;
  // Replaces the button lines (as an accepted property dialog does) and rebuilds.
  bool SetButtons(std::vector<std::string> lines);

  static bool ParseButton(const std::string& line, std::string& name, std::int32_t& press, std::int32_t& release);
  static std::string ButtonLine(const std::string& name, const std::string& press, const std::string& release);

  const std::vector<std::string>& Buttons() const { return FList; }
  const std::vector<CButtonState>& States() const { return FStates; }

  dev::CResourceData *ScanCode = nullptr, *DIn = nullptr, *Key = nullptr;
  CClk* Clk = nullptr;

 private:
  void SetButton(std::size_t index, dev::CResourceData* bit, bool pressed);
  std::vector<std::string> FList;
  std::vector<CButtonState> FStates;
};

}  // namespace bp
