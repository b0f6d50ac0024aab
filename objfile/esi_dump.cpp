/*
 * Prints the sections of a file object as text. The constructor records the address range of each
 * section's data; Run then walks the sections in order, printing a header line and, if wanted, the
 * contents: Record where a predefined layout applies, Bytes otherwise. Record passes pointer
 * fields to Pointer, which uses Holder and Where to turn addresses into section and record
 * numbers. The recorded ranges are not refreshed, so the file must stay unchanged during the run.
 */
#include "objfile/esi_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "objfile/esi_layout.h"

namespace esi {
namespace {

// Address range of one section's native data, with elem the record size in bytes. The entries are
// added in section order, so ranges_[i] belongs to section i.
struct Range {
  const std::uint8_t* data;
  std::size_t size, elem;
  int position;
};

class Dumper {
 public:
  Dumper(IESIFile* f, std::ostream& out) : f_(f), out_(out) {
    n_ = f->GetSectionCount();
    schema_ = HasPredefinedTypes(f);
    for (int i = 0; i < n_; ++i) {
      IESISection* s = f->GetSection(i);
      ranges_.push_back({static_cast<const std::uint8_t*>(s->GetData()), static_cast<std::size_t>(s->GetDataSize()),
                         static_cast<std::size_t>(s->GetElementSize()), i});
    }
  }

  void Run(bool headersOnly) {
    for (int i = 0; i < n_; ++i) {
      IESISection* s = f_->GetSection(i);
      out_ << "section " << i << " " << TypeName(i);
      if (*s->GetName()) out_ << " \"" << s->GetName() << "\"";
      out_ << ": " << s->GetCount() << " x " << s->GetElementSize() << "\n";
      if (headersOnly) continue;
      const int k = n_ - i;
      // k counts from the end: with 30 sections, position 4 gives k = 26, the first predefined
      // section. Data and PChar have one-byte records, so they are listed as bytes.
      if (schema_ && k <= kPredefinedCount && k != -kData && k != -kPChar) {
        for (int r = 0; r < s->GetCount(); ++r) Record(i, PredefinedLayout(k), r);
      } else {
        Bytes(ranges_[i]);
      }
    }
  }

 private:
  // The pure variant names sections by their own names; the types have theirs.
  std::string TypeName(int position) const {
    const int k = n_ - position;
    if (schema_ && k <= kPredefinedCount) return PredefinedName(k);
    return f_->GetTypeName(position);
  }

  static void Hex(std::ostream& o, const std::uint8_t* p, std::size_t n) {
    static const char d[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) o << d[p[i] >> 4] << d[p[i] & 15];
  }

  void Bytes(const Range& r) {
    for (std::size_t at = 0; at < r.size; at += 32) {
      out_ << "  " << at << ": ";
      Hex(out_, r.data + at, std::min<std::size_t>(32, r.size - at));
      out_ << "\n";
    }
  }

  const Range* Holder(std::uintptr_t p) const {
    for (const Range& r : ranges_) {
      const auto b = reinterpret_cast<std::uintptr_t>(r.data);
      if (r.size && p >= b && p < b + r.size) return &r;
    }
    return nullptr;
  }

  // The bracket stays open so that the caller can close it or add the end of an array. With
  // 16-byte records, offset 40 gives Type[2+8.
  std::string Where(std::uintptr_t p) const {
    const Range* r = Holder(p);
    if (!r) return "?";
    const std::size_t off = p - reinterpret_cast<std::uintptr_t>(r->data);
    std::ostringstream s;
    s << TypeName(r->position) << '[' << off / r->elem;
    if (off % r->elem) s << '+' << off % r->elem;
    return s.str();
  }

  void Pointer(const Layout& L, std::size_t i, const std::uint8_t* rec) {
    std::uintptr_t p;
    std::memcpy(&p, rec + L.pointerNative[i], sizeof p);
    const PointerDesc& d = L.pointers[i];
    out_ << " +" << d.offset << "=";
    if (!p) {
      out_ << "null";
      return;
    }
    if (d.countSpec == kCountString) {
      out_ << '"' << reinterpret_cast<const char*>(p) << '"';
      return;
    }
    std::uint32_t n = 1;
    // A countSpec of 0 or more is an offset in the file record, so the count is read through its
    // native counterpart. Otherwise n stays 1.
    if (d.countSpec >= 0) std::memcpy(&n, rec + L.countNative[i], 4);
    // A negative target counts back from the last section: -26 gives k = 26 however many sections
    // there are.
    const int k = n_ - (d.target < 0 ? n_ + d.target : d.target);
    if (k == -kPCValueInfoType) {
      // The values themselves, not where their pointers lie.
      out_ << "{";
      for (std::uint32_t j = 0; j < n; ++j) {
        std::uintptr_t v;
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(p) + 8 * j, 8);
        out_ << (j ? " " : "") << (v ? Where(v) + ']' : std::string("null"));
      }
      out_ << "}";
      return;
    }
    const Range* h = Holder(p);
    if (!h) {
      out_ << "?";
      return;
    }
    const std::size_t first = (p - reinterpret_cast<std::uintptr_t>(h->data)) / h->elem;
    out_ << Where(p);
    // For a pointer to record 5, a count of 3 prints [5..7], 1 prints [5] and 0 prints [5..].
    if (d.countSpec >= 0 && n != 1) {
      if (n == 0)
        out_ << "..]";
      else
        out_ << ".." << first + n - 1 << "]";
    } else {
      out_ << "]";
    }
  }

  void Record(int position, const Layout& L, int r) {
    const Range& range = ranges_[position];
    const std::uint8_t* rec = range.data + static_cast<std::size_t>(r) * range.elem;
    out_ << "  [" << r << "]";
    for (const FieldMap& f : L.fields) {
      switch (f.kind) {
        case FieldMap::kCopy:
          // Labels are file offsets, while the values come from the native record. The run is cut
          // into 4-byte words; v starts at 0 because a shorter last piece fills only part of it.
          for (std::uint32_t w = 0; w < f.width; w += 4) {
            out_ << " +" << f.fileOffset + w << "=";
            std::uint32_t v = 0;
            std::memcpy(&v, rec + f.nativeOffset + w, std::min<std::uint32_t>(4, f.width - w));
            out_ << std::hex << v << std::dec;
          }
          break;
        case FieldMap::kWide: {
          std::uint64_t v;
          std::memcpy(&v, rec + f.nativeOffset, 8);
          out_ << " +" << f.fileOffset << "=" << std::hex << v << std::dec;
          break;
        }
        case FieldMap::kPointer: Pointer(L, static_cast<std::size_t>(f.pointer), rec); break;
      }
    }
    out_ << "\n";
  }

  IESIFile* f_;
  std::ostream& out_;
  int n_ = 0;
  bool schema_ = false;
  std::vector<Range> ranges_;
};

}  // namespace

void DumpFile(IESIFile* file, std::ostream& out, bool headersOnly) { Dumper(file, out).Run(headersOnly); }

}  // namespace esi
