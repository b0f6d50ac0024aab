/*
 * Works out how a record with 4-byte pointers in the file maps to one with 8-byte pointers in
 * memory. BuildLayout turns a list of pointer and wide fields into an ordered list of copy,
 * pointer and wide steps with both offsets. The table in Defs describes the predefined types, and
 * Layouts runs it through BuildLayout once, on first use. The lookups at the end take k from 1 up,
 * where k stands for section -k.
 */
#include "objfile/esi_layout.h"

#include <algorithm>
#include <array>

#include "objfile/esi.h"

namespace esi {

// Returns false for a negative size, an unknown count spec, a field outside the record,
// overlapping fields or a count that is not in plain bytes. By then out may be partly filled, so
// use it only after true.
bool BuildLayout(std::int32_t fileSize, const std::vector<PointerDesc>& pointers,
                 const std::vector<std::int32_t>& wideOffsets, Layout& out) {
  out = Layout{};
  if (fileSize < 0) return false;
  struct Item {
    std::int32_t offset;
    std::int32_t pointer;  // -1 for a wide word
  };
  std::vector<Item> items;
  items.reserve(pointers.size() + wideOffsets.size());
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    const PointerDesc& d = pointers[i];
    if (d.countSpec < kCountString) return false;
    items.push_back({d.offset, static_cast<std::int32_t>(i)});
  }
  for (std::int32_t w : wideOffsets) items.push_back({w, -1});
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.offset < b.offset; });

  // End of what is laid out so far, in the file record and in the native one. They drift apart as
  // pointers widen and padding is added.
  std::uint32_t file = 0, native = 0;
  auto copy = [&](std::uint32_t end) {
    if (end > file) {
      out.fields.push_back({FieldMap::kCopy, file, native, end - file});
      native += end - file;
      file = end;
    }
  };
  for (const Item& it : items) {
    // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap and pass.
    if (it.offset < 0 || static_cast<std::int64_t>(it.offset) + 4 > fileSize) return false;
    // The items are sorted, so a start before the previous end is an overlap: after a field at 8,
    // file is 12 and one at 10 is refused. Equal offsets fail too, so the order the sort gives
    // them does not matter.
    if (static_cast<std::uint32_t>(it.offset) < file) return false;  // overlap
    copy(static_cast<std::uint32_t>(it.offset));
    // The native field is 8 bytes wide and aligned to 8. A pointer at file offset 4 after one
    // plain integer moves from native 4 to 8.
    native = (native + 7) & ~7u;
    FieldMap f{it.pointer >= 0 ? FieldMap::kPointer : FieldMap::kWide, file, native, 8};
    f.pointer = it.pointer;
    out.fields.push_back(f);
    native += 8;
    file += 4;
  }
  copy(static_cast<std::uint32_t>(fileSize));
  // Pads the end so that the 8-byte fields stay aligned in an array of records. CRelocationInfo
  // ends at native 36 and becomes 40. Without such fields the native size equals the file size.
  if (!items.empty()) native = (native + 7) & ~7u;

  out.fileSize = fileSize;
  out.nativeSize = native;
  out.pointers = pointers;
  out.countNative.assign(pointers.size(), 0);
  out.pointerNative.assign(pointers.size(), 0);
  for (const FieldMap& f : out.fields)
    if (f.kind == FieldMap::kPointer) out.pointerNative[f.pointer] = f.nativeOffset;
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    const std::int32_t c = pointers[i].countSpec;
    if (c < 0) continue;
    // The count must be a plain 32-bit integer of the record.
    bool found = false;
    for (const FieldMap& f : out.fields) {
      if (f.kind == FieldMap::kCopy && static_cast<std::uint32_t>(c) >= f.fileOffset &&
          static_cast<std::uint64_t>(c) + 4 <= f.fileOffset + f.width) {
        // In CSegmentInfo the count at file offset 8 lies in the run that starts at file 4 and
        // native 8, so its native offset is 8 + (8 - 4) = 12.
        out.countNative[i] = f.nativeOffset + (c - f.fileOffset);
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

namespace {

struct Def {
  const char* name;
  std::int32_t size;
  std::vector<PointerDesc> pointers;
  // File offsets of words that take 4 bytes in the file and 8 in memory.
  std::vector<std::int32_t> wide;
};

constexpr std::int32_t S = kCountString;
constexpr std::int32_t O = kCountOne;

// The schema, in the order -1 .. -26. Pointer fields in declaration order.
const std::vector<Def>& Defs() {
  // Each triple is target section, offset of the pointer and count spec. {kDependenceInfo, 8, 4}
  // is a pointer at 8 to an array whose length is the integer at 4.
  static const std::vector<Def> defs = {
      {"CFormatInfo", 4, {}, {}},
      {"Data", 1, {}, {}},
      {"PChar", 1, {}, {}},
      {"CDependenceInfo", 12, {{kPChar, 0, S}, {kDependenceInfo, 8, 4}}, {}},
      {"CAreaInfo", 16, {{kAreaInfo, 12, O}, {kPCValueInfoType, 4, 0}, {kPChar, 8, S}}, {}},
      {"CBreakInfo", 36, {{kValueInfo, 4, O}, {kData, 8, 12}, {kValueInfo, 24, O}, {kData, 28, 32}}, {}},
      {"CLineInfo", 32, {{kAreaInfo, 12, O}, {kBreakInfo, 20, 16}, {kPCValueInfoType, 28, 24}}, {}},
      {"CFileLineInfo", 8, {{kPChar, 0, S}}, {}},
      {"CDeclarationInfo", 20, {{kPChar, 4, S}, {kPChar, 8, S}, {kFileLineInfo, 12, O}, {kFileLineInfo, 16, O}}, {}},
      {"CExtraValueInfo", 8, {}, {}},
      {"CEnumInfo", 8, {{kPChar, 4, S}}, {}},
      {"CTypeInfo", 20, {{kPChar, 4, S}, {kComplexTypeInfo, 16, O}}, {}},
      {"CComplexTypeInfo",
       44,
       {{kValueAttributesInfo, 0, O},
        {kEnumInfo, 24, O},
        {kFieldInfo, 28, O},
        {kPointerMemoryInfo, 32, O},
        {kTypeInfo, 36, O},
        {kGenericPointerMemoryType, 40, O}},
       {}},
      {"CFieldInfo", 16, {{kPChar, 0, S}, {kTypeInfo, 12, O}}, {}},
      {"CPointerInfo", 12, {{kPChar, 8, S}}, {}},
      {"CPointerMemoryInfo", 20, {{kPChar, 0, S}, {kPChar, 4, S}}, {}},
      {"CGenericPointerMemoryType", 28, {{kPointerMemoryInfo, 24, 20}}, {}},
      {"CExpressionInfo", 20, {{kExpressionInfo, 8, O}, {kExpressionInfo, 12, O}, {kValueInfo, 16, O}}, {}},
      {"CValueInfo",
       72,
       {{kPChar, 0, S},
        {kPChar, 8, S},
        {kValueInfo, 20, O},
        {kAreaInfo, 56, O},
        {kTypeInfo, 60, O},
        {kExtraValueInfo, 64, O},
        {kExpressionInfo, 68, O}},
       {16}},
      {"CRelocationInfo", 32, {{kValueInfo, 16, O}}, {}},
      {"CSegmentGroupInfo", 36, {{kPChar, 0, S}, {kPChar, 4, S}, {kSegmentInfo, 32, 28}}, {}},
      {"CSegmentInfo", 32, {{kPChar, 0, S}, {kLineInfo, 12, 8}, {kValueInfo, 20, 16}, {kSectionInfo, 28, 24}}, {}},
      {"CSectionInfo", 24, {{kData, 8, O}, {kRelocationInfo, 20, 16}}, {}},
      {"CValueAttributesInfo", 8, {{kValueAttributesInfoItem, 4, 0}}, {}},
      {"CValueAttributesInfoItem", 8, {}, {}},
      {"PCValueInfo", 4, {{kValueInfo, 0, O}}, {}},
  };
  return defs;
}

const std::array<Layout, kPredefinedCount>& Layouts() {
  static const std::array<Layout, kPredefinedCount> layouts = [] {
    std::array<Layout, kPredefinedCount> a;
    for (int i = 0; i < kPredefinedCount; ++i) {
      const Def& d = Defs()[i];
      BuildLayout(d.size, d.pointers, d.wide, a[i]);
      // Has to follow BuildLayout, which resets the whole layout first.
      a[i].predefined = true;
    }
    return a;
  }();
  return layouts;
}

}  // namespace

const Layout& PredefinedLayout(int k) { return Layouts()[k - 1]; }

const char* PredefinedName(int k) { return Defs()[k - 1].name; }

// Compares pointers position by position, so the same fields declared in another order do not
// match. Wide fields are not compared.
bool MatchesPredefined(int k, std::int32_t fileSize, const std::vector<PointerDesc>& pointers) {
  const Def& d = Defs()[k - 1];
  if (d.size != fileSize || d.pointers.size() != pointers.size()) return false;
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    const PointerDesc& a = d.pointers[i];
    const PointerDesc& b = pointers[i];
    if (a.target != b.target || a.offset != b.offset || a.countSpec != b.countSpec) return false;
  }
  return true;
}

}  // namespace esi
