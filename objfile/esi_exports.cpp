// The two exports of Esilib.so.
#include "objfile/esi.h"
#include "platform/export.h"

TARLIN_EXTERN_C void GetESIFileInterface(IESIFile** out) {
  // A null out is ignored. Otherwise *out is cleared before the guarded call, so it stays null
  // unless creation assigns it.
  if (!out) return;
  *out = nullptr;
  platform::GuardExport([&] { *out = esi::CreateFileObject(true); });
}

TARLIN_EXTERN_C void GetPureESIFileInterface(IESIFile** out) {
  if (!out) return;
  *out = nullptr;
  platform::GuardExport([&] { *out = esi::CreateFileObject(false); });
}
