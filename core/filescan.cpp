/*
 * Reads file facts with stat, turns size and time into stamp lines that can be compared later, and
 * walks folder trees. FillFromStat builds the record for both GetFindData and the scan, so the two
 * report an entry alike. ScanFolder checks the start folder and hands over to CScan, whose List
 * calls itself for each sub-folder the visitor accepts.
 */
#include "core/filescan.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "core/paths.h"
#include "core/stringlist.h"

namespace core {

namespace {

// The bytes are laid out low to high because ToHex writes the last byte first: 255 gives
// "000000FF".
std::string Hex8(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return ToHex(bytes, 8);
}

// A stamp line as a hexadecimal number; anything that is not one reads as 0.
uint32_t ParseHex(const std::string& text) {
  // Zeroed first, since ReadHex leaves bytes beyond the digits it finds untouched: "1FF" sets only
  // FF and 01.
  uint8_t bytes[4] = {};
  const char* cursor = text.c_str();
  ReadHex(bytes, 4, &cursor);
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void FillFromStat(const struct stat& st, const std::string& name, CFindData& data) {
  data.Name = name;
  bool dir = S_ISDIR(st.st_mode);
  // The same bits as the file lists of paths.h give.
  uint32_t a = dir ? uint32_t(faDirectory) : 0u;
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= faHidden;
  if (!dir) {
    if (!(st.st_mode & S_IWUSR)) a |= faReadOnly;
    // The normal bit goes only to a file that is neither hidden nor read-only.
    a = a == 0 ? faArchive | faNormal : a | faArchive;
  }
  data.Attributes = a;
  data.Size = dir ? 0 : static_cast<uint64_t>(st.st_size);
  data.WriteTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

struct CScan {
  const std::string& Mask;
  const CScanVisitor& Visitor;
  std::set<std::pair<dev_t, ino_t>> Visited;

  // dir is the folder to list (absolute), path the caller's name of it with a trailing "/".
  void List(const std::string& dir, const std::string& path, int level) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::pair<std::string, CFindData>> folders, files;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = dir + "/" + name;
      struct stat st;
      // When stat fails on a link whose target is gone, lstat describes the link itself, which is
      // then listed as a file. An entry that both calls fail on is skipped.
      if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
      CFindData data;
      FillFromStat(st, name, data);
      if (S_ISDIR(st.st_mode))
        folders.emplace_back(std::move(full), std::move(data));
      else if (MatchesMask(name, Mask))
        files.emplace_back(std::move(full), std::move(data));
    }
    // Closed before any visitor runs or any sub-folder is entered, so deep trees do not pile up
    // open folder handles.
    closedir(d);
    auto byName = [](const auto& a, const auto& b) {
      int c = CStrings::CompareIC(a.second.Name, b.second.Name);
      // Names that CompareIC finds equal are ordered by plain comparison, which keeps the order
      // fixed.
      return c != 0 ? c < 0 : a.second.Name < b.second.Name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    for (const auto& [full, data] : folders) {
      if (!Visitor(path, data, level)) continue;
      struct stat st;
      // Device and inode identify a folder whatever path leads to it. A folder the visitor
      // declined is not recorded, so it can still be entered by another path.
      if (stat(full.c_str(), &st) != 0 || !Visited.insert({st.st_dev, st.st_ino}).second) continue;
      List(full, path + data.Name + "/", level + 1);
    }
    for (const auto& [full, data] : files) Visitor(path, data, level);
  }
};

}  // namespace

uint64_t UnixTimeToFileTime(int64_t seconds, long nanoseconds) {
  const int64_t epochDifference = 11644473600LL;  // seconds from 1601 to 1970
  // Counts in units of 100 ns: second 0 with 250 ns adds 2 units to 116444736000000000.
  return static_cast<uint64_t>((seconds + epochDifference) * 10000000LL + nanoseconds / 100);
}

bool GetFindData(const std::string& path, CFindData& data) {
  struct stat st;
  if (stat(ExpandFileName(path).c_str(), &st) != 0) return false;
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  size_t slash = name.find_last_of('/');
  // "/a/b/" has lost its last slash by now and gives "b"; the root folder keeps its name "/".
  if (slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
  FillFromStat(st, name, data);
  return true;
}

CStrings& AddFileStamp(CStrings& list, const CFindData& data) {
  CUpdateGuard guard(list);
  list.Add(Hex8(static_cast<uint32_t>(data.Size)));
  list.Add(Hex8(static_cast<uint32_t>(data.Size >> 32)));
  list.Add(Hex8(static_cast<uint32_t>(data.WriteTime)));
  list.Add(Hex8(static_cast<uint32_t>(data.WriteTime >> 32)));
  return list;
}

bool IsFileChanged(const CStrings& list, int index, const CFindData& data) {
  const uint32_t values[4] = {static_cast<uint32_t>(data.Size), static_cast<uint32_t>(data.Size >> 32),
                              static_cast<uint32_t>(data.WriteTime), static_cast<uint32_t>(data.WriteTime >> 32)};
  // Four lines must exist from index on: with 5 lines, index 1 is the last that can match.
  if (index < 0 || index > list.GetCount() - 4) return true;
  for (int i = 0; i < 4; ++i)
    if (ParseHex(list.Get(index + i)) != values[i]) return true;
  return false;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  // Handled before fnmatch, which would demand a dot for "*.*" and so miss a name like "README".
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  return fnmatch(mask.c_str(), name.c_str(), 0) == 0;
}

void ScanFolder(const std::string& folder, const std::string& mask, const CScanVisitor& visitor) {
  CScan scan{mask, visitor, {}};
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  // Relative names are taken against the current folder of relative operations.
  std::string dir = folder.empty() ? GetCurrentDir() : ExpandFileName(folder);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // The start folder counts as visited, so a link back to it is not entered.
  scan.Visited.insert({st.st_dev, st.st_ino});
  scan.List(dir, path, 0);
}

}  // namespace core
