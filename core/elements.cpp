/*
 * Implements growable byte blocks on top of realloc. Appending and inserting go through Reserve,
 * which may move the block, so pointers into it do not outlive such a call. Cutting works in place
 * and never shrinks the block.
 */
#include "core/elements.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace core {

// Each block carries its capacity in a header in front of the bytes the caller sees,
// so that appending grows geometrically and costs amortised O(1).
namespace {

// The alignment pads the header to 16 bytes, so the caller's bytes start as well aligned as the
// allocation itself.
struct alignas(16) Header {
  size_t capacity;
};

Header* HeaderOf(void* block) { return static_cast<Header*>(block) - 1; }
void* DataOf(Header* h) { return h + 1; }

void* Reserve(void* block, size_t needed) {
  Header* h = block ? HeaderOf(block) : nullptr;
  if (h && h->capacity >= needed) return block;
  // Grows by half: 65 bytes needed from a capacity of 64 gives 96, while 200 needed gives exactly
  // 200.
  size_t capacity = h ? h->capacity + h->capacity / 2 : 0;
  if (capacity < needed) capacity = needed;
  if (capacity < 64) capacity = 64;
  if (capacity > (size_t(-1) - sizeof(Header))) throw std::bad_alloc();
  void* p = std::realloc(h, sizeof(Header) + capacity);
  if (!p) throw std::bad_alloc();
  h = static_cast<Header*>(p);
  h->capacity = capacity;
  return DataOf(h);
}

}  // namespace

void DelElements(void* block) {
  if (block) std::free(HeaderOf(block));
}

void* VNewElementsByOfs(size_t bytes) { return Reserve(nullptr, bytes); }

void* VAddElementsByOfs(void* block, size_t used, size_t add) { return Reserve(block, used + add); }

void* VCutElementsByOfs(void* block, size_t used, size_t offset, size_t length, size_t) {
  if (!block || offset >= used) return block;
  // A length reaching past the used bytes cuts only up to their end.
  if (length > used - offset) length = used - offset;
  char* p = static_cast<char*>(block);
  std::memmove(p + offset, p + offset + length, used - offset - length);
  return block;
}

void* VInsElementsByOfs(void* block, size_t used, size_t offset, size_t length, size_t) {
  if (offset > used) offset = used;
  block = Reserve(block, used + length);
  char* p = static_cast<char*>(block);
  std::memmove(p + offset + length, p + offset, used - offset);
  return block;
}

}  // namespace core
