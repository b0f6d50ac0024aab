/*
 * Builds an ESI file in memory from the records a derived converter supplies and has the
 * object-file library write it. The constructor and AddMemory register member records early; the
 * New and Add methods then gather areas, values, blocks, lines and dependencies in growing
 * containers. Save runs last and turns those containers into the counts and pointers that the
 * registered records carry. Failures travel as CConvertError up to RunConversion, which prints the
 * text and returns 1.
 */
#include "convert/esiwriter.h"

#include <algorithm>
#include <iostream>
#include <new>

#include "core/dllsupport.h"
#include "platform/runfiles.h"

using core::GetModulePath;
using core::TLdll;

namespace conv {

CEsiLibrary::CEsiLibrary() : Library(std::make_unique<TLdll>(esi::kLibraryName, GetModulePath().c_str())) {
  if (!Library->IsLoaded()) throw CConvertError(std::string(esi::kLibraryName) + " not found");
  Entry = reinterpret_cast<GetESIFileInterfaceProc>(Library->GetProc(esi::kGetESIFileInterfaceName));
  if (!Entry) throw CConvertError(std::string("Invalid ") + esi::kLibraryName);
}

// Defined here because the header only forward declares TLdll, and unique_ptr needs the complete
// type to delete it.
CEsiLibrary::~CEsiLibrary() = default;

// The caller owns the result; a CEsiWriter releases it in its destructor. objconv declares the
// library before the converter, so the file is released while the library object still exists.
IESIFile* CEsiLibrary::NewFile() const {
  IESIFile* file = nullptr;
  Entry(&file);
  if (!file) throw CConvertError("out of memory");
  return file;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  // The core's reader refuses a FIFO or device without waiting for a writer.
  std::string data;
  if (!ReadRegularFile(path, data)) return false;
  out.assign(data.begin(), data.end());
  return true;
}

void CEsiWriter::CheckOutput(const std::string& inputPath, const std::string& outputPath) {
  if (IsSameFile(inputPath, outputPath))
    Fail("[Error]: the output " + outputPath + " would replace the input " + inputPath);
}

int RunConversion(const std::function<void()>& convert) {
  try {
    convert();
  } catch (const CConvertError& e) {
    std::cout << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cout << "out of memory\n";
    return 1;
  }
  return 0;
}

std::string NotFoundText(const std::string& path) { return "[Error]: " + path + " file not found"; }

CEsiWriter::CEsiWriter(IESIFile* file, std::ostream& out) : File(file), Out(out) {
  File->Init(0);
  File->GetSection(esi::kFormatInfo)->Add(&Format, 1);
}

// The destructor body runs before the members are destroyed, so the registered records still exist
// while the file is released.
CEsiWriter::~CEsiWriter() { File->Release(); }

void CEsiWriter::Fail(const std::string& message) { throw CConvertError(message); }

// Set nodes do not move, so the pointer stays valid for the writer's life, and equal texts give
// the same pointer. The type pools depend on that to compare names by address.
const char* CEsiWriter::Intern(const std::string& text) { return Texts.insert(text).first->c_str(); }

esi::CTypeInfo* CEsiWriter::InternType(const esi::CTypeInfo& t) {
  // Texts are pooled, so equal records hold equal pointers: the fields are the bytes.
  auto& slot = TypePool[CTypeKey(t.Flags, t.Name, t.Size, t.Kind, t.Complex)];
  if (!slot) slot = std::make_unique<esi::CTypeInfo>(t);
  return slot.get();
}

// Referenced records enter the key by address: two field lists with equal contents but separate
// storage remain two complex types.
esi::CComplexTypeInfo* CEsiWriter::InternComplex(const esi::CComplexTypeInfo& c) {
  // clang-format off
  std::vector<std::uintptr_t> key{reinterpret_cast<std::uintptr_t>(c.Attributes), c.Word4, c.Count, c.Word12,
                                  c.Word16, c.Word20, reinterpret_cast<std::uintptr_t>(c.Enum),
      // clang-format on
      reinterpret_cast<std::uintptr_t>(c.Fields), reinterpret_cast<std::uintptr_t>(c.PointerMemory),
      reinterpret_cast<std::uintptr_t>(c.Element), reinterpret_cast<std::uintptr_t>(c.GenericPointer)};
  auto& slot = ComplexPool[std::move(key)];
  if (!slot) slot = std::make_unique<esi::CComplexTypeInfo>(c);
  return slot.get();
}

// The name is kept as a bare pointer, so it must outlive the writer. The kind is interned and
// names both the group and its segment.
void CEsiWriter::AddMemory(CMemory& m, const char* kind, const char* name, std::uint32_t unitBits, bool code) {
  const char* k = Intern(kind);
  m.Group.Name = k;
  m.Group.ResourceName = name;
  m.Group.UnitBits = unitBits;
  m.Group.LastAddress = code ? 0xFFFF : 0;
  m.Group.SegmentCount = 1;
  m.Group.Segments = &m.Segment;
  m.Segment.Name = k;
  File->GetSection(esi::kSegmentGroupInfo)->Add(&m.Group, 1);
  if (code) CodeMemory = &m;
}

CEsiWriter::CArea* CEsiWriter::NewArea(const char* name, CArea* parent) {
  CArea& a = Areas.emplace_back();
  a.Info.Name = name;
  a.Info.Parent = parent ? &parent->Info : nullptr;
  a.Up = parent;
  return &a;
}

esi::CValueInfo* CEsiWriter::NewValue(CArea* area) {
  esi::CValueInfo* v = &Values.emplace_back();
  area->Values.push_back(v);
  return v;
}

// The length counts units of the code memory, so bytes must hold length times CodeBytesPerUnit.
// For a repeated start, try_emplace keeps the first block's index; an index is stored because
// Blocks may move when it grows.
void CEsiWriter::AddCodeBlock(std::uint32_t start, std::uint32_t length, std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t>& kept = BlockBytes.emplace_back(std::move(bytes));
  esi::CSectionInfo s{};
  s.Start = start;
  s.Size = length;
  s.Data = kept.data();
  FirstBlock.try_emplace(start, Blocks.size());
  Blocks.push_back(s);
}

// The pointer is valid until the next AddCodeBlock, which may reallocate Blocks.
const esi::CSectionInfo* CEsiWriter::FirstBlockAt(std::uint32_t start) const {
  auto it = FirstBlock.find(start);
  return it == FirstBlock.end() ? nullptr : &Blocks[it->second];
}

void CEsiWriter::AddLine(const esi::CLineInfo& line) {
  // The first translator only keeps the last record of each address: the records are
  // collected as they come and sorted once when the file is saved.
  if (Translator != 1) {
    NewLines.push_back({line.Address, line.Line, line.Area});
    return;
  }
  const auto key = std::make_pair(line.Line, static_cast<const esi::CAreaInfo*>(line.Area));
  if (LineKeys.count(key)) return;
  auto [it, added] = Lines.try_emplace(line.Address, line);
  if (!added) {
    auto old = LineKeys.find(std::make_pair(it->second.Line, static_cast<const esi::CAreaInfo*>(it->second.Area)));
    if (old != LineKeys.end() && --old->second == 0) LineKeys.erase(old);
    it->second = line;
  }
  ++LineKeys[key];
}

void CEsiWriter::AddDependencyList(const std::vector<const char*>& names) {
  if (names.empty()) return;
  // Sized at once so that &list[1] stays valid. With three names, element 0 is the head with Count
  // 2 and its Children point at elements 1 and 2.
  std::vector<esi::CDependenceInfo>& list = Dependencies.emplace_back(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) list[i].Name = names[i];
  list[0].Count = static_cast<std::uint32_t>(names.size() - 1);
  list[0].Children = names.size() > 1 ? &list[1] : nullptr;
}

// Call it once, after all reading: it takes pointers into vectors that further additions could
// move, and it adds the block data and the root record to the file.
void CEsiWriter::Save(const std::string& outputPath) {
  for (CArea& a : Areas) {
    a.Info.ValueCount = static_cast<std::uint32_t>(a.Values.size());
    a.Info.Values = a.Values.empty() ? nullptr : a.Values.data();
  }
  if (CodeMemory) {
    esi::CSegmentInfo& seg = CodeMemory->Segment;
    seg.SectionCount = static_cast<std::uint32_t>(Blocks.size());
    seg.Sections = Blocks.empty() ? nullptr : Blocks.data();
    for (const esi::CSectionInfo& b : Blocks)
      if (b.Size) File->GetSection(esi::kData)->Add(b.Data, static_cast<int>(b.Size * CodeBytesPerUnit));
    // Sorted by address, the last record given for an address is the last of its run.
    std::stable_sort(NewLines.begin(), NewLines.end(),
                     [](const CNewLine& a, const CNewLine& b) { return a.Address < b.Address; });
    // A record is kept when its successor has another address: for addresses 4, 4, 6 the second
    // and third survive. Counting them first lets the array be reserved in one step.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < NewLines.size(); ++i)
      kept += i + 1 == NewLines.size() || NewLines[i + 1].Address != NewLines[i].Address;
    LineArray.clear();
    LineArray.reserve(kept + Lines.size());
    for (std::size_t i = 0; i < NewLines.size(); ++i)
      if (i + 1 == NewLines.size() || NewLines[i + 1].Address != NewLines[i].Address) {
        esi::CLineInfo& l = LineArray.emplace_back();
        l.Address = NewLines[i].Address;
        l.Line = NewLines[i].Line;
        l.Area = NewLines[i].Area;
      }
    // AddLine fills either NewLines or Lines depending on Translator, so with a fixed translator
    // one of the two loops adds nothing. The map already yields address order.
    for (const auto& [address, line] : Lines) LineArray.push_back(line);
    seg.LineCount = static_cast<std::uint32_t>(LineArray.size());
    seg.Lines = LineArray.empty() ? nullptr : LineArray.data();
  }
  // The heads are copied to lie side by side under the root; their Children still point into the
  // original lists.
  RootChildren.clear();
  for (const auto& list : Dependencies) RootChildren.push_back(list[0]);
  Root.Name = Intern(outputPath);
  Root.Count = static_cast<std::uint32_t>(RootChildren.size());
  Root.Children = RootChildren.empty() ? nullptr : RootChildren.data();
  File->GetSection(esi::kDependenceInfo)->Add(&Root, 1);
  if (!File->SaveToFile(outputPath.c_str(), true, false)) Fail("error saving esi file");
}

}  // namespace conv
