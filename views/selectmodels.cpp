/*
 * Keeps the state behind the selection and properties dialogs as plain names, numbers and
 * captions. A model is first filled by its Start, which replaces missing or out-of-range input
 * with defaults or limits; later calls change or test that state. OfferOf asks the device for the
 * names the resource model starts from, and CompactChoice keeps that model's shown and available
 * lists free of common names.
 */
#include "views/selectmodels.h"

#include <algorithm>

#include "core/textforms.h"
#include "core/tokens.h"
#include "devicehost/device.h"

using core::CStringList;
using core::CStrings;
using core::StringToName;
using core::StringToNameObject;

namespace views {

std::string LineName(const std::string& line) {
  std::string name;
  StringToName(line, name);
  return name;
}

// Lines are matched by LineName. Those not in all are dropped from shown, and the names left over
// are returned: with all A, B, C and shown C, X, shown becomes C and the result is A, B. Shown
// keeps its own order, the result that of all.
CNames CompactChoice(const CNames& all, CNames& shown) {
  CNames kept, available;
  for (const std::string& line : shown)
    if (std::find(all.begin(), all.end(), LineName(line)) != all.end()) kept.push_back(line);
  for (const std::string& name : all) {
    const bool isShown =
        std::any_of(kept.begin(), kept.end(), [&](const std::string& line) { return LineName(line) == name; });
    if (!isShown) available.push_back(name);
  }
  shown = std::move(kept);
  return available;
}

CResourceOffer OfferOf(CDevice* device, CSelectKind kind) {
  CResourceOffer offer;
  auto fill = [](CNames& names, auto get) {
    CStringList list;
    get(list);
    names = list.ToVector();
  };
  // The full list and the defaults differ only in the first mask; the same second mask goes to
  // both.
  constexpr std::uint32_t shown = 0x20000000u, any = 0xFFFFFFFFu, hidden = 0x10u;
  switch (kind) {
    case CSelectKind::Bits:
      fill(offer.All[0], [&](CStrings& l) { device->GetBitsList(any, hidden, l); });
      fill(offer.Defaults[0], [&](CStrings& l) { device->GetBitsList(shown, hidden, l); });
      break;
    case CSelectKind::Pins:
      fill(offer.All[0], [&](CStrings& l) { device->GetPinsList(any, hidden, l); });
      fill(offer.Defaults[0], [&](CStrings& l) { device->GetPinsList(shown, hidden, l); });
      break;
    case CSelectKind::Regs:
      offer.Pages = 2;
      fill(offer.All[0], [&](CStrings& l) { device->GetRegistersList(any, hidden, l); });
      fill(offer.Defaults[0], [&](CStrings& l) { device->GetRegistersList(shown, hidden, l); });
      fill(offer.All[1], [&](CStrings& l) { device->GetFlagsList(any, hidden, l); });
      fill(offer.Defaults[1], [&](CStrings& l) { device->GetFlagsList(shown, hidden, l); });
      break;
  }
  return offer;
}

void CSelectResourcesModel::Start(const CResourceOffer& offer, const CNames given[2], const std::string& caption,
                                  const std::string& defaultCaption, int columns) {
  Offer = offer;
  bool empty = true;
  for (int p = 0; p < offer.Pages; ++p) empty = empty && given[p].empty();
  // Defaults come in only when every page in use was given empty: registers given without flags
  // leave the flags page empty. A page beyond Pages is cleared.
  for (int p = 0; p < 2; ++p) Shown[p] = p < offer.Pages ? (empty ? offer.Defaults[p] : given[p]) : CNames{};
  Recompact();
  Caption = caption.empty() ? defaultCaption : caption;
  Columns = columns;
}

void CSelectResourcesModel::Recompact() {
  for (int p = 0; p < 2; ++p) Available[p] = CompactChoice(Offer.All[p], Shown[p]);
}

bool CSelectResourcesModel::CanAccept() const { return !Caption.empty() && (!Shown[0].empty() || !Shown[1].empty()); }

void CMemoryPropsModel::Start(const std::string& prefix, int step, const std::string& caption, int columns, int lines,
                              int index, const CNames& memories) {
  Prefix = prefix;
  Step = std::max(step, 1);
  Memories = memories;
  // Spinner holds columns times step: 8 columns of step 2 give 16, and 0 columns are raised to one
  // step, 2.
  Spinner = std::clamp(columns * Step, Step, 32767);
  Lines = std::clamp(lines, 1, 32767);
  Index = -1;
  Caption.clear();
  // Select proposes a caption of its own, so the caller's caption has to be put in after it.
  if (!Memories.empty()) Select(std::clamp(index, 0, int(Memories.size()) - 1));
  if (!caption.empty()) Caption = caption;
}

void CMemoryPropsModel::Select(int index) {
  if (index < 0 || index >= int(Memories.size())) return;
  Index = index;
  Caption = Prefix + ": " + Memories[std::size_t(index)];
}

// An unknown name falls back to the first memory, or to -1 when there is none. Unlike Select, this
// leaves the caption alone.
void CMemoryPropsModel::SelectByName(const std::string& name) {
  auto it = std::find(Memories.begin(), Memories.end(), name);
  Index = it != Memories.end() ? int(it - Memories.begin()) : (Memories.empty() ? -1 : 0);
}

void CCustomPropsModel::Start(const std::string& caption, int index, const CNames& types) {
  Types = types;
  // A negative index opens the list and starts at the first type. Otherwise the list is locked,
  // and an index past the end becomes -1.
  ListEnabled = index < 0;
  Index = ListEnabled ? (Types.empty() ? -1 : 0) : (index < int(Types.size()) ? index : -1);
  Caption = Index >= 0 ? Types[std::size_t(Index)] : std::string();
  if (!caption.empty()) Caption = caption;
}

void CCustomPropsModel::Select(int index) {
  if (!ListEnabled || index < 0 || index >= int(Types.size())) return;
  Index = index;
  Caption = Types[std::size_t(index)];
}

// The caption is taken even when the result is false. While the list is open, a known type is
// selected and locks it; after that the result only tells whether type is the selected one.
bool CCustomPropsModel::Load(const std::string& caption, const std::string& type) {
  Caption = caption;
  auto it = std::find(Types.begin(), Types.end(), type);
  if (ListEnabled && it != Types.end()) {
    Index = int(it - Types.begin());
    ListEnabled = false;
    return true;
  }
  return Index >= 0 && Types[std::size_t(Index)] == type;
}

void CSelectVarsModel::Start(const CNames& visible, const CNames& dbgs, const CNames& vars, const std::string& caption,
                             const std::string& defaultCaption, int columns) {
  Window = dbgs;
  User = vars;
  Model.clear();
  for (const std::string& name : visible)
    if (std::find(Window.begin(), Window.end(), name) == Window.end()) Model.push_back(name);
  Caption = caption.empty() ? defaultCaption : caption;
  Columns = columns;
}

bool AddsTypedName(const std::string& filter, const std::string* selected) {
  return !filter.empty() && (!selected || *selected != filter);
}

void CEditVarModel::Start(const std::string& processor, const CNames& resources, const std::string& vProcessor,
                          const std::string& type, const std::string& resource, const std::string& caption,
                          const std::string (&range)[4]) {
  Processor = processor;
  Resources = resources;
  Index = -1;
  if (vProcessor.empty()) {
    Caption.clear();
    FirstWord = FirstBit = LastWord = LastBit = "0";
    return;
  }
  for (std::size_t i = 0; i < Resources.size(); ++i) {
    std::string name;
    const std::string t = StringToNameObject(Resources[i], name, true);
    // The type is compared without regard to case, the name exactly. The loop runs on after a
    // match, so the last one counts; with none, Index stays -1, yet the caption and range are
    // still taken.
    if (name == resource && CStrings::CompareIC(t, type) == 0) Index = int(i);
  }
  Caption = caption;
  FirstWord = range[0];
  FirstBit = range[1];
  LastWord = range[2];
  LastBit = range[3];
}

void CEditVarModel::Select(int index) {
  if (index < 0 || index >= int(Resources.size())) return;
  Index = index;
  std::string type, name;
  Chosen(type, name);
  CExtent e;
  if (ExtentOf && ExtentOf(name, e)) {
    // Base 16, Count 4 and Width 8 give words 16 to 19 and bits 0 to 7. A zero Count makes the
    // last word the first one, and a zero Width makes the last bit 0.
    FirstWord = std::to_string(e.Base);
    FirstBit = "0";
    LastWord = std::to_string(e.Base + (e.Count ? e.Count - 1 : 0));
    LastBit = std::to_string(e.Width ? e.Width - 1 : 0);
  }
  Caption = name;
}

// Both outputs are cleared first, so they come back empty when CanAccept refuses.
void CEditVarModel::Chosen(std::string& type, std::string& name) const {
  type.clear();
  name.clear();
  if (CanAccept()) type = StringToNameObject(Resources[std::size_t(Index)], name, true);
}

}  // namespace views
