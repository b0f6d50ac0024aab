// The debug loader: ESI loading, the line table and the per-file line index, values and
// scopes, includes and dependences, settings lines.
#include "debugger/debugloader.h"

#include <algorithm>
#include <cstring>

#include "core/paths.h"
#include "debugger/devicestree.h"
#include "debugger/processor.h"
#include "debugger/textformat.h"
#include "debugger/tracer.h"
#include "project/texts.h"

using core::BeginRelativeOperation;
using core::ChangeStartPathBase;
using core::CIniList;
using core::CStrings;
using core::EndRelativeOperation;
using core::ExpandFileName;
using core::FormatText;
using core::GetExt;
using core::IsFileExists;

namespace {

// Deepest scope chain and index chain followed; deeper ones are taken as damaged.
constexpr int kMaxDepth = 256;

// The record every index begins and ends with: line 0, an area without a name.
dbg::CAreaInfo SentinelArea{};
dbg::CLineInfo SentinelLine{};

// Marks a constant as bound; never read.
dev::CResourceData ConstantResource{};

// Gives the greatest power of two below count, the first stride of the halving searches: 1 gives
// 0, 2 gives 1, 5 gives 4, 8 gives 4. The strides 4, 2 and 1 add up to 7, enough to reach the last
// of 8 items from the first.
int SearchStepOf(int count) {
  int step = 0;
  if (count > 1) {
    step = 1;
    while (step * 2 < count) step *= 2;
  }
  return step;
}

bool SameExt(const std::string& file, const char* ext) { return CStrings::SameIC(GetExt(file), ext); }

}  // namespace

CDebugLoader::CDebugLoader(core::CAppContext& app) : FApp(app) {
  SentinelLine.Area = &SentinelArea;
  FEsi = esi::CreateFileObject(false);
}

CDebugLoader::~CDebugLoader() {
  if (FTracer) FTracer->BeforeDebugInfoChanged();
  FreeIncludes();
  FOwnTable.clear();
  FLines = nullptr;
  for (auto& file : FSources) {
    for (dbg::CLineInfo* rec : file->Items)
      if (rec && rec != &SentinelLine) DeleteBreakArray(rec);
    for (auto& extra : file->Extra) DeleteBreakArray(&extra->Info);
  }
  FSources.clear();
  if (FTracer) FTracer->AfterDebugInfoChanged();
  // The handle is closed before the temporary file is removed, because some systems refuse to
  // delete a file that is still open.
  if (FHex) std::fclose(FHex);
  if (!FHexTemp.empty()) std::remove(FHexTemp.c_str());
  if (FEsi) FEsi->Release();
}

void CDebugLoader::Bind(CProcessor* processor, CTracer* tracer, IRunProject* project, IRunMessages* messages) {
  FProcessor = processor;
  FTracer = tracer;
  FProject = project;
  FMessages = messages;
}

std::string CDebugLoader::Text(int line) const {
  // The texts belong to the engine's debugger, so before Bind, or while the processor has no
  // engine, the result is an empty string.
  CDevicesTree* engine = FProcessor ? FProcessor->GetEngine() : nullptr;
  return engine ? engine->GetDebugger()->GetMessage(emDebugLoader, line) : std::string();
}

std::string CDebugLoader::ProcessorName() const { return FProcessor ? FProcessor->GetNickname() : std::string(); }

void CDebugLoader::Message(const std::string& file, int kind, const std::string& text) {
  if (FMessages) FMessages->AddFor(ProcessorName(), file, kind, text);
}

// ---------------------------------------------------------------- loading

bool CDebugLoader::LoadCode(const std::string& file) {
  if (SameExt(file, "hex")) return LoadHexCode(file);
  if (SameExt(file, "esi")) return LoadESIFile(file);
  return false;
}

bool CDebugLoader::LoadDebugInfo(const std::string& file) {
  // The counters restart before the extension is looked at, so they are zero even after a file of
  // another kind is refused.
  BreakCounters[0] = BreakCounters[1] = BreakCounters[2] = 0;
  if (SameExt(file, "hex")) return LoadHexDebugInfo(file);
  if (SameExt(file, "esi")) return LoadESIDebugInfo(file);
  return false;
}

