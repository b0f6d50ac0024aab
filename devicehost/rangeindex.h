// The sorted index of watched byte ranges that the link engine keeps per device and per
// direction: for every read or write a plug-in reports as a byte range of its storage, it
// finds the links and handlers that watch any byte of that range.
//
// Keys are ordered by their first address (a key inserted with the same first address as
// existing ones goes before them). Beside the keys the index keeps, for every position, the
// largest last address of the keys up to it; that running maximum never decreases, so a
// lookup halves to the first key that can reach the access and walks forward until the keys
// begin behind it. Every entry that shares at least one byte with the access is visited,
// also when ranges overlap only in part. Lookups never allocate once the index is settled.
//
// Insertions wait in a list of their own and are merged into the sorted keys in one pass at
// the next lookup or access, so that the many links a desktop sets up at once cost
// n log n, not a shift of the whole array per link.
//
// Most accesses a plug-in reports touch nothing watched (a program's stores into its data
// memory while only a port is linked): a bit per 64-byte page of the address space, folded
// into 4096 bits, says whether any key may reach the page, and an access on pages whose
// bits are clear ends before the search.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dev {
struct CResourceData;
}

// Handler of an outside device library: (callback data, extra argument, unit index, units,
// bit, bits); its result is ignored.
using CAccessHandler = int (*)(std::int32_t data, std::int32_t extra, std::int32_t unitIndex, std::int32_t units,
                               std::int32_t bit, std::int32_t bits);

// One watched range: either a link of the link engine or a handler of an outside library.
struct CConnectsData {
  enum : std::uint8_t { KindLink = 0, KindHandler = 1 };
  std::uint8_t Kind = KindHandler;
  void* Object = nullptr;                     // the link, or the watched resource of a handler
  std::uint32_t FirstElement = 0;             // handler: first watched element
  const std::uint8_t* StorageBase = nullptr;  // handler: storage the range was computed from
  std::uint32_t Reserved = 0;
  std::int32_t CallbackData = 0;   // handler: first argument of the callback
  std::int32_t ExtraArgument = 0;  // handler: second argument of the callback
  std::uint32_t IndexBase = 0;     // handler: added to the computed unit index
  std::uint32_t UnitWidth = 0;     // handler: width in bits of the receiver's units
  CAccessHandler Callback = nullptr;
  const void* Library = nullptr;  // handler: the outside library that registered it
  std::int32_t Tag = 0;           // handler: the library's tag (its device)
};

// Both addresses inclusive. Addresses are native (64-bit) storage addresses.
using CRangeAddress = std::uint64_t;
struct CConnectsIndex {
  CRangeAddress First;
  CRangeAddress Last;
};

class CSortedRangeIndex {
 public:
  std::size_t Count() const {
    Settle();
    return Keys.size();
  }
  const CConnectsIndex& Key(std::size_t i) const {
    Settle();
    return Keys[i];
  }
  CConnectsData& Data(std::size_t i) {
    Settle();
    return Entries[i];
  }
  const CConnectsData& Data(std::size_t i) const {
    Settle();
    return Entries[i];
  }
  // The entry inserted last, or null (also after it was removed).
  CConnectsData* Cursor() {
    Settle();
    return CursorPos < Entries.size() ? &Entries[CursorPos] : nullptr;
  }

  // A new entry for the range [first, last] (first <= last); the caller fills it. The
  // reference stays valid until the next insertion or removal, or until anything reads the
  // index (Settle moves the waiting entries into the sorted ones).
  CConnectsData& Insert(CRangeAddress first, CRangeAddress last);

  // False when no entry's range can share an address with [first, last] (a quick test
  // for callers that do more than the lookup before it).
  bool MayMatch(CRangeAddress first, CRangeAddress last) const {
    return !PendingKeys.empty() || MayBeWatched(first, last);
  }

  // Calls f(CConnectsData&) for every entry whose range shares an address with
  // [first, last], in key order. f must not insert or remove entries.
  template <class F>
  void ForEachMatch(CRangeAddress first, CRangeAddress last, F&& f) {
    if (!PendingKeys.empty()) [[unlikely]]
      Settle();
    if (!MayBeWatched(first, last)) [[likely]]
      return;
    const std::size_t n = Keys.size();
    if (n == 0) return;
    // First position whose running maximum reaches the access (a halving without
    // branches on the data, so random accesses cost no mispredictions).
    const CRangeAddress* base = MaxLast.data();
    std::size_t len = n;
    while (len > 1) {
      const std::size_t half = len / 2;
      base = base[half - 1] < first ? base + half : base;
      len -= half;
    }
    std::size_t i = static_cast<std::size_t>(base - MaxLast.data()) + (*base < first ? 1 : 0);
    for (; i < n && Keys[i].First <= last; ++i)
      if (Keys[i].Last >= first) f(Entries[i]);
  }

  // Removes every link entry; handler entries stay. Returns how many were removed.
  std::size_t RemoveLinkEntries();
  // Removes the handler entries of that library and tag. Returns how many were removed.
  std::size_t RemoveHandlerEntries(const void* library, std::int32_t tag, bool anyTag = false);
  void Clear();

  // Merges the waiting insertions into the sorted keys. Every reader does this first; a
  // writer that adds many entries at once calls it before it lets lookups run again.
  void Settle() const {
    if (!PendingKeys.empty()) Merge();
  }

 private:
  static constexpr unsigned kPageShift = 6;
  static constexpr std::size_t kFilterBits = 4096;
  // Whether a key may share an address with [first, last]: false only when none does.
  bool MayBeWatched(CRangeAddress first, CRangeAddress last) const {
    auto bit = [this](CRangeAddress page) { return (Filter[(page / 64) % (kFilterBits / 64)] >> (page % 64) & 1) != 0; };
    const CRangeAddress p = first >> kPageShift, q = last >> kPageShift;
    if (p != q) [[unlikely]]
      return q - p > 1 || bit(p) || bit(q);
    return bit(p);
  }
  void RebuildFilter() const;
  void RebuildMaxFrom(std::size_t from) const;
  void Merge() const;
  template <class P>
  std::size_t RemoveEntries(P remove);

  // The sorted keys change only when the waiting insertions are merged, which every reader
  // does first: hence mutable.
  mutable std::vector<CConnectsIndex> Keys;
  mutable std::vector<CConnectsData> Entries;
  mutable std::vector<CRangeAddress> MaxLast;
  // The pages the keys reach, folded (MayBeWatched).
  mutable std::array<std::uint64_t, kFilterBits / 64> Filter{};
  // Insertions not merged yet, in the order they came.
  mutable std::vector<CConnectsIndex> PendingKeys;
  mutable std::vector<CConnectsData> PendingEntries;
  mutable std::size_t CursorPos = static_cast<std::size_t>(-1);
};

// The index of a notification sink, made with its two sentinel handler entries (all fields
// zero, no callback) under the lowest and the highest address: no plug-in storage lies at
// these addresses.
class CLinksList : public CSortedRangeIndex {
 public:
  CLinksList();
};
