// The writer of the ESI container: sections gather caller-owned native records, the save
// follows their pointers and writes the 32-bit file layout, plain or packed.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "objfile/esi_fileparts.h"
#include "objfile/esi_layout.h"
#include "objfile/kelp_binding.h"
#include "platform/runfiles.h"

namespace esi::detail {
namespace {

// Little-endian, the file's order: one store on a host of that order.
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
    return;
  }
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uintptr_t LoadPtr(const std::uint8_t* p) {
  std::uintptr_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::int32_t LoadI32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

const Layout& DefaultLayout() {
  static const Layout l = [] {
    Layout x;
    BuildLayout(1, {}, {}, x);
    return x;
  }();
  return l;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n);

}  // namespace

// Where an image goes while it is built, in order from its first byte: a buffer that holds
// it whole (a packed file is compressed in one piece) or a file, through a window that is
// written out whenever it fills, so a plain save needs no memory of the image's size.
class ImageOut {
 public:
  explicit ImageOut(std::uint8_t* whole) : buf_(whole) {}
  explicit ImageOut(int fd) : fd_(fd), window_(kWindow), buf_(window_.data()), cap_(kWindow) {}

  // Room for the next n bytes, which the caller fills completely.
  std::uint8_t* Take(std::size_t n) {
    if (fd_ >= 0 && fill_ + n > cap_) {
      Flush();
      if (n > cap_) {
        window_.resize(n);
        buf_ = window_.data();
        cap_ = n;
      }
    }
    std::uint8_t* p = buf_ + fill_;
    fill_ += n;
    return p;
  }
  void Put(const void* p, std::size_t n) {
    const auto* from = static_cast<const std::uint8_t*>(p);
    while (fd_ >= 0 && n > cap_) {  // larger than the window: in window-sized pieces
      std::memcpy(Take(cap_), from, cap_);
      from += cap_;
      n -= cap_;
    }
    std::memcpy(Take(n), from, n);
  }
  // Writes what is left; false when any write failed.
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{64} << 10;

 public:
  static constexpr std::size_t kRun = kWindow / 4;

 private:
  void Flush() {
    if (fd_ < 0) return;
    if (ok_ && fill_) ok_ = WriteAll(fd_, buf_, fill_);
    fill_ = 0;
  }
  int fd_ = -1;
  std::vector<std::uint8_t> window_;
  std::uint8_t* buf_;
  std::size_t cap_ = SIZE_MAX;
  std::size_t fill_ = 0;
  bool ok_ = true;
};

struct Block {
  std::uintptr_t start;
  std::int32_t count;
  std::int64_t firstRecord;  // record number of its first record in the section's data
  bool dead = false;         // replaced by a larger block that holds it
};

class SectionSave final : public IESISectionImpl {
 public:
  SectionSave(FileImpl* file, int index, std::pmr::memory_resource* mem)
      : file_(file), index_(index), layout_(DefaultLayout()), byStart_(mem) {
    std::fill(std::begin(recent_), std::end(recent_), kNoBlock);
  }

  void SetName(const char* name) override { name_ = name ? name : ""; }
  void SetLayout(int recordSize, int p, const int* offsets, const int* countSpecs, const int* targetTypes) override {
    std::vector<PointerDesc> d;
    if (p > 0 && (!offsets || !countSpecs || !targetTypes)) p = -1;
    for (int i = 0; i < p; ++i) d.push_back({targetTypes[i], offsets[i], countSpecs[i]});
    layoutOk_ = p >= 0 && recordSize >= 1 && BuildLayout(recordSize, d, {}, layout_);
    if (!layoutOk_) {
      layout_ = DefaultLayout();
      layout_.pointers = d;
    }
  }
  void SetPredefined(const Layout& l) {
    layout_ = l;
    layoutOk_ = true;
  }
  int Add(const void* records, int count) override { return AddBlock(records, count, false); }
  int AddString(const char* s) override { return AddText(s, false); }
  // merge: a new range that holds whole stored blocks replaces them (used while
  // gathering, where the order of the pointers decides which array comes first).
  int AddBlock(const void* records, int count, bool merge);
  int AddText(const char* s, bool merge);
  void Renumber() {
    std::int64_t n = 0;
    for (Block& b : blocks_) {
      if (b.dead) continue;
      b.firstRecord = n;
      n += b.count;
    }
  }
  const char* GetName() override { return name_.c_str(); }
  const void* GetData() override { return nullptr; }
  int GetDataSize() override { return 0; }
  int GetCount() override { return 0; }
  int GetElementSize() override { return 0; }

