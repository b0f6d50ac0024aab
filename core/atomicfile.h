// Writing files that replace a user's data: the new content goes to a temporary file beside
// the target and is renamed over it only when every write succeeded, so a failed write
// leaves the old file as it was.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace core {

class CAtomicFile {
 public:
  CAtomicFile() = default;
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;
  ~CAtomicFile() { Abort(); }

  // Creates the temporary file beside target; false (with errno set) when it cannot.
  bool Open(const std::string& target);
  std::FILE* Handle() const { return FFile; }
  bool IsOpen() const { return FFile != nullptr; }
  // Flushes, closes and renames the temporary file over the target; false when any
  // step failed (the temporary file is removed then and the target is unchanged).
  bool Commit();
  // Drops the temporary file; the target is unchanged.
  void Abort();

 private:
  std::string FTarget;
  std::string FTemp;
  std::FILE* FFile = nullptr;
};

// Writes data as the whole new content of the file; false when anything failed.
bool WriteFileAtomic(const std::string& fileName, std::string_view data);
// Reads a whole regular file; false when it cannot be opened or read, or is a FIFO, a device
// or a folder (refused without waiting for a writer).
bool ReadWholeFile(const std::string& fileName, std::string& data);

}  // namespace core
