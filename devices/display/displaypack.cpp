// The display device library: its factory with the two display types and the export
// CreateDevices.
#include <string>

#include "devices/display/displays.h"
#include "devices/standard/devicelibrary.h"
#include "platform/export.h"

namespace disp {
namespace {

const bp::DeviceType Types[] = {{GraphicType, bp::MakeDevice<CGraphicDisplay>},
                                {ControllerType, bp::MakeDevice<CControllerDisplay>}};

class CDevicesImp final : public bp::CDeviceLibrary {
 public:
  CDevicesImp() : CDeviceLibrary(Types) {}

 protected:
  std::string HelpFile() const override { return "Help/Displaypack.Idx"; }
};

}  // namespace
}  // namespace disp

TARLIN_DEVICE_LIBRARY(disp::CDevicesImp)
TARLIN_DEVICE_LIBRARY_UI
