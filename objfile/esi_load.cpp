// The reader of the ESI container: a file or an image in memory, plain or packed, is
// checked count by count and offset by offset and converted into native arrays.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "objfile/esi.h"
#include "objfile/esi_fileparts.h"
#include "objfile/esi_layout.h"
#include "objfile/kelp_binding.h"

namespace esi::detail {
namespace {

// Largest unpacked image a packed file may announce. The stream can be far smaller than
// the image, so the size word alone must not decide how much memory a load takes.
constexpr std::uint32_t kMaxPackedImage = 1u << 30;

inline std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(Get32(p)); }

}  // namespace

class SectionLoad final : public IESISectionImpl {
 public:
  void SetName(const char*) override {}
  void SetLayout(int, int, const int*, const int*, const int*) override {}
  int Add(const void*, int) override { return 0; }
  int AddString(const char*) override { return 0; }
  const char* GetName() override { return name_.c_str(); }
  const void* GetData() override { return data_; }
  int GetDataSize() override { return static_cast<int>(count_ * layout_.nativeSize); }
  int GetCount() override { return layout_.nativeSize ? count_ : 0; }
  int GetElementSize() override { return static_cast<int>(layout_.nativeSize); }

  bool IsWriter() const override { return false; }
  std::int64_t FileBytes() const override {
    return 16 + 12 * static_cast<std::int64_t>(layout_.pointers.size()) + static_cast<std::int64_t>(name_.size()) + 1 +
           static_cast<std::int64_t>(layout_.fileSize) * count_;
  }

  std::string name_;
  Layout layout_;
  std::int32_t index_ = 0;
  std::int32_t count_ = 0;
  std::uint8_t* data_ = nullptr;
};

