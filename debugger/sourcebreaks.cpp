// Source breakpoints: break infos at the records of a line, their processor breakpoints,
// their text parts, keeping them across reloads and storing them in the settings lines.
#include <algorithm>
#include <cstring>
#include <exception>

#include "core/formats.h"
#include "core/keywords.h"
#include "debugger/breaks.h"
#include "debugger/debugloader.h"
#include "debugger/devicestree.h"
#include "debugger/processor.h"
#include "debugger/tracer.h"

using core::ArrayValueToString;
using core::CBreakAction;
using core::CBreakState;
using core::CCompareType;
using core::CompareToString;
using core::CStringList;
using core::CStrings;
using core::CValueFormat;
using core::CVariableType;
using core::ReadValue;
using core::SourceBreakToString;
using core::StringToArrayValue;
using core::StringToCompare;
using core::StringToSourceBreak;
using core::WriteValue;

// ---------------------------------------------------------------- the loader's part

std::uint8_t* CDebugLoader::NewData(std::uint32_t size) {
  if (!size) return nullptr;
  auto block = std::make_unique<std::uint8_t[]>(size);
  std::uint8_t* p = block.get();
  std::memset(p, 0, size);
  // The map owns the block under its own address, so the raw pointer kept in a break info stays
  // valid until DeleteData gets that address.
  FOwnedData[p] = std::move(block);
  return p;
}

void CDebugLoader::DeleteData(std::uint8_t* data) {
  if (data) FOwnedData.erase(data);
}

// A condition or action may point to a value of the debug information, which is not the entry's to
// delete, so only values found in FOwnedValues are. Flags and pass counts stay; the cleared
// pointers let SourceBreakToBreakInfo fill the entry again.
void CDebugLoader::FreeBreakParts(dbg::CBreakInfo& info) {
  if (info.Condition && FOwnedValues.count(info.Condition)) DeleteValueInfo(info.Condition);
  if (info.Action && FOwnedValues.count(info.Action)) DeleteValueInfo(info.Action);
  DeleteData(info.ConditionData);
  DeleteData(info.ActionData);
  info.Condition = info.Action = nullptr;
  info.ConditionData = info.ActionData = nullptr;
  info.ConditionSize = info.ActionSize = 0;
}

// An array the loader does not own is only unhooked. The other records of the group still point to
// the old array afterwards, so the caller must follow with DuplicateBreakInfo, as FreeBreakInfo
// does.
void CDebugLoader::DeleteBreakArray(dbg::CLineInfo* record) {
  if (record->Breaks && FOwnedBreaks.count(record->Breaks)) {
    for (std::uint32_t i = 0; i < record->BreakCount; ++i) FreeBreakParts(record->Breaks[i]);
    FOwnedBreaks.erase(record->Breaks);
  }
  record->Breaks = nullptr;
  record->BreakCount = 0;
}

// Makes room for n more entries but leaves BreakCount to the caller. Entries are copied flat, so
// their parts now belong to the new array and must not be freed with the old one. Pointers into an
// owned old array are dead after this.
void CDebugLoader::IncreaseBreakInfo(dbg::CLineInfo* record, int n) {
  const std::uint32_t count = record->Breaks ? record->BreakCount : 0;
  auto array = std::make_unique<dbg::CBreakInfo[]>(count + std::uint32_t(n));
  for (std::uint32_t i = 0; i < count + std::uint32_t(n); ++i) array[i] = dbg::CBreakInfo{};
  if (count) std::copy(record->Breaks, record->Breaks + count, array.get());
  if (record->Breaks) FOwnedBreaks.erase(record->Breaks);
  record->Breaks = array.get();
  FOwnedBreaks[array.get()] = std::move(array);
}

// A line with code at several addresses has a record for each, all sharing one break array. The
// first record leads: after a change its count and pointer go to the rest, which would otherwise
// keep a freed array.
void CDebugLoader::DuplicateBreakInfo(dbg::CLineInfo** line) {
  if (!line || IsExtra(line)) return;
  dbg::CLineInfo** first = GetFirstLineInfo(line);
  const dbg::CLineInfo* f = *first;
  ForGroup(first, [&](dbg::CLineInfo** h) {
    (*h)->BreakCount = f->BreakCount;
    (*h)->Breaks = f->Breaks;
  });
}

