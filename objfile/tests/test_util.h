#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objfile/esi.h"

namespace esitest {

// A file object released when it goes out of scope.
struct FileDeleter {
  void operator()(IESIFile* f) const { f->Release(); }
};
using FilePtr = std::unique_ptr<IESIFile, FileDeleter>;
inline FilePtr Pure() { return FilePtr(esi::CreateFileObject(false)); }
inline FilePtr Esi() { return FilePtr(esi::CreateFileObject(true)); }

// Little-endian byte builder for expected file images.
struct Bytes {
  std::vector<std::uint8_t> v;
  Bytes& u32(std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    return *this;
  }
  Bytes& i32(std::int32_t x) { return u32(static_cast<std::uint32_t>(x)); }
  Bytes& str(const char* s) {  // with its terminator
    do v.push_back(static_cast<std::uint8_t>(*s));
    while (*s++);
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  std::size_t size() const { return v.size(); }
};

// A fresh empty folder, removed with its files when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data);
std::string Dump(IESIFile* f);
bool KelpAvailable();  // Kelp.so in the start folder (and the binding pointed at it)

}  // namespace esitest
