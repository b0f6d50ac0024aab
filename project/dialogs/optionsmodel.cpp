/*
 * Holds the editing logic of the dialogs without widgets. An edited description passes from key
 * lines into a CTranslatorText and back before it enters the section list, so what is stored has
 * the form TranslatorToStrings writes. Assign and LoadFrom replace the raw lines and then reset
 * the section cache, since sections are counted and read by index afterwards. The free functions
 * at the end turn descriptions, caret positions and address ranges into the shapes the widgets
 * need.
 */
#include "project/dialogs/optionsmodel.h"

#include "core/filescan.h"
#include "core/paths.h"
#include "core/stringlist.h"

using core::CBaseDir;
using core::CFindData;
using core::CIniList;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::faDirectory;
using core::GetAbsolutePath;
using core::ScanFolder;

CTranslatorListModel::CTranslatorListModel() : FList(CBaseDir::bdExePath, "", ".src", true) {}

void CTranslatorListModel::Assign(const CTextList& lines, const std::string& includeDir) {
  FList.IncludeDir = includeDir;
  FList.Clear();
  FList.AddStrings(lines);
  FList.ResetSectionsCache();
}

CTextList CTranslatorListModel::Names() const {
  CTextList names;
  for (int n = 0; n < FList.GetSectionsCount(); ++n) names.push_back(FList.GetSectionName(n));
  return names;
}

// Both lists are cleared before the range check, so an index of -1 (nothing selected) gives two
// empty lists, not the caller's old content.
void CTranslatorListModel::SectionData(int n, CStringList& merged, CStringList& defaults) const {
  merged.Clear();
  defaults.Clear();
  if (n < 0 || n >= FList.GetSectionsCount()) return;
  FList.GetSectionData(n, merged);
  if (merged.Count() > 0 && CIniList::IsHeader(merged[0])) merged.Delete(0);
  if (FList.IsIncludeSection(n)) FList.GetIncludeData(n, defaults);
}

void CTranslatorListModel::AddDescription(const std::string& name, const CStrings& description) {
  CStringList lines;
  lines.Add("[" + name + "]");
  CTranslatorText t;
  StringsToTranslator(description, t);
  CStringList keys;
  TranslatorToStrings(keys, t);
  lines.AddStrings(keys);
  FList.AddSection(lines);
}

void CTranslatorListModel::AddInclude(const std::string& name) { FList.AddInclude(name); }

void CTranslatorListModel::Change(int n, const std::string& name, const CStrings& description) {
  if (n < 0 || n >= FList.GetSectionsCount()) return;
  CTranslatorText t;
  StringsToTranslator(description, t);
  CStringList keys;
  TranslatorToStrings(keys, t);
  CStringList lines;
  // The name argument counts only for a full description; an include section is written back under
  // its own name.
  lines.Add(FList.IsIncludeSection(n) ? "[$" + FList.GetSectionName(n) + "]" : "[" + name + "]");
  lines.AddStrings(keys);
  FList.ChangeSection(n, lines);
}

bool CTranslatorListModel::SaveTo(const std::string& file) const {
  try {
    FList.SaveToFile(file);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CTranslatorListModel::LoadFrom(const std::string& file) {
  CStringList lines;
  try {
    // The file is read into a separate list first, so a failed load leaves the present sections
    // untouched.
    lines.LoadFromFile(file);
  } catch (const std::exception&) {
    return false;
  }
  FList.Assign(lines);
  FList.ResetSectionsCache();
  return true;
}

CTextList CTranslatorListModel::PlatformDescriptions() const {
  CTextList names;
  const std::string folder = GetAbsolutePath(CBaseDir::bdExePath, FList.IncludeDir);
  ScanFolder(folder, "*.src", [&](const std::string&, const CFindData& entry, int level) {
    // Only the last extension is cut: "a.b.src" is offered as "a.b".
    if (!(entry.Attributes & faDirectory) && level == 0) names.push_back(entry.Name.substr(0, entry.Name.rfind('.')));
    return false;  // the folder itself, not below
  });
  return names;
}

CTextList TranslatorLines(const CTranslatorText& t) {
  CStringList lines;
  TranslatorToStrings(lines, t);
  return lines.ToVector();
}

CTranslatorText TranslatorFromLines(const CTextList& lines) {
  CStringList l;
  l.AddStrings(lines);
  CTranslatorText t;
  StringsToTranslator(l, t);
  return t;
}

// Caret and length are clamped to the text. With "abcdef", caret 2, length 3 and "X" the text
// becomes "abXf" and the caret 3.
void InsertAtCaret(std::string& text, int& caret, int selectionLength, const std::string& insert) {
  const size_t at = std::min(size_t(std::max(caret, 0)), text.size());
  const size_t len = std::min(size_t(std::max(selectionLength, 0)), text.size() - at);
  text.replace(at, len, insert);
  caret = int(at + insert.size());
}

int CaretLine(const CTextList& lines, int caret) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (caret <= int(lines[i].size())) return int(i);
    if (i + 1 == lines.size()) break;  // past the last line
    caret -= int(lines[i].size()) + 2;
    if (caret < 0) return int(i);  // inside the line break
  }
  return -1;
}

// "100 : 1FF" fills both columns; a single "100" is shown as its own start and end, and
// RowsToRanges folds it back.
std::vector<CRangeRow> RangesToRows(const CTextList& ranges) {
  std::vector<CRangeRow> rows;
  for (const std::string& r : ranges) {
    const size_t p = r.find(" : ");
    if (p == std::string::npos)
      rows.push_back({r, r});
    else
      rows.push_back({r.substr(0, p), r.substr(p + 3)});
  }
  return rows;
}

CTextList RowsToRanges(const std::vector<CRangeRow>& rows) {
  CTextList ranges;
  for (const CRangeRow& r : rows)
    ranges.push_back(r.End.empty() || r.End == r.Start ? r.Start : r.Start + " : " + r.End);
  return ranges;
}
