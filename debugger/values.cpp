// Program values of a processor: lookup of resources by type and name, value records for
// whole resources and for ranges, and the reads and writes of their bits.
#include <algorithm>
#include <cstring>

#include "core/bits.h"
#include "core/formats.h"
#include "core/stringlist.h"
#include "core/tokens.h"
#include "debugger/processor.h"
#include "devicehost/links.h"
#include "plugin/contact.h"

using core::CStrings;
using core::MaxToBits;
using core::NameObjectToString;
using core::PairToString;
using core::RangeToString;
using core::ReadValue;
using core::ResourceToString;
using core::StringToNameObject;
using core::SwapWords;
using core::ToHex;

namespace {

// The position in this table is the numeric value of the resource type: GetResourceType casts the
// index it finds, and GetResourcesList takes group number plus one. A changed order would give
// resources the wrong type without any error.
const char* const kTypeNames[] = {"?", "Pin", "Memory", "Register", "Flag", "Bit"};

// Set in a value's Flags when the bytes of its elements are stored in the opposite order.
// ReadValue and WriteValue then work on a swapped copy in FSwap instead of on the storage itself.
constexpr std::uint32_t kReversedBytes = 0x80000000u;
// Set in a value's Flags when the number is kept in First itself. ReadValue answers such a value
// without needing a resource.
constexpr std::uint32_t kConstant = 0x20000000u;
// Index values nest at most this deep: deeper chains (or a value that indexes itself)
// are refused instead of recursing without end.
constexpr int kMaxIndexDepth = 8;

// Rounds up: 1 bit takes 1 byte, 9 bits take 2, 0 bits take none. The 64-bit parameter keeps the
// added 7 from wrapping for bit counts near the 32-bit limit.
inline std::uint32_t BitsToBytes(std::uint64_t n) { return static_cast<std::uint32_t>((n + 7) / 8); }

// Zeroing the whole record also clears Index and Flags, so a record filled afterwards is a plain
// one, without index value, constant or byte swap.
void ClearValue(dbg::CValueInfo* info) { std::memset(static_cast<void*>(info), 0, sizeof(*info)); }

// The element and bit of the last bit of a run that starts at firstBit of an element.
std::uint32_t LastBitPosition(std::uint32_t totalBits, std::uint32_t firstBit, std::uint32_t width,
                              std::uint32_t& bit) {
  // A width of zero would divide by zero below, so it counts as one bit.
  if (width == 0) width = 1;
  // Example: 12 bits from bit 4 of 8-bit elements end at stream bit 4 + 11 = 15, which is bit 7 of
  // the next element (offset 1). A run of no bits ends where it starts.
  const std::uint64_t last = std::uint64_t{firstBit} + (totalBits ? totalBits - 1 : 0);
  bit = static_cast<std::uint32_t>(last % width);
  return static_cast<std::uint32_t>(last / width);
}

// Counts how many index values are being read inside one another. ValueElement raises it around
// its call of ReadValue and lowers it before looking at the result, so a failed read leaves no
// count behind. Each thread has its own depth.
thread_local int gIndexDepth = 0;

}  // namespace

// A type number beyond rtBit gets the text of entry 0 instead of reading past the table.
const char* CProcessor::GetResourceTypeName(dbg::CResourceType type) {
  return type <= dbg::rtBit ? kTypeNames[type] : kTypeNames[0];
}

// The comparison is exact, case included. The search starts at 1, so the placeholder text of entry
// 0 is never taken for a type and ends in rtNone.
dbg::CResourceType CProcessor::GetResourceType(const std::string& text) {
  for (int t = 1; t <= dbg::rtBit; ++t)
    if (text == kTypeNames[t]) return static_cast<dbg::CResourceType>(t);
  return dbg::rtNone;
}

