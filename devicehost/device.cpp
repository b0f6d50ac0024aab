/*
 * Hosts one plug-in device: finds its resources by name, passes settings and parameters in both
 * directions, keeps the links that feed its resources and redraws its views. The constructor takes
 * a reference to the plug-in and registers for its texts; InitParams then applies the parameters,
 * looks up the special memories with their pointer registers and only after that listens for
 * resource changes. Links set the processor, read and write hooks when first needed, and FreeLinks
 * takes them back. Texts and redraw requests from the plug-in are handed to the devices tree when
 * it needs synchronizing. The destructor undoes all this and gives up the plug-in last, because
 * FData is used until then.
 */
#include "devicehost/device.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/appcontext.h"
#include "core/paths.h"
#include "core/sectionslist.h"
#include "core/strconv.h"
#include "devicehost/manager.h"

using core::CAppContext;
using core::CBaseDir;
using core::CParamList;
using core::CSectionsList;
using core::CStringList;
using core::CStrings;
using core::CValueFormat;
using core::GetAbsolutePath;
using core::GetName;
using core::GetRelativePath;

// The two conversions below copy exactly 10 bytes between Extended80 and long double. That is
// right only where long double has this format, so other platforms must fail to build.
static_assert(LDBL_MANT_DIG == 64, "parameter reals are kept as the 80-bit extended type");

namespace {

long double ExtendedToLong(const Extended80& e) {
  // A long double takes more room than the 10 copied bytes; starting from zero leaves the rest
  // defined.
  long double v = 0;
  std::memcpy(&v, e.Bytes, 10);
  return v;
}
Extended80 LongToExtended(long double v) {
  Extended80 e;
  std::memcpy(e.Bytes, &v, 10);
  return e;
}

// SetParams makes paths absolute and GetParams makes them relative again with this same base, so a
// path survives the round trip. Types without a known base get bdNone.
CBaseDir BaseOfParameter(std::uint32_t type) {
  switch (type & dev::ParameterBaseMask) {
    case dev::ParameterBaseProgram: return CBaseDir::bdExePath;
    case dev::ParameterBaseStart: return CBaseDir::bdStartPath;
    default: return CBaseDir::bdNone;
  }
}

// The text in a plug-in's parameter buffer, never read past its capacity.
std::string BufferText(const dev::CParameterData& p) {
  // For text, file and folder parameters Value is the capacity of Buffer, not its content. A
  // buffer without a terminating zero is read up to that capacity.
  if (!p.Buffer || p.Value <= 0) return {};
  return std::string(p.Buffer, strnlen(p.Buffer, static_cast<std::size_t>(p.Value)));
}
void CopyToBuffer(dev::CParameterData& p, const std::string& text) {
  if (!p.Buffer || p.Value <= 0) return;
  // Longer text is cut to leave room for the terminating zero: a capacity of 8 takes 7 characters.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(p.Value) - 1);
  std::memcpy(p.Buffer, text.data(), n);
  p.Buffer[n] = 0;
}

dev::CResourceData* FindInGroup(const dev::CDeviceData& d, dev::CResourceData* dev::CDeviceData::*group,
                                const std::string& name) {
  dev::CResourceData* found = nullptr;
  // Names are compared without regard to case. The walk has no early exit, so the test of found is
  // what makes the first match win over later ones.
  dev::ForEachInGroup(d, group, [&](dev::CResourceData& r) {
    if (!found && r.Name && CStrings::SameIC(r.Name, name)) found = &r;
  });
  return found;
}

void ListGroup(const dev::CDeviceData& d, dev::CResourceData* dev::CDeviceData::*group, std::uint32_t wanted,
               std::uint32_t excluded, CStrings& list) {
  list.Clear();
  dev::ForEachInGroup(d, group, [&](dev::CResourceData& r) {
    // One common bit with wanted is enough, and one with excluded is too many; wanted of zero
    // lists nothing. Resources without a name appear as empty lines.
    if ((r.Flags & wanted) && !(r.Flags & excluded)) list.Add(r.Name ? r.Name : "");
  });
}

// The value of a register: its first 32-bit word masked to its low TotalBits bits.
std::uint32_t ReadRegister(dev::CResourceData* r) {
  if (!r || !r->ReadValue) return 0;
  // The device gets its call before the value is fetched, so a register it computes on demand can
  // be current.
  if (r->BeforeRead) r->BeforeRead->BeforeRead(0, 0);
  std::uint32_t v = 0;
  std::memcpy(&v, r->ReadValue, std::min<std::uint32_t>(4, std::max<std::uint32_t>(r->Size, 1)));
  // Shifting a 32-bit number by 32 is undefined, so full-width registers skip the mask. With
  // TotalBits 16 the mask is 0xFFFF.
  return r->TotalBits >= 32 ? v : v & ((1u << r->TotalBits) - 1);
}

}  // namespace

// ---------------------------------------------------------------- life

