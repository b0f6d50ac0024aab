// The tracer: program loading, checked memory writes, pointer start values, the change
// protocol of the debug information, listeners, the current scope and the options.
#include "debugger/tracer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "debugger/devicestree.h"
#include "debugger/processor.h"
#include "debugger/textformat.h"

using core::BeginRelativeOperation;
using core::CStrings;
using core::EndRelativeOperation;
using core::FormatText;

namespace {
// Connects a processor with the loader of its program: it runs the load, checks writes into
// memories and pointer registers, and tells listeners when the debug information or the current
// area changes. Bind supplies the processor, messages, project and loader that the rest works
// with. LoadProgram sets up FStatistics, WriteMemoryWords counts words into it, and LoadProgram
// reports and clears it. A change of debug information is bracketed by BeforeDebugInfoChanged and
// AfterDebugInfoChanged, while IPChanged moves the current area along with the instruction
// pointer.
std::uint64_t TickCount() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
// Upper-case digits without a prefix; 16 digits and the terminator fit the buffer.
std::string Hex(std::uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(v));
  return b;
}

// Removes one entry at most. New listeners go to the front, so an owner registered twice loses its
// newest entry and keeps the older one.
template <class L>
void RemoveOwner(L& list, const void* owner) {
  auto i = std::find_if(list.begin(), list.end(), [&](const auto& l) { return l.Owner == owner; });
  if (i != list.end()) list.erase(i);
}

}  // namespace

void CTracer::Bind(CProcessor* processor, IRunMessages* messages, IRunProject* project, CDebugLoader* loader) {
  FProcessor = processor;
  FMessages = messages;
  FProject = project;
  FLoader = loader;
}

// Without a processor or an engine the text is empty, so messages formatted from it come out empty
// too.
std::string CTracer::Msg(EDebuggerMessage line) const {
  CDevicesTree* engine = FProcessor ? FProcessor->GetEngine() : nullptr;
  return engine ? engine->GetDebugger()->GetMessage(emDebugger, line) : std::string();
}

// A message of the memory checks: added and shown at once.
void CTracer::AddMessage(const std::string& text) {
  if (!FMessages) return;
  FMessages->AddFor(FProcessor ? FProcessor->GetNickname() : std::string(), std::string(), rmError, text);
  FMessages->Apply();
}

// ---------------------------------------------------------------- loading

bool CTracer::LoadProgram(const std::string& file, bool refreshViews) {
  const std::string name = FProcessor ? FProcessor->GetNickname() : std::string();
  // Fails before any state is touched, so a program loaded earlier still counts as loaded.
  if (file.empty()) {
    if (FMessages) FMessages->AddPlain(FormatText(Msg(dmNoProgramFile), {name}));
    return false;
  }
  if (FMessages) FMessages->AddPlain(FormatText(Msg(dmLoading), {file}));
  const std::uint64_t start = TickCount();
  FProgramLoaded = false;
  // One counter per memory, in the order of the processor's memory list. WriteMemoryWords adds by
  // that position and the report below walks the same list.
  FStatistics.assign(FProcessor ? std::size_t(FProcessor->GetResourceCount(1)) : 0, 0);
  // Has to be paired with EndRelativeOperation, so there must be no return between the two; a
  // failed load also runs on to the end.
  BeginRelativeOperation(FApp.StartPath);
  // The order matters: the code is not loaded unless the includes succeeded, and a missing loader
  // counts as a failed load.
  if (FLoader && FLoader->LoadIncludesIfNeed(file) && FLoader->LoadCode(file)) {
    // Set before the calls below, because GetLineInfo stops adding records for unknown files once
    // a program is loaded.
    FProgramLoaded = true;
    FProcessor->PowerOn();
    // The result does not affect success: a program without debug information is loaded all the
    // same, and source mode is then switched off.
    FLoader->LoadDebugInfo(file);
    if (refreshViews) FProcessor->FullUpdateViews();
    FProcessor->SetSourceMode(FLoader->GetDebugInfo());
  }
  const double seconds = double(TickCount() - start) * 0.001;
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.3f", seconds);
  std::string text;
  if (FProgramLoaded) {
    // Words written per memory, in the order of the processor's memories.
    int k = 0;
    for (dev::CResourceData* m = FProcessor->GetMemories(); m && k < int(FStatistics.size()); m = m->Next, ++k)
      if (FStatistics[k] && FMessages)
        FMessages->AddPlain(FormatText(Msg(dmMemoryWords), {m->Name ? m->Name : "", std::to_string(FStatistics[k])}));
    text = FormatText(Msg(dmProgramLoaded), {secs});
  } else {
    text = FormatText(Msg(dmProgramNotLoaded), {secs});
  }
  if (FMessages) FMessages->AddFor(name, file, rmNone, text);
  EndRelativeOperation();
  // With no counters left, writes made outside a load pass the bounds check in WriteMemoryWords
  // uncounted.
  FStatistics.clear();
  return FProgramLoaded;
}