dev::CResourceData* CProcessor::GetResourceWithType(const std::string& name, dbg::CResourceType type) {
  switch (type) {
    case dbg::rtPin: return GetPin(name);
    // An empty memory name is refused here and does not reach GetMemory.
    case dbg::rtMemory: return name.empty() ? nullptr : GetMemory(name, nullptr);
    case dbg::rtRegister: return GetRegister(name);
    case dbg::rtFlag: return GetFlag(name);
    case dbg::rtBit: return GetBit(name);
    default: return nullptr;
  }
}

// Tries the groups in the order of their type numbers and stops at the first hit, so a pin hides a
// register of the same name. The type may be null when the caller needs only the resource; without
// a hit it is set to rtNone.
dev::CResourceData* CProcessor::GetResourceWithType(const std::string& name, dbg::CResourceType* type) {
  for (int t = dbg::rtPin; t <= dbg::rtBit; ++t)
    if (dev::CResourceData* r = GetResourceWithType(name, static_cast<dbg::CResourceType>(t))) {
      if (type) *type = static_cast<dbg::CResourceType>(t);
      return r;
    }
  if (type) *type = dbg::rtNone;
  return nullptr;
}

dev::CResourceData* CProcessor::GetResource(const std::string& qualifiedName) {
  std::string name;
  const std::string typeText = StringToNameObject(qualifiedName, name, true);
  const dbg::CResourceType type = GetResourceType(typeText);
  // A name without a type (as link texts give it) is looked up in the whole chain.
  if (type == dbg::rtNone) return CProcessorBase::GetResource(qualifiedName);
  return GetResourceWithType(name, type);
}

// Answers the default range text for a resource and its element width in bits. A one-bit element
// is addressed by its bit (\".0\"), a wider one by its element (\"0\"), and a memory of several
// elements by its first and last index.
std::string CProcessor::GetResDefWordSize(const std::string& qualifiedName, int& width) {
  std::string name;
  const std::string typeText = StringToNameObject(qualifiedName, name, true);
  switch (GetResourceType(typeText)) {
    case dbg::rtPin:
    case dbg::rtRegister: {
      dev::CResourceData* r = GetResourceWithType(name, GetResourceType(typeText));
      width = r ? static_cast<int>(r->Width) : 8;
      return width == 1 ? ".0" : "0";
    }
    case dbg::rtMemory: {
      dev::CResourceData* r = GetResourceWithType(name, dbg::rtMemory);
      // An unknown memory is answered like a single byte, so the caller still gets a usable width.
      if (!r) {
        width = 8;
        return "0";
      }
      width = static_cast<int>(r->Width);
      if (r->Count == 1) return "0";
      // The last index is summed in 64 bits: a memory that ends at the top of the 32-bit range
      // would otherwise wrap to a small number. With BaseIndex 0 and Count 256 the pair is 0 and
      // 255.
      return PairToString(std::to_string(r->BaseIndex), std::to_string(std::uint64_t{r->BaseIndex} + r->Count - 1),
                          " .. ");
    }
    case dbg::rtFlag:
    case dbg::rtBit: width = 1; return ".0";
    default:
      // A name without a type: the device wrapper's answer for the whole chain.
      if (typeText.empty() || qualifiedName.find('.') == std::string::npos)
        return CProcessorBase::GetResDefWordSize(qualifiedName, width);
      width = 8;
      return "0";
  }
}

std::string CProcessor::GetVarDefWordSize(const std::string& name, int& width) {
  // A program variable takes precedence; the base class is asked only for names the companion does
  // not know.
  if (dbg::CValueInfo* v = GetProgramVariable(name)) {
    width = static_cast<int>(v->TotalBits);
    return v->TotalBits == 1 ? ".0" : "0";
  }
  return CProcessorBase::GetVarDefWordSize(name, width);
}