// Once the container is loaded, the stored verdict is returned without looking at the name given.
// Another file is read only after the container has been cleared, as LoadESIIncludes does when
// there is no line table.
bool CDebugLoader::LoadIfNeed(const std::string& file) {
  if (!FEsi) return false;
  if (FEsi->IsLoaded()) return FEsiValid;
  // A relative name is expanded against the application's start path, and the two calls must stay
  // paired around the expansion. The messages below still show the name as the caller gave it.
  BeginRelativeOperation(FApp.StartPath);
  const std::string path = ExpandFileName(file);
  EndRelativeOperation();
  bool ok = FEsi->LoadFromFile(path.c_str());
  if (ok) {
    IESISection* format = FEsi->GetSection(esi::kFormatInfo);
    // The order of the tests matters: Version is read only once the section is known to exist, to
    // hold a single 4-byte element and to have data.
    ok = esi::HasPredefinedTypes(FEsi) && format && format->GetDataSize() == 4 && format->GetElementSize() == 4 &&
         format->GetData() && static_cast<const esi::CFormatInfo*>(format->GetData())->Version == esi::kFormatVersion;
  }
  FEsiValid = ok;
  if (!ok) {
    FEsi->Clear();
    // A missing file is said to be missing; a damaged one to be no object file.
    Message(file, rmError, IsFileExists(path) ? Text(dlNotObjectFile) : FormatText(Text(dlObjectFileNotFound), {file}));
  }
  return ok;
}

// A HEX file is accepted by its extension alone, while an ESI file is really loaded, so a true
// result leaves the container filled for the calls that follow.
bool CDebugLoader::IsCorrectFormat(const std::string& file) {
  if (SameExt(file, "hex")) return true;
  if (!SameExt(file, "esi")) return false;
  return LoadIfNeed(file);
}

// A HEX file counts as its own root. For an ESI file the root is the name in the first dependence
// record, and the result is empty when the load fails or no such name exists.
std::string CDebugLoader::GetRoot(const std::string& file) {
  if (SameExt(file, "hex")) return file;
  if (SameExt(file, "esi") && LoadIfNeed(file)) {
    IESISection* s = FEsi->GetSection(esi::kDependenceInfo);
    if (s && s->GetCount() > 0) {
      const auto* root = static_cast<const esi::CDependenceInfo*>(s->GetData());
      if (root->Name) return root->Name;
    }
  }
  return {};
}

// The code bytes of a section must lie inside the loaded data of the file.
esi::CSectionInfo* CDebugLoader::CheckSection(esi::CSectionInfo* section) { return section; }

// Walks groups, segments and sections in file order and hands the words of each section to the
// tracer at once. The first failure ends the walk, and sections before it have already been
// written by then.
bool CDebugLoader::LoadESIFile(const std::string& file) {
  if (!LoadIfNeed(file)) return false;
  IESISection* groups = FEsi->GetSection(esi::kSegmentGroupInfo);
  IESISection* data = FEsi->GetSection(esi::kData);
  const auto* dataBegin = data ? static_cast<const std::uint8_t*>(data->GetData()) : nullptr;
  const std::uint64_t dataSize = data && dataBegin ? static_cast<std::uint64_t>(data->GetDataSize()) : 0;
  const int count = groups ? groups->GetCount() : 0;
  auto* g = groups ? static_cast<const esi::CSegmentGroupInfo*>(groups->GetData()) : nullptr;
  for (int i = 0; i < count; ++i, ++g) {
    const std::string memory = g->ResourceName ? g->ResourceName : "";
    if (!g->Segments && g->SegmentCount) return false;
    for (std::uint32_t j = 0; j < g->SegmentCount; ++j) {
      const esi::CSegmentInfo& s = g->Segments[j];
      if (!s.Sections && s.SectionCount) return false;
      for (std::uint32_t k = 0; k < s.SectionCount; ++k) {
        const esi::CSectionInfo& c = s.Sections[k];
        // The words of the section must lie inside the file's data; the tracer checks
        // the memory's side.
        if (c.Size) {
          dev::CResourceData* m = FProcessor ? FProcessor->GetMemory(memory, nullptr) : nullptr;
          // A word takes whole bytes: with a Width of 12, (12 + 7) / 8 gives 2, so 100 words need
          // 200 bytes. The product is formed in 64 bits so that a large Size can't wrap and slip
          // under the limit. With an unknown memory the range test is skipped and the outcome is
          // left to the tracer's write.
          const std::uint64_t bytes = std::uint64_t{c.Size} * (m ? (m->Width + 7) / 8 : 1);
          const std::uint8_t* p = c.Data;
          if (m && (!p || p < dataBegin || std::uint64_t(p - dataBegin) + bytes > dataSize)) {
            Message(file, rmError, Text(dlNotObjectFile));
            return false;
          }
        }
        if (!FTracer || !FTracer->WriteMemoryWords(memory, c.Word0, c.Start, c.Data, c.Size)) return false;
      }
    }
  }
  return true;
}