  bool IsWriter() const override { return true; }
  std::int64_t FileBytes() const override {
    return 16 + 12 * static_cast<std::int64_t>(layout_.pointers.size()) + static_cast<std::int64_t>(name_.size()) + 1 +
           layout_.fileSize * records_;
  }

  // The block that holds n records from addr, or null.
  const Block* Find(std::uintptr_t addr, std::uint64_t n) { return Find(addr, n, hint_); }
  // hint: the caller's own guess, for callers that look up several streams of pointers.
  const Block* Find(std::uintptr_t addr, std::uint64_t n, std::size_t& hint) {
    const std::size_t count = blocks_.size();
    const std::uint64_t ns = layout_.nativeSize;
    auto holds = [&](const Block& b) {
      return !b.dead && addr >= b.start && (addr - b.start) + n * ns <= static_cast<std::uint64_t>(b.count) * ns;
    };
    // Records are mostly visited in the order their blocks were added: the block of the
    // last pointer or the one after it, checked without a call.
    if (hint < count && holds(blocks_[hint])) return &blocks_[hint];
    if (hint + 1 < count && holds(blocks_[hint + 1])) return &blocks_[++hint];
    // Records pointed at again and again (the registers a program uses) are found through a
    // small table of recent finds that stays in the cache.
    const std::uint32_t recent = recent_[(addr >> 3) % kRecent];
    if (recent < count && holds(blocks_[recent])) {
      hint = recent;
      return &blocks_[hint];
    }
    if (addr >= topEnd_) return nullptr;  // records about to be added above the others
    return Search(addr, n, hint);
  }
  __attribute__((noinline)) const Block* Search(std::uintptr_t addr, std::uint64_t n, std::size_t& hint) {
    if (blocks_.empty()) return nullptr;
    const Block* b = SearchIndex(addr, n, hint);
    if (b) recent_[(addr >> 3) % kRecent] = static_cast<std::uint32_t>(hint);
    return b;
  }
  const Block* SearchIndex(std::uintptr_t addr, std::uint64_t n, std::size_t& hint) {
    const std::uint64_t ns = layout_.nativeSize;
    auto holds = [&](const Block& b) {
      return !b.dead && addr >= b.start && (addr - b.start) + n * ns <= static_cast<std::uint64_t>(b.count) * ns;
    };
    if (addr >= TopEnd()) return nullptr;
    // Most other pointers lead to the first record of a block (records added one by one).
    // Live blocks do not overlap, so the block starting at addr is the only candidate.
    const std::uint32_t exact = StartIndex(addr);
    if (exact != kNoBlock && !blocks_[exact].dead) {
      if (!holds(blocks_[exact])) return nullptr;
      hint = exact;
      return &blocks_[hint];
    }
    // A pointer into a block, not to its start: often the same block as the last such one
    // (an array of records between records added one by one).
    if (inner_ < blocks_.size() && holds(blocks_[inner_])) {
      hint = inner_;
      return &blocks_[hint];
    }
    std::uint32_t at;
    if (!mapped_) {
      // Blocks added in address order: the list itself is the index.
      auto it = std::upper_bound(blocks_.begin(), blocks_.end(), addr,
                                 [](std::uintptr_t x, const Block& b) { return x < b.start; });
      if (it == blocks_.begin()) return nullptr;
      at = static_cast<std::uint32_t>(std::prev(it) - blocks_.begin());
    } else {
      auto it = After(addr);
      if (it == byStart_.begin()) return nullptr;
      at = std::prev(it)->second;
    }
    if (!holds(blocks_[at])) return nullptr;
    hint = at;
    inner_ = at;
    return &blocks_[hint];
  }

  // End of the block with the highest start; 0 without blocks.
  std::uintptr_t TopEnd() const { return topEnd_; }

  // byStart_.upper_bound(addr), first tried right after the last block added below the top.
  std::pmr::map<std::uintptr_t, std::uint32_t>::iterator After(std::uintptr_t addr) {
    if (lastBelow_ != byStart_.end() && lastBelow_->first <= addr) {
      const auto next = std::next(lastBelow_);
      if (next == byStart_.end() || next->first > addr) return next;
    }
    return byStart_.upper_bound(addr);
  }

  // From the first block added below the top on, the blocks are indexed by start.
  void MapBlocks() {
    if (mapped_) return;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      byStart_.emplace_hint(byStart_.end(), blocks_[i].start, static_cast<std::uint32_t>(i));
    mapped_ = true;
  }

