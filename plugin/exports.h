// The factory exports of the plug-in libraries, bound by name after loading.
#pragma once

#include "plugin/records.h"

// Exported by every processor and device library:
//   TARLIN_EXTERN_C HRESULT CreateDevices(dev::CDevicesData** data);
// Stores the library's descriptor in *data and returns S_OK; the Devices interface in it
// carries one reference for the caller, who releases it before unloading the library.
// A library that cannot create its factory stores nullptr and returns an error code.
using CreateDevicesProc = HRESULT (*)(dev::CDevicesData** data);
inline constexpr const char* CreateDevicesName = "CreateDevices";

// Exported by every disassembler library:
//   TARLIN_EXTERN_C HRESULT CreateDisAssemblers(dis::CDisAssemblersData** data);
// The same contract for dis::IDisAssemblers.
using CreateDisAssemblersProc = HRESULT (*)(dis::CDisAssemblersData** data);
inline constexpr const char* CreateDisAssemblersName = "CreateDisAssemblers";