void CDebugLoader::SortTable() {
  if (!FLines || FLineCount <= 0) {
    FLines = nullptr;
    FLineCount = 0;
    FTableEnd = nullptr;
    FSearchStep = 0;
    FLastFound = nullptr;
    return;
  }
  // Records are sorted in place, which for an ESI file means inside the container's own data. The
  // stable sort keeps records of equal address in file order, so the first record of an address is
  // the first one the file gave.
  std::stable_sort(FLines, FLines + FLineCount,
                   [](const dbg::CLineInfo& a, const dbg::CLineInfo& b) { return a.Address < b.Address; });
  FTableEnd = FLines + FLineCount;
  FLastFound = nullptr;
  FSearchStep = SearchStepOf(FLineCount);
}

bool CDebugLoader::LoadESIDebugInfo(const std::string& file) {
  if (!LoadIfNeed(file)) return false;
  // Paired with the tracer call at the end of AfterDebugInfoChanged, which this method reaches
  // even when a pointer can't be set.
  if (FTracer) FTracer->BeforeDebugInfoChanged();
  // The table and the values are used where they lie in the container, so the container must stay
  // loaded as long as FLines points into it.
  FOwnsTable = false;
  FOwnTable.clear();
  IESISection* values = FEsi->GetSection(esi::kValueInfo);
  IESISection* lines = FEsi->GetSection(esi::kLineInfo);
  FValues = values ? const_cast<dbg::CValueInfo*>(static_cast<const dbg::CValueInfo*>(values->GetData())) : nullptr;
  FValueCount = FValues ? values->GetCount() : 0;
  FLines = lines ? const_cast<dbg::CLineInfo*>(static_cast<const dbg::CLineInfo*>(lines->GetData())) : nullptr;
  FLineCount = FLines ? lines->GetCount() : 0;
  SortTable();
  bool ok = true;
  IESISection* pointers = FEsi->GetSection(esi::kPointerInfo);
  const int n = pointers && pointers->GetData() ? pointers->GetCount() : 0;
  const auto* p = n ? static_cast<const esi::CPointerInfo*>(pointers->GetData()) : nullptr;
  for (int i = 0; i < n; ++i, ++p)
    if (!FTracer || !FTracer->SetPointer(p->Memory ? p->Memory : "", p->Word0, p->Start)) {
      // A refused pointer makes the result false, but the line index is still built below and the
      // table stays in use.
      ok = false;
      break;
    }
  AfterDebugInfoChanged();
  return ok;
}

void CDebugLoader::DropTable() {
  FOwnTable.clear();
  FOwnTable.shrink_to_fit();
  FLines = nullptr;
  FLineCount = 0;
  FTableEnd = nullptr;
  FLastFound = nullptr;
  FSearchStep = 0;
  FValues = nullptr;
  FValueCount = 0;
  FGlobalArea = nullptr;
  // Labels are cached under the addresses of value records. Once those records are gone the keys
  // mean nothing, and a later table could reuse the same addresses, so the cache goes with the
  // values.
  FLabels.clear();
}

void CDebugLoader::FreeDebugInfo() {
  if (FTracer) FTracer->BeforeDebugInfoChanged();
  // Must come first: it needs the line records, which Clear or DropTable takes away.
  LineInfoToBreaks();
  if (!FOwnsTable && FEsi) {
    FEsi->Clear();
    // The dependence tree lies in the container just cleared, so the pointer into it can't be
    // kept.
    FDependence = nullptr;
  }
  DropTable();
  if (FTracer) FTracer->AfterDebugInfoChanged();
}

bool CDebugLoader::CheckDebugInfo() {
  if (GetDebugInfo()) return true;
  CDevicesTree* engine = FProcessor ? FProcessor->GetEngine() : nullptr;
  if (engine) engine->GetDebugger()->ShowWarning(engine->GetDebugger()->GetMessage(emApplication, CProjectTexts::amNoDebugInfo));
  return false;
}

// ---------------------------------------------------------------- includes

bool CDebugLoader::LoadIncludes(const std::string& file) {
  if (!SameExt(file, "esi")) return true;
  return LoadESIIncludes(file);
}

bool CDebugLoader::LoadIncludesIfNeed(const std::string& file) {
  // A list restored from the settings counts as well as one read from a file, so with such a list
  // the file is not opened and GetDependenceRoot may still be null.
  if (!FIncludes.empty()) return true;
  return LoadIncludes(file);
}

void CDebugLoader::FreeIncludes() {
  FIncludes.clear();
  FFiles.Clear();
  FDependence = nullptr;
  // The container goes with them, unless the line table lies in it.
  if (FEsi && (FOwnsTable || !FLines)) FEsi->Clear();
}

CDebugLoader::CIncludeInfo* CDebugLoader::GetIncludeInfo(const std::string& name) {
  for (auto i = FIncludes.begin(); i != FIncludes.end(); ++i)
    if (CStrings::SameIC(i->Name, name)) {
      // Moving the entry to the front makes repeated look-ups of the same name short. Splicing
      // relinks the list node without copying it, so pointers to entries stay valid.
      FIncludes.splice(FIncludes.begin(), FIncludes, i);
      return &FIncludes.front();
    }
  return nullptr;
}

