// The export of every assembler plug-in, called by the assembler driver (asmcmd) once per
// run, and the post-link export a plug-in may add for the linker.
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

// The post-link export of an assembler plug-in, which the linker calls after writing the
// linked file when its -A option names that plug-in.
// name: the linked ESI file (also the base name of the images the step writes).
// libraryFolder: folder of the object-file library, with its trailing '/'.
// unused: the linker passes its language; the step does not read it.
// proc: receives the step's failure with kind -1; may be null.
// Returns true when the step completed.
typedef bool (*PostLinkProc)(const char* name, const char* libraryFolder, const char* unused, ToolMessageProc proc);

#define TARLIN_POSTLINK_EXPORT "PostLink"
