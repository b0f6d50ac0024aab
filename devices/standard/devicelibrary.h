// The factory (IDevices) of a device library built on this framework, Baseparts and
// Displaypack alike: the library names its types in a table and its help index, the base
// does the rest. The library's folder (where its language files lie) is found from the
// library itself; the language engine starts with the first factory and stops with the
// last; the dialogs belong to the main window the host names.
//
//   const bp::DeviceType Types[] = {{"Monitor", bp::MakeDevice<CMonitor>}, ...};
//   class CDevicesImp final : public bp::CDeviceLibrary {
//    public:
//     CDevicesImp() : CDeviceLibrary(Types) {}
//     std::string HelpFile() const override { return "Help/Corekit.Idx"; }
//   };
//   TARLIN_DEVICE_LIBRARY(CDevicesImp)
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/components/componentmodel.h"
#include "devices/standard/framework.h"
#include "plugin/exports.h"
#include "plugin/plugin.h"

namespace bp {

// One type a library makes: the name the host offers and keeps in desktop files, and how
// a device of it is made from its instance name.
struct DeviceType {
  const char* Name;
  CDeviceBase* (*Create)(const char* name);
};

template <class Device>
CDeviceBase* MakeDevice(const char* name) {
  return new Device(name);
}

class CDeviceLibrary : public CUnknownData<dev::IDevices> {
 public:
  dev::CDevicesData Data{};

  // The start folder is the host's; a library that keeps one overrides this.
  HRESULT SetStartPath(const char*) override { return S_OK; }
  // The dialog's texts come from the language file of the library's folder.
  HRESULT SetLanguage(const char* language) override;
  HRESULT SetMainWindowHWND(HWND window) override;
  // HelpFile(), cut to the buffer with its terminating zero.
  HRESULT GetHelpIndex(char* buffer, int size) override;
  // A device of a type of the table; E_FAIL for any other type.
  HRESULT CreateDevice(const char* name, const char* type, dev::CDeviceData** data) override;

 protected:
  // types: a table of the library that outlives the factory.
  explicit CDeviceLibrary(std::span<const DeviceType> types);
  ~CDeviceLibrary() override;
  // The library's help index, relative to its folder.
  virtual std::string HelpFile() const = 0;

 private:
  std::span<const DeviceType> Table;
  std::vector<const char*> Names;
};

}  // namespace bp

// Exported by each device library beside CreateDevices: the program's boxes become the ones
// the library's copy of the component library shows.
#define TARLIN_DEVICE_LIBRARY_UI \
  TARLIN_EXTERN_C void SetHostComponentUI(core::IComponentUI* ui) { core::SetComponentUI(ui); }