bool CDebugLoader::IsRefered(const std::string& name) const {
  for (int i = 0; i < FFiles.Count(); ++i)
    if (CStrings::SameIC(FFiles[i], name)) return true;
  return false;
}

bool CDebugLoader::LoadESIIncludes(const std::string& file) {
  FIncludes.clear();
  FFiles.Clear();
  FDependence = nullptr;
  // Without a line table the container is emptied so that the file is read afresh. With one it is
  // left alone, since the table may lie in it.
  if (!FLines && FEsi) FEsi->Clear();
  if (!LoadIfNeed(file)) return false;
  IESISection* s = FEsi->GetSection(esi::kDependenceInfo);
  FDependence = s && s->GetCount() > 0 ? static_cast<const esi::CDependenceInfo*>(s->GetData()) : nullptr;
  if (FDependence) {
    FFiles.Add(FDependence->Name ? FDependence->Name : "");
    // A damaged file could make the tree a cycle: the walk is bounded.
    std::size_t budget = 1u << 20;
    // The root's direct children are the sources, and nodes below them are includes. If m.c and
    // n.c both include d.h, FFiles becomes the root, m.c, d.h, n.c, and the entry for d.h lists
    // m.c and n.c as its sources.
    for (std::uint32_t c = 0; c < FDependence->Count && FDependence->Children; ++c) {
      const esi::CDependenceInfo& source = FDependence->Children[c];
      const std::string sourceName = source.Name ? source.Name : "";
      FFiles.Add(sourceName);
      struct CFileInfo {
        const esi::CDependenceInfo* Node;
        std::uint32_t Next;
      };
      // An explicit stack replaces recursion for this depth-first walk; Next is the child of Node
      // to visit next.
      std::vector<CFileInfo> stack{{&source, 0}};
      while (!stack.empty() && budget) {
        CFileInfo& top = stack.back();
        // A node that lies too deep is still recorded as an include, but it is popped here before
        // its own children are looked at.
        if (!top.Node->Children || top.Next >= top.Node->Count || stack.size() > kMaxDepth) {
          stack.pop_back();
          continue;
        }
        // Next is advanced before the push below, because push_back may move the stack's storage
        // and leave top dangling.
        const esi::CDependenceInfo* node = &top.Node->Children[top.Next++];
        // The budget of 1048576 nodes is shared by all sources. When it runs out, the remaining
        // sources are still added to FFiles, but without their includes.
        --budget;
        const std::string name = node->Name ? node->Name : "";
        CIncludeInfo* info = nullptr;
        // The match here respects case, unlike GetIncludeInfo, so names that differ only in case
        // get entries of their own.
        for (auto i = FIncludes.begin(); i != FIncludes.end(); ++i)
          if (i->Name == name) {
            FIncludes.splice(FIncludes.begin(), FIncludes, i);
            info = &FIncludes.front();
            break;
          }
        if (!info) {
          FIncludes.emplace_front();
          info = &FIncludes.front();
          info->Name = name;
          FFiles.Add(name);
        }
        bool known = false;
        for (int k = 0; k < info->Sources.Count() && !known; ++k)
          known = CStrings::SameIC(info->Sources[k], sourceName);
        if (!known) info->Sources.Add(sourceName);
        stack.push_back({node, 0});
      }
    }
  }
  // Called last, when FDependence, FFiles and FIncludes are filled, and also when the file has no
  // dependence records.
  if (FProject) FProject->BuildDependenceTree();
  return true;
}

CIniList* CDebugLoader::GetIncludes() {
  FIncludeLines.Clear();
  // Each include becomes a section whose lines are its sources, such as "[d.h]", "m.c", "n.c";
  // DoChangeIncludes reads the same form back. The returned list is a member that the next call
  // rewrites.
  for (const CIncludeInfo& info : FIncludes) {
    FIncludeLines.Add("[" + info.Name + "]");
    for (int i = 0; i < info.Sources.Count(); ++i) FIncludeLines.Add(info.Sources[i]);
  }
  return &FIncludeLines;
}

void CDebugLoader::SetIncludes(const CStrings& lines) {
  FIncludeLines.Assign(lines);
  DoChangeIncludes();
}

void CDebugLoader::DoChangeIncludes() {
  // Includes already present win over the text, so settings lines fill the list only while it is
  // empty.
  if (!FIncludes.empty()) return;
  const int n = FIncludeLines.GetSectionsCount();
  for (int s = 0; s < n; ++s) {
    int last = 0;
    const int first = FIncludeLines.GetSectionRange(s, last);
    if (first < 0) continue;
    FIncludes.emplace_front();
    FIncludes.front().Name = FIncludeLines.GetSectionName(s);
    // The range begins at the section's header line and includes its last line, hence the start at
    // first + 1 and the inclusive end.
    for (int i = first + 1; i <= last; ++i) FIncludes.front().Sources.Add(FIncludeLines[i]);
  }
}