// Appends an empty entry for the caller to fill: with two present, the new one is Breaks[2] and
// BreakCount becomes 3. The returned pointer holds only until the line's array grows again.
dbg::CBreakInfo* CDebugLoader::AddSourceBreak(dbg::CLineInfo** line, bool saved) {
  if (!line) return nullptr;
  dbg::CLineInfo* rec = *GetFirstLineInfo(line);
  const std::uint32_t count = rec->Breaks ? rec->BreakCount : 0;
  IncreaseBreakInfo(rec, 1);
  dbg::CBreakInfo* info = &rec->Breaks[count];
  info->Flags = saved ? std::uint32_t(BreakSaved) : 0;
  rec->BreakCount = count + 1;
  DuplicateBreakInfo(line);
  return info;
}

int CDebugLoader::CountOwnerBreakInfo(const dbg::CLineInfo* record) {
  int n = 0;
  for (std::uint32_t i = 0; record->Breaks && i < record->BreakCount; ++i)
    if (record->Breaks[i].Flags & BreakSaved) ++n;
  return n;
}

// n must be the source's number of saved entries, as CountOwnerBreakInfo gives it. With one entry
// in the target and two of three saved in the source, k runs from 1 to 3 and the target ends with
// three entries.
void CDebugLoader::MoveBreakInfo(dbg::CLineInfo* target, dbg::CLineInfo* source, int n) {
  const std::uint32_t count = target->Breaks ? target->BreakCount : 0;
  IncreaseBreakInfo(target, n);
  std::uint32_t k = count;
  for (std::uint32_t i = 0; source->Breaks && i < source->BreakCount && k < count + std::uint32_t(n); ++i)
    if (source->Breaks[i].Flags & BreakSaved) target->Breaks[k++] = source->Breaks[i];
  target->BreakCount = k;
  // The parts moved with the entries: only the array goes.
  if (source->Breaks) FOwnedBreaks.erase(source->Breaks);
  source->Breaks = nullptr;
  source->BreakCount = 0;
}

// Swaps a value of the debug information for one made from its name, so that the entry can outlive
// a reload and be looked up again. Values already owned stay.
void CDebugLoader::ValueInfoToExternal(dbg::CValueInfo*& value) {
  if (!value || FOwnedValues.count(value)) return;
  value = CreateExternalValueInfo(value->Name ? value->Name : "");
}

// Ties an external value back to the one of that name in the loaded program. If the name is not
// found, value and data stay untouched, so a later load can try again.
bool CDebugLoader::ExternalToValueInfo(dbg::CValueInfo*& value, const dbg::CAreaInfo* area, std::uint8_t*& data,
                                       std::uint32_t& size) {
  if (!value) return true;
  if (value->Flags & 2) {
    dbg::CValueInfo* found = GetValueInfo(value->Name ? value->Name : "", area ? area : FGlobalArea);
    if (!found) return false;
    DeleteValueInfo(value);
    value = found;
    // Bits are rounded up to bytes: 12 bits give (12 + 7) / 8 = 2. Of a number stored in 8 bytes
    // only the first two are then copied; for a larger value the zeros from NewData fill the rest.
    const std::uint32_t bytes = (found->TotalBits + 7) / 8;
    std::uint8_t* block = NewData(bytes);
    if (data && block) std::memcpy(block, data, std::min(bytes, size));
    DeleteData(data);
    data = block;
    size = bytes;
    return true;
  }
  return ResolveSource(value) != nullptr;
}

void CDebugLoader::ResolveBreakInfo(dbg::CLineInfo* record) {
  for (std::uint32_t i = 0; record->Breaks && i < record->BreakCount; ++i) {
    dbg::CBreakInfo& b = record->Breaks[i];
    std::uint32_t state = b.Flags & BreakStateMask;
    // An invalid entry gets another chance at each call: it starts as active and falls back to
    // invalid if its condition or action still cannot be resolved.
    if (state == bsInvalid) state = bsActive;
    if (!ExternalToValueInfo(b.Condition, record->Area, b.ConditionData, b.ConditionSize)) state = bsInvalid;
    if (!ExternalToValueInfo(b.Action, record->Area, b.ActionData, b.ActionSize)) state = bsInvalid;
    b.Flags = (b.Flags & ~BreakStateMask) | state;
    const int action = BreakActionOf(b.Flags);
    if (action == baSet && b.Action) ++BreakCounters[0];
    if (action == baVerify && b.Action) ++BreakCounters[1];
    if (action == baStop) ++BreakCounters[2];
  }
}

