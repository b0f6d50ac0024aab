// Resizable memory blocks for growing tables of fixed-size records.
// A block is an opaque pointer to its first byte; the caller keeps the count of bytes
// in use beside it and stores the block each call returns in place of the old one.
// Records in blocks are moved byte-wise, so they must be trivially copyable.
#pragma once

#include <cstddef>

namespace core {

// Releases a block; a null block is nothing to free.
void DelElements(void* block);
// Appends add bytes behind the used ones (a null block with 0 bytes in use gives a new block).
void* VAddElementsByOfs(void* block, size_t used, size_t add);
// Removes length bytes at offset; the bytes behind them move down.
void* VCutElementsByOfs(void* block, size_t used, size_t offset, size_t length, size_t length2);
// Opens a gap of length bytes at offset; the bytes from offset on move up.
void* VInsElementsByOfs(void* block, size_t used, size_t offset, size_t length, size_t length2);
// A new block of bytes bytes (0 gives a block that DelElements accepts).
void* VNewElementsByOfs(size_t bytes);

// Typed helpers over the byte operations, for tables of records of type T.
template <class T>
inline T* AddElements(T* block, size_t count, size_t add) {
  return static_cast<T*>(VAddElementsByOfs(block, count * sizeof(T), add * sizeof(T)));
}
template <class T>
inline T* CutElements(T* block, size_t count, size_t index, size_t n = 1) {
  return static_cast<T*>(VCutElementsByOfs(block, count * sizeof(T), index * sizeof(T), n * sizeof(T), n * sizeof(T)));
}
template <class T>
inline T* InsElements(T* block, size_t count, size_t index, size_t n = 1) {
  return static_cast<T*>(VInsElementsByOfs(block, count * sizeof(T), index * sizeof(T), n * sizeof(T), n * sizeof(T)));
}

}  // namespace core
