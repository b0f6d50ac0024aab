// Image files of a linked program: the output module names them by memory (a map from
// memory names to file extensions, filled from option lists such as "CODE=hex,DATA=dat"),
// and WriteIntelHex writes one memory's sections as an Intel HEX image.
#pragma once

#include <map>
#include <string>

#include "asm/engine/tolm_string.h"
#include "objfile/esi.h"

namespace Tolm {

// Memory name -> image extension (without its dot). Keys compare with letter case.
class COutputMap {
 public:
  // False when the memory already has an entry (the map is unchanged then).
  bool Add(std::string memory, std::string extension);
  // The extension of a memory, or null.
  const std::string* Find(const char* memory) const;
  bool IsEmpty() const { return map_.empty(); }
  const std::map<std::string, std::string>& Entries() const { return map_; }

 private:
  std::map<std::string, std::string> map_;
};

class COutputOptions {
 public:
  // Items "memory=extension" separated by ","; the first "=" splits an item. Items are added
  // left to right; the list is refused (false) at the first item without "=" or whose memory
  // the map holds already, or when it is empty or ends with ","; earlier items stay.
  static bool Parse(const char* list, COutputMap& map);
};

class COutputModule {
 public:
  explicit COutputModule(const CString& baseName) : base_(baseName) {}

  COutputMap& Map() { return map_; }
  const COutputMap& Map() const { return map_; }
  const CString& BaseName() const { return base_; }

  // The base name with its extension replaced by "." + extension.
  CString ImageName(const std::string& extension) const;
  // Deletes the image file of every map entry, in key order, when it exists as a file.
  void DeleteOldFiles() const;

 private:
  friend void WriteIntelHex(COutputModule& output, const esi::CSegmentGroupInfo& group);
  CString base_;
  COutputMap map_;
};

// Writes the image of the memory described by group when the map names it (nothing
// otherwise): every section with data and a positive size, in segment and section order,
// as data records of at most 16 bytes (whole units), then the end record. Addresses are
// byte addresses cut to 16 bits. The file is written beside its final name and renamed over
// it when complete. A failure throws CStrException "file : " + the system's text.
void WriteIntelHex(COutputModule& output, const esi::CSegmentGroupInfo& group);

}  // namespace Tolm
