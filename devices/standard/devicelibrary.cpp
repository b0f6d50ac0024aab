/*
 * Turns a table of device types into the factory a host talks to. The constructor publishes the
 * type names, and CreateDevice looks the requested name up in the same table and hands out the new
 * device's record. Folder, language and main window are kept in the state behind Library().
 * Exceptions while a device or the help path is made end here as E_FAIL.
 */
#include "devices/standard/devicelibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "core/paths.h"
#include "devices/standard/systemobject.h"

using core::ExpandFileName;
using core::GetCurrentDir;
using core::GetFilePath;

namespace bp {
namespace {

// The folder of the shared library this code is linked into (each device library has its
// own copy, the symbols being hidden); the current folder when it cannot be told.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return GetCurrentDir();
  return GetFilePath(ExpandFileName(info.dli_fname));
}

}  // namespace

CDeviceLibrary::CDeviceLibrary(std::span<const DeviceType> types) : Table(types) {
  // All names are collected before Names.data() is published, since a growing vector may move its
  // array.
  for (const DeviceType& t : Table) Names.push_back(t.Name);
  Data.Devices = this;
  Data.Count = static_cast<std::int32_t>(Names.size());
  Data.Types = Names.data();
  Library().Folder = OwnFolder();
  StartLibraryLanguage();
}

CDeviceLibrary::~CDeviceLibrary() { StopLibraryLanguage(); }

HRESULT CDeviceLibrary::SetLanguage(const char* language) { return SetLibraryLanguage(language); }

HRESULT CDeviceLibrary::SetMainWindowHWND(HWND window) {
  Library().MainWindow = window;
  return S_OK;
}

HRESULT CDeviceLibrary::GetHelpIndex(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return E_FAIL;
  try {
    const std::string index = HelpFile();
    // One byte is kept for the terminating zero: with size 5 at most 4 characters are copied.
    const std::size_t n = std::min<std::size_t>(index.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, index.data(), n);
    buffer[n] = 0;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CDeviceLibrary::CreateDevice(const char* name, const char* type, dev::CDeviceData** data) {
  if (type == nullptr || data == nullptr) return E_FAIL;
  const auto t =
      std::find_if(Table.begin(), Table.end(), [&](const DeviceType& d) { return std::strcmp(type, d.Name) == 0; });
  if (t == Table.end()) return E_FAIL;
  try {
    *data = &t->Create(name)->Data;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace bp
