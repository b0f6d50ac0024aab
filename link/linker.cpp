// The link procedure: options, input loading and the tables shared by all modules, external
// resolution, the linked ESI file, the images and the post-link step.
#include "link/linker.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <dlfcn.h>

#include "asm/engine/assemble_api.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"
#include "link/link_api.h"
#include "platform/export.h"

namespace Tolm {

namespace {

// Memory name that marks a stack request; CLinkModule::Write holds such pointer records back and
// FillOutput adds a single record for the whole link in their place.
constexpr const char kStackName[] = "%DefaultStackMemory";

CString Unquoted(const char* text) { return CString(text).Unquote(); }

// The folder of this library, with its trailing '/'.
CString OwnFolder() {
  // dladdr looks up the shared object that holds this very function, so the folder is found
  // whatever the current directory is. When the lookup fails the result is an empty string.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) && info.dli_fname) return GetPathDir(CString(info.dli_fname));
  return CString("");
}

// An empty or null array is skipped and counts as success. Add returning 0 is raised as
// CRecordsRefused, which WriteOutput turns into a message naming the output file.
void AddRecords(IESIFile* file, int type, const void* records, std::size_t count) {
  if (count && records && file->GetSection(type)->Add(records, static_cast<int>(count)) == 0) throw CRecordsRefused{};
}

// The post-link step reports its failure with kind -1; the link keeps the text to report it
// as its own failure.
ToolMessageProc g_postLinkProc = nullptr;
std::string g_postLinkFailure;

// Messages of every kind, -1 included, are still forwarded when a receiver is set. If several
// arrive with kind -1, the last text is the one kept.
void PostLinkMessageProc(int kind, int line, int column, const char* text) {
  if (kind == -1) g_postLinkFailure = text ? text : "";
  if (g_postLinkProc) g_postLinkProc(kind, line, column, text ? text : "");
}

}  // namespace

// ---------------------------------------------------------------- resource tables

void CResourceTable::Load(esi::CValueInfo* values, std::size_t count, bool flagsAndBits) {
  // Both tables read the same value array of a module: one takes the registers, the other the
  // flags and bits, and records of other types are left alone.
  for (std::size_t i = 0; i < count; ++i) {
    esi::CValueInfo* v = &values[i];
    const std::uint8_t kind = v->Type;
    const bool mine = flagsAndBits ? (kind == kResourceFlag || kind == kResourceBit) : kind == kResourceRegister;
    if (!mine) continue;
    // The pointers are compared, not the texts: a record is a definition when its name and its
    // resource name are the same string in memory. The two fields therefore have to be changed
    // together, as below.
    if (v->Name && v->Name == v->ResourceName) {
      auto it = names_.find(std::string_view(v->Name));
      // The first definition of a name supplies the text for all later ones. When two modules both
      // define R0, both records go into definitions_, but the second then points at the first
      // one's string.
      if (it == names_.end()) it = names_.emplace(std::string_view(v->Name), v).first;
      const char* shared = it->second->Name;
      v->Name = shared;
      v->ResourceName = shared;
      definitions_.push_back(v);
    } else {
      references_.push_back(v);
    }
  }
}

// Gives the first definition loaded under this name, or null when the name is null or unknown.
esi::CValueInfo* CResourceTable::Find(const char* name) const {
  if (!name) return nullptr;
  const auto it = names_.find(std::string_view(name));
  return it == names_.end() ? nullptr : it->second;
}

// Definitions go out before the references to them. A reference is pointed at the shared string of
// its definition first; one without a definition keeps the name it came with.
void CResourceTable::Write(IESIFile* file) {
  for (esi::CValueInfo* v : definitions_) AddRecords(file, esi::kValueInfo, v, 1);
  for (esi::CValueInfo* v : references_) {
    if (const esi::CValueInfo* def = Find(v->ResourceName)) v->ResourceName = def->ResourceName;
    AddRecords(file, esi::kValueInfo, v, 1);
  }
}

// ---------------------------------------------------------------- source names

const char* CSourceNamePool::Intern(const CString& path) {
  // The key is the path as passed in, before it is made relative to the base, so the same path
  // gives the same stored string each time.
  const std::string key(path.View());
  auto it = names_.find(key);
  if (it == names_.end()) {
    std::string stored = key;
    if (!base_.IsEmpty())
      stored = std::string(MakeRelativePath(base_, GetPathDir(path)).View()) + std::string(GetPathName(path).View());
    it = names_.emplace(key, std::move(stored)).first;
  }
  // Callers put this pointer straight into their records, so the stored strings must neither
  // change nor be dropped while the modules and the output still use them.
  return it->second.c_str();
}

// ---------------------------------------------------------------- modules

CLinkModule::CLinkModule(CLinker* linker, const CString& name) : linker_(linker), name_(name), holder_(linker->Esi()) {
  // The source names inside a module are resolved against the module's own folder, not against the
  // folder the link runs in.
  folder_ = GetPathDir(MakePathBeside(linker->WorkFolder(), name_));
}

// The length is compared with the room left after the start, so a huge n cannot wrap a sum. With
// 100 bytes of data and a start at 90, n = 10 passes and n = 11 does not.
bool CLinkModule::DataHolds(const std::uint8_t* p, std::uint64_t n) const {
  if (!data_ || p < data_) return false;
  const std::uint64_t at = static_cast<std::uint64_t>(p - data_);
  return at <= dataSize_ && n <= dataSize_ - at;
}

void CLinkModule::Load() {
  // Files loaded by Esilib's ESI variant always hold the predefined record layouts.
  holder_.Load(name_);
  std::size_t n = 0;
  // The data range has to be known before LoadMemories, because Merge checks each section's bytes
  // against it through DataHolds.
  data_ = Records<std::uint8_t>(esi::kData, n);
  dataSize_ = n;
  esi::CExpressionInfo* nodes = Records<esi::CExpressionInfo>(esi::kExpressionInfo, n);
  linker_->Evaluator().AddNodes(nodes, n);

  // Fixes the offsets for this module before it adds anything: Merge shifts its contributions to a
  // relocatable segment by the end recorded here. If earlier modules filled 20h units, a label at
  // 4 in this module becomes 24h, and so do the lines and sections at 4.
  linker_->RefreshFillEnds();
  LoadSourceNames();
  LoadMemories();
  LoadPublics();
  std::size_t count = 0;
  esi::CValueInfo* values = Records<esi::CValueInfo>(esi::kValueInfo, count);
  linker_->Registers().Load(values, count, false);
  linker_->FlagsAndBits().Load(values, count, true);
}

void CLinkModule::LoadSourceNames() {
  std::size_t count = 0;
  esi::CDependenceInfo* deps = Records<esi::CDependenceInfo>(esi::kDependenceInfo, count);
  // The first dependence record stands for the module's own source; FillOutput lists it as a child
  // of the linked file.
  source_ = count ? &deps[0] : nullptr;
  // Old name text -> stored name; scopes and file-line records naming the same file follow.
  std::unordered_map<std::string_view, const char*> renamed;
  // The map's keys view the old texts, so only the pointers in the records are replaced and the
  // texts themselves stay untouched.
  for (std::size_t i = 0; i < count; ++i) {
    if (!deps[i].Name) continue;
    const std::string_view old(deps[i].Name);
    auto it = renamed.find(old);
    if (it == renamed.end())
      it = renamed.emplace(old, linker_->SourceNames().Intern(MakePathBeside(folder_, CString(old)))).first;
    deps[i].Name = it->second;
  }
  if (renamed.empty()) return;
  // A name that matches no dependence record is left as it is.
  auto follow = [&](const char*& name) {
    if (!name) return;
    const auto it = renamed.find(std::string_view(name));
    if (it != renamed.end()) name = it->second;
  };
  esi::CAreaInfo* areas = Records<esi::CAreaInfo>(esi::kAreaInfo, count);
  for (std::size_t i = 0; i < count; ++i) follow(areas[i].Name);
  esi::CFileLineInfo* lines = Records<esi::CFileLineInfo>(esi::kFileLineInfo, count);
  for (std::size_t i = 0; i < count; ++i) follow(lines[i].Name);
}

void CLinkModule::LoadMemories() {
  std::size_t count = 0;
  esi::CSegmentGroupInfo* groups = Records<esi::CSegmentGroupInfo>(esi::kSegmentGroupInfo, count);
  for (std::size_t g = 0; g < count; ++g) {
    esi::CSegmentGroupInfo& group = groups[g];
    CLinkMemory* memory = linker_->Memory(group);
    for (std::uint32_t i = 0; i < group.SegmentCount && group.Segments; ++i) {
      esi::CSegmentInfo* rec = &group.Segments[i];
      // Bit 0 of the flags marks a relocatable segment, which is merged with others of its name; a
      // segment without it goes into the memory's single absolute segment.
      memory->Segment(rec->Name, rec, (rec->Flags & 1u) != 0)->Merge(this, rec);
    }
    // Each module has its own string for a memory's resource name. The pairing is noted here for
    // all groups first, so that the loop below can switch the module's values to the linked
    // memory's name.
    if (group.ResourceName) linker_->Translate(group.ResourceName, memory->ResourceName());
  }
  esi::CValueInfo* values = Records<esi::CValueInfo>(esi::kValueInfo, count);
  for (std::size_t i = 0; i < count; ++i) {
    esi::CValueInfo& v = values[i];
    if (v.ResourceRef != 0 && v.ResourceName)
      if (const char* to = linker_->Translation(v.ResourceName)) v.ResourceName = to;
    if (v.TypeInfo) linker_->AddType(v.TypeInfo);
  }
}

void CLinkModule::LoadPublics() {
  std::size_t count = 0;
  esi::CValueInfo* values = Records<esi::CValueInfo>(esi::kValueInfo, count);
  // The record itself is registered, not a copy, so an address that placement changes later is
  // what ResolveExternals reads.
  for (std::size_t i = 0; i < count; ++i)
    if (values[i].Flags & kFlagPublic) linker_->AddPublic(&values[i]);
}

// Needs the publics of all modules and the placed addresses, so it runs after every Load and
// Place. Relocate comes after it, since expressions may use the externals.
void CLinkModule::ResolveExternals() {
  std::size_t count = 0;
  esi::CAreaInfo* areas = Records<esi::CAreaInfo>(esi::kAreaInfo, count);
  for (std::size_t a = 0; a < count; ++a) {
    for (std::uint32_t i = 0; i < areas[a].ValueCount && areas[a].Values; ++i) {
      esi::CValueInfo* v = areas[a].Values[i];
      if (!v || !(v->Flags & kFlagExternal)) continue;
      // The external's record is overwritten in place with the whole public record, flags and
      // expression included. Whatever points at the external then reads the public's value without
      // being changed itself.
      const esi::CValueInfo* pub = linker_->FindPublic(v->Name);
      if (!pub) throw CStrException(Concat(CString(v->Name ? v->Name : ""), " : ") + GetMessageText(Msg::UndefinedExternal));
      *v = *pub;
    }
  }
}

void CLinkModule::Write(IESIFile* file, std::uint32_t& stackSize) {
  std::size_t count = 0;
  for (const int type : {esi::kAreaInfo, esi::kDeclarationInfo, esi::kBreakInfo}) {
    const void* records = Records<void>(type, count);
    AddRecords(file, type, records, count);
  }
  esi::CValueInfo* values = Records<esi::CValueInfo>(esi::kValueInfo, count);
  for (std::size_t i = 0; i < count; ++i) {
    esi::CValueInfo& v = values[i];
    // The index register is switched to the first definition of that name in the shared table; it
    // becomes null when the table has none.
    if (v.Index) v.Index = linker_->Registers().Find(v.Index->Name);
    // A value with a zero Count is left out of the output unless it carries the thread mark.
    if (v.Count != 0 || (v.Flags & kLinkThreadMark)) AddRecords(file, esi::kValueInfo, &v, 1);
  }
  esi::CPointerInfo* pointers = Records<esi::CPointerInfo>(esi::kPointerInfo, count);
  for (std::size_t i = 0; i < count; ++i) {
    // Start holds the stack size a module asks for. The largest request counts, not the sum:
    // modules asking for 64 and 128 give 128.
    if (pointers[i].Memory && std::strcmp(pointers[i].Memory, kStackName) == 0)
      stackSize = std::max(stackSize, pointers[i].Start);
    else
      AddRecords(file, esi::kPointerInfo, &pointers[i], 1);
  }
}

// ---------------------------------------------------------------- the link

CLinker::CLinker(const CString& outputName)
    : work_(GetCurrentFolder()), output_(outputName), images_(std::string(outputName.View())) {}

CLinker::~CLinker() = default;

void CLinker::LoadLibrary(const CString& libraryFolder) {
  // Without a given folder, Esilib and the post-link step are looked for beside this library. This
  // must run before Run, whose modules load their files through esi_.
  libraryFolder_ = libraryFolder.IsEmpty() ? OwnFolder() : libraryFolder;
  esi_.Load(MakePathBeside(libraryFolder_, CString(esi::kLibraryName)));
}

// Memories are matched by name, a null name counting as empty. The first module to name a memory
// supplies its description; a later one can only raise RelocatableFrom, so 20h and then 60h gives
// 60h.
CLinkMemory* CLinker::Memory(const esi::CSegmentGroupInfo& group) {
  const std::string_view name(group.Name ? group.Name : "");
  auto it = memories_.find(name);
  if (it == memories_.end())
    it = memories_.emplace(std::string(name), std::make_unique<CLinkMemory>(CString(name), group)).first;
  else  // a module of another tool may know more registers below its free data
    it->second->group.RelocatableFrom = std::max(it->second->group.RelocatableFrom, group.RelocatableFrom);
  return it->second.get();
}

void CLinker::RefreshFillEnds() {
  for (auto& [name, memory] : memories_) memory->RefreshFillEnds();
}

void CLinker::AddPublic(esi::CValueInfo* value) {
  // Unnamed publics share the empty name, so a second one is a duplicate like any other. The map
  // views the record's own text, which must outlive it.
  const char* name = value->Name ? value->Name : "";
  if (!publics_.emplace(std::string_view(name), value).second)
    throw CStrException(Concat(CString(name), " : ") + GetMessageText(Msg::Duplicate));
}

esi::CValueInfo* CLinker::FindPublic(const char* name) const {
  const auto it = publics_.find(std::string_view(name ? name : ""));
  return it == publics_.end() ? nullptr : it->second;
}

void CLinker::AddType(esi::CTypeInfo* type) {
  // Types are told apart by address, not by content; the set drops repeats while the vector keeps
  // the order of first use.
  if (typeSet_.insert(type).second) types_.push_back(type);
}

void CLinker::Option(const char* entry) {
  // The letter is case-sensitive and its argument follows directly, as in -Bfolder. A lone '-' has
  // the terminating zero here and ends as an unknown option, as does an -H whose argument Parse
  // refuses.
  switch (entry[1]) {
    case 'A': postLink_ = Unquoted(entry + 2); return;
    case 'B': base_ = Unquoted(entry + 2); return;
    case 'H':
      if (COutputOptions::Parse(entry + 2, images_.Map())) return;
      break;
    default: break;
  }
  throw CStrException(Concat(CString("Unknown option : "), entry + 1));
}

void CLinker::Run(int argc, char** argv) {
  // Options are taken in a pass of their own, so one that stands after the input files still
  // applies to all of them. Entry 0 is an ordinary argument here, not a program name.
  for (int i = 0; i < argc; ++i)
    if (argv[i] && argv[i][0] == '-') Option(argv[i]);
  if (output_.IsEmpty()) throw CStrException("Output file name not specified!");
  if (!base_.IsEmpty()) base_ = MakeAbsolutePath(work_, base_);

  // Old outputs go, but never a file this link reads.
  std::unordered_set<std::string> inputs;
  // Inputs and outputs are both resolved against the working folder in the same way; otherwise a
  // relative and a full spelling of one file would not match.
  for (int i = 0; i < argc; ++i)
    if (argv[i] && argv[i][0] != '-') inputs.insert(std::string(MakePathBeside(work_, Unquoted(argv[i])).View()));
  auto removeOld = [&](const CString& path) {
    if (!inputs.count(std::string(MakePathBeside(work_, path).View()))) DeleteFileIfExists(path);
  };
  removeOld(SetPathExt(output_, ".err"));
  removeOld(SetPathExt(output_, ".esi"));
  for (const auto& [memory, extension] : images_.Map()) removeOld(SetPathExt(output_, ("." + extension).c_str()));

  sourceNames_ = std::make_unique<CSourceNamePool>(base_);
  for (int i = 0; i < argc; ++i) {
    if (!argv[i] || argv[i][0] == '-') continue;
    modules_.push_back(std::make_unique<CLinkModule>(this, Unquoted(argv[i])));
    modules_.back()->Load();
  }
  // The order matters: placement fixes the addresses, externals then copy them, and only after
  // that can relocations be computed and patched into the data.
  for (auto& [name, memory] : memories_) memory->Place();
  for (auto& module : modules_) module->ResolveExternals();
  for (auto& [name, memory] : memories_) memory->Relocate(evaluator_);
  WriteOutput();
  // With a post-link step the images are made from the file it leaves behind, not from the
  // memories held here.
  if (postLink_.IsEmpty()) {
    for (auto& [name, memory] : memories_) WriteIntelHex(images_, memory->group);
  } else {
    RunPostLink();
  }
}

void CLinker::WriteOutput() {
  try {
    FillOutput();
  } catch (const CRecordsRefused&) {
    throw CStrException(Concat("Error saving ", output_));
  }
}

void CLinker::FillOutput() {
  IESIFile* file = nullptr;
  if (!esi_.Entry()) throw CStrException("Esilib library not loaded");
  esi_.Entry()(&file);
  if (!file) throw CStrException("Esilib library not loaded");
  // Releases the file on every way out, including the exceptions thrown below.
  struct Releaser {
    IESIFile* f;
    ~Releaser() { f->Release(); }
  } releaser{file};
  file->Init(0);
  AddRecords(file, esi::kFormatInfo, &format_, 1);

  highestEnd_ = 0;
  for (auto& [name, memory] : memories_) {
    CLinkSegment* absolute = memory->EnsureAbsolute();
    highestEnd_ = absolute->HighestEnd();
    // Write fills in the line and section counts and pointers of absolute->record, so it comes
    // before the group that refers to that record. Relocatable segments were moved into the
    // absolute one, which is why the group has exactly one segment.
    absolute->Write(file);
    memory->group.SegmentCount = 1;
    memory->group.Segments = &absolute->record;
    AddRecords(file, esi::kSegmentGroupInfo, &memory->group, 1);
  }
  for (auto it = types_.rbegin(); it != types_.rend(); ++it) AddRecords(file, esi::kTypeInfo, *it, 1);
  registers_.Write(file);
  flagsAndBits_.Write(file);

  std::uint32_t stackSize = 0;
  CSourceNamePool& pool = *sourceNames_;
  pool.children.clear();
  pool.children.reserve(modules_.size());
  for (auto& module : modules_) {
    module->Write(file, stackSize);
    if (module->SourceRecord()) pool.children.push_back(*module->SourceRecord());
  }
  const CString outputPath = MakePathBeside(work_, output_);
  // The linked file is named like the sources: relative to the base folder when there is one, else
  // by its full path. The text is kept in the pool because root.Name points into it.
  pool.rootName = base_.IsEmpty() ? std::string(outputPath.View())
                                  : std::string(MakeRelativePath(base_, GetPathDir(outputPath)).View()) +
                                        std::string(GetPathName(outputPath).View());
  pool.root = esi::CDependenceInfo{};
  pool.root.Name = pool.rootName.c_str();
  pool.root.Count = static_cast<std::uint32_t>(pool.children.size());
  // The pointer is taken only now that the vector is complete, since adding a child could move the
  // array.
  pool.root.Children = pool.children.empty() ? nullptr : pool.children.data();
  AddRecords(file, esi::kDependenceInfo, &pool.root, 1);

  if (stackSize != 0) {
    stack_ = esi::CPointerInfo{};
    stack_.Start = highestEnd_ + stackSize;
    stack_.Memory = kStackName;
    AddRecords(file, esi::kPointerInfo, &stack_, 1);
  }
  if (!file->SaveToFile(output_.c_str(), false, false)) throw CStrException(Concat("Error saving ", output_));
}

void CLinker::RunPostLink() {
  const CString path = MakePathBeside(libraryFolder_, postLink_);
  postLinkLibrary_.Load(path, true);
  auto postLink = reinterpret_cast<PostLinkProc>(postLinkLibrary_.GetProc(TARLIN_POSTLINK_EXPORT));
  if (!postLink) throw CStrException(Concat("Can't find 'PostLink' in ", path));
  // The text is global and could still hold the failure of an earlier link in this process.
  g_postLinkFailure.clear();
  const bool ok = postLink(output_.c_str(), libraryFolder_.c_str(), language_.c_str(), &PostLinkMessageProc);
  // The library can go before the result is examined, because the failure text was copied into a
  // string of our own.
  postLinkLibrary_.Free();
  if (!ok) {
    // The step's own message arrived with kind -1, which the driver drops; the link fails
    // with it instead of counting as done.
    throw CStrException(g_postLinkFailure.empty() ? Concat("Post-link step failed : ", path)
                                                  : CString(g_postLinkFailure.c_str()));
  }
  // The step works on the saved file, so it is read back from disk.
  CEsiFileHolder linked(esi_);
  linked.Load(output_);
  IESIFile* file = linked.File();
  IESISection* dataSection = file->GetSection(esi::kData);
  const auto* data = static_cast<const std::uint8_t*>(dataSection->GetData());
  const std::uint64_t dataSize = static_cast<std::uint64_t>(dataSection->GetCount());
  IESISection* groupSection = file->GetSection(esi::kSegmentGroupInfo);
  const auto* groups = static_cast<const esi::CSegmentGroupInfo*>(groupSection->GetData());
  const int groupCount = groupSection->GetCount();
  // The step may have added memories; their sections' data must lie in the file's data.
  for (int g = 0; g < groupCount; ++g) {
    // Units are rounded up to whole bytes: a 14-bit unit takes (14 + 7) / 8 = 2, so a section of
    // 100h units needs 512 bytes.
    const std::uint64_t unitBytes = (std::uint64_t{groups[g].UnitBits} + 7) / 8;
    for (std::uint32_t i = 0; i < groups[g].SegmentCount && groups[g].Segments; ++i) {
      const esi::CSegmentInfo& seg = groups[g].Segments[i];
      for (std::uint32_t k = 0; k < seg.SectionCount && seg.Sections; ++k) {
        const esi::CSectionInfo& s = seg.Sections[k];
        if (!s.Data || static_cast<std::int32_t>(s.Size) <= 0) continue;
        const std::uint64_t at = static_cast<std::uint64_t>(s.Data - data);
        if (s.Data < data || at > dataSize || std::uint64_t{s.Size} * unitBytes > dataSize - at)
          throw CStrException(Concat("Error loading : ", output_));
      }
    }
  }
  // Images are written only after the sections of all memories have been checked, so a file
  // refused above gives none.
  for (int g = 0; g < groupCount; ++g) WriteIntelHex(images_, groups[g]);
}

}  // namespace Tolm

