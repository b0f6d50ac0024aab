// Raw memory blocks, the growable integer stack, the sorted integer map and the node pools
// that the tool chain's lists take their nodes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace Tolm {

// Run-time heap. MemAlloc throws std::bad_alloc when the heap is exhausted.
void* MemAlloc(std::size_t size);
void MemFree(void* block);
// Opens a gap of gap bytes at offset in a block of size bytes (grown in place when it can);
// returns the block, which may have moved. The gap's contents are undefined.
void* MemInsert(void* block, std::size_t size, std::size_t offset, std::size_t gap);
// Grows a block of size bytes by extra bytes at its end.
void* MemGrow(void* block, std::size_t size, std::size_t extra);
// Removes count bytes at offset and shrinks the block; cutting everything frees it (null).
void* MemCut(void* block, std::size_t size, std::size_t offset, std::size_t count);
inline void MemMove(void* to, const void* from, std::size_t size) { std::memmove(to, from, size); }
// Opens n 32-bit entries at index in an array of count entries; returns the array.
std::int32_t* InsertSlots(std::int32_t* array, std::size_t count, std::size_t index, std::size_t n);

// Memory for large arrays of a whole source (line records and their values, symbols):
// tarlin::AllocateBigBlock, throwing std::bad_alloc when there is none.
void* BigAlloc(std::size_t size);
void BigFree(void* block);

template <class T>
struct CBigAllocator {
  using value_type = T;
  CBigAllocator() = default;
  template <class U>
  CBigAllocator(const CBigAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(BigAlloc(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) { BigFree(p); }
  template <class U>
  bool operator==(const CBigAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const CBigAllocator<U>&) const {
    return false;
  }
};
template <class T>
using CBigVector = std::vector<T, CBigAllocator<T>>;

// Objects that never move (others keep pointers to them), made in blocks of kBlock from
// BigAlloc, in the order they were added.
template <class T, std::size_t kBlock = 4096>
class CStableStore {
 public:
  CStableStore() = default;
  CStableStore(const CStableStore&) = delete;
  CStableStore& operator=(const CStableStore&) = delete;
  ~CStableStore() {
    ForEach([](T& item) { item.~T(); });
    for (T* b : blocks_) BigFree(b);
  }
  template <class... A>
  T& Emplace(A&&... args) {
    if (count_ == blocks_.size() * kBlock) {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(static_cast<T*>(BigAlloc(kBlock * sizeof(T))));
    }
    T* at = blocks_[count_ / kBlock] + count_ % kBlock;
    new (at) T(std::forward<A>(args)...);
    ++count_;
    return *at;
  }
  std::size_t Size() const { return count_; }
  template <class F>
  void ForEach(F f) {
    for (std::size_t i = 0; i < count_; ++i) f(blocks_[i / kBlock][i % kBlock]);
  }
  template <class F>
  void ForEach(F f) const {
    for (std::size_t i = 0; i < count_; ++i) f(static_cast<const T&>(blocks_[i / kBlock][i % kBlock]));
  }

 private:
  std::vector<T*> blocks_;
  std::size_t count_ = 0;
};

// Growable int array; its capacity grows and shrinks in steps of 16 entries.
class CIntStack {
 public:
  static constexpr std::size_t kStep = 16;

  CIntStack() = default;
  CIntStack(const CIntStack&) = delete;
  CIntStack& operator=(const CIntStack&) = delete;
  ~CIntStack() { MemFree(items_); }

  // Pushed and popped for the numbers and registers of every statement: the usual case is
  // a store or a load without a call.
  void Push(int value) {
    if (count_ == capacity_) Grow();
    items_[count_++] = value;
  }
  // Removes and returns the newest entry; 0 when empty.
  int Pop() {
    if (!count_) return 0;
    const int v = items_[--count_];
    if (capacity_ - count_ >= kStep) Shrink();
    return v;
  }
  // Removes and returns the oldest entry; 0 when empty.
  int PopOldest();
  int Top() const { return count_ ? items_[count_ - 1] : 0; }
  // Entry by position from the bottom (0 = oldest).
  int At(std::size_t index) const { return items_[index]; }
  int& operator[](std::size_t index) { return items_[index]; }
  std::size_t Count() const { return count_; }
  std::size_t Capacity() const { return capacity_; }
  // Empties the stack but keeps its first step of entries: it is cleared after every
  // statement, which would otherwise free and allocate them again each time.
  // clang-format off
  void Clear() { count_ = 0; if (capacity_ >= 2 * kStep) Shrink(kStep); }
  // clang-format on

 private:
  // One more step of entries.
  void Grow();
  // Gives back whole free steps while the capacity stays at least keep.
  void Shrink(std::size_t keep = 0);

  int* items_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

// Ascending int keys with values in a parallel array; lookups are binary searches.
template <class V>
class CIntMap {
 public:
  std::size_t Count() const { return keys_.size(); }
  int KeyAt(std::size_t slot) const { return keys_[slot]; }

  // Slot of key; found tells whether it is there. When absent the slot is where it belongs.
  std::size_t Lookup(int key, bool& found) const {
    std::size_t lo = 0, hi = keys_.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (keys_[mid] < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    found = lo < keys_.size() && keys_[lo] == key;
    return lo;
  }
  V* Find(int key) {
    bool found;
    const std::size_t slot = Lookup(key, found);
    return found ? &values_[slot] : nullptr;
  }
  // Adds key with value, or replaces the value of key.
  V& Set(int key, V value) {
    bool found;
    const std::size_t slot = Lookup(key, found);
    if (found) {
      values_[slot] = std::move(value);
    } else {
      keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(slot), key);
      values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(slot), std::move(value));
    }
    return values_[slot];
  }

 private:
  std::vector<int> keys_;
  std::vector<V> values_;
};

// Fixed-size nodes in blocks of 32 with an occupancy mask each, so lists of small elements
// cost no heap call per node. One pool per node size, shared by every list of that size;
// the pools live until the program (or plug-in) is unloaded.
class CNodePool {
 public:
  static constexpr std::uint32_t kMaxNodeSize = 128;
  static constexpr std::uint32_t kNodesPerBlock = 32;

  // The shared pool for a node size; null for sizes above 128 (such nodes are heap blocks).
  static CNodePool* Get(std::uint32_t nodeSize);

  explicit CNodePool(std::uint32_t nodeSize) : nodeSize_(nodeSize) {}
  ~CNodePool();
  CNodePool(const CNodePool&) = delete;
  CNodePool& operator=(const CNodePool&) = delete;

  void* Alloc();
  void Free(void* node);

  std::uint32_t NodeSize() const { return nodeSize_; }
  std::size_t BlockCount() const { return blocks_.size(); }

 private:
  struct Block {
    char* start;
    std::uint32_t mask;  // bit n set: node n in use
  };
  std::size_t FindBlock(const void* node) const;

  std::uint32_t nodeSize_;
  std::vector<Block> blocks_;  // sorted by start address
  char* current_ = nullptr;    // start of a block with room, or null
  char* newest_ = nullptr;     // start of the most recently added block
  bool mayHaveRoom_ = false;   // blocks other than the current one may have room
};

// A node of a pool of the given size, or a heap block when the size has no pool.
inline void* AllocNode(CNodePool* pool, std::size_t size) { return pool ? pool->Alloc() : MemAlloc(size); }
inline void FreeNode(CNodePool* pool, void* node) {
  if (pool)
    pool->Free(node);
  else
    MemFree(node);
}

}  // namespace Tolm