void CDebugLoader::ResolveBreakInfo() {
  for (auto& f : FSources) {
    // The records of a group share one array, so only the first is resolved; going over the same
    // entries again would count them twice in BreakCounters.
    for (dbg::CLineInfo** h = f->Begin(); h && h < f->End(); ++h)
      if ((*h)->BreakCount && IsFirstLineInfo(h)) ResolveBreakInfo(*h);
    // Lines still among the extras have no code to stop at, so their entries stay invalid until
    // BreaksToLineInfo can move them to a record with code.
    for (auto& e : f->Extra)
      for (std::uint32_t i = 0; e->Info.Breaks && i < e->Info.BreakCount; ++i)
        e->Info.Breaks[i].Flags = (e->Info.Breaks[i].Flags & ~BreakStateMask) | bsInvalid;
  }
}

// Takes the breakpoints off the records of the debug information so that they can survive its
// replacement. Saved entries change to external values and move to an extra line of the same
// number; the others are dropped. BreaksToLineInfo is the way back.
void CDebugLoader::LineInfoToBreaks() {
  for (auto& f : FSources) {
    for (dbg::CLineInfo** h = f->Begin(); h && h < f->End(); ++h) {
      dbg::CLineInfo* rec = *h;
      if (!rec->BreakCount || !rec->Breaks || !IsFirstLineInfo(h)) continue;
      const int n = CountOwnerBreakInfo(rec);
      for (std::uint32_t i = 0; i < rec->BreakCount; ++i) {
        dbg::CBreakInfo& b = rec->Breaks[i];
        if (b.Flags & BreakSaved) {
          ValueInfoToExternal(b.Condition);
          ValueInfoToExternal(b.Action);
        } else if (FOwnedBreaks.count(rec->Breaks)) {
          FreeBreakParts(b);
        }
      }
      if (n) {
        dbg::CLineInfo** extra = AddLineInfo(f.get(), rec->Line);
        MoveBreakInfo(*extra, rec, n);
      } else if (FOwnedBreaks.count(rec->Breaks)) {
        FOwnedBreaks.erase(rec->Breaks);
      }
      rec->Breaks = nullptr;
      rec->BreakCount = 0;
      // The rest of the group still holds the old pointer. Clearing it also makes the loop pass
      // over those records, as their BreakCount is now zero.
      DuplicateBreakInfo(h);
    }
  }
  DismantleIndex();
  if (RebaseBreakPaths) ChangeBreaksPath();
}

// An extra line whose number now has a code record hands its saved entries to that record and goes
// away. The others remain as extras and keep their entries for a later load.
void CDebugLoader::BreaksToLineInfo() {
  for (auto& f : FSources) {
    for (auto e = f->Extra.begin(); e != f->Extra.end();) {
      dbg::CLineInfo** h = f->Count ? GetLineInfo(f.get(), (*e)->Info.Line) : nullptr;
      if (h) {
        MoveBreakInfo(*h, &(*e)->Info, CountOwnerBreakInfo(&(*e)->Info));
        DuplicateBreakInfo(h);
        e = f->Extra.erase(e);
      } else {
        (*e)->Area.Name = f->Name;
        ++e;
      }
    }
  }
}

std::vector<CLineBreakEdit> CDebugLoader::MakeSourceBreakList(dbg::CLineInfo** line) {
  std::vector<CLineBreakEdit> rows;
  if (!line || !FTracer) return rows;
  const dbg::CLineInfo* rec = *line;
  for (std::uint32_t i = 0; rec->Breaks && i < rec->BreakCount; ++i) {
    CLineBreakEdit row;
    row.File = rec->Area && rec->Area->Name ? rec->Area->Name : "";
    row.Line = int(rec->Line);
    row.State =
        FTracer->BreakInfoToSourceBreak(&rec->Breaks[i], row.Condition, row.PassCount, row.Action, row.ActionText);
    row.Saved = (rec->Breaks[i].Flags & BreakSaved) != 0;
    rows.push_back(row);
  }
  return rows;
}

std::vector<CLineBreakEdit> CDebugLoader::MakeSourceBreakList() {
  std::vector<CLineBreakEdit> rows;
  if (!FTracer) return rows;
  for (auto& f : FSources) {
    // Taking one record per group keeps a line with code at three addresses from listing its
    // breakpoints three times.
    for (dbg::CLineInfo** h = f->Begin(); h && h < f->End(); ++h)
      if ((*h)->BreakCount && IsFirstLineInfo(h)) {
        auto r = MakeSourceBreakList(h);
        rows.insert(rows.end(), r.begin(), r.end());
      }
    for (auto& e : f->Extra) {
      auto r = MakeSourceBreakList(&e->Self);
      rows.insert(rows.end(), r.begin(), r.end());
    }
  }
  return rows;
}