CDevice::CDevice(const std::string& nickname, dev::CDeviceData* data, std::unique_ptr<CParamList> params,
                 CDevicesManager* manager)
    : FNickname(nickname), FManager(manager), FData(data), FParams(std::move(params)) {
  // Pairs with the Release at the end of the destructor.
  FData->Device->AddRef();
  FData->SendText = static_cast<dev::ISendText*>(this);
  FReadConnects = std::make_unique<CReadConnects>();
  FWriteConnects = std::make_unique<CWriteConnects>();
  // Written as a negated comparison so that a value that is not a number is caught as well as zero
  // and negative ones. The division below then stays finite, with a period of at most 1e300.
  if (!(FData->Frequency >= 1e-300)) FData->Frequency = 1e-300;
  FPeriod = 1 / FData->Frequency;
  void* views = nullptr;
  // Views are optional: without this answer FViewsData stays null and the drawing methods treat
  // the views as ordinary ones. With it, the DeviceViews reference is kept until the destructor.
  if (FData->Device->QueryData(&IID_DeviceViewsData, &views) == S_OK && views) {
    FViewsData = static_cast<win::CDeviceViewsData*>(views);
    FViewsData->NeedUpdate = static_cast<win::INeedUpdate*>(this);
  }
}

CDevice::~CDevice() {
  // Done may take the view out of the list through DelView. If the same view is still in front
  // afterwards it is removed here, otherwise the loop would not end.
  while (!FViews.empty()) {
    IHostedView* v = FViews.front();
    v->Done();
    if (!FViews.empty() && FViews.front() == v) FViews.erase(FViews.begin());  // a view that did not leave
  }
  // Cuts the way back before the cache goes, so a memory that outlives this device does not call
  // Destroy on it.
  for (CMemoryInfo& m : FMemoryCache) m.Memory->Destroy = nullptr;
  FMemoryCache.clear();
  // Must run while both connect objects exist, since it removes their links and clears the hooks
  // that point to them.
  FreeLinks();
  FWriteConnects.reset();
  FReadConnects.reset();
  DestroyBads();
  // Cleared only if it still points to this object; a receiver set by someone else stays.
  if (FData->SendText == static_cast<dev::ISendText*>(this)) FData->SendText = nullptr;
  if (FData->ResourcesChanged == static_cast<dev::IResourcesChanged*>(this)) FData->ResourcesChanged = nullptr;
  if (FViewsData) {
    FViewsData->NeedUpdate = nullptr;
    FViewsData->DeviceViews->Release();
  }
  FData->Device->Release();
}

IDevicesTree* CDevice::Tree() const { return FManager ? FManager->GetDevicesTree() : nullptr; }

std::string CDevice::GetName() const { return FData->Name ? FData->Name : ""; }
std::string CDevice::GetType() const { return FData->Type ? FData->Type : ""; }

// ---------------------------------------------------------------- resources

void CDevice::ApplyResources() {
  using G = dev::CResourceData* dev::CDeviceData::*;
  // The order fixes the meaning of FCounts: entry 0 counts pins and entry 1 memories, which is
  // read just below.
  const G groups[5] = {&dev::CDeviceData::Pins, &dev::CDeviceData::Memories, &dev::CDeviceData::Registers,
                       &dev::CDeviceData::Flags, &dev::CDeviceData::Bits};
  for (int g = 0; g < 5; ++g) {
    FCounts[g] = 0;
    dev::ForEachInGroup(*FData, groups[g], [&](dev::CResourceData&) { ++FCounts[g]; });
  }
  FDataMemory = FCounts[1] ? FData->Memories : nullptr;
  // Forgotten before the search, because after a change of resources the old pointers may name
  // nodes that are no longer there.
  FCodeMemory = FStackMemory = FIPRegister = FSPRegister = nullptr;
  FCodeMemoryIndex = FStackMemoryIndex = -1;
  int position = 0;
  dev::ForEachInGroup(*FData, &dev::CDeviceData::Memories, [&](dev::CResourceData& r) {
    // The first memory with the flag wins for each role, and one memory can take both roles.
    const bool code = !FCodeMemory && (r.Flags & dev::ResourceCodeMemory);
    const bool stack = !FStackMemory && (r.Flags & dev::ResourceStackMemory);
    if (code || stack) {
      dev::CResourceData* pointer = nullptr;
      void* answer = nullptr;
      if (r.Resource && r.Resource->QueryData(&IID_MemoryData, &answer) == S_OK && answer) {
        auto* m = static_cast<cpu::CMemoryData*>(answer);
        pointer = m->Pointer;
        // Only the pointer register is kept, so the reference that came with the answer is given
        // back at once.
        m->Memory->Release();
      }
      if (code) {
        FCodeMemory = &r;
        FCodeMemoryIndex = position;
        FIPRegister = pointer;
      }
      if (stack) {
        FStackMemory = &r;
        FStackMemoryIndex = position;
        FSPRegister = pointer;
      }
    }
    // Counts the memories without a role too, so that these indexes agree with those GetMemory
    // gives for ordinary names.
    ++position;
  });
}

dev::CResourceData* CDevice::GetResource(const std::string& name) {
  // Only pins are searched here; memories, registers, flags and bits have their own lookups.
  if (name.empty()) return nullptr;
  for (dev::CResourceData* r = FData->Pins; r; r = r->Next)
    if (r->Name && CStrings::SameIC(r->Name, name)) return r;
  return nullptr;
}

const CVariableInfo* CDevice::GetVariable(const std::string&) { return nullptr; }

dev::CResourceData* CDevice::GetPin(const std::string& n) const {
  return FindInGroup(*FData, &dev::CDeviceData::Pins, n);
}
dev::CResourceData* CDevice::GetRegister(const std::string& n) const {
  return FindInGroup(*FData, &dev::CDeviceData::Registers, n);
}
dev::CResourceData* CDevice::GetFlag(const std::string& n) const {
  return FindInGroup(*FData, &dev::CDeviceData::Flags, n);
}
dev::CResourceData* CDevice::GetBit(const std::string& n) const {
  return FindInGroup(*FData, &dev::CDeviceData::Bits, n);
}