  // Block starts by address (open addressing, linear probing): the block that starts at an
  // address, or kNoBlock. A start taken over by a merged block names the new one; entries of
  // blocks that died with another start stay and are passed over by their dead flag.
  static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
  struct StartSlot {
    std::uintptr_t start;
    std::uint32_t block;
  };
  static std::size_t StartHash(std::uintptr_t a) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::uint32_t StartIndex(std::uintptr_t a) const {
    if (starts_.empty()) return kNoBlock;
    const std::size_t mask = starts_.size() - 1;
    for (std::size_t i = StartHash(a) & mask;; i = (i + 1) & mask) {
      const StartSlot& e = starts_[i];
      if (e.block == kNoBlock) return kNoBlock;
      if (e.start == a) return e.block;
    }
  }
  void IndexStart(std::uintptr_t a, std::uint32_t block) {
    if ((startCount_ + 1) * 2 > starts_.size()) {
      std::vector<StartSlot> old(starts_.empty() ? 64 : starts_.size() * 2, StartSlot{0, kNoBlock});
      old.swap(starts_);
      startCount_ = 0;
      for (const StartSlot& e : old)
        if (e.block != kNoBlock) IndexStart(e.start, e.block);
    }
    const std::size_t mask = starts_.size() - 1;
    for (std::size_t i = StartHash(a) & mask;; i = (i + 1) & mask) {
      StartSlot& e = starts_[i];
      if (e.block == kNoBlock) {
        e = {a, block};
        ++startCount_;
        return;
      }
      if (e.start == a) {
        e.block = block;
        return;
      }
    }
  }

