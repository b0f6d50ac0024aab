// A translator description library. One source serves every translator we describe: the
// build compiles it once per translator with the texts below given as definitions, into a
// "toolinfo.so" of its own folder, where Toolsetup finds it.
#include "toolsetup/toolinfo/toolinfo.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/export.h"
#include "toolsetup/toolinfo/lookup.h"

#if !defined(TOOLINFO_NAME) || !defined(TOOLINFO_ID) || !defined(TOOLINFO_EXE)
#error "a translator description needs TOOLINFO_NAME, TOOLINFO_ID and TOOLINFO_EXE"
#endif
#ifndef TOOLINFO_OPT
#define TOOLINFO_OPT ""
#endif

extern "C" TARLIN_EXPORT std::int32_t GetTranslatorInfo(CTranslatorInfoData* info) {
  if (!info) return 0;
  std::memset(info, 0, sizeof *info);
  info->Name = TOOLINFO_NAME;
  info->Identifier = TOOLINFO_ID;
  info->Executable = TOOLINFO_EXE;
  try {
    std::vector<std::string> opt;
    if (TOOLINFO_OPT[0]) opt.push_back(TOOLINFO_OPT);
    const std::string folder = toolinfo::FindBinFolder(TOOLINFO_ID, TOOLINFO_EXE, opt);
    if (!folder.empty()) info->BinFolder = strdup(folder.c_str());
  } catch (...) {
    // Nothing found is the answer when the search itself fails.
  }
  return 0;
}

extern "C" TARLIN_EXPORT void FreeTranslatorInfo(CTranslatorInfoData* info) {
  if (!info) return;
  std::free(info->BinFolder);
  info->BinFolder = nullptr;
}
