/*
 * Keeps named line lists and one flat text of them in step, converting in either direction.
 * Section operations and edits of a section's lines only mark the flat form stale; the next flat
 * read, flat edit or start of an update rebuilds it. Flat edits go the other way: they raise a
 * flag, and at the end of an update the text is parsed and replaces the sections.
 */
#include "core/sectionslist.h"

#include <charconv>

namespace core {

namespace {

// A flat-text number: decimal digits with an optional minus sign, nothing else.
bool ParseFlatNumber(const std::string& text, long long& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole text must be consumed, so "12 " and "+5" fail, as does a number too large for long
  // long; "-1" passes and is left to the callers' range checks.
  return ec == std::errc() && ptr == last && !text.empty();
}

}  // namespace

CSectionsList::~CSectionsList() { ReleaseSections(); }

CStrings* CSectionsList::CreateData() { return new CStringList; }

// Without own, or with null data, the section gets a new list from CreateData, empty when there is
// nothing to copy. An owned list must come from new, since unique_ptr deletes it.
std::unique_ptr<CStrings> CSectionsList::TakeData(CStrings* data, bool own) {
  std::unique_ptr<CStrings> result;
  if (own && data)
    result.reset(data);
  else {
    result.reset(CreateData());
    if (data) result->Assign(*data);
  }
  Watch(*result);
  return result;
}

void CSectionsList::Watch(CStrings& data) {
  // Lines changed through GetSectionData reach the flat form too.
  data.OnChange = [this, previous = std::move(data.OnChange)](CStrings& list) {
    FStale = true;
    if (previous) previous(list);
  };
}

void CSectionsList::CheckSection(int index) const {
  if (index < 0 || index >= SectionsCount())
    throw EStringListError("Section index out of bounds (" + std::to_string(index) + ")");
}

void CSectionsList::AddSection(const std::string& name, CStrings* data, bool own) {
  InsSection(SectionsCount(), name, data, own);
}

void CSectionsList::InsSection(int index, const std::string& name, CStrings* data, bool own) {
  // An index equal to the count appends. The check runs before TakeData, so after this throw the
  // caller still owns data.
  if (index < 0 || index > SectionsCount())
    throw EStringListError("Section index out of bounds (" + std::to_string(index) + ")");
  CSection section{name, TakeData(data, own)};
  FSections.insert(FSections.begin() + index, std::move(section));
  FStale = true;
}

void CSectionsList::ChgSection(int index, const std::string& name, CStrings* data, bool own) {
  CheckSection(index);
  CSection& section = FSections[index];
  section.Name = name;
  if (own && data) {
    section.Data.reset(data);
    // A replaced list needs its own handler; the branches below reuse the old list, which is
    // already watched.
    Watch(*data);
  } else if (data)
    section.Data->Assign(*data);
  else
    section.Data->Clear();
  FStale = true;
}

void CSectionsList::DelSection(int index) {
  CheckSection(index);
  FSections.erase(FSections.begin() + index);
  FStale = true;
}

const std::string& CSectionsList::GetSectionName(int index) const {
  CheckSection(index);
  return FSections[index].Name;
}

// The pointer stays valid while other sections are inserted, but not after this section is
// deleted, given an owned list or replaced by a flat text.
CStrings* CSectionsList::GetSectionData(int index) const {
  CheckSection(index);
  return FSections[index].Data.get();
}

int CSectionsList::GetSectionIndex(const std::string& name) const {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i].Name == name) return static_cast<int>(i);
  return -1;
}

