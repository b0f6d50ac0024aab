#include "core/dllsupport.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "core/paths.h"
#include "core/simple.h"
#include "platform/library_flags.h"

TLdll::TLdll(const char* name, const char* folder) {
  if (!name) return;
  std::string path;
  if (folder && *folder) {
    path = folder;
    if (path.back() != '/') path += '/';
  }
  path += name;
  Handle = ::dlopen(path.c_str(), kLibraryLoadFlags);
}

TLdll::~TLdll() {
  if (Handle) ::dlclose(Handle);
}

void* TLdll::GetProc(const char* name) const { return Handle && name ? ::dlsym(Handle, name) : nullptr; }

namespace {

std::string RealPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

std::string FolderWithSeparator(std::string file) {
  std::string folder = GetFilePathName(file);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

struct CLibInfo {
  void* handle = nullptr;
  CUnloadCheck unloadCheck = nullptr;
};
using CLibStack = CSimpleStack<CLibInfo, std::string>;
CLibStack* gLibs = nullptr;

// The canonical file of a loaded library, as its key in the list.
std::string KeyOfHandle(void* handle) {
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  return RealPath(map->l_name);
}

}  // namespace

std::string GetModulePath() {
  Dl_info info{};
  std::string file;
  if (::dladdr(reinterpret_cast<void*>(&GetModulePath), &info) && info.dli_fname && *info.dli_fname)
    file = RealPath(info.dli_fname);
  if (file.empty()) file = RealPath("/proc/self/exe");
  return FolderWithSeparator(file);
}

namespace DllSupport {
void* CurrentLib = nullptr;
}

void SelectLib(void* handle) { DllSupport::CurrentLib = handle; }

void* GetDynamicLib(std::string_view nameIn, const CLoadCheck& loadCheck, CUnloadCheck unloadCheck) {
  if (nameIn.empty()) return nullptr;
  const std::string name(nameIn);
  std::string key;
  if (name.find('/') != std::string::npos) {
    key = RealPath(ExpandFileName(name));
    if (key.empty()) return nullptr;
  } else if (!ExePath.empty()) {
    key = RealPath(ExePath + "/" + name);
  }
  if (!key.empty()) {
    if (CLibStack* found = CLibStack::Find(key, &gLibs)) {
      SelectLib(found->info.handle);
      return found->info.handle;
    }
  }
  void* handle = ::dlopen(key.empty() ? name.c_str() : key.c_str(), kLibraryLoadFlags);
  if (!handle) return nullptr;
  if (key.empty()) {
    // Found by the loader's own search: the same file may be listed under its full name.
    key = KeyOfHandle(handle);
    if (key.empty()) key = name;
    if (CLibStack* found = CLibStack::Find(key, &gLibs)) {
      ::dlclose(handle);
      SelectLib(found->info.handle);
      return found->info.handle;
    }
  }
  if (loadCheck && !loadCheck(handle)) {
    ::dlclose(handle);
    return nullptr;
  }
  CLibStack* entry = new CLibStack(key, &gLibs);
  entry->info.handle = handle;
  entry->info.unloadCheck = unloadCheck;
  SelectLib(handle);
  return handle;
}

void UnLoadLibs() {
  while (gLibs) {
    CLibStack* entry = gLibs;
    gLibs = entry->next;
    if (!entry->info.unloadCheck || entry->info.unloadCheck(entry->info.handle)) ::dlclose(entry->info.handle);
    delete entry;
  }
  DllSupport::CurrentLib = nullptr;
}
