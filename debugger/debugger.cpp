// Run control and the per-processor companion (tracer, debug loader, project).
#include "debugger/debugger.h"

#include <cstdlib>

#include "core/paths.h"
#include "core/texttable.h"
#include "debugger/processor.h"
#include "devicehost/manager.h"
#include "project/texts.h"

using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::RegisterStartPathHandler;
using core::UnRegisterStartPathHandler;

namespace {
// One row per line: its name, English text, Russian text; line 0 and 8 show nothing.
// clang-format off
constexpr core::CTextRow kDebuggerMessages[] = {
    core::NoTextRow(0),
    {dmLoading, "Loading %s", "Загрузка %s"},
    {dmProgramLoaded, "Program loaded in %s s", "Программа загружена за %s с"},
    {dmProgramNotLoaded, "Program not loaded (%s s)", "Программа не загружена (%s с)"},
    {dmNotOnWordBoundary, "Byte address %s is not on a word boundary of the %s-bit memory %s", "Адрес байта %s не на границе слова %s-битной памяти %s"},
    {dmNotWholeWords, "Byte count %s is not a whole number of words of the %s-bit memory %s", "Число байтов %s не кратно слову %s-битной памяти %s"},
    {dmOutsideMemory, "Address %s lies outside the memory %s", "Адрес %s вне памяти %s"},
    {dmPastMemoryEnd, "%s words would leave the memory %s", "%s слов выходят за пределы памяти %s"},
    core::NoTextRow(8),
    {dmNoMemory, "No memory %s", "Нет памяти %s"},
    {dmNoPointerRegister, "The memory has no pointer register", "У памяти нет регистра-указателя"},
    {dmMemoryWords, "%s: %s words", "%s: %s слов"},
    {dmNoProgramFile, "No program file is set for the processor %s", "Для процессора %s не задан файл программы"},
    {dmNoCodeMemory, "The processor %s has no code memory", "У процессора %s нет памяти программ"},
    {dmNoInstructionPointer, "The processor %s has no instruction pointer in its code memory %s", "У процессора %s нет указателя команд в памяти программ %s"},
    {dmLoadingPrograms, "Loading the programs", "Загрузка программ"},
    {dmNoWordsToWrite, "No words to write into the memory %s", "Нет слов для записи в память %s"},
};
// The number and order of the %s places are the same in both texts of a row, so one argument list
// serves either language. A new or changed row must keep that.
constexpr core::CTextRow kDebugLoaderMessages[] = {
    core::NoTextRow(0),
    {dlLineTooShort, "Line is too short", "Строка слишком короткая"},
    {dlNoColon, "Line does not begin with \":\"", "Строка не начинается с \":\""},
    {dlBadHexDigit, "Bad hexadecimal digit", "Неверная шестнадцатеричная цифра"},
    {dlLengthMismatch, "Line length does not match its byte count", "Длина строки не соответствует числу байтов"},
    {dlChecksum, "Checksum error", "Ошибка контрольной суммы"},
    {dlCantRead, "Cannot read the file", "Не удаётся прочитать файл"},
    {dlLinesRejected, "%s lines rejected", "Отброшено строк: %s"},
    {dlNotObjectFile, "Not a valid object file", "Файл не является объектным"},
    {dlObjectFileNotFound, "Object file %s not found", "Объектный файл %s не найден"},
    {dlBadExtendedAddress, "Bad extended address record", "Неверная запись расширенного адреса"},
};
// clang-format on
static_assert(core::TextRowsComplete(kDebuggerMessages, dmCount),
              "every debugger message needs one row with its English and Russian text, in line order");
static_assert(core::TextRowsComplete(kDebugLoaderMessages, dlCount),
              "every debug loader message needs one row with its English and Russian text, in line order");
const std::vector<std::string> kApplicationMessages = {"", "No processor is loaded", "", "No debug information",
                                                       "Verification failed"};
}  // namespace

// Extracts one language column as a vector in line order, so a dm number indexes it directly. The
// debugger starts with the English column.
std::vector<std::string> DebuggerMessagesIn(bool russian) { return core::TextColumn(kDebuggerMessages, russian); }
std::vector<std::string> DebugLoaderMessagesIn(bool russian) {
  return core::TextColumn(kDebugLoaderMessages, russian);
}

