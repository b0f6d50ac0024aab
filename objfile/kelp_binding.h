// The packer of packed ESI images: Kelp, loaded by name at run time from the folder of
// the module that holds this code, behind a small reference-counted wrapper.
#pragma once

#include <cstdint>
#include <string>

namespace tl_cunknown_namespace {

// Reference count after the virtual table; QueryInterface hands out nothing.
class CUnknown {
 public:
  virtual int QueryInterface(const void* iid, void** out);
  virtual int AddRef();
  virtual int Release();

 protected:
  virtual ~CUnknown() = default;
  int refCount_ = 1;
};

}  // namespace tl_cunknown_namespace

namespace esi {

// Output sink of the packer.
class IKelpData : public tl_cunknown_namespace::CUnknown {
 public:
  // Writes length bytes; the number written, or -1 on failure.
  virtual int Write(const void* data, int length) = 0;
};

class IKelp : public tl_cunknown_namespace::CUnknown {
 public:
  // Writes the packed block (u32 unpacked size, then the Kelp stream) to sink.
  // Result: bytes written (4 + stream length), or -1 when a write failed.
  virtual int Compress(const void* data, int size, IKelpData* sink) = 0;
  // Unpacks the stream of the packed block of packedSize bytes (size word included)
  // into out of outSize bytes. Result: bytes unpacked, -1 when the stream is corrupt or
  // does not fit.
  virtual int Decompress(const void* packed, int packedSize, void* out, int outSize) = 0;
  // The first 4 bytes of the block.
  virtual std::uint32_t GetUnpackedSize(const void* packed) = 0;
};

// A sink that writes to an open file descriptor (not closed by the sink).
class CKelpData : public IKelpData {
 public:
  explicit CKelpData(int fd) : fd_(fd) {}
  int Write(const void* data, int length) override;
  bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// *out: a new packer, or null when Kelp.so or one of its entry points is missing.
void CreateKelp(IKelp** out);

// The folder Kelp.so is loaded from: the folder of the module holding this code unless
// a program that compiles the container in sets another one ("" restores the default).
void SetKelpFolder(const std::string& folder);
std::string KelpFolder();

inline constexpr const char kKelpLibraryName[] = "Kelp.so";

}  // namespace esi
