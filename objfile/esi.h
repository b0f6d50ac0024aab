// ESI object files: the container interfaces of Esilib and the native records of the
// 26 predefined record types shared by the assembler engine, the linker, the debug
// loader, the converters and the compiler.
//
// In memory a record is a native struct: integer fields are 32-bit, pointer fields are
// native pointers. In the file every field is 32-bit little-endian and a pointer is the
// byte offset of its target inside the target section's data (-1 for null). Esilib
// converts between the two when it saves and loads, field by field; a loaded section is
// a native array of records whose pointers point into the loaded file's other arrays.
//
// A caller's own record type (a section given a layout with IESISection::SetLayout) is
// described by its file layout; its native struct is the natural one for that layout:
// the bytes between pointer fields keep their order, and each 4-byte pointer field of
// the file becomes an 8-byte aligned native pointer. A struct of 32-bit integers (or
// smaller ones inside 4-byte groups) and pointers is laid out that way by the compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IESISection;

// One ESI container file. Created by GetESIFileInterface / GetPureESIFileInterface and
// destroyed through Release, never deleted.
class IESIFile {
 public:
  virtual int Release() = 0;
  virtual bool IsLoaded() = 0;
  virtual void Clear() = 0;
  // index >= 0: that position; negative: counted from the end (-1 is the last).
  virtual IESISection* GetSection(int index) = 0;
  virtual void Init(int n) = 0;
  virtual int AddSections(int n) = 0;
  virtual void SetId(const void* id) = 0;
  virtual int GetImageSize() = 0;
  // Opens a text log (truncated); null closes it. Call it after Init.
  virtual void SetLog(const char* file) = 0;
  virtual bool Reserved(void* unused) = 0;
  virtual bool SaveToFile(const char* file, bool addAll, bool packed) = 0;
  virtual const void* GetId() = 0;
  virtual int GetSectionCount() = 0;
  virtual const char* GetTypeName(int index) = 0;
  // True when p lies inside the records of the loaded file.
  virtual bool IsInImage(const void* p) = 0;
  virtual bool LoadFromFile(const char* file) = 0;
  virtual bool LoadFromMemory(const void* image, unsigned size) = 0;
  virtual IESIFile* Duplicate() = 0;

 protected:
  ~IESIFile() = default;
};

// One typed section. A writer section (after Init/AddSections) registers caller-owned
// blocks of native records; a reader section (after a load) views native records.
class IESISection {
 public:
  virtual void SetName(const char* name) = 0;
  // File layout: record size in bytes and p pointer fields, each with its offset in
  // the file record, its count spec (>= 0: file offset of the i32 count field in the
  // same record; -1: one record or null; -2: zero-terminated string) and the index of
  // the section it points into (negative: from the end of the section list).
  virtual void SetLayout(int recordSize, int p, const int* offsets, const int* countSpecs, const int* targetTypes) = 0;
  // Registers count records at records (not copied: they stay the caller's and must
  // stay valid and unchanged until the file is saved). 1 added, 2 already held,
  // 0 refused (partial overlap).
  virtual int Add(const void* records, int count) = 0;
  virtual int AddString(const char* s) = 0;
  virtual const char* GetName() = 0;
  virtual const void* GetData() = 0;
  // Reader sections: sizes of the native records.
  virtual int GetDataSize() = 0;
  virtual int GetCount() = 0;
  virtual int GetElementSize() = 0;

 protected:
  ~IESISection() = default;
};

extern "C" {
// Each makes a new, empty file object (null when memory runs out).
// The ESI variant declares the 26 predefined record types in Init.
void GetESIFileInterface(IESIFile** out);
void GetPureESIFileInterface(IESIFile** out);
typedef void (*GetESIFileInterfaceProc)(IESIFile** out);
}

