// The export of the linker library Linkcore.so, called by the linker driver (linkcmd).
#pragma once

#include <type_traits>

#include "platform/export.h"
#include "toolmsg/tool_message.h"

// argc, argv: options (-A, -B, -H) and input object files, in any order; entry 0 is an
//   ordinary entry. The vector belongs to the caller.
// name: path of the linked ESI file; also the base name of every other output.
// libraryFolder: folder of the object-file library and of the post-link plug-in, with its
//   trailing '/', or "".
// language: "Russian" in any letter case selects the Russian messages, anything else English.
// proc: receives the link's failure (kind 1, line 0, column 0); may be null.
// Returns true when every step completed.
typedef bool (*LinkProc)(int argc, char** argv, const char* name, const char* libraryFolder, const char* language,
                         ToolMessageProc proc);

#define TARLIN_LINK_EXPORT "Link"

// The linker library defines this export; the declaration pins its signature to LinkProc.
TARLIN_EXTERN_C bool Link(int argc, char** argv, const char* name, const char* libraryFolder, const char* language,
                          ToolMessageProc proc);
static_assert(std::is_same_v<decltype(&Link), LinkProc>);

// The post-link export the linker calls is part of the assembler plug-ins' contract:
// PostLinkProc in asm/engine/assemble_api.h.
