/*
 * Spreads a value over up to three bit ranges of an item and either ORs it into the item's bytes
 * or emits relocation records for it. Constructors fix the layout part by part, then the range,
 * which is kept on the last part. Binding supplies the bytes and offset, and insertion and record
 * writing both read the same part table.
 */
#include "asm/engine/operand_field.h"

#include <string>

#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"

namespace Tolm {

namespace {

// Shifting a 32-bit operand by 32 is undefined, so full width has its own case; Mask(8) gives
// 0xFF.
std::uint32_t Mask(int w) { return w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1u); }

}  // namespace

COperandField::COperandField(int size, int width, int position) : size_(size) { AddPart(width, position); }

void COperandField::AddPart(int width, int position) {
  esi::CRelocationInfo& r = part_[parts_];
  r = esi::CRelocationInfo{};
  r.Width = static_cast<std::uint32_t>(width);
  r.BitPosition = static_cast<std::uint32_t>(position);
  // Each part takes the value bits just above those of earlier parts, so parts must be added from
  // the low bits up. Widths 8 and 4 get shifts 0 and 8, splitting 0x123 into 0x23 and 0x1.
  std::uint32_t shift = 0;
  for (int i = 0; i < parts_; ++i) shift += part_[i].Width;
  r.Shift = shift;
  ++parts_;
}

void COperandField::SetRange(int kind, std::int32_t minimum, std::int32_t maximum) {
  // Needs a part added before it, since CheckRange looks for the bounds on the last one.
  esi::CRelocationInfo& r = part_[parts_ - 1];
  r.Kind = static_cast<std::uint32_t>(kind);
  r.Minimum = minimum;
  r.Maximum = maximum;
  checked_ = true;
}

void COperandField::Bind(CSegmentBlock* block) { BindTo(block->Cursor(), block->FillOffset()); }

void COperandField::BindTo(std::uint8_t* bytes, std::uint32_t offset) {
  bytes_ = bytes;
  for (int i = 0; i < parts_; ++i) part_[i].Offset = offset;
}

std::uint32_t COperandField::Encode(std::uint32_t v) const {
  std::uint32_t bits = 0;
  for (int i = 0; i < parts_; ++i) {
    const esi::CRelocationInfo& r = part_[i];
    const std::uint32_t part = r.Shift >= 32 ? 0 : ((v >> r.Shift) & Mask(static_cast<int>(r.Width)));
    bits |= r.BitPosition >= 32 ? 0 : part << r.BitPosition;
  }
  return bits;
}

void COperandField::Insert(std::int32_t v) {
  if (bytes_) {
    std::uint32_t word = 0;
    // Bytes are joined lowest first. With size 2, width 8 and position 4, 0x12 becomes 0x120,
    // which ORs 0x20 into byte 0 and 0x01 into byte 1. Bits already set stay set, so a second
    // value would mix with the first.
    for (int i = 0; i < size_ && i < 4; ++i) word |= static_cast<std::uint32_t>(bytes_[i]) << (8 * i);
    word |= Encode(static_cast<std::uint32_t>(v));
    for (int i = 0; i < size_ && i < 4; ++i) bytes_[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
  CheckRange(v);
}

void COperandField::CheckRange(std::int32_t v) const {
  if (!checked_) return;
  const esi::CRelocationInfo& r = part_[parts_ - 1];
  // Both bounds are allowed: with -128..255, 255 passes and 256 throws.
  if (v < r.Minimum || v > r.Maximum) {
    const std::string text = "Operand " + std::to_string(v) + " not in range [" + std::to_string(r.Minimum) + ".." +
                             std::to_string(r.Maximum) + "]";
    throw CStrException(text.c_str());
  }
}

void COperandField::WriteRelocation(std::vector<esi::CRelocationInfo>& out, esi::CValueInfo* value) const {
  for (int i = parts_ - 1; i >= 0; --i) {
    esi::CRelocationInfo r = part_[i];
    r.Offset = part_[0].Offset;
    r.Value = value;
    out.push_back(r);
  }
}

COperandField2::COperandField2(int size, int w1, int p1, int w2, int p2) {
  size_ = size;
  AddPart(w1, p1);
  AddPart(w2, p2);
}

COperandField3::COperandField3(int size, int w1, int p1, int w2, int p2, int w3, int p3) {
  size_ = size;
  AddPart(w1, p1);
  AddPart(w2, p2);
  AddPart(w3, p3);
}

CRangeField::CRangeField(int kind, std::int32_t minimum, std::int32_t maximum, int size, int width, int position)
    : COperandField(size, width, position) {
  SetRange(kind, minimum, maximum);
}

CRangeField2::CRangeField2(int kind, std::int32_t minimum, std::int32_t maximum, int size, int w1, int p1, int w2,
                           int p2) {
  size_ = size;
  AddPart(w1, p1);
  AddPart(w2, p2);
  SetRange(kind, minimum, maximum);
}

CRangeField3::CRangeField3(int kind, std::int32_t minimum, std::int32_t maximum, int size, int w1, int p1, int w2,
                           int p2, int w3, int p3) {
  size_ = size;
  AddPart(w1, p1);
  AddPart(w2, p2);
  AddPart(w3, p3);
  SetRange(kind, minimum, maximum);
}

}  // namespace Tolm
