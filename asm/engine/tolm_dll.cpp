#include "asm/engine/tolm_dll.h"

#include <dlfcn.h>

#include "asm/engine/tolm_exception.h"
#include "platform/library_flags.h"

namespace Tolm {

void CDll::Load(const CString& path, bool exact) {
  Free();
  // An empty name would give the program's own handle; that is no library.
  if (!path.IsEmpty()) {
    CString name = path;
    if (exact && path.Find("/") == 0) name = Concat("./", path);
    handle_ = dlopen(name.c_str(), kLibraryLoadFlags);
  }
  if (!handle_) throw CStrException(Concat("Can't load library ", path));
  path_ = path;
}

void* CDll::GetProc(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void CDll::Free() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_ = "";
}

}  // namespace Tolm