  FileImpl* file_;
  int index_;
  Layout layout_;
  bool layoutOk_ = true;
  std::string name_;
  std::vector<Block> blocks_;
  // Only used once a block was added below the top one (mapped_); until then blocks_
  // is sorted by start, without dead blocks, and serves as its own index.
  std::pmr::map<std::uintptr_t, std::uint32_t> byStart_;
  // The entry of the last block added below the top: blocks found by following pointers
  // mostly come in address order, so the next one's place is right after it.
  std::pmr::map<std::uintptr_t, std::uint32_t>::iterator lastBelow_ = byStart_.end();
  bool mapped_ = false;
  std::int64_t records_ = 0;
  // The end of the block with the highest start: blocks do not overlap (a block that would
  // holds them replaces them), so the highest end of any block added.
  std::uintptr_t topEnd_ = 0;
  std::size_t followed_ = 0;
  std::size_t hint_ = 0;
  std::vector<StartSlot> starts_;
  std::size_t startCount_ = 0;
  std::size_t inner_ = SIZE_MAX;  // the block of the last pointer found inside one
  static constexpr std::size_t kRecent = 64;
  std::uint32_t recent_[kRecent];  // by address: the block last found there
};

SectionSave* FileImpl::Writer(int index) {
  IESISectionImpl* s = Section(index);
  return s && s->IsWriter() ? static_cast<SectionSave*>(s) : nullptr;
}

int SectionSave::AddBlock(const void* records, int count, bool merge) {
  if (count == 0) return 1;
  if (file_->Logging()) file_->Log("\t\tsection %s data = %p count = %d\n", file_->GetTypeName(index_), records, count);
  if (count < 0 || !records || !layoutOk_) return file_->Refuse();
  const std::uint64_t ns = layout_.nativeSize;
  const auto a = reinterpret_cast<std::uintptr_t>(records);
  const std::uint64_t bytes = ns * static_cast<std::uint64_t>(count);
  if (a + bytes < a) return 0;
  const std::uintptr_t end = a + bytes;

  if (blocks_.empty() || a >= TopEnd()) {
    // Above every stored block: the usual case when records are added in address order.
    if ((records_ + count) * layout_.fileSize > INT_MAX) return file_->Refuse();
    // Right after the newest block (the parts of one array, line by line): that block
    // grows, so a file of many small adjacent arrays keeps few blocks.
    if (!blocks_.empty()) {
      Block& last = blocks_.back();
      const std::uintptr_t lastEnd = last.start + ns * static_cast<std::uint64_t>(last.count);
      // A block whose pointers were followed already (or are being followed) stays as it
      // is: the new records must be followed too, as a block of their own.
      if (!last.dead && lastEnd == a && last.firstRecord + last.count == records_ && blocks_.size() - 1 >= followed_ &&
          static_cast<std::int64_t>(last.count) + count <= INT_MAX) {
        last.count += count;
        topEnd_ = std::max(topEnd_, end);
        records_ += count;
        file_->MarkPending(index_);
        return 1;
      }
    }
    const auto idx = static_cast<std::uint32_t>(blocks_.size());
    blocks_.push_back({a, count, records_});
    IndexStart(a, idx);
    if (mapped_) byStart_.emplace_hint(byStart_.end(), a, idx);
    topEnd_ = std::max(topEnd_, end);
    records_ += count;
    file_->MarkPending(index_);
    return 1;
  }
  MapBlocks();
  auto it1 = After(a);
  auto it2 = it1 == byStart_.end() || it1->first > end - 1 ? it1 : byStart_.upper_bound(end - 1);
  auto lo = it1;  // the first stored block the new range would hold
  if (it1 != byStart_.begin()) {
    const Block& b1 = blocks_[std::prev(it1)->second];
    const std::uintptr_t b1end = b1.start + ns * static_cast<std::uint64_t>(b1.count);
    if (it1 == it2 && b1end >= end) return 2;
    if (b1end > a) {
      if (!merge || b1.start != a) return file_->Refuse();  // partial overlap
      lo = std::prev(it1);
    }
  }
  std::int64_t covered = 0;
  if (lo != it2) {
    // Other blocks lie inside the new range.
    if (!merge) return file_->Refuse();
    const Block& last = blocks_[std::prev(it2)->second];
    if (last.start + ns * static_cast<std::uint64_t>(last.count) > end) return file_->Refuse();
    for (auto it = lo; it != it2; ++it) covered += blocks_[it->second].count;
  }
  // The section's data must stay addressable by 32-bit offsets.
  if ((records_ - covered + count) * layout_.fileSize > INT_MAX) return file_->Refuse();
  if (covered) {
    for (auto it = lo; it != it2; ++it) blocks_[it->second].dead = true;
    byStart_.erase(lo, it2);
    records_ -= covered;
  }
  const auto idx = static_cast<std::uint32_t>(blocks_.size());
  blocks_.push_back({a, count, records_});
  IndexStart(a, idx);
  if (covered) Renumber();
  // Its place is right before it2 (the blocks it holds are gone).
  lastBelow_ = byStart_.emplace_hint(it2, a, idx);
  topEnd_ = std::max(topEnd_, end);
  records_ += count;
  file_->MarkPending(index_);
  return 1;
}

int SectionSave::AddText(const char* s, bool merge) {
  if (!s) return AddBlock(nullptr, 0, merge);
  // A string is only safe to copy into a section of 1-byte records.
  if (layout_.fileSize != 1 || layout_.nativeSize != 1) return file_->Refuse();
  const std::size_t n = std::strlen(s) + 1;
  if (n > INT_MAX) return 0;
  return AddBlock(s, static_cast<int>(n), merge);
}

void FileImpl::Init(int n) {
  Clear();
  if (n < 0) n = 0;
  hasHeader_ = true;
  AddSections(predefined_ ? n + kPredefinedCount : n);
  if (predefined_) {
    for (int k = 1; k <= kPredefinedCount; ++k) Writer(-k)->SetPredefined(PredefinedLayout(k));
    schema_ = true;
  }
}

int FileImpl::AddSections(int n) {
  const int first = static_cast<int>(sections_.size());
  if (n > 0) schema_ = false;  // negative indexes now count from the new end
  for (int i = 0; i < n; ++i) {
    sections_.push_back(std::make_unique<SectionSave>(this, first + i, &mem_));
    pending_.push_back(0);
  }
  return first;
}

bool FileImpl::Gather(bool addAll) {
  while (pendingCount_ > 0) {
    int pos = 0;
    while (!pending_[pos]) ++pos;
    pending_[pos] = 0;
    --pendingCount_;
    SectionSave* s = Writer(pos);
    if (!s) continue;
    Log("checking section %s [%lld]\n", GetTypeName(pos), static_cast<long long>(s->records_));
    const std::size_t first = s->followed_, end = s->blocks_.size();
    s->followed_ = end;  // blocks added from here on are followed in a later round
    const std::uint64_t ns = s->layout_.nativeSize;
    for (std::size_t i = 0; i < s->layout_.pointers.size(); ++i) {
      const PointerDesc& d = s->layout_.pointers[i];
      SectionSave* t = Writer(d.target);
      if (!t) return Fail("section %s points into section %d, which does not exist", GetTypeName(pos), d.target);
      Log("\treferences to %s\n", GetTypeName(t->index_));
      const std::uint32_t fieldAt = s->layout_.pointerNative[i];
      const std::uint32_t countAt = s->layout_.countNative[i];
      // Arrays that follow each other above the target's top (the value lists of one line
      // after another) are added as one range: added one by one, each would only grow the
      // block of the one before, so the blocks come out the same. Not while logging, whose
      // trace names every array.
      const bool coalesce = !log_ && d.countSpec != kCountString;
      PendingRun run;
      // The block that held the last array, while the target is not changed: the arrays of
      // one field mostly lie in the same block (every line's scope, the lines' value lists).
      const std::uint64_t tns = t->layout_.nativeSize;
      std::uintptr_t heldLo = 1, heldHi = 0;
      for (std::size_t b = first; b < end; ++b) {
        const Block blk = s->blocks_[b];  // the list may grow while we follow it
        for (std::int32_t r = 0; r < blk.count; ++r) {
          const auto* rec = reinterpret_cast<const std::uint8_t*>(blk.start + r * ns);
          const std::uintptr_t h = LoadPtr(rec + fieldAt);
          if (!h) continue;
          int result;
          if (d.countSpec == kCountString) {
            // Skipped only when the stored block holds the whole text with its end.
            if (!addAll && t->Find(h, 1) && t->layout_.nativeSize == 1 &&
                t->Find(h, std::strlen(reinterpret_cast<const char*>(h)) + 1))
              continue;
            result = t->AddText(reinterpret_cast<const char*>(h), true);
          } else {
            const std::int32_t n = d.countSpec == kCountOne ? 1 : LoadI32(rec + countAt);
            if (n == 0) continue;
            if (n < 0) return Fail("record of %s has the count %d", GetTypeName(pos), n);
            if (run.count != 0 && h == run.end) {  // the next array of the run
              heldHi = 0;
              // Joined here without a call when it neither wraps nor overflows the count
              // (what Coalesce does first).
              const std::uint64_t bytes = static_cast<std::uint64_t>(n) * tns;
              if (h + bytes > h && run.count + n <= INT_MAX) {
                run.end = h + bytes;
                run.count += n;
                continue;
              }
              const int taken = Coalesce(run, t, h, n, addAll);
              if (taken < 0) return false;
              if (taken) continue;
            }
            // Skip only when the whole array is held already; a partly held one must
            // not be written with records that are not the caller's.
            if (!addAll) {
              if (h >= heldLo && h <= heldHi && static_cast<std::uint64_t>(n) * tns <= heldHi - h) continue;
              if (const Block* held = t->Find(h, static_cast<std::uint64_t>(n))) {
                heldLo = held->start;
                heldHi = held->start + static_cast<std::uint64_t>(held->count) * tns;
                continue;
              }
            }
            heldHi = 0;  // the target changes from here on
            if (coalesce) {
              const int taken = Coalesce(run, t, h, n, addAll);
              if (taken < 0) return false;
              if (taken) continue;
            }
            result = t->AddBlock(reinterpret_cast<const void*>(h), n, true);
          }
          if (result == 0)
            return Fail("cannot store the records at %p in %s (partial overlap or wrong layout)",
                        reinterpret_cast<void*>(h), GetTypeName(t->index_));
        }
      }
      if (!FlushRun(run, t)) return false;
    }
  }
  return true;
}

bool FileImpl::FlushRun(PendingRun& run, SectionSave* t) {
  if (run.count == 0) return true;
  const int r = t->AddBlock(reinterpret_cast<const void*>(run.start), static_cast<int>(run.count), true);
  run.count = 0;
  if (r != 0) return true;
  return Fail("cannot store the records at %p in %s (partial overlap or wrong layout)",
              reinterpret_cast<void*>(run.start), GetTypeName(t->index_));
}

int FileImpl::Coalesce(PendingRun& run, SectionSave* t, std::uintptr_t h, std::int32_t n, bool addAll) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(n) * t->layout_.nativeSize;
  if (h + bytes <= h) return FlushRun(run, t) ? 0 : -1;  // wraps around: refused as usual
  if (run.count != 0) {
    if (h == run.end && run.count + n <= INT_MAX) {
      run.end = h + bytes;
      run.count += n;
      return 1;
    }
    if (!addAll && h >= run.start && h + bytes <= run.end) return 1;  // held by the run
    if (!FlushRun(run, t)) return -1;
    if (!addAll && t->Find(h, static_cast<std::uint64_t>(n))) return 1;
  }
  if (!t->blocks_.empty() && h < t->TopEnd()) return 0;
  run.start = h;
  run.end = h + bytes;
  run.count = n;
  return 1;
}

