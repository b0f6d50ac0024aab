// File stamps (size and last-write time as four hexadecimal lines) and recursive folder scans.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/paths.h"  // the fa... attribute bits

namespace core {

class CStrings;

// What a folder listing tells about one entry.
struct CFindData {
  uint32_t Attributes = 0;  // fa... bits as the file lists of paths.h report them
  uint64_t Size = 0;        // 0 for folders
  uint64_t WriteTime = 0;   // last write: 100-ns intervals since 1601-01-01 UTC
  std::string Name;         // the entry's name without its folder
};

// Fills the record for one file or folder (symbolic links followed); false when it does not exist.
bool GetFindData(const std::string& path, CFindData& data);
// The last-write time value of a modification time in seconds and nanoseconds since 1970.
uint64_t UnixTimeToFileTime(int64_t seconds, long nanoseconds);

// Appends the four stamp lines: size low, size high, time low, time high (8 hex digits each).
CStrings& AddFileStamp(CStrings& list, const CFindData& data);
// True when the four lines from index on differ from the record (missing lines differ too).
bool IsFileChanged(const CStrings& list, int index, const CFindData& data);

// Called with the folder being listed (ending in "/", empty for the current folder),
// the entry and the depth (0 in the scanned folder). For a folder the answer says whether
// to descend into it; for a file it is ignored.
using CScanVisitor = std::function<bool(const std::string& path, const CFindData& entry, int level)>;

// Walks the folder tree: in each folder first every sub-folder (descending where the visitor
// says so), then every file matching the mask ("*.*" and "*" match all). Entries come in
// name order. Folders that cannot be listed are skipped; a folder reached again through a
// symbolic link is not entered twice, so link loops end. An empty folder scans the current one.
void ScanFolder(const std::string& folder, const std::string& mask, const CScanVisitor& visitor);
// True when the name matches the mask the way ScanFolder matches files.
bool MatchesMask(const std::string& name, const std::string& mask);

}  // namespace core