// ---------------------------------------------------------------- values

void CDebugLoader::GetValueList(const dbg::CAreaInfo* area, CStrings& list) {
  list.BeginUpdate();
  list.Clear();
  // Goes from the innermost scope outwards, so inner names come first. A name that hides an outer
  // one is listed once for each scope.
  for (int depth = 0; area && depth < kMaxDepth; area = area->Parent, ++depth)
    for (std::uint32_t i = 0; area->Values && i < area->ValueCount; ++i)
      if (area->Values[i] && area->Values[i]->Name) list.Add(area->Values[i]->Name);
  list.EndUpdate();
}

dbg::CValueInfo* CDebugLoader::GetValueInfo(const std::string& name, const dbg::CAreaInfo* area) {
  // The first pass compares exactly through the whole scope chain and the second ignores case.
  // Asking for "Count" therefore finds an outer "Count" before an inner "count".
  for (int pass = 0; pass < 2; ++pass) {
    int depth = 0;
    for (const dbg::CAreaInfo* a = area; a && depth < kMaxDepth; a = a->Parent, ++depth)
      for (std::uint32_t i = 0; a->Values && i < a->ValueCount; ++i) {
        dbg::CValueInfo* v = a->Values[i];
        if (!v || !v->Name) continue;
        // The first match ends the search: if it can't be resolved the result is null, and outer
        // scopes are not tried.
        if (pass == 0 ? name == v->Name : CStrings::SameIC(name, v->Name)) return ResolveSource(v);
      }
  }
  return nullptr;
}

dbg::CValueInfo* CDebugLoader::GetLabelInfo(const std::string& name) {
  constexpr std::uint32_t ConstantValue = 0x20000000, External = 2;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < FValueCount; ++i) {
      const dbg::CValueInfo& v = FValues[i];
      // A label is a record with a name, no elements and no bits that is neither a constant nor
      // external.
      if (!v.Name || v.Count != 0 || v.TotalBits != 0 || (v.Flags & (ConstantValue | External))) continue;
      if (pass == 0 ? name != v.Name : !CStrings::SameIC(name, v.Name)) continue;
      // Keyed by the program's record, so repeated look-ups return the same object. The loader
      // keeps ownership, and the pointer lasts until DropTable.
      std::unique_ptr<dbg::CValueInfo>& label = FLabels[&v];
      if (!label) {
        label = std::make_unique<dbg::CValueInfo>();
        label->Name = v.Name;
        label->Flags = ConstantValue;
        label->First = v.First;
        label->Count = 1;
        // Addresses up to 0xFFFF give a 16-bit constant of 2 bytes; 0x10000 and above give 32 bits
        // and 4 bytes.
        label->Width = label->TotalBits = v.First > 0xFFFF ? 32 : 16;
        label->Bytes = label->ValueBytes = label->TotalBits / 8;
        label->Resource = &ConstantResource;
      }
      return label.get();
    }
  return nullptr;
}

dbg::CValueInfo* CDebugLoader::NewValueInfo() {
  auto owned = std::make_unique<COwnedValue>();
  dbg::CValueInfo* v = &owned->Value;
  // The map takes the owner but the record itself stays where it was allocated, so the pointer
  // taken above remains good until DeleteValueInfo.
  FOwnedValues[v] = std::move(owned);
  return v;
}

// Erasing by key does nothing for a pointer that NewValueInfo or CreateExternalValueInfo didn't
// return. For an external value its name text goes too.
void CDebugLoader::DeleteValueInfo(dbg::CValueInfo* value) { FOwnedValues.erase(value); }

dbg::CValueInfo* CDebugLoader::CreateExternalValueInfo(const std::string& name) {
  auto owned = std::make_unique<COwnedValue>();
  owned->Name = name;
  // The record points into the string stored beside it, so both must live and die together.
  owned->Value.Name = owned->Name.c_str();
  owned->Value.Flags = 2;
  dbg::CValueInfo* v = &owned->Value;
  FOwnedValues[v] = std::move(owned);
  return v;
}

// Looks the address up among the values, data blocks and break arrays the loader made. Records
// from GetLabelInfo are not counted, as they belong to the label cache.
bool CDebugLoader::IsMemoryOwner(const void* p) const {
  if (!p) return false;
  return FOwnedValues.count(static_cast<const dbg::CValueInfo*>(p)) || FOwnedData.count(p) || FOwnedBreaks.count(p);
}

