/*
 * Queues new ranges and folds them into the sorted arrays only when the index is next read or
 * pruned. Keys, Entries and MaxLast run in parallel, so a step that moves a key moves its entry to
 * the same position, and the running maximum and page filter are then rebuilt from the keys.
 * Removal settles the queue first, which lets it work on the sorted arrays alone.
 */
#include "devicehost/rangeindex.h"

CConnectsData& CSortedRangeIndex::Insert(CRangeAddress first, CRangeAddress last) {
  if (last < first) std::swap(first, last);
  PendingKeys.push_back(CConnectsIndex{first, last});
  PendingEntries.emplace_back();
  return PendingEntries.back();
}

void CSortedRangeIndex::Merge() const {
  // The waiting keys by first address; among equal ones the later insertion goes first,
  // and every waiting key goes before the settled keys of the same first address.
  const std::size_t k = PendingKeys.size();
  std::vector<std::size_t> order(k);
  for (std::size_t i = 0; i < k; ++i) order[i] = k - 1 - i;
  // The order starts newest first and the sort is stable, so equal addresses stay that way: first
  // addresses 10, 5, 10 give 2, 1, 0 and then 1, 2, 0.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return PendingKeys[a].First < PendingKeys[b].First; });
  const std::size_t n = Keys.size();
  std::vector<CConnectsIndex> keys;
  std::vector<CConnectsData> entries;
  keys.reserve(n + k);
  entries.reserve(n + k);
  std::size_t cursor = static_cast<std::size_t>(-1);
  std::size_t s = 0;
  for (const std::size_t p : order) {
    // The strict comparison holds back settled keys with an equal first address until the waiting
    // one is in.
    for (; s < n && Keys[s].First < PendingKeys[p].First; ++s) {
      keys.push_back(Keys[s]);
      entries.push_back(Entries[s]);
    }
    if (p == k - 1) cursor = keys.size();  // the newest insertion becomes the cursor
    keys.push_back(PendingKeys[p]);
    entries.push_back(PendingEntries[p]);
  }
  for (; s < n; ++s) {
    keys.push_back(Keys[s]);
    entries.push_back(Entries[s]);
  }
  CursorPos = cursor;
  Keys = std::move(keys);
  Entries = std::move(entries);
  MaxLast.resize(Keys.size());
  RebuildMaxFrom(0);
  PendingKeys.clear();
  PendingEntries.clear();
}

// Needs MaxLast already sized to Keys and correct below from; the filter is redone in full
// whatever from is.
void CSortedRangeIndex::RebuildMaxFrom(std::size_t from) const {
  CRangeAddress m = from == 0 ? 0 : MaxLast[from - 1];
  for (std::size_t i = from; i < Keys.size(); ++i) {
    m = std::max(m, Keys[i].Last);
    MaxLast[i] = m;
  }
  RebuildFilter();
}

void CSortedRangeIndex::RebuildFilter() const {
  Filter.fill(0);
  for (const CConnectsIndex& k : Keys) {
    const CRangeAddress first = k.First >> kPageShift, last = k.Last >> kPageShift;
    if (last - first >= kFilterBits - 1) {  // every folded page
      Filter.fill(~std::uint64_t(0));
      return;
    }
    for (CRangeAddress p = first;; ++p) {
      // Page 65 (address 0x1040) sets bit 1 of word 1, and so does page 4161; MayBeWatched must
      // fold the same way.
      Filter[(p / 64) % Filter.size()] |= std::uint64_t(1) << (p % 64);
      if (p == last) break;
    }
  }
}

template <class P>
std::size_t CSortedRangeIndex::RemoveEntries(P remove) {
  Settle();
  std::size_t kept = 0;
  std::size_t newCursor = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    if (remove(Entries[i])) continue;
    // A removed cursor entry does not get here, so the cursor then ends as no position.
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

// The Callback test spares the sentinels of CLinksList, which would otherwise match a null library
// with tag 0.
std::size_t CSortedRangeIndex::RemoveHandlerEntries(const void* library, std::int32_t tag, bool anyTag) {
  return RemoveEntries([&](const CConnectsData& d) {
    return d.Kind == CConnectsData::KindHandler && d.Callback && d.Library == library && (anyTag || d.Tag == tag);
  });
}

void CSortedRangeIndex::Clear() {
  PendingKeys.clear();
  PendingEntries.clear();
  Keys.clear();
  Entries.clear();
  MaxLast.clear();
  Filter.fill(0);
  CursorPos = static_cast<std::size_t>(-1);
}

CLinksList::CLinksList() {
  Insert(0, 0);
  Insert(~CRangeAddress(0), ~CRangeAddress(0));
}
