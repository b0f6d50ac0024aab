// The device framework of the standard device library: the resource classes every
// device builds its chain from, the device base with the default of every operation,
// and the helpers for settings texts and host callbacks.
//
// Threads: resource hooks and Execute run on the simulation thread during a run;
// settings, power-on, views and dialogs run on the main thread while the host keeps the
// simulation paused. Nothing here throws across the boundary: every entry point that
// parses outside text catches and reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/plugin.h"
#include "plugin/resources.h"

namespace bp {

// Flags the library sets on every resource it creates.
inline constexpr std::uint32_t OwnFlags = dev::ResourceOwn;
// The one view type of the library's devices.
inline constexpr const char* StandardView = "Standart";

// ---- resources

// The library's resources are the plug-ins' shared classes (plugin/resources.h) with a
// name and storage of their own: devices build them at run time from their settings.
// The owned parts form a base ahead of the shared class, so that both exist before the
// record points at them.
struct COwnedStorage {
  COwnedStorage(const char* name, std::uint32_t size)
      : FName(name != nullptr ? name : ""), FStorage(new std::uint8_t[size ? size : 1]()) {}
  std::string FName;
  std::unique_ptr<std::uint8_t[]> FStorage, FWriteStorage;
};

template <class Shared>
class COwnedResource : private COwnedStorage, public Shared {
 public:
  std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(this->Data.ReadValue); }
  std::uint8_t* WriteBytes() const { return static_cast<std::uint8_t*>(this->Data.WriteValue); }

 protected:
  // size: bytes of storage; the shared class's arguments follow without name and storage.
  template <class... Middle>
  COwnedResource(std::uint32_t size, std::uint32_t flags, const char* name, Middle... middle)
      : COwnedStorage(name, size), Shared(flags, FName.c_str(), middle..., static_cast<void*>(FStorage.get())) {}

  // Two-sided resources: the host writes a second block and reads the first.
  void MakeTwoSided() {
    const std::uint32_t size = this->Data.Size;
    FWriteStorage.reset(new std::uint8_t[size ? size : 1]());
    this->Data.WriteValue = FWriteStorage.get();
  }
};

class CResourceImp : public COwnedResource<::CResourceImp> {
 public:
  CResourceImp(std::uint32_t flags, const char* name, std::uint32_t baseIndex, std::uint32_t bitOffset,
               std::uint32_t count, std::uint32_t width, dev::CResourceData* next)
      : COwnedResource(count * dev::ElementBytes(width), flags, name, next, width, count, bitOffset, baseIndex) {}
};

class CRegisterImp : public CResourceImp {
 public:
  CRegisterImp(std::uint32_t flags, const char* name, std::uint32_t width, dev::CResourceData* next)
      : CResourceImp(flags, name, 0, 0, 1, width, next) {}
};

class CBitImp : public CResourceImp {
 public:
  CBitImp(std::uint32_t flags, const char* name, dev::CResourceData* next)
      : CResourceImp(flags, name, 0, 0, 1, 1, next) {}
};

class CBiRegisterImp : public CRegisterImp {
 public:
  CBiRegisterImp(std::uint32_t flags, const char* name, std::uint32_t width, dev::CResourceData* next)
      : CRegisterImp(flags, name, width, next) {
    MakeTwoSided();
  }
};

class CBiBitImp : public CBitImp {
 public:
  CBiBitImp(std::uint32_t flags, const char* name, dev::CResourceData* next) : CBitImp(flags, name, next) {
    MakeTwoSided();
  }
};

class CMemoryImp : public COwnedResource<::CMemoryImp> {
 public:
  CMemoryImp(std::uint32_t flags, const char* name, std::uint32_t count, std::uint32_t width,
             dev::CResourceData* pointer, dev::CResourceData* next)
      : COwnedResource(count * dev::ElementBytes(width), flags, name, next, pointer, width, count, 0u) {}
};

// Little-endian unsigned value of a register's storage (at most the first 4 bytes).
std::uint32_t ReadStorage(const void* storage, std::uint32_t size);
void WriteStorage(void* storage, std::uint32_t size, std::uint32_t value);
// All ones in the lowest width bits (width 32 or more: all bits).
inline std::uint32_t WidthMask(std::uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// ---- devices

class CDeviceBase : public CUnknownData<IDeviceBase> {
 public:
  win::CDeviceViewsData Data{};

  explicit CDeviceBase(const char* name);
  ~CDeviceBase() override;

  unsigned Release() override;

  HRESULT GetConfig() override { return E_FAIL; }
  HRESULT SetConfig(const char*) override { return E_FAIL; }
  HRESULT PowerOn() override {
    Data.Tackts = 0;
    return S_OK;
  }
  HRESULT CreateView(const char*, HWND, win::CDeviceViewData**) override { return E_FAIL; }
  unsigned Execute() override { return 0; }
  HRESULT Properties() override { return E_FAIL; }

  // Releases every resource of the chain and clears the group pointers.
  virtual void FreeResources();

  // Host callbacks, each only when the host has set it.
  void NotifyRead(const void* address, unsigned size) const {
    if (dev::IAccessNotify* n = Data.ReadNotify) n->Notify(address, size);
  }
  void NotifyWrite(const void* address, unsigned size) const {
    if (dev::IAccessNotify* n = Data.WriteNotify) n->Notify(address, size);
  }
  void NeedUpdate(unsigned flag) const {
    if (win::INeedUpdate* n = Data.NeedUpdate) n->NeedUpdate(flag);
  }
  void ResourcesChanged() const {
    if (dev::IResourcesChanged* n = Data.ResourcesChanged) n->ResourcesChanged();
  }
  // An error for the environment's message pane (kind 2).
  void Error(const std::string& text) const;

 protected:
  // For devices that offer the library's one view type.
  void OfferViews();
  void PublishExecute() { Data.Execute = static_cast<dev::IExecute*>(this); }
  void PublishProperties() { Data.Properties = static_cast<dev::IProperties*>(this); }
  HRESULT AnswerViews(const GUID* iid, void** data) { return AnswerData(iid, IID_DeviceViewsData, &Data, data); }
  // Publishes text (lines ended by CR LF) from the type's shared buffer.
  HRESULT PublishConfig(std::string& buffer, std::string text);

 private:
  std::string FName;
};

// ---- settings texts

// Lines of a settings text: split at CR LF or LF; a final line end adds no empty line.
// Null gives no lines.
std::vector<std::string> SplitLines(const char* text);
// Joins lines, each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);
// An integer line (decimal with sign, or "$"/"0x" hexadecimal); false when malformed.
bool ReadIntLine(const std::string& line, std::int32_t& value);

// The library-wide state the factory keeps.
class CDevicesSystemObject;
struct CLibraryState {
  std::string Folder;    // the library's own folder
  std::string Language;  // the language whose file was loaded last with success
  HWND MainWindow = nullptr;
  // Holds the texts of the devices and views (systemobject.h).
  CDevicesSystemObject* SystemObject = nullptr;
};
CLibraryState& Library();

}  // namespace bp