void CDevice::GetResourcesList(std::uint32_t wanted, std::uint32_t excluded, CStrings& list) {
  list.Clear();
  for (dev::CResourceData* r = FData->Pins; r; r = r->Next)
    if ((r->Flags & wanted) && !(r->Flags & excluded)) list.Add(r->Name ? r->Name : "");
}
void CDevice::GetVariablesList(CStrings& list) { list.Clear(); }
void CDevice::GetPinsList(std::uint32_t w, std::uint32_t e, CStrings& l) const {
  ListGroup(*FData, &dev::CDeviceData::Pins, w, e, l);
}
void CDevice::GetMemoriesList(std::uint32_t w, std::uint32_t e, CStrings& l) const {
  ListGroup(*FData, &dev::CDeviceData::Memories, w, e, l);
}
void CDevice::GetRegistersList(std::uint32_t w, std::uint32_t e, CStrings& l) const {
  ListGroup(*FData, &dev::CDeviceData::Registers, w, e, l);
}
void CDevice::GetFlagsList(std::uint32_t w, std::uint32_t e, CStrings& l) const {
  ListGroup(*FData, &dev::CDeviceData::Flags, w, e, l);
}
void CDevice::GetBitsList(std::uint32_t w, std::uint32_t e, CStrings& l) const {
  ListGroup(*FData, &dev::CDeviceData::Bits, w, e, l);
}

std::string CDevice::GetResDefWordSize(const std::string& name, int& width) {
  dev::CResourceData* r = GetResource(name);
  if (!r) {
    // An unknown name is answered as a single byte.
    width = 8;
    return "0";
  }
  width = static_cast<int>(r->Width);
  if (r->Width == 1) return ".0";
  if (r->Count == 1) return "0";
  // A resource of 256 elements gives \"0 .. 255\".
  return "0 .. " + std::to_string(r->Count - 1);
}

std::string CDevice::GetVarDefWordSize(const std::string&, int& width) {
  width = 8;
  return "0";
}

std::string CDevice::GetDefWordSize(const std::string& device, const std::string& name, int& width) {
  // A device text that starts with '$' says that the name is a resource; anything else makes it a
  // variable.
  if (!device.empty() && device[0] == '$') return GetResDefWordSize(name, width);
  return GetVarDefWordSize(name, width);
}

dev::CResourceData* CDevice::GetMemory(const std::string& name, int* index) const {
  // The three names that start with '%' stand for the roles found by ApplyResources, so callers
  // need not know what the device calls its memories. Code and stack memory give null and index -1
  // when the device has none.
  if (name == "%DefaultCodeMemory") {
    if (index) *index = FCodeMemoryIndex;
    return FCodeMemory;
  }
  if (name == "%DefaultDataMemory") {
    if (index) *index = 0;
    return FDataMemory;
  }
  if (name == "%DefaultStackMemory") {
    if (index) *index = FStackMemoryIndex;
    return FStackMemory;
  }
  int position = 0;
  dev::CResourceData* found = nullptr;
  dev::ForEachInGroup(*FData, &dev::CDeviceData::Memories, [&](dev::CResourceData& r) {
    if (!found) {
      // The position stops counting at the match, so it is the number of memories before it.
      // Without a match the index becomes -1.
      if (r.Name && CStrings::SameIC(r.Name, name))
        found = &r;
      else
        ++position;
    }
  });
  if (index) *index = found ? position : -1;
  return found;
}

cpu::CMemoryData* CDevice::GetMemoryWithOfs(const std::string& name) {
  if (name.empty()) return nullptr;
  // The caller gets one reference and must release it: on a hit it is added here, on a miss it is
  // the one that came with QueryData. The cache holds none of its own and relies on Destroy to
  // drop an entry.
  auto c = std::find_if(FMemoryCache.begin(), FMemoryCache.end(), [&](const CMemoryInfo& m) { return m.Name == name; });
  if (c != FMemoryCache.end()) {
    std::rotate(FMemoryCache.begin(), c, c + 1);
    FMemoryCache.front().Memory->Memory->AddRef();
    return FMemoryCache.front().Memory;
  }
  dev::CResourceData* r = GetMemory(name, nullptr);
  void* answer = nullptr;
  if (!r || !r->Resource || r->Resource->QueryData(&IID_MemoryData, &answer) != S_OK || !answer) return nullptr;
  auto* m = static_cast<cpu::CMemoryData*>(answer);
  // Lets the memory report its end to this device. Without it the cache would go on handing out a
  // pointer to a memory that is gone.
  m->Destroy = static_cast<cpu::IMemoryDestroy*>(this);
  FMemoryCache.insert(FMemoryCache.begin(), CMemoryInfo{m, name});
  return m;
}

void CDevice::Destroy(cpu::CMemoryData* memory) {
  if (!memory) return;
  const std::string name = memory->Name ? memory->Name : "";
  // The name alone would not do: a memory asked for as \"%DefaultCodeMemory\" is cached under that
  // text, and is found by its pointer.
  auto c = std::find_if(FMemoryCache.begin(), FMemoryCache.end(),
                        [&](const CMemoryInfo& m) { return m.Memory == memory || m.Name == name; });
  if (c != FMemoryCache.end()) FMemoryCache.erase(c);
}

void CDevice::GetIP(std::uint32_t& segment, std::uint32_t& value) const {
  // There are no segments here, so the answer is zero; without a pointer register the value is
  // zero as well.
  segment = 0;
  value = ReadRegister(FIPRegister);
}