// Each step of the record type carries what its field needs: the loop over the records
// looks nothing up but the target block.
struct BuildStep {
  FieldMap::Kind kind;
  std::uint32_t fileOffset, nativeOffset, width;
  SectionSave* target;      // pointer fields: the section pointed into
  std::int32_t countSpec;   // its count: >= 0 in the record, else one record or a string
  std::uint32_t countAt;    // native offset of the count
  std::size_t hint;         // the block of the field's last pointer
  std::uint64_t tns, tfs;   // the target's native and file record sizes
  RecordDivider perRecord;  // by tns
  // The block of the last pointer: its bytes and the file offset of its first record.
  std::uintptr_t lo = 1, hi = 0;
  std::uint64_t base = 0;
};

enum PointerResult { kPointerStored, kPointerInMiddle, kPointerNotStored };

// The file offset of the pointer field f of the native record rec (0xFFFFFFFF for null and
// for an array of no records that is not stored).
inline PointerResult StorePointer(BuildStep& f, const std::uint8_t* rec, std::uint32_t& out) {
  out = 0xFFFFFFFFu;
  const std::uintptr_t h = LoadPtr(rec + f.nativeOffset);
  if (!h) return kPointerStored;
  std::uint64_t n = 1;
  if (f.countSpec >= 0) {
    const std::int32_t c = LoadI32(rec + f.countAt);
    n = c < 0 ? 1 : static_cast<std::uint64_t>(c);
  }
  // The block of the field's last pointer is tried first from the step itself (the blocks
  // no longer change): the same block Find would try first.
  if (!(h >= f.lo && h <= f.hi && n * f.tns <= f.hi - h)) {
    const Block* tb = f.target->Find(h, n, f.hint);
    // An array of no records is stored as null.
    if (!tb) return n != 0 ? kPointerNotStored : kPointerStored;
    f.lo = tb->start;
    f.hi = tb->start + static_cast<std::uint64_t>(tb->count) * f.tns;
    f.base = static_cast<std::uint64_t>(tb->firstRecord) * f.tfs;
  }
  const std::uint64_t dist = h - f.lo;
  std::uint64_t off = f.base;
  if (f.tns == f.tfs) {
    off += dist;
  } else if (dist == 0) {
    // The first record of the block: no division.
  } else if (const std::uint64_t k =
                 dist < (std::uint64_t{1} << 31) ? f.perRecord.Divide(static_cast<std::uint32_t>(dist)) : dist / f.tns;
             k * f.tns == dist) {
    off += k * f.tfs;
  } else {
    return kPointerInMiddle;
  }
  out = static_cast<std::uint32_t>(off);
  return kPointerStored;
}

