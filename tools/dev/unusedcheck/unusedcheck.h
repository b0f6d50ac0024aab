// The unused-names check: functions (free, member or static) that the sources define or
// declare and never name anywhere else. A name counts as used wherever it appears outside a
// comment: in code, in a string (a lookup by name, an old-style connection) or in a
// preprocessor line; it is unused when every place it appears is one of its own declarations
// or definitions. Overrides of virtual functions the sources do not declare themselves (a
// library's event handlers, called from outside) are not checked.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace unused {

// One name defined and never used: the first place it is declared or defined, as
// "file:line: text" (paths relative to the root, '/'-separated).
struct CFinding {
  std::string File;
  int Line = 0;
  std::string Name;
  std::string ToString() const;
};

// Reads the allowed names: one per line, '#' starts a comment. They are checked nowhere:
// names other programs look up (exports of the libraries, published properties) and names
// a library calls by its own rules.
std::set<std::string> ReadAllowed(const std::filesystem::path& file);

// Checks the sources (.h, .hpp, .c, .cpp, .cc, .inc; .ui files count for uses only) under
// ROOT. Folders whose name starts with a dot or "build", and folders holding a
// CMakeCache.txt, are skipped. Findings come sorted by file and line.
std::vector<CFinding> FindUnused(const std::filesystem::path& root, const std::set<std::string>& allowed);

}  // namespace unused