void CDevice::SetIP(std::uint32_t, std::uint32_t value) {
  dev::CResourceData* r = FIPRegister;
  if (!r || !r->WriteValue) return;
  // Only the register's own bits change. For 13 bits the mask is 0x1FFF: an old word 0xE123 and
  // the value 0x2345 give 0xE345, with the upper three bits kept.
  const std::uint32_t mask = r->TotalBits >= 32 ? 0xFFFFFFFFu : (1u << r->TotalBits) - 1;
  const std::uint32_t bytes = std::min<std::uint32_t>(4, std::max<std::uint32_t>(r->Size, 1));
  std::uint32_t old = 0;
  std::memcpy(&old, r->WriteValue, bytes);
  old = (old & ~mask) | (value & mask);
  std::memcpy(r->WriteValue, &old, bytes);
  if (r->AfterWrite) r->AfterWrite->AfterWrite(0, 0);
}

void CDevice::GetSP(std::uint32_t& segment, std::uint32_t& value) const {
  segment = 0;
  value = ReadRegister(FSPRegister);
}

void CDevice::GetPointer(const cpu::CMemoryData* memory, std::uint32_t& segment, std::uint32_t& value) const {
  segment = 0;
  value = ReadRegister(memory ? memory->Pointer : nullptr);
}

// ---------------------------------------------------------------- callbacks

void CDevice::ResourcesChanged() {
  // Comes first, so that the views are set up again with the new resources and roles.
  ApplyResources();
  std::vector<IHostedView*> views;
  // The list is emptied before the views are set up again: only a view that joins anew through
  // AddView is in it afterwards, and the loop runs on a list that AddView and DelView do not
  // touch.
  views.swap(FViews);
  IHostApplication* app = FManager ? FManager->GetApplication() : nullptr;
  for (IHostedView* v : views) {
    v->RefreshProperties();
    v->DoDone();
    v->Init();
    if (app) app->ProcessMessages();
  }
  // Views that were put on the bad list are reported and closed before the links are rebuilt and
  // the collected errors shown.
  DestroyBads();
  if (FManager) {
    FManager->UpdateLinks();
    FManager->ShowInitErrorsIfNeed();
  }
}

void CDevice::AddText(unsigned kind, const std::string& text) {
  IMessagesManager* messages = FManager ? FManager->GetMessagesManager() : nullptr;
  if (!messages) return;
  static const CMessageTemplate Templates[3] = {mtMessage, mtWarning, mtError};
  // Kinds above 2 are reported as errors, which keeps the index inside the table.
  messages->AddMain(GetName(), "", text, Templates[kind > 2 ? 2 : kind]);
}

void CDevice::ThreadAddText() { AddText(FPendingKind, FPendingText); }

void CDevice::SendText(unsigned kind, const char* text) {
  // Copied at once, so the text no longer depends on the plug-in's buffer when it is handed on.
  const std::string t = text ? text : "";
  IHostApplication* app = FManager ? FManager->GetApplication() : nullptr;
  if (app && app->GetTesting()) {
    // During a test run only errors get through, and each one also marks the run as having a
    // device error.
    if (kind != dev::TextError) return;
    app->SetDeviceError(true);
  }
  IDevicesTree* tree = Tree();
  // When the tree needs synchronizing, the message is put into the two pending fields and
  // ThreadAddText picks it up from there. The fields hold one message at a time.
  if (tree && tree->GetNeedSynchronize()) {
    FPendingKind = kind;
    FPendingText = t;
    tree->Execute([this] { ThreadAddText(); });
    return;
  }
  AddText(kind, t);
}

bool CDevice::BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) { return false; }

// ---------------------------------------------------------------- settings and parameters

void CDevice::SetProps(const CStrings* lines, int& index) {
  // Takes all lines from index to the end as one text and moves index behind them. When none are
  // left, the device gets null instead of an empty text.
  if (lines && index < lines->Count()) {
    std::string text;
    for (int i = index; i < lines->Count(); ++i) {
      if (i > index) text += "\r\n";
      text += lines->Get(i);
    }
    index = lines->Count();
    FData->Device->SetConfig(text.c_str());
  } else {
    FData->Device->SetConfig(nullptr);
  }
}

void CDevice::GetProps(CStrings& list) {
  // GetConfig has the device supply ConfigText, which is read only after a successful call.
  // Otherwise the list stays as it was.
  if (FData->Device->GetConfig() != S_OK || !FData->ConfigText) return;
  CStringList lines;
  lines.SetText(FData->ConfigText);
  list.AddStrings(lines);
}