// Address and count are in words, and bytes must hold count words of the memory's width, each
// rounded up to whole bytes. All checks come before the copy, so a refused write changes nothing.
// The unnamed parameter is ignored.
bool CTracer::WriteMemoryWords(const std::string& memory, std::uint32_t, std::uint32_t address,
                               const std::uint8_t* bytes, std::uint32_t count) {
  int index = -1;
  dev::CResourceData* m = FProcessor ? FProcessor->GetMemory(memory, &index) : nullptr;
  if (!m) {
    AddMessage(FormatText(Msg(dmNoMemory), {memory}));
    return false;
  }
  const std::string name = m->Name ? m->Name : "";
  if (!count) {
    AddMessage(FormatText(Msg(dmNoWordsToWrite), {name}));
    return false;
  }
  const std::uint64_t first = m->BaseIndex;
  const std::uint64_t end = first + m->Count;
  // Addresses run from the base index: with base 256 and 4 words, 256 to 259 are valid and 260 is
  // refused.
  if (address < first || address >= end) {
    AddMessage(FormatText(Msg(dmOutsideMemory), {Hex(address), name}));
    return false;
  }
  // 64-bit sums: a hostile count cannot wrap past the end.
  if (std::uint64_t{address} + count > end) {
    AddMessage(FormatText(Msg(dmPastMemoryEnd), {std::to_string(count), name}));
    return false;
  }
  // Rounded up, so a 12-bit word takes two bytes.
  const std::uint64_t bytesPerWord = (m->Width + 7) / 8;
  if (!m->WriteValue || !bytes) return false;
  std::memcpy(static_cast<std::uint8_t*>(m->WriteValue) + (address - first) * bytesPerWord, bytes,
              std::size_t(count * bytesPerWord));
  // Called after the copy, so the callee finds the new contents; it gets the memory's own address,
  // not the offset from the base.
  if (m->AfterWrite) m->AfterWrite->AfterWrite(address, count);
  if (index >= 0 && index < int(FStatistics.size())) FStatistics[index] += count;
  return true;
}

// Takes address and count in bytes and passes them on as words: for 16-bit words, address 6 and
// count 4 become word 3 and 2 words. Range checks are left to WriteMemoryWords, so its messages
// speak of words.
bool CTracer::WriteMemoryBytes(const std::string& memory, std::uint32_t number, std::uint32_t address,
                               const std::uint8_t* bytes, std::uint32_t count) {
  dev::CResourceData* m = FProcessor ? FProcessor->GetMemory(memory, nullptr) : nullptr;
  if (!m) {
    AddMessage(FormatText(Msg(dmNoMemory), {memory}));
    return false;
  }
  const std::string name = m->Name ? m->Name : "";
  if (!count) {
    AddMessage(FormatText(Msg(dmNoWordsToWrite), {name}));
    return false;
  }
  const std::uint32_t b = (m->Width + 7) / 8;
  // A start inside a word is refused, since the division below would silently round it down.
  if (address % b) {
    AddMessage(FormatText(Msg(dmNotOnWordBoundary), {Hex(address), std::to_string(m->Width), name}));
    return false;
  }
  if (count % b) {
    AddMessage(FormatText(Msg(dmNotWholeWords), {std::to_string(count), std::to_string(m->Width), name}));
    return false;
  }
  return WriteMemoryWords(memory, number, address / b, bytes, count / b);
}

