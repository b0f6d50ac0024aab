// The link engine's records: links that copy a range of one resource into a range of
// another (with masks, shifts and open-drain pins), and the notification sinks through
// which plug-ins report their reads and writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bits.h"
#include "devicehost/rangeindex.h"
#include "plugin/plugin.h"

// ---------------------------------------------------------------- contact words
//
// For a field of b bits at shift s the mask is the b low bits shifted left by s, repeated
// into all four bytes of the contact word.
inline std::uint32_t ContactFieldMask(unsigned s, unsigned b) noexcept {
  std::uint32_t m = b >= 32 ? 0xFFFFFFFFu : ((1u << b) - 1);
  m = s >= 32 ? 0 : m << s;
  m |= m << 8;
  m |= m << 16;
  return m;
}

inline std::uint32_t PutContactMasked(std::uint32_t old, unsigned s, unsigned b, std::uint32_t c) noexcept {
  const std::uint32_t m = ContactFieldMask(s, b);
  return (m & (c << (s & 31))) | (~m & old);
}

// A further driver of a wired junction: inside the field the word is pulled low where
// either side is low; the bits outside the field (neighbouring pins) keep their value.
inline std::uint32_t AndContactMasked(std::uint32_t old, unsigned s, unsigned b, std::uint32_t c) noexcept {
  const std::uint32_t m = ContactFieldMask(s, b);
  return (m & (c << (s & 31)) & old) | (~m & old);
}

inline std::uint32_t ValToContactODMasked(std::uint32_t old, unsigned s, unsigned b, std::uint32_t v) noexcept {
  const std::uint32_t m = ContactFieldMask(s, b);
  return (m & core::ValToContactOD(static_cast<std::uint8_t>(v << (s & 31)))) | (~m & old);
}

inline std::uint32_t AndValToContactODMasked(std::uint32_t old, unsigned s, unsigned b, std::uint32_t v) noexcept {
  const std::uint32_t m = ContactFieldMask(s, b);
  return (m & core::ValToContactOD(static_cast<std::uint8_t>(v << (s & 31))) & old) | (~m & old);
}

inline std::uint32_t ReleaseContactMasked(std::uint32_t old, unsigned s, unsigned b) noexcept {
  return old | ContactFieldMask(s, b);
}

// Copies bits between element arrays; a single bit directly, longer fields bit-run by bit-run.
// Links copy on every step of their destination, so the common shapes (one bit, one to
// two or four whole bytes) are done here in line; the rest goes through TransferBitRuns.
void TransferBitRuns(const void* src, unsigned srcBit, unsigned srcWidth, void* dst, unsigned dstBit, unsigned dstWidth,
                     unsigned count);

inline void TransferBits(const void* src, unsigned srcBit, unsigned srcWidth, void* dst, unsigned dstBit,
                         unsigned dstWidth, unsigned count) {
  auto* s = static_cast<const std::uint8_t*>(src);
  auto* d = static_cast<std::uint8_t*>(dst);
  if (count == 1) {
    // A single bit or pin: copied directly at its bit from the element pointer. The bit
    // includes the resource's own bit offset (a flag such as PSW.CY is a one-bit resource
    // at bit 7), so it is not a position in a padded element stream.
    const std::uint8_t bit = (s[srcBit >> 3] >> (srcBit & 7)) & 1;
    std::uint8_t& target = d[dstBit >> 3];
    target = static_cast<std::uint8_t>((target & ~(1u << (dstBit & 7))) | (bit << (dstBit & 7)));
    return;
  }
  if (((srcWidth | dstWidth | srcBit | dstBit) & 7) == 0) {
    // Whole bytes on both sides: a plain byte run, read whole before it is written (the two
    // ranges may overlap when a link joins two parts of one resource).
    s += srcBit / 8;
    d += dstBit / 8;
    switch (count) {
      case 8: *d = *s; return;
      case 16: {
        std::uint16_t v;
        std::memcpy(&v, s, 2);
        std::memcpy(d, &v, 2);
        return;
      }
      case 32: {
        std::uint32_t v;
        std::memcpy(&v, s, 4);
        std::memcpy(d, &v, 4);
        return;
      }
      default: break;
    }
  }
  TransferBitRuns(src, srcBit, srcWidth, dst, dstBit, dstWidth, count);
}

// ---------------------------------------------------------------- links

class CLinks {
 public:
  enum : std::uint32_t { StateChanged = 1, StateImmediate = 2 };

  struct CSource {
    dev::CResourceData* Source;
    std::uint32_t FirstElement;
    std::uint32_t ElementCount;
    std::uint32_t RelativeBit;
    std::uint32_t Shift;           // source BitOffset + relative bit
    std::uint8_t* ElementPointer;  // in the source's read storage
  };