void CDevice::SetParams() {
  if (!FParams) return;
  // Held until the method returns, so that code which takes the same lock does not meet half of
  // the new parameters.
  CCriticalSectionGuard guard(Tree());
  if (auto* p = FParams->GetParam("Frequency")) {
    double f = p->Format == CValueFormat::vfFlt ? static_cast<double>(p->Float)
                                                : std::strtod(CParamList::ValueToString(p).c_str(), nullptr);
    if (!(f >= 1e-300)) f = 1e-300;  // also a value that is not a number
    FData->Frequency = f;
  }
  // The period is derived from the frequency and must be set again with it.
  FPeriod = 1 / FData->Frequency;
  if (auto* p = FParams->GetParam("UpdateAfterExecute"))
    SetUpdateAfterExecute(p->Format == CValueFormat::vfBool ? p->Bool : CParamList::ValueToString(p) == "true");
  for (dev::CParameterData* d = FData->Params; d; d = d->Next) {
    if (!d->Name) continue;
    // Parameters are matched by name; those the list does not contain keep their value in the
    // device.
    auto* p = FParams->GetParam(d->Name);
    if (!p) continue;
    const std::string text = CParamList::ValueToString(p);
    switch (d->Kind()) {
      case dev::ParameterText: CopyToBuffer(*d, text); break;
      case dev::ParameterInteger:
        // Base 0 lets the text decide: \"0x10\" gives 16 and \"10\" gives 10.
        d->Value = p->Format == CValueFormat::vfDec ? p->Int
                                                    : static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 0));
        break;
      case dev::ParameterReal:
        d->Real = LongToExtended(p->Format == CValueFormat::vfFlt ? p->Float : std::strtold(text.c_str(), nullptr));
        break;
      case dev::ParameterBoolean: {
        const std::uint8_t b = p->Format == CValueFormat::vfBool ? p->Bool : text == "true";
        // A boolean uses only the first byte of Value; GetParams reads back that same byte.
        std::memcpy(&d->Value, &b, 1);
        break;
      }
      case dev::ParameterFile:
      case dev::ParameterFolder: CopyToBuffer(*d, GetAbsolutePath(BaseOfParameter(d->Type), text)); break;
      default: break;
    }
  }
}

void CDevice::SetParams(const CStrings& lines) {
  if (!FParams) return;
  FParams->Assign(lines);
  SetParams();
}

CParamList* CDevice::GetParams() {
  if (!FParams) return nullptr;
  CParamList& l = *FParams;
  // The list is rebuilt from the device's present values, so earlier content is lost. The answer
  // belongs to this device and is null when it was created without a parameter list.
  l.Clear();
  // Without a manager there are no application texts, and these defaults supply the descriptions.
  const CAppContext::CDeviceTexts defaults;
  const CAppContext::CDeviceTexts& texts = FManager ? FManager->App().DeviceTexts : defaults;
  l.AddParam("Frequency", texts.FrequencyDescribe, static_cast<long double>(FData->Frequency));
  l.AddParam("UpdateAfterExecute", texts.UpdateAfterExecuteDescribe, FUpdateAfterExecute);
  for (dev::CParameterData* d = FData->Params; d; d = d->Next) {
    const std::string name = d->Name ? d->Name : "";
    const std::string describe = d->Describe ? d->Describe : "";
    switch (d->Kind()) {
      case dev::ParameterText: l.AddParam(name, describe, BufferText(*d), std::uint16_t(0)); break;
      case dev::ParameterInteger: l.AddParam(name, describe, static_cast<int>(d->Value)); break;
      case dev::ParameterReal: l.AddParam(name, describe, ExtendedToLong(d->Real)); break;
      case dev::ParameterBoolean: {
        std::uint8_t b = 0;
        std::memcpy(&b, &d->Value, 1);
        l.AddParam(name, describe, b != 0);
        break;
      }
      case dev::ParameterFile:
      case dev::ParameterFolder: {
        const CBaseDir base = BaseOfParameter(d->Type);
        l.AddParam(name, describe, GetRelativePath(base, BufferText(*d)), static_cast<std::uint16_t>(base));
        break;
      }
      default: break;
    }
  }
  return FParams.get();
}

bool CDevice::EditParams() {
  if (!FParams) return false;
  // The dialog starts from what the device holds now. If it is cancelled, SetParams is not reached
  // and the device stays as it was.
  GetParams();
  IHostApplication* app = FManager ? FManager->GetApplication() : nullptr;
  if (!app || !app->EditParameters(*FParams, FNickname)) return false;
  SetParams();
  return true;
}

void CDevice::InitParams(bool quiet) {
  // Parameters that were given are applied; with none, a quiet start takes over the device's own
  // values, and otherwise the user is asked.
  if (FParams) {
    // clang-format off
    if (FParams->Count() > 0) SetParams();
    else if (quiet) GetParams();
    else EditParams();
    // clang-format on
  }
  // Looked up after the parameters, which may influence the resources a device offers. The change
  // callback is set only afterwards, so changes during this setup do not lead to a rebuild of
  // views and links.
  ApplyResources();
  FData->ResourcesChanged = static_cast<dev::IResourcesChanged*>(this);
}

bool CDevice::EditProps() {
  IHostApplication* app = FManager ? FManager->GetApplication() : nullptr;
  return app && FManager && app->DeviceProperties(*this, *FManager);
}

bool CDevice::Properties() { return FData->Properties && FData->Properties->Properties() == S_OK; }

bool CDevice::PowerOn() {
  // Marks both lists as changed, so that no link is left out because its source looks unchanged
  // since before the power-on.
  FPolledLinks.SetChanged();
  FReadLinks.SetChanged();
  FData->Tackts = 0;
  if (FData->Device->PowerOn() != S_OK) return false;
  // Ticks the device counted during its power-on are part of the time: 12 ticks at 12 MHz give one
  // microsecond.
  Time = static_cast<double>(FData->Tackts) / FData->Frequency;
  return true;
}

// True if the device has work in the execution loop: its own, an update after each step, or links
// of kind 0. AddLink and Prepare use the answer to decide about immediate links.
bool CDevice::GetExecutable() const { return FData->Execute != nullptr || FUpdateAfterExecute || FPolledCount != 0; }