bool FileImpl::Build(ImageOut& out) {
  std::vector<BuildStep> steps;
  const std::int64_t total = ImageSize();
  std::uint8_t* head = out.Take(32);
  for (int i = 0; i < kHeaderSize; ++i) head[i] = header_[i];
  Put32(head, kMagic);
  Put32(head + 4, static_cast<std::uint32_t>(total));
  head[8] = 0;
  Put32(head + 28, static_cast<std::uint32_t>(sections_.size()));

  for (std::size_t si = 0; si < sections_.size(); ++si) {
    auto* s = static_cast<SectionSave*>(sections_[si].get());
    const Layout& L = s->layout_;
    if (!s->layoutOk_) return Fail("section %s has an unusable layout", GetTypeName(static_cast<int>(si)));
    Log("saving data for section %s\n", GetTypeName(static_cast<int>(si)));
    std::uint8_t* desc = out.Take(16);
    Put32(desc, static_cast<std::uint32_t>(s->index_));
    Put32(desc + 4, static_cast<std::uint32_t>(L.fileSize));
    Put32(desc + 8, static_cast<std::uint32_t>(s->records_));
    Put32(desc + 12, static_cast<std::uint32_t>(L.pointers.size()));
    for (const PointerDesc& d : L.pointers) {
      std::uint8_t* pd = out.Take(12);
      Put32(pd, static_cast<std::uint32_t>(d.target));
      Put32(pd + 4, static_cast<std::uint32_t>(d.offset));
      Put32(pd + 8, static_cast<std::uint32_t>(d.countSpec));
    }
    out.Put(s->name_.c_str(), s->name_.size() + 1);

    for (const PointerDesc& d : L.pointers)
      if (!Writer(d.target))
        return Fail("section %s points into section %d, which does not exist", GetTypeName(static_cast<int>(si)),
                    d.target);
    steps.clear();
    for (const FieldMap& f : L.fields) {
      BuildStep step{f.kind, f.fileOffset, f.nativeOffset, f.width, nullptr, 0, 0, 0, 0, 0, RecordDivider()};
      if (f.kind == FieldMap::kPointer) {
        const PointerDesc& d = L.pointers[f.pointer];
        step.target = Writer(d.target);
        step.countSpec = d.countSpec;
        step.countAt = L.countNative[f.pointer];
        step.tns = step.target->layout_.nativeSize;
        step.tfs = static_cast<std::uint64_t>(step.target->layout_.fileSize);
        step.perRecord = RecordDivider(static_cast<std::uint32_t>(step.tns));
      }
      steps.push_back(step);
    }
    const std::uint64_t ns = L.nativeSize;
    // Records without pointers or widened words (bytes, characters) are copied block by block.
    const bool plain = IsPlain(L);
    std::size_t blockNo = 0;
    for (const Block& blk : s->blocks_) {
      if (blk.dead) continue;
      if (log_)
        Log("\t\t%zu : copy from %p   structs:%d\tbytes:%lld\n", blockNo++, reinterpret_cast<void*>(blk.start),
            blk.count, static_cast<long long>(blk.count) * L.fileSize);
      if (plain) {
        out.Put(reinterpret_cast<const void*>(blk.start), static_cast<std::size_t>(blk.count) * ns);
        continue;
      }
      // The output is taken for runs of records that fit a quarter of its window. A run is
      // converted field by field (each field's loop knows its kind, width and count); a run
      // with a bad pointer is converted again record by record, so the failure reported is
      // the first in that order.
      const auto fs = static_cast<std::size_t>(L.fileSize);
      const std::int64_t perRun = std::max<std::int64_t>(1, static_cast<std::int64_t>(ImageOut::kRun / fs));
      for (std::int32_t r0 = 0; r0 < blk.count;) {
        const auto m = static_cast<std::int32_t>(std::min<std::int64_t>(perRun, blk.count - r0));
        std::uint8_t* const d0 = out.Take(static_cast<std::size_t>(m) * fs);
        const auto* const s0 = reinterpret_cast<const std::uint8_t*>(blk.start + static_cast<std::uint64_t>(r0) * ns);
        r0 += m;
        // A few records (values added one by one) go record by record: setting up a loop per
        // field would cost more than it saves.
        bool good = m >= 4;
        for (BuildStep& f : steps) {
          if (!good) break;
          std::uint8_t* df = d0 + f.fileOffset;
          const std::uint8_t* sf = s0 + f.nativeOffset;
          switch (f.kind) {
            case FieldMap::kCopy:
              switch (f.width) {
                case 4:
                  for (std::int32_t r = 0; r < m; ++r, df += fs, sf += ns) std::memcpy(df, sf, 4);
                  break;
                case 8:
                  for (std::int32_t r = 0; r < m; ++r, df += fs, sf += ns) std::memcpy(df, sf, 8);
                  break;
                case 12:
                  for (std::int32_t r = 0; r < m; ++r, df += fs, sf += ns) std::memcpy(df, sf, 12);
                  break;
                default:
                  for (std::int32_t r = 0; r < m; ++r, df += fs, sf += ns) std::memcpy(df, sf, f.width);
                  break;
              }
              break;
            case FieldMap::kWide:
              for (std::int32_t r = 0; r < m; ++r, df += fs, sf += ns)
                Put32(df, static_cast<std::uint32_t>(LoadPtr(sf)));
              break;
            case FieldMap::kPointer: {
              const std::uint8_t* rec = s0;
              for (std::int32_t r = 0; r < m; ++r, df += fs, rec += ns) {
                std::uint32_t o;
                good &= StorePointer(f, rec, o) == kPointerStored;
                Put32(df, o);
              }
              break;
            }
          }
        }
        if (good) continue;
        std::uint8_t* dst = d0;
        for (std::int32_t r = 0; r < m; ++r, dst += fs) {
          const auto* src = s0 + static_cast<std::uint64_t>(r) * ns;
          for (BuildStep& f : steps) {
            switch (f.kind) {
              case FieldMap::kCopy: CopyRun(dst + f.fileOffset, src + f.nativeOffset, f.width); break;
              case FieldMap::kWide:
                Put32(dst + f.fileOffset, static_cast<std::uint32_t>(LoadPtr(src + f.nativeOffset)));
                break;
              case FieldMap::kPointer: {
                std::uint32_t o;
                const PointerResult result = StorePointer(f, src, o);
                if (result == kPointerInMiddle)
                  return Fail("a pointer of %s points into the middle of a %s record",
                              GetTypeName(static_cast<int>(si)), GetTypeName(f.target->index_));
                if (result == kPointerNotStored)
                  return Fail("a pointer of %s leads to records not stored in %s", GetTypeName(static_cast<int>(si)),
                              GetTypeName(f.target->index_));
                Put32(dst + f.fileOffset, o);
                break;
              }
            }
          }
        }
      }
    }
  }
  if (log_)
    for (std::size_t si = 0; si < sections_.size(); ++si) LogOffsets(static_cast<int>(si));
  return true;
}

