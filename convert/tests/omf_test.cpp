// absconv against real OMF-51 files (sdcc's, srec_cat's) and against records written here
// for what no free tool writes: types, typed symbols, dependency records and the forms of
// the second translator.
#include <filesystem>
#include <fstream>
#include <set>

#include "convert/tests/convert_fixture.h"

namespace convtest {
namespace {

using esitest::TempDir;

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The line items of an OMF file, the last one given for an address kept: what the
// converted file must list.
std::vector<std::pair<std::uint32_t, std::uint32_t>> OmfLineItems(const Bytes& d) {
  std::map<std::uint32_t, std::uint32_t> lines;
  for (std::size_t pos = 0; pos + 3 <= d.size();) {
    const std::size_t length = d[pos + 1] | (d[pos + 2] << 8);
    const std::uint8_t* c = &d[pos + 3];
    if (d[pos] == 0x12 && c[0] == 3)
      for (std::size_t i = 0; i < (length - 2) / 5; ++i)
        lines[c[2 + 5 * i] | (c[3 + 5 * i] << 8)] = c[4 + 5 * i] | (c[5 + 5 * i] << 8);
    pos += 3 + length;
  }
  return {lines.begin(), lines.end()};
}

const char* const kCProgram =
    "int counter;\n"
    "__xdata unsigned char buf[4];\n"
    "__bit flag;\n"
    "int add(int x, int y) { return x + y; }\n"
    "void main(void) {\n"
    "  int i;\n"
    "  for (i = 0; i < 3; i++) {\n"
    "    counter = add(counter, i);\n"
    "    buf[i] = i;\n"
    "  }\n"
    "  flag = 1;\n"
    "  while (1);\n"
    "}\n";

TEST(OmfOracle, SdccProgramCodeLinesAndSymbolsMatchItsOtherOutputs) {
  if (!HaveTool("sdcc") || !HaveTool("srec_cat")) GTEST_SKIP() << "sdcc or srec_cat is not installed";
  TempDir dir;
  std::ofstream(dir.File("prog.c")) << kCProgram;
  ASSERT_EQ(Exec("sdcc", {"-mmcs51", "--debug", "prog.c"}, dir.Path()).Code, 0);
  const CExec run = Exec(Dist("absconv"), {"prog.omf", "prog.esi"}, dir.Path());
  ASSERT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(run.Output, "");
  CEsi esi(dir.File("prog.esi"));
  ASSERT_TRUE(esi.Loaded());

  EXPECT_EQ(esi.CodeBytes(), HexBytes("prog.ihx", dir.Path()));
  const auto lines = esi.Lines();
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(lines, OmfLineItems(esitest::ReadFile(dir.File("prog.omf"))));

  // Every global of the debug records at the address the .cdb gives it.
  std::istringstream cdb(ReadText(dir.File("prog.cdb")));
  int checked = 0;
  for (std::string line; std::getline(cdb, line);) {
    // L:G$name$level$block:address
    if (line.rfind("L:G$", 0) != 0) continue;
    const std::string name = line.substr(4, line.find('$', 4) - 4);
    const esi::CValueInfo* v = esi.Value(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->First, std::stoul(line.substr(line.rfind(':') + 1), nullptr, 16)) << name;
    ++checked;
  }
  EXPECT_GE(checked, 4);
  const esi::CValueInfo* counter = esi.Value("counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_STREQ(counter->ResourceName, "%DefaultDataMemory");
  EXPECT_STREQ(esi.Value("buf")->ResourceName, "eXternal Data Memory");
  EXPECT_STREQ(esi.Value("main")->ResourceName, "%DefaultCodeMemory");
  // Lines belong to the procedures' areas, nested in the module's.
  const esi::CSegmentInfo& code = esi.Code();
  ASSERT_GT(code.LineCount, 0u);
  ASSERT_NE(code.Lines[0].Area, nullptr);
  EXPECT_NE(code.Lines[0].Area->Parent, nullptr);
}

TEST(OmfOracle, SrecCatOmfImagesConvertToTheSameBytes) {
  if (!HaveTool("srec_cat")) GTEST_SKIP() << "srec_cat is not installed";
  TempDir dir;
  // Two separate pieces, the second a long run that srec_cat splits into several records.
  Bytes low{0x02, 0x00, 0x10, 0x80}, high;
  for (int i = 0; i < 300; ++i) high.push_back(std::uint8_t(i * 7));
  esitest::WriteFile(dir.File("low.bin"), low);
  esitest::WriteFile(dir.File("high.bin"), high);
  // srec_cat ends the module with its end record only when it knows a start address.
  // clang-format off
  ASSERT_EQ(Exec("srec_cat", {"low.bin", "-binary", "high.bin", "-binary", "-offset", "0x1000",
                              "-execution-start-address=0", "-o", "in.hex", "-intel"}, dir.Path()).Code, 0);
  // clang-format on
  ASSERT_EQ(Exec("srec_cat", {"in.hex", "-intel", "-o", "in.omf", "-aomf"}, dir.Path()).Code, 0);
  const CExec run = Exec(Dist("absconv"), {"in.omf", "out.esi", "--keil-8051"}, dir.Path());
  ASSERT_EQ(run.Code, 0) << run.Output;
  CEsi esi(dir.File("out.esi"));
  ASSERT_TRUE(esi.Loaded());
  EXPECT_EQ(esi.CodeBytes(), HexBytes("in.hex", dir.Path()));
}

// A program of one module with a procedure, written record by record.
COmfWriter KeilModule() {
  COmfWriter w;
  w.ModuleHeader("MAIN")
      .Dependencies([] {
        Bytes b = CommandItem("C51 \"src\\main.c\" DEBUG");
        Append(b, FileItem("reg51.h"));
        return b;
      }())
      .Scope(0, "MAIN")
      .Content(0x0000, {0x02, 0x00, 0x10})
      .Content(0x0010, {0xE4, 0xF5, 0x22, 0x80, 0xFE})
      .Scope(2, "COUNT")
      .Symbols(0x22, 1, {{"count", 2, 0x22, 4}, {"ready", 4, 0x1B, 1}, {"P1", 4, 0x8B, 1}})
      .Symbols(0x12, 0, {{"tmp", 3, 0x30}, {"LIMIT", 5, 0x1234}})
      .Lines({{0x10, 5}, {0x11, 6}, {0x13, 7}, {0x13, 8}})
      .Scope(5, "COUNT")
      .Scope(3, "MAIN")
      .ModuleEnd("MAIN");
  return w;
}

TEST(OmfRecords, KeilModuleScopesSymbolsLinesAndDependencies) {
  TempDir dir;
  const CRun r = ConvertOmf(KeilModule().Image, dir.Path());
  ASSERT_TRUE(r.Ok) << r.Output;
  CEsi esi(r.EsiPath);
  ASSERT_TRUE(esi.Loaded());

  EXPECT_EQ(
      esi.CodeBytes(),
      (std::map<std::uint32_t, std::uint8_t>{
          {0, 0x02}, {1, 0x00}, {2, 0x10}, {0x10, 0xE4}, {0x11, 0xF5}, {0x12, 0x22}, {0x13, 0x80}, {0x14, 0xFE}}));
  // The later of two lines at one address wins.
  EXPECT_EQ(esi.Lines(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x10, 5}, {0x11, 6}, {0x13, 8}}));

