// What the source files of the ESI container share: the file object, the base of its two
// section kinds, the native buffers and the byte helpers both directions use. Only the
// container's own files include it.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "objfile/esi_layout.h"
#include "platform/big_block.h"
#include "platform/runfiles.h"

namespace esi::detail {

// Copies a run of plain bytes; the usual widths without a call.
inline void CopyRun(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t width) {
  switch (width) {
    case 4: std::memcpy(dst, src, 4); break;
    case 8: std::memcpy(dst, src, 8); break;
    case 12: std::memcpy(dst, src, 12); break;
    case 16: std::memcpy(dst, src, 16); break;
    default: std::memcpy(dst, src, width); break;
  }
}

// Division by a record size as a multiplication and a shift, for the offsets of every
// pointer field a load or a save converts: exact for dividends below 2^31 (the file's
// offsets and the distances inside one block of a section that fits them).
class RecordDivider {
 public:
  explicit RecordDivider(std::uint32_t d = 1) {
    unsigned l = 0;
    while ((std::uint64_t{1} << l) < d) ++l;
    shift_ = 32 + l;
    magic_ = ((std::uint64_t{1} << shift_) + d - 1) / d;  // below 2^33: the product fits 64 bits
  }
  std::uint32_t Divide(std::uint32_t n) const { return static_cast<std::uint32_t>((n * magic_) >> shift_); }

 private:
  std::uint64_t magic_;
  unsigned shift_;
};

// A record that is the same in memory and in the file: one run of bytes.
inline bool IsPlain(const Layout& l) {
  return l.fields.size() == 1 && l.fields[0].kind == FieldMap::kCopy &&
         l.nativeSize == static_cast<std::uint32_t>(l.fileSize);
}

// Byte buffers of the file images and native arrays. Small ones come from calloc (fresh
// zero pages, so they are not cleared twice); large ones from the large-block allocator.
class ZeroBuffer {
 public:
  // zero: the bytes read as 0 (otherwise the caller writes every byte).
  bool Allocate(std::size_t n, bool zero = true) {
    constexpr std::size_t kBig = std::size_t{1} << 20;
    data_.reset();
    size_ = 0;
    void* p = nullptr;
    if (n >= kBig) {
      p = tarlin::AllocateBigBlock(n);
      if (p && zero) std::memset(p, 0, n);
    } else {
      p = std::calloc(n ? n : 1, 1);
    }
    data_.reset(static_cast<std::uint8_t*>(p));
    size_ = p ? n : 0;
    return p != nullptr;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

class ImageOut;     // the writer's output (esi_save.cpp)
class SectionSave;  // a section being written (esi_save.cpp)

// Base of both section kinds: adds the destructor the interface leaves out.
class IESISectionImpl : public IESISection {
 public:
  virtual ~IESISectionImpl() = default;
  virtual bool IsWriter() const = 0;
  // For the image size: file record size, record count, pointer count, name length.
  virtual std::int64_t FileBytes() const = 0;
};

class FileImpl final : public IESIFile {
 public:
  explicit FileImpl(bool predefined) : predefined_(predefined) {}

  int Release() override {
    delete this;
    return 0;
  }
  bool IsLoaded() override { return hasHeader_; }
  void Clear() override {
    ClearContent();
    CloseLog();
  }
  IESISection* GetSection(int index) override { return Section(index); }
  void Init(int n) override;
  int AddSections(int n) override;
  void SetId(const void* id) override {
    if (hasHeader_ && id) std::memcpy(header_ + 9, id, 16);
  }
  int GetImageSize() override {
    const std::int64_t n = ImageSize();
    return n > INT_MAX ? -1 : static_cast<int>(n);
  }
  void SetLog(const char* file) override {
    CloseLog();
    if (file) log_ = CreateFreshFile(file);
  }
  bool Reserved(void*) override { return false; }
  bool SaveToFile(const char* file, bool addAll, bool packed) override;
  const void* GetId() override { return hasHeader_ ? header_ + 9 : nullptr; }
  int GetSectionCount() override { return static_cast<int>(sections_.size()); }
  const char* GetTypeName(int index) override;
  bool IsInImage(const void* p) override {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto b = reinterpret_cast<std::uintptr_t>(native_.data());
    return native_.data() && a >= b && a < b + nativeSize_;
  }
  bool LoadFromFile(const char* file) override;
  bool LoadFromMemory(const void* image, unsigned size) override;
  IESIFile* Duplicate() override;

  bool Schema() const { return schema_; }
  void MarkPending(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < pending_.size() && !pending_[index]) {
      pending_[index] = 1;
      ++pendingCount_;
    }
  }
  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (!log_) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(log_, fmt, ap);
    va_end(ap);
  }
  bool Logging() const { return log_ != nullptr; }
  // A refused Add leaves records out that the caller meant to save: the save fails.
  int Refuse() {
    refused_ = true;
    return 0;
  }

 private:
  ~FileImpl() {
    ClearContent();
    CloseLog();
  }
  void CloseLog() {
    if (log_) std::fclose(log_);
    log_ = nullptr;
  }
  void ClearContent() {
    sections_.clear();
    pending_.clear();
    pendingCount_ = 0;
    refused_ = false;
    hasHeader_ = false;
    schema_ = false;
    std::memset(header_, 0, sizeof header_);
    native_ = ZeroBuffer();
    nativeSize_ = 0;
    mem_.release();
  }
  IESISectionImpl* Section(int index) {
    const int n = static_cast<int>(sections_.size());
    if (index < 0) index += n;
    if (index < 0 || index >= n) return nullptr;
    return sections_[index].get();
  }
  SectionSave* Writer(int index);  // the section at index when it is a writer, otherwise null
  std::int64_t ImageSize() const {
    std::int64_t n = 32;
    for (const auto& s : sections_) n += s->FileBytes();
    return n;
  }
  std::string Name(int index) { return GetTypeName(index); }
  bool Gather(bool addAll);
  // Arrays that follow each other above the top of their target section, gathered as one
  // range (added one by one, each would only grow the block of the one before).
  struct PendingRun {
    std::uintptr_t start = 0, end = 0;
    std::int64_t count = 0;
  };
  // 1: the array joined the run or is held by it; 0: add it as usual; -1: failed.
  __attribute__((noinline)) int Coalesce(PendingRun& run, SectionSave* t, std::uintptr_t h, std::int32_t n,
                                         bool addAll);
  bool FlushRun(PendingRun& run, SectionSave* t);
  bool Build(ImageOut& out);
  void LogOffsets(int position);
  // Creates a temporary file beside the target, lets write fill it and renames it over the
  // target; false (and no file) when anything fails.
  template <class Write>
  bool WriteFile(const char* file, Write&& write);
  bool Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  bool Parse(const std::uint8_t* data, std::size_t size);
  bool ParseImage(const std::uint8_t* img, std::size_t size);

  bool predefined_;
  bool schema_ = false;  // the last 26 sections are the predefined types
  bool hasHeader_ = false;
  std::uint8_t header_[kHeaderSize] = {};
  std::vector<std::unique_ptr<IESISectionImpl>> sections_;
  std::vector<char> pending_;
  std::size_t pendingCount_ = 0;
  bool refused_ = false;
  std::FILE* log_ = nullptr;
  ZeroBuffer native_;  // the native arrays of a loaded file
  std::size_t nativeSize_ = 0;
  std::pmr::monotonic_buffer_resource mem_;  // block indexes of the writer sections
  std::string typeName_;
};

}  // namespace esi::detail