// The trace of the pointer conversion, for diagnosis only.
void FileImpl::LogOffsets(int position) {
  auto* s = static_cast<SectionSave*>(sections_[position].get());
  const Layout& L = s->layout_;
  Log("calculating offsets for section %s\n", GetTypeName(position));
  for (std::size_t i = 0; i < L.pointers.size(); ++i) {
    SectionSave* t = Writer(L.pointers[i].target);
    Log("\tto %s\n\t\tDataCount= %lld\n", GetTypeName(t->index_), static_cast<long long>(s->records_));
    std::int64_t k = 0;
    for (const Block& blk : s->blocks_) {
      if (blk.dead) continue;
      for (std::int32_t r = 0; r < blk.count; ++r, ++k) {
        const auto* rec = reinterpret_cast<const std::uint8_t*>(blk.start + r * L.nativeSize);
        const std::uintptr_t h = LoadPtr(rec + L.pointerNative[i]);
        Log("\t\tk= %lld\n", static_cast<long long>(k));
        if (!h) continue;
        Log("\t\t\tcur= %p\n", reinterpret_cast<void*>(h));
        if (const Block* tb = t->Find(h, 0))
          Log("\t\t\tdata_block->DataCount= %d\n\t\t\tdata_block->Offset= %lld\n"
              "\t\t\tdata_block->Data= %p\n",
              tb->count, static_cast<long long>(tb->firstRecord * t->layout_.fileSize),
              reinterpret_cast<void*>(tb->start));
      }
    }
  }
}