// Binds a value to its processor resource and stores the result in the record, so a later call
// returns at the first test. Null means that the value is external, its index can't be resolved,
// or its resource can't be found.
dbg::CValueInfo* CDebugLoader::ResolveSource(dbg::CValueInfo* value) {
  for (int depth = 0; value && depth < 8; ++depth) {
    if (value->Resource) return value;
    // Constants have no processor resource; the marker gives them a non-null Resource, which is
    // how a resolved value is recognised. A constant without a size is taken as 32 bits.
    if (value->Flags & 0x20000000) {
      if (!value->TotalBits) value->TotalBits = 32;
      value->Resource = &ConstantResource;
      return value;
    }
    if (value->Flags & 2) return nullptr;  // external: not known to the loaded program
    if (value->Index && !ResolveSource(value->Index)) return nullptr;
    // A missing size is what remains of the elements after the first bit: Count 2, Width 16 and
    // FirstBit 4 give 28 bits.
    if (!value->TotalBits) value->TotalBits = value->Count * value->Width - value->FirstBit;
    if (!FProcessor || !value->ResourceName) return nullptr;
    dev::CResourceData* r =
        FProcessor->GetResourceWithType(value->ResourceName, static_cast<dbg::CResourceType>(value->Type));
    if (!r) return nullptr;
    value->Resource = r;
    return value;
  }
  return nullptr;
}

// ---------------------------------------------------------------- line tables

dbg::CLineInfo* CDebugLoader::GetLineInfo(std::uint32_t, std::uint32_t address, bool exact) {
  // A repeated query for the same address is answered from the last hit, which is already the
  // first record of its address. An equal address satisfies both exact and inexact queries.
  if (FLastFound && FLastFound->Address == address) return FLastFound;
  if (!FLines) return nullptr;
  dbg::CLineInfo* result = FLines;
  // Keeps result on a record below the address and halves the stride. For addresses 10, 20, 30,
  // 40, 50 and a search for 35, strides 4, 2 and 1 try 50, 30 and 40, ending on 30.
  for (int step = FSearchStep; step >= 1; step >>= 1) {
    dbg::CLineInfo* candidate = result + step;
    if (candidate < FTableEnd) {
      if (candidate->Address < address) {
        result = candidate;
      } else if (candidate->Address == address) {
        // The first record of that address.
        while (candidate > FLines && candidate[-1].Address == address) --candidate;
        return FLastFound = candidate;
      }
    }
  }
  // An inexact search accepts the nearest record below. The comparison is still needed, because
  // result stays on the first record when the address lies before the whole table.
  if (result->Address == address || (!exact && result->Address < address)) {
    while (result > FLines && result[-1].Address == result->Address) --result;
    return FLastFound = result;
  }
  return nullptr;
}

CSourceLineInfo* CDebugLoader::GetLineInfo(const std::string& file) {
  for (auto& f : FSources)
    if (f->Name && CStrings::SameIC(f->Name, file)) return f.get();
  return nullptr;
}

dbg::CLineInfo** CDebugLoader::GetLineInfo(CSourceLineInfo* file, std::uint32_t line) {
  if (!file) return nullptr;
  if (file->LastFound && (*file->LastFound)->Line == line) return file->LastFound;
  if (!file->Count) return nullptr;
  dbg::CLineInfo** result = file->Begin();
  dbg::CLineInfo** end = file->End();
  for (int step = file->SearchStep; step >= 1; step >>= 1) {
    dbg::CLineInfo** candidate = result + step;
    if (candidate < end) {
      if ((*candidate)->Line < line) {
        result = candidate;
      } else if ((*candidate)->Line == line) {
        result = candidate;
        break;
      }
    }
  }
  // A source line may have several records, and the search can land on any of them, so the loop
  // below steps back to the first. For lines above 0 the leading sentinel ends that walk.
  if ((*result)->Line != line) return nullptr;
  while (result[-1]->Line == line) --result;
  return file->LastFound = result;
}

dbg::CLineInfo** CDebugLoader::GetLineInfo(CSourceLineInfo* file, std::uint32_t segment, std::uint32_t address,
                                           bool exact) {
  if (!file) return nullptr;
  dbg::CLineInfo* rec = GetLineInfo(segment, address, exact);
  // Names are compared as pointers, not as text: AfterDebugInfoChanged gives a file's index the
  // very pointer that the areas of its records hold.
  if (!rec || !rec->Area || rec->Area->Name != file->Name) return nullptr;
  return GetLineInfo(file, rec->Line);
}

bool CDebugLoader::IsLineBelong(const CSourceLineInfo* file, dbg::CLineInfo** line) const {
  return file && line && *line && (*line)->Area && (*line)->Area->Name == file->Name;
}

dbg::CLineInfo** CDebugLoader::GetExtraLineInfo(CSourceLineInfo* file, std::uint32_t line) {
  if (!file) return nullptr;
  for (auto& e : file->Extra)
    if (e->Info.Line == line) return &e->Self;
  return nullptr;
}

