/*
 * Builds the records through which a host sees the plug-in: plain data structs, each embedded in
 * an object and pointing back to it. The host asks CreateDevicesImpl for the factory, then the
 * factory for processors, and gets the address of a Data member each time. Resources are linked
 * through Next and point straight at the storage they are given, so a host's write changes that
 * storage with no call in between.
 */
#include "simulators/Cpu8086/framework.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "simulators/Cpu8086/cpu8086.h"
#include "simulators/Cpu8086/decoder.h"

namespace cpu8086 {

CResourceImp::CResourceImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width,
                           std::uint32_t count, std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage) {
  Data.Resource = this;
  Data.Flags = flags | dev::ResourceReadable | dev::ResourceWritable;
  // Only the pointer is kept, so the name must outlive the resource.
  Data.Name = Data.Alias = name;
  Data.ReadValue = Data.WriteValue = storage;
  Data.BaseIndex = baseIndex;
  Data.BitOffset = bitOffset;
  Data.TotalBits = count * width;
  Data.Count = count;
  Data.Width = width;
  Data.Size = count * dev::ElementBytes(width);
  Data.Next = next;
}

CMemoryImp::CMemoryImp(std::uint32_t flags, const char* name, dev::CResourceData* next, dev::CResourceData* pointer,
                       std::uint32_t width, std::uint32_t count, void* storage) {
  Data.Resource = this;
  Data.Flags = flags | dev::ResourceReadable | dev::ResourceWritable;
  Data.Name = Data.Alias = name;
  Data.ReadValue = Data.WriteValue = storage;
  Data.TotalBits = count * width;
  Data.Count = count;
  Data.Width = width;
  Data.Size = count * dev::ElementBytes(width);
  Data.Next = next;
  Data.Memory = this;
  Data.Pointer = pointer;
}

CMemoryImp::~CMemoryImp() {
  // The hook runs in the destructor body, while Data is still intact for it to read.
  if (cpu::IMemoryDestroy* hook = Data.Destroy) hook->Destroy(&Data);
}

CParameterImp::CParameterImp(const char* name, const char* describe, std::uint32_t type) {
  Data.Parameter = this;
  Data.Name = name;
  Data.Describe = describe;
  Data.Type = type;
}

CFolderImp::CFolderImp(const char* name, const char* describe)
    : CParameterImp(name, describe, dev::ParameterFile | dev::ParameterBaseStart) {
  Data.Value = Capacity;
  // Points into this same object, so it must stay where it was built. Buffer starts zeroed and has
  // 256 bytes, so 255 written characters still leave a terminator.
  Data.Buffer = Buffer;
}

CDevicesImp::CDevicesImp() {
  // Static because Data.Types keeps pointing at the array after the constructor returns.
  static const char* const types[] = {CProcessor::TypeName};
  Data.Devices = this;
  Data.Count = 1;
  Data.Types = types;
}

HRESULT CDevicesImp::SetStartPath(const char* path) {
  // Kept so that an empty I/O folder means the start folder.
  SetStartFolder(path);
  return S_OK;
}

HRESULT CDevicesImp::GetHelpIndex(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return S_OK;
  static constexpr char text[] = "Help\\Cpu8086.idx";
  // The text has 16 characters: a size of 20 gets them and four zeros, while a size of 5 gets
  // "Help\" with no terminator.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), sizeof text - 1);
  std::memcpy(buffer, text, n);
  std::memset(buffer + n, 0, static_cast<std::size_t>(size) - n);
  return S_OK;
}

HRESULT CDevicesImp::CreateDevice(const char* name, const char* type, dev::CDeviceData** data) {
  if (type == nullptr || data == nullptr || std::strcmp(type, CProcessor::TypeName) != 0) return E_FAIL;
  try {
    auto* p = new CProcessor(name);
    *data = &p->Data;
    return S_OK;
  } catch (...) {
    // On failure *data keeps its old value, unlike in CreateDevicesImpl, which nulls it.
    return E_FAIL;
  }
}

HRESULT CreateDevicesImpl(dev::CDevicesData** data) noexcept {
  if (data == nullptr) return E_FAIL;
  try {
    // Done before a factory exists, so processors it creates find the decoder tables filled.
    BuildDispatchTables();
    auto* devices = new CDevicesImp();
    *data = &devices->Data;
    return S_OK;
  } catch (...) {
    *data = nullptr;
    return E_FAIL;
  }
}

}  // namespace cpu8086