  // The module's name found through the registered command line; the procedure's area
  // lies inside the module's.
  const esi::CAreaInfo* procedure = esi.Code().Lines[0].Area;
  ASSERT_NE(procedure, nullptr);
  EXPECT_STREQ(procedure->Name, "src/main.c");
  ASSERT_NE(procedure->Parent, nullptr);
  EXPECT_STREQ(procedure->Parent->Name, "src/main.c");

  // Public symbols declared in the procedure are listed in the outermost area and point
  // to the procedure's; a local one is listed in the procedure's.
  const esi::CValueInfo* count = esi.Value("count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->Area, procedure);
  const esi::CAreaInfo* root = procedure->Parent->Parent;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Parent, nullptr);
  std::set<std::string> rootNames, procNames;
  for (std::uint32_t i = 0; i < root->ValueCount; ++i) rootNames.insert(root->Values[i]->Name);
  for (std::uint32_t i = 0; i < procedure->ValueCount; ++i) procNames.insert(procedure->Values[i]->Name);
  EXPECT_EQ(rootNames, (std::set<std::string>{"count", "ready", "P1"}));
  EXPECT_EQ(procNames, (std::set<std::string>{"tmp", "LIMIT"}));

  // count: a typed int in the data memory.
  EXPECT_EQ(count->Flags, 0x80000010u);
  EXPECT_STREQ(count->ResourceName, "%DefaultDataMemory");
  EXPECT_EQ(count->Type, 2);
  EXPECT_EQ(count->First, 0x22u);
  EXPECT_EQ(count->Count, 2u);
  ASSERT_NE(count->TypeInfo, nullptr);
  EXPECT_STREQ(count->TypeInfo->Name, "int");
  // Bits below 0x80 are numbered from the bit-addressable bytes at 0x20; above, the
  // number is the register's address.
  const struct {
    const char* Name;
    std::uint32_t Address, Bit;
  } bits[] = {{"ready", 0x23, 3}, {"P1", 0x8B, 3}};
  for (const auto& b : bits) {
    const esi::CValueInfo* v = esi.Value(b.Name);
    ASSERT_NE(v, nullptr) << b.Name;
    EXPECT_EQ(v->First, b.Address) << b.Name;
    EXPECT_EQ(v->FirstBit, b.Bit) << b.Name;
    EXPECT_EQ(v->TotalBits, 1u) << b.Name;
    EXPECT_STREQ(v->ResourceName, "Internal Data Memory") << b.Name;
  }
  // An untyped symbol is two bytes wide; usage 5 is a number, not a memory cell.
  const esi::CValueInfo* tmp = esi.Value("tmp");
  EXPECT_EQ(tmp->Count, 2u);
  EXPECT_EQ(tmp->Flags, 0x80000010u);
  EXPECT_EQ(tmp->TypeInfo, nullptr);
  const esi::CValueInfo* limit = esi.Value("LIMIT");
  EXPECT_EQ(limit->Flags, 0x80000020u);
  EXPECT_EQ(limit->ResourceName, nullptr);
  EXPECT_EQ(limit->Type, 0);
  EXPECT_EQ(limit->First, 0x1234u);

