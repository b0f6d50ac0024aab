/*
 * Turns settings text into a chain of registers and back. SetConfig puts each line through
 * ParseIndicator; once the whole list has passed, SetIndicators stores it in FList and
 * RebuildResources makes one register per line through the virtual AddResource, so a derived class
 * chooses the register type. GetConfig joins FList again for publishing. The free functions at the
 * end turn a register's stored bits into an indicator's decimal text.
 */
#include "devices/standard/monitor.h"

#include "core/strconv.h"
#include "core/textforms.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/views/deviceviews.h"

namespace bp {

CMonitorBase::CMonitorBase(const char* name) : CDeviceBase(name) {
  OfferViews();
  PublishProperties();
}

HRESULT CMonitorBase::Properties() {
  MonitorProperties(*this);
  return S_OK;
}

HRESULT CMonitorBase::CreateView(const char* type, HWND parent, win::CDeviceViewData** view) {
  return CreatePanelView(*this, type, parent, view);
}

HRESULT CMonitorBase::GetConfig() {
  static std::string buffer;  // shared by every monitor and ports device
  return PublishConfig(buffer, JoinLines(FList));
}

// Splits at the first '['. In "R[8]" it is at index 1, so the digits are the 4 - 1 - 2 = 1
// character from index 2, giving "R" and 8. A refused line leaves name and width untouched.
bool CMonitorBase::ParseIndicator(const std::string& line, std::string& name, std::uint32_t& width) {
  const std::size_t open = line.find('[');
  if (open == std::string::npos) {
    name = line;
    width = 1;
    return true;
  }
  if (line.back() != ']') return false;
  const std::string digits = line.substr(open + 1, line.size() - open - 2);
  // The limit of two digits keeps std::stoi from overflowing; "00" passes here and fails the range
  // check below.
  if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int w = std::stoi(digits);
  if (w < 1 || w > 32) return false;
  name = line.substr(0, open);
  width = static_cast<std::uint32_t>(w);
  return true;
}

HRESULT CMonitorBase::SetConfig(const char* text) {
  std::vector<std::string> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    std::uint32_t width;
    if (!ParseIndicator(lines[i], name, width)) {
      Error("Settings line " + std::to_string(i + 1) + " \"" + lines[i] +
            "\" is not a register: a name, or a name and a width from 1 to 32 in brackets");
      return E_FAIL;
    }
  }
  SetIndicators(std::move(lines));
  return S_OK;
}

void CMonitorBase::SetIndicators(std::vector<std::string> lines) {
  FList = std::move(lines);
  RebuildResources();
}

void CMonitorBase::RebuildResources() {
  FreeResources();
  // Each new register takes the one made before it as its next, so walking backwards leaves the
  // chain in list order: for A, B the register of B is made first and A then points to it.
  for (auto it = FList.rbegin(); it != FList.rend(); ++it) {
    std::string name;
    std::uint32_t width = 1;
    if (!ParseIndicator(*it, name, width)) name = *it;  // the list is checked before it is taken
    Data.Registers = AddResource(name, width, Data.Registers);
  }
  Data.Pins = Data.Memories = Data.Registers;
  Data.Flags = Data.Bits = nullptr;
  ResourcesChanged();
}

CMonitor::CMonitor(const char* name) : CMonitorBase(name) { Data.Type = "Monitor"; }

dev::CResourceData* CMonitor::AddResource(const std::string& name, std::uint32_t width, dev::CResourceData* next) {
  return &(new CRegisterImp(OwnFlags, name.c_str(), width, next))->Data;
}

std::string CMonitor::GetItemName(int kind) const {
  switch (kind) {
    case 0: return SystemText(&CDevicesSystemObject::MonitorName);
    case 1: return SystemText(&CDevicesSystemObject::IndicatorsName);
    case 2: return SystemText(&CDevicesSystemObject::IndicatorName);
    default: return {};
  }
}

std::uint32_t IndicatorValue(const dev::CResourceData& r, const void* storage, bool sign) {
  std::uint32_t v = ReadStorage(storage, r.Size) & WidthMask(r.TotalBits);
  // Width 4 and value 0xA: bit 3 is set, so the upper 28 bits are filled and the signed text is
  // -6. Width 32 has no upper bits to fill.
  if (sign && r.Width >= 1 && r.Width < 32 && (v >> (r.Width - 1)) & 1) v |= ~WidthMask(r.Width);
  return v;
}

std::string IndicatorText(std::uint32_t value, bool sign) {
  return sign ? std::to_string(static_cast<std::int32_t>(value)) : std::to_string(value);
}

}  // namespace bp
