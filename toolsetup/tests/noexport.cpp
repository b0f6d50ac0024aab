// A description library without FreeTranslatorInfo: Toolsetup must skip it.
#include "platform/export.h"
#include "toolsetup/toolinfo/toolinfo.h"

extern "C" TARLIN_EXPORT std::int32_t GetTranslatorInfo(CTranslatorInfoData* info) {
  info->Name = "Incomplete";
  info->Identifier = "incomplete";
  info->Executable = "incomplete";
  info->BinFolder = nullptr;
  info->Count = 0;
  return 0;
}
