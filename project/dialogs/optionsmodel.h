// The models behind the project dialogs: the project options' own copy of the translator
// list with its editing operations, the fields of one translator description, the
// command-line picker's insertion and the HEX export's range rows. No windows here.
#pragma once

#include <string>
#include <vector>

#include "core/inilist.h"
#include "core/stringsupport.h"
#include "project/services.h"
#include "project/translators.h"

// The translator list of the project options dialog.
class CTranslatorListModel {
 public:
  CTranslatorListModel();
  void Assign(const core::CTextList& lines, const std::string& includeDir);
  core::CTextList Lines() const { return FList.ToVector(); }
  core::CIniList& List() { return FList; }

  core::CTextList Names() const;
  bool IsInclude(int n) const { return FList.IsIncludeSection(n); }
  // The merged description of section n (included lines with the own lines merged in),
  // without the header; the included file's lines for an include section (else empty).
  void SectionData(int n, core::CStringList& merged, core::CStringList& defaults) const;
  // A full description "[name]" and its twelve key lines, appended.
  void AddDescription(const std::string& name, const core::CStrings& description);
  // "[$name]", an include of a platform description.
  void AddInclude(const std::string& name);
  // Replaces section n after an edit: an include section keeps its header and only the key
  // lines that differ from its file; a full one becomes "[name]" and the twelve lines.
  void Change(int n, const std::string& name, const core::CStrings& description);
  void Delete(int n) { FList.DelSection(n); }
  void DeleteAll() { FList.Clear(); }
  void Up(int n) { FList.UpSection(n); }
  void Down(int n) { FList.DownSection(n); }
  bool SaveTo(const std::string& file) const;
  bool LoadFrom(const std::string& file);
  // The platform descriptions that can be included: the ".src" files of the include
  // folder (against the program folder), by name without extension.
  core::CTextList PlatformDescriptions() const;

 private:
  core::CIniList FList;
};

// The twelve key lines of a description.
core::CTextList TranslatorLines(const CTranslatorText& t);
CTranslatorText TranslatorFromLines(const core::CTextList& lines);

// The command-line picker: inserting replaces the selection; the caret ends after the
// inserted text.
void InsertAtCaret(std::string& text, int& caret, int selectionLength, const std::string& insert);
// The line that holds the caret of a memo whose lines are joined by two-character breaks;
// -1 when there is none (an empty memo, or the caret after its last line).
int CaretLine(const core::CTextList& lines, int caret);

// HEX export ranges: "start : end", or a single address.
struct CRangeRow {
  std::string Start, End;
  bool operator==(const CRangeRow&) const = default;
};
std::vector<CRangeRow> RangesToRows(const core::CTextList& ranges);
core::CTextList RowsToRanges(const std::vector<CRangeRow>& rows);
