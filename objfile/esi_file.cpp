// The ESI container: writer sections gather caller-owned native records and save them in
// the 32-bit file layout; a load converts the file back into native arrays.
// This file holds the file object's own part; the writer is in esi_save.cpp, the reader in
// esi_load.cpp.
#include <cstdarg>
#include <cstdio>
#include <new>

#include "objfile/esi.h"
#include "objfile/esi_fileparts.h"
#include "objfile/esi_layout.h"

namespace esi::detail {

bool FileImpl::Fail(const char* fmt, ...) {
  if (log_) {
    std::fputs("Error: ", log_);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(log_, fmt, ap);
    va_end(ap);
    std::fputc('\n', log_);
  }
  return false;
}

const char* FileImpl::GetTypeName(int index) {
  if (predefined_) {
    if (index >= 0) index -= static_cast<int>(sections_.size());
    if (index < 0 && index >= -kPredefinedCount) return PredefinedName(-index);
  }
  IESISectionImpl* s = Section(index);
  return s ? s->GetName() : "";
}

IESIFile* FileImpl::Duplicate() {
  if (!predefined_) return nullptr;
  FileImpl* copy = new (std::nothrow) FileImpl(true);
  if (!copy) return nullptr;
  copy->Init(0);
  for (int k = 1; k <= kPredefinedCount; ++k) {
    if (k == -kPChar || k == -kPCValueInfoType) continue;
    IESISection* from = GetSection(-k);
    if (from) copy->GetSection(-k)->Add(from->GetData(), from->GetCount());
  }
  return copy;
}

}  // namespace esi::detail

namespace esi {

using detail::FileImpl;

bool HasPredefinedTypes(IESIFile* file) {
  if (!file) return false;
  if (auto* impl = dynamic_cast<FileImpl*>(file)) return impl->Schema();
  if (file->GetSectionCount() < kPredefinedCount) return false;
  for (int k = 1; k <= kPredefinedCount; ++k) {
    IESISection* s = file->GetSection(-k);
    if (!s || s->GetElementSize() != kNativeSize[k]) return false;
  }
  return true;
}

IESIFile* CreateFileObject(bool predefinedTypes) { return new (std::nothrow) FileImpl(predefinedTypes); }

}  // namespace esi
