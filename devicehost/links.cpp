/*
 * Moves values between resources along links and tells handlers about accesses. A reported write
 * reaches CWriteConnects, which marks the links fed from that range as changed and copies the
 * immediate ones at once; a reported read reaches CReadConnects, which copies links still marked
 * before the value is used. Transfer takes the short copy when Classify found a plain shape and
 * CopyGeneral otherwise. Handler entries are found through the same index but end in a callback
 * that receives unit and bit positions.
 */
#include "devicehost/links.h"

#include <cstring>

using core::FastBitsTransfer2;

void TransferBitRuns(const void* src, unsigned srcBit, unsigned srcWidth, void* dst, unsigned dstBit, unsigned dstWidth,
                     unsigned count) {
  // The OR has its low three bits clear only if each of the five numbers is a multiple of 8. With
  // srcBit 8, dstBit 0 and count 24, three bytes move from src + 1 to dst; memmove allows the
  // ranges to overlap.
  if (((srcWidth | dstWidth | srcBit | dstBit | count) & 7) == 0) {
    // Whole bytes on both sides: the bit streams are plain byte runs.
    std::memmove(static_cast<std::uint8_t*>(dst) + dstBit / 8, static_cast<const std::uint8_t*>(src) + srcBit / 8,
                 count / 8);
    return;
  }
  FastBitsTransfer2(src, srcBit, srcWidth, dst, dstBit, dstWidth, count);
}

namespace {

// Copied with memcpy, so the address needs no alignment.
inline std::uint32_t LoadWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreWord(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Each early return leaves PlainNone, which sends the link through CopyGeneral; a junction of
// several sources always goes that way.
void CLinks::CLink::Classify() {
  Plain = PlainNone;
  if (Sources.size() != 1) return;
  const CSource& s = Sources.front();
  // The pin word is read whole from its first element; a value from its first whole byte.
  PlainSource = s.Source;
  PlainFrom = (s.Source->Flags & dev::ResourcePin) ? s.ElementPointer : s.ElementPointer + (s.Shift >> 3);
  // Whole bytes of the shift move the pointer: Shift 16 writes at ElementPointer + 2. Shifts with
  // bits left over are refused below, so the part cut off here is not lost in a plain copy.
  PlainTo = ElementPointer + (Shift >> 3);
  const dev::CResourceData* const src = s.Source;
  const dev::CResourceData* const dst = Destination;
  // A pin destination shares its word with neighbouring pins and needs the masked store, so it is
  // never plain.
  if ((dst->Flags & dev::ResourcePin) || ((dst->Width | Shift) & 7) != 0) return;
  if (src->Flags & dev::ResourcePin) {
    // The level byte of the word, whole: what TransferBits makes of eight bits from bit 0.
    if (Bits == 8 && s.Shift == 0) Plain = PlainPinLevels;
    return;
  }
  if (((src->Width | s.Shift) & 7) != 0) return;
  // Other lengths, such as 24 bits, stay with the general copy.
  if (Bits == 8)
    Plain = PlainBytes1;
  else if (Bits == 16)
    Plain = PlainBytes2;
  else if (Bits == 32)
    Plain = PlainBytes4;
}

void CLinks::CLink::CopyGeneral() {
  // The hooks called below may lead back to this link; Transfer returns at once while Busy is set,
  // which ends the cycle.
  Busy = true;
  dev::CResourceData* const dst = Destination;
  if (dst->Flags & dev::ResourcePin) {
    bool first = true;
    for (const CSource& s : Sources) {
      CopyIntoPins(s, first);
      first = false;
    }
  } else {
    // Into a value every source writes its bits over the others' (the usual link has one).
    for (const CSource& s : Sources) {
      dev::CResourceData* const src = s.Source;
      if (src->Flags & dev::ResourcePin) {
        if (src->BeforeRead) src->BeforeRead->BeforeRead(0, 0);
        const std::uint32_t level = dev::ContactToVal(LoadWord(s.ElementPointer));
        // The pin word has become one level byte, so the source width is 8 here and not the
        // resource's own.
        TransferBits(&level, s.Shift, 8, ElementPointer, Shift, dst->Width, Bits);
      } else {
        if (src->BeforeRead) src->BeforeRead->BeforeRead(s.FirstElement, s.ElementCount);
        TransferBits(s.ElementPointer, s.Shift, src->Width, ElementPointer, Shift, dst->Width, Bits);
      }
      if (dst->AfterWrite) dst->AfterWrite->AfterWrite(FirstElement, ElementCount);
    }
  }
  // Set after the hooks, so it also replaces a mark they raised. If StateAfterCopy holds
  // StateChanged, the link copies again on every Transfer.
  State = StateAfterCopy;
  Busy = false;
}

// Pins joined by several sources are pulled low by any of them (open drain): the first
// source sets the field, the later ones can only clear bits of it.
void CLinks::CLink::CopyIntoPins(const CSource& s, bool first) {
  dev::CResourceData* const src = s.Source;
  if (src->Flags & dev::ResourcePin) {
    if (src->BeforeRead) src->BeforeRead->BeforeRead(0, 0);
    // The field goes down to bit 0 and the masked store lifts it to its new place. From pin 3 to
    // pin 5 the word moves right by 3, then left by 5, and the mask 0x20202020 keeps that pin's
    // bit in all four bytes.
    const std::uint32_t c = LoadWord(s.ElementPointer) >> (s.Shift & 31);
    const std::uint32_t old = LoadWord(ElementPointer);
    StoreWord(ElementPointer, first ? PutContactMasked(old, Shift, Bits, c) : AndContactMasked(old, Shift, Bits, c));
  } else {
    if (src->BeforeRead) src->BeforeRead->BeforeRead(s.FirstElement, s.ElementCount);
    std::uint32_t value = 0;
    TransferBits(s.ElementPointer, s.Shift, src->Width, &value, 0, 8, Bits);
    const std::uint32_t old = LoadWord(ElementPointer);
    StoreWord(ElementPointer,
              first ? ValToContactODMasked(old, Shift, Bits, value) : AndValToContactODMasked(old, Shift, Bits, value));
  }
  if (Destination->AfterWrite) Destination->AfterWrite->AfterWrite(0, 0);
}

int CLinks::Find(const dev::CResourceData* dest, std::uint32_t bits, std::uint32_t firstElement,
                 std::uint32_t relativeBit) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const CLink& l = FItems[i];
    if (l.Destination == dest && l.Bits == bits && l.FirstElement == firstElement && l.RelativeBit == relativeBit)
      return static_cast<int>(i);
  }
  return -1;
}

