/*
 * Keeps a plug-in library open from construction to destruction and looks up its exports, which
 * yield null when the library did not open.
 */
#include "devicehost/library.h"
#include "platform/library_flags.h"

#include <dlfcn.h>

#include <atomic>

namespace {
// Raised before dlopen, so failed attempts count too.
std::atomic<int> Loads{0};
}

CPluginLibrary::CPluginLibrary(const std::string& path) : FPath(path) {
  ++Loads;
  FHandle = dlopen(path.c_str(), kLibraryLoadFlags);
  if (!FHandle) {
    const char* e = dlerror();
    FError = "Can't load " + path + ": " + (e ? e : "unknown error");
  }
}

CPluginLibrary::~CPluginLibrary() {
  if (FHandle) dlclose(FHandle);
}

void* CPluginLibrary::GetProc(const char* name) const { return FHandle ? dlsym(FHandle, name) : nullptr; }

int CPluginLibrary::LoadCount() { return Loads.load(); }
