// Writing files that replace a user's data: the new content goes to a temporary file beside
// the target and is renamed over it only when every write succeeded, so a failed write
// leaves the old file as it was. The rules live with the other file rules of a run.
#pragma once

#include <string>
#include <string_view>

#include "platform/runfiles.h"

namespace core {

using CAtomicFile = ::CReplacingFile;

// Writes data as the whole new content of the file; false when anything failed.
inline bool WriteFileAtomic(const std::string& fileName, std::string_view data) {
  return WriteReplacingFile(fileName, data);
}
// Reads a whole regular file; false when it cannot be opened or read, or is a FIFO, a device
// or a folder (refused without waiting for a writer).
inline bool ReadWholeFile(const std::string& fileName, std::string& data) { return ReadRegularFile(fileName, data); }

}  // namespace core
