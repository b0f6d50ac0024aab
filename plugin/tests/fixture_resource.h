// What the fixture device libraries (the small libraries the host's and the engine's
// tests load) share: the resource, its record filled in, the memory record answered when it
// is a memory and the record's storage destroyed with it; the chain a device's resources
// form; and the factory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/plugin.h"

namespace fixture {

class CResource : public CUnknownData<IMemoryBase> {
 public:
  cpu::CMemoryData Data{};
  std::string Name;
  bool IsMemory = false;

  CResource(const char* name, std::uint32_t flags, std::uint32_t width, std::uint32_t count, void* read, void* write,
            std::uint32_t size)
      : Name(name) {
    Data.Resource = static_cast<cpu::IMemory*>(this);
    Data.Memory = this;
    Data.Flags = flags;
    Data.Name = Name.c_str();
    Data.Alias = Name.c_str();
    Data.ReadValue = read;
    Data.WriteValue = write;
    Data.Count = count;
    Data.Width = width;
    Data.TotalBits = count * width;
    Data.Size = size;
    Data.BeforeRead = this;
    Data.AfterWrite = this;
  }
  ~CResource() override {
    if (Data.Destroy) Data.Destroy->Destroy(&Data);
  }
  HRESULT QueryData(const GUID* iid, void** data) override {
    if (!IsMemory) return E_NOINTERFACE;
    return AnswerData(iid, IID_MemoryData, &Data, data);
  }
};

// The factory of a fixture library: its types and help index; the host's start folder,
// window and language are not kept. CreateDevice is the library's.
class CFactory : public CUnknownData<dev::IDevices> {
 public:
  dev::CDevicesData Data;
  template <int N>
  CFactory(const char* const (&types)[N], const char* help) : Data{this, N, types}, Help(help) {}
  HRESULT SetStartPath(const char*) override { return S_OK; }
  HRESULT SetMainWindowHWND(HWND) override { return S_OK; }
  HRESULT SetLanguage(const char*) override { return S_OK; }
  HRESULT GetHelpIndex(char* buffer, int size) override {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", Help);
    return S_OK;
  }

 private:
  const char* Help;
};

// A new resource at the end of the chain, linked after the one before it.
template <class Resource, class... Args>
Resource* AddTo(std::vector<std::unique_ptr<Resource>>& chain, Args&&... args) {
  chain.push_back(std::make_unique<Resource>(std::forward<Args>(args)...));
  if (chain.size() > 1) chain[chain.size() - 2]->Data.Next = &chain.back()->Data;
  return chain.back().get();
}

}  // namespace fixture
