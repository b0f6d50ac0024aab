/*
 * Implements the raw block helpers and, on top of them, the int stack and the node pools. A pool
 * hands out nodes from blocks of 32 and keeps the blocks sorted by address, so that Free can find
 * a node's block from the pointer alone. Alloc and Free share three hints: current_ is a block
 * known to have room, newest_ the one added last, and mayHaveRoom_ tells whether a search through
 * the others is worthwhile. Running out of memory is reported by std::bad_alloc, while a failed
 * shrink is tolerated.
 */
#include "asm/engine/tolm_memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/big_block.h"

namespace Tolm {

void* MemAlloc(std::size_t size) {
  // malloc(0) may return null, which would look like exhaustion, so a size of zero asks for one
  // byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void MemFree(void* block) { std::free(block); }

void* MemGrow(void* block, std::size_t size, std::size_t extra) {
  // A null block makes realloc act as malloc, which lets an empty stack grow from nothing. On
  // failure the old block is untouched and still belongs to the caller.
  void* p = std::realloc(block, (size + extra) ? size + extra : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* MemInsert(void* block, std::size_t size, std::size_t offset, std::size_t gap) {
  if (offset > size) offset = size;
  auto* p = static_cast<char*>(MemGrow(block, size, gap));
  // The tail can overlap its new place, hence memmove. With size 4, offset 2 and gap 3, bytes 2
  // and 3 go to 5 and 6.
  std::memmove(p + offset + gap, p + offset, size - offset);
  return p;
}

void* MemCut(void* block, std::size_t size, std::size_t offset, std::size_t count) {
  if (offset >= size) return block;
  // Comparing with size - offset, rather than adding offset and count, cannot overflow.
  if (count > size - offset) count = size - offset;
  if (count == size) {
    MemFree(block);
    return nullptr;
  }
  auto* p = static_cast<char*>(block);
  std::memmove(p + offset, p + offset + count, size - offset - count);
  void* shrunk = std::realloc(p, size - count);
  // If realloc cannot shrink, the old block is still valid and already holds the moved bytes.
  return shrunk ? shrunk : p;
}

std::int32_t* InsertSlots(std::int32_t* array, std::size_t count, std::size_t index, std::size_t n) {
  return static_cast<std::int32_t*>(
      MemInsert(array, count * sizeof(std::int32_t), index * sizeof(std::int32_t), n * sizeof(std::int32_t)));
}

void CIntStack::Grow() {
  // The capacity is raised after MemGrow returns, so an exception leaves the stack as it was.
  items_ = static_cast<int*>(MemGrow(items_, capacity_ * sizeof(int), kStep * sizeof(int)));
  capacity_ += kStep;
}

void CIntStack::Shrink(std::size_t keep) {
  // The second test stops at keep and also prevents the unsigned capacity from wrapping below
  // zero. An empty stack of 48 with keep 16 goes to 32, then 16.
  while (capacity_ - count_ >= kStep && capacity_ >= kStep + keep) {
    capacity_ -= kStep;
    if (capacity_ == 0) {
      MemFree(items_);
      items_ = nullptr;
    } else {
      void* p = std::realloc(items_, capacity_ * sizeof(int));
      if (p) items_ = static_cast<int*>(p);
    }
  }
}

int CIntStack::PopOldest() {
  if (!count_) return 0;
  const int v = items_[0];
  // The remaining entries move down one place, so the cost grows with the depth of the stack.
  std::memmove(items_, items_ + 1, (count_ - 1) * sizeof(int));
  --count_;
  Shrink();
  return v;
}

namespace {

// Pools by node size. Made on first use and kept until the module is unloaded.
CIntMap<std::unique_ptr<CNodePool>>& PoolMap() {
  static CIntMap<std::unique_ptr<CNodePool>> map;
  return map;
}

}  // namespace

CNodePool* CNodePool::Get(std::uint32_t nodeSize) {
  if (nodeSize > kMaxNodeSize || nodeSize == 0) return nullptr;
  auto& map = PoolMap();
  if (auto* p = map.Find(static_cast<int>(nodeSize))) return p->get();
  // The map may shift its entries when a size is added, but the pool behind the unique_ptr stays
  // put, so lists can hold on to the raw pointer.
  return map.Set(static_cast<int>(nodeSize), std::make_unique<CNodePool>(nodeSize)).get();
}

CNodePool::~CNodePool() {
  // Blocks go as a whole whatever their masks say; destructors of elements still in them are not
  // run.
  for (auto& b : blocks_) MemFree(b.start);
}

std::size_t CNodePool::FindBlock(const void* node) const {
  const char* p = static_cast<const char*>(node);
  auto it =
      std::upper_bound(blocks_.begin(), blocks_.end(), p, [](const char* x, const Block& b) { return x < b.start; });
  // upper_bound finds the first block starting after the node, so the candidate is the one before
  // it. blocks_.size() means the node lies in none.
  if (it == blocks_.begin()) return blocks_.size();
  --it;
  if (p >= it->start + static_cast<std::size_t>(nodeSize_) * kNodesPerBlock) return blocks_.size();
  return static_cast<std::size_t>(it - blocks_.begin());
}

void* CNodePool::Alloc() {
  // The flag saves a walk over full blocks on each call; a search that finds nothing clears it
  // until Free reports room again.
  if (!current_ && mayHaveRoom_) {
    for (auto& b : blocks_) {
      if (b.mask != 0xFFFFFFFFu) {
        current_ = b.start;
        break;
      }
    }
    if (!current_) mayHaveRoom_ = false;
  }
  if (current_) {
    Block& b = blocks_[FindBlock(current_)];
    // The lowest clear bit is the free node: mask 1011 in binary gives index 2. The current block
    // must have a clear bit, because __builtin_ctz(0) is undefined.
    const int index = __builtin_ctz(~b.mask);
    b.mask |= 1u << index;
    void* node = b.start + static_cast<std::size_t>(index) * nodeSize_;
    if (b.mask == 0xFFFFFFFFu) {
      current_ = nullptr;
      if (newest_ && newest_ != b.start) {
        const Block& n = blocks_[FindBlock(newest_)];
        if (n.mask != 0xFFFFFFFFu) current_ = newest_;
      }
    }
    return node;
  }
  char* mem = static_cast<char*>(MemAlloc(static_cast<std::size_t>(nodeSize_) * kNodesPerBlock));
  auto it =
      std::upper_bound(blocks_.begin(), blocks_.end(), mem, [](const char* x, const Block& b) { return x < b.start; });
  // Inserted in address order, which FindBlock needs. Bit 0 is set from the start because the
  // block's first node is returned right away.
  blocks_.insert(it, Block{mem, 1u});
  current_ = mem;
  newest_ = mem;
  return mem;
}

void CNodePool::Free(void* node) {
  const std::size_t i = FindBlock(node);
  if (i >= blocks_.size()) return;  // not a node of this pool
  Block& b = blocks_[i];
  const std::size_t index = (static_cast<char*>(node) - b.start) / nodeSize_;
  b.mask &= ~(1u << index);
  if (b.mask != 0) {
    if (!current_)
      current_ = b.start;
    else if (current_ != b.start)
      mayHaveRoom_ = true;
    return;
  }
  if (current_ && current_ != b.start) {
    // Empty and another block has room: give the block back.
    if (newest_ == b.start) newest_ = nullptr;
    MemFree(b.start);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  // With no other block known to have room, the empty one is kept, so a list that goes back and
  // forth between zero and one node does not allocate each time.
  current_ = b.start;
}

void* BigAlloc(std::size_t size) {
  void* p = tarlin::AllocateBigBlock(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void BigFree(void* block) { std::free(block); }

}  // namespace Tolm