// ---------------------------------------------------------------- companion

CProcessorCompanion::CProcessorCompanion(CDebugger& debugger, CProcessor& processor)
    : Tracer(debugger.App()), Loader(debugger.App()), Processor(processor), FDebugger(debugger) {
  // Loader and tracer are given each other's address. Both members are already constructed when
  // the body runs, so the pointers hold, but neither object is fully set up until both Bind calls
  // are done.
  Loader.Bind(&processor, &Tracer, nullptr, debugger.GetMessages());
  Tracer.Bind(&processor, debugger.GetMessages(), nullptr, &Loader);
  // Comes after both Bind calls because the project receives this companion as its host and can
  // reach tracer and loader through it. Project itself is still null during the call, and stays
  // null when the debugger has no projects service.
  if (debugger.GetProjects()) Project = debugger.GetProjects()->CreateProject(processor, this);
  Loader.SetProject(Project);
  Tracer.SetProject(Project);
}

// Only the members go here. Leaving the debugger's list and ending the project happen in Destroy,
// which is therefore the way to end a companion.
CProcessorCompanion::~CProcessorCompanion() = default;

// All three parts read through the same index, so their order must stay that of GetProps: tracer,
// project, loader. Changing one side alone would hand a part the lines of another.
void CProcessorCompanion::SetProps(const CStrings* lines, int& index) {
  Tracer.SetProps(lines, index);
  if (Project) Project->SetProps(lines, index);
  Loader.SetProps(lines, index);
}

void CProcessorCompanion::GetProps(CStrings& list) {
  Tracer.GetProps(list);
  if (Project) Project->GetProps(list);
  Loader.GetProps(list);
}

// Besides the project, this switches the debugger's current companion, whose source mode decides
// between source and instruction stepping and whose program GetIsLoaded asks about.
void CProcessorCompanion::Activate() {
  if (FDebugger.GetProjects() && Project) FDebugger.GetProjects()->Activate(Project);
  FDebugger.Activate(this);
}

// The companion first leaves the debugger, so no command loop can still meet it. Loader and tracer
// drop the project before it is destroyed, so neither keeps a pointer to a dead object. Because of
// the final delete, the companion must come from new, and no member may be touched after this
// call.
void CProcessorCompanion::Destroy() {
  FDebugger.Remove(this);
  IRunProject* project = Project;
  Project = nullptr;
  Loader.SetProject(nullptr);
  Tracer.SetProject(nullptr);
  if (project) project->Destroy();
  delete this;
}

std::string CProcessorCompanion::GetProcessorName() { return Processor.GetNickname(); }
std::string CProcessorCompanion::GetProcessorType() { return Processor.GetType(); }

// Names must match exactly, including case; an unknown name changes nothing and reports nothing.
void CProcessorCompanion::SetTracerFlag(const std::string& name, bool value) {
  if (name == "SkipStartUp") Tracer.SkipStartUp = value;
  if (name == "TraceIntoLib") Tracer.TraceIntoLib = value;
  if (name == "LineInfo") Tracer.LineInfo = value;
}

// Hands out a view, not a copy: Data points into the processor's own storage. The size is in words
// of WordBits bits, not in bytes. On false the caller's structure is left as it was.
bool CProcessorCompanion::GetCodeMemory(CCodeMemory& memory) {
  dev::CResourceData* m = Processor.GetCodeMemory();
  if (!m || !m->ReadValue) return false;
  memory.Data = static_cast<const std::uint8_t*>(m->ReadValue);
  memory.FirstAddress = m->BaseIndex;
  memory.WordCount = m->Count;
  memory.WordBits = int(m->Width);
  return true;
}

bool CProcessorCompanion::GetIncludeInfo(const std::string& file, CTextList& includers) {
  CDebugLoader::CIncludeInfo* info = Loader.GetIncludeInfo(file);
  if (!info) return false;
  includers = info->Sources.ToVector();
  return true;
}

// Appends to the list without clearing it, unlike GetPlatforms.
void CProcessorCompanion::MakeSourceList(CTextList& list) {
  CStringList names;
  Loader.MakeSourceList(names);
  for (int i = 0; i < names.Count(); ++i) list.push_back(names[i]);
}

