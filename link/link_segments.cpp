// Memories and segments of a link: concatenation of the modules' contributions, the
// overlap and bounds checks, placement of relocatable segments and the patching of
// relocations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/engine/engine_messages.h"
#include "asm/engine/expression.h"
#include "asm/engine/operand_field.h"
#include "asm/engine/tolm_exception.h"
#include "link/linker.h"

namespace Tolm {

namespace {

std::uint32_t Mask(std::uint32_t k) { return k >= 32 ? 0xFFFFFFFFu : ((1u << k) - 1u); }

// A name for the value of a relocation: its own, else the first named value its tree uses.
const char* NameOf(const esi::CValueInfo* value, const esi::CExpressionInfo* node, int depth = 0) {
  if (value && value->Name && *value->Name) return value->Name;
  if (!node || depth > 64) return nullptr;
  if (node->Leaf && node->Leaf->Name && *node->Leaf->Name) return node->Leaf->Name;
  if (const char* n = NameOf(nullptr, node->Left, depth + 1)) return n;
  return NameOf(nullptr, node->Right, depth + 1);
}

}  // namespace

// ---------------------------------------------------------------- segments

CLinkSegment::CLinkSegment(CLinkMemory* memory, const CString& name, const esi::CSegmentInfo* first, bool relocatable)
    : memory_(memory), name_(name), relocatable_(relocatable) {
  if (first) record = *first;
  record.Name = name_.c_str();
  record.LineCount = 0;
  record.Lines = nullptr;
  record.ValueCount = 0;
  record.Values = nullptr;
  record.SectionCount = 0;
  record.Sections = nullptr;
  bytesPerUnit_ = memory->BytesPerUnit();
  start_ = relocatable ? 0 : memory->First();
  last_ = relocatable ? memory->Last() - memory->First() : memory->Last();
  fillEnd_ = 0;
  own.Name = name_.c_str();
  own.Flags = 20;
  own.ResourceName = memory->ResourceName();
  own.Type = kResourceMemory;
  own.First = start_;
  own.Width = memory->UnitBits();
}

void CLinkSegment::RefreshFillEnd() {
  if (relocatable_ && !sections_.empty()) fillEnd_ = sections_.back().rec->Start + sections_.back().rec->Size;
}

std::uint32_t CLinkSegment::HighestEnd() const {
  std::uint32_t end = 0;
  for (const CLinkSection& s : sections_) end = std::max(end, s.rec->Start + s.rec->Size);
  return end;
}

void CLinkSegment::Overlap(const CLinkSection&) const {
  throw CStrException(Concat(name_, " : ") + GetMessageText(Msg::SegmentBoundsViolation));
}

void CLinkSegment::Insert(const CLinkSection& s) {
  const std::uint32_t start = s.rec->Start;
  const auto at = std::upper_bound(sections_.begin(), sections_.end(), start,
                                   [](std::uint32_t a, const CLinkSection& b) { return a < b.rec->Start; });
  const std::uint64_t prevEnd =
      at == sections_.begin() ? start_ : std::uint64_t{std::prev(at)->rec->Start} + std::prev(at)->rec->Size;
  const std::uint64_t nextStart = at == sections_.end() ? std::uint64_t{last_} + 1 : at->rec->Start;
  if (start < prevEnd || std::uint64_t{start} + s.rec->Size > nextStart) Overlap(s);
  sections_.insert(at, s);
}

void CLinkSegment::Merge(CLinkModule* module, esi::CSegmentInfo* rec) {
  const std::uint32_t offset = relocatable_ ? fillEnd_ : 0;
  for (std::uint32_t i = 0; i < rec->LineCount && rec->Lines; ++i) {
    rec->Lines[i].Address += offset;
    lines_.push_back(&rec->Lines[i]);
  }
  for (std::uint32_t i = 0; i < rec->ValueCount && rec->Values; ++i) {
    esi::CValueInfo* v = &rec->Values[i];
    v->First += offset;
    v->ResourceName = memory_->ResourceName();
    values_.push_back(v);
  }
  const CString damaged = Concat(module->Name(), " : damaged object file (segment ") + name_ + ")";
  for (std::uint32_t i = 0; i < rec->SectionCount && rec->Sections; ++i) {
    esi::CSectionInfo* s = &rec->Sections[i];
    s->Start += offset;
    // The file names only the first byte of a section's data and the relocations' places
    // inside it; neither is trusted.
    const std::uint64_t bytes = std::uint64_t{s->Size} * bytesPerUnit_;
    if (s->Data && !module->DataHolds(s->Data, bytes)) throw CStrException(damaged);
    for (std::uint32_t k = 0; k < s->RelocationCount && s->Relocations; ++k) {
      const esi::CRelocationInfo& r = s->Relocations[k];
      const std::uint64_t bits = std::uint64_t{r.Width} + r.BitPosition;
      if (!s->Data || !r.Value || bits > 32 || std::uint64_t{r.Offset} + (bits + 7) / 8 > bytes)
        throw CStrException(damaged);
    }
  }
  for (std::uint32_t i = 0; i < rec->SectionCount && rec->Sections; ++i) Insert({&rec->Sections[i], module, this});
}

void CLinkSegment::Collect() {
  RefreshFillEnd();
  std::vector<esi::CSectionInfo> copies;
  copies.reserve(sections_.size());
  for (const CLinkSection& s : sections_) copies.push_back(*s.rec);
  collected_ = std::move(copies);
  for (std::size_t i = 0; i < sections_.size(); ++i) sections_[i].rec = &collected_[i];
}

void CLinkSegment::MoveTo(std::uint32_t c, CLinkSegment* absolute) {
  const std::uint32_t size = fillEnd_ - start_;
  own.First = c;
  own.Count = size;
  own.Bytes = size * bytesPerUnit_;
  own.ValueBytes = static_cast<std::uint32_t>((std::uint64_t{size} * memory_->UnitBits() + 7) / 8);
  absolute->placed_.push_back(this);
  for (esi::CValueInfo* v : values_) {
    v->First += c;
    v->ResourceName = memory_->ResourceName();
    absolute->values_.push_back(v);
  }
  for (esi::CLineInfo* l : lines_) {
    l->Address += c;
    absolute->lines_.push_back(l);
  }
  for (CLinkSection& s : sections_) {
    s.rec->Start += c;
    absolute->Insert(s);
  }
}

void CLinkSegment::Relocate(CLinkEvaluator& evaluator) {
  for (const CLinkSection& s : sections_) {
    esi::CSectionInfo* section = s.rec;
    for (std::uint32_t k = 0; k < section->RelocationCount && section->Relocations; ++k) {
      const esi::CRelocationInfo& r = section->Relocations[k];
      esi::CValueInfo* value = r.Value;
      const esi::CExpressionInfo* tree = value->Expression;
      // A message of this field: where it stands, then the text.
      auto located = [&](const std::string& text) {
        const char* symbol = NameOf(value, tree);
        return std::string(s.module->Name().c_str()) + " : " + s.origin->Name().c_str() + " : " +
               (symbol ? symbol : "expression") + " : " + text;
      };
      auto fail = [&](const std::string& text) { throw CStrException(located(text).c_str()); };
      // The evaluation folds the tree: its operator is taken first.
      const std::uint32_t op = tree ? tree->Node & ~0xFu : 0;
      CEvalFailure failure;
      if (!evaluator.EvaluateValue(value, failure)) fail(failure.Text());
      if (r.Width == 0) continue;  // a field of no bits

      std::uint8_t* at = section->Data + r.Offset;
      const std::uint32_t n = (r.Width + r.BitPosition + 7) / 8;
      std::uint32_t w = 0;
      for (std::uint32_t i = 0; i < n; ++i) w |= std::uint32_t{at[i]} << (8 * i);
      const std::uint32_t v = r.Shift >= 32 ? 0 : value->First >> r.Shift;
      const std::uint32_t width = r.Width, pos = r.BitPosition;
      if (r.Kind == 1 || r.Kind == 2) {
        const std::uint32_t old = (w >> pos) & Mask(width);
        if (width < 32) {
          // The sum must fit the field read either way (an assembler may have stored a
          // negative offset in it).
          const std::int64_t sv = r.Shift ? std::int64_t{v} : std::int64_t{static_cast<std::int32_t>(v)};
          const std::int64_t oldSigned =
              (old >> (width - 1)) & 1u ? std::int64_t{old} - (std::int64_t{1} << width) : std::int64_t{old};
          const std::int64_t lo = -(std::int64_t{1} << (width - 1)), hi = (std::int64_t{1} << width) - 1;
          const std::int64_t r1 = r.Kind == 2 ? std::int64_t{old} + sv : std::int64_t{old} - sv;
          const std::int64_t r2 = r.Kind == 2 ? oldSigned + sv : oldSigned - sv;
          if ((r1 < lo || r1 > hi) && (r2 < lo || r2 > hi))
            fail("Operand " + std::to_string(r2 < lo || r2 > hi ? r1 : r2) + " not in range [" + std::to_string(lo) +
                 ".." + std::to_string(hi) + "]");
        }
        const std::uint32_t field = (r.Kind == 2 ? old + v : old - v) & Mask(width);
        w = (field << pos) | (w & (~Mask(width + pos) | Mask(pos)));
      } else if (r.Kind == kRelocationSamePage) {
        // A jump within a page: the target must share the page of the address Minimum units
        // after the field (the next instruction).
        const std::uint32_t next =
            section->Start + r.Offset / (bytesPerUnit_ ? bytesPerUnit_ : 1) + static_cast<std::uint32_t>(r.Minimum);
        const std::uint32_t mask = static_cast<std::uint32_t>(r.Maximum);
        if (((value->First ^ next) & ~mask) != 0) {
          char text[96];
          std::snprintf(text, sizeof text, "%04Xh: not in the page %04Xh..%04Xh", value->First, next & ~mask,
                        (next & ~mask) + mask);
          fail(std::string(GetMessageText(Msg::InvalidRange)) + " " + text);
        }
        w |= (v & Mask(width)) << pos;
      } else {
        const std::int32_t whole = static_cast<std::int32_t>(value->First);
        if (r.Kind != 0 && r.Minimum <= r.Maximum && (r.Minimum != 0 || r.Maximum != 0) &&
            (whole < r.Minimum || whole > r.Maximum)) {
          const std::string text = "Operand " + std::to_string(whole) + " not in range [" +
                                   std::to_string(r.Minimum) + ".." + std::to_string(r.Maximum) + "]";
          // low and high as the PIC17 and 370 take them leave the range to the field: the
          // assembler, folding them, places the field's bits with a warning, and so does the
          // link, so that a label's low byte is the same whether it is known early or late.
          if (op != kOpCodeWholeLow && op != kOpCodeSignedHigh) fail(text);
          ReportLinkWarning(located(text).c_str());
        }
        w |= (v & Mask(width)) << pos;
      }
      for (std::uint32_t i = 0; i < n; ++i) at[i] = static_cast<std::uint8_t>(w >> (8 * i));
    }
    section->RelocationCount = 0;
    section->Relocations = nullptr;
  }
}

void CLinkSegment::Write(IESIFile* file) {
  auto add = [&](int type, const void* records, std::size_t count) {
    if (count && file->GetSection(type)->Add(records, static_cast<int>(count)) == 0) throw CRecordsRefused{};
  };
  if (!lines_.empty()) {
    // Lines that still lie as one array of their module (one module's segment, the usual
    // case) are written from where they were loaded; others are gathered into one array.
    esi::CLineInfo* first = lines_.front();
    bool inPlace = true;
    for (std::size_t i = 1; i < lines_.size() && inPlace; ++i) inPlace = lines_[i] == first + i;
    if (!inPlace) {
      lineArray_.clear();
      lineArray_.reserve(lines_.size());
      for (const esi::CLineInfo* l : lines_) lineArray_.push_back(*l);
      first = lineArray_.data();
    }
    record.LineCount = static_cast<std::uint32_t>(lines_.size());
    record.Lines = first;
    add(esi::kLineInfo, first, lines_.size());
  }
  // Only sections with data go into the file; reservations kept their room while placing.
  written_.clear();
  for (const esi::CSectionInfo& s : collected_) {
    if (!s.Data) continue;
    written_.push_back(s);
    add(esi::kData, s.Data, std::size_t{s.Size} * bytesPerUnit_);
  }
  record.SectionCount = static_cast<std::uint32_t>(written_.size());
  record.Sections = written_.empty() ? nullptr : written_.data();
  for (CLinkSegment* placed : placed_) add(esi::kValueInfo, &placed->own, 1);
  add(esi::kSegmentInfo, &record, 1);
}

// ---------------------------------------------------------------- memories

CLinkMemory::CLinkMemory(const CString& name, const esi::CSegmentGroupInfo& first) : group(first), name_(name) {
  group.Name = name_.c_str();
  group.SegmentCount = 0;
  group.Segments = nullptr;
  bytesPerUnit_ = (group.UnitBits + 7) / 8;
}

CLinkSegment* CLinkMemory::Segment(const char* name, const esi::CSegmentInfo* rec, bool relocatable) {
  const std::string_view key(name ? name : "");
  if (absolute_ && (!relocatable || CompareNoCase(absolute_->Name().View(), key) == 0)) return absolute_;
  if (relocatable) {
    const auto it = segments_.find(key);
    if (it != segments_.end()) return it->second.get();
  }
  auto seg = std::make_unique<CLinkSegment>(this, relocatable ? CString(key) : name_, rec, relocatable);
  CLinkSegment* s = seg.get();
  if (relocatable)
    segments_.emplace(std::string(key), std::move(seg));
  else {
    absoluteOwner_ = std::move(seg);
    absolute_ = s;
  }
  return s;
}

CLinkSegment* CLinkMemory::EnsureAbsolute() {
  if (!absolute_) Segment(name_.c_str(), nullptr, false);
  return absolute_;
}

void CLinkMemory::RefreshFillEnds() {
  for (auto& [key, seg] : segments_) seg->RefreshFillEnd();
}

void CLinkMemory::Place() {
  CLinkSegment* absolute = EnsureAbsolute();
  for (auto& [key, seg] : segments_) {
    seg->Collect();
    const std::uint64_t size = seg->FillEnd() - seg->Start();
    // First fit: the lowest hole of the absolute segment that holds the whole segment, never
    // on the registers that share the memory's lowest addresses.
    std::uint64_t c = std::max(absolute->Start(), group.RelocatableFrom);
    for (const CLinkSection& s : absolute->Sections()) {
      if (c + size <= s.rec->Start) break;
      c = std::max<std::uint64_t>(c, std::uint64_t{s.rec->Start} + s.rec->Size);
    }
    if (c + size > std::uint64_t{Last()} + 1) throw CStrException(Concat("Can't relocate segment ", seg->Name()));
    seg->MoveTo(static_cast<std::uint32_t>(c), absolute);
  }
}

void CLinkMemory::Relocate(CLinkEvaluator& evaluator) {
  CLinkSegment* absolute = EnsureAbsolute();
  absolute->Collect();
  absolute->Relocate(evaluator);
}

}  // namespace Tolm
