// The factory exports of the plug-in libraries, bound by name after loading.
#pragma once

#include "platform/export.h"
#include "plugin/records.h"

// Exported by every processor and device library:
//   TARLIN_EXTERN_C HRESULT CreateDevices(dev::CDevicesData** data);
// Stores the library's descriptor in *data and returns S_OK; the Devices interface in it
// carries one reference for the caller, who releases it before unloading the library.
// A library that cannot create its factory stores nullptr and returns an error code.
using CreateDevicesProc = HRESULT (*)(dev::CDevicesData** data);
inline constexpr const char* CreateDevicesName = "CreateDevices";

namespace dev {

// The body of a device library's CreateDevices: a new Factory (default-constructible, its
// descriptor in Data) whose record is stored in *data; when it cannot be made, nullptr
// and E_FAIL.
template <class Factory>
HRESULT CreateDevicesOf(CDevicesData** data) noexcept {
  if (data == nullptr) return E_FAIL;
  *data = platform::GuardExport(static_cast<CDevicesData*>(nullptr), [] { return &(new Factory)->Data; });
  return *data != nullptr ? S_OK : E_FAIL;
}

}  // namespace dev

// Exports CreateDevices from a device library (processor plug-ins use
// TARLIN_SIMULATOR_PLUGIN, simulators/framework/devices.h).
#define TARLIN_DEVICE_LIBRARY(Factory) \
  TARLIN_EXTERN_C HRESULT CreateDevices(dev::CDevicesData** data) { return dev::CreateDevicesOf<Factory>(data); }

// Exported by every disassembler library:
//   TARLIN_EXTERN_C HRESULT CreateDisAssemblers(dis::CDisAssemblersData** data);
// The same contract for dis::IDisAssemblers.
using CreateDisAssemblersProc = HRESULT (*)(dis::CDisAssemblersData** data);
inline constexpr const char* CreateDisAssemblersName = "CreateDisAssemblers";