void CDevice::SetUpdateAfterExecute(bool value) {
  if (value == FUpdateAfterExecute) return;
  FUpdateAfterExecute = value;
  // For a processor this setting is one of the users of the BeforeExecute hook; polled links are
  // the other.
  if (IsProcessor()) {
    if (value)
      SetBeforeExecute();
    else
      ReSetBeforeExecute();
  }
  IDebugger* debugger = FManager ? FManager->GetDebugger() : nullptr;
  // The setting can change the answer of GetExecutable, so a debugger that is already loaded
  // rebuilds its tree.
  if (debugger && debugger->GetIsLoaded() && debugger->GetDevicesTree()) debugger->GetDevicesTree()->Build();
}

void CDevice::SetBeforeExecute() {
  if (!FProcessor) return;
  // Counted, because several users share the one hook: the first sets it and the last one to leave
  // clears it. The read and write hooks below work the same way.
  if (FBeforeExecuteCount++ == 0) FProcessor->BeforeExecute = static_cast<cpu::IBeforeExecute*>(this);
}
void CDevice::ReSetBeforeExecute() {
  // A surplus call is ignored; counting below zero would wrap and leave the hook set for good.
  if (!FProcessor || FBeforeExecuteCount == 0) return;
  if (--FBeforeExecuteCount == 0) FProcessor->BeforeExecute = nullptr;
}
void CDevice::SetBeforeRead() {
  if (FReadNotifyCount++ == 0) FData->ReadNotify = FReadConnects.get();
}
void CDevice::ReSetBeforeRead() {
  if (FReadNotifyCount == 0) return;
  if (--FReadNotifyCount == 0) FData->ReadNotify = nullptr;
}
void CDevice::SetAfterWrite() {
  if (FWriteNotifyCount++ == 0) FData->WriteNotify = FWriteConnects.get();
}
void CDevice::ReSetAfterWrite() {
  if (FWriteNotifyCount == 0) return;
  if (--FWriteNotifyCount == 0) FData->WriteNotify = nullptr;
}

// ---------------------------------------------------------------- links

namespace {

// True when the bits shift .. shift + bits - 1 of the element stream starting at element
// first lie inside the resource's storage (pins: inside their contact byte).
bool RangeFits(const dev::CResourceData* r, const void* storage, std::uint32_t first, std::uint32_t last,
               std::uint32_t shift, std::uint32_t bits) {
  if (!storage || r->Width == 0 || bits == 0) return false;
  // Both element numbers include BaseIndex: with base 128 and 128 elements, 128 to 255 are
  // accepted.
  if (first < r->BaseIndex || last < first || std::uint64_t(last) - r->BaseIndex >= r->Count) return false;
  if (r->Flags & dev::ResourcePin) return std::uint64_t(shift) + bits <= 8;
  // Example: 12 bits from shift 4 at width 8 end at stream bit 15, in byte 1. At width 4 each
  // element still has its own byte: 6 bits from shift 0 end at bit 5, which is in element 1 and so
  // in byte 1 too.
  const std::uint64_t end = std::uint64_t(shift) + bits - 1;  // last stream bit
  const std::uint64_t bytes = dev::ElementBytes(r->Width);
  const std::uint64_t available = bytes * (std::uint64_t(r->BaseIndex) + r->Count - first);
  // A single bit is copied at its bit of the bytes from the element pointer on, its
  // resource's own bit offset included (TI is bit 1 of SCON, CY bit 7 of PSW): see
  // TransferBits.
  const std::uint64_t byte = r->Width % 8 == 0 || bits == 1 ? end / 8 : end / r->Width * bytes + end % r->Width / 8;
  return byte < available;
}

}  // namespace

int CDevice::AddLink(unsigned kind, dev::CResourceData* source, std::uint32_t sFirst, std::uint32_t sFirstBit,
                     std::uint32_t sLast, std::uint32_t sLastBit, dev::CResourceData* dest, std::uint32_t dFirst,
                     std::uint32_t dFirstBit, std::uint32_t dLast, std::uint32_t dLastBit, int& sourceIndex) {
  (void)sLastBit;  // the number of bits copied comes from the destination side
  sourceIndex = -1;
  if (!source || !dest) return -1;
  // Example: destination elements 0 to 1 of width 8, from bit 0 to bit 7, give 8 * 1 + 7 - 0 + 1 =
  // 16 bits. The 64-bit result lets a reversed range show up as zero or negative.
  const std::int64_t n = std::int64_t(dest->Width) * (std::int64_t(dLast) - dFirst) + dLastBit - dFirstBit + 1;
  if (n <= 0 || n > 0xFFFFFFFF) return -1;
  const std::uint32_t bits = static_cast<std::uint32_t>(n);
  const std::uint32_t dShift = dest->BitOffset + dFirstBit;
  const std::uint32_t sShift = source->BitOffset + sFirstBit;
  // Checked before any hook, counter or list is touched, so a refused link leaves nothing to undo.
  if (!RangeFits(dest, dest->WriteValue, dFirst, dLast, dShift, bits) ||
      !RangeFits(source, source->ReadValue, sFirst, sLast, sShift, bits))
    return -1;

  CLinks* links;
  if (kind & 2) {
    links = &FReadLinks;
    // The hook is taken only for the first link of the list, because FreeLinks gives it back once
    // for the whole list. The test must therefore come before the link is added.
    if (links->Empty()) SetBeforeRead();
  } else {
    links = &FPolledLinks;
    if (IsProcessor() && links->Empty()) SetBeforeExecute();
    // Only kind 0 makes the device executable; kind 1 goes into the same list without counting.
    if (kind == 0) ++FPolledCount;
  }
  // A link with the same destination, bit count and start is used again, and the new source joins
  // those it already has.
  int index = links->Find(dest, bits, dFirst, dFirstBit);
  if (index < 0) {
    CLinks::CLink l{};
    l.Destination = dest;
    l.FirstElement = dFirst;
    l.ElementCount = dLast - dFirst + 1;
    l.RelativeBit = dFirstBit;
    l.Shift = dShift;
    l.ElementPointer = static_cast<std::uint8_t*>(dev::ElementAddress(*dest, dest->WriteValue, dFirst));
    l.Bits = bits;
    links->Items().push_back(std::move(l));
    index = static_cast<int>(links->Items().size()) - 1;
  }
  // Taken after the insertion, which may move the items.
  CLinks::CLink& link = links->Items()[index];
  link.State = CLinks::StateChanged;
  // With bit 0 of kind set, a link rests after a copy until it is marked again; otherwise it
  // counts as changed again at once.
  link.StateAfterCopy = (kind & 1) ? 0u : std::uint32_t(CLinks::StateChanged);
  // A device that does not run in the execution loop would not pick up the new value there, so
  // links whose destination has a write handler are marked immediate.
  if (!GetExecutable() && dest->AfterWrite) {
    link.State |= CLinks::StateImmediate;
    link.StateAfterCopy |= CLinks::StateImmediate;
  }
  CLinks::CSource s{};
  s.Source = source;
  s.FirstElement = sFirst;
  s.ElementCount = sLast - sFirst + 1;
  s.RelativeBit = sFirstBit;
  s.Shift = sShift;
  s.ElementPointer = static_cast<std::uint8_t*>(dev::ElementAddress(*source, source->ReadValue, sFirst));
  link.Sources.push_back(s);
  // Done after each added source, as the number and layout of the sources have changed.
  link.Classify();
  sourceIndex = static_cast<int>(link.Sources.size()) - 1;
  return index;
}

