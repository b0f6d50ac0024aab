/*
 * Walks an object module image record by record and fills the model held by the base class.
 * ReadImage cuts out each record, checks its bounds and passes it to a reader by type. The readers
 * share the open area, the current source name and a stack of type maps, which ReadScope pushes
 * and pops together with the areas. Order in the image matters, because a type index is resolved
 * at the moment an item is read. Source names are resolved against a table filled from the module
 * list or from compiler command lines, and damaged input ends the conversion with an exception.
 */
#include "convert/omfconverter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace conv {

namespace {

// These names link records to each other: values and pointer types refer to a memory by the same
// text the constructor registers. They are static arrays because the records keep the bare
// pointers.
const char kCodeMemory[] = "%DefaultCodeMemory";
const char kXDataMemory[] = "eXternal Data Memory";
const char kDataMemory[] = "%DefaultDataMemory";
const char kIDataMemory[] = "Internal Data Memory";
const char kStackMemory[] = "%DefaultStackMemory";
// Flag bit that ReadDebugItems adds to values wider than a byte that are read as one number;
// several type records carry it from the start.
constexpr std::uint32_t kWide = 0x80000000;

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Low byte first: 0x34 0x12 gives 0x1234. The caller must have checked that two bytes are there.
std::uint32_t Word(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }

std::string Text(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

const char* NameOf(const esi::CTypeInfo* t) { return t->Name ? t->Name : ""; }

// Kinds whose values wider than a byte are read as one number.
bool NumericKind(std::uint32_t kind) {
  switch (kind) {
    // clang-format off
    case 1: case 2: case 3: case 6: case 7: case 13: case 15: return true;
    // clang-format on
    default: return false;
  }
}

std::string Hex(std::size_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

}  // namespace

// Outer blanks go first so that the quotes are at the ends, then blanks inside the quotes, and
// backslashes become slashes: a quoted C:\src\a.c gives C:/src/a.c. Each quote is dropped on its
// own, so a single one goes too.
std::string NormalizePath(const std::string& path) {
  auto trim = [](std::string s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
  };
  std::string s = trim(path);
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  s = trim(s);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Stores the path under two lower-case keys: src/Main.C is found as file "main.c" and as module
// "main". The dot is searched in the file name, so dots in folders do not count. A later path with
// the same key replaces the earlier one.
void CSourceTable::Register(const std::string& path) {
  const std::string p = NormalizePath(path);
  const char* pooled = Pool(p);
  const std::size_t slash = p.rfind('/');
  const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  ByFile[Lower(file)] = pooled;
  ByModule[Lower(dot == std::string::npos ? file : file.substr(0, dot))] = pooled;
}

// An unregistered name is pooled and returned as given, so the caller gets a lasting pointer in
// both cases.
const char* CSourceTable::FindModule(const std::string& name) {
  auto it = ByModule.find(Lower(name));
  return it != ByModule.end() ? it->second : Pool(name);
}

const char* CSourceTable::FindFile(const std::string& name) {
  auto it = ByFile.find(Lower(name));
  return it != ByFile.end() ? it->second : Pool(name);
}

COmfConverter::COmfConverter(IESIFile* file, std::ostream& out) : CEsiWriter(file, out) {
  AddMemory(Code, "CODE", kCodeMemory, 8, true);
  AddMemory(XData, "DATA", kXDataMemory, 8, false);
  AddMemory(Data, "DATA", kDataMemory, 8, false);
  AddMemory(IData, "DATA", kIDataMemory, 8, false);

  const struct {
    int Index;
    const char* Name;
    std::uint32_t Bits, Kind, Flags;
  } predefined[] = {{0, "unknown", 8, 2, 0},   {1, "sbit", 1, 2, 0},
                    {2, "char", 8, 6, 0},      {3, "unsigned char", 8, 7, 0},
                    {4, "int", 16, 1, kWide},  {5, "unsigned", 16, 2, kWide},
                    {6, "long", 32, 1, kWide}, {7, "unsigned long", 32, 2, kWide},
                    {11, "void", 8, 6, kWide}, {12, "float", 32, 3, kWide}};
  // The indices are the fixed type numbers used in the records. The gap from 8 to 10 stays unset,
  // and TypeForIndex does not hand out those entries.
  for (const auto& p : predefined) Predefined[p.Index] = {p.Flags, p.Name, p.Bits, p.Kind, nullptr};

  // The pointer case of ReadTypeDefinitions searches this table by name without an end test, so
  // each memory it can ask for must stay listed. The count 5 recurs in the loop, the registration
  // and GenericPointer.
  const struct {
    const char* Name;
    const char* Short;
    std::uint32_t W8, W12, W16;
  } memories[] = {{kCodeMemory, "code", 255, 8, 16},
                  {kXDataMemory, "xdata", 1, 8, 16},
                  {kIDataMemory, "idata", 0, 8, 8},
                  {kDataMemory, "data", 0, 8, 16},
                  {kStackMemory, "stack", 0, 8, 16}};
  for (int i = 0; i < 5; ++i)
    PointerMemories[i] = {memories[i].Name, memories[i].Short, memories[i].W8, memories[i].W12, memories[i].W16};
  File->GetSection(esi::kPointerMemoryInfo)->Add(PointerMemories, 5);
  GenericPointer = {{24, 255, 16, 0xFFFF, 0}, 5, PointerMemories};
}

void COmfConverter::Damaged(const CRecord& r, const char* what) const {
  Fail("[Error]: " + Input + ": record " + Hex(r.Type) + " at offset " + Hex(r.Offset) + ": " + what);
}

// Translator must be set before this call. The module list is read ahead of the image so that the
// names met in its records can already be resolved to paths.
void COmfConverter::Convert(const std::string& inputPath, const std::string& outputPath) {
  CheckOutput(inputPath, outputPath);
  if (Translator == 1) ReadModuleList();
  std::vector<std::uint8_t> image;
  if (!ReadWholeFile(inputPath, image)) Fail(NotFoundText(inputPath));
  ConvertImage(image.data(), image.size(), inputPath, outputPath);
}

void COmfConverter::ConvertImage(const std::uint8_t* data, std::size_t size, const std::string& name,
                                 const std::string& outputPath) {
  ReadImage(data, size, name);
  // ReadImage lets an empty image pass, since its check for the end record applies to non-empty
  // ones; it is refused here before anything is saved.
  if (size == 0) Fail("[Error]: invalid ABS file");
  Save(outputPath);
}

void COmfConverter::ReadImage(const std::uint8_t* data, std::size_t size, const std::string& name) {
  Input = name;
  // The second translator's blocks count 16-bit words.
  CodeBytesPerUnit = Translator == 1 ? 2 : 1;
  Root = NewArea(Intern(""), nullptr);
  Current = Root;
  SourceName = Intern("");
  // The outermost area holds the public symbols: it is stored even when no line or
  // value points to it.
  File->GetSection(esi::kAreaInfo)->Add(&Root->Info, 1);
  std::size_t pos = 0;
  bool ended = false;
  while (pos < size) {
    // Type and offset are set before the checks so that Damaged can report them.
    CRecord r{data[pos], nullptr, 0, pos, data + pos, 0};
    if (size - pos < 3) Damaged(r, "the file ends inside the record header");
    // The length counts the data plus one closing byte, which Size leaves out. A length of 5 gives
    // 4 data bytes and a RawSize of 8. Refusing 0 keeps length - 1 from wrapping, and the checks
    // subtract from the bytes left so that they cannot overflow.
    const std::size_t length = Word(data + pos + 1);
    if (length == 0) Damaged(r, "the record has a length of 0");
    if (size - pos - 3 < length) Damaged(r, "the file ends inside the record");
    r.Data = data + pos + 3;
    r.Size = length - 1;
    r.RawSize = length + 3;
    if (Dump) DumpRecord(r);
    switch (r.Type) {
      // With the name cleared, areas opened later have none until a module block or a source path
      // sets it.
      case 0x02: SourceName = nullptr; break;
      case 0x04:
        SourceName = nullptr;
        ended = true;
        break;
      case 0x06: ReadContent(r); break;
      case 0x10: ReadScope(r); break;
      case 0x12:
      case 0x22: ReadDebugItems(r); break;
      case 0x20: ReadTypeDefinitions(r); break;
      case 0x24: ReadSourcePath(r); break;
      case 0x70: ReadDependencies(r); break;
      default: break;
    }
    pos += r.RawSize;
  }
  // A file cut after a whole record still reads record by record: only its module end
  // record shows that nothing is missing.
  if (size > 0 && !ended) Fail("[Error]: " + Input + ": the file ends without its module end record");
}

void COmfConverter::ReadContent(const CRecord& r) {
  if (r.Size < 3) Damaged(r, "the content record is too short");
  std::uint32_t start = Word(r.Data + 1);
  const std::uint8_t* p = r.Data + 3;
  const std::size_t n = r.Size - 3;
  if (Translator == 0) {
    if (n) AddCodeBlock(start, static_cast<std::uint32_t>(n), std::vector<std::uint8_t>(p, p + n));
    return;
  }
  // From here on addresses and lengths count 16-bit words; an odd last byte is dropped.
  start /= 2;
  std::uint32_t words = static_cast<std::uint32_t>(n / 2);
  static const std::uint8_t kSkipped[4] = {0x12, 0x07, 0x00, 0x03};
  // The test for two words comes first because memcmp reads four bytes. After the prefix is
  // removed, the rest is placed behind the first block with the same start: a block at 0x100 of 8
  // words moves it to 0x108. Without such a block the start is unchanged.
  if (words >= 2 && std::memcmp(p, kSkipped, 4) == 0) {
    p += 4;
    words -= 2;
    if (const esi::CSectionInfo* b = FirstBlockAt(start)) start = b->Start + b->Size;
  }
  if (words) AddCodeBlock(start, words, std::vector<std::uint8_t>(p, p + 2 * std::size_t(words)));
}

void COmfConverter::ReadScope(const CRecord& r) {
  if (r.Size < 2 || r.Size - 2 < r.Data[1]) Damaged(r, "the block name lies outside its record");
  const std::uint8_t block = r.Data[0];
  // Types 3 to 5 close a scope and the others open one. A surplus close at the outermost area is
  // ignored, which keeps Current from becoming null.
  if (block >= 3 && block <= 5) {
    if (Current->Up) {
      Current = Current->Up;
      if (!TypeMaps.empty()) TypeMaps.pop_back();
    }
    return;
  }
  // A module block also renames the enclosing area, so this must happen before NewArea makes the
  // inner one Current. Inner blocks take the source name, not their own name.
  if (block == 0) {
    SourceName = Sources.FindModule(Text(r.Data + 2, r.Data[1]));
    Current->Info.Name = SourceName;
  }
  Current = NewArea(SourceName, Current);
  // Each scope starts with an empty map, and TypeForIndex looks only in the innermost one, so
  // types of the outer scope are not visible here.
  TypeMaps.emplace_back();
}

void COmfConverter::ReadDebugItems(const CRecord& r) {
  if (r.Size < 1) return;
  const std::uint8_t def = r.Data[0];
  if (def == 3) {
    // Line items take 5 bytes after the leading one; the division drops an incomplete item at the
    // end.
    for (std::size_t i = 0, n = (r.Size - 1) / 5; i < n; ++i) {
      const std::uint8_t* item = r.Data + 1 + 5 * i;
      esi::CLineInfo line{};
      line.Address = Word(item + 1);
      if (Translator == 1) line.Address /= 2;
      line.Line = Word(item + 3);
      line.Area = &Current->Info;
      AddLine(line);
    }
    return;
  }
  if (def > 1) return;
  for (std::size_t pos = 1; pos < r.Size;) {
    if (r.Size - pos < 6 || r.Size - pos - 6 < r.Data[pos + 5]) Damaged(r, "a debug item lies outside its record");
    const std::uint8_t* item = r.Data + pos;
    const std::uint8_t usage = item[1] & 7;
    const std::uint32_t offset = Word(item + 2);
    esi::CTypeInfo* type = r.Type == 0x22 ? TypeForIndex(item[4]) : nullptr;
    // Public items go into the outermost area's list, although their Area field below still names
    // the scope they were read in.
    esi::CValueInfo* v = NewValue(def == 1 ? Root : Current);
    // Bits are rounded up to bytes, so a 1-bit type takes 1. Items of record 0x12 have no type and
    // count as 2 bytes.
    const std::uint32_t size = type ? (type->Size + 7) / 8 : 2;
    static const char* const kMemories[5] = {kCodeMemory, kXDataMemory, kDataMemory, kIDataMemory, kIDataMemory};
    // Usages 5 to 7 are plain numbers without a memory, which also keeps the index into kMemories
    // within 0 to 4.
    const bool number = usage >= 5;
    v->Name = Intern(Text(item + 6, item[5]));
    v->Flags = number ? 0x20 : 0x10;
    v->ResourceName = number ? nullptr : kMemories[usage];
    v->Type = number ? 0 : 2;
    v->First = offset;
    v->Count = v->Bytes = v->ValueBytes = size;
    v->Width = 8;
    if (usage == 4 && r.Type == 0x22) {
      // Bit addresses below 0x80 map to bytes from 0x20 on: 0x2B gives byte 0x25, bit 3. Higher
      // ones keep the address as the byte and take the low three bits as the bit number.
      v->First = offset < 0x80 ? offset / 8 + 0x20 : offset;
      v->FirstBit = offset & 7;
      v->TotalBits = 1;
    }
    v->Area = &Current->Info;
    v->TypeInfo = type;
    if ((!type && size >= 2) || (type && NumericKind(type->Kind) && type->Size > 8)) {
      v->Flags |= kWide;
      // The type record is shared, so the flag shows on every value that uses this type, including
      // those read earlier.
      if (type) type->Flags |= kWide;
    }
    pos += 6 + item[5];
  }
}

void COmfConverter::ReadSourcePath(const CRecord& r) {
  if (r.Size < 4 || r.Size - 4 < r.Data[3]) Damaged(r, "the source path lies outside its record");
  // Renames the open area and sets the name for areas opened after it; areas already closed keep
  // theirs.
  SourceName = Sources.FindFile(Text(r.Data + 4, r.Data[3]));
  Current->Info.Name = SourceName;
}

void COmfConverter::ReadDependencies(const CRecord& r) {
  DependencyNames.clear();
  for (std::size_t pos = 0; pos < r.Size;) {
    const std::uint8_t* item = r.Data + pos;
    const std::size_t left = r.Size - pos;
    const std::uint8_t kind = item[0];
    if (kind <= 2) {
      if (left < 7 || left - 7 < item[6]) Damaged(r, "a dependency item lies outside its record");
      // Items of kinds 0 and 1 are stepped over; just kind 2 contributes a name.
      if (kind == 2) DependencyNames.push_back(Intern(NormalizePath(Text(item + 7, item[6]))));
      pos += 7 + item[6];
    } else if (kind == 255) {
      if (left < 2) Damaged(r, "a dependency item lies outside its record");
      std::size_t length = item[1], start = 2;
      // A length byte of 0 means that a 16-bit length follows, which moves the text from offset 2
      // to offset 4.
      if (length == 0) {
        if (left < 4) Damaged(r, "a dependency item lies outside its record");
        length = Word(item + 2);
        start = 4;
      }
      if (left - start < length) Damaged(r, "a dependency item lies outside its record");
      const std::string command = Text(item + start, length);
      const std::string head = Lower(command.substr(0, 3));
      if ((head == "c51" || head == "a51") && command.size() > 5) {
        const std::size_t end = command.find('"', 5);
        // The name starts at offset 5, behind the tool name and two more characters, and runs to
        // the next quote or to the end. C51 "main.c" gives main.c. Registering it lets later scope
        // and path records find the full path.
        const std::string name = NormalizePath(command.substr(5, end == std::string::npos ? end : end - 5));
        if (!name.empty()) {
          Sources.Register(name);
          DependencyNames.push_back(Intern(name));
        }
      }
      pos += start + length;
    } else {
      // An item this reader does not know: its length is unknown, so the names read so
      // far may be incomplete and are not used.
      DependencyNames.clear();
      return;
    }
  }
  if (!DependencyNames.empty()) AddDependencyList(DependencyNames);
}

void COmfConverter::ReadModuleList() {
  std::ifstream list("modules.tmp");
  std::string line;
  auto strip = [](std::string& s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
  };
  while (std::getline(list, line)) {
    strip(line);
    if (line.empty()) continue;
    const std::string module = NormalizePath(line);
    Sources.Register(module);
    std::vector<const char*> names{Intern(module)};
    const std::size_t slash = module.rfind('/'), dot = module.rfind('.');
    // The extension is cut only if the dot lies behind the last slash: src/main.c gives
    // src/main.dep, while src.v2/main gives src.v2/main.dep.
    const std::string dep =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? module.substr(0, dot) : module) +
        ".dep";
    std::ifstream deps(dep);
    std::string d;
    while (std::getline(deps, d)) {
      strip(d);
      names.push_back(Intern(d));
    }
    AddDependencyList(names);
  }
}

// Does not return null: an index that is unassigned or not yet defined in the innermost scope
// gives the "unknown" type, so callers can use the result without a test.
esi::CTypeInfo* COmfConverter::TypeForIndex(std::uint8_t index) {
  if (index <= 7 || index == 11 || index == 12) return &Predefined[index];
  if (index < 32 || TypeMaps.empty()) return &Predefined[0];
  auto it = TypeMaps.back().find(index);
  return it != TypeMaps.back().end() ? it->second : &Predefined[0];
}

// The name must be interned or a literal, because InternType compares names by address.
esi::CTypeInfo* COmfConverter::MakeType(std::uint32_t flags, const char* name, std::uint32_t bits, std::uint32_t kind,
                                        esi::CComplexTypeInfo* complex) {
  return InternType({flags, name, bits, kind, complex});
}

void COmfConverter::ReadTypeDefinitions(const CRecord& r) {
  StructNames.clear();
  // Items are numbered from 32 in each record, so the third is 34. An item can refer to those
  // before it, since each is stored after it has been built.
  std::uint32_t index = 32;
  const std::uint8_t* d = r.Data;
  for (std::size_t pos = 0; pos < r.Size;) {
    const std::size_t left = r.Size - pos;
    const std::uint8_t* item = d + pos;
    auto need = [&](std::size_t n) {
      if (left < n) Damaged(r, "a type item lies outside its record");
    };
    esi::CTypeInfo* t = nullptr;
    std::size_t length = 0;
    const char* label = "";
    switch (item[0]) {
      case 0x20: {
        label = "fields set";
        need(3);
        const std::uint32_t n = Word(item + 1);
        std::vector<esi::CFieldInfo>& fields = FieldLists.emplace_back();
        std::size_t q = 3;
        for (std::uint32_t i = 0; i < n; ++i) {
          need(q + 4);
          // The name length can be read only once the 4-byte field header is known to be present,
          // hence two checks.
          need(q + 4 + item[q + 3]);
          esi::CTypeInfo* ft = TypeForIndex(item[q + 2]);
          esi::CFieldInfo f{Intern(Text(item + q + 4, item[q + 3])), Word(item + q) * 8, ft->Size, ft};
          // For bit fields, Count holds the start bit: byte offset 2 and start bit 3 give 16 + 3 +
          // 8 = 27. Plain int types share kind 1 but have no Complex record and are left alone.
          if ((ft->Kind == 1 || ft->Kind == 5) && ft->Complex) f.BitOffset += ft->Complex->Count + 8;
          fields.push_back(f);
          q += 4 + item[q + 3];
        }
        // Registered after the loop because push_back may move the fields while the list grows.
        if (n) File->GetSection(esi::kFieldInfo)->Add(fields.data(), static_cast<int>(n));
        esi::CComplexTypeInfo c{};
        c.Count = n;
        c.Fields = n ? fields.data() : nullptr;
        t = MakeType(0, Intern(""), 0, 10, InternComplex(c));
        length = q;
        break;
      }
      case 0x22: {
        label = "array";
        need(2);
        const std::size_t dims = item[1];
        length = 2 * dims + 3;
        need(length);
        t = TypeForIndex(item[2 * dims + 2]);
        // Works from the last dimension to the first, each step wrapping the type before it. For
        // int with dimensions 2 and 3 it makes int[3] of 48 bits, then int[3][2] of 96. With no
        // dimensions the element type itself is the result.
        for (std::size_t k = dims; k-- > 0;) {
          const std::uint32_t dim = Word(item + 2 + 2 * k);
          esi::CComplexTypeInfo c{};
          c.Count = dim;
          c.Element = t;
          t = MakeType(0, Intern(std::string(NameOf(t)) + "[" + std::to_string(dim) + "]"), dim * t->Size, 14,
                       InternComplex(c));
        }
        break;
      }
      case 0x23: {
        label = "function";
        length = 3;
        need(length);
        std::string name = std::string(NameOf(TypeForIndex(item[1]))) + " (*) (";
        if (item[2]) {
          const esi::CTypeInfo* list = TypeForIndex(item[2]);
          // Parameters come from a field list defined earlier; any other type leaves the
          // parentheses empty.
          if (list->Kind == 10 && list->Complex && list->Complex->Fields)
            for (std::uint32_t i = 0; i < list->Complex->Count; ++i) {
              const esi::CFieldInfo& f = list->Complex->Fields[i];
              name += std::string(i ? ", " : "") + NameOf(f.Type) + " " + (f.Name ? f.Name : "");
            }
        }
        t = MakeType(0, Intern(name + ")"), 8, 16, nullptr);
        break;
      }
      case 0x24:
        label = "struct name";
        need(3);
        length = 3 + std::size_t(item[2]);
        need(length);
        // Kind 0 marks a bare name, which the struct type item below tests for.
        t = MakeType(0, Intern(Text(item + 3, item[2])), 0, 0, nullptr);
        break;
      case 0x25: {
        label = "struct type";
        length = 5;
        need(length);
        esi::CTypeInfo copy = *TypeForIndex(item[3]);
        const esi::CTypeInfo* structName = TypeForIndex(item[4]);
        copy.Size = Word(item + 1) * 8;
        copy.Name = structName->Name;
        // A named structure keeps one record per name within the record, updated by
        // every later item of that name; anonymous ones are pooled like other types.
        if (structName->Kind == 0 && copy.Name && *copy.Name) {
          // Overwriting the record in place means that pointers and fields made from an earlier
          // item of that name see the later definition too.
          auto [it, added] = StructNames.try_emplace(copy.Name, nullptr);
          if (added)
            it->second = &NamedStructs.emplace_back(copy);
          else
            *it->second = copy;
          t = it->second;
        } else {
          t = InternType(copy);
        }
        break;
      }
      case 0x26: {
        label = "bit field";
        length = 4;
        need(length);
        esi::CComplexTypeInfo c{};
        // Count carries the start bit, which the fields set case adds to the field's offset;
        // item[3] is the width in bits.
        c.Count = item[2];
        t = MakeType(0, item[1] ? "int" : "char", item[3], item[1] ? 1 : 5, InternComplex(c));
        break;
      }
      case 0x28: {
        label = "pointer";
        length = 9;
        need(length);
        esi::CTypeInfo* target = TypeForIndex(item[8]);
        const std::uint32_t bits = item[2] * 8u;
        esi::CComplexTypeInfo c{};
        c.Element = target;
        if (item[3] == 0) {
          c.GenericPointer = &GenericPointer;
          // A function type's name already contains its star, so none is added.
          t = MakeType(0, Intern(std::string(NameOf(target)) + (target->Kind == 16 ? "" : "*")), bits, 15,
                       InternComplex(c));
          break;
        }
        const char* memory = kDataMemory;
        switch (item[3]) {
          case 1: memory = kDataMemory; break;
          case 2: memory = kXDataMemory; break;
          case 4: memory = kIDataMemory; break;
          case 5: memory = kCodeMemory; break;
          // After the warning the pointer is treated as one into the data memory, so the search
          // below still finds an entry.
          default: Out << "warning *** unknown pointer memory type\n"; break;
        }
        esi::CPointerMemoryInfo* p = PointerMemories;
        while (std::strcmp(p->Name, memory) != 0) ++p;
        c.PointerMemory = p;
        t = MakeType(kWide, Intern(std::string(NameOf(target)) + " " + p->Name2 + " *"), bits, 13, InternComplex(c));
        break;
      }
      // The length of an unknown item cannot be told, so the rest of the record is given up; types
      // stored before it stay usable.
      default: Out << "warning *** unknown debug info record " << static_cast<char>(item[0]) << "\n"; return;
    }
    if (Dump) DumpTypeItem(label, t, index);
    // Without an open scope the type is built but gets no index, so later items cannot refer to
    // it.
    if (!TypeMaps.empty()) TypeMaps.back()[index] = t;
    ++index;
    pos += length;
  }
}

}  // namespace conv