  const esi::CDependenceInfo* rootDep = esi.Root();
  ASSERT_NE(rootDep, nullptr);
  EXPECT_EQ(std::string(rootDep->Name), r.EsiPath);
  ASSERT_EQ(rootDep->Count, 1u);
  EXPECT_STREQ(rootDep->Children[0].Name, "src/main.c");
  ASSERT_EQ(rootDep->Children[0].Count, 1u);
  EXPECT_STREQ(rootDep->Children[0].Children[0].Name, "reg51.h");
}

TEST(OmfRecords, DependencyRecordForms) {
  const struct {
    const char* What;
    Bytes Items;
    std::vector<std::string> Names;  // the list added; empty: none
  } cases[] = {
      {"command in capitals with a long length", CommandItem("C51 \"main.c\"", true), {"main.c"}},
      {"assembler command", CommandItem("a51 \"start.a51\" SET(X)"), {"start.a51"}},
      {"other command adds nothing", CommandItem("LX51 main.obj"), {}},
      {"unknown kind drops the names before it",
       [] {
         Bytes b = FileItem("a.h");
         b.push_back(7);
         b.push_back(0);
         return b;
       }(),
       {}},
      {"skipped kinds",
       [] {
         Bytes b{0, 0, 0, 0, 0, 0};
         Name(b, "ignored");
         Append(b, FileItem("\" x.h \""));
         return b;
       }(),
       {"x.h"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    COmfWriter w;
    w.Dependencies(c.Items).Content(0, {0}).ModuleEnd("M");
    const CRun r = ConvertOmf(w.Image, dir.Path());
    ASSERT_TRUE(r.Ok) << c.What << ": " << r.Output;
    CEsi esi(r.EsiPath);
    const esi::CDependenceInfo* root = esi.Root();
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    if (root->Count) {
      names.push_back(root->Children[0].Name);
      for (std::uint32_t i = 0; i < root->Children[0].Count; ++i) names.push_back(root->Children[0].Children[i].Name);
    }
    EXPECT_EQ(names, c.Names) << c.What;
  }
}

TEST(OmfRecords, EmptyProgramAndUnbalancedEnds) {
  TempDir dir;
  COmfWriter w;
  w.ModuleHeader("X").Scope(3, "X").Scope(5, "P").ModuleEnd("X");  // ends at the outermost level are ignored
  const CRun r = ConvertOmf(w.Image, dir.Path());
  ASSERT_TRUE(r.Ok) << r.Output;
  CEsi esi(r.EsiPath);
  ASSERT_TRUE(esi.Loaded());
  EXPECT_EQ(esi.Code().SectionCount, 0u);
  EXPECT_EQ(esi.Code().Sections, nullptr);
  const esi::CDependenceInfo* root = esi.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Count, 0u);
  EXPECT_EQ(root->Children, nullptr);
}

TEST(OmfRecords, IarFormsCountWordsAndDropRepeatedLines) {
  TempDir dir;
  COmfWriter w;
  const Bytes ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes patched{0x12, 0x07, 0x00, 0x03, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  w.Scope(0, "M")
      .Content(0x0100, ten)
      .Content(0x0100, patched)                     // continues the first block
      .Content(0x0200, {0xB1, 0xB2, 0xB3})          // the odd byte is dropped
      .Lines({{0x100, 3}, {0x102, 4}, {0x104, 3}})  // line 3 again in the same area
      .ModuleEnd("M");
  const CRun r = ConvertOmf(w.Image, dir.Path(), 1);
  ASSERT_TRUE(r.Ok) << r.Output;
  CEsi esi(r.EsiPath);
  const esi::CSegmentInfo& code = esi.Code();
  ASSERT_EQ(code.SectionCount, 3u);
  EXPECT_EQ(code.Sections[0].Start, 0x80u);
  EXPECT_EQ(code.Sections[0].Size, 5u);
  EXPECT_EQ(code.Sections[1].Start, 0x85u);
  EXPECT_EQ(code.Sections[1].Size, 3u);
  EXPECT_EQ(code.Sections[2].Start, 0x100u);
  EXPECT_EQ(code.Sections[2].Size, 1u);
  // Two bytes a word are stored.
  std::map<std::uint32_t, std::uint8_t> bytes;
  for (int i = 0; i < 10; ++i) bytes[0x100 + i] = ten[i];
  for (int i = 0; i < 6; ++i) bytes[0x10A + i] = patched[4 + i];
  bytes[0x200] = 0xB1;
  bytes[0x201] = 0xB2;
  EXPECT_EQ(esi.CodeBytes(2), bytes);
  EXPECT_EQ(esi.Lines(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x80, 3}, {0x81, 4}}));
}

TEST(OmfRecords, IarModuleListNamesModulesAndTheirDependencies) {
  TempDir dir;
  std::ofstream(dir.File("modules.tmp")) << "\"sub\\main.c\"\r\n\r\nlib.s90\n";
  std::filesystem::create_directory(dir.File("sub"));
  std::ofstream(dir.File("sub/main.dep")) << "sub/defs.h\r\nio.h\n";
  COmfWriter w;
  w.Scope(0, "MAIN").Lines({{0, 1}}).ModuleEnd("MAIN");
  esitest::WriteFile(dir.File("in.omf"), w.Image);
  // The module list is read from the current folder.
  const CExec r = Exec(Dist("absconv"), {"in.omf", "out.esi", "--iar-avr"}, dir.Path());
  ASSERT_EQ(r.Code, 0) << r.Output;
  CEsi esi(dir.File("out.esi"));
  ASSERT_TRUE(esi.Loaded());
  EXPECT_STREQ(esi.Code().Lines[0].Area->Name, "sub/main.c");
  const esi::CDependenceInfo* root = esi.Root();
  ASSERT_EQ(root->Count, 2u);
  EXPECT_STREQ(root->Children[0].Name, "sub/main.c");
  ASSERT_EQ(root->Children[0].Count, 2u);
  EXPECT_STREQ(root->Children[0].Children[0].Name, "sub/defs.h");
  EXPECT_STREQ(root->Children[0].Children[1].Name, "io.h");
  EXPECT_STREQ(root->Children[1].Name, "lib.s90");
  EXPECT_EQ(root->Children[1].Count, 0u);
}

// Type definitions: one record of items, then typed symbols that use their indexes.
struct CTyped {
  TempDir Dir;
  CRun Run;
  std::unique_ptr<CEsi> Esi;
  CTyped(const Bytes& types, const std::vector<COmfWriter::CSymbol>& symbols, bool closeScope = false) {
    COmfWriter w;
    w.Scope(0, "M").Types(types);
    if (closeScope) w.Scope(3, "M");
    w.Symbols(0x22, 1, symbols).ModuleEnd("M");
    Run = ConvertOmf(w.Image, Dir.Path());
    if (Run.Ok) Esi = std::make_unique<CEsi>(Run.EsiPath);
  }
  const esi::CTypeInfo* Type(const std::string& symbol) const {
    const esi::CValueInfo* v = Esi ? Esi->Value(symbol) : nullptr;
    EXPECT_NE(v, nullptr) << symbol;
    return v ? v->TypeInfo : nullptr;
  }
};

Bytes FieldList(const std::vector<std::tuple<unsigned, std::uint8_t, std::string>>& fields) {
  Bytes b{0x20};
  Word(b, unsigned(fields.size()));
  for (const auto& [offset, type, name] : fields) {
    Word(b, offset);
    b.push_back(type);
    Name(b, name);
  }
  return b;
}

TEST(OmfTypes, NamesSizesAndKindsOfBuiltTypes) {
  Bytes t;
  // clang-format off
  Append(t, {0x22, 2, 3, 0, 4, 0, 4});                           // 32: int[4][3]
  Append(t, FieldList({{0, 2, "a"}, {1, 4, "b"}}));               // 33: fields a (char), b (int)
  Append(t, {0x23, 4, 33});                                      // 34: int (*) (char a, int b)
  Append(t, {0x28, 0, 2, 2, 0, 0, 0, 0, 2});                     // 35: char xdata *
  Append(t, {0x28, 0, 3, 0, 0, 0, 0, 0, 34});                    // 36: generic pointer to the function
  Append(t, {0x28, 0, 1, 3, 0, 0, 0, 0, 3});                     // 37: unknown memory kind 3
  Append(t, {0x26, 1, 2, 3});                                    // 38: signed bit field at 2, 3 bits
  Append(t, {0x22, 2, 3, 0, 4, 0, 4});                           // 39: the same array again
  const CTyped x(t, {{"arr", 2, 0x30, 32}, {"fn", 0, 0x100, 34}, {"px", 2, 0x40, 35}, {"pf", 2, 0x42, 36},
                     {"pu", 2, 0x44, 37}, {"bf", 2, 0x46, 38}, {"arr2", 2, 0x50, 39}, {"far", 2, 0x60, 40}});
  // clang-format on
  ASSERT_TRUE(x.Run.Ok) << x.Run.Output;
  EXPECT_EQ(x.Run.Output, "warning *** unknown pointer memory type\n");

  const struct {
    const char* Symbol;
    const char* Name;
    std::uint32_t Bits, Kind, Flags;
  } cases[] = {{"arr", "int[4][3]", 192, 14, 0},
               {"fn", "int (*) (char a, int b)", 8, 16, 0},
               {"px", "char xdata *", 16, 13, 0x80000000},
               {"pf", "int (*) (char a, int b)", 24, 15, 0x80000000},
               {"pu", "unsigned char data *", 8, 13, 0x80000000},
               {"bf", "int", 3, 1, 0},
               {"far", "unknown", 8, 2, 0}};  // index 40 was never defined
  for (const auto& c : cases) {
    const esi::CTypeInfo* type = x.Type(c.Symbol);
    ASSERT_NE(type, nullptr) << c.Symbol;
    EXPECT_STREQ(type->Name, c.Name) << c.Symbol;
    EXPECT_EQ(type->Size, c.Bits) << c.Symbol;
    EXPECT_EQ(type->Kind, c.Kind) << c.Symbol;
    EXPECT_EQ(type->Flags, c.Flags) << c.Symbol;
  }
  const esi::CTypeInfo* arr = x.Type("arr");
  ASSERT_NE(arr->Complex, nullptr);
  EXPECT_EQ(arr->Complex->Count, 3u);
  ASSERT_NE(arr->Complex->Element, nullptr);
  EXPECT_STREQ(arr->Complex->Element->Name, "int[4]");
  EXPECT_EQ(arr->Complex->Element->Size, 64u);
  // Equal records are pooled: the second array item is the same record.
  EXPECT_EQ(x.Type("arr2"), arr);
  const esi::CTypeInfo* px = x.Type("px");
  ASSERT_NE(px->Complex->PointerMemory, nullptr);
  EXPECT_STREQ(px->Complex->PointerMemory->Name, "eXternal Data Memory");
  const esi::CTypeInfo* pf = x.Type("pf");
  ASSERT_NE(pf->Complex->GenericPointer, nullptr);
  EXPECT_EQ(pf->Complex->GenericPointer->Count, 5u);
  EXPECT_EQ(x.Type("bf")->Complex->Count, 2u);
  // The value of a typed symbol is as wide as its type.
  EXPECT_EQ(x.Esi->Value("arr")->Count, 24u);
  EXPECT_EQ(x.Esi->Value("pf")->Count, 3u);
}

TEST(OmfTypes, StructuresKeepOneRecordPerNameAndIndexesAreScoped) {
  Bytes t;
  Append(t, FieldList({{0, 4, "x"}, {2, 2, "c"}}));  // 32
  Append(t, {0x24, 0, 5, 'p', 'o', 'i', 'n', 't'});  // 33
  Append(t, {0x25, 3, 0, 32, 33});                   // 34: struct point, 3 bytes
  Append(t, FieldList({{0, 6, "l"}}));               // 35
  Append(t, {0x25, 4, 0, 35, 33});                   // 36: point again, now 4 bytes
  const CTyped x(t, {{"p", 2, 0x30, 34}, {"q", 2, 0x40, 36}});
  ASSERT_TRUE(x.Run.Ok) << x.Run.Output;
  const esi::CTypeInfo* p = x.Type("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, x.Type("q"));  // one record for the name, updated in place
  EXPECT_STREQ(p->Name, "point");
  EXPECT_EQ(p->Size, 32u);
  EXPECT_EQ(p->Kind, 10u);
  ASSERT_NE(p->Complex, nullptr);
  ASSERT_EQ(p->Complex->Count, 1u);
  EXPECT_STREQ(p->Complex->Fields[0].Name, "l");
  EXPECT_EQ(p->Complex->Fields[0].BitSize, 32u);

  // After the scope that defined them ends, the indexes mean nothing.
  const CTyped closed(t, {{"p", 2, 0x30, 34}}, true);
  ASSERT_TRUE(closed.Run.Ok) << closed.Run.Output;
  EXPECT_STREQ(closed.Type("p")->Name, "unknown");
}

TEST(OmfTypes, UnknownItemKindWarnsAndSkipsTheRest) {
  const CTyped x({0x26, 0, 1, 2, 0x27, 0xFF, 0xFF}, {{"b", 2, 0x30, 32}});
  ASSERT_TRUE(x.Run.Ok) << x.Run.Output;
  EXPECT_EQ(x.Run.Output, "warning *** unknown debug info record '\n");
  const esi::CTypeInfo* b = x.Type("b");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->Name, "char");
  EXPECT_EQ(b->Kind, 5u);
}

}  // namespace
}  // namespace convtest