void CDevice::AddSourceRegistration() {
  // The first registration sets the write hook. FreeLinks gives it back once and zeroes the count,
  // however many there were.
  if (FSourceRegistrations++ == 0) SetAfterWrite();
}

void CDevice::FreeLinks() {
  // Whether a list is empty tells whether its hook was taken, so this is tested before the list is
  // cleared.
  if (IsProcessor() && !FPolledLinks.Empty()) ReSetBeforeExecute();
  FPolledLinks.ReleaseAndClear();
  FPolledCount = 0;
  if (!FReadLinks.Empty()) {
    ReSetBeforeRead();
    FReadConnects->RemoveLinks();
    FReadLinks.ReleaseAndClear();
  }
  if (FSourceRegistrations != 0) {
    ReSetAfterWrite();
    FWriteConnects->RemoveLinks();
    FSourceRegistrations = 0;
  }
}

bool CDevice::Prepare() {
  // Decided anew for all links: a link added later, or a changed setting, may have made the device
  // executable after AddLink had set the flags.
  const bool executable = GetExecutable();
  for (CLinks* links : {&FPolledLinks, &FReadLinks})
    for (CLinks::CLink& l : links->Items()) {
      if (!executable && l.Destination->AfterWrite) {
        l.State |= CLinks::StateImmediate;
        l.StateAfterCopy |= CLinks::StateImmediate;
      } else {
        l.State &= ~CLinks::StateImmediate;
        l.StateAfterCopy &= ~CLinks::StateImmediate;
      }
    }
  return true;
}

// ---------------------------------------------------------------- views

void CDevice::AddView(IHostedView* view) {
  FViews.insert(FViews.begin(), view);
  view->Draw();
  // The view has just been drawn; the flag makes the next UpdateViewsIfNeed draw it again.
  view->SetRedraw(true);
}

void CDevice::DelView(IHostedView* view) {
  auto i = std::find(FViews.begin(), FViews.end(), view);
  if (i != FViews.end()) FViews.erase(i);
}

void CDevice::AddBad(IHostedView* view) { FBads.insert(FBads.begin(), view); }

void CDevice::DelBad(IHostedView* view) {
  auto i = std::find(FBads.begin(), FBads.end(), view);
  if (i != FBads.end()) FBads.erase(i);
}

void CDevice::DestroyBads() {
  while (!FBads.empty()) {
    IHostedView* v = FBads.front();
    // Taken off the list before Done, so a DelBad from there finds nothing and the loop always
    // gets ahead. Caption and class name are read first, as the view may be gone afterwards.
    FBads.erase(FBads.begin());
    if (FManager) FManager->AddNotLoaded(v->GetWindowCaption(), v->GetClassName(), FNickname);
    v->Done();
  }
}

void CDevice::CloseViews() {
  while (!FViews.empty()) {
    IHostedView* v = FViews.front();
    v->Done();
    if (!FViews.empty() && FViews.front() == v) FViews.erase(FViews.begin());
  }
}

void CDevice::GetViewsList(CStrings& list) const {
  for (IHostedView* v : FViews) list.Add(v->GetWindowCaption());
}

IHostedView* CDevice::GetView(const std::string& caption) const {
  for (IHostedView* v : FViews)
    if (v->GetWindowCaption() == caption) return v;
  return nullptr;
}

void CDevice::GetViewsProps(CSectionsList& list) const {
  for (IHostedView* v : FViews) {
    auto lines = new CStringList;
    v->GetProps(*lines);
    list.AddSection(v->GetClassName(), lines, true);
  }
}

