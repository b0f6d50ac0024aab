/*
 * Gives the object file tests their scratch folders, whole-file reading and writing, a text
 * listing for comparing files, and the check for the optional packing library. A TempDir owns its
 * folder from construction to destruction, so paths taken from it are good only while it lives.
 * ReadFile returns an empty vector when the file cannot be opened.
 */
#include "objfile/tests/test_util.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "objfile/esi_dump.h"
#include "objfile/kelp_binding.h"

namespace esitest {

TempDir::TempDir() {
  std::string t = std::filesystem::temp_directory_path().string() + "/esi_test_XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own buffer. On failure path_ stays
  // empty, and the destructor then deletes nothing.
  if (mkdtemp(t.data())) path_ = t;
}

TempDir::~TempDir() {
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  return names;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string Dump(IESIFile* f) {
  std::ostringstream s;
  esi::DumpFile(f, s);
  return s.str();
}

bool KelpAvailable() {
  const std::string dist = TARLIN_DIST_DIR;
  // Done whether or not the library exists, so the binding and the check below use the same
  // folder.
  esi::SetKelpFolder(dist);
  return std::filesystem::exists(dist + "/" + esi::kKelpLibraryName);
}

}  // namespace esitest
