// The include-layer check: every source file belongs to a unit (a folder of the layer
// table, the longest that holds it), every unit to a layer, and a file may include only
// files of its own unit or of units in lower layers. Units of one layer are peers and do not
// include each other.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layers {

struct CLayerTable {
  // Units by layer, the lowest layer first; a unit is a folder relative to the source root.
  std::vector<std::vector<std::string>> Layers;
  // Folders (relative to the root) whose files are not checked.
  std::vector<std::string> Ignored;
  // Folders that hold test code (a plain name: such folders at any depth; a name with a '/':
  // that folder from the root). Test code sits above every layer (it may include anything),
  // and no other code includes it.
  std::vector<std::string> TestFolders;
};

// Reads the table: one layer per line, lowest first, its units separated by blanks; "ignore"
// followed by folders names folders to leave out, "tests" followed by names the test
// folders; '#' starts a comment. Throws
// std::runtime_error naming the line of a unit given twice.
CLayerTable ReadLayerTable(const std::filesystem::path& file);

// One finding, as "file:line: text" (paths relative to the root, '/'-separated).
struct CFinding {
  std::string File;
  int Line = 0;
  std::string Text;
  std::string ToString() const;
};

// Checks the sources (.h, .hpp, .c, .cpp, .cc, .inc) under ROOT: includes that go up or
// sideways between units, and files that lie in no unit. Folders whose name starts with a dot
// or "build", and folders holding a CMakeCache.txt, are build or tool folders and skipped.
// An include is resolved beside the including file first, then from the root; one that
// resolves to no file in the tree (a system or generated header) is not checked. Findings
// come sorted by file and line.
std::vector<CFinding> CheckLayers(const std::filesystem::path& root, const CLayerTable& table);

}  // namespace layers
