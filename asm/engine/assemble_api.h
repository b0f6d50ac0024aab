// The export of every assembler plug-in, called by the assembler driver (asmcmd) once per
// run.
#pragma once

#include <type_traits>

#include "platform/export.h"
#include "toolmsg/tool_message.h"

// argc, argv: options (entries beginning with '-') and source files, in any order; the
//   vector belongs to the caller.
// directory: the folder that holds the engine's helper libraries, with its trailing '/',
//   or "".
// language: "Russian" in any letter case selects the Russian messages, anything else English.
// proc: receives every diagnostic (kind 1 error, 0 warning).
// reserved1, reserved2: stored, never read (the driver passes 0).
// Returns true when every source was assembled and written without an error.
typedef bool (*AssembleProc)(int argc, char** argv, const char* directory, const char* language, ToolMessageProc proc,
                             int reserved1, int reserved2);

// The name the export is bound by.
#define TARLIN_ASSEMBLE_EXPORT "Assemble"

// Every plug-in defines this export; the declaration pins its signature to AssembleProc.
TARLIN_EXTERN_C bool Assemble(int argc, char** argv, const char* directory, const char* language, ToolMessageProc proc,
                              int reserved1, int reserved2);
static_assert(std::is_same_v<decltype(&Assemble), AssembleProc>);