namespace {

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

template <class Write>
bool FileImpl::WriteFile(const char* name, Write&& write) {
  // Written beside the target and renamed over it: a failed save leaves the old file. A
  // link standing at the target is replaced, never written through: it may lead anywhere.
  // An existing file keeps its permissions. Like every build output it is not forced to
  // the disk: the next build makes it again.
  CReplacingFile out(false);
  if (!out.Open(name)) return Fail("cannot create a file beside %s: %s", name, std::strerror(errno));
  const std::string temp = out.TempName();
  if (!write(out.Descriptor(), temp)) return false;
  if (!out.Commit()) return Fail("cannot replace %s: %s", name, std::strerror(errno));
  return true;
}

bool FileImpl::SaveToFile(const char* file, bool addAll, bool packed) {
  Log("SaveToFile(%s, %d)\n", file ? file : "", addAll ? 1 : 0);
  bool ok = file && *file;
  if (ok && refused_) ok = Fail("records were refused by Add (partial overlap)");
  if (ok) ok = Gather(addAll);
  for (const auto& sec : sections_)
    if (ok && !sec->IsWriter()) ok = Fail("a loaded file is saved through Duplicate");
  const std::int64_t total = ok ? ImageSize() : 0;
  if (total > INT_MAX) ok = Fail("the image would exceed 2 GB");
  if (ok && !packed) {
    // Built straight into the file.
    ok = WriteFile(file, [&](int fd, const std::string& temp) {
      ImageOut out(fd);
      if (!Build(out)) return false;
      if (!out.Finish()) return Fail("cannot write %s: %s", temp.c_str(), std::strerror(errno));
      return true;
    });
  } else if (ok) {
    ZeroBuffer image;
    ImageOut out(image.Allocate(static_cast<std::size_t>(total), false) ? image.data() : nullptr);
    if (!image.data())
      ok = Fail("no memory for %lld bytes", static_cast<long long>(total));
    else
      ok = Build(out) && WriteFile(file, [&](int fd, const std::string& temp) {
             IKelp* kelp = nullptr;
             CreateKelp(&kelp);
             if (!kelp)
               return Fail("cannot pack: %s/%s is missing or incomplete", KelpFolder().c_str(), kKelpLibraryName);
             std::uint8_t head[kHeaderSize];
             std::memcpy(head, image.data(), kHeaderSize);
             head[8] = 1;
             bool done = WriteAll(fd, head, kHeaderSize);
             if (done) {
               auto* sink = new CKelpData(fd);
               done = kelp->Compress(image.data(), static_cast<int>(image.size()), sink) >= 0;
               sink->Release();
             }
             kelp->Release();
             if (!done) Fail("cannot write %s: %s", temp.c_str(), std::strerror(errno));
             return done;
           });
  }
  Log(ok ? "Ok\n" : "Error\n");
  if (log_) std::fflush(log_);
  return ok;
}

}  // namespace esi::detail