void CDevice::GetDeviceViewsList(CStrings& list) const {
  if (!FViewsData) {
    list.Clear();
    return;
  }
  for (int i = 0; i < FViewsData->ViewsCount && FViewsData->ViewTypes; ++i)
    list.Add(FViewsData->ViewTypes[i] ? FViewsData->ViewTypes[i] : "");
}

win::CDeviceViewData* CDevice::CreateView(const std::string& type, HWND parent) {
  void* answer = nullptr;
  // Asks for the views data anew and gives the reference back after the call, so FViewsData and
  // its reference are not involved. A failed creation gives null.
  if (FData->Device->QueryData(&IID_DeviceViewsData, &answer) != S_OK || !answer) return nullptr;
  auto* views = static_cast<win::CDeviceViewsData*>(answer);
  win::CDeviceViewData* view = nullptr;
  if (views->DeviceViews->CreateView(type.c_str(), parent, &view) != S_OK) view = nullptr;
  views->DeviceViews->Release();
  return view;
}

void CDevice::EndUpdate() {
  // Only the end of the outermost update draws; a surplus call is ignored.
  if (FUpdateNesting > 0 && --FUpdateNesting == 0) FullUpdateViews();
}

void CDevice::UpdateViews() {
  const int u = FViewsData ? FViewsData->UpdateFlags : 0;
  // Outside an update, views are drawn except custom ones for which the plug-in has not asked.
  // Inside an update only custom views are drawn, and only on request. The loops run on a copy,
  // since drawing may change the list.
  if (FUpdateNesting == 0) {
    for (IHostedView* v : std::vector<IHostedView*>(FViews))
      if (!FViewsData || u != 0 || !v->GetCustom()) v->Draw();
  } else if (u != 0) {
    for (IHostedView* v : std::vector<IHostedView*>(FViews))
      if (v->GetCustom()) v->Draw();
  }
  // Uses up one request; NeedUpdate sets the counter to 1 when it was 0.
  if (u != 0) --FViewsData->UpdateFlags;
}

void CDevice::UpdateViewsIfNeed() {
  const int u = FViewsData ? FViewsData->UpdateFlags : 0;
  if (FUpdateNesting == 0) {
    for (IHostedView* v : std::vector<IHostedView*>(FViews)) {
      if (FViewsData && u == 0 && v->GetCustom()) continue;
      // A view whose flag is off is passed over this one time and its flag set again, so it is
      // drawn on the next round unless a stack handler turns the flag off once more.
      if (v->GetRedraw())
        v->Draw();
      else
        v->SetRedraw(true);
    }
  } else if (u != 0) {
    for (IHostedView* v : std::vector<IHostedView*>(FViews))
      if (v->GetCustom()) v->Draw();
  }
  if (u != 0) --FViewsData->UpdateFlags;
}

void CDevice::ForceUpdateViews() {
  UpdateSPHandlers();
  UpdateViews();
}

void CDevice::FullUpdateViews() {
  // The stack handlers come first, because their answers set the redraw flags that the next call
  // looks at.
  UpdateSPHandlersIfNeed();
  UpdateViewsIfNeed();
}

void CDevice::NeedUpdate(unsigned flag) {
  if (!FViewsData) return;
  if (FViewsData->UpdateFlags == 0) FViewsData->UpdateFlags = 1;
  // Inside an update a request with a flag is only noted; the end of the outermost update draws.
  if (flag != 0 && FUpdateNesting != 0) return;
  IDevicesTree* tree = Tree();
  if (tree && tree->GetNeedSynchronize()) {
    // The tree may take the update over to do it later; if it declines, the update is run through
    // Execute.
    if (!tree->DeferViewUpdate(*this)) tree->Execute([this] { FullUpdateViews(); });
  } else {
    FullUpdateViews();
  }
}

bool CDevice::AddSPHandler(IHostedView* view, CSPHandler callback) {
  // The first handler fetches the stack pointer; later ones start from the stored value, which is
  // the one UpdateSPHandlersIfNeed compares with.
  if (FSPHandlers.empty()) GetSP(FSPSegment, FSPValue);
  FSPHandlers.insert(FSPHandlers.begin(), CSPHandlerInfo{view, std::move(callback)});
  return FSPHandlers.front().Callback(FStackMemory, FSPSegment, FSPValue);
}

void CDevice::RemoveSPHandler(IHostedView* view) {
  auto i =
      std::find_if(FSPHandlers.begin(), FSPHandlers.end(), [&](const CSPHandlerInfo& h) { return h.View == view; });
  if (i != FSPHandlers.end()) FSPHandlers.erase(i);
}

void CDevice::UpdateSPHandlers() {
  if (FSPHandlers.empty()) return;
  GetSP(FSPSegment, FSPValue);
  // Calls the handlers even if the stack pointer is unchanged and ignores their answers, since
  // ForceUpdateViews draws without looking at the redraw flags.
  for (CSPHandlerInfo& h : FSPHandlers) h.Callback(FStackMemory, FSPSegment, FSPValue);
}

void CDevice::UpdateSPHandlersIfNeed() {
  if (FSPHandlers.empty()) return;
  std::uint32_t segment, value;
  GetSP(segment, value);
  // An unchanged stack pointer ends here, and the redraw flags stay as they are. Otherwise each
  // handler's answer decides whether its view is drawn in the round that follows.
  if (segment == FSPSegment && value == FSPValue) return;
  FSPSegment = segment;
  FSPValue = value;
  for (CSPHandlerInfo& h : FSPHandlers)
    if (h.View)
      h.View->SetRedraw(h.Callback(FStackMemory, segment, value));
    else
      h.Callback(FStackMemory, segment, value);
}
