/*
 * Loads shared libraries at run time and keeps one list entry per library, keyed by the resolved
 * path of its file where that can be found. GetDynamicLib turns a name into that key, answers from
 * the list when it can, and otherwise opens, checks and lists the library; each handle it returns
 * also becomes the current one in AppContext. UnLoadLibs empties the list. TLdll stands apart: it
 * owns a single handle that the list never sees.
 */
#include "core/dllsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "core/paths.h"
#include "core/simple.h"
#include "platform/modules.h"

namespace core {

TLdll::TLdll(const char* name, const char* folder) {
  if (!name) return;
  std::string path;
  if (folder && *folder) {
    path = folder;
    if (path.back() != '/') path += '/';
  }
  path += name;
  Handle = OpenLibrary(path);
}

TLdll::~TLdll() { CloseLibrary(Handle); }

void* TLdll::GetProc(const char* name) const { return LibrarySymbol(Handle, name); }

namespace {

std::string RealPath(const std::string& path) {
  // realpath allocates its result with malloc, hence the free below; it fails for a file that does
  // not exist.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

// Empty for a file without a folder: no folder is known, which is not the root folder.
std::string FolderWithSeparator(std::string file) {
  std::string folder = GetFilePathName(file);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

struct CLibInfo {
  void* handle = nullptr;
  CUnloadCheck unloadCheck = nullptr;
};
using CLibStack = CSimpleStack<CLibInfo, std::string>;
CLibStack* gLibs = nullptr;

}  // namespace

std::string GetModulePath() { return FolderWithSeparator(ModuleFileOf(reinterpret_cast<const void*>(&GetModulePath))); }

void SelectLib(void* handle) { AppContext().CurrentLib = handle; }

// The load check runs only when a library is first listed. A later call for the same file returns
// the listed handle and ignores both of its check arguments.
void* GetDynamicLib(std::string_view nameIn, const CLoadCheck& loadCheck, CUnloadCheck unloadCheck) {
  if (nameIn.empty()) return nullptr;
  const std::string name(nameIn);
  std::string key;
  if (name.find('/') != std::string::npos) {
    key = RealPath(ExpandFileName(name));
    // A name with a folder must resolve to an existing file; the loader's search is not tried for
    // it.
    if (key.empty()) return nullptr;
  } else if (!AppContext().ExePath.empty()) {
    key = RealPath(GetAbsolutePath(AppContext().ExePath, name));
  }
  if (!key.empty()) {
    if (CLibStack* found = CLibStack::Find(key, &gLibs)) {
      SelectLib(found->info.handle);
      return found->info.handle;
    }
  }
  void* handle = OpenLibrary(key.empty() ? name : key);
  if (!handle) return nullptr;
  if (key.empty()) {
    // Found by the loader's own search: the same file may be listed under its full name.
    key = LibraryFileOf(handle);
    if (key.empty()) key = name;
    if (CLibStack* found = CLibStack::Find(key, &gLibs)) {
      CloseLibrary(handle);
      SelectLib(found->info.handle);
      return found->info.handle;
    }
  }
  if (loadCheck && !loadCheck(handle)) {
    CloseLibrary(handle);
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
    // Unlinked before its unload check runs, so the list head never points at the entry being
    // deleted.
    gLibs = entry->next;
    if (!entry->info.unloadCheck || entry->info.unloadCheck(entry->info.handle)) CloseLibrary(entry->info.handle);
    delete entry;
  }
  AppContext().CurrentLib = nullptr;
}

}  // namespace core
