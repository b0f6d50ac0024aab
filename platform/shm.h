// Named blocks of shared memory between processes (POSIX shm_open and mmap).
//
// Opening is serialised by an exclusive file lock on the shared object itself, so two
// processes that open the same name at once agree on which one created it; the lock
// is released as soon as the block is mapped and dies with its process. A new block is
// zero-filled. Names are made legal for POSIX (see PosixShmName) and created with
// access for the current user only.
//
// Names outlive the processes that use them until someone unlinks them: the owner of
// a name (the side that serves it) calls Unlink when it is done with it for good.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CSharedBlock {
 public:
  CSharedBlock() = default;
  ~CSharedBlock() { Close(); }
  CSharedBlock(const CSharedBlock&) = delete;
  CSharedBlock& operator=(const CSharedBlock&) = delete;

  // Opens the block of that name, creating it with size bytes (all zero) when it does
  // not exist yet. An existing block smaller than size, or one that another user owns or
  // that its mode opens to others, is refused. False on failure, with the reason in Error().
  bool Open(std::string_view name, std::size_t size);
  // Unmaps the block; the name stays.
  void Close();

  bool IsOpen() const { return FData != nullptr; }
  // True when this object created the block (false when it opened an existing one).
  bool Created() const { return FCreated; }
  void* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  const std::string& Error() const { return FError; }

  // Removes the name; processes that have the block mapped keep it until they close it.
  static bool Unlink(std::string_view name);

 private:
  void* FData = nullptr;
  std::size_t FSize = 0;
  bool FCreated = false;
  std::string FError;
};

// The POSIX object name of a block name: "/" followed by the name with every byte
// outside printable ASCII, every "/" and every "%" written as "%XX" (hexadecimal), so
// distinct names stay distinct and letter case is kept.
std::string PosixShmName(std::string_view name);
