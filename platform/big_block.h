// Memory for large arrays that live as long as one run (tokens of a source, line records,
// object file images): blocks of 1 MB and more are whole 2 MB pages that the kernel may back
// with huge pages, which saves one page fault per 4 KB touched (expensive on virtual
// machines). Smaller blocks come from the heap. Free both with std::free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarlin {

// Uninitialised memory of size bytes, or null.
inline void* AllocateBigBlock(std::size_t size) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (size < kHuge / 2) return std::malloc(size ? size : 1);
  const std::size_t rounded = (size + kHuge - 1) / kHuge * kHuge;
  void* p = nullptr;
  if (posix_memalign(&p, kHuge, rounded) != 0) return nullptr;
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages nothing changes
  return p;
}

// For a program that runs once and ends (the console tools): the heap is reserved in one
// piece of kHeapReserve bytes from a 2 MB boundary on, which the kernel may back with huge
// pages, and arrays of up to 32 MB come from it too, so the many small and middle-sized
// allocations of a run fault once per 2 MB instead of once per 4 KB. Nothing is given back to
// the system before the end; a run that needs more grows the heap as usual. Call it first in
// main. A process with a limit on its memory keeps the usual heap (the reserve would count
// against the limit), and so does one whose heap cannot grow by the reserve.
inline void ReserveHugePageHeap() {
  constexpr int kHeapReserve = 128 << 20;
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  constexpr auto kFailed = static_cast<std::uintptr_t>(-1);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
  }
  // The break is moved to a 2 MB boundary (malloc takes a break moved by others; the room
  // skipped is never touched), so the heap grows from there.
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (end == kFailed) return;
  const std::uintptr_t start = (end + kHuge) & ~(kHuge - 1);
  if (reinterpret_cast<std::uintptr_t>(sbrk(static_cast<intptr_t>(start - end))) == kFailed) return;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, kHeapReserve);
  // A page that is touched before the advice keeps its 2 MB as small pages, and growing the
  // heap writes the heap's bookkeeping: the first 2 MB are taken by a block that is kept
  // unused to the end, whose size (2 MB less two words of malloc's own) leaves that
  // bookkeeping inside them. The heap grows here by the whole reserve.
  static void* volatile first = std::malloc(kHuge - 3 * sizeof(std::size_t));
  // Later growth is by malloc's usual steps again (128 KB).
  mallopt(M_TOP_PAD, 128 << 10);
  const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (!first || to == kFailed || to < start + kHeapReserve) {
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    return;
  }
  mallopt(M_TRIM_THRESHOLD, 2 * kHeapReserve);
  madvise(reinterpret_cast<void*>(start), to - start, MADV_HUGEPAGE);
}

}  // namespace tarlin