  struct CLink {
    dev::CResourceData* Destination;
    std::uint32_t FirstElement;
    std::uint32_t ElementCount;
    std::uint32_t RelativeBit;
    std::uint32_t Shift;           // destination BitOffset + relative bit
    std::uint8_t* ElementPointer;  // in the destination's write storage
    std::uint32_t Bits;            // bits carried, from the destination side
    std::uint32_t State;
    std::uint32_t StateAfterCopy;
    bool Busy;  // a copy of this link is in progress (cycles end here)
    // How the copy is made (Classify): the general way, or, for the usual link of one
    // source into whole bytes of a value, a plain store of one, two or four bytes (from
    // the levels of a pin word, or from the bytes of a value).
    std::uint8_t Plain;
    std::vector<CSource> Sources;  // more than one: a wired junction
    // The plain copy's ends, set by Classify from the one source and the destination: the
    // source resource, its first byte read and the first byte written.
    dev::CResourceData* PlainSource = nullptr;
    const std::uint8_t* PlainFrom = nullptr;
    std::uint8_t* PlainTo = nullptr;

    enum : std::uint8_t { PlainNone = 0, PlainPinLevels = 1, PlainBytes1 = 2, PlainBytes2 = 3, PlainBytes4 = 4 };

    // Polled links copy on every step of their destination: the plain shapes are copied
    // here in line, with the same hook calls as the general copy.
    void Transfer() {
      if (!(State & StateChanged) || Busy) return;
      if (Plain != PlainNone)
        CopyPlain();
      else
        CopyGeneral();
    }
    // Chooses the way of copying; called whenever a source was added.
    void Classify();

   private:
    void CopyGeneral();
    void CopyPlain() {
      Busy = true;
      dev::CResourceData* const src = PlainSource;
      std::uint8_t* const d = PlainTo;
      const std::uint8_t* const p = PlainFrom;
      if (Plain == PlainPinLevels) {
        if (src->BeforeRead) src->BeforeRead->BeforeRead(0, 0);
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        *d = dev::ContactToVal(word);
      } else {
        if (src->BeforeRead) {
          const CSource& s = Sources.front();
          src->BeforeRead->BeforeRead(s.FirstElement, s.ElementCount);
        }
        // Read whole before written: the two ranges may overlap within one resource.
        if (Plain == PlainBytes1) {
          *d = *p;
        } else if (Plain == PlainBytes2) {
          std::uint16_t v;
          std::memcpy(&v, p, 2);
          std::memcpy(d, &v, 2);
        } else {
          std::uint32_t v;
          std::memcpy(&v, p, 4);
          std::memcpy(d, &v, 4);
        }
      }
      if (dev::IAfterWrite* const after = Destination->AfterWrite) after->AfterWrite(FirstElement, ElementCount);
      State = StateAfterCopy;
      Busy = false;
    }
    void CopyIntoPins(const CSource& s, bool first);
  };

  std::vector<CLink>& Items() { return FItems; }
  const std::vector<CLink>& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }

  // Copies every link in order.
  void Process() {
    for (CLink& l : FItems) l.Transfer();
  }
  void SetChanged() {
    for (CLink& l : FItems) l.State |= StateChanged;
  }
  // Whether processing would copy nothing: no link holds a change.
  bool Quiet() const {
    for (const CLink& l : FItems)
      if (l.State & StateChanged) return false;
    return true;
  }
  // The link with that destination range, or -1.
  int Find(const dev::CResourceData* dest, std::uint32_t bits, std::uint32_t firstElement,
           std::uint32_t relativeBit) const;
  // Puts the linked pins of every pin destination back to released (all ones in their
  // field), then forgets all links.
  void ReleaseAndClear();

 private:
  std::vector<CLink> FItems;
};

// ---------------------------------------------------------------- sinks

// Storage addresses as keys of the index.
inline CRangeAddress AddressKey(const void* p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }

// A notification sink of a device: its index maps byte ranges of plug-in storage to the
// links and handlers concerned. Counted, but deleted directly by its wrapper.
class CConnectsBase : public CUnknown<dev::IAccessNotify> {
 public:
  // A plug-in reports every access it makes: one that nothing watches returns at the
  // index's quick test, before anything else of the call is set up.
  void Notify(const void* address, unsigned size) final {
    const CRangeAddress a = AddressKey(address);
    if (size != 0 && FIndex.MayMatch(a, a + size - 1)) [[unlikely]]
      Watched(address, size);
  }
  CLinksList& Index() { return FIndex; }
  // A link entry covering size bytes at address.
  void AddLink(CLinks::CLink* link, const void* address, std::uint32_t size);
  // A handler entry of an outside library (see CConnectsData).
  CConnectsData& AddHandler(const void* address, std::uint32_t size);
  void RemoveLinks() { FIndex.RemoveLinkEntries(); }
  ~CConnectsBase() override = default;

 protected:
  CConnectsBase() = default;
  static void CallHandler(const CConnectsData& d, const void* address, unsigned size);
  // The entries that watch some of the size bytes at address.
  virtual void Watched(const void* address, unsigned size) = 0;
  CLinksList FIndex;
};

// Written ranges: links whose source was written become changed, immediate ones copy at once.
class CWriteConnects final : public CConnectsBase {
 private:
  void Watched(const void* address, unsigned size) override;
};

// Read ranges: changed links whose destination is about to be read copy now.
class CReadConnects final : public CConnectsBase {
 private:
  void Watched(const void* address, unsigned size) override;
};

