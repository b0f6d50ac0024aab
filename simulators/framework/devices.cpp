/*
 * Builds a plug-in's device factory and, through it, processors of the single type a ProcessorInfo
 * describes. CreateDevicesFor runs the optional preparation, then hands out the factory's record,
 * through which CreateDevice makes processors. Exceptions from preparing, creating or initialising
 * end as E_FAIL.
 */
#include "simulators/framework/devices.h"

#include <cstring>
#include <new>

#include "platform/export.h"

namespace sim {

// Info is held by reference and Types points into it, so the ProcessorInfo must outlive the
// factory.
CDevicesImp::CDevicesImp(const ProcessorInfo& info) : Info(info) {
  Data.Devices = this;
  Data.Count = 1;
  Data.Types = &Info.Type;
}

HRESULT CDevicesImp::SetStartPath(const char* path) {
  if (Info.StartPath != nullptr) Info.StartPath(path);
  return S_OK;
}

HRESULT CDevicesImp::GetHelpIndex(char* buffer, int size) {
  if (Info.HelpIndexForm == ProcessorInfo::HelpIndex::None) return E_FAIL;
  const bool fills = Info.HelpIndexForm == ProcessorInfo::HelpIndex::FillsBuffer;
  if (buffer == nullptr || size <= 0) return fills ? S_OK : E_FAIL;
  // For type Cpu8051 and size 10, the terminated form keeps 9 characters, Help\Cpu8, plus a zero;
  // FillsBuffer keeps 10, Help\Cpu80, and the memset clears nothing.
  const int room = fills ? size : size - 1;
  static constexpr char prefix[] = "Help\\";
  static constexpr char suffix[] = ".idx";
  const char* parts[] = {prefix, Info.Type, suffix};
  int at = 0;
  for (const char* part : parts)
    for (const char* c = part; *c != '\0' && at < room; ++c) buffer[at++] = *c;
  std::memset(buffer + at, 0, static_cast<std::size_t>(size - at));
  return S_OK;
}

HRESULT CDevicesImp::CreateDevice(const char* name, const char* type, dev::CDeviceData** data) {
  if (type == nullptr || data == nullptr || std::strcmp(type, Info.Type) != 0) return E_FAIL;
  CProcessorImp* processor = nullptr;
  try {
    processor = Info.Create(name);
    if (processor == nullptr) return E_FAIL;
    processor->InitCore();
  } catch (...) {
    // Non-null here means InitCore threw, as a throwing Create leaves the pointer null; *data
    // stays unwritten.
    if (processor != nullptr) processor->Release();
    return E_FAIL;
  }
  *data = &processor->Data;
  return S_OK;
}

HRESULT CreateDevicesFor(const ProcessorInfo& info, dev::CDevicesData** data) noexcept {
  if (data == nullptr) return E_FAIL;
  if (info.Prepare != nullptr) {
    try {
      info.Prepare();
    } catch (...) {
      *data = nullptr;
      return E_FAIL;
    }
  }
  CDevicesImp* devices =
      platform::GuardExport(static_cast<CDevicesImp*>(nullptr), [&] { return new CDevicesImp(info); });
  if (devices == nullptr) {
    *data = nullptr;
    return E_FAIL;
  }
  *data = &devices->Data;
  return S_OK;
}

}  // namespace sim
