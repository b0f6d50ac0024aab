// The scheme file: our text format for a whole document (see docs/schematic.md).
#pragma once

#include "schematic/scheme.h"

#include <cstddef>
#include <string>

namespace schematic {

inline constexpr char SchemeFileHead[] = "TARLIN-SCHEME 1";
// The largest scheme file read. The scheme of the largest program the generator takes is a
// small part of it; a larger file is refused before it is read, as it would take many times
// its size in memory.
inline constexpr size_t MaxSchemeFileBytes = size_t(16) << 20;

std::string SchemeToText(const CSchDocument& doc);
// Replaces the document's tree and project path with those of the text; on an error the document is
// left as it was and `error` names the line.
bool SchemeFromText(const std::string& text, CSchDocument& doc, std::string& error);

bool SaveScheme(const CSchDocument& doc, const std::string& path, std::string& error);
// False with the reason for a file that is no regular file, is larger than MaxSchemeFileBytes or
// is damaged.
bool LoadScheme(const std::string& path, CSchDocument& doc, std::string& error);

}  // namespace schematic
