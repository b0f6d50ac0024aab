/*
 * Keeps a row of digit cells as device memory and tells the host which of them need drawing.
 * SetConfig and SetProperties set the digit count and name, and Rebuild replaces the cells; writes
 * then reach CStates::AfterWrite, which notes the range in FirstChanged and LastChanged and asks
 * for an update. The segment geometry uses none of the device's state.
 */
#include "devices/standard/sdindicators.h"
#include "devices/standard/views/deviceviews.h"

#include <algorithm>

namespace bp {

CSDIndicators::CStates::CStates(CSDIndicators& owner, const char* name, std::uint32_t count)
    : CResourceImp(8, name, 0, 0, count, 8, nullptr), FOwner(owner) {
  EnableAfterWrite();
}

void CSDIndicators::CStates::AfterWrite(unsigned index, unsigned count) {
  if (FOwner.Data.NeedUpdate == nullptr) return;
  // A range still waiting to be drawn is drawn before it is replaced. A host that draws at
  // its own pace (a run in the window) leaves it waiting: the new range then joins it, so
  // the one refresh draws every digit written since the last.
  if (FOwner.Data.UpdateFlags != 0) FOwner.NeedUpdate(0);
  // A count of 0 is taken as one cell; otherwise last would fall before first.
  if (count == 0) count = 1;
  const int first = static_cast<int>(index), last = static_cast<int>(index + count - 1);
  // Tested again because the call above may have drawn the waiting range. If digits 2 to 3 still
  // wait and digit 5 is written, the range becomes 2 to 5, digit 4 included.
  if (FOwner.Data.UpdateFlags != 0) {
    FOwner.FirstChanged = std::min(FOwner.FirstChanged, first);
    FOwner.LastChanged = std::max(FOwner.LastChanged, last);
  } else {
    FOwner.FirstChanged = first;
    FOwner.LastChanged = last;
  }
  FOwner.NeedUpdate(1);
}

CSDIndicators::CSDIndicators(const char* name) : CDeviceBase(name) {
  Data.Type = "SDIndicators";
  OfferViews();
  PublishProperties();
}

HRESULT CSDIndicators::GetConfig() {
  static std::string buffer;  // shared by every seven-segment device
  return PublishConfig(buffer, JoinLines({std::to_string(DigitCount), ResourceName}));
}

HRESULT CSDIndicators::SetConfig(const char* text) {
  if (text == nullptr) {
    DigitCount = 1;
    ResourceName = "SD";
    Rebuild();
    return S_OK;
  }
  const std::vector<std::string> lines = SplitLines(text);
  std::int32_t count = 0;
  if (lines.empty() || !ReadIntLine(lines[0], count) || count < 1 || count > MaxDigits) {
    Error(
        "Settings of the seven-segment indicators are not valid: the first line must give the number of "
        "digits (1 to " +
        std::to_string(MaxDigits) + "), the second the resource name");
    // A device without cells still gets them from its current settings, although the text is
    // refused.
    if (Data.Pins == nullptr) Rebuild();
    return E_FAIL;
  }
  DigitCount = count;
  ResourceName = lines.size() > 1 ? lines[1] : std::string();
  Rebuild();
  return S_OK;
}

bool CSDIndicators::SetProperties(int count, const std::string& name) {
  if (count < 1 || count > MaxDigits) return false;
  DigitCount = count;
  ResourceName = name;
  Rebuild();
  return true;
}

void CSDIndicators::Rebuild() {
  FreeResources();
  auto* states = new CStates(*this, ResourceName.c_str(), static_cast<std::uint32_t>(DigitCount));
  Data.Pins = Data.Memories = &states->Data;
  Data.Registers = Data.Flags = Data.Bits = nullptr;
  // The cells are new, so the whole row is marked as changed: 4 digits give 0 to 3.
  FirstChanged = 0;
  LastChanged = DigitCount - 1;
  ResourcesChanged();
}

// With L 8, W 2 and I 1 the pitch is 18, so digit 1 has x = 19 and its segment 0 spans 22 to 30
// across and 1 to 3 down. Its decimal point ends at 36, one gap before digit 2 at 37. An s outside
// 0 to 6 gets the decimal point.
CSegmentRect CSegmentGeometry::Segment(int k, int s) const {
  const int x = I + k * Pitch();
  switch (s) {
    case 0: return {x + W + I, I, x + W + I + L, I + W};
    case 1: return {x + W + L + 2 * I, W + 2 * I, x + 2 * W + L + 2 * I, L + W + 2 * I};
    case 2: return {x + W + L + 2 * I, L + 2 * W + 4 * I, x + 2 * W + L + 2 * I, 2 * L + 2 * W + 4 * I};
    case 3: return {x + W + I, 2 * L + 2 * W + 5 * I, x + W + I + L, 2 * L + 3 * W + 5 * I};
    case 4: return {x, L + 2 * W + 4 * I, x + W, 2 * L + 2 * W + 4 * I};
    case 5: return {x, W + 2 * I, x + W, L + W + 2 * I};
    case 6: return {x + W + I, L + W + 3 * I, x + W + I + L, L + 2 * W + 3 * I};
    default: return {x + L + 2 * W + 3 * I, 2 * L + 2 * W + 5 * I, x + L + 3 * W + 3 * I, 2 * L + 3 * W + 5 * I};
  }
}

HRESULT CSDIndicators::Properties() {
  SDIndicatorsProperties(*this);
  return S_OK;
}

HRESULT CSDIndicators::CreateView(const char* type, HWND parent, win::CDeviceViewData** view) {
  return CreateSDView(*this, type, parent, view);
}

}  // namespace bp
