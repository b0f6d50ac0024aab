// Loading shared libraries at run time: an owner of one library handle, the folder of
// the module that holds the calling code, and a process-wide list of libraries
// loaded on demand, each loaded once and unloaded together at shut-down.
// A library finds its own dependencies beside itself through its $ORIGIN run path,
// so no folder is made current while it loads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/appcontext.h"

namespace core {

// Owns one library handle (null when loading failed).
class TLdll {
 public:
  // Loads folder + name, or name alone (the loader's own search) when folder is null.
  TLdll(const char* name, const char* folder);
  ~TLdll();
  TLdll(const TLdll&) = delete;
  TLdll& operator=(const TLdll&) = delete;

  bool IsLoaded() const { return Handle != nullptr; }
  void* GetProc(const char* name) const;  // null when not loaded or not found
  void* Handle = nullptr;
};

// Folder of the file of the module (program or shared library) that holds this code,
// with a trailing separator; empty when the module's file cannot be told.
std::string GetModulePath();

using CLoadCheck = std::function<bool(void* handle)>;
using CUnloadCheck = bool (*)(void* handle);

// The library of that name, loaded once per file: a name with a folder part is taken
// against the current folder, a bare name is looked for in the program folder and then
// through the loader's own search (never in the current folder). Null when it cannot
// be loaded or the load check refuses it. The library found is selected.
void* GetDynamicLib(std::string_view name, const CLoadCheck& loadCheck = {}, CUnloadCheck unloadCheck = nullptr);
void SelectLib(void* handle);
// Unloads every listed library, newest first, unless its unload check answers false;
// the list is empty afterwards.
void UnLoadLibs();

}  // namespace core