void CProcessor::GetResourcesList(std::uint32_t mask, std::uint32_t exclude, CStrings& list) {
  list.BeginUpdate();
  list.Clear();
  using G = dev::CResourceData* dev::CDeviceData::*;
  // The order must follow kTypeNames from entry 1 on, because the loop takes the type text of
  // group g from entry g + 1.
  const G groups[5] = {&dev::CDeviceData::Pins, &dev::CDeviceData::Memories, &dev::CDeviceData::Registers,
                       &dev::CDeviceData::Flags, &dev::CDeviceData::Bits};
  for (int g = 0; g < 5; ++g)
    dev::ForEachInGroup(*FData, groups[g], [&](dev::CResourceData& r) {
      // One common bit with the mask is enough to be listed, and one common bit with the
      // exclusions is enough to be left out. A mask of zero therefore lists nothing.
      if ((r.Flags & mask) && !(r.Flags & exclude))
        list.Add(NameObjectToString(kTypeNames[g + 1], r.Name ? r.Name : ""));
    });
  list.EndUpdate();
}

void CProcessor::GetVariablesList(CStrings& list) {
  list.BeginUpdate();
  list.Clear();
  // Without a companion the list stays empty, since it was cleared before.
  if (FCompanion) FCompanion->GetGlobalValueNames(list);
  list.EndUpdate();
}

dbg::CValueInfo* CProcessor::GetProgramVariable(const std::string& name) {
  return FCompanion ? FCompanion->GetGlobalValue(name) : nullptr;
}

const CVariableInfo* CProcessor::GetVariable(const std::string& name) {
  // The answer points to the single member FLinkVariable, which the next successful call
  // overwrites, so a caller must use or copy it before asking for another variable.
  // CreateLinkResource fills a record of the caller instead.
  dbg::CValueInfo* v = GetProgramVariable(name);
  if (!v || !v->Resource) return nullptr;
  FLinkVariable.Resource = static_cast<dev::CResourceData*>(v->Resource);
  FLinkVariable.FirstElement = v->First;
  FLinkVariable.FirstBit = v->FirstBit;
  FLinkVariable.Width = v->Width;
  FLinkVariable.TotalBits = v->TotalBits;
  return &FLinkVariable;
}

// ---------------------------------------------------------------- value records

dbg::CValueInfo* CProcessor::GetValueInfo(const std::string& name, dbg::CValueInfo* info) {
  dbg::CResourceType type;
  dev::CResourceData* r = GetResourceWithType(name, &type);
  // A failed lookup returns before the record is cleared, so the caller's record keeps its old
  // content.
  if (!r || !info) return nullptr;
  ClearValue(info);
  info->Type = type;
  info->Resource = r;
  info->First = r->BaseIndex;
  info->Count = r->Count;
  info->Width = r->Width;
  info->TotalBits = r->TotalBits;
  info->ValueBytes = BitsToBytes(r->TotalBits);
  info->FirstBit = 0;
  // Bytes is the size in storage, where each element takes whole bytes, while ValueBytes is the
  // size of the packed bits. For 16 elements of 4 bits with TotalBits 64, Bytes is 16 and
  // ValueBytes is 8.
  info->Bytes = static_cast<std::uint32_t>(std::uint64_t{r->Count} * BitsToBytes(r->Width));
  return info;
}

dbg::CValueInfo* CProcessor::GetValueInfo(const std::string& name) {
  // Small cache with the last used name in front. The entries are held by pointer, so a record
  // handed out earlier stays at its address when entries are moved or inserted. Names are compared
  // exactly, and failed lookups are not kept.
  auto i = std::find_if(FValueCache.begin(), FValueCache.end(),
                        [&](const std::unique_ptr<CResValueInfo>& e) { return e->Name == name; });
  if (i != FValueCache.end()) {
    std::rotate(FValueCache.begin(), i, i + 1);
    return &FValueCache.front()->Value;
  }
  auto entry = std::make_unique<CResValueInfo>();
  if (!GetValueInfo(name, &entry->Value)) return nullptr;
  entry->Name = name;
  FValueCache.insert(FValueCache.begin(), std::move(entry));
  return &FValueCache.front()->Value;
}

