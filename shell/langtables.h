// The lists of the application-wide object whose texts live in tables of code, English and
// Russian text: the language scripts leave each such list as "  Name = @table", and the build
// writes the table's column of the script's language in its place.
#pragma once

#include <string>
#include <vector>

struct CLanguageTable {
  const char* name;  // the property of CTarlinSystemObject
  std::vector<std::string> (*column)(bool russian);
};

// Every list so written, in the order of the scripts.
const std::vector<CLanguageTable>& LanguageTables();

// The script's line for a list: "  Name = ('text', ...)", each ' doubled.
std::string LanguageTableLine(const char* name, const std::vector<std::string>& texts);

// Replaces every "  Name = @table" line of a script by the line of the table called Name, in
// Russian or English. A line naming no table throws std::runtime_error.
std::vector<std::string> FillLanguageTables(const std::vector<std::string>& lines, bool russian);