// The settings lines are rebuilt from the current entries at each call, without those lacking
// BreakSaved. The result is a member, so the next call changes what an earlier reference shows.
CStringList& CDebugLoader::GetSourceBreaks() {
  FSourceBreaks.Clear();
  for (const CLineBreakEdit& row : MakeSourceBreakList())
    if (row.Saved)
      FSourceBreaks.Add(
          SourceBreakToString(row.File, row.Line, row.Condition, row.PassCount, row.Action, row.ActionText, row.State));
  return FSourceBreaks;
}

void CDebugLoader::SetSourceBreaks(const CStrings& lines) {
  FSourceBreaks.Assign(lines);
  DoChange();
}

// The stored lines become entries of extra lines, even where the line has code; BreaksToLineInfo
// brings them to the records. Text without a file name or with a line below 1 is skipped. With
// userEdit false, a stored invalid state is kept.
void CDebugLoader::DoChange() {
  if (!FTracer) return;
  for (int i = FSourceBreaks.Count() - 1; i >= 0; --i) {
    int line = 0, count = 0;
    std::string condition, actionText;
    CBreakAction action = 1;
    CBreakState state = 1;
    const std::string file = StringToSourceBreak(FSourceBreaks[i], line, condition, count, action, actionText, state);
    if (file.empty() || line <= 0) continue;
    CSourceLineInfo* f = GetLineInfo(file);
    if (!f) f = AddLineInfo(file);
    dbg::CLineInfo** h = GetExtraLineInfo(f, std::uint32_t(line));
    if (!h) h = AddLineInfo(f, std::uint32_t(line));
    dbg::CBreakInfo* info = AddSourceBreak(h, true);
    FTracer->SourceBreakToBreakInfo(info, (*h)->Area, condition, count, action, actionText, state, false);
  }
}

// ---------------------------------------------------------------- the tracer's part

bool CTracer::SetSourceBreak(dbg::CLineInfo** line) {
  if (!line || !*line || !(*line)->BreakCount || !FLoader || !FProcessor) return false;
  dbg::CLineInfo** first = FLoader->GetFirstLineInfo(line);
  const dbg::CLineInfo* rec = *first;
  bool active = false;
  for (std::uint32_t i = 0; rec->Breaks && i < rec->BreakCount; ++i)
    active = active || BreakStateOf(rec->Breaks[i].Flags) == bsActive;
  if (active && !FLoader->IsExtra(first)) {
    bool refused = false;
    // Each address of the line needs its own breakpoint. After the first refusal the remaining
    // ones are not tried, and the listeners are not told.
    FLoader->ForGroup(first, [&](dbg::CLineInfo** h) {
      if (!refused && !FProcessor->SetBreakpoint(h)) refused = true;
    });
    if (refused) return false;
  }
  NotifyChangeSourceBreak(first, cbChanged);
  return true;
}

void CTracer::SetSourceBreaks() {
  if (!FLoader || !FLoader->GetDebugInfo()) return;
  for (auto& f : FLoader->GetSourceFiles())
    for (dbg::CLineInfo** h = f->Begin(); h && h < f->End(); ++h)
      if ((*h)->BreakCount && FLoader->IsFirstLineInfo(h)) SetSourceBreak(h);
}

// A line with an active entry is first offered to the processor. If that removes nothing, or the
// line is an extra or has no active entry, the entries are freed directly. FNotifyOnFree carries
// notify to FreeBreakInfo.
bool CTracer::ReSetSourceBreak(dbg::CLineInfo** line, bool notify) {
  if (!line || !*line || !(*line)->BreakCount || !FLoader) return false;
  FNotifyOnFree = notify;
  dbg::CLineInfo** first = FLoader->GetFirstLineInfo(line);
  const dbg::CLineInfo* rec = *first;
  bool active = false;
  for (std::uint32_t i = 0; rec->Breaks && i < rec->BreakCount; ++i)
    active = active || BreakStateOf(rec->Breaks[i].Flags) == bsActive;
  if (!FLoader->IsExtra(first) && active && FProcessor &&
      FProcessor->ReSetBreakpoints(FProcessor->GetCodeMemory(), rec->Segment, rec->Address))
    return true;
  // No processor breakpoint holds the line (never set, or already removed).
  FreeBreakInfo(first);
  return true;
}

