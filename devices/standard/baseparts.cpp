// The standard device library: its factory with the seven device types, and the two
// exports CreateDevices and CreateTarlinPorts.
#include <dlfcn.h>

#include <cstring>
#include <new>

#include "core/paths.h"
#include "devices/standard/ad7712.h"
#include "devices/standard/at24cxx.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/ports.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/terminal.h"
#include "platform/export.h"

using core::ExpandFileName;
using core::GetCurrentDir;
using core::GetFilePath;

namespace bp {
namespace {

const char* const DeviceTypes[] = {"Monitor", "Keyboard", "Ports", "Terminal", "AT24Cxx", "AD7712", "SDIndicators"};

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
    Data.Count = 7;
    Data.Types = DeviceTypes;
    Library().Folder = OwnFolder();
    StartLibraryLanguage();
  }
  ~CDevicesImp() override { StopLibraryLanguage(); }

  HRESULT SetStartPath(const char* path) override {
    if (path != nullptr) core::SetStartPath(path);
    return S_OK;
  }
  HRESULT SetMainWindowHWND(HWND window) override {
    Library().MainWindow = window;
    return S_OK;
  }
  HRESULT SetLanguage(const char* language) override { return SetLibraryLanguage(language); }
  HRESULT GetHelpIndex(char* buffer, int size) override {
    if (buffer == nullptr || size <= 0) return E_FAIL;
    try {
      const std::string index = HelpIndex();
      const std::size_t n = std::min<std::size_t>(index.size(), static_cast<std::size_t>(size - 1));
      std::memcpy(buffer, index.data(), n);
      buffer[n] = 0;
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT CreateDevice(const char* name, const char* type, dev::CDeviceData** data) override {
    if (type == nullptr || data == nullptr) return E_FAIL;
    try {
      CDeviceBase* d = nullptr;
      if (std::strcmp(type, "Monitor") == 0)
        d = new CMonitor(name);
      else if (std::strcmp(type, "Keyboard") == 0)
        d = new CKeyboard(name);
      else if (std::strcmp(type, "Ports") == 0)
        d = new CPorts(name);
      else if (std::strcmp(type, "Terminal") == 0)
        d = new CTerminal(name);
      else if (std::strcmp(type, "AT24Cxx") == 0)
        d = new CFlash(name);
      else if (std::strcmp(type, "AD7712") == 0)
        d = new CAD7712(name);
      else if (std::strcmp(type, "SDIndicators") == 0)
        d = new CSDIndicators(name);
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
}  // namespace bp

TARLIN_DEVICE_LIBRARY(bp::CDevicesImp)

TARLIN_EXTERN_C HRESULT CreateTarlinPorts(ITarlinPorts** ports) {
  if (ports == nullptr) return E_FAIL;
  *ports = platform::GuardExport(static_cast<bp::CTarlinPorts*>(nullptr), [] { return new bp::CTarlinPorts; });
  return *ports != nullptr ? S_OK : E_FAIL;
}
