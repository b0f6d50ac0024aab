/*
 * Decides by extension first, so a hex name passes unread, then by trial loading through a
 * temporary ESI object.
 */
#include "project/programfile.h"

#include "core/paths.h"
#include "core/strconv.h"
#include "objfile/esi.h"

bool IsLoadableProgramFile(const std::string& file) {
  if (SameText(GetExt(file), "hex")) return true;
  if (!IsFileExists(file)) return false;
  IESIFile* esiFile = esi::CreateFileObject(false);
  if (!esiFile) return false;
  const bool ok = esiFile->LoadFromFile(file.c_str());
  esiFile->Release();
  return ok;
}
