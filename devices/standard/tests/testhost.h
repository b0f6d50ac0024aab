// Host callbacks the device tests install into a device's record, recording every call.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "devices/standard/framework.h"
#include "plugin/exports.h"

namespace bptest {

// Opens a device library of the start folder's "Devices" (file: "Baseparts.so") as the host
// does and makes its factory. Call through ASSERT_NO_FATAL_FAILURE.
inline void OpenLibrary(const std::string& file, void*& handle, dev::CDevicesData*& factory) {
  handle = dlopen((std::string(TARLIN_DIST_DIR) + "/Devices/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateDevicesProc>(dlsym(handle, CreateDevicesName));
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create(&factory), S_OK);
  ASSERT_NE(factory, nullptr);
}

// Base for the sinks below. AddRef and Release always answer 1 and never delete, because the sinks
// are plain members of CHost and their lifetime follows that object, not a count.
template <class I>
class CCallback : public I {
 public:
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }
};

struct CNotifySink final : CCallback<dev::IAccessNotify> {
  std::vector<std::pair<const void*, unsigned>> Calls;
  std::function<void(const void*, unsigned)> OnNotify;
  void Notify(const void* address, unsigned size) override {
    // The call is recorded before OnNotify runs, so a hook that looks at Calls already finds its
    // own notification at the back.
    Calls.emplace_back(address, size);
    if (OnNotify) OnNotify(address, size);
  }
};

struct CTextSink final : CCallback<dev::ISendText> {
  std::vector<std::pair<unsigned, std::string>> Texts;
  // A null text is stored as "", since a std::string cannot be built from a null pointer.
  void SendText(unsigned kind, const char* text) override { Texts.emplace_back(kind, text ? text : ""); }
};

struct CUpdateSink final : CCallback<win::INeedUpdate> {
  std::vector<unsigned> Flags;
  void NeedUpdate(unsigned flag) override { Flags.push_back(flag); }
};

struct CChangedSink final : CCallback<dev::IResourcesChanged> {
  int Count = 0;
  void ResourcesChanged() override { ++Count; }
};

// All four host callbacks of one device.
struct CHost {
  CNotifySink Read, Write;
  CTextSink Texts;
  CUpdateSink Updates;
  CChangedSink Changed;
  // Stores the addresses of this object's members in the record, so the CHost must stay in place
  // for as long as the device may call back. With notify false the two access notifications are
  // left as they were, while text, update and change callbacks are still installed.
  void Attach(win::CDeviceViewsData& d, bool notify = true) {
    d.SendText = &Texts;
    d.NeedUpdate = &Updates;
    d.ResourcesChanged = &Changed;
    if (notify) {
      d.ReadNotify = &Read;
      d.WriteNotify = &Write;
    }
  }
};

// Finds a resource of a device by name.
inline dev::CResourceData* Find(const dev::CDeviceData& d, const std::string& name) {
  // Follows the Next chain from Pins and gives the first match, or nullptr when no resource has
  // that name.
  for (dev::CResourceData* r = d.Pins; r != nullptr; r = r->Next)
    if (name == r->Name) return r;
  return nullptr;
}
// Gives a reference into the resource's own storage, so a test can both read and set the level
// through it; r must not be null.
inline std::uint8_t& Byte(dev::CResourceData* r, bool write = false) {
  return *static_cast<std::uint8_t*>(write ? r->WriteValue : r->ReadValue);
}
// The host writes a one-bit line and runs its hook.
inline void WriteLine(dev::CResourceData* r, std::uint8_t v) {
  // The value goes in first: the hook is called with (0, 0) and so learns the new level only from
  // storage.
  Byte(r, true) = v;
  if (r->AfterWrite) r->AfterWrite->AfterWrite(0, 0);
}
inline std::vector<std::string> Names(const dev::CDeviceData& d) {
  std::vector<std::string> names;
  for (dev::CResourceData* r = d.Pins; r != nullptr; r = r->Next) names.emplace_back(r->Name);
  return names;
}

// A fresh folder, removed at the end.
class CTempDir {
 public:
  CTempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "bpXXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~CTempDir() {
    // The error_code form of remove_all reports a failure instead of throwing, which would end the
    // program from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string File(const std::string& name) const { return Path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are on file when
    // Write returns.
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Path;
};

}  // namespace bptest