// With free false the processor breakpoints are withdrawn but the entries stay, since
// FreeBreakInfo returns at once while FFreeEnabled is off; SetSourceBreaks can then set them
// again. With free true the extra lines are handled as well.
void CTracer::ReSetSourceBreaks(bool free) {
  if (!FLoader) return;
  FFreeEnabled = free;
  // The handles are gathered first because freeing an extra line deletes its record, which would
  // disturb a loop still running over Extra.
  std::vector<dbg::CLineInfo**> lines;
  for (auto& f : FLoader->GetSourceFiles()) {
    for (dbg::CLineInfo** h = f->Begin(); h && h < f->End(); ++h)
      if ((*h)->BreakCount && FLoader->IsFirstLineInfo(h)) lines.push_back(h);
    if (free)
      for (auto& e : f->Extra) lines.push_back(&e->Self);
  }
  for (dbg::CLineInfo** h : lines) ReSetSourceBreak(h, true);
  FFreeEnabled = true;
}

bool CTracer::ReSetBreakpoints(dbg::CLineInfo** line) {
  if (!line || !FLoader || !FProcessor) return false;
  dbg::CLineInfo** first = FLoader->GetFirstLineInfo(line);
  bool refused = false;
  FLoader->ForGroup(first, [&](dbg::CLineInfo** h) {
    if (!refused && !FProcessor->ReSetBreakpoint(FProcessor->GetCodeMemory(), (*h)->Segment, (*h)->Address))
      refused = true;
  });
  // If an address was refused, the entries stay, since the processor may still hold a breakpoint
  // that needs them.
  if (refused) return false;
  FreeBreakInfo(first);
  return true;
}

// The kind is read first and the report comes last, because reporting cbExtraRemoved deletes the
// record itself. With FNotifyOnFree off, an extra line stays in place without entries, and
// ApplyBreakRows relies on that to refill it. The flag is true again afterwards.
void CTracer::FreeBreakInfo(dbg::CLineInfo** line) {
  if (!FFreeEnabled || !line || !FLoader) return;
  dbg::CLineInfo** first = FLoader->GetFirstLineInfo(line);
  const int kind = FLoader->IsExtra(first) ? cbExtraRemoved : cbChanged;
  FLoader->DeleteBreakArray(*first);
  FLoader->DuplicateBreakInfo(first);
  if (FNotifyOnFree)
    NotifyChangeSourceBreak(first, kind);
  else
    FNotifyOnFree = true;
}

// Listeners run while the handle is still valid. For cbExtraRemoved the record is deleted after
// them, so the caller must not use line again.
void CTracer::NotifyChangeSourceBreak(dbg::CLineInfo** line, int kind) {
  NotifyListeners(FBreakListeners, [this, line, kind](const auto& l) {
    if (l.Handler) l.Handler(*this, line, kind);
  });
  if (kind == cbExtraRemoved && FLoader) FLoader->DelLineInfo(line);
}

void CTracer::SwitchSourceBreak(dbg::CLineInfo** line) {
  if (!line || !FLoader) return;
  // The hook may read the break array while a run goes on: change it paused.
  CCriticalSectionGuard pause(FProcessor ? FProcessor->GetEngine() : nullptr);
  dbg::CLineInfo** first = FLoader->GetFirstLineInfo(line);
  // Any entry, even a disabled or invalid one, makes the switch a removal of all the line's
  // breakpoints.
  if ((*first)->BreakCount) {
    ReSetSourceBreak(first, true);
    return;
  }
  dbg::CBreakInfo* info = FLoader->AddSourceBreak(first, true);
  SourceBreakToBreakInfo(info, (*first)->Area, "", 0, baStop, "", bsActive, true);
  SetSourceBreak(first);
}

void CTracer::ApplyBreakRows(dbg::CLineInfo** line, const std::vector<CLineBreakEdit>& rows, bool notify) {
  if (!line || !FLoader) return;
  CCriticalSectionGuard pause(FProcessor ? FProcessor->GetEngine() : nullptr);
  dbg::CLineInfo** first = FLoader->GetFirstLineInfo(line);
  if (rows.empty()) {
    ReSetSourceBreak(first, notify);
    return;
  }
  // notify is false so that first stays valid: a reported removal would delete the record of an
  // extra line, and the loop below still adds to it.
  if ((*first)->BreakCount) ReSetSourceBreak(first, false);
  for (const CLineBreakEdit& row : rows) {
    // The entry is filled before the next AddSourceBreak, which replaces the array and would leave
    // info pointing into the old one.
    dbg::CBreakInfo* info = FLoader->AddSourceBreak(first, row.Saved);
    SourceBreakToBreakInfo(info, (*first)->Area, row.Condition, row.PassCount, row.Action, row.ActionText, row.State,
                           true);
  }
  SetSourceBreak(first);
}

