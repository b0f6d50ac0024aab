// The display device library: its factory with the two display types and the export
// CreateDevices.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/paths.h"
#include "devices/display/displays.h"
#include "devices/standard/systemobject.h"
#include "platform/export.h"

using core::ExpandFileName;
using core::GetCurrentDir;
using core::GetFilePath;

namespace disp {
namespace {

const char* const DeviceTypes[] = {GraphicType, ControllerType};

std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return GetCurrentDir();
  return GetFilePath(ExpandFileName(info.dli_fname));
}

class CDevicesImp final : public CUnknownData<dev::IDevices> {
 public:
  dev::CDevicesData Data{};

  CDevicesImp() {
    Data.Devices = this;
    Data.Count = 2;
    Data.Types = DeviceTypes;
    bp::Library().Folder = OwnFolder();
    bp::StartLibraryLanguage();
  }
  ~CDevicesImp() override { bp::StopLibraryLanguage(); }

  HRESULT SetStartPath(const char*) override { return S_OK; }
  // The dialog's texts come from the language file of the devices folder.
  HRESULT SetLanguage(const char* language) override { return bp::SetLibraryLanguage(language); }
  HRESULT SetMainWindowHWND(HWND window) override {
    bp::Library().MainWindow = window;
    return S_OK;
  }
  HRESULT GetHelpIndex(char* buffer, int size) override {
    if (buffer == nullptr || size <= 0) return E_FAIL;
    static const char index[] = "Help/Displaypack.Idx";
    const std::size_t n = std::min(std::strlen(index), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, index, n);
    buffer[n] = 0;
    return S_OK;
  }
  HRESULT CreateDevice(const char* name, const char* type, dev::CDeviceData** data) override {
    if (type == nullptr || data == nullptr) return E_FAIL;
    try {
      CDisplayBase* d = nullptr;
      if (std::strcmp(type, GraphicType) == 0)
        d = new CGraphicDisplay(name);
      else if (std::strcmp(type, ControllerType) == 0)
        d = new CControllerDisplay(name);
      else
        return E_FAIL;
      *data = &d->Data;
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
};

}  // namespace
}  // namespace disp

TARLIN_DEVICE_LIBRARY(disp::CDevicesImp)