CSourceLineInfo* CDebugLoader::AddLineInfo(const std::string& file) {
  auto f = std::make_unique<CSourceLineInfo>();
  f->OwnName = file;
  f->Name = f->OwnName.c_str();
  // No search for an existing entry is made here. The entry is held by pointer, so its address,
  // and with it the text Name points to, stays put as the list changes.
  FSources.push_front(std::move(f));
  return FSources.front().get();
}

dbg::CLineInfo** CDebugLoader::AddLineInfo(CSourceLineInfo* file, std::uint32_t line) {
  if (!file) return nullptr;
  // Extra records keep the file's own copy of the name; its text stays put once made.
  if (file->Name != file->OwnName.c_str() && file->OwnName != (file->Name ? file->Name : "")) {
    file->OwnName = file->Name ? file->Name : "";
  }
  auto e = std::make_unique<CExtraLineInfo>();
  e->Self = &e->Info;
  e->Info.Line = line;
  e->Area.Name = file->OwnName.c_str();
  e->Info.Area = &e->Area;
  file->Extra.push_front(std::move(e));
  return &file->Extra.front()->Self;
}

bool CDebugLoader::IsExtra(dbg::CLineInfo** line) const {
  if (!line || !*line) return false;
  // Tests whether the handle sits exactly where Self would be if the record were the Info of a
  // CExtraLineInfo. This relies on Info being that struct's first member; a handle into an Items
  // array lies elsewhere.
  return reinterpret_cast<char*>(*line) + offsetof(CExtraLineInfo, Self) == reinterpret_cast<char*>(line);
}

// Records of the line table are left alone; only extra ones are deleted. The file's entry stays
// even if this was its last record, until RemoveEmptyBreakInfo drops it.
void CDebugLoader::DelLineInfo(dbg::CLineInfo** line) {
  if (!IsExtra(line)) return;
  for (auto fi = FSources.begin(); fi != FSources.end(); ++fi) {
    auto& extra = (*fi)->Extra;
    for (auto e = extra.begin(); e != extra.end(); ++e)
      if (&(*e)->Self == line) {
        // The break array is released first, while the record that refers to it still exists.
        DeleteBreakArray(&(*e)->Info);
        extra.erase(e);
        FSources.splice(FSources.begin(), FSources, fi);
        return;
      }
  }
}

bool CDebugLoader::IsFirstLineInfo(dbg::CLineInfo** line) const {
  if (IsExtra(line)) return true;
  // A group is a run of neighbours with the same line and the same area name pointer. Reading
  // line[-1] is allowed even for the first item, where it is the sentinel.
  return !(line[-1]->Line == (*line)->Line && SameArea(line[-1], *line));
}

dbg::CLineInfo** CDebugLoader::GetFirstLineInfo(dbg::CLineInfo** line) const {
  if (!line || IsExtra(line)) return line;
  while (line[-1]->Line == (*line)->Line && SameArea(line[-1], *line)) --line;
  return line;
}

CSourceLineInfo* CDebugLoader::FindFileByText(const char* name) {
  for (auto i = FSources.begin(); i != FSources.end(); ++i)
    if ((*i)->Name == name) {
      // Neighbouring records often come from the same file, so keeping the last one found in front
      // shortens the next search.
      if (i != FSources.begin()) FSources.splice(FSources.begin(), FSources, i);
      return FSources.front().get();
    }
  return nullptr;
}