// Replaces the bits the pointer register really has and keeps the others in its storage. A value
// too wide for the register is cut, not refused.
bool CTracer::SetPointer(const std::string& memory, std::uint32_t, std::uint32_t value) {
  cpu::CMemoryData* m = FProcessor ? FProcessor->GetMemoryWithOfs(memory) : nullptr;
  if (!m) {
    AddMessage(FormatText(Msg(dmNoMemory), {memory}));
    return false;
  }
  m->Memory->Release();
  dev::CResourceData* p = m->Pointer;
  if (!p || !p->WriteValue) {
    AddMessage(Msg(dmNoPointerRegister));
    return false;
  }
  std::uint8_t word[4] = {0, 0, 0, 0};
  // At most four bytes are copied, and four when no size is given. A shorter register leaves the
  // upper bytes of word at 0.
  const std::size_t size = std::min<std::size_t>(4, p->Size ? p->Size : 4);
  std::memcpy(word, p->WriteValue, size);
  std::uint32_t w = std::uint32_t(word[0]) | std::uint32_t(word[1]) << 8 | std::uint32_t(word[2]) << 16 |
                    std::uint32_t(word[3]) << 24;
  // Shifting a 32-bit number by 32 is undefined, so full-width registers get their mask
  // separately. 12 bits give 0xFFF, and then 0xF123 with the value 0x456 becomes 0xF456.
  const std::uint32_t mask = p->TotalBits >= 32 ? ~0u : (1u << p->TotalBits) - 1;
  w = (w & ~mask) | (value & mask);
  for (int i = 0; i < 4; ++i) word[i] = std::uint8_t(w >> (8 * i));
  std::memcpy(p->WriteValue, word, size);
  return true;
}

// ---------------------------------------------------------------- listeners

void CTracer::AddToDebugList(const void* owner, CDebugHandler before, CDebugHandler after) {
  FDebugListeners.insert(FDebugListeners.begin(), {owner, after, before, ++FListenerSerial});
  // A new listener is brought up to date at once. The parameter is called and not the stored
  // entry, so the handler may remove itself.
  if (after) after(*this);
}
void CTracer::RemoveFromDebugList(const void* owner) { RemoveOwner(FDebugListeners, owner); }
// The handler is told the current area straight away, which may be null.
void CTracer::AddToAreaList(const void* owner, CAreaHandler handler) {
  FAreaListeners.insert(FAreaListeners.begin(), {owner, handler, {}, ++FListenerSerial});
  if (handler) handler(*this, FCurrentArea);
}
void CTracer::RemoveFromAreaList(const void* owner) { RemoveOwner(FAreaListeners, owner); }
void CTracer::AddToBreakList(const void* owner, CBreakHandler handler) {
  FBreakListeners.insert(FBreakListeners.begin(), {owner, handler, {}, ++FListenerSerial});
}
void CTracer::RemoveFromBreakList(const void* owner) { RemoveOwner(FBreakListeners, owner); }
// The owner has to be the view itself, because SwitchBreakpoint compares it with the active view.
// Nothing is called on registration.
void CTracer::AddToSwitchList(const void* owner, CSwitchHandler handler) {
  FSwitchListeners.insert(FSwitchListeners.begin(), {owner, handler, {}, ++FListenerSerial});
}
void CTracer::RemoveFromSwitchList(const void* owner) { RemoveOwner(FSwitchListeners, owner); }

// To be called while the old debug information is still in place; AfterDebugInfoChanged completes
// the change and sets the source breaks again.
void CTracer::BeforeDebugInfoChanged() {
  ReSetSourceBreaks(false);
  NotifyListeners(FDebugListeners, [this](const auto& l) {
    if (l.Before) l.Before(*this);
  });
}

void CTracer::AfterDebugInfoChanged() {
  NotifyListeners(FDebugListeners, [this](const auto& l) {
    if (l.Handler) l.Handler(*this);
  });
  // The area came from a line of the earlier information, so it is dropped here; IPChanged finds
  // the new one.
  SetCurrentAreaInfo(nullptr);
  SetSourceBreaks();
}

