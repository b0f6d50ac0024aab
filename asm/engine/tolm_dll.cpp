#include "asm/engine/tolm_dll.h"

#include "asm/engine/tolm_exception.h"

namespace Tolm {

void CDll::Load(const CString& path, bool exact) {
  Free();
  CString name = path;
  if (exact && path.Find("/") == 0) name = Concat("./", path);
  if (!library_.Open(name.c_str())) throw CStrException(Concat("Can't load library ", path));
  path_ = path;
}

void* CDll::GetProc(const char* name) const { return library_.Symbol(name); }

void CDll::Free() {
  library_.Close();
  path_ = "";
}

}  // namespace Tolm