// Deep-copies the loader's tree, names included, so the result does not depend on the loader's
// memory. It yields no record without a tree, otherwise exactly one, the root.
void CProcessorCompanion::GetDependence(std::vector<CDependenceInfo>& records) {
  records.clear();
  const esi::CDependenceInfo* root = Loader.GetDependenceRoot();
  if (!root) return;
  // Bounded: a damaged file could make the tree a cycle.
  int budget = 1 << 16;
  // A std::function, because the lambda has to call itself. The budget is shared by the whole tree
  // and counted down only after a child's subtree is finished, so it can drop slightly below zero;
  // hence the test for greater than zero.
  std::function<void(const esi::CDependenceInfo&, CDependenceInfo&, int)> copy = [&](const esi::CDependenceInfo& from,
                                                                                     CDependenceInfo& to, int depth) {
    // The name is set before the depth test, so a node at depth 65 still appears, but without its
    // children.
    to.File = from.Name ? from.Name : "";
    if (depth > 64) return;
    for (std::uint32_t i = 0; from.Children && i < from.Count && budget > 0; ++i, --budget) {
      // Growing the vector may move earlier siblings, whose copies are complete by then. The
      // reference to the new child is taken afresh each round and stays valid during the
      // recursion, which only grows vectors further down.
      to.Children.emplace_back();
      copy(from.Children[i], to.Children.back(), depth + 1);
    }
  };
  records.emplace_back();
  copy(*root, records.back(), 0);
}

std::string CProcessorCompanion::GetPlatformPath(const std::string& type, const std::string& platform) {
  CDevicesManager* m = FDebugger.GetDevicesManager();
  return m ? m->GetPlatformPath(type, platform) : std::string();
}

void CProcessorCompanion::GetPlatforms(CTextList& list, const std::string& type) {
  // Cleared before the manager is looked up, so without a manager the caller gets an empty list
  // and not its old contents.
  list.clear();
  CDevicesManager* m = FDebugger.GetDevicesManager();
  if (!m) return;
  CStringList names;
  m->GetPlatforms(names, type);
  list = names.ToVector();
}

void CProcessorCompanion::AddDevices(const std::string& file, const std::string& nick) {
  if (FDebugger.OnAddDevices) FDebugger.OnAddDevices(file, nick);
}

std::string CProcessorCompanion::GetDesktopFileName() { return FDebugger.DesktopFileName; }

// ---------------------------------------------------------------- debugger

CDebugger::CDebugger(core::CAppContext& app, IRunProjects* projects, IRunMessages* messages)
    : StatusName(CProjectTexts::StatusNamesIn(false)),
      DebuggerMessages(DebuggerMessagesIn(false)),
      DebugLoaderMessages(DebugLoaderMessagesIn(false)),
      ApplicationMessages(kApplicationMessages),
      FApp(app),
      FProjects(projects),
      FMessages(messages) {
  FTree = std::make_unique<CDevicesTree>(this);
  // The handler captures this debugger, so the destructor has to unregister it under the same key.
  RegisterStartPathHandler(this, [this] { DoStartPathChanged(); });
}

CDebugger::~CDebugger() {
  // Unregistered first, so a path change cannot call into a debugger that is being taken down. The
  // tree is then stopped and released explicitly, while the other members it may reach through its
  // debugger pointer still exist.
  UnRegisterStartPathHandler(this);
  FTree->StopAll();
  FTree.reset();
}

std::string CDebugger::Table(const std::vector<std::string>& table, int index) {
  return index > 0 && index < int(table.size()) ? table[std::size_t(index)] : std::string();
}

std::string CDebugger::GetMessage(CEngineMessages table, int index) {
  switch (int(table)) {
    case emDebugger: return Table(DebuggerMessages, index);
    case emApplication: return Table(ApplicationMessages, index);
    case int(emDebugLoader): return Table(DebugLoaderMessages, index);
    case int(emStatus): return Table(StatusName, index);
  }
  return {};
}

void CDebugger::ShowWarning(const std::string& text) {
  if (!Testing && OnWarning) OnWarning(text);
}