// ---------------------------------------------------------------- the export

namespace {
// Receiver for the link in progress, or null for none. It is shared by the whole process, so links
// have to run one after another.
ToolMessageProc g_linkProc = nullptr;
}  // namespace

void Tolm::ReportLinkWarning(const char* text) {
  // Kind 2 is a warning and does not change the result of the link; RunLink reports a failure with
  // kind 1.
  if (g_linkProc) g_linkProc(2, 0, 0, text);
}

namespace {

bool RunLink(int argc, char** argv, const char* name, const char* libraryFolder, const char* language,
             ToolMessageProc proc) {
  using namespace Tolm;
  // Both receivers are set before anything can fail, so that even an early error is reported.
  g_linkProc = proc;
  g_postLinkProc = proc;
  // Holds a copy of the text, because the exception is gone once its handler ends, and the report
  // is made after the linker has been destroyed.
  std::string failure;
  try {
    CLinker linker(CString(name ? name : ""));
    // Chosen before the library and the inputs are loaded, so that their error messages already
    // come in this language.
    SelectMessageLanguage(language);
    linker.SetLanguage(language);
    linker.LoadLibrary(CString(libraryFolder ? libraryFolder : ""));
    // A null argv counts as no arguments at all, whatever argc says.
    linker.Run(argv ? argc : 0, argv);
    return true;
  } catch (const CException& e) {
    failure = e.Text();
  } catch (const std::bad_alloc&) {
    failure = "Out of memory";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (g_linkProc) g_linkProc(1, 0, 0, failure.c_str());
  return false;
}
}  // namespace

// Returns true when the link went through. On a failure caught in RunLink, proc receives one
// message of kind 1 with the reason and the result is false; proc may be null.
TARLIN_EXTERN_C bool Link(int argc, char** argv, const char* name, const char* libraryFolder, const char* language,
                          ToolMessageProc proc) {
  return platform::GuardExport(false, [&] { return RunLink(argc, argv, name, libraryFolder, language, proc); });
}