void CTracer::SetCurrentAreaInfo(const dbg::CAreaInfo* area) {
  // Areas are compared by pointer, so steps within one area do not disturb the listeners.
  if (area == FCurrentArea) return;
  // Stored before the listeners run, so a handler that sets the same area again returns at once
  // instead of looping.
  FCurrentArea = area;
  NotifyListeners(FAreaListeners, [this, area](const auto& l) {
    if (l.Handler) l.Handler(*this, area);
  });
}

void CTracer::IPChanged(dev::CResourceData*) {
  dbg::CLineInfo* line = GetCurrentLineInfo();
  SetCurrentAreaInfo(line ? line->Area : nullptr);
}

// ---------------------------------------------------------------- lines

dbg::CLineInfo* CTracer::GetCurrentLineInfo() {
  if (!FProcessor || !FLoader) return nullptr;
  std::uint32_t segment = 0, address = 0;
  FProcessor->GetIP(segment, address);
  // The last argument is the one difference from GetExactCurrentLineInfo, which passes true.
  return FLoader->GetLineInfo(segment, address, false);
}

dbg::CLineInfo* CTracer::GetExactCurrentLineInfo() {
  if (!FProcessor || !FLoader) return nullptr;
  std::uint32_t segment = 0, address = 0;
  FProcessor->GetIP(segment, address);
  return FLoader->GetLineInfo(segment, address, true);
}

CSourceLineInfo* CTracer::GetLineInfo(const std::string& file, dev::CResourceData** codeMemory) {
  if (codeMemory) *codeMemory = FProcessor ? FProcessor->GetCodeMemory() : nullptr;
  if (!FLoader) return nullptr;
  CSourceLineInfo* f = FLoader->GetLineInfo(file);
  // An unknown file gets a new record while no program is loaded; after a load it gives null.
  if (!f && !FProgramLoaded) f = FLoader->AddLineInfo(file);
  return f;
}

// With debug information the source file is opened, and the disassembly is shown if that fails; a
// position without a named area changes nothing, nor does a test run. Without debug information
// the disassembly is shown unless source mode is on.
void CTracer::OpenCurrentFile() {
  if (!FProject || !FLoader) return;
  if (FLoader->GetDebugInfo()) {
    CDevicesTree* engine = FProcessor ? FProcessor->GetEngine() : nullptr;
    if (engine && engine->GetDebugger()->GetTesting()) return;
    dbg::CLineInfo* line = GetCurrentLineInfo();
    if (line && line->Area && line->Area->Name && !FProject->OpenCurrentIfNeed(line->Area->Name))
      FProject->ShowDisAsm(true);
  } else if (!GetSourceMode()) {
    FProject->ShowDisAsm(true);
  }
}

bool CTracer::GetSourceMode() { return LineInfo && FProcessor && FProcessor->GetActiveIsSource(); }

// False needs three things together: the option is off, the current area has a name, and the
// project answers yes for that name. Without an area or a project the answer is true.
bool CTracer::IsTraceIntoLib() {
  if (TraceIntoLib || !FCurrentArea || !FCurrentArea->Name) return true;
  return !(FProject && FProject->IsBelong(FCurrentArea->Name));
}

void CTracer::SwitchBreakpoint() {
  IHostedView* view = FProcessor ? FProcessor->GetActiveView() : nullptr;
  for (auto& l : FSwitchListeners)
    if (l.Owner == view && l.Handler) {
      // The handler may remove its listener: it runs on a copy.
      const CSwitchHandler handler = l.Handler;
      handler(*this);
      // The handler may have changed the list, so the loop must not go on. One listener is served
      // per call, the newest for that view.
      return;
    }
}

void CTracer::GetProps(CStrings& lines) {
  lines.Add(SkipStartUp ? "1" : "0");
  lines.Add(TraceIntoLib ? "1" : "0");
  lines.Add(LineInfo ? "1" : "0");
}

// Reads the options in the order GetProps writes them and moves index past each line used, so the
// caller can go on from there. Missing lines or a null list turn an option off, and so does text
// that does not start with a number.
void CTracer::SetProps(const CStrings* lines, int& index) {
  bool* options[3] = {&SkipStartUp, &TraceIntoLib, &LineInfo};
  for (bool* o : options) {
    if (lines && index < lines->Count()) {
      *o = std::strtol((*lines)[index].c_str(), nullptr, 10) != 0;
      ++index;
    } else {
      *o = false;
    }
  }
}
