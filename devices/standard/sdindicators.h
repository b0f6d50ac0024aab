// "SDIndicators": a row of seven-segment digits, one 8-bit cell per digit in the memory
// the processor writes (bit 0 segment a ... bit 6 segment g, bit 7 the decimal point).
// The device records which digits were written since the last view update, and the
// geometry below tells the view which rectangles each lit segment fills.
#pragma once

#include <array>
#include <string>

#include "devices/standard/framework.h"

namespace bp {

class CSDIndicators final : public CDeviceBase {
 public:
  explicit CSDIndicators(const char* name);

  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerViews(iid, data); }
  HRESULT GetConfig() override;
  // Refuses (with an error message, keeping the current settings) a text whose first line
  // is not a digit count from 1 to MaxDigits; a missing second line is an empty name.
  HRESULT SetConfig(const char* text) override;
  HRESULT Properties() override;
  HRESULT CreateView(const char* type, HWND parent, win::CDeviceViewData** view) override;

  class CStates final : public CResourceImp {
   public:
    CStates(CSDIndicators& owner, const char* name, std::uint32_t count);
    void AfterWrite(unsigned index, unsigned count) override;

   private:
    CSDIndicators& FOwner;
  };

  static constexpr int MaxDigits = 32767;
  void Rebuild();
  // As an accepted property dialog does.
  bool SetProperties(int count, const std::string& name);

  std::string ResourceName = "SD";
  int DigitCount = 1;
  int FirstChanged = 0, LastChanged = 0;
};

// View geometry: segment length L, thickness W and gap I in pixels.
struct CSegmentRect {
  int Left, Top, Right, Bottom;  // right and bottom exclusive
  bool operator==(const CSegmentRect&) const = default;
};
struct CSegmentGeometry {
  int L = 8, W = 2, I = 1;
  int Pitch() const { return L + 3 * W + 4 * I; }
  int ImageWidth(int digits) const { return I + digits * Pitch(); }
  int ImageHeight() const { return 2 * L + 3 * W + 6 * I; }
  // Segment s (0 a .. 6 g, 7 the decimal point) of digit k.
  CSegmentRect Segment(int k, int s) const;
};
// Whether segment s is lit in a cell value.
inline bool SegmentLit(std::uint8_t cell, int s) { return (cell >> s) & 1; }

}  // namespace bp
