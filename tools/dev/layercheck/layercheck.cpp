/*
 * Turns a text table of folders into layers and tests the quoted includes of a source tree against
 * it. ReadLayerTable gives each unit the index of its line among the layer lines, and CheckLayers
 * loads those indexes into CUnits, collects and sorts the source files, and resolves their
 * includes to files in the tree. The units of both ends are then compared: only a target with a
 * smaller index, or in the same unit, passes. All paths are compared as '/'-separated text
 * relative to the root, so both sides must be normalized alike.
 */
#include "tools/dev/layercheck/layercheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace layers {

namespace {

// The comparison is case-sensitive, so "x.H" is not taken as a source.
bool IsSource(const fs::path& p) {
  static const char* const kExtensions[] = {".h", ".hpp", ".c", ".cpp", ".cc", ".inc"};
  const std::string ext = p.extension().string();
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

// "a/b" holds "a/b" and "a/b/c.h", not "a/bc.h".
bool Holds(const std::string& folder, const std::string& path) {
  // The strict size test makes path[folder.size()] a valid index. A path equal to the folder
  // itself gives false.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// With units "core" and "core/components", the file "core/components/language.h" lies in both, and
// the longer name wins. Two different folders of equal length cannot hold the same path, so there
// are no ties.
struct CUnits {
  std::map<std::string, int> LayerOf;  // unit -> layer index
  // The unit of a root-relative path (the longest unit folder holding it), or "".
  std::string UnitOf(const std::string& path) const {
    std::string best;
    for (const auto& [unit, layer] : LayerOf)
      if (unit.size() > best.size() && Holds(unit, path)) best = unit;
    return best;
  }
};

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Works on the text of the paths alone and follows no links, so root has to be absolute and
// normalized already. A path outside the root comes out starting with "..".
std::string Relative(const fs::path& p, const fs::path& root) {
  return p.lexically_normal().lexically_relative(root).generic_string();
}

// A name with a '/' is a folder from the root; a plain name matches a folder at any depth.
bool IsTestCode(const std::string& path, const std::vector<std::string>& testFolders) {
  for (const std::string& t : testFolders)
    if (t.find('/') != std::string::npos && Holds(t, path)) return true;
  std::istringstream parts(path);
  std::string part;
  // The last part ends at the end of the text and sets eof, so a file name is never taken for a
  // folder: in "a/tests/b.cpp" only "a" and "tests" are compared.
  while (std::getline(parts, part, '/'))
    if (!parts.eof() && std::find(testFolders.begin(), testFolders.end(), part) != testFolders.end()) return true;
  return false;
}

}  // namespace

CLayerTable ReadLayerTable(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  CLayerTable table;
  std::map<std::string, int> seen;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    std::vector<std::string> units;
    // Trailing slashes are dropped because Holds expects the folder without one, and so that
    // "core/" and "core" count as the same unit.
    while (words >> word) {
      while (word.size() > 1 && word.back() == '/') word.pop_back();
      units.push_back(word);
    }
    if (units.front() == "ignore") {
      table.Ignored.insert(table.Ignored.end(), units.begin() + 1, units.end());
      continue;
    }
    if (units.front() == "tests") {
      table.TestFolders.insert(table.TestFolders.end(), units.begin() + 1, units.end());
      continue;
    }
    for (const std::string& u : units) {
      // A failed emplace keeps the first entry, so seen[u] still gives the line where the unit
      // first stood. A unit repeated within one line throws too.
      if (!seen.emplace(u, number).second)
        throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " + u + " is already in line " +
                                 std::to_string(seen[u]));
    }
    table.Layers.push_back(units);
  }
  return table;
}

std::string CFinding::ToString() const { return File + ":" + std::to_string(Line) + ": " + Text; }

std::vector<CFinding> CheckLayers(const fs::path& rootIn, const CLayerTable& table) {
  const fs::path root = fs::absolute(rootIn).lexically_normal();
  CUnits units;
  for (std::size_t i = 0; i < table.Layers.size(); ++i)
    for (const std::string& u : table.Layers[i]) units.LayerOf[u] = int(i);
  // Shows layers counted from 1. at() throws on an unknown unit, so only names that UnitOf found
  // may be passed.
  auto describe = [&](const std::string& unit) {
    return unit + " (layer " + std::to_string(units.LayerOf.at(unit) + 1) + ")";
  };

  std::vector<fs::path> files;
  // The iterator is explicit because skipping a folder needs disable_recursion_pending() on it.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      const std::string name = p.filename().string();
      const std::string rel = Relative(p, root);
      const bool ignored = std::find(table.Ignored.begin(), table.Ignored.end(), rel) != table.Ignored.end();
      // Both name tests are prefix tests, so "builder" is skipped as well. An ignored folder must
      // match its whole path from the root.
      if (name.rfind('.', 0) == 0 || name.rfind("build", 0) == 0 || ignored || fs::exists(p / "CMakeCache.txt"))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(p)) files.push_back(p);
  }
  // Directory order is unspecified; sorting makes the findings come out the same on each run.
  std::sort(files.begin(), files.end());

  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<CFinding> findings;
  for (const fs::path& file : files) {
    const std::string rel = Relative(file, root);
    const std::string unit = units.UnitOf(rel);
    const bool test = IsTestCode(rel, table.TestFolders);
    if (unit.empty() && !test) {
      findings.push_back({rel, 1, "lies in no unit of the layer table"});
      continue;
    }
    if (test) continue;  // test code may include any layer
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    for (int number = 1; std::getline(in, line); ++number) {
      // The plain search spares most lines the much slower regex.
      if (line.find("include") == std::string::npos || !std::regex_search(line, m, kInclude)) continue;
      const std::string name = m[1].str();
      fs::path target = file.parent_path() / name;
      if (!fs::is_regular_file(target)) target = root / name;
      if (!fs::is_regular_file(target)) continue;  // a system or generated header
      const std::string targetRel = Relative(target, root);
      if (targetRel.rfind("..", 0) == 0) continue;  // outside the tree
      // Tested before the units are compared, so including test code is reported even within one
      // unit.
      if (IsTestCode(targetRel, table.TestFolders)) {
        findings.push_back({rel, number, describe(unit) + " includes test code: " + name});
        continue;
      }
      const std::string other = units.UnitOf(targetRel);
      if (other.empty() || other == unit) continue;  // the target file is reported itself
      const int from = units.LayerOf.at(unit), to = units.LayerOf.at(other);
      // From layer index 2 to 0 passes; from 0 to 2 is reported as upper, and 1 to 1 as a peer.
      if (to < from) continue;
      findings.push_back({rel, number,
                          describe(unit) + (to == from ? " includes its peer " : " includes the upper ") +
                              describe(other) + ": " + name});
    }
  }
  return findings;
}

}  // namespace layers