// Created with new because Destroy ends in deleting the object. The new companion is not made
// current; that takes a call of Activate.
IProcessorCompanion* CDebugger::CreateCompanion(CProcessor& processor) {
  auto* c = new CProcessorCompanion(*this, processor);
  FCompanions.insert(FCompanions.begin(), c);
  return c;
}

void CDebugger::Remove(CProcessorCompanion* companion) {
  std::erase(FCompanions, companion);
  // No other companion takes over. Until the next Activate there is no current processor, and
  // GetIsLoaded answers false.
  if (FCurrent == companion) FCurrent = nullptr;
}

void CDebugger::SetStatus(const std::string& text) {
  FPredStatus = FStatus;
  FStatus = text;
  if (OnStatus) OnStatus(text);
}

void CDebugger::SetMainPriority(int level) {
  // An unchanged level does not reach the tree. UpdatePriority can be called directly to pass on
  // both levels again.
  if (level == FMainPriority) return;
  FMainPriority = level;
  UpdatePriority();
}

void CDebugger::SetExecutePriority(int level) {
  if (level == FExecutePriority) return;
  FExecutePriority = level;
  UpdatePriority();
}

void CDebugger::UpdatePriority() { FTree->UpdatePriority(FMainPriority, FExecutePriority); }

bool CDebugger::GetIsLoaded() { return FCurrent && FCurrent->Tracer.GetProgramLoaded(); }

std::uint64_t CDebugger::GetInstructions() const {
  std::uint64_t n = 0;
  for (CProcessorCompanion* c : FCompanions) n += c->Processor.GetInstructions();
  return n;
}

void CDebugger::ResetInstructions() {
  for (CProcessorCompanion* c : FCompanions) c->Processor.SetInstructions(0);
}

void CDebugger::ResetTackts() {
  for (CProcessorCompanion* c : FCompanions) c->Processor.SetTackts(0);
}

CProcessor* CDebugger::CurrentProcessor() const { return FCurrent ? &FCurrent->Processor : nullptr; }

bool CDebugger::CheckProcessors() {
  if (!FCompanions.empty()) return true;
  // In batch testing the check still fails, only without the box.
  if (OnFatal && !Testing) OnFatal(Table(ApplicationMessages, CProjectTexts::amNoProcessor));
  return false;
}

// Loads a program into each companion that has none. The first failure ends the loop, but programs
// loaded before it stay loaded: if the second of two fails, the next call tries only that one.
// Returns true when all programs are loaded, whether or not this call loaded them.
bool CDebugger::CheckProjects() {
  if (!CheckProcessors()) return false;
  if (FProjects && !FProjects->CheckProjects()) return false;
  bool any = false, failed = false;
  for (CProcessorCompanion* c : FCompanions) {
    if (c->Tracer.GetProgramLoaded()) continue;
    // Done once, at the first companion that needs a program, so a call with everything loaded
    // changes neither status nor messages. The pump gives queued main-thread work a turn before
    // loading occupies the thread.
    if (!any) {
      any = true;
      SetLoadStatus();
      if (FMessages) FMessages->AddPlain(Table(DebuggerMessages, dmLoadingPrograms));
      FQueue.Pump();
    }
    const std::string file = c->Project ? c->Project->GetProgramFile() : std::string();
    if (!c->Tracer.LoadProgram(file, false)) {
      failed = true;
      break;
    }
  }
  // Nothing was loaded, so FFirstDebug keeps its value and a program already under way is not
  // treated as freshly started.
  if (!any) {
    if (FManager) FManager->ActivateCurrent();
    return true;
  }
  SetReadyStatus();
  if (FMessages) FMessages->Apply();
  if (failed) {
    if (FMessages) FMessages->Show(true);
    return false;
  }
  // Set only after every load has succeeded. The first start command, or Stop, takes it down
  // again.
  FFirstDebug = true;
  if (FManager) {
    FManager->DevicesPowerOn();
    FManager->ActivateCurrent();
    FManager->UpdateLinks();
  }
  FTree->Build();
  if (FMessages) FMessages->Show(false);
  return true;
}

