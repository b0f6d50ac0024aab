// Ini-style lists: lines divided into sections headed by "[Name]". A section headed by
// "[$Name]" is an include section: its content is the include file's lines merged with the
// section's own lines. Sections are addressed by position (0 for the first header).
#pragma once

#include <string>

#include "core/paths.h"
#include "core/stringlist.h"

namespace core {

class CIniList : public CStringList {
 public:
  CIniList() = default;
  explicit CIniList(bool assigns) : Assigns(assigns) {}
  CIniList(CBaseDir includeBase, const std::string& includeDir, const std::string& includeExt, bool assigns)
      : IncludeBase(includeBase), IncludeDir(includeDir), IncludeExt(includeExt), Assigns(assigns) {}

  // Folder against which IncludeDir is resolved, folder of include files and the text
  // appended to an include name (".src"); in assignment mode lines are "name = value".
  CBaseDir IncludeBase = CBaseDir::bdNone;
  std::string IncludeDir;
  std::string IncludeExt;
  bool Assigns = false;

  // A header: at least three characters, "[" first and "]" last; nothing is trimmed.
  static bool IsHeader(const std::string& line);

  int GetSectionsCount() const;
  int SectionsCount() const { return GetSectionsCount(); }
  // Name without brackets and without the "$" of an include; empty when absent.
  std::string GetSectionName(int n) const;
  bool IsIncludeSection(int n) const;
  void GetSectionsList(CStrings& list) const;
  // Line of the header of section n and, in last, its last line; -1 and -2 when absent.
  int GetSectionRange(int n, int& last) const;
  // First section whose name equals the name ignoring case; -1 when none or the name is empty.
  int GetSectionIndex(const std::string& name) const;
  // The include file of an include section ("" for an ordinary or absent section).
  std::string GetIncludeFileName(int n) const;

  // The header, then the include file's lines with the section's own lines merged in.
  // Null (and an empty list) when the include file cannot be read.
  CStrings* GetSectionData(int n, CStrings& list) const;
  // The section's own lines, without the header.
  CStrings& CopySectionData(int n, CStrings& list) const;
  // The lines of the section's include file.
  CStrings& GetIncludeData(int n, CStrings& list) const;
  // Replaces the whole section, header included, by the lines of the list.
  void SetSectionData(int n, const CStrings& list);
  // Stores section data produced by GetSectionData and edited back into section n; for an
  // include section only what differs from the include file is kept. The list loses its header.
  void ChangeSection(int n, CStrings& list);
  void AddSection(const std::string& name);
  void AddSection(const std::string& name, const CStrings& list, int first, int last);
  void AddSection(const CStrings& list);
  void AddSectionData(int n, const std::string& line);
  void AddInclude(const std::string& name);
  void ResetSectionsCache() const { FCachePos = -1; }
  void UpSection(int n);
  void DownSection(int n);
  void DelSection(int n);
  // Deletes every line of length 0 (lines of blanks stay).
  void RemoveEmptyLines();

  // Every change of the lines empties the range cache.
  void Put(int index, const std::string& line) override;
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  void Clear() override;

 private:
  bool ReadInclude(int n, CStrings& list) const;
  void ReplaceLines(int first, int last, const CStrings& list);
  void ExchangeBlocks(int earlier, int later);

  mutable int FCachePos = -1;
  mutable int FCacheHeader = -1;
  mutable int FCacheLast = -2;
};

}  // namespace core
