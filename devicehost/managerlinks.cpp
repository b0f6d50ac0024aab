// The devices manager's links: every line of the links list resolved to resource ranges
// of two devices and installed in both.
#include "devicehost/manager.h"

#include "core/keywords.h"
#include "core/strconv.h"
#include "devicehost/resourcetext.h"

using core::StringToLink;
using core::StrToInt;

// A link whose connects are still to be registered. It is kept by index, not by address, because
// adding further links may move the stored ones. Link counts within the destination's read links
// if Kind has bit 2, else within its polled links; Source is the index in that link's Sources.
struct CPendingLink {
  unsigned Kind;
  int Link;
  int Source;
  CDevice* SourceDevice;
  CDevice* DestDevice;
};

namespace {

// A range of a resource with both ends included, from bit FirstBit of element First to bit LastBit
// of element Last.
struct CEnd {
  dev::CResourceData* Resource = nullptr;
  std::uint32_t First = 0, FirstBit = 0, Last = 0, LastBit = 0;
};

// Resolves one end on its device: a resource with "$", else a program variable whose range
// is turned into a range of the memory that holds it.
bool ResolveEnd(CDevice& device, bool resource, const std::string& name, std::int64_t f, std::int64_t fb,
                std::int64_t l, std::int64_t lb, CEnd& end) {
  // Negative numbers have to go before the casts below, which would turn them into huge unsigned
  // indexes.
  if (f < 0 || fb < 0 || l < 0 || lb < 0) return false;
  if (resource) {
    end.Resource = device.GetResource(name);
    end.First = std::uint32_t(f);
    end.FirstBit = std::uint32_t(fb);
    end.Last = std::uint32_t(l);
    end.LastBit = std::uint32_t(lb);
    return end.Resource != nullptr;
  }
  const CVariableInfo* v = device.GetVariable(name);
  // The resource width is a divisor below, so zero must be ruled out here.
  if (!v || !v->Resource || v->Resource->Width == 0) return false;
  const std::int64_t w = v->Width, rw = v->Resource->Width;
  // The length in bits, both ends included. For an 8-bit variable, elements 1 to 2 with bits 0 to
  // 7 give 8 * 1 + 7 - 0 + 1 = 16; a reversed range gives zero or less and is refused.
  const std::int64_t n = w * (l - f) + lb - fb + 1;
  if (n <= 0) return false;
  // Continuing with 16-bit memory, FirstElement 10 and FirstBit 0: p is 8, so the range starts at
  // element 10, bit 8. It ends at element 10 + 39 / 16 - 1 = 11, bit 23 % 16 = 7.
  const std::int64_t p = f * w + fb + v->FirstBit;
  const std::int64_t first = v->FirstElement + p / rw;
  const std::int64_t firstBit = p % rw;
  end.Resource = v->Resource;
  end.First = std::uint32_t(first);
  end.FirstBit = std::uint32_t(firstBit);
  end.Last = std::uint32_t(first + (n + firstBit + rw - 1) / rw - 1);
  end.LastBit = std::uint32_t((n + firstBit - 1) % rw);
  return true;
}

}  // namespace

void CDevicesManager::DoLinksChanged() {
  if (!Loading) UpdateLinks();
}