// True means that this call used up the first start. Step and TraceInto then do nothing more, so
// the first step after a load only brings the program to its beginning.
bool CDebugger::CheckFirstDebug() {
  if (!FFirstDebug) return false;
  FFirstDebug = false;
  if (FCurrent && FCurrent->Tracer.GetSourceMode()) {
    // The noise must be in place before the program runs to its beginning; afterwards it would
    // overwrite registers the start-up code has set.
    DataNoise();
    FTree->SourceTraceUntilBegin();
  } else {
    FTree->ForceUpdateViews();
    DataNoise();
  }
  return true;
}

// More than a query: CheckProjects may load programs and set FFirstDebug. The running test comes
// first so that nothing is loaded during a run.
bool CDebugger::Startable() { return !GetRunning() && CheckProjects(); }

void CDebugger::Step(void (CDevicesTree::*source)(), void (CDevicesTree::*instruction)()) {
  if (!Startable() || CheckFirstDebug()) return;
  if (FCurrent && FCurrent->Tracer.GetSourceMode()) {
    // In source mode without debug information nothing happens; there is no fallback to an
    // instruction step.
    if (FCurrent->Loader.CheckDebugInfo()) (FTree.get()->*source)();
  } else {
    (FTree.get()->*instruction)();
  }
}

void CDebugger::Trace() { Step(&CDevicesTree::SourceTrace, &CDevicesTree::Trace); }
void CDebugger::TraceOver() { Step(&CDevicesTree::SourceTraceOver, &CDevicesTree::TraceOver); }
void CDebugger::TraceUntilReturn() { Step(&CDevicesTree::SourceTraceUntilReturn, &CDevicesTree::TraceUntilReturn); }

// Steps by instruction even when the current tracer is in source mode.
void CDebugger::TraceInto() {
  if (!Startable() || CheckFirstDebug()) return;
  FTree->Trace();
}

void CDebugger::Run() {
  if (!Startable()) return;
  // Does not use CheckFirstDebug, which in source mode would start a run to the program's
  // beginning. Only the noise is wanted before a free run; both RunTo forms do the same.
  if (FFirstDebug) {
    FFirstDebug = false;
    DataNoise();
  }
  HideIPSelections();
  FTree->Run();
}

void CDebugger::RunTo() {
  if (!Startable()) return;
  if (FFirstDebug) {
    FFirstDebug = false;
    DataNoise();
  }
  HideIPSelections();
  FTree->RunTo();
}

void CDebugger::RunTo(unsigned segment, unsigned address) {
  if (!Startable()) return;
  if (FFirstDebug) {
    FFirstDebug = false;
    DataNoise();
  }
  HideIPSelections();
  FTree->RunTo(segment, address);
}

void CDebugger::AnimateTrace() {
  if (!Startable()) return;
  // The result is ignored on purpose of the sequence: animation continues after the first-start
  // work, and the wait below lets a run to the beginning finish before the mode is chosen.
  CheckFirstDebug();
  if (!FTree->WaitForStop()) return;
  if (FCurrent && FCurrent->Tracer.GetSourceMode()) {
    if (FCurrent->Loader.CheckDebugInfo()) FTree->AnimateSourceTrace();
  } else {
    FTree->AnimateTrace();
  }
}

void CDebugger::AnimateTraceOver() {
  if (!Startable()) return;
  CheckFirstDebug();
  if (!FTree->WaitForStop()) return;
  if (FCurrent && FCurrent->Tracer.GetSourceMode()) {
    if (FCurrent->Loader.CheckDebugInfo()) FTree->AnimateSourceTraceOver();
  } else {
    FTree->AnimateTraceOver();
  }
}

void CDebugger::SetPointer() {
  CProcessor* p = CurrentProcessor();
  unsigned segment = 0, address = 0;
  // The tests depend on their order: the processor is checked before it is used, and segment and
  // address count only once GetCurrentIP has succeeded.
  if (!p || GetRunning() || !p->GetCurrentIP(&segment, &address)) return;
  p->SetIP(segment, address);
  p->FullUpdateViews();
}

void CDebugger::Stop() {
  if (!CheckProcessors()) return;
  FTree->Stop();
  FTree->WaitForStop();
  // Still set means that the program was loaded but no start command has used the flag. Clearing
  // it makes the next start skip both the noise and the run to the beginning.
  if (FFirstDebug) {
    FFirstDebug = false;
    FTree->UpdateIPHandlers();
  }
}