void CTracer::MoveSourceLine(dbg::CLineInfo** line, std::uint32_t newLine) {
  if (!line) return;
  // A new number of 0 removes the line's breakpoints; other values only renumber the record.
  if (newLine == 0)
    ReSetSourceBreak(line, true);
  else
    (*line)->Line = newLine;
}

dbg::CLineInfo** CTracer::AddLineInfo(CSourceLineInfo* file, std::uint32_t line) {
  if (!FLoader) return nullptr;
  dbg::CLineInfo** h = FLoader->AddLineInfo(file, line);
  NotifyChangeSourceBreak(h, cbExtraAdded);
  return h;
}

dbg::CLineInfo** CTracer::GetExtraLineInfo(const std::string& file, std::uint32_t line) {
  if (!FLoader) return nullptr;
  CSourceLineInfo* f = FLoader->GetLineInfo(file);
  if (!f) return nullptr;
  // Despite the method's name a record with code is preferred; the extras are searched only when
  // there is none.
  dbg::CLineInfo** h = FLoader->GetLineInfo(f, line);
  return h ? h : FLoader->GetExtraLineInfo(f, line);
}

// ---------------------------------------------------------------- text parts

namespace {
// Reads up to four bytes, lowest first: 0x34, 0x12 give 0x1234 = 4660, and four bytes of 0xFF give
// -1 through the signed cast. Null data gives 0.
std::int64_t DataNumber(const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; data && i < size && i < 4; ++i) v |= std::uint32_t(data[i]) << (8 * i);
  return std::int32_t(v);
}
}  // namespace

int CTracer::BreakInfoToSourceBreak(const dbg::CBreakInfo* info, std::string& condition, int& passCount, int& action,
                                    std::string& actionText) {
  condition.clear();
  actionText.clear();
  passCount = 0;
  action = baStop;
  if (!info) return bsActive;
  // A named value prints as a comparison with its name. One without a name is a processor resource
  // that the processor must describe; if it cannot, the text is empty.
  auto compareText = [&](const dbg::CValueInfo* v, const std::uint8_t* data, std::uint32_t size, CCompareType c,
                         bool isSigned) -> std::string {
    if (!v) return {};
    const std::int64_t n = DataNumber(data, size);
    if (v->Name) return CompareToString(v->Name, c, int(n));
    std::string device, resource, type;
    unsigned first = 0, firstBit = 0, last = 0, lastBit = 0;
    if (!FProcessor || !FProcessor->GetValueDescribe(v, &device, &resource, &type, &first, &firstBit, &last, &lastBit))
      return {};
    return ConditionToString(device, resource, type, int(first), int(firstBit), int(last), int(lastBit),
                             isSigned ? CVariableType::vtSigned : CVariableType::vtUnsigned, c, n, FProcessor);
  };
  condition = compareText(info->Condition, info->ConditionData, info->ConditionSize, BreakConditionOf(info->Flags),
                          info->Flags & BreakSignedCondition);
  action = BreakActionOf(info->Flags);
  if (info->Action) {
    if (action == baSet) {
      int elements = 0;
      std::string text;
      CValueFormat format = CValueFormat::vfUnknown;
      WriteValue(info->ActionData, int(info->ActionSize), elements, text, format);
      if (info->Action->Name) {
        actionText = ArrayValueToString(info->Action->Name, text, std::to_string(elements), format);
      } else {
        // A range of processor resources: its "$" text.
        std::string device, resource, type;
        unsigned first = 0, firstBit = 0, last = 0, lastBit = 0;
        if (FProcessor &&
            FProcessor->GetValueDescribe(info->Action, &device, &resource, &type, &first, &firstBit, &last, &lastBit))
          actionText = ArrayValueToString(device, resource, type, std::to_string(first), std::to_string(firstBit),
                                          std::to_string(last), std::to_string(lastBit), text, std::to_string(elements),
                                          format, FProcessor);
      }
    } else {
      actionText = compareText(info->Action, info->ActionData, info->ActionSize, BreakVerifyOf(info->Flags),
                               info->Flags & BreakSignedVerify);
    }
  }
  passCount = int(info->PassCount);
  return BreakStateOf(info->Flags);
}

// Without an area the global one is searched. A missing name makes the break invalid only when
// debug information is loaded; before that the external value waits for ResolveBreakInfo. The size
// comes from the value found, or from count for an external one.
dbg::CValueInfo* CTracer::ValueByName(const std::string& name, const dbg::CAreaInfo* area, int& state,
                                      std::uint8_t*& data, std::uint32_t& size, const void* bytes,
                                      std::uint32_t count) {
  dbg::CValueInfo* v = nullptr;
  if (FLoader->GetDebugInfo()) v = FLoader->GetValueInfo(name, area ? area : FLoader->GetGlobalArea());
  if (!v) {
    v = FLoader->CreateExternalValueInfo(name);
    size = count;
    if (FLoader->GetDebugInfo()) state = bsInvalid;
  } else {
    size = (v->TotalBits + 7) / 8;
  }
  data = FLoader->NewData(size);
  if (data && bytes) std::memcpy(data, bytes, std::min(size, count));
  return v;
}