bool FileImpl::LoadFromFile(const char* file) {
  ClearContent();
  if (!file) return false;
  // Without O_NONBLOCK a FIFO would hold the open until some writer came; it is refused below.
  const int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open %s: %s", file, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT_MAX) {
    ::close(fd);
    return Fail("%s is not a readable file of at most 2 GB", file);
  }
  // Read into memory that is not cleared first: every byte is read or the load fails.
  ZeroBuffer buffer;
  if (!buffer.Allocate(static_cast<std::size_t>(st.st_size), false)) {
    ::close(fd);
    return Fail("no memory for %s", file);
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(fd, buffer.data() + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (got != size) return Fail("cannot read %s", file);
  const bool ok = Parse(buffer.data(), size);
  if (!ok) Fail("%s is not a valid ESI file", file);
  return ok;
}

bool FileImpl::LoadFromMemory(const void* image, unsigned size) {
  ClearContent();
  if (!image) return false;
  return Parse(static_cast<const std::uint8_t*>(image), size);
}

bool FileImpl::Parse(const std::uint8_t* data, std::size_t size) {
  bool ok;
  if (size < static_cast<std::size_t>(kHeaderSize)) {
    ok = Fail("%zu bytes are fewer than a header", size);
  } else if (Get32(data) != kMagic) {
    ok = Fail("wrong magic number");
  } else if (data[8] == 0) {
    const std::uint32_t total = Get32(data + 4);
    if (total > size)
      ok = Fail("the header announces %u bytes, there are %zu", total, size);
    else
      ok = ParseImage(data, total);
  } else if (data[8] == 1) {
    const std::uint32_t total = Get32(data + 4);
    if (size < 32) {
      ok = Fail("the packed block is missing");
    } else if (Get32(data + 28) != total || total < 32 || total > kMaxPackedImage) {
      ok = Fail("the packed image size %u is not acceptable", Get32(data + 28));
    } else {
      IKelp* kelp = nullptr;
      CreateKelp(&kelp);
      if (!kelp) {
        ok = Fail("cannot unpack: %s/%s is missing or incomplete", KelpFolder().c_str(), kKelpLibraryName);
      } else {
        std::unique_ptr<std::uint8_t[]> buf(new (std::nothrow) std::uint8_t[total]);
        const std::size_t packedSize = size - kHeaderSize;
        if (!buf) {
          ok = Fail("no memory for %u bytes", total);
        } else if (packedSize > INT_MAX || kelp->Decompress(data + kHeaderSize, static_cast<int>(packedSize), buf.get(),
                                                            static_cast<int>(total)) != static_cast<int>(total)) {
          ok = Fail("the packed stream is corrupt");
        } else if (Get32(buf.get()) != kMagic || buf[8] != 0 || Get32(buf.get() + 4) != total) {
          ok = Fail("the unpacked image has a wrong header");
        } else {
          ok = ParseImage(buf.get(), total);
        }
        kelp->Release();
      }
    }
  } else {
    ok = Fail("unknown packed flag %u", data[8]);
  }
  if (!ok) ClearContent();
  return ok;
}

bool FileImpl::ParseImage(const std::uint8_t* img, std::size_t size) {
  if (size < 32) return Fail("the image is shorter than 32 bytes");
  const std::int32_t n = GetI32(img + 28);
  // Every entry takes at least 17 bytes (descriptor and name terminator).
  if (n < 0 || static_cast<std::size_t>(n) > (size - 32) / 17)
    return Fail("section count %d does not fit the image", n);

  struct Entry {
    std::int32_t index, recordSize, count;
    std::vector<PointerDesc> pointers;
    std::string name;
    std::size_t data;
  };
  std::vector<Entry> entries(static_cast<std::size_t>(n));
  std::size_t pos = 32;
  for (std::int32_t i = 0; i < n; ++i) {
    Entry& e = entries[i];
    if (size - pos < 16) return Fail("section %d: descriptor past the end", i);
    e.index = GetI32(img + pos);
    e.recordSize = GetI32(img + pos + 4);
    e.count = GetI32(img + pos + 8);
    const std::int32_t p = GetI32(img + pos + 12);
    pos += 16;
    if (e.recordSize < 0 || e.count < 0 || p < 0) return Fail("section %d: negative size or count", i);
    if (static_cast<std::size_t>(p) > (size - pos) / 12) return Fail("section %d: pointer fields past the end", i);
    e.pointers.resize(static_cast<std::size_t>(p));
    for (PointerDesc& d : e.pointers) {
      d.target = GetI32(img + pos);
      d.offset = GetI32(img + pos + 4);
      d.countSpec = GetI32(img + pos + 8);
      pos += 12;
    }
    const void* z = std::memchr(img + pos, 0, size - pos);
    if (!z) return Fail("section %d: name not terminated", i);
    const std::size_t len = static_cast<const std::uint8_t*>(z) - (img + pos);
    e.name.assign(reinterpret_cast<const char*>(img + pos), len);
    pos += len + 1;
    const std::uint64_t bytes = static_cast<std::uint64_t>(e.recordSize) * static_cast<std::uint64_t>(e.count);
    if (bytes > size - pos) return Fail("section %d: records past the end", i);
    e.data = pos;
    pos += static_cast<std::size_t>(bytes);
  }
  if (pos != size) return Fail("the sections end at %zu, the image at %zu", pos, size);

  bool schema = n >= kPredefinedCount;
  for (int k = 1; schema && k <= kPredefinedCount; ++k) {
    const Entry& e = entries[n - k];
    schema = MatchesPredefined(k, e.recordSize, e.pointers);
  }
  if (predefined_ && !schema) return Fail("the predefined record types are missing or differ");

  std::vector<std::unique_ptr<SectionLoad>> secs(static_cast<std::size_t>(n));
  std::vector<std::size_t> at(static_cast<std::size_t>(n));
  std::uint64_t total = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    Entry& e = entries[i];
    auto s = std::make_unique<SectionLoad>();
    if (schema && i >= n - kPredefinedCount) {
      s->layout_ = PredefinedLayout(n - i);
    } else if (!BuildLayout(e.recordSize, e.pointers, {}, s->layout_)) {
      return Fail("section %d: unusable layout", i);
    }
    s->name_ = std::move(e.name);
    s->index_ = e.index;
    s->count_ = e.count;
    at[i] = static_cast<std::size_t>(total);
    total += (static_cast<std::uint64_t>(e.count) * s->layout_.nativeSize + 7) & ~std::uint64_t{7};
    if (static_cast<std::uint64_t>(e.count) * s->layout_.nativeSize > INT_MAX)
      return Fail("section %d is too large", i);
    secs[i] = std::move(s);
  }
  nativeSize_ = static_cast<std::size_t>(total);
  // Not cleared first: the conversion writes every byte. A record with padding is cleared
  // in pieces of kClear bytes before its fields are written (what runs past its end lies in
  // the records converted after it, or in the room added at the end), the end of an array
  // up to the next 8-byte boundary here.
  constexpr std::size_t kClear = 64;
  if (!native_.Allocate(nativeSize_ + kClear, false)) return Fail("no memory for %zu bytes", nativeSize_);
  for (std::int32_t i = 0; i < n; ++i) secs[i]->data_ = native_.data() + at[i];
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint64_t used = static_cast<std::uint64_t>(entries[i].count) * secs[i]->layout_.nativeSize;
    const std::uint64_t next = i + 1 < n ? at[i + 1] : total;
    std::memset(secs[i]->data_ + used, 0, static_cast<std::size_t>(next - at[i] - used));
  }
  std::memset(native_.data() + nativeSize_, 0, kClear);

  // Resolve targets and check them once per field. Each step of a record type carries
  // what its field needs, so the loop over the records looks nothing up.
  struct Step {
    FieldMap::Kind kind;
    std::uint32_t fileOffset, nativeOffset, width;
    // Pointer fields: the target's native array, file and native record sizes, its file
    // data size, the count of the field and, for strings, the offset of the last zero byte.
    std::uint8_t* base;
    std::uint32_t fs, ns;
    std::uint64_t bytes;
    std::int64_t lastZero;
    std::int32_t countSpec;
    RecordDivider perRecord;
  };
  // The native pointer of a pointer field of the file record at rec: false (and null) when
  // it leads outside its target or into the middle of a record.
  auto LoadPointer = [](const Step& f, const std::uint8_t* rec, void*& p) {
    const std::int32_t v = GetI32(rec + f.fileOffset);
    p = nullptr;
    if (v == -1) return true;
    const auto off = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
    bool good = v >= 0;
    if (good && f.countSpec == kCountString) {
      good = static_cast<std::int64_t>(off) <= f.lastZero;
    } else if (good) {
      const std::uint64_t cnt = f.countSpec == kCountOne ? 1 : Get32(rec + f.countSpec);
      good = off + cnt * f.fs <= f.bytes;
    }
    // The offset is below 2 GB here: record number and the rest without a division.
    const std::uint32_t at = static_cast<std::uint32_t>(v);
    const std::uint32_t record = f.ns == f.fs || !good ? 0 : f.perRecord.Divide(at);
    const std::uint32_t rest = f.ns == f.fs ? at : at - record * f.fs;
    if (!good || (rest != 0 && f.ns != f.fs)) return false;
    p = f.base + static_cast<std::uint64_t>(record) * f.ns + rest;
    return true;
  };
  std::vector<std::int64_t> lastZero(static_cast<std::size_t>(n), -2);
  auto zeroOf = [&](std::int32_t t) {
    if (lastZero[t] == -2) {
      const Entry& e = entries[t];
      std::int64_t z = -1;
      for (std::int64_t j = e.count - 1; j >= 0; --j)
        if (img[e.data + j] == 0) {
          z = j;
          break;
        }
      lastZero[t] = z;
    }
    return lastZero[t];
  };

  std::vector<Step> steps;
  for (std::int32_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    SectionLoad& s = *secs[i];
    const Layout& L = s.layout_;
    steps.clear();
    for (const PointerDesc& d : L.pointers) {
      const std::int64_t t = d.target < 0 ? static_cast<std::int64_t>(n) + d.target : d.target;
      if (t < 0 || t >= n) return Fail("section %d: pointer into missing section %d", i, d.target);
      const Entry& te = entries[t];
      if (te.recordSize < 1)
        return Fail("section %d: pointer into section %lld of empty records", i, static_cast<long long>(t));
      if (d.countSpec == kCountString && te.recordSize != 1)
        return Fail("section %d: string field into section %lld of %d-byte records", i, static_cast<long long>(t),
                    te.recordSize);
    }
    if (L.fileSize == 0) continue;  // records of no bytes: nothing to convert
    const std::uint8_t* src = img + e.data;
    std::uint8_t* dst = s.data_;
    if (IsPlain(L)) {
      std::memcpy(dst, src, static_cast<std::size_t>(e.count) * L.nativeSize);
      continue;
    }
    for (const FieldMap& f : L.fields) {
      Step step{f.kind, f.fileOffset, f.nativeOffset, f.width, nullptr, 0, 0, 0, -1, 0, RecordDivider()};
      if (f.kind == FieldMap::kPointer) {
        const PointerDesc& d = L.pointers[f.pointer];
        const std::int32_t t = d.target < 0 ? n + d.target : d.target;
        const Entry& te = entries[t];
        step.base = secs[t]->data_;
        step.fs = static_cast<std::uint32_t>(te.recordSize);
        step.ns = secs[t]->layout_.nativeSize;
        step.bytes = static_cast<std::uint64_t>(te.recordSize) * static_cast<std::uint64_t>(te.count);
        step.lastZero = d.countSpec == kCountString ? zeroOf(t) : -1;
        step.countSpec = d.countSpec;
        step.perRecord = RecordDivider(step.fs);
      }
      steps.push_back(step);
    }
    std::uint32_t covered = 0;
    for (const FieldMap& f : L.fields) covered += f.kind == FieldMap::kCopy ? f.width : 8;
    const bool padded = covered < L.nativeSize;
    const std::uint32_t fs = static_cast<std::uint32_t>(L.fileSize), ns = L.nativeSize;
    // One record after the other, each field checked in turn: the first bad pointer in that
    // order is the one reported.
    auto convert = [&](std::int32_t r, const std::uint8_t* src, std::uint8_t* dst) {
      for (const Step& f : steps) {
        switch (f.kind) {
          case FieldMap::kCopy: CopyRun(dst + f.nativeOffset, src + f.fileOffset, f.width); break;
          case FieldMap::kWide: {
            const std::uint64_t v = Get32(src + f.fileOffset);
            std::memcpy(dst + f.nativeOffset, &v, 8);
            break;
          }
          case FieldMap::kPointer: {
            void* p = nullptr;
            if (!LoadPointer(f, src, p))
              return Fail("section %d, record %d: pointer %d at +%u out of its target", i, r,
                          GetI32(src + f.fileOffset), f.fileOffset);
            std::memcpy(dst + f.nativeOffset, &p, sizeof p);
            break;
          }
        }
      }
      return true;
    };
    // Converted a group of records at a time, field by field: each field's loop knows its
    // kind, width and count. A group with a bad pointer is converted again record by
    // record, which reports the same pointer as that order would.
    constexpr std::int32_t kGroup = 64;
    for (std::int32_t r0 = 0; r0 < e.count; r0 += kGroup) {
      const std::int32_t m = std::min(kGroup, e.count - r0);
      const std::uint8_t* s0 = src + static_cast<std::size_t>(r0) * fs;
      std::uint8_t* d0 = dst + static_cast<std::size_t>(r0) * ns;
      if (padded)
        for (std::int32_t r = 0; r < m; ++r)
          for (std::uint32_t k = 0; k < ns; k += kClear)
            std::memset(d0 + static_cast<std::size_t>(r) * ns + k, 0, kClear);
      bool good = true;
      for (const Step& f : steps) {
        const std::uint8_t* sf = s0 + f.fileOffset;
        std::uint8_t* df = d0 + f.nativeOffset;
        switch (f.kind) {
          case FieldMap::kCopy:
            switch (f.width) {
              case 4:
                for (std::int32_t r = 0; r < m; ++r, sf += fs, df += ns) std::memcpy(df, sf, 4);
                break;
              case 8:
                for (std::int32_t r = 0; r < m; ++r, sf += fs, df += ns) std::memcpy(df, sf, 8);
                break;
              case 12:
                for (std::int32_t r = 0; r < m; ++r, sf += fs, df += ns) std::memcpy(df, sf, 12);
                break;
              default:
                for (std::int32_t r = 0; r < m; ++r, sf += fs, df += ns) std::memcpy(df, sf, f.width);
                break;
            }
            break;
          case FieldMap::kWide:
            for (std::int32_t r = 0; r < m; ++r, sf += fs, df += ns) {
              const std::uint64_t v = Get32(sf);
              std::memcpy(df, &v, 8);
            }
            break;
          case FieldMap::kPointer: {
            // A copy of the step: the stores through byte pointers cannot change it, so its
            // fields stay in registers.
            const Step g = f;
            const std::uint8_t* rec = s0;
            if (g.countSpec != kCountString && g.ns != g.fs) {
              // The usual field: records of a type whose native size differs, a checked
              // offset, a record number without a division, no rest. Any bad pointer
              // makes the group be converted again record by record.
              const auto base = reinterpret_cast<std::uintptr_t>(g.base);
              const std::uint64_t tfs = g.fs, tns = g.ns;
              for (std::int32_t r = 0; r < m; ++r, rec += fs, df += ns) {
                const std::uint32_t v = Get32(rec + g.fileOffset);
                std::uintptr_t p = 0;
                if (v != 0xFFFFFFFFu) {
                  const std::uint64_t cnt = g.countSpec == kCountOne ? 1 : Get32(rec + g.countSpec);
                  const std::uint32_t record = g.perRecord.Divide(v);
                  good &= v < 0x80000000u && v + cnt * tfs <= g.bytes && record * tfs == v;
                  p = base + record * tns;
                }
                std::memcpy(df, &p, sizeof p);
              }
              break;
            }
            for (std::int32_t r = 0; r < m; ++r, rec += fs, df += ns) {
              void* p = nullptr;
              good &= LoadPointer(g, rec, p);
              std::memcpy(df, &p, sizeof p);
            }
            break;
          }
        }
      }
      if (!good)
        for (std::int32_t r = 0; r < m; ++r)
          if (!convert(r0 + r, s0 + static_cast<std::size_t>(r) * fs, d0 + static_cast<std::size_t>(r) * ns))
            return false;
    }
  }

  std::memcpy(header_, img, kHeaderSize);
  hasHeader_ = true;
  schema_ = schema;
  for (auto& s : secs) sections_.push_back(std::move(s));
  pending_.assign(sections_.size(), 0);
  return true;
}

}  // namespace esi::detail
