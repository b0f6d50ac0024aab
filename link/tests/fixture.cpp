/*
 * Turns a plain description of a module into an object file, runs the linker's exported entry over
 * such files and reads the linked file back as bytes. Write builds arrays of records that point
 * into one another and into the description's own strings and data, so the description and the
 * arrays must stay in place until the file is saved. RunLink gathers messages through a file-wide
 * pointer that is set for the length of one call, so two calls must not overlap. MemoryBytes loads
 * a result into a container of its own and flattens the sections of one memory.
 */
#include "link/tests/fixture.h"

#include <dlfcn.h>

#include <deque>
#include <memory>

#include "objfile/esi.h"

namespace linkfx {

bool Write(const Module& m, const std::string& path) {
  IESIFile* file = esi::CreateFileObject(true);
  if (!file) return false;
  file->Init(0);
  esi::CFormatInfo format{m.version};
  file->GetSection(esi::kFormatInfo)->Add(&format, 1);

  // Both arrays get their full size before an address is taken, because values point at nodes and
  // nodes point back at values; growing either one later would leave those pointers dangling.
  std::vector<esi::CValueInfo> values(m.values.size());
  std::vector<esi::CExpressionInfo> nodes(m.nodes.size());
  for (std::size_t i = 0; i < m.values.size(); ++i) {
    const Value& v = m.values[i];
    esi::CValueInfo& r = values[i];
    r.Name = v.name.empty() ? nullptr : v.name.c_str();
    r.Flags = v.flags;
    // With "=" the resource name is the very pointer stored in Name, not a second text, and
    // ResourceRef stays 0. A different name sets it to 1, which makes the value a reference to a
    // resource defined elsewhere.
    r.ResourceName = v.resource.empty() ? nullptr : v.resource == "=" ? r.Name : v.resource.c_str();
    r.ResourceRef = v.resource.empty() || v.resource == "=" ? 0 : 1;
    r.Type = v.type;
    r.First = v.first;
    r.Count = v.count;
    r.Width = 8;
    r.Expression = v.expression >= 0 ? &nodes[static_cast<std::size_t>(v.expression)] : nullptr;
    r.Index = v.index >= 0 ? &values[static_cast<std::size_t>(v.index)] : nullptr;
  }
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const Node& n = m.nodes[i];
    esi::CExpressionInfo& r = nodes[i];
    r.Node = n.word;
    r.Value = n.value;
    r.Left = n.left >= 0 ? &nodes[static_cast<std::size_t>(n.left)] : nullptr;
    r.Right = n.right >= 0 ? &nodes[static_cast<std::size_t>(n.right)] : nullptr;
    r.Leaf = n.leaf >= 0 ? &values[static_cast<std::size_t>(n.leaf)] : nullptr;
  }
  if (!values.empty()) file->GetSection(esi::kValueInfo)->Add(values.data(), static_cast<int>(values.size()));
  if (!nodes.empty()) file->GetSection(esi::kExpressionInfo)->Add(nodes.data(), static_cast<int>(nodes.size()));

  std::vector<esi::CSegmentGroupInfo> groups(m.memories.size());
  // A deque doesn't move its elements when it grows at the end, so the references and data()
  // pointers taken below hold until the file is saved.
  std::deque<std::vector<esi::CSegmentInfo>> segments;
  std::deque<std::vector<esi::CSectionInfo>> sections;
  std::deque<std::vector<esi::CRelocationInfo>> relocations;
  std::deque<std::vector<esi::CLineInfo>> lines;
  for (std::size_t g = 0; g < m.memories.size(); ++g) {
    const Memory& mem = m.memories[g];
    auto& segs = segments.emplace_back(mem.segments.size());
    for (std::size_t s = 0; s < mem.segments.size(); ++s) {
      const Segment& seg = mem.segments[s];
      esi::CSegmentInfo& r = segs[s];
      r.Name = seg.name.c_str();
      r.Flags = seg.relocatable ? 1 : 0;
      auto& secs = sections.emplace_back(seg.sections.size());
      for (std::size_t k = 0; k < seg.sections.size(); ++k) {
        const Section& sec = seg.sections[k];
        // Bytes per address unit, rounded up: 8 bits take 1 byte, 12 bits take 2, 32 bits take 4.
        const std::uint32_t unit = (mem.bits + 7) / 8;
        secs[k].Start = sec.start;
        // An explicit size wins over the length of the data, so a test can claim more units than
        // it supplies. Without one, 40 bytes in a 32-bit memory give 10 units.
        secs[k].Size = sec.size ? sec.size : static_cast<std::uint32_t>(sec.data.size() / unit);
        if (!sec.data.empty()) {
          secs[k].Data = const_cast<std::uint8_t*>(sec.data.data());
          file->GetSection(esi::kData)->Add(sec.data.data(), static_cast<int>(sec.data.size()));
        }
        auto& rel = relocations.emplace_back();
        for (const Relocation& x : sec.relocations) {
          esi::CRelocationInfo ri{};
          ri.Kind = x.kind;
          ri.Offset = x.offset;
          ri.Width = x.width;
          ri.BitPosition = x.position;
          ri.Shift = x.shift;
          ri.Minimum = x.minimum;
          ri.Maximum = x.maximum;
          ri.Value = &values[static_cast<std::size_t>(x.value)];
          rel.push_back(ri);
        }
        // Count and pointer are taken after the loop, since push_back may move the array while it
        // grows. Relocations, sections and lines are not added to the file by themselves; the
        // container can reach them just through the records that own them.
        secs[k].RelocationCount = static_cast<std::uint32_t>(rel.size());
        secs[k].Relocations = rel.empty() ? nullptr : rel.data();
      }
      r.SectionCount = static_cast<std::uint32_t>(secs.size());
      r.Sections = secs.empty() ? nullptr : secs.data();
      auto& ln = lines.emplace_back();
      for (std::uint32_t a : seg.lines) {
        esi::CLineInfo l{};
        l.Address = a;
        // Line numbers follow the order of the addresses given, starting at 1.
        l.Line = static_cast<std::uint32_t>(ln.size() + 1);
        ln.push_back(l);
      }
      r.LineCount = static_cast<std::uint32_t>(ln.size());
      r.Lines = ln.empty() ? nullptr : ln.data();
      if (seg.valueFirst >= 0) {
        r.ValueCount = static_cast<std::uint32_t>(seg.valueCount);
        // A segment's values are a run inside the shared array, not copies, so a relocation or
        // expression naming the same index means the same record. The run must lie within the
        // array.
        r.Values = &values[static_cast<std::size_t>(seg.valueFirst)];
      }
    }
    esi::CSegmentGroupInfo& gr = groups[g];
    gr.Name = mem.name.c_str();
    gr.ResourceName = mem.resource.c_str();
    gr.UnitBits = mem.bits;
    gr.FirstAddress = mem.first;
    gr.LastAddress = mem.last;
    gr.SegmentCount = static_cast<std::uint32_t>(segs.size());
    gr.Segments = segs.empty() ? nullptr : segs.data();
    if (!segs.empty()) file->GetSection(esi::kSegmentInfo)->Add(segs.data(), static_cast<int>(segs.size()));
  }
  if (!groups.empty()) file->GetSection(esi::kSegmentGroupInfo)->Add(groups.data(), static_cast<int>(groups.size()));

