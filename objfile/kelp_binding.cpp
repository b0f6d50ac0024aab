/*
 * Loads the Kelp compression library at run time and wraps its two entry points in a
 * reference-counted object that packs into a sink and unpacks into a buffer. CreateKelp looks in
 * KelpFolder and hands out an object only if both entry points resolve, so SetKelpFolder must come
 * first to affect it. Packed data begins with a four-byte unpacked size, which Compress writes,
 * GetUnpackedSize reads and Decompress skips. The sink and counters for packing are globals, so
 * one mutex covers both directions.
 */
#include "objfile/kelp_binding.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include "compress/kelp.h"
#include "platform/modules.h"

namespace tl_cunknown_namespace {

int CUnknown::QueryInterface(const void*, void** out) {
  if (out) *out = nullptr;
  return 1;
}

int CUnknown::AddRef() { return ++refCount_; }

int CUnknown::Release() {
  const int n = --refCount_;
  // The count is returned from the local n because the member is gone after delete.
  if (n == 0) delete this;
  return n;
}

}  // namespace tl_cunknown_namespace

namespace esi {
namespace {

using CompressProc = int (*)(const void*, int, KelpWriteProc);
using BoundedProc = int (*)(const void*, int, void*, int);

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}
std::string& FolderOverride() {
  static std::string s;
  return s;
}

// Kelp keeps its state in static storage, and its write callback carries no context:
// one packing or unpacking at a time in this process.
std::mutex& KelpMutex() {
  static std::mutex m;
  return m;
}
IKelpData* g_sink = nullptr;
std::int64_t g_written = 0;
bool g_writeFailed = false;

// Records a short write in a flag, which Compress turns into -1 once the library returns.
int Forward(const void* block, int length) {
  const int r = g_sink->Write(block, length);
  if (r != length) g_writeFailed = true;
  g_written += length;
  return r;
}

std::string ModuleFolder() {
  const std::string file = ModuleFileOf(reinterpret_cast<const void*>(&ModuleFolder));
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

class CKelp : public IKelp {
 public:
  bool Open() {
    const std::string file = KelpFolder() + "/" + kKelpLibraryName;
    if (!library_.Open(file)) return false;
    compress_ = library_.Proc<CompressProc>("KelpCompressData");
    bounded_ = library_.Proc<BoundedProc>("KelpDeCompressBounded");
    return compress_ && bounded_;
  }

  int Compress(const void* data, int size, IKelpData* sink) override {
    std::lock_guard<std::mutex> lock(KelpMutex());
    unsigned char word[4];
    const std::uint32_t n = static_cast<std::uint32_t>(size);
    // Lowest byte first on any host: a size of 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) word[i] = static_cast<unsigned char>(n >> (8 * i));
    g_sink = sink;
    // Starts at 4 to count the size word; 64 bits let a total above INT_MAX be detected instead of
    // wrapping.
    g_written = 4;
    g_writeFailed = sink->Write(word, 4) != 4;
    compress_(data, size, &Forward);
    g_sink = nullptr;
    if (g_writeFailed || g_written > INT_MAX) return -1;
    return static_cast<int>(g_written);
  }

  int Decompress(const void* packed, int packedSize, void* out, int outSize) override {
    if (packedSize < 4) return -1;
    std::lock_guard<std::mutex> lock(KelpMutex());
    return bounded_(static_cast<const unsigned char*>(packed) + 4, packedSize - 4, out, outSize);
  }

  std::uint32_t GetUnpackedSize(const void* packed) override {
    const unsigned char* p = static_cast<const unsigned char*>(packed);
    // Needs four readable bytes. The top byte is made unsigned first, since 0x80 or more shifted
    // by 24 would not fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }

 protected:
  ~CKelp() override = default;

 private:
  CSharedLibrary library_;
  CompressProc compress_ = nullptr;
  BoundedProc bounded_ = nullptr;
};

}  // namespace

int CKelpData::Write(const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  int left = length;
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(left));
    // Interrupted before any byte was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return -1;
    }
    p += n;
    left -= static_cast<int>(n);
  }
  return length;
}

void CreateKelp(IKelp** out) {
  *out = nullptr;
  CKelp* k = new (std::nothrow) CKelp;
  if (!k) return;
  if (!k->Open()) {
    k->Release();
    return;
  }
  *out = k;
}

void SetKelpFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderOverride() = folder;
}

std::string KelpFolder() {
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    // The result is copied while the lock is held; an empty override means the module's own
    // folder.
    if (!FolderOverride().empty()) return FolderOverride();
  }
  return ModuleFolder();
}

}  // namespace esi
