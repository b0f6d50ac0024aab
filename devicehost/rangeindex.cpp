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

std::size_t CSortedRangeIndex::RemoveLinkEntries() {
  return RemoveWhere([](const CConnectsData& d) { return d.Kind == CConnectsData::KindLink; });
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