dbg::CValueInfo* CProcessor::CreateValueInfo(dbg::CValueInfo* info, const std::string& name,
                                             const std::string& typeText, unsigned first, unsigned firstBit,
                                             unsigned last, unsigned lastBit) {
  // Builds the record of a range from its first and last element and bit. The bounds are taken as
  // they come, with last not below first; whether they lie inside the resource is checked by
  // ValueElement on a read or write.
  const dbg::CResourceType type = GetResourceType(typeText);
  dev::CResourceData* r = GetResourceWithType(name, type);
  if (!r || !info) return nullptr;
  ClearValue(info);
  info->Type = type;
  info->Resource = r;
  info->Count = last - first + 1;
  info->Width = r->Width;
  info->Bytes = BitsToBytes(r->Width) * info->Count;
  // Example: element 2 bit 4 up to element 3 bit 7 at width 8 gives 8 * 1 + 7 - 4 + 1 = 12 bits,
  // in 2 elements and 2 value bytes.
  info->TotalBits = r->Width * (last - first) + lastBit - firstBit + 1;
  info->First = first;
  info->FirstBit = firstBit;
  info->ValueBytes = BitsToBytes(info->TotalBits);
  return info;
}

// The storage of a value's first element, the bit position inside it and the element
// width the bit transfer counts in. Refuses values whose elements or bits do not lie
// inside their resource (values of the debug information are outside input).
//
// The resource's BitOffset is a position inside the element's bytes: for elements whose
// width is not a whole number of bytes (flags and bits inside a byte) the transfer then
// counts in plain bytes, so that the offset reaches the bit it names.
bool CProcessor::ValueElement(const dbg::CValueInfo* value, std::uint8_t*& storage, unsigned& bit, bool write,
                              std::uint32_t& element, unsigned& width) {
  auto* r = static_cast<dev::CResourceData*>(value->Resource);
  if (!r) return false;
  std::uint32_t n = 0;
  if (value->Index) {
    // The index must fit the 32-bit n that receives it. Its read comes back to this method for the
    // index's own element, and the depth limit ends such a chain.
    if (value->Index->ValueBytes > sizeof(n) || gIndexDepth >= kMaxIndexDepth) return false;
    ++gIndexDepth;
    const bool ok = ReadValue(value->Index, &n);
    --gIndexDepth;
    if (!ok) return false;
  }
  // Signed 64-bit arithmetic makes an element below BaseIndex negative, so the check below refuses
  // it instead of seeing a huge wrapped number. First 0x22 with index value 3 and BaseIndex 0x20
  // gives element 5.
  const std::int64_t e = std::int64_t{value->First} + n - r->BaseIndex;
  const std::uint32_t count = std::max<std::uint32_t>(value->Count, 1);
  const std::uint32_t rw = r->Width ? r->Width : 1;
  // Example: a one-bit flag with BitOffset 7 is counted in bytes, so the capacity is 8 bits and
  // its end, 7 + 0 + 1 = 8, just fits. Counted at its own width of 1 the capacity would be 1 and
  // the flag would be refused.
  const bool raw = r->BitOffset != 0 && rw % 8 != 0;
  width = raw ? 8 : rw;
  const std::uint64_t capacity = raw ? std::uint64_t{count} * BitsToBytes(rw) * 8 : std::uint64_t{count} * rw;
  const std::uint64_t bitEnd = std::uint64_t{r->BitOffset} + value->FirstBit + value->TotalBits;
  if (e < 0 || static_cast<std::uint64_t>(e) + count > r->Count || bitEnd > capacity) return false;
  // Reading and writing can go to different storage. A missing pointer means that the resource has
  // no access in this direction.
  void* base = write ? r->WriteValue : r->ReadValue;
  if (!base) return false;
  element = static_cast<std::uint32_t>(e);
  storage = static_cast<std::uint8_t*>(base) + std::uint64_t{BitsToBytes(r->Width)} * element;
  bit = r->BitOffset + value->FirstBit;
  return true;
}

