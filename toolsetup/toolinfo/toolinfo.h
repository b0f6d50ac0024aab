// The record a translator description library fills for Toolsetup, and its two exports.
// Each library describes one translator installed on the machine: the name shown to the
// user, the identifier the platform folders name it by ("platform.id"), its program's file
// name and the folder where that program was found.
#pragma once

#include <cstdint>

extern "C" {

struct CTranslatorInfoData {
  const char* Name;        // shown to the user
  const char* Identifier;  // first word of the "platform.id" of the platforms that use it
  const char* Executable;  // file name of the translator's program
  char* BinFolder;         // where the program is, or null; owned by the library
  std::int32_t Count;      // number of extra named values
  const char** Names;      // their names, or null
  const char** Values;     // their values, or null
};

typedef std::int32_t (*TGetTranslatorInfo)(CTranslatorInfoData* info);
typedef void (*TFreeTranslatorInfo)(CTranslatorInfoData* info);

}  // extern "C"
