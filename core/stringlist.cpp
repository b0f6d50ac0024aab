/*
 * Implements line lists in two layers: CStrings builds text, file, search and exchange operations
 * on a few virtual line calls, and CStringList stores the lines in a vector and overrides many of
 * them with direct versions. Loading runs from LoadFromFile or SetText through LoadLines to
 * AddText, which clears the list and passes each line to Add. Changes are bracketed by Changing
 * and Changed, which stay silent while FUpdateCount is above zero; CUpdateGuard holds that count
 * up, so a compound operation notifies once.
 */
#include "core/stringlist.h"

#include <algorithm>
#include <cstring>

#include "core/paths.h"
#include "platform/runfiles.h"

namespace core {

namespace {

// Folds to upper case, which also decides the order: '_' (95) sorts after every letter, since
// those become 65 to 90.
inline unsigned char FoldChar(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

}  // namespace

// ---- CStrings ----

int CStrings::CompareIC(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldChar(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldChar(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When the common part is equal the shorter text comes first: "ab" before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool CStrings::SameIC(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareIC(a, b) == 0; }

int CStrings::CompareStrings(std::string_view a, std::string_view b) const {
  if (FCaseSensitive) {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  return CompareIC(a, b);
}

void CStrings::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Generic replacement made of Delete and Insert. The object is fetched first because Delete drops
// it with the line, and the guard merges the steps into one notification.
void CStrings::Put(int index, const std::string& line) {
  CUpdateGuard guard(*this);
  void* object = GetObject(index);
  Delete(index);
  Insert(index, line);
  PutObject(index, object);
}

// By default a list keeps no objects: reading gives null and storing does nothing.
void* CStrings::GetObject(int) const { return nullptr; }
void CStrings::PutObject(int, void*) {}

int CStrings::Add(const std::string& line) {
  int index = GetCount();
  Insert(index, line);
  return index;
}

int CStrings::AddObject(const std::string& line, void* object) {
  int index = Add(line);
  // An overriding Add may return a negative index; the object is then not stored.
  if (index >= 0) PutObject(index, object);
  return index;
}

void CStrings::Exchange(int index1, int index2) {
  CUpdateGuard guard(*this);
  // The first line and its object are copied before Put overwrites them.
  std::string a = Get(index1);
  void* oa = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, a);
  PutObject(index2, oa);
}

void CStrings::Move(int from, int to) {
  if (from == to) return;
  CUpdateGuard guard(*this);
  std::string line = Get(from);
  void* object = GetObject(from);
  // The target index counts after the removal: moving 0 to 2 in A, B, C leaves B, C and then
  // inserts A at 2, giving B, C, A.
  Delete(from);
  Insert(to, line);
  PutObject(to, object);
}

void CStrings::Assign(const CStrings& source) {
  // Without this test, assigning a list to itself would clear the source before it is copied.
  if (&source == this) return;
  CUpdateGuard guard(*this);
  Clear();
  AddStrings(source);
}

void CStrings::AddStrings(const CStrings& source) {
  CUpdateGuard guard(*this);
  // The count is taken once, so a list added to itself stops after its original number of lines
  // instead of growing without end.
  int n = source.GetCount();
  for (int i = 0; i < n; ++i) AddObject(source.Get(i), source.GetObject(i));
}

void CStrings::AddStrings(const std::vector<std::string>& lines) {
  CUpdateGuard guard(*this);
  for (const auto& line : lines) Add(line);
}

std::vector<std::string> CStrings::ToVector() const {
  std::vector<std::string> result;
  int n = GetCount();
  result.reserve(n);
  for (int i = 0; i < n; ++i) result.push_back(Get(i));
  return result;
}

bool CStrings::Equals(const CStrings& other) const {
  int n = GetCount();
  if (n != other.GetCount()) return false;
  for (int i = 0; i < n; ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

int CStrings::IndexOf(const std::string& line) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Get(i), line) == 0) return i;
  return -1;
}

int CStrings::IndexOfObject(const void* object) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

std::string CStrings::GetText(std::string_view lineEnd) const {
  std::string text;
  int n = GetCount();
  for (int i = 0; i < n; ++i) {
    text += Get(i);
    text += lineEnd;
  }
  return text;
}

void CStrings::LoadLines(std::string_view text, const std::string& where) {
  try {
    // The guard must live inside the try block: its destructor ends the update, and an
    // EStringListLineError raised there is caught below and given the name of the source. Errors
    // from AddText already carry the name and pass through unchanged.
    CUpdateGuard guard(*this);
    AddText(text, where);
  } catch (const EStringListLineError& e) {
    // Raised when the end of the update turned the lines into the list's own data.
    throw EStringListError(where + ":" + std::to_string(e.Line) + ": " + e.what());
  }
}

void CStrings::AddText(std::string_view text, const std::string& where) {
  // The old lines go first, so a line that fails later does not bring them back.
  Clear();
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The next start is fixed before end steps back over a CR. In "a\r\nb" the LF is at 2, so next
    // is 3 while end becomes 1, giving "a" and then "b".
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos)
      end = text.size();
    else if (end > pos && text[end - 1] == '\r')
      --end;
    ++lineNo;
    try {
      Add(std::string(text.substr(pos, end - pos)));
    } catch (const std::exception& e) {
      throw EStringListError(where + ":" + std::to_string(lineNo) + ": " + e.what());
    }
    pos = next;
  }
}

// Errors from a plain text have no file to name, so they read like "line:3: ...".
void CStrings::SetText(std::string_view text) { LoadLines(text, "line"); }

void CStrings::LoadFromFile(const std::string& fileName) {
  std::string data;
  if (!ReadRegularFile(ExpandFileName(fileName), data))
    throw EStringListError("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  LoadLines(data, fileName);
}

void CStrings::SaveToFile(const std::string& fileName) const {
  if (!WriteReplacingFile(ExpandFileName(fileName), GetText("\r\n")))
    throw EStringListError("Cannot write file \"" + fileName + "\": " + std::strerror(errno));
}

void CStrings::BeginUpdate() {
  // The hook runs before the count rises, because Changing raises its event only at zero.
  // EndUpdate mirrors this by lowering the count first.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void CStrings::EndUpdate() {
  // An end without a matching begin is ignored, so the count cannot go negative.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void CStrings::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void CStrings::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(*this);
}

void CStrings::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(*this);
}

// ---- CStringList ----

CStringList::CStringList(std::initializer_list<std::string> lines) {
  FItems.reserve(lines.size());
  for (const auto& line : lines) FItems.push_back({line, nullptr});
}

std::string CStringList::Get(int index) const {
  CheckIndex(index, static_cast<int>(FItems.size()));
  return FItems[index].Text;
}

int CStringList::GetCount() const { return static_cast<int>(FItems.size()); }

void CStringList::Put(int index, const std::string& line) {
  // The index is checked before Changing, so a bad one raises without any notification.
  CheckIndex(index, GetCount());
  Changing();
  FItems[index].Text = line;
  Changed();
}

void* CStringList::GetObject(int index) const {
  CheckIndex(index, GetCount());
  return FItems[index].Object;
}

void CStringList::PutObject(int index, void* object) {
  CheckIndex(index, GetCount());
  Changing();
  FItems[index].Object = object;
  Changed();
}

int CStringList::Add(const std::string& line) {
  int index = GetCount();
  // Find sets index to the first line not less than the new one, so a duplicate goes in front of
  // its equals. An unsorted list appends.
  if (FSorted) Find(line, index);
  Insert(index, line);
  return index;
}

void CStringList::Insert(int index, const std::string& line) {
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  FItems.insert(FItems.begin() + index, CItem{line, nullptr});
  Changed();
}

void CStringList::Delete(int index) {
  CheckIndex(index, GetCount());
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void CStringList::Clear() {
  // Clearing an empty list raises no notification.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void CStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, GetCount());
  CheckIndex(index2, GetCount());
  Changing();
  std::swap(FItems[index1], FItems[index2]);
  Changed();
}

int CStringList::IndexOf(const std::string& line) const {
  if (FSorted) {
    int index;
    return Find(line, index) ? index : -1;
  }
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(FItems[i].Text, line) == 0) return i;
  return -1;
}

void CStringList::Sort() {
  CustomSort([](const CStringList& list, int a, int b) {
    return list.CompareStrings(list.FItems[a].Text, list.FItems[b].Text);
  });
}

void CStringList::CustomSort(const std::function<int(const CStringList&, int, int)>& compare) {
  if (FItems.size() < 2) return;
  Changing();
  // Sort a permutation so the comparison sees the lines at their original indexes.
  std::vector<int> order(FItems.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so lines that compare equal keep their relative order. The callback must give a
  // consistent ordering and leave the list unchanged.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<CItem> sorted;
  sorted.reserve(FItems.size());
  // Each entry of order is the old index of the line for that place: C, A, B sorts to 1, 2, 0.
  // Lines are moved out only now, since the comparison still had to read them in place.
  for (int i : order) sorted.push_back(std::move(FItems[i]));
  FItems.swap(sorted);
  Changed();
}

void CStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  // Sorting precedes the flag because Find's halving needs ordered lines. Switching the flag off
  // leaves the lines as they are.
  if (value) Sort();
  FSorted = value;
}

bool CStringList::Find(const std::string& line, int& index) const {
  int lo = 0, hi = GetCount() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(FItems[mid].Text, line);
    if (c < 0)
      lo = mid + 1;
    else {
      // A match does not end the search; it continues to the left, so index ends on the first of
      // several equals. For B in A, B, B, C, mid 1 matches, mid 0 is less, and lo stops at 1. A
      // line greater than all others gives the count, which Insert accepts.
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

}  // namespace core