void CDebugger::StopAll() {
  if (FCompanions.empty()) return;
  for (CProcessorCompanion* c : FCompanions)
    if (c->Tracer.GetProgramLoaded()) {
      // One call is enough, since Reset goes through all companions itself.
      Reset();
      FQueue.Pump();
      break;
    }
  FTree->StopAll();
}

void CDebugger::Reset() {
  if (!CheckProcessors() || !GetIsLoaded()) return;
  FTree->Reset();
  for (CProcessorCompanion* c : FCompanions)
    if (c->Tracer.GetProgramLoaded()) {
      c->Tracer.SetProgramLoaded(false);
      c->Loader.FreeDebugInfo();
    }
  // Withdraws a first start that never happened; the next successful load sets the flag again.
  FFirstDebug = false;
  FTree->ForceUpdateViews();
  if (FMessages) FMessages->Clear();
}

void CDebugger::ReLoad() {
  if (!CheckProcessors()) return;
  Reset();
  // After the reset, Trace finds no program loaded, so CheckProjects loads it and CheckFirstDebug
  // brings it to its start in place of a step.
  Trace();
}

void CDebugger::DataNoise() {
  CProcessor* p = CurrentProcessor();
  if (!p) return;
  // The walk ends at the flags resource, so neither the flags nor anything behind them in the list
  // is touched.
  for (dev::CResourceData* r = p->GetRegisters(); r && r != p->GetFlags(); r = r->Next) {
    if (!r->Name || !r->WriteValue || (r->Flags & 16)) continue;
    const std::string name = r->Name;
    // The program position and the stack pointer keep their values, so the start address survives
    // the noise.
    if (name == "IP" || name == "PC" || name == "SP") continue;
    const std::uint32_t noise = std::uint32_t(std::rand()) & 0xFFFF;
    // Shifting a 32-bit value by 32 or more is undefined, hence the separate case. For 12 bits the
    // mask is 0xFFF. The noise has 16 bits, so in a wider register the masked bits above them
    // become zero.
    const std::uint32_t mask = r->TotalBits >= 32 ? ~0u : (1u << r->TotalBits) - 1;
    // At most four bytes are handled, and a size of 0 counts as one byte. Further bytes of a
    // larger register stay as they are.
    const std::size_t size = std::min<std::size_t>(4, r->Size ? r->Size : 1);
    std::uint8_t word[4] = {0, 0, 0, 0};
    std::memcpy(word, r->WriteValue, size);
    std::uint32_t w = std::uint32_t(word[0]) | std::uint32_t(word[1]) << 8 | std::uint32_t(word[2]) << 16 |
                      std::uint32_t(word[3]) << 24;
    // Bits outside the register's width are preserved. With 4 bits, a stored 0xA5 and noise
    // 0x1234, the mask is 0xF and the result 0xA4.
    w = (w & ~mask) | (noise & mask);
    for (int i = 0; i < 4; ++i) word[i] = std::uint8_t(w >> (8 * i));
    std::memcpy(r->WriteValue, word, size);
    // A register that is a view of other storage (the 8051's R0..R7 of the current bank)
    // passes a host write on there; without this the program would not see the noise.
    if (r->AfterWrite) r->AfterWrite->AfterWrite(0, 1);
  }
}

void CDebugger::HideIPSelections() {
  for (CProcessorCompanion* c : FCompanions) c->Processor.HideIPSelections();
}

// Companions without a program change their breakpoint paths at once. For the loaded ones
// RebaseBreakPaths is raised across the Reset below and lowered right after it, so later resets do
// not see it.
void CDebugger::DoStartPathChanged() {
  bool any = false;
  for (CProcessorCompanion* c : FCompanions) {
    if (c->Tracer.GetProgramLoaded()) {
      c->Loader.RebaseBreakPaths = true;
      any = true;
    } else {
      c->Loader.ChangeBreaksPath();
    }
  }
  if (!any) return;
  Reset();
  for (CProcessorCompanion* c : FCompanions) c->Loader.RebaseBreakPaths = false;
}
