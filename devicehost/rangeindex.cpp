#include "devicehost/rangeindex.h"

CConnectsData& CSortedRangeIndex::Insert(CRangeAddress first, CRangeAddress last) {
  if (last < first) std::swap(first, last);
  // Before every key with the same or a later first address.
  const auto at = std::lower_bound(Keys.begin(), Keys.end(), first,
                                   [](const CConnectsIndex& k, CRangeAddress f) { return k.First < f; });
  const std::size_t pos = static_cast<std::size_t>(at - Keys.begin());
  Keys.insert(at, CConnectsIndex{first, last});
  Entries.insert(Entries.begin() + static_cast<std::ptrdiff_t>(pos), CConnectsData{});
  // The running maximum grows to the new last address up to the first key that already
  // reaches beyond it; the keys behind that one keep theirs.
  const CRangeAddress before = pos == 0 ? 0 : MaxLast[pos - 1];
  MaxLast.insert(MaxLast.begin() + static_cast<std::ptrdiff_t>(pos), std::max(before, last));
  for (std::size_t i = pos + 1; i < MaxLast.size() && MaxLast[i] < last; ++i) MaxLast[i] = last;
  CursorPos = pos;
  return Entries[pos];
}

void CSortedRangeIndex::RebuildMaxFrom(std::size_t from) {
  CRangeAddress m = from == 0 ? 0 : MaxLast[from - 1];
  for (std::size_t i = from; i < Keys.size(); ++i) {
    m = std::max(m, Keys[i].Last);
    MaxLast[i] = m;
  }
}

template <class P>
std::size_t CSortedRangeIndex::RemoveEntries(P remove) {
  std::size_t kept = 0;
  std::size_t newCursor = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    if (remove(Entries[i])) continue;
    if (i == CursorPos) newCursor = kept;
    Keys[kept] = Keys[i];
    Entries[kept] = Entries[i];
    ++kept;
  }
  const std::size_t removed = Keys.size() - kept;
  Keys.resize(kept);
  Entries.resize(kept);
  MaxLast.resize(kept);
  if (removed) RebuildMaxFrom(0);
  CursorPos = newCursor;
  return removed;
}

std::size_t CSortedRangeIndex::RemoveLinkEntries() {
  return RemoveEntries([](const CConnectsData& d) { return d.Kind == CConnectsData::KindLink; });
}

std::size_t CSortedRangeIndex::RemoveHandlerEntries(const void* library, std::int32_t tag, bool anyTag) {
  return RemoveEntries([&](const CConnectsData& d) {
    return d.Kind == CConnectsData::KindHandler && d.Callback && d.Library == library && (anyTag || d.Tag == tag);
  });
}

void CSortedRangeIndex::Clear() {
  Keys.clear();
  Entries.clear();
  MaxLast.clear();
  CursorPos = static_cast<std::size_t>(-1);
}

CLinksList::CLinksList() {
  Insert(0, 0);
  Insert(~CRangeAddress(0), ~CRangeAddress(0));
}
