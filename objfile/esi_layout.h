// Field tables of ESI record types: how a native record maps onto its 32-bit file form.
#pragma once

#include <cstdint>
#include <vector>

namespace esi {

// One pointer field as the file declares it.
struct PointerDesc {
  std::int32_t target;     // section index, negative from the end
  std::int32_t offset;     // file offset of the field inside the record
  std::int32_t countSpec;  // >= 0 file offset of the count, -1 one record, -2 string
};

inline constexpr std::int32_t kCountOne = -1;
inline constexpr std::int32_t kCountString = -2;

// One step of the conversion between a native record and a file record.
struct FieldMap {
  enum Kind : std::uint8_t {
    kCopy,     // width bytes kept as they are
    kPointer,  // 4-byte offset in the file, native pointer in memory
    kWide,     // 4-byte word in the file, zero-extended 8-byte slot in memory
  };
  Kind kind;
  std::uint32_t fileOffset;
  std::uint32_t nativeOffset;
  std::uint32_t width;        // kCopy only
  std::int32_t pointer = -1;  // kPointer: index into Layout::pointers
};

struct Layout {
  std::int32_t fileSize = 1;
  std::uint32_t nativeSize = 1;
  std::vector<PointerDesc> pointers;         // declaration order (the file's order)
  std::vector<std::uint32_t> countNative;    // per pointer: native offset of its count
  std::vector<std::uint32_t> pointerNative;  // per pointer: native offset of the field
  std::vector<FieldMap> fields;              // conversion steps in file order
  bool predefined = false;
};

// Builds the field table of a file layout. wideOffsets lists 4-byte integer fields that
// get an 8-byte native slot. False when the layout is unusable: record size below 1,
// fields outside the record or overlapping, or a count field not a plain integer.
bool BuildLayout(std::int32_t fileSize, const std::vector<PointerDesc>& pointers,
                 const std::vector<std::int32_t>& wideOffsets, Layout& out);

// The predefined type -k, k = 1..26.
const Layout& PredefinedLayout(int k);
const char* PredefinedName(int k);

// True when a file layout equals the predefined layout of type -k.
bool MatchesPredefined(int k, std::int32_t fileSize, const std::vector<PointerDesc>& pointers);

}  // namespace esi
