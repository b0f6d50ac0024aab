// The scheme file: our text format for a whole document (see docs/schematic.md).
#pragma once

#include "schematic/scheme.h"

#include <string>

namespace schematic {

inline constexpr char SchemeFileHead[] = "TARLIN-SCHEME 1";

std::string SchemeToText(const CSchDocument& doc);
// Replaces the document's tree and project path with those of the text; on an error the document is
// left as it was and `error` names the line.
bool SchemeFromText(const std::string& text, CSchDocument& doc, std::string& error);

bool SaveScheme(const CSchDocument& doc, const std::string& path, std::string& error);
bool LoadScheme(const std::string& path, CSchDocument& doc, std::string& error);

}  // namespace schematic
