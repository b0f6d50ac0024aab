// Scratch folders of test and fuzz processes, removed when the process exits.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace devscratch {

// The folders to remove. Never destroyed: the clean-up at exit runs after statics made
// later than its registration are gone, and must still find the list.
inline std::vector<std::string>& Folders() {
  static auto* list = new std::vector<std::string>;
  return *list;
}

// A new empty folder in the system's temporary folder, named prefix and six characters,
// removed with all it holds when the process ends normally; empty when none could be made.
inline std::string MakeFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::string path = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(path.data())) return {};
  static std::mutex mutex;
  static bool registered = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (!registered) {
    registered = true;
    std::atexit([] {
      std::error_code ec;
      for (const std::string& f : Folders()) fs::remove_all(f, ec);
    });
  }
  Folders().push_back(path);
  return path;
}

}  // namespace devscratch
