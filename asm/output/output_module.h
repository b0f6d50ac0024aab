// The output module names the image files of a linked program by memory; the Intel HEX
// writer writes one memory's contents as an Intel HEX image. Shared by the linker and the
// Seqtor post-link step.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "objfile/esi.h"

namespace Tolm {

// Memory name -> extension, keys compared with case.
using COutputMap = std::map<std::string, std::string>;

class COutputModule {
 public:
  explicit COutputModule(std::string baseName = "") : base_(std::move(baseName)) {}
  const std::string& BaseName() const { return base_; }
  void SetBaseName(std::string name) { base_ = std::move(name); }
  COutputMap& Map() { return map_; }
  const COutputMap& Map() const { return map_; }
  // The image file of a memory: the base name with its extension replaced by "." + the
  // mapped extension; "" when the memory has no entry.
  std::string ImageName(const std::string& memory) const;
  // Deletes the image file of every entry that exists and is a file.
  void DeleteOldFiles() const;

 private:
  std::string base_;
  COutputMap map_;
};

// Parses "memory=extension,..." into the map, left to right. False at the first item
// without "=" or with a memory the map already holds (earlier items stay), and for an empty
// list or an empty last item.
struct COutputOptions {
  static bool Parse(const char* text, COutputMap& map);
};

// Writes the image of one memory (a segment-group record with its segments and sections)
// when the output module maps its name: records of at most 16 bytes, type 04 records for byte
// addresses above 64 KB, the end record. Failure: CException "file : system text".
// Returns false when the memory has no entry.
bool WriteIntelHex(COutputModule& module, const esi::CSegmentGroupInfo& group);

}  // namespace Tolm