int CSectionsList::GetSectionIndexIC(const std::string& name) const {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (SameIC(FSections[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void CSectionsList::ReleaseSections() { FSections.clear(); }

void CSectionsList::Clear() {
  if (FSections.empty()) return;
  ReleaseSections();
  CStringList::Clear();
  FStale = false;
  FFlatChanged = true;
}

void CSectionsList::CreateList() {
  FInSync = false;
  // Cleared before the rebuild, so that a Get or GetCount reached during it does not start
  // another.
  FStale = false;
  // The rebuild is a lazy view of the sections, not a change: no notification.
  ClearItems();
  size_t total = 1 + 3 * FSections.size();
  for (const auto& s : FSections) total += s.Data->GetCount();
  FItems.reserve(total);
  FItems.push_back({std::to_string(FSections.size()), nullptr});
  for (const auto& s : FSections) {
    FItems.push_back({s.Name, nullptr});
    FItems.push_back({std::string(), nullptr});
    FItems.push_back({std::string(), nullptr});
  }
  for (size_t k = 0; k < FSections.size(); ++k) {
    // The header lines are filled in as the data is appended. Section A with two lines and an
    // empty B give 2, A, 7, 8, B, 9, 8 and then the two lines: an empty section has its last index
    // one below its first.
    FItems[2 + 3 * k].Text = std::to_string(FItems.size());
    CStrings& data = *FSections[k].Data;
    int n = data.GetCount();
    for (int i = 0; i < n; ++i) FItems.push_back({data.Get(i), nullptr});
    FItems[3 + 3 * k].Text = std::to_string(static_cast<long long>(FItems.size()) - 1);
  }
  // No sections means an empty flat text, not a single "0" line.
  if (FSections.empty()) ClearItems();
  FFlatChanged = false;
  FInSync = true;
}

void CSectionsList::CreateListIfNeed() {
  if (FStale) CreateList();
}

std::string CSectionsList::Get(int index) const {
  const_cast<CSectionsList*>(this)->CreateListIfNeed();
  return CStringList::Get(index);
}

int CSectionsList::GetCount() const {
  const_cast<CSectionsList*>(this)->CreateListIfNeed();
  return CStringList::GetCount();
}

void CSectionsList::Put(int index, const std::string& line) {
  // The rebuild must come first: index refers to the rebuilt lines, and CreateList clears
  // FFlatChanged.
  CreateListIfNeed();
  FFlatChanged = true;
  CStringList::Put(index, line);
}

void CSectionsList::Insert(int index, const std::string& line) {
  CreateListIfNeed();
  FFlatChanged = true;
  CStringList::Insert(index, line);
}

void CSectionsList::Delete(int index) {
  CreateListIfNeed();
  FFlatChanged = true;
  CStringList::Delete(index);
}

void CSectionsList::Exchange(int index1, int index2) {
  CreateListIfNeed();
  FFlatChanged = true;
  CStringList::Exchange(index1, index2);
}

void CSectionsList::SetUpdateState(bool updating) {
  if (updating) {
    CreateListIfNeed();
    return;
  }
  // Only a flat text written during the update replaces the sections; sections changed
  // through the section operations inside an update are kept.
  if (FInSync && FFlatChanged) {
    FFlatChanged = false;
    // The old sections go before parsing, so a text that ReadSections rejects leaves none.
    ReleaseSections();
    FStale = false;
    if (CStringList::GetCount() > 0) ReadSections();
  }
  Changed();
}

void CSectionsList::ReadSections() {
  // Line numbers in errors count from 1, as in the file the flat text came from.
  const long long lines = static_cast<long long>(FItems.size());
  long long count;
  if (!ParseFlatNumber(FItems[0].Text, count) || count < 0)
    throw EStringListLineError(1, "'" + FItems[0].Text + "' is not a valid section count");
  // Nine lines allow at most (9 - 1) / 3 = 2 sections. This guarantees that every header line read
  // below exists, and dividing avoids overflow from a huge count.
  if (count > (lines - 1) / 3) throw EStringListLineError(1, "section count " + FItems[0].Text + " exceeds the text");
  const long long dataStart = 1 + 3 * count;
  std::vector<CSection> sections;
  sections.reserve(static_cast<size_t>(count));
  for (long long k = 0; k < count; ++k) {
    long long first, last;
    int firstLine = static_cast<int>(3 + 3 * k), lastLine = firstLine + 1;
    if (!ParseFlatNumber(FItems[firstLine - 1].Text, first))
      throw EStringListLineError(firstLine, "'" + FItems[firstLine - 1].Text + "' is not a valid line index");
    if (!ParseFlatNumber(FItems[lastLine - 1].Text, last))
      throw EStringListLineError(lastLine, "'" + FItems[lastLine - 1].Text + "' is not a valid line index");
    // An index equal to the line count is accepted, because an empty section at the end starts
    // there.
    if (first < dataStart || first > lines)
      throw EStringListLineError(firstLine, "line index " + FItems[firstLine - 1].Text + " is out of bounds");
    if (last < first - 1 || last >= lines)
      throw EStringListLineError(lastLine, "line index " + FItems[lastLine - 1].Text + " is out of bounds");
    CSection section{FItems[1 + 3 * k].Text, std::unique_ptr<CStrings>(CreateData())};
    {
      CUpdateGuard guard(*section.Data);
      for (long long i = first; i <= last; ++i) section.Data->Add(FItems[i].Text);
    }
    // Watched only once filled, so that loading the lines does not mark the flat text stale.
    Watch(*section.Data);
    sections.push_back(std::move(section));
  }
  FSections = std::move(sections);
}

}  // namespace core
