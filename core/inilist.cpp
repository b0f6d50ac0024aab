/*
 * Treats a flat list of text lines as numbered sections, each running from a bracketed header to
 * the line before the next one. Section numbers are turned into line ranges by GetSectionRange,
 * and the reading and editing methods build on that range. The last range found is cached, so even
 * const calls write shared state, and edits that move lines reset it. A header starting with "[$"
 * names an include file, whose lines are merged with the section's own on reading.
 */
#include "core/inilist.h"

#include <algorithm>

#include "core/listsupport.h"

namespace core {

// Three characters are the minimum, so "[]" is an ordinary line and callers may read line[1]
// unchecked.
bool CIniList::IsHeader(const std::string& line) {
  return line.size() >= 3 && line.front() == '[' && line.back() == ']';
}

int CIniList::GetSectionsCount() const {
  int count = 0;
  for (const auto& item : FItems)
    if (IsHeader(item.Text)) ++count;
  return count;
}

// Returns the header's line and sets last to the section's final line, which equals the header for
// an empty section. A missing section gives -1 with last = -2, so a loop from header + 1 to last
// does not run.
int CIniList::GetSectionRange(int n, int& last) const {
  const int count = GetCount();
  if (n < 0 || count == 0) {
    last = -2;
    return -1;
  }
  if (FCachePos == n) {
    last = FCacheLast;
    return FCacheHeader;
  }
  int i, skip;
  if (FCachePos >= 0 && FCachePos < n) {
    i = FCacheLast + 1;
    skip = n - FCachePos - 1;
  } else {
    i = 0;
    skip = n;
  }
  for (; i < count; ++i)
    if (IsHeader(FItems[i].Text) && skip-- == 0) break;
  if (i >= count) {
    last = -2;
    return -1;
  }
  int j = i + 1;
  while (j < count && !IsHeader(FItems[j].Text)) ++j;
  FCachePos = n;
  FCacheHeader = i;
  FCacheLast = last = j - 1;
  return i;
}

std::string CIniList::GetSectionName(int n) const {
  int last;
  int header = GetSectionRange(n, last);
  if (header < 0) return std::string();
  const std::string& line = FItems[header].Text;
  // The "$" mark is not part of the name. For "[$]", from is 2 and the length 3 - 1 - 2 = 0,
  // giving an empty name.
  size_t from = line[1] == '$' ? 2 : 1;
  return line.substr(from, line.size() - 1 - from);
}

bool CIniList::IsIncludeSection(int n) const {
  int last;
  int header = GetSectionRange(n, last);
  return header >= 0 && FItems[header].Text[1] == '$';
}

void CIniList::GetSectionsList(CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  for (const auto& item : FItems)
    if (IsHeader(item.Text)) {
      const std::string& line = item.Text;
      size_t from = line[1] == '$' ? 2 : 1;
      list.Add(line.substr(from, line.size() - 1 - from));
    }
}

int CIniList::GetSectionIndex(const std::string& name) const {
  if (name.empty()) return -1;
  const int count = GetCount();
  int n = -1;
  for (int i = 0; i < count; ++i) {
    const std::string& line = FItems[i].Text;
    if (!IsHeader(line)) continue;
    ++n;
    size_t from = line[1] == '$' ? 2 : 1;
    if (SameIC(std::string_view(line).substr(from, line.size() - 1 - from), name)) {
      int j = i + 1;
      while (j < count && !IsHeader(FItems[j].Text)) ++j;
      // The range is known here, so a following GetSectionRange(n) needs no scan.
      FCachePos = n;
      FCacheHeader = i;
      FCacheLast = j - 1;
      return n;
    }
  }
  return -1;
}

std::string CIniList::GetIncludeFileName(int n) const {
  if (!IsIncludeSection(n)) return std::string();
  std::string name = GetSectionName(n);
  std::string file = IncludeDir;
  if (!file.empty() && file.back() != '/' && file.back() != '\\') file += '/';
  return file + name + IncludeExt;
}

// Returns false for a plain section, whose file name is empty, and leaves the list untouched then;
// a failed load also returns false but clears it.
bool CIniList::ReadInclude(int n, CStrings& list) const {
  std::string file = GetIncludeFileName(n);
  if (file.empty()) return false;
  BeginRelativeOperation(IncludeBase);
  std::string full = ExpandFileName(CorrectFilePath(file));
  EndRelativeOperation();
  try {
    list.LoadFromFile(full);
    return true;
  } catch (const std::exception&) {
    list.Clear();
    return false;
  }
}

CStrings& CIniList::CopySectionData(int n, CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  int last;
  int header = GetSectionRange(n, last);
  for (int i = header + 1; header >= 0 && i <= last; ++i) list.Add(FItems[i].Text);
  return list;
}

CStrings& CIniList::GetIncludeData(int n, CStrings& list) const {
  list.Clear();
  ReadInclude(n, list);
  return list;
}

// Returns nullptr only when an include section's file cannot be read; a missing section yields the
// caller's list, emptied. Otherwise the header comes first, followed by the merged lines.
CStrings* CIniList::GetSectionData(int n, CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  int last;
  int header = GetSectionRange(n, last);
  if (header < 0) return &list;
  const std::string headerLine = FItems[header].Text;
  CStringList own;
  CopySectionData(n, own);
  // Merged in a list of our own: lines compare ignoring case whatever the caller's list does.
  CStringList merged;
  if (headerLine[1] == '$' && !ReadInclude(n, merged)) return nullptr;
  // Inserted only after the include was read, so the header stays on top of the file's lines.
  merged.Insert(0, headerLine);
  if (Assigns)
    CompactAssigns(merged, own, false);
  else
    CompactStrings(merged, own, false);
  list.AddStrings(merged);
  return &list;
}

void CIniList::ReplaceLines(int first, int last, const CStrings& list) {
  Changing();
  std::vector<CItem> lines;
  int n = list.GetCount();
  lines.reserve(n);
  // Copied before the erase, so the source may even be this list.
  for (int i = 0; i < n; ++i) lines.push_back({list.Get(i), nullptr});
  FItems.erase(FItems.begin() + first, FItems.begin() + last + 1);
  FItems.insert(FItems.begin() + first, lines.begin(), lines.end());
  ResetSectionsCache();
  Changed();
}

void CIniList::SetSectionData(int n, const CStrings& list) {
  int last;
  int header = GetSectionRange(n, last);
  if (header >= 0) ReplaceLines(header, last, list);
}

// Without a readable, non-empty include the given lines replace the whole section, header
// included. Otherwise the stored header is kept and the caller's list loses its first line, taken
// to be the header.
void CIniList::ChangeSection(int n, CStrings& list) {
  int last;
  int header = GetSectionRange(n, last);
  if (header < 0) return;
  CStringList work;
  if (!ReadInclude(n, work) || work.GetCount() == 0) {
    ReplaceLines(header, last, list);
    return;
  }
  work.Insert(0, FItems[header].Text);
  if (list.GetCount() > 0) list.Delete(0);
  if (Assigns)
    CompactAssigns(work, list, true);
  else
    CompactStrings(work, list, true);
  ReplaceLines(header, last, work);
}

void CIniList::AddSection(const std::string& name) { Add("[" + name + "]"); }

void CIniList::AddSection(const std::string& name, const CStrings& list, int first, int last) {
  CUpdateGuard guard(*this);
  AddSection(name);
  for (int i = std::max(first, 0); i <= last && i < list.GetCount(); ++i) Add(list.Get(i));
}

void CIniList::AddSection(const CStrings& list) { AddStrings(list); }

void CIniList::AddInclude(const std::string& name) { Add("[$" + name + "]"); }

void CIniList::AddSectionData(int n, const std::string& line) {
  int last;
  if (GetSectionRange(n, last) >= 0) Insert(last + 1, line);
}

void CIniList::ExchangeBlocks(int earlier, int later) {
  int lastA, lastB;
  int a = GetSectionRange(earlier, lastA);
  int b = a < 0 ? -1 : GetSectionRange(later, lastB);
  if (a < 0 || b < 0) return;
  Changing();
  std::rotate(FItems.begin() + a, FItems.begin() + b, FItems.begin() + lastB + 1);
  ResetSectionsCache();
  Changed();
}

// For section 0 the earlier number is -1, which has no range, so nothing changes.
void CIniList::UpSection(int n) { ExchangeBlocks(n - 1, n); }

void CIniList::DownSection(int n) { ExchangeBlocks(n, n + 1); }

void CIniList::DelSection(int n) {
  int last;
  int header = GetSectionRange(n, last);
  if (header < 0) return;
  Changing();
  FItems.erase(FItems.begin() + header, FItems.begin() + last + 1);
  ResetSectionsCache();
  Changed();
}

void CIniList::RemoveEmptyLines() {
  auto empty = [](const CItem& i) { return i.Text.empty(); };
  // Leaves before Changing, so a list without empty lines reports no change and keeps its cache.
  if (std::none_of(FItems.begin(), FItems.end(), empty)) return;
  Changing();
  FItems.erase(std::remove_if(FItems.begin(), FItems.end(), empty), FItems.end());
  ResetSectionsCache();
  Changed();
}

// This and the overrides below drop the cache because any changed line may add, remove or shift a
// header.
void CIniList::Put(int index, const std::string& line) {
  ResetSectionsCache();
  CStringList::Put(index, line);
}

void CIniList::Insert(int index, const std::string& line) {
  ResetSectionsCache();
  CStringList::Insert(index, line);
}

void CIniList::Delete(int index) {
  ResetSectionsCache();
  CStringList::Delete(index);
}

void CIniList::Exchange(int index1, int index2) {
  ResetSectionsCache();
  CStringList::Exchange(index1, index2);
}

void CIniList::Clear() {
  ResetSectionsCache();
  CStringList::Clear();
}

}  // namespace core
