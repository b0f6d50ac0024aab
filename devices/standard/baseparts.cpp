// The standard device library: its factory with the seven device types, and the two
// exports CreateDevices and CreateTarlinPorts.
#include <string>

#include "core/paths.h"
#include "devices/standard/ad7712.h"
#include "devices/standard/at24cxx.h"
#include "devices/standard/devicelibrary.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/ports.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/terminal.h"
#include "platform/export.h"

namespace bp {
namespace {

// clang-format off
const DeviceType Types[] = {
    {"Monitor", MakeDevice<CMonitor>},
    {"Keyboard", MakeDevice<CKeyboard>},
    {"Ports", MakeDevice<CPorts>},
    {"Terminal", MakeDevice<CTerminal>},
    {"AT24Cxx", MakeDevice<CFlash>},
    {"AD7712", MakeDevice<CAD7712>},
    {"SDIndicators", MakeDevice<CSDIndicators>},
};
// clang-format on

class CDevicesImp final : public CDeviceLibrary {
 public:
  CDevicesImp() : CDeviceLibrary(Types) {}
  // The library keeps the start folder for its devices' files.
  HRESULT SetStartPath(const char* path) override {
    if (path != nullptr) core::SetStartPath(path);
    return S_OK;
  }

 protected:
  std::string HelpFile() const override { return HelpIndex(); }
};

}  // namespace
}  // namespace bp

TARLIN_DEVICE_LIBRARY(bp::CDevicesImp)
TARLIN_DEVICE_LIBRARY_UI

TARLIN_EXTERN_C HRESULT CreateTarlinPorts(ITarlinPorts** ports) {
  if (ports == nullptr) return E_FAIL;
  *ports = platform::GuardExport(static_cast<bp::CTarlinPorts*>(nullptr), [] { return new bp::CTarlinPorts; });
  return *ports != nullptr ? S_OK : E_FAIL;
}
