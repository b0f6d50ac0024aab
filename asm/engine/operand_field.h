// Operand fields: where a value goes inside an item's bytes (which bits of the value, how
// wide, at which bit position, with which range). Bound to the item's place in a segment
// block, a field inserts the value once it is known; a value still open when the module is
// written leaves one relocation record per part, and the linker inserts it by the same rule.
#pragma once

#include <cstdint>
#include <vector>

#include "objfile/esi.h"

namespace Tolm {

class CSegmentBlock;

// Relocation kinds besides the linker's add (2) and subtract (1) modes.
// A range-checked part: the whole value must lie within [Minimum..Maximum].
constexpr std::uint32_t kRelocationRange = 12;
// The value must lie in the same page as the field's own address plus Minimum (the address
// of the next instruction); Maximum is the mask of the address bits inside a page.
constexpr std::uint32_t kRelocationSamePage = 13;

class COperandField {
 public:
  // One part: size bytes of item (at most 4), width bits of the value at position.
  COperandField(int size, int width, int position);
  virtual ~COperandField() = default;

  virtual COperandField* Clone() const { return new COperandField(*this); }
  int PartCount() const { return parts_; }
  int Size() const { return size_; }
  // Points the field at the block's fill cursor (the item about to be appended).
  void Bind(CSegmentBlock* block);
  // Binds to explicit bytes at a byte offset of a block's data.
  void BindTo(std::uint8_t* bytes, std::uint32_t offset);
  // OR over the parts of ((v >> shift) & mask[width]) << position.
  std::uint32_t Encode(std::uint32_t v) const;
  // ORs Encode(v) into the bound bytes; a range-checked field then throws CStrException
  // "Operand v not in range [min..max]" when v lies outside (the bits stay inserted).
  virtual void Insert(std::int32_t v);
  // The range check of Insert alone (nothing for a field without a range).
  void CheckRange(std::int32_t v) const;
  // Appends the parts' relocation records, last part first, each naming value.
  void WriteRelocation(std::vector<esi::CRelocationInfo>& out, esi::CValueInfo* value) const;

  const esi::CRelocationInfo& Part(int i) const { return part_[i]; }
  // A value outside the range is an error of the statement, not a warning: the bits placed
  // would mean another value (a branch displacement), not the same value read otherwise.
  bool Strict() const { return strict_; }

 protected:
  COperandField() = default;
  void AddPart(int width, int position);
  void SetRange(int kind, std::int32_t minimum, std::int32_t maximum);

  esi::CRelocationInfo part_[3]{};
  int parts_ = 0;
  int size_ = 0;
  bool checked_ = false;
  bool strict_ = false;
  std::uint8_t* bytes_ = nullptr;
};

class COperandField2 : public COperandField {
 public:
  COperandField2(int size, int w1, int p1, int w2, int p2);
  COperandField* Clone() const override { return new COperandField2(*this); }

 protected:
  COperandField2() = default;
};

class COperandField3 : public COperandField {
 public:
  COperandField3(int size, int w1, int p1, int w2, int p2, int w3, int p3);
  COperandField* Clone() const override { return new COperandField3(*this); }
};

class CRangeField : public COperandField {
 public:
  CRangeField(int kind, std::int32_t minimum, std::int32_t maximum, int size, int width, int position);
  COperandField* Clone() const override { return new CRangeField(*this); }
};

class CRangeField2 : public COperandField {
 public:
  CRangeField2(int kind, std::int32_t minimum, std::int32_t maximum, int size, int w1, int p1, int w2, int p2);
  COperandField* Clone() const override { return new CRangeField2(*this); }
};

class CRangeField3 : public COperandField {
 public:
  CRangeField3(int kind, std::int32_t minimum, std::int32_t maximum, int size, int w1, int p1, int w2, int p2, int w3,
               int p3);
  COperandField* Clone() const override { return new CRangeField3(*this); }
};

// A relative branch displacement: signed, and a target out of reach is an error.
class CRelativeField : public CRangeField {
 public:
  CRelativeField(int size, int width, int position)
      : CRangeField(kRelocationRange, -(1 << (width - 1)), (1 << (width - 1)) - 1, size, width, position) {
    strict_ = true;
  }
  COperandField* Clone() const override { return new CRelativeField(*this); }
};

// One byte, -128 .. 255 (both readings of the bits): the data directives' field.
class CByteField : public CRangeField {
 public:
  CByteField() : CRangeField(kRelocationRange, -128, 255, 1, 8, 0) {}
  COperandField* Clone() const override { return new CByteField(*this); }
};

}  // namespace Tolm