bool CProcessor::ReadValue(const dbg::CValueInfo* value, void* data) {
  if (!value || !data) return false;
  auto* out = static_cast<std::uint8_t*>(data);
  const std::uint32_t total = value->TotalBits;
  // The last byte of a value that does not end on a byte border starts at zero, so its unused
  // upper bits do not keep what the caller's buffer held. For 12 bits this is byte 1.
  if (total % 8) out[total / 8] = 0;
  if (value->Flags & kConstant) {
    const std::uint32_t mask = BitMask(total);
    // At least one and at most four bytes of the caller's buffer are touched, whatever the size in
    // the record says.
    const std::uint32_t n = std::min<std::uint32_t>(4, std::max<std::uint32_t>(value->ValueBytes, 1));
    std::uint32_t word = 0;
    std::memcpy(&word, out, n);
    word = (word & ~mask) | (value->First & mask);
    std::memcpy(out, &word, n);
    return true;
  }
  std::uint8_t* storage;
  unsigned bit, width;
  std::uint32_t element;
  if (!ValueElement(value, storage, bit, false, element, width)) return false;
  auto* r = static_cast<dev::CResourceData*>(value->Resource);
  // The handler runs after the bounds check and before the storage is fetched, so anything it
  // refreshes is seen by this read. The element it gets counts from the start of the storage,
  // without BaseIndex.
  if (r->BeforeRead) r->BeforeRead->BeforeRead(element, value->Count);
  if (total == 0) return true;
  const std::uint32_t eb = BitsToBytes(r->Width);
  if (value->Flags & kReversedBytes) {
    // The swap goes into FSwap, so the resource's own bytes stay as they are. An index value,
    // which may use the same buffer, was already read completely in ValueElement. Values larger
    // than the buffer are refused.
    if (std::uint64_t{value->Count} * eb > FSwap.size()) return false;
    for (std::uint32_t i = 0; i < value->Count; ++i) SwapWords(storage + i * eb, FSwap.data() + i * eb, 1, r->Width);
    TransferBits(FSwap.data(), bit, width, out, 0, 8, total);
  } else if (r->Flags & dev::ResourcePin) {
    // A pin stores a 32-bit contact state, not plain bits, so it is converted to its value first
    // and the wanted bits are cut out of that.
    std::uint32_t contact;
    std::memcpy(&contact, storage, 4);
    const std::uint32_t v = (std::uint32_t{dev::ContactToVal(contact)} >> (bit & 31)) & BitMask(total);
    std::memcpy(out, &v, std::min<std::uint32_t>(4, value->ValueBytes));
  } else {
    TransferBits(storage, bit, width, out, 0, 8, total);
  }
  return true;
}

bool CProcessor::WriteValue(const dbg::CValueInfo* value, const void* data) {
  if (!value || !data) return false;
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::uint8_t* storage;
  unsigned bit, width;
  std::uint32_t element;
  if (!ValueElement(value, storage, bit, true, element, width)) return false;
  auto* r = static_cast<dev::CResourceData*>(value->Resource);
  const std::uint32_t total = value->TotalBits;
  const std::uint32_t eb = BitsToBytes(r->Width);
  if (value->Flags & kReversedBytes) {
    const std::uint64_t bytes = std::uint64_t{value->Count} * eb;
    if (bytes > FSwap.size()) return false;
    if (value->FirstBit != 0 || (r->Width && total % r->Width != 0)) {
      // Start from the current elements so that the bits around the value keep their values.
      for (std::uint32_t i = 0; i < value->Count; ++i) SwapWords(storage + i * eb, FSwap.data() + i * eb, 1, r->Width);
    } else if (r->Width % 8) {
      // The transfer does not reach the unused upper bits of such elements. Zeroing keeps remains
      // of an earlier value in FSwap from getting into the storage.
      std::memset(FSwap.data(), 0, bytes);
    }
    if (total) TransferBits(in, 0, 8, FSwap.data(), bit, width, total);
    for (std::uint32_t i = 0; i < value->Count; ++i) SwapWords(FSwap.data() + i * eb, 1, r->Width);
    std::memcpy(storage, FSwap.data(), bytes);
  } else if (r->Flags & dev::ResourcePin) {
    // Read, change, write back: the new state is formed from the present one and the position and
    // number of the bits. Only the first data byte is used for pins.
    std::uint32_t contact;
    std::memcpy(&contact, storage, 4);
    contact = ValToContactODMasked(contact, bit, total, in[0]);
    std::memcpy(storage, &contact, 4);
  } else if (total) {
    TransferBits(in, 0, 8, storage, bit, width, total);
  }
  // Called after the storage holds the new value, so a handler that looks at the resource finds it
  // there. It also runs when the value has no bits.
  if (r->AfterWrite) r->AfterWrite->AfterWrite(element, value->Count);
  return true;
}

