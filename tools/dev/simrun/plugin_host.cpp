/*
 * Loads a device plug-in, creates a processor from it, and moves values and program bytes through
 * the buffers of a device's resources. Open comes first: it sets Factory, which Types and
 * CreateProcessor draw on and Close clears. The free functions need no library object, only the
 * device data: two find a resource, and the others copy to or from its buffers and call its hooks,
 * where it has them, so that the device can take part.
 */
#include "tools/dev/simrun/plugin_host.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace simrun {

namespace {

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

PluginLibrary::~PluginLibrary() { Close(); }

// The factory is released while its library is still loaded, since its code lives there. Clearing
// Factory makes a second call harmless, as when the destructor follows a failed Open.
void PluginLibrary::Close() {
  if (Factory != nullptr && Factory->Devices != nullptr) Factory->Devices->Release();
  Factory = nullptr;
  Library.Close();
}

bool PluginLibrary::Open(const std::string& path, std::string& error) {
  // Lets go of an earlier plug-in first, so after a failed Open none is loaded.
  Close();
  Path = path;
  // A bare file name would make dlopen search the library path: name it as a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  if (!Library.Open(file)) {
    error = "cannot load plug-in '" + path + "': " + Library.Error();
    return false;
  }
  auto create = Library.Proc<CreateDevicesProc>(CreateDevicesName);
  if (create == nullptr) {
    error = "plug-in '" + path + "' has no export " + CreateDevicesName;
    Close();
    return false;
  }
  dev::CDevicesData* data = nullptr;
  const HRESULT result = create(&data);
  if (result != S_OK || data == nullptr || data->Devices == nullptr) {
    error =
        "plug-in '" + path + "': " + CreateDevicesName + " failed (" + Hex(static_cast<std::uint32_t>(result)) + ")";
    Factory = nullptr;
    Close();
    return false;
  }
  // Set only once every check has passed, so a non-null Factory also has its Devices.
  Factory = data;
  return true;
}

std::vector<std::string> PluginLibrary::Types() const {
  std::vector<std::string> out;
  if (Factory == nullptr || Factory->Types == nullptr) return out;
  // The bound of 4096 limits the walk whatever Count says; a Count of 0 or less gives an empty
  // list.
  for (std::int32_t i = 0; i < Factory->Count && i < 4096; ++i)
    if (Factory->Types[i] != nullptr) out.emplace_back(Factory->Types[i]);
  return out;
}

// An empty type means the first one the plug-in offers. On success the caller holds one reference
// to the device; on failure none is left and the result is null.
cpu::CProcessorData* PluginLibrary::CreateProcessor(const std::string& type, const std::string& name,
                                                    std::string& error) {
  if (Factory == nullptr) {
    error = "no plug-in loaded";
    return nullptr;
  }
  const std::vector<std::string> types = Types();
  std::string wanted = type;
  if (wanted.empty()) {
    if (types.empty()) {
      error = "plug-in '" + Path + "' offers no device types";
      return nullptr;
    }
    wanted = types.front();
  }
  dev::CDeviceData* device = nullptr;
  const HRESULT result = Factory->Devices->CreateDevice(name.c_str(), wanted.c_str(), &device);
  if (result != S_OK || device == nullptr || device->Device == nullptr) {
    std::string offered;
    for (const std::string& t : types) offered += (offered.empty() ? "" : ", ") + t;
    error = "plug-in '" + Path + "' cannot create a device of type '" + wanted + "' (" +
            Hex(static_cast<std::uint32_t>(result)) + "); it offers: " + (offered.empty() ? "nothing" : offered);
    return nullptr;
  }
  void* answer = nullptr;
  if (device->Device->QueryData(&IID_ProcessorData, &answer) != S_OK || answer == nullptr) {
    error = "device type '" + wanted + "' of plug-in '" + Path + "' is not a processor";
    // Gives back the creation reference, as the caller gets no pointer to release it by.
    device->Device->Release();
    return nullptr;
  }
  auto* processor = static_cast<cpu::CProcessorData*>(answer);
  processor->Processor->Release();  // keep only the creation reference
  return processor;
}

// Takes the first match and ignores case; null when there is none.
dev::CResourceData* FindResource(const dev::CDeviceData& device, const std::string& name) {
  for (dev::CResourceData* r = device.Pins; r != nullptr; r = r->Next)
    if (r->Name != nullptr && strcasecmp(r->Name, name.c_str()) == 0) return r;
  return nullptr;
}