void CDevicesManager::UpdateLinkLine(const std::string& line, std::vector<CPendingLink>& pending) {
  std::string leftText, rightText;
  const unsigned type = StringToLink(line, leftText, rightText);
  if (type == 0) return;
  std::string lname, lw1, lb1, lw2, lb2, rname, rw1, rb1, rw2, rb2;
  std::string lowner = StringToResource(leftText, lname, lw1, lb1, lw2, lb2, this);
  // The "$" only marks a resource and must be removed before the owner is looked up as a device.
  const bool lres = !lowner.empty() && lowner[0] == '$';
  if (lres) lowner.erase(0, 1);
  CDevice* left = GetDevice(lowner);
  if (!left) return;
  std::string rowner = StringToResource(rightText, rname, rw1, rb1, rw2, rb2, this);
  const bool rres = !rowner.empty() && rowner[0] == '$';
  if (rres) rowner.erase(0, 1);
  CDevice* right = GetDevice(rowner);
  if (!right) {
    // The right side may name a window of an outside library instead of a device here. If the left
    // device is a processor that knows such a window, the unparsed line is passed on to that
    // library.
    if (CProcessorBase* p = left->IsProcessor() ? GetProcessor(lowner) : nullptr) {
      int index = -1;
      if (IOutsideDevices* library = p->GetDeviceWindow(rowner, index)) library->AddLinkLine(line);
    }
    return;
  }
  CEnd l, r;
  if (!ResolveEnd(*left, lres, lname, StrToInt(lw1), StrToInt(lb1), StrToInt(lw2), StrToInt(lb2), l) ||
      !ResolveEnd(*right, rres, rname, StrToInt(rw1), StrToInt(rb1), StrToInt(rw2), StrToInt(rb2), r))
    return;
  // Bits 1, 2 and 4 describe the direction from left to right, bits 8, 16 and 32 the opposite one.
  // Type 11 thus installs two links: kind 1 to the right and kind 0 to the left.
  if (type & 1) {
    const unsigned kind = ((type & 2) ? 1 : 0) + ((type & 4) ? 2 : 0);
    int source = -1;
    const int link = right->AddLink(kind, l.Resource, l.First, l.FirstBit, l.Last, l.LastBit, r.Resource, r.First,
                                    r.FirstBit, r.Last, r.LastBit, source);
    if (link >= 0 && kind != 0) pending.push_back({kind, link, source, left, right});
  }
  if (type & 8) {
    const unsigned kind = ((type & 16) ? 1 : 0) + ((type & 32) ? 2 : 0);
    int source = -1;
    const int link = left->AddLink(kind, r.Resource, r.First, r.FirstBit, r.Last, r.LastBit, l.Resource, l.First,
                                   l.FirstBit, l.Last, l.LastBit, source);
    if (link >= 0 && kind != 0) pending.push_back({kind, link, source, right, left});
  }
}

// Rebuilds all links from the text list rather than changing single ones. The lock is held
// throughout, and old links are freed only after the processors were told that a change begins.
void CDevicesManager::UpdateLinks() {
  if (FInitializing) return;
  CCriticalSectionGuard guard(GetDevicesTree());
  ForEachProcessor([](CProcessorBase& p) { p.BeginChangeLinks(); });
  FreeLinks();
  std::vector<CPendingLink> pending;
  for (int i = 0; i < Links.Count(); ++i) {
    try {
      UpdateLinkLine(Links.Get(i), pending);
    } catch (const std::exception&) {
      // A line whose range is not made of numbers gives no link; the others still do.
    }
  }
  // All links exist now, so their addresses stay put.
  for (const CPendingLink& p : pending) {
    CLinks& links = (p.Kind & 2) ? p.DestDevice->GetReadLinks() : p.DestDevice->GetPolledLinks();
    CLinks::CLink& link = links.Items()[p.Link];
    // Kind bit 2 registers the destination's own range, so the link is found when those bytes are
    // read.
    if (p.Kind & 2)
      p.DestDevice->GetReadConnects().AddLink(&link, link.ElementPointer,
                                              link.ElementCount * dev::ElementBytes(link.Destination->Width));
    // Kind bit 1 registers the source's range with the source device. The byte count is elements
    // times the bytes one element occupies, not its width in bits.
    if (p.Kind & 1) {
      const CLinks::CSource& s = link.Sources[p.Source];
      p.SourceDevice->AddSourceRegistration();
      p.SourceDevice->GetWriteConnects().AddLink(&link, s.ElementPointer,
                                                 s.ElementCount * dev::ElementBytes(s.Source->Width));
    }
  }
  // The new entries join the devices' indexes here, under the lock, not at the first lookup.
  for (const CPendingLink& p : pending) {
    p.DestDevice->GetReadConnects().Index().Settle();
    p.SourceDevice->GetWriteConnects().Index().Settle();
  }
  ForEachProcessor([](CProcessorBase& p) { p.EndChangeLinks(); });
}