// Writes through the stored pointers, so the destinations' storage must still exist.
void CLinks::ReleaseAndClear() {
  for (CLink& l : FItems)
    if (l.Destination->Flags & dev::ResourcePin)
      StoreWord(l.ElementPointer, ReleaseContactMasked(LoadWord(l.ElementPointer), l.Shift, l.Bits));
  FItems.clear();
}

// ---------------------------------------------------------------- sinks

void CConnectsBase::AddLink(CLinks::CLink* link, const void* address, std::uint32_t size) {
  const CRangeAddress a = AddressKey(address);
  // Both ends are inclusive: 4 bytes at 0x100 watch 0x100 to 0x103, and size 0 still watches one
  // byte.
  CConnectsData& d = FIndex.Insert(a, a + (size ? size - 1 : 0));
  d.Kind = CConnectsData::KindLink;
  // A bare pointer: CLinks keeps its links in a vector, so adding or clearing links there can
  // leave this entry dangling.
  d.Object = link;
}

// The caller fills in the rest of the entry; CallHandler ignores one without a callback, a
// resource or a unit width.
CConnectsData& CConnectsBase::AddHandler(const void* address, std::uint32_t size) {
  const CRangeAddress a = AddressKey(address);
  CConnectsData& d = FIndex.Insert(a, a + (size ? size - 1 : 0));
  d.Kind = CConnectsData::KindHandler;
  return d;
}

void CConnectsBase::CallHandler(const CConnectsData& d, const void* address, unsigned size) {
  const auto* r = static_cast<const dev::CResourceData*>(d.Object);
  if (d.Callback == nullptr || r == nullptr || r->Width == 0 || d.UnitWidth == 0 || size == 0) return;
  const std::uint64_t bytes = dev::ElementBytes(r->Width);
  const std::uint64_t base = AddressKey(d.StorageBase);
  std::uint64_t from = AddressKey(address);
  std::uint64_t to = from + size - 1;
  if (from < base) from = base;  // an access that begins below the watched storage
  if (to < from) return;
  // The elements that hold the accessed bytes, the partly touched ones included.
  const std::uint64_t element = (from - base) / bytes + r->BaseIndex;
  const std::uint64_t count = (to - base) / bytes + r->BaseIndex - element + 1;
  // With one-byte elements, 32-bit units and all bases 0, two bytes accessed at offset 5 give
  // element 5, count 2 and 16 bits in 1 unit; p is 40, so the callback gets unit 1, bit 8.
  const std::uint64_t bits = count * r->Width;
  const std::uint64_t units = (bits + d.UnitWidth - 1) / d.UnitWidth;
  const std::uint64_t p = (element - d.FirstElement) * r->Width;
  const std::uint64_t unitIndex = p / d.UnitWidth + d.IndexBase;
  const std::uint64_t bit = p % d.UnitWidth;
  d.Callback(d.CallbackData, d.ExtraArgument, static_cast<std::int32_t>(unitIndex), static_cast<std::int32_t>(units),
             static_cast<std::int32_t>(bit), static_cast<std::int32_t>(bits));
}

void CWriteConnects::Watched(const void* address, unsigned size) {
  const CRangeAddress a = AddressKey(address);
  // Notify has already turned away size 0, which would wrap the end of the range.
  FIndex.ForEachMatch(a, a + size - 1, [&](CConnectsData& d) {
    if (d.Kind == CConnectsData::KindLink) {
      auto* link = static_cast<CLinks::CLink*>(d.Object);
      // Marked first, because Transfer does nothing without StateChanged. Links that are not
      // immediate wait for a read or for Process.
      link->State |= CLinks::StateChanged;
      if (link->State & CLinks::StateImmediate) link->Transfer();
    } else {
      CallHandler(d, address, size);
    }
  });
}

void CReadConnects::Watched(const void* address, unsigned size) {
  const CRangeAddress a = AddressKey(address);
  FIndex.ForEachMatch(a, a + size - 1, [&](CConnectsData& d) {
    if (d.Kind == CConnectsData::KindLink) {
      auto* link = static_cast<CLinks::CLink*>(d.Object);
      // Several writes before one read thus cost a single copy, unless the link is immediate.
      if (link->State & CLinks::StateChanged) link->Transfer();
    } else {
      CallHandler(d, address, size);
    }
  });
}