// Stops at Registers, so a register reached through the Next chain is not taken for code memory.
dev::CResourceData* FindCodeMemory(const dev::CDeviceData& device) {
  for (dev::CResourceData* r = device.Memories; r != nullptr && r != device.Registers; r = r->Next)
    if (r->Flags & dev::ResourceCodeMemory) return r;
  return nullptr;
}

// The hook runs first, so that the device can bring the buffer up to date. Other than for pins,
// the field is then cut out of the raw bytes: with BitOffset 3 and TotalBits 2, raw 0x18 shifts to
// 3 and the mask 3 leaves 3.
std::uint64_t ReadValue(dev::CResourceData& r) {
  if (r.BeforeRead != nullptr) r.BeforeRead->BeforeRead(0, 0);
  if (r.Flags & dev::ResourcePin) {  // the whole contact word
    std::uint32_t word = 0;
    std::memcpy(&word, r.ReadValue, 4);
    return word;
  }
  std::uint64_t raw = 0;
  const std::uint32_t bytes = dev::ElementBytes(r.BitOffset + r.TotalBits);
  std::memcpy(&raw, r.ReadValue, bytes < 8 ? bytes : 8);
  raw >>= r.BitOffset;
  // A shift by 64 is undefined in C++, so a full-width value skips the mask.
  return r.TotalBits >= 64 ? raw : raw & ((std::uint64_t{1} << r.TotalBits) - 1);
}

void WriteValue(dev::CResourceData& r, std::uint64_t value) {
  if (r.Flags & dev::ResourcePin) {
    const auto word = static_cast<std::uint32_t>(value);
    std::memcpy(r.WriteValue, &word, 4);
  } else {
    const std::uint32_t bits = r.TotalBits;
    const std::uint32_t bytes = dev::ElementBytes(r.BitOffset + bits);
    std::uint64_t raw = 0;
    std::memcpy(&raw, r.WriteValue, bytes < 8 ? bytes : 8);
    // Only the bits of the field change. With BitOffset 3 and TotalBits 2 the mask is 0x18, so
    // writing 1 over raw 0xFF gives 0xE7 | 0x08 = 0xEF; bits of value beyond the field are
    // dropped.
    const std::uint64_t mask = (bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1) << r.BitOffset;
    raw = (raw & ~mask) | ((value << r.BitOffset) & mask);
    std::memcpy(r.WriteValue, &raw, bytes < 8 ? bytes : 8);
  }
  // Called last, when the buffer already holds the new value.
  if (r.AfterWrite != nullptr) r.AfterWrite->AfterWrite(0, 0);
}

bool LoadBytes(dev::CResourceData& memory, std::uint64_t address, const std::uint8_t* bytes, std::size_t count,
               std::string& error) {
  if (count == 0) return true;
  const std::uint64_t size = memory.Size;
  // Written as a subtraction because address + count could overflow; the first test keeps it from
  // wrapping. For size 0x1000 and address 0xFFF one byte fits and two are refused. Nothing is
  // written on refusal.
  if (address >= size || count > size - address) {
    char text[160];
    std::snprintf(text, sizeof text, "bytes 0x%llX..0x%llX lie outside memory '%s' (0x0..0x%llX)",
                  static_cast<unsigned long long>(address), static_cast<unsigned long long>(address + count - 1),
                  memory.Name != nullptr ? memory.Name : "?", static_cast<unsigned long long>(size - 1));
    error = text;
    return false;
  }
  std::memcpy(static_cast<std::uint8_t*>(memory.WriteValue) + address, bytes, count);
  if (memory.AfterWrite != nullptr) {
    // The hook counts elements, not bytes, so a partly covered element counts whole. With two-byte
    // elements, 2 bytes at address 3 touch elements 1 and 2: first is 1, last is 2, and the count
    // passed is 2.
    const std::uint32_t element = dev::ElementBytes(memory.Width);
    const auto first = static_cast<unsigned>(address / element);
    const auto last = static_cast<unsigned>((address + count - 1) / element);
    memory.AfterWrite->AfterWrite(memory.BaseIndex + first, last - first + 1);
  }
  return true;
}

}  // namespace simrun