namespace esi {

// The library file and its exports, as tools bind them at run time.
inline constexpr const char kLibraryName[] = "Esilib.so";
inline constexpr const char kGetESIFileInterfaceName[] = "GetESIFileInterface";
inline constexpr const char kGetPureESIFileInterfaceName[] = "GetPureESIFileInterface";

inline constexpr std::uint32_t kMagic = 0x7FEC5AB;
inline constexpr int kHeaderSize = 28;
inline constexpr int kPredefinedCount = 26;
// The version the tools store in their CFormatInfo record.
inline constexpr std::uint32_t kFormatVersion = 10;

// Section indexes of the predefined record types (counted from the end of the list).
enum Type : int {
  kFormatInfo = -1,
  kData = -2,
  kPChar = -3,
  kDependenceInfo = -4,
  kAreaInfo = -5,
  kBreakInfo = -6,
  kLineInfo = -7,
  kFileLineInfo = -8,
  kDeclarationInfo = -9,
  kExtraValueInfo = -10,
  kEnumInfo = -11,
  kTypeInfo = -12,
  kComplexTypeInfo = -13,
  kFieldInfo = -14,
  kPointerInfo = -15,
  kPointerMemoryInfo = -16,
  kGenericPointerMemoryType = -17,
  kExpressionInfo = -18,
  kValueInfo = -19,
  kRelocationInfo = -20,
  kSegmentGroupInfo = -21,
  kSegmentInfo = -22,
  kSectionInfo = -23,
  kValueAttributesInfo = -24,
  kValueAttributesInfoItem = -25,
  kPCValueInfoType = -26,
};

struct CValueInfo;
struct CAreaInfo;
struct CBreakInfo;
struct CTypeInfo;
struct CComplexTypeInfo;
struct CFieldInfo;
struct CPointerMemoryInfo;
struct CGenericPointerMemoryType;
struct CExpressionInfo;
struct CExtraValueInfo;
struct CEnumInfo;
struct CLineInfo;
struct CSegmentInfo;
struct CSectionInfo;
struct CRelocationInfo;
struct CValueAttributesInfo;
struct CValueAttributesInfoItem;

// Record -26: one pointer to a value record; arrays of them hang from areas and lines.
using PCValueInfo = CValueInfo*;

// -1 (4 bytes in the file).
struct CFormatInfo {
  std::uint32_t Version;
};

// -4 (12): a source file and the files it depends on.
struct CDependenceInfo {
  const char* Name;           // +0
  std::uint32_t Count;        // +4
  CDependenceInfo* Children;  // +8, Count records
};

// -5 (16): a scope.
struct CAreaInfo {
  std::uint32_t ValueCount;  // +0
  PCValueInfo* Values;       // +4, ValueCount pointers
  const char* Name;          // +8, the source file's name
  CAreaInfo* Parent;         // +12, enclosing area or null
};

// -6 (36): a break of a source line.
struct CBreakInfo {
  std::uint32_t Flags;          // +0
  CValueInfo* Condition;        // +4
  std::uint8_t* ConditionData;  // +8, ConditionSize bytes in Data
  std::uint32_t ConditionSize;  // +12
  std::uint32_t PassCounter;    // +16
  std::uint32_t PassCount;      // +20
  CValueInfo* Action;           // +24
  std::uint8_t* ActionData;     // +28, ActionSize bytes in Data
  std::uint32_t ActionSize;     // +32
};

// -7 (32): a source line with code.
struct CLineInfo {
  std::uint32_t Segment;     // +0
  std::uint32_t Address;     // +4
  std::uint32_t Line;        // +8
  CAreaInfo* Area;           // +12
  std::uint32_t BreakCount;  // +16
  CBreakInfo* Breaks;        // +20, BreakCount records
  std::uint32_t ValueCount;  // +24
  PCValueInfo* Values;       // +28, ValueCount pointers
};

// -8 (8).
struct CFileLineInfo {
  const char* Name;    // +0
  std::uint32_t Line;  // +4
};

// -9 (20).
struct CDeclarationInfo {
  std::uint32_t Flags;   // +0
  const char* Name;      // +4
  const char* TypeName;  // +8
  CFileLineInfo* Line1;  // +12
  CFileLineInfo* Line2;  // +16
};

// -10 (8): no pointer fields.
struct CExtraValueInfo {
  std::uint32_t Word0;  // +0
  std::uint32_t Word1;  // +4
};

// -11 (8).
struct CEnumInfo {
  std::uint32_t Value;  // +0
  const char* Name;     // +4
};

// -12 (20).
struct CTypeInfo {
  std::uint32_t Flags;        // +0
  const char* Name;           // +4
  std::uint32_t Size;         // +8, bits
  std::uint32_t Kind;         // +12
  CComplexTypeInfo* Complex;  // +16
};

// -13 (44).
struct CComplexTypeInfo {
  CValueAttributesInfo* Attributes;           // +0
  std::uint32_t Word4;                        // +4
  std::uint32_t Count;                        // +8, element count
  std::uint32_t Word12;                       // +12
  std::uint32_t Word16;                       // +16
  std::uint32_t Word20;                       // +20
  CEnumInfo* Enum;                            // +24
  CFieldInfo* Fields;                         // +28
  CPointerMemoryInfo* PointerMemory;          // +32
  CTypeInfo* Element;                         // +36
  CGenericPointerMemoryType* GenericPointer;  // +40
};

// -14 (16).
struct CFieldInfo {
  const char* Name;         // +0
  std::uint32_t BitOffset;  // +4
  std::uint32_t BitSize;    // +8
  CTypeInfo* Type;          // +12
};

// -15 (12).
struct CPointerInfo {
  std::uint32_t Word0;  // +0
  std::uint32_t Start;  // +4
  const char* Memory;   // +8
};

// -16 (20).
struct CPointerMemoryInfo {
  const char* Name;      // +0
  const char* Name2;     // +4
  std::uint32_t Word8;   // +8
  std::uint32_t Word12;  // +12
  std::uint32_t Word16;  // +16
};

// -17 (28).
struct CGenericPointerMemoryType {
  std::uint32_t Words[5];        // +0 .. +16
  std::uint32_t Count;           // +20
  CPointerMemoryInfo* Memories;  // +24, Count records
};

// -18 (20): a node of an expression tree.
struct CExpressionInfo {
  std::uint32_t Node;      // +0: bits 0-3 kind, bits 4 and up operator
  std::uint32_t Value;     // +4
  CExpressionInfo* Left;   // +8
  CExpressionInfo* Right;  // +12
  CValueInfo* Leaf;        // +16
};

// -19 (72): a program value.
struct CValueInfo {
  const char* Name;          // +0
  std::uint32_t Flags;       // +4
  const char* ResourceName;  // +8
  std::uint8_t Type;         // +12, then 3 bytes kept as they are
  std::uint8_t TypePad[3];
  // +16: a 32-bit word in the file, zero-extended on load and truncated on save. The
  // debug loader binds the resource here at run time, hence the native width.
  union {
    void* Resource;
    std::uint64_t ResourceRef;
  };
  CValueInfo* Index;            // +20
  std::uint32_t Reserved;       // +24
  std::uint32_t First;          // +28
  std::uint32_t Count;          // +32
  std::uint32_t Width;          // +36
  std::uint32_t Bytes;          // +40
  std::uint32_t FirstBit;       // +44
  std::uint32_t TotalBits;      // +48
  std::uint32_t ValueBytes;     // +52
  CAreaInfo* Area;              // +56
  CTypeInfo* TypeInfo;          // +60
  CExtraValueInfo* Extra;       // +64
  CExpressionInfo* Expression;  // +68
};

// -20 (32): one part of an operand field to patch.
struct CRelocationInfo {
  std::uint32_t Kind;         // +0
  std::uint32_t Offset;       // +4
  std::uint32_t Width;        // +8
  std::uint32_t BitPosition;  // +12
  CValueInfo* Value;          // +16
  std::uint32_t Shift;        // +20
  std::int32_t Minimum;       // +24
  std::int32_t Maximum;       // +28
};

// -21 (36).
struct CSegmentGroupInfo {
  const char* Name;          // +0
  const char* ResourceName;  // +4
  std::uint32_t UnitBits;    // +8
  // First address a relocatable segment may take, behind the registers that share the
  // memory's addresses (0: the memory's first address, as in files of older tools).
  std::uint32_t RelocatableFrom;  // +12
  std::uint32_t Word16;           // +16
  std::uint32_t FirstAddress;     // +20
  std::uint32_t LastAddress;      // +24
  std::uint32_t SegmentCount;     // +28
  CSegmentInfo* Segments;         // +32, SegmentCount records
};

// -22 (32).
struct CSegmentInfo {
  const char* Name;            // +0
  std::uint32_t Flags;         // +4
  std::uint32_t LineCount;     // +8
  CLineInfo* Lines;            // +12
  std::uint32_t ValueCount;    // +16
  CValueInfo* Values;          // +20
  std::uint32_t SectionCount;  // +24
  CSectionInfo* Sections;      // +28
};

// -23 (24). Data names only its first byte; the writer adds the bytes to Data itself.
struct CSectionInfo {
  std::uint32_t Word0;            // +0
  std::uint32_t Start;            // +4
  std::uint8_t* Data;             // +8
  std::uint32_t Size;             // +12, units
  std::uint32_t RelocationCount;  // +16
  CRelocationInfo* Relocations;   // +20
};

// -24 (8).
struct CValueAttributesInfo {
  std::uint32_t Count;              // +0
  CValueAttributesInfoItem* Items;  // +4
};

// -25 (8).
struct CValueAttributesInfoItem {
  std::uint32_t Word0;
  std::uint32_t Word1;
};

// The native layouts are part of the contract with every tool: change them on purpose.
static_assert(sizeof(void*) == 8, "the native layouts below assume 8-byte pointers");
static_assert(sizeof(CFormatInfo) == 4);
static_assert(sizeof(CDependenceInfo) == 24 && offsetof(CDependenceInfo, Children) == 16);
static_assert(sizeof(CAreaInfo) == 32 && offsetof(CAreaInfo, Parent) == 24);
static_assert(sizeof(CBreakInfo) == 64 && offsetof(CBreakInfo, ConditionSize) == 24 &&
              offsetof(CBreakInfo, Action) == 40 && offsetof(CBreakInfo, ActionSize) == 56);
static_assert(sizeof(CLineInfo) == 56 && offsetof(CLineInfo, Area) == 16 && offsetof(CLineInfo, Values) == 48);
static_assert(sizeof(CFileLineInfo) == 16);
static_assert(sizeof(CDeclarationInfo) == 40 && offsetof(CDeclarationInfo, Line2) == 32);
static_assert(sizeof(CExtraValueInfo) == 8);
static_assert(sizeof(CEnumInfo) == 16);
static_assert(sizeof(CTypeInfo) == 32 && offsetof(CTypeInfo, Size) == 16 && offsetof(CTypeInfo, Complex) == 24);
static_assert(sizeof(CComplexTypeInfo) == 72 && offsetof(CComplexTypeInfo, Count) == 12 &&
              offsetof(CComplexTypeInfo, Enum) == 32 && offsetof(CComplexTypeInfo, GenericPointer) == 64);
static_assert(sizeof(CFieldInfo) == 24 && offsetof(CFieldInfo, Type) == 16);
static_assert(sizeof(CPointerInfo) == 16 && offsetof(CPointerInfo, Memory) == 8);
static_assert(sizeof(CPointerMemoryInfo) == 32 && offsetof(CPointerMemoryInfo, Word8) == 16);
static_assert(sizeof(CGenericPointerMemoryType) == 32 && offsetof(CGenericPointerMemoryType, Memories) == 24);
static_assert(sizeof(CExpressionInfo) == 32 && offsetof(CExpressionInfo, Leaf) == 24);
static_assert(sizeof(CValueInfo) == 112 && offsetof(CValueInfo, Type) == 24 && offsetof(CValueInfo, Resource) == 32 &&
              offsetof(CValueInfo, Index) == 40 && offsetof(CValueInfo, Reserved) == 48 &&
              offsetof(CValueInfo, ValueBytes) == 76 && offsetof(CValueInfo, Area) == 80 &&
              offsetof(CValueInfo, Expression) == 104);
static_assert(sizeof(CRelocationInfo) == 40 && offsetof(CRelocationInfo, Value) == 16 &&
              offsetof(CRelocationInfo, Maximum) == 32);
static_assert(sizeof(CSegmentGroupInfo) == 48 && offsetof(CSegmentGroupInfo, UnitBits) == 16 &&
              offsetof(CSegmentGroupInfo, SegmentCount) == 36 && offsetof(CSegmentGroupInfo, Segments) == 40);
static_assert(sizeof(CSegmentInfo) == 56 && offsetof(CSegmentInfo, Sections) == 48);
static_assert(sizeof(CSectionInfo) == 32 && offsetof(CSectionInfo, Data) == 8 &&
              offsetof(CSectionInfo, Relocations) == 24);
static_assert(sizeof(CValueAttributesInfo) == 16);
static_assert(sizeof(CValueAttributesInfoItem) == 8);
static_assert(sizeof(PCValueInfo) == 8);

// Native record size of each predefined type, indexed by -type (index 0 unused).
// clang-format off
inline constexpr int kNativeSize[kPredefinedCount + 1] = {
    0,
    sizeof(CFormatInfo), 1, 1, sizeof(CDependenceInfo), sizeof(CAreaInfo),
    sizeof(CBreakInfo), sizeof(CLineInfo), sizeof(CFileLineInfo), sizeof(CDeclarationInfo),
    sizeof(CExtraValueInfo), sizeof(CEnumInfo), sizeof(CTypeInfo), sizeof(CComplexTypeInfo),
    sizeof(CFieldInfo), sizeof(CPointerInfo), sizeof(CPointerMemoryInfo),
    sizeof(CGenericPointerMemoryType), sizeof(CExpressionInfo), sizeof(CValueInfo),
    sizeof(CRelocationInfo), sizeof(CSegmentGroupInfo), sizeof(CSegmentInfo),
    sizeof(CSectionInfo), sizeof(CValueAttributesInfo), sizeof(CValueAttributesInfoItem),
    sizeof(PCValueInfo)};
// clang-format on

// True when the last 26 sections of a loaded file hold the predefined record types as
// the native structs above (always so after a successful load by the ESI variant). A
// reader of the pure variant that walks them in place checks this first: a file whose
// schema differs keeps its sections in layouts derived from the file. Exact for objects
// of the compiled-in container; for objects made by Esilib.so it compares record sizes.
bool HasPredefinedTypes(IESIFile* file);

// The segment records of a program that is one block of bytes from address 0 in the memory
// "CODE" (the default code memory, up to lastAddress), with its line records. The caller
// keeps them, the bytes and the lines until the file is saved, and adds Group to the
// segment-group section.
struct CSingleCodeBlock {
  CSectionInfo Block{};
  CSegmentInfo Segment{};
  CSegmentGroupInfo Group{};