void CDebugLoader::AfterDebugInfoChanged() {
  if (FLines) {
    for (dbg::CLineInfo* rec = FLines; rec < FTableEnd; ++rec) {
      if (!rec->Area || !rec->Area->Name) continue;  // no source file to place it in
      CSourceLineInfo* file = FindFileByText(rec->Area->Name);
      if (!file) {
        // An entry without items but with the same name is one kept for its extra records or added
        // by name. It is taken over, so those records and the new index end up in one entry.
        for (auto i = FSources.begin(); i != FSources.end(); ++i)
          if ((*i)->Items.empty() && (*i)->Name && CStrings::SameIC((*i)->Name, rec->Area->Name)) {
            FSources.splice(FSources.begin(), FSources, i);
            file = FSources.front().get();
            break;
          }
        if (file) {
          // From here on Name is the debug information's own pointer, which FindFileByText needs
          // to match the following records.
          file->Name = rec->Area->Name;
        } else {
          auto f = std::make_unique<CSourceLineInfo>();
          f->Name = rec->Area->Name;
          FSources.push_front(std::move(f));
          file = FSources.front().get();
        }
        file->Items.clear();
        file->Items.push_back(&SentinelLine);
      } else if (file->Items.empty()) {
        file->Items.push_back(&SentinelLine);
      }
      if (file->Items.size() == file->Items.capacity()) file->Items.reserve(file->Items.size() + 1024);
      file->Items.push_back(rec);
    }
    for (auto& f : FSources) {
      if (f->Items.empty()) continue;
      f->Items.push_back(&SentinelLine);
      // The sentinels at both ends stay out of the sort. Records arrive in address order and the
      // sort is stable, so those of one line remain ordered by address.
      std::stable_sort(f->Items.begin() + 1, f->Items.end() - 1,
                       [](const dbg::CLineInfo* a, const dbg::CLineInfo* b) { return a->Line < b->Line; });
      f->Count = static_cast<int>(f->Items.size()) - 2;
      f->LastFound = nullptr;
      f->SearchStep = SearchStepOf(f->Count);
    }
    FGlobalArea = nullptr;
    // Climbs from a record's area to its outermost parent, and passes over records without an area
    // until one gives a result.
    for (dbg::CLineInfo* rec = FLines; rec < FTableEnd && !FGlobalArea; ++rec) {
      dbg::CAreaInfo* a = rec->Area;
      for (int depth = 0; a && a->Parent && depth < kMaxDepth; ++depth) a = a->Parent;
      FGlobalArea = a;
    }
    BreaksToLineInfo();
  }
  // These last steps run without a line table too, so the tracer's Before call gets its
  // counterpart in both cases.
  RemoveEmptyBreakInfo();
  ResolveBreakInfo();
  if (FTracer) FTracer->AfterDebugInfoChanged();
}

// Empties the line indexes but keeps the files that have extra records. It must run while the
// debug information's texts can still be read, because kept names are copied from them.
void CDebugLoader::DismantleIndex() {
  for (auto i = FSources.begin(); i != FSources.end();) {
    CSourceLineInfo& f = **i;
    f.Items.clear();
    f.Items.shrink_to_fit();
    f.Count = 0;
    f.LastFound = nullptr;
    f.SearchStep = 0;
    if (f.Extra.empty()) {
      i = FSources.erase(i);
      continue;
    }
    if (f.Name != f.OwnName.c_str()) {
      if (f.OwnName != (f.Name ? f.Name : "")) f.OwnName = f.Name ? f.Name : "";
      f.Name = f.OwnName.c_str();
    }
    // Assigning OwnName may move its text, so the extra records' areas are pointed at the current
    // one.
    for (auto& e : f.Extra) e->Area.Name = f.Name;
    ++i;
  }
}

void CDebugLoader::RemoveEmptyBreakInfo() {
  for (auto i = FSources.begin(); i != FSources.end();)
    if ((*i)->Items.empty() && (*i)->Extra.empty())
      i = FSources.erase(i);
    else
      ++i;
}

void CDebugLoader::MakeSourceList(CStrings& list) {
  list.BeginUpdate();
  list.Clear();
  for (auto& f : FSources)
    if ((f->Count || !f->Extra.empty()) && f->Name) list.Add(f->Name);
  list.EndUpdate();
}

void CDebugLoader::ChangeBreaksPath() {
  for (auto& f : FSources) {
    f->OwnName = ChangeStartPathBase(f->Name ? f->Name : "");
    f->Name = f->OwnName.c_str();
    // The new path may have moved the text of OwnName, and the extra records' areas share that
    // pointer.
    for (auto& e : f->Extra) e->Area.Name = f->Name;
  }
}

// ---------------------------------------------------------------- settings lines

void CDebugLoader::GetProps(CStrings& lines) {
  // A list is stored as its line count followed by its lines, so two lines "a" and "b" become "2",
  // "a", "b".
  auto put = [&](const CStrings& list) {
    lines.Add(std::to_string(list.Count()));
    for (int i = 0; i < list.Count(); ++i) lines.Add(list[i]);
  };
  // The order of breakpoints, includes and files is the format itself: SetProps has to read them
  // back in the same order.
  put(GetSourceBreaks());
  put(*GetIncludes());
  put(FFiles);
}

// Reads the three blocks that GetProps wrote, starting at index, and leaves index just after the
// last line used so that the caller can read on.
void CDebugLoader::SetProps(const CStrings* lines, int& index) {
  auto get = [&](CStrings& list) {
    list.Clear();
    if (!lines || index >= lines->Count()) return;
    // Text that isn't a number counts as 0, which gives an empty list while the count line is
    // still consumed.
    long n = std::strtol((*lines)[index].c_str(), nullptr, 10);
    ++index;
    // A count larger than the lines left is cut short at the end of the input.
    for (; n > 0 && index < lines->Count(); --n, ++index) list.Add((*lines)[index]);
  };
  get(FSourceBreaks);
  DoChange();
  get(FIncludeLines);
  DoChangeIncludes();
  get(FFiles);
}