  std::vector<esi::CValueInfo*> scope;
  // The scope lists pointers to the module's values, so resolving an external there concerns the
  // record that expressions and relocations use.
  for (int i : m.scope) scope.push_back(&values[static_cast<std::size_t>(i)]);
  esi::CAreaInfo area{};
  area.ValueCount = static_cast<std::uint32_t>(scope.size());
  area.Values = scope.empty() ? nullptr : scope.data();
  area.Name = m.source.c_str();
  file->GetSection(esi::kAreaInfo)->Add(&area, 1);
  esi::CDependenceInfo dep{};
  dep.Name = m.source.c_str();
  file->GetSection(esi::kDependenceInfo)->Add(&dep, 1);

  std::vector<esi::CPointerInfo> pointers;
  for (const auto& [name, size] : m.pointers) pointers.push_back({0, size, name.c_str()});
  if (!pointers.empty()) file->GetSection(esi::kPointerInfo)->Add(pointers.data(), static_cast<int>(pointers.size()));

  // Saving has to happen while the local arrays still exist, and its result is kept because the
  // file may not be touched after Release.
  const bool ok = file->SaveToFile(path.c_str(), false, false);
  file->Release();
  return ok;
}

namespace {

// The message callback has no argument for caller data, so the current result is reached through
// this pointer. It is null outside RunLink, and Collect relies on it being set.
LinkResult* g_result = nullptr;

// The text is copied into a string, so the linker need not keep it after the callback returns; the
// two position numbers are dropped.
void Collect(int kind, int, int, const char* text) { (kind == 1 ? g_result->errors : g_result->other).push_back(text); }

}  // namespace

LinkResult RunLink(const std::vector<std::string>& args, const std::string& name, const char* language,
                   const std::string& folder) {
  // Loaded by the first call and kept for the rest of the process, so successive links run in the
  // same library instance and would show state left over from an earlier link.
  static void* library = dlopen(TARLIN_DIST_DIR "/Linkcore.so", RTLD_NOW | RTLD_LOCAL);
  LinkResult result;
  if (!library) {
    result.errors.push_back(std::string("cannot load Linkcore.so: ") + dlerror());
    return result;
  }
  auto link = reinterpret_cast<LinkProc>(dlsym(library, TARLIN_LINK_EXPORT));
  // The entry takes writable char pointers, so it gets copies. The vector of copies is complete
  // before the pointers into it are collected.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  g_result = &result;
  const std::string dir = folder.empty() ? std::string(TARLIN_DIST_DIR "/") : folder;
  result.ok = link(static_cast<int>(argv.size()), argv.data(), name.c_str(), dir.c_str(), language, &Collect);
  g_result = nullptr;
  return result;
}

// Addresses count bytes, not units: a section starting at unit 0x5000 of a 32-bit memory begins at
// 0x14000. The name is compared with its letter case, and a file that can't be loaded gives an
// empty list. Data is read for the full size of a section, so this suits linked files, which hold
// no reservations.
std::vector<std::pair<std::uint32_t, std::uint8_t>> MemoryBytes(const std::string& path, const std::string& memory) {
  std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
  IESIFile* file = esi::CreateFileObject(true);
  if (!file->LoadFromFile(path.c_str())) {
    file->Release();
    return out;
  }
  IESISection* s = file->GetSection(esi::kSegmentGroupInfo);
  const auto* groups = static_cast<const esi::CSegmentGroupInfo*>(s->GetData());
  for (int g = 0; g < s->GetCount(); ++g) {
    if (memory != groups[g].Name) continue;
    const std::uint32_t unit = (groups[g].UnitBits + 7) / 8;
    for (std::uint32_t i = 0; i < groups[g].SegmentCount; ++i)
      for (std::uint32_t k = 0; k < groups[g].Segments[i].SectionCount; ++k) {
        const esi::CSectionInfo& sec = groups[g].Segments[i].Sections[k];
        for (std::uint32_t b = 0; b < sec.Size * unit; ++b) out.emplace_back(sec.Start * unit + b, sec.Data[b]);
      }
  }
  file->Release();
  return out;
}

}  // namespace linkfx