bool CProcessor::GetValueDescribe(const dbg::CValueInfo* value, std::string* device, std::string* resource,
                                  std::string* type, unsigned* first, unsigned* firstBit, unsigned* last,
                                  unsigned* lastBit) {
  if (!value || !value->Resource) return false;
  auto* r = static_cast<dev::CResourceData*>(value->Resource);
  if (device) *device = GetName();
  if (resource) *resource = r->Name ? r->Name : "";
  if (type) *type = GetResourceTypeName(static_cast<dbg::CResourceType>(value->Type));
  if (first) *first = value->First;
  if (firstBit) *firstBit = value->FirstBit;
  std::uint32_t bit = 0;
  // The last element comes from the bit count, not from Count: 16 bits from bit 0 at First 0x10
  // and width 8 end at element 0x11, bit 7.
  const std::uint32_t offset = LastBitPosition(value->TotalBits, value->FirstBit, value->Width, bit);
  if (last) *last = value->First + offset;
  if (lastBit) *lastBit = bit;
  return true;
}

std::string CProcessor::GetValueDescribe(const dbg::CValueInfo& value) {
  std::string device, resource, type;
  unsigned first, firstBit, last, lastBit;
  if (!GetValueDescribe(&value, &device, &resource, &type, &first, &firstBit, &last, &lastBit)) return {};
  auto* r = static_cast<dev::CResourceData*>(value.Resource);
  int digits = 1;
  // Addresses of a memory are padded to the digits of its highest index, so they line up in lists:
  // a last index of 65535 needs 16 bits and gives 4 digits, as in 0x0010. Other resources use as
  // many digits as needed.
  if (value.Type == dbg::rtMemory) digits = (MaxToBits(std::uint64_t{r->BaseIndex} + r->Count - 1) + 3) / 4;
  auto hex = [&](std::uint32_t v) {
    // Never fewer digits than the number needs.
    const int need = (MaxToBits(v) + 3) / 4;
    std::uint64_t wide = v;
    return "0x" + ToHex(&wide, std::max(digits, need));
  };
  const std::string range = RangeToString(hex(first), std::to_string(firstBit), hex(last), std::to_string(lastBit),
                                          static_cast<int>(value.Width), "");
  return ResourceToString(device, type, resource, range);
}

dev::CResourceData* CProcessor::CreateLinkResource(const std::string& name, CVariableInfo* link) {
  // Fills the caller's own record, so several links can be held at the same time, unlike with
  // GetVariable.
  dbg::CValueInfo* v = GetProgramVariable(name);
  if (!v || !link) return nullptr;
  link->Resource = static_cast<dev::CResourceData*>(v->Resource);
  link->FirstElement = v->First;
  link->FirstBit = v->FirstBit;
  link->Width = v->Width;
  link->TotalBits = v->TotalBits;
  return link->Resource;
}

dev::CResourceData* CProcessor::CreateLinkResource(const std::string& qualifiedName, unsigned first, unsigned firstBit,
                                                   unsigned last, unsigned lastBit, CVariableInfo* link) {
  dev::CResourceData* r = GetResource(qualifiedName);
  if (!r || !link) return nullptr;
  link->Resource = r;
  link->FirstElement = first;
  link->FirstBit = firstBit;
  link->Width = r->Width;
  // Counts bits as CreateValueInfo does: with first equal to last, bits 3 to 5 make 3 bits.
  link->TotalBits = r->Width * (last - first) + lastBit - firstBit + 1;
  return r;
}
