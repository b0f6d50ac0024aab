// A stand-in post-link plug-in: records how it was called, then either fails (output names
// containing "fail") or adds an info memory of four bytes to the linked file.
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/engine/assemble_api.h"
#include "objfile/esi.h"

TARLIN_EXTERN_C bool PostLink(const char* name, const char* folder, const char* third, ToolMessageProc proc) {
  if (FILE* f = std::fopen((std::string(name) + ".called").c_str(), "w")) {
    std::fprintf(f, "%s|%s|%s", name, folder, third);
    std::fclose(f);
  }
  if (std::strstr(name, "fail")) {
    if (proc) proc(-1, 0, 0, "stub: cannot write images");
    return false;
  }
  IESIFile* linked = esi::CreateFileObject(true);
  if (!linked->LoadFromFile(name)) {
    linked->Release();
    return false;
  }
  IESIFile* out = linked->Duplicate();
  static std::uint8_t info[4] = {'I', 'N', 'F', 'O'};
  static esi::CSectionInfo section{0, 0, info, 4, 0, nullptr};
  static esi::CSegmentInfo segment{"#INFO", 0, 0, nullptr, 0, nullptr, 1, &section};
  static esi::CSegmentGroupInfo group{"#INFO", "%Info memory", 8, 0, 0, 0, 0xFFFF, 1, &segment};
  out->GetSection(esi::kSegmentGroupInfo)->Add(&group, 1);
  out->GetSection(esi::kData)->Add(info, 4);
  const bool ok = out->SaveToFile(name, false, false);
  out->Release();
  linked->Release();
  return ok;
}
