// Holder of one loaded shared library; the library is released when the holder goes.
#pragma once

#include "asm/engine/tolm_string.h"
#include "platform/modules.h"

namespace Tolm {

class CDll {
 public:
  CDll() = default;
  ~CDll() { Free(); }
  CDll(const CDll&) = delete;
  CDll& operator=(const CDll&) = delete;

  // Loads the library at path. A path without '/' is looked up by the platform's library
  // search, unless exact is set: then it is taken from the current folder and nowhere else.
  // Failure (also an empty path) throws CStrException "Can't load library " + path.
  void Load(const CString& path, bool exact = false);
  // The export's address; null when it is missing or nothing is loaded.
  void* GetProc(const char* name) const;
  void Free();

  bool IsLoaded() const { return library_.IsOpen(); }
  const CString& Path() const { return path_; }

 private:
  CString path_;
  CSharedLibrary library_;
};

}  // namespace Tolm
