// The older plug-in framework the Cpu8086 plug-in carries for itself: a factory, resource
// objects without hooks of their own, memories, and parameter objects through which the
// host edits the processor's settings (here the folder of its file operations).
#pragma once

#include <cstdint>

#include "plugin/plugin.h"

namespace cpu8086 {

// A register, bit or memory whose value storage lies in the processor state.
class CResourceImp : public CUnknownData<dev::IResource> {
 public:
  dev::CResourceData Data{};
  CResourceImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width,
               std::uint32_t count, std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage);
};

class CRegisterImp : public CResourceImp {
 public:
  CRegisterImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width, void* storage)
      : CResourceImp(flags, name, next, width, 1, 0, 0, storage) {}
};

// Bit n of a register's storage.
class CBitImp : public CResourceImp {
 public:
  CBitImp(std::uint32_t flags, const char* name, dev::CResourceData* next, unsigned bit, void* storage)
      : CResourceImp(flags, name, next, 1, 1, bit % 8, 0, static_cast<std::uint8_t*>(storage) + bit / 8) {}
};

class CMemoryImp : public CUnknownData<cpu::IMemory> {
 public:
  cpu::CMemoryData Data{};
  CMemoryImp(std::uint32_t flags, const char* name, dev::CResourceData* next, dev::CResourceData* pointer,
             std::uint32_t width, std::uint32_t count, void* storage);
  ~CMemoryImp() override;
  HRESULT QueryData(const GUID* iid, void** data) override {
    return AnswerData(iid, IID_MemoryData, &Data, data);
  }
};

// A setting of the processor that the host reads and writes in place through the chain
// at CDeviceData::Params.
class CParameterImp : public CUnknown<dev::IParameter> {
 public:
  dev::CParameterData Data{};
  CParameterImp(const char* name, const char* describe, std::uint32_t type);
};

// A folder setting: the host copies the absolute path into the buffer (at most
// capacity characters; the buffer keeps one more for the terminator).
class CFolderImp : public CParameterImp {
 public:
  static constexpr std::int32_t Capacity = 255;
  CFolderImp(const char* name, const char* describe);
  const char* Path() const { return Buffer; }

 private:
  char Buffer[Capacity + 1] = {};
};

class CProcessor;

// The factory: one device type, "Cpu8086".
class CDevicesImp : public CUnknownData<dev::IDevices> {
 public:
  CDevicesImp();
  dev::CDevicesData Data{};

  HRESULT SetStartPath(const char* path) override;
  HRESULT SetMainWindowHWND(HWND) override { return S_OK; }
  HRESULT SetLanguage(const char*) override { return S_OK; }
  HRESULT GetHelpIndex(char* buffer, int size) override;
  HRESULT CreateDevice(const char* name, const char* type, dev::CDeviceData** data) override;
};

// The body of the CreateDevices export.
HRESULT CreateDevicesImpl(dev::CDevicesData** data) noexcept;

}  // namespace cpu8086
