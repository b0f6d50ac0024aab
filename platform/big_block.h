// Memory for large arrays that live as long as one run (tokens of a source, line records,
// object file images): blocks of 1 MB and more are whole 2 MB pages that the kernel may back
// with huge pages, which saves one page fault per 4 KB touched (expensive on virtual
// machines). Smaller blocks come from the heap. Free both with std::free.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <sys/mman.h>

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

}  // namespace tarlin
