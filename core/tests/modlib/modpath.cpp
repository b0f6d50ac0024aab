// A small library for the library-binding tests: reports the folder the core
// library's module lookup gives from inside it.
#include <string>

#include "core/dllsupport.h"
#include "platform/export.h"

using core::GetModulePath;

TARLIN_EXTERN_C const char* TestModulePath() {
  static std::string path = GetModulePath();
  return path.c_str();
}