  CSingleCodeBlock(std::vector<std::uint8_t>& bytes, std::vector<CLineInfo>& lines, std::uint32_t lastAddress) {
    Block.Data = bytes.empty() ? nullptr : bytes.data();
    Block.Size = static_cast<std::uint32_t>(bytes.size());
    Segment.Name = "CODE";
    Segment.LineCount = static_cast<std::uint32_t>(lines.size());
    Segment.Lines = lines.empty() ? nullptr : lines.data();
    Segment.SectionCount = 1;
    Segment.Sections = &Block;
    Group.Name = "CODE";
    Group.ResourceName = "%DefaultCodeMemory";
    Group.UnitBits = 8;
    Group.LastAddress = lastAddress;
    Group.SegmentCount = 1;
    Group.Segments = &Segment;
  }
  // The records point at each other.
  CSingleCodeBlock(const CSingleCodeBlock&) = delete;
  CSingleCodeBlock& operator=(const CSingleCodeBlock&) = delete;
};

}  // namespace esi

// The debugger speaks of these records in its own namespace.
namespace dbg {
using esi::CAreaInfo;
using esi::CBreakInfo;
using esi::CLineInfo;
using esi::CValueInfo;
}  // namespace dbg

namespace esi {
// For programs that compile the container in instead of loading Esilib.so: the same
// objects as the two exports make (null when memory runs out).
IESIFile* CreateFileObject(bool predefinedTypes);
}  // namespace esi