dbg::CValueInfo* CTracer::ValueOfResource(const std::string& resource, const std::string& type, int from, int fromBit,
                                          int to, int toBit, int& state, std::uint8_t*& data, std::uint32_t& size,
                                          const void* bytes, std::uint32_t count) {
  dbg::CValueInfo* v = FLoader->NewValueInfo();
  if (!FProcessor || !FProcessor->CreateValueInfo(v, resource, type, unsigned(from), unsigned(fromBit), unsigned(to),
                                                  unsigned(toBit))) {
    // Nothing half-made is kept: if the processor is absent or refuses the range, the fresh value
    // is deleted and the break gets null parts and an invalid state.
    FLoader->DeleteValueInfo(v);
    state = bsInvalid;
    data = nullptr;
    size = 0;
    return nullptr;
  }
  size = (v->TotalBits + 7) / 8;
  data = FLoader->NewData(size);
  if (data && bytes) std::memcpy(data, bytes, std::min(size, count));
  return v;
}

// False means that the text cannot be read as a comparison. An unknown name or resource still
// returns true and shows only in state. Empty text is valid and means no comparison.
bool CTracer::ParseCompare(const std::string& text, const dbg::CAreaInfo* area, int& state, dbg::CValueInfo*& value,
                           std::uint8_t*& data, std::uint32_t& size, CCompareType& compare, bool& isSigned) {
  value = nullptr;
  data = nullptr;
  size = 0;
  compare = CCompareType::ctNone;
  isSigned = false;
  if (text.empty()) return true;
  if (text[0] == '$') {
    std::string processor, resource, type;
    int from = 0, fromBit = 0, to = 0, toBit = 0;
    CVariableType vt = CVariableType::vtUnsigned;
    std::int64_t number = 0;
    compare = StringToCondition(text, processor, resource, type, from, fromBit, to, toBit, vt, number, FProcessor);
    if (compare == CCompareType::ctNone) return false;
    isSigned = vt == CVariableType::vtSigned;
    value = ValueOfResource(resource, type, from, fromBit, to, toBit, state, data, size, &number, sizeof number);
    return true;
  }
  std::string name;
  int number = 0;
  compare = StringToCompare(text, name, number);
  if (compare == CCompareType::ctNone) return false;
  // Widened because the callee copies up to 8 bytes, which would run past an int. On a
  // little-endian host, -2 for a 16-bit variable is cut to 0xFE, 0xFF and keeps its sign.
  std::int64_t wide = number;
  value = ValueByName(name, area, state, data, size, &wide, sizeof wide);
  return true;
}

