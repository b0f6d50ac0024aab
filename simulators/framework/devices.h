// The factory of a simulator plug-in: the library offers exactly one device type, its
// processor.
//
// A plug-in describes its processor once and exports CreateDevices with the macro:
//
//   static sim::CProcessorImp* CreateCpu(const char* name) { return new Cpu8051(name); }
//   static const sim::ProcessorInfo Info = {"Cpu8051", &CreateCpu};
//   TARLIN_SIMULATOR_PLUGIN(Info)
#pragma once

#include "platform/export.h"
#include "plugin/plugin.h"
#include "simulators/framework/processor.h"

namespace sim {

struct ProcessorInfo {
  // The processor name: the only type the factory offers and the created device's Type.
  const char* Type;
  // Builds a processor object with the given instance name (its resources included);
  // may throw. The factory runs InitCore on it afterwards.
  CProcessorImp* (*Create)(const char* name);

  // ---- options for plug-ins of the older revision
  // How GetHelpIndex fills a buffer the name does not fit: cut to keep a terminator, or
  // filled with the first size characters and no terminator (a missing buffer is then
  // accepted with S_OK); None: the plug-in ships no help file and GetHelpIndex fails.
  enum class HelpIndex { Terminated, FillsBuffer, None } HelpIndexForm = HelpIndex::Terminated;
  // Receives the start folder the host passes to SetStartPath, or nullptr: ignored.
  void (*StartPath)(const char* path) = nullptr;
  // Runs on every CreateDevices before the factory is made (may throw: the factory then
  // fails), or nullptr.
  void (*Prepare)() = nullptr;
};

class CDevicesImp : public CUnknownData<dev::IDevices> {
 public:
  explicit CDevicesImp(const ProcessorInfo& info);

  dev::CDevicesData Data{};

  HRESULT SetStartPath(const char* path) override;
  HRESULT SetMainWindowHWND(HWND) override { return S_OK; }
  HRESULT SetLanguage(const char*) override { return S_OK; }
  // "Help\<type>.idx", cut so that it fits the buffer with its terminating zero (or, by
  // the info's option, cut to the buffer without one); the rest of the buffer is filled
  // with zeros.
  HRESULT GetHelpIndex(char* buffer, int size) override;
  HRESULT CreateDevice(const char* name, const char* type, dev::CDeviceData** data) override;

 private:
  const ProcessorInfo& Info;
};

// The body of a simulator plug-in's CreateDevices export: stores the factory's record in
// *data and returns S_OK; when the factory cannot be created, stores nullptr and returns
// E_FAIL.
HRESULT CreateDevicesFor(const ProcessorInfo& info, dev::CDevicesData** data) noexcept;

}  // namespace sim

#define TARLIN_SIMULATOR_PLUGIN(info) \
  TARLIN_EXTERN_C HRESULT CreateDevices(dev::CDevicesData** data) { return sim::CreateDevicesFor(info, data); }
