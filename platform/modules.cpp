#include "platform/modules.h"

#include "platform/library_flags.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

std::string RealPath(const char* path) {
  char* r = ::realpath(path, nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

std::string FolderOfFile(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return file.substr(0, slash == 0 ? 1 : slash);  // the root keeps its separator
}

}  // namespace

std::string ProgramFile() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ProgramFolder() { return FolderOfFile(ProgramFile()); }

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  std::string file;
  if (::dladdr(address, &info) && info.dli_fname && *info.dli_fname) file = RealPath(info.dli_fname);
  if (file.empty()) file = ProgramFile();
  return file;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no library named";
    return nullptr;
  }
  void* handle = ::dlopen(path.c_str(), kLibraryLoadFlags);
  if (!handle && error) {
    const char* why = ::dlerror();
    *error = why ? why : "unknown reason";
  }
  return handle;
}

void* LibrarySymbol(void* handle, const char* name) { return handle && name ? ::dlsym(handle, name) : nullptr; }

void CloseLibrary(void* handle) {
  if (handle) ::dlclose(handle);
}

bool CSharedLibrary::Open(const std::string& path) {
  Close();
  FError.clear();
  FHandle = OpenLibrary(path, &FError);
  return FHandle != nullptr;
}

void CSharedLibrary::Close() {
  CloseLibrary(FHandle);
  FHandle = nullptr;
}

void* CSharedLibrary::Symbol(const char* name) const { return LibrarySymbol(FHandle, name); }

std::string LibraryFileOf(void* handle) {
  link_map* map = nullptr;
  if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  return RealPath(map->l_name);
}