// Fills an entry, new or used, from its texts. The parsing helpers get state by reference, so one
// failing part makes the whole entry invalid while the other parts are still stored.
void CTracer::SourceBreakToBreakInfo(dbg::CBreakInfo* info, const dbg::CAreaInfo* area, const std::string& condition,
                                     int passCount, int action, const std::string& actionText, int state,
                                     bool userEdit) {
  if (!info || !FLoader) return;
  // An edit drops an old invalid mark; the parsing below sets it again if a part still cannot be
  // resolved.
  if (state == bsInvalid && userEdit) state = bsActive;
  const std::uint32_t saved = info->Flags & BreakSaved;
  FLoader->FreeBreakParts(*info);
  CCompareType cc = CCompareType::ctNone, vc = CCompareType::ctNone;
  bool cs = false, vs = false;
  if (!ParseCompare(condition, area, state, info->Condition, info->ConditionData, info->ConditionSize, cc, cs))
    state = bsInvalid;
  if (action == baSet && !actionText.empty() && actionText[0] == '$') {
    std::string processor, resource, type;
    int from = 0, fromBit = 0, to = 0, toBit = 0, elementSize = 1;
    CValueFormat format = CValueFormat::vfUnknown;
    std::string text;
    bool parsed = true;
    try {
      text = StringToArrayValue(actionText, FProcessor, processor, resource, type, from, fromBit, to, toBit,
                                elementSize, format);
    } catch (const std::exception&) {
      parsed = false;  // a range or size that is not a number
      state = bsInvalid;
    }
    if (parsed) {
      if (elementSize <= 0) elementSize = 1;
      std::vector<std::uint8_t> bytes;
      ReadValue(text.c_str(), elementSize, format == CValueFormat::vfUnknown ? CValueFormat::vfDec : format, bytes, 0);
      info->Action = ValueOfResource(resource, type, from, fromBit, to, toBit, state, info->ActionData,
                                     info->ActionSize, bytes.data(), std::uint32_t(bytes.size()));
    }
  } else if (action == baSet && !actionText.empty()) {
    std::string name, elements;
    CValueFormat format = CValueFormat::vfUnknown;
    const std::string text = StringToArrayValue(actionText, name, elements, format);
    // atoi gives 0 for text without a number, and the next line turns that into an element size of
    // 1.
    int elementSize = std::atoi(elements.c_str());
    if (elementSize <= 0) elementSize = 1;
    std::vector<std::uint8_t> bytes;
    ReadValue(text.c_str(), elementSize, format == CValueFormat::vfUnknown ? CValueFormat::vfDec : format, bytes, 0);
    info->Action =
        ValueByName(name, area, state, info->ActionData, info->ActionSize, bytes.data(), std::uint32_t(bytes.size()));
  } else if (action == baVerify) {
    if (!ParseCompare(actionText, area, state, info->Action, info->ActionData, info->ActionSize, vc, vs))
      state = bsInvalid;
  }
  // The flags are rebuilt whole, and only BreakSaved carries over from before. Masking keeps
  // action to three bits and state to two, so neither spills into other fields.
  info->Flags = saved | (std::uint32_t(action & 7) << BreakActionShift) | (std::uint32_t(cc) << BreakConditionShift) |
                (std::uint32_t(vc) << BreakVerifyShift) | (cs ? std::uint32_t(BreakSignedCondition) : 0) |
                (vs ? std::uint32_t(BreakSignedVerify) : 0) | std::uint32_t(state & 3);
  // A refilled entry counts its passes from zero again, and a negative limit is stored as 0.
  info->PassCounter = 0;
  info->PassCount = std::uint32_t(std::max(0, passCount));
}

// Works line by line on its own copies of both lists, erasing rows as they are handled. Lines in
// newRows get their rows applied unless nothing changed; lines then left in oldRows have no rows
// any more and lose their breakpoints.
void CTracer::ProcessBreakEdit(std::vector<CLineBreakEdit> oldRows, std::vector<CLineBreakEdit> newRows,
                               const CLineBreakEdit* goTo) {
  if (!FLoader) return;
  CCriticalSectionGuard pause(FProcessor ? FProcessor->GetEngine() : nullptr);
  auto same = [](const CLineBreakEdit& a, const std::string& file, int line) {
    return a.Line == line && a.File == file;
  };
  while (!newRows.empty()) {
    // A copy, because erasing from newRows below removes the row it came from.
    const std::string file = newRows.front().File;
    const int line = newRows.front().Line;
    const auto n = std::erase_if(oldRows, [&](const CLineBreakEdit& r) { return same(r, file, line); });
    std::vector<CLineBreakEdit> rows;
    for (const CLineBreakEdit& r : newRows)
      if (same(r, file, line)) rows.push_back(r);
    std::erase_if(newRows, [&](const CLineBreakEdit& r) { return same(r, file, line); });
    // Two old rows against one new give n = 2 and a size of 1, so a deleted row is noticed even if
    // no remaining row is marked Changed. An untouched line keeps its pass counters.
    if (n > 0 && rows.size() == n &&
        std::none_of(rows.begin(), rows.end(), [](const CLineBreakEdit& r) { return r.Changed; }))
      continue;  // the line stays as it is
    dbg::CLineInfo** h = GetExtraLineInfo(file, std::uint32_t(line));
    if (!h) {
      CSourceLineInfo* f = FLoader->GetLineInfo(file);
      if (!f) f = FLoader->AddLineInfo(file);
      h = AddLineInfo(f, std::uint32_t(line));
    }
    ApplyBreakRows(h, rows, false);
  }
  while (!oldRows.empty()) {
    const std::string file = oldRows.front().File;
    const int line = oldRows.front().Line;
    if (dbg::CLineInfo** h = GetExtraLineInfo(file, std::uint32_t(line))) ReSetSourceBreak(h, true);
    std::erase_if(oldRows, [&](const CLineBreakEdit& r) { return same(r, file, line); });
  }
  // Comes last, so that the view opens when the breakpoints are already in their new state.
  if (goTo && FProject) FProject->GoToFileLine(goTo->File, goTo->Line);
}
