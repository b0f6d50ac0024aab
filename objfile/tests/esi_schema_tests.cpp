// The ESI variant: the 26 predefined record types, the golden file, Duplicate, packing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "objfile/esi.h"
#include "objfile/tests/test_util.h"
#include "tools/dev/testsupport/childprocess.h"

using esitest::Bytes;
using esitest::Esi;
using esitest::FilePtr;
using esitest::Pure;
using esitest::ReadFile;
using esitest::TempDir;
using namespace esi;

namespace {

// clang-format off
const char* const kNames[26] = {
    "CFormatInfo", "Data", "PChar", "CDependenceInfo", "CAreaInfo", "CBreakInfo",
    "CLineInfo", "CFileLineInfo", "CDeclarationInfo", "CExtraValueInfo", "CEnumInfo",
    "CTypeInfo", "CComplexTypeInfo", "CFieldInfo", "CPointerInfo", "CPointerMemoryInfo",
    "CGenericPointerMemoryType", "CExpressionInfo", "CValueInfo", "CRelocationInfo",
    "CSegmentGroupInfo", "CSegmentInfo", "CSectionInfo", "CValueAttributesInfo",
    "CValueAttributesInfoItem", "PCValueInfo"};
// clang-format on

TEST(EsiSchema, InitMakesTheTypesBehindTheCallersSections) {
  auto f = Esi();
  f->Init(0);
  EXPECT_EQ(f->GetSectionCount(), 26);
  for (int k = 1; k <= 26; ++k) {
    // Negative numbers count back from the end of the section list, so -k and count - k name the
    // same type: with 26 sections, -1 is section 25 (CFormatInfo) and -26 is section 0
    // (PCValueInfo).
    EXPECT_STREQ(f->GetTypeName(-k), kNames[k - 1]);
    EXPECT_STREQ(f->GetTypeName(26 - k), kNames[k - 1]);
  }
  // A second Init starts over instead of adding to the first: the count becomes 28, not 54. The
  // caller's sections take 0 and 1, which pushes the types up to 2..27 while their negative
  // numbers stay the same.
  f->Init(2);
  EXPECT_EQ(f->GetSectionCount(), 28);
  EXPECT_EQ(f->GetSection(-1), f->GetSection(27));
  f->GetSection(1)->SetName("own");
  EXPECT_STREQ(f->GetTypeName(1), "own");
  EXPECT_STREQ(f->GetTypeName(27), "CFormatInfo");
  EXPECT_STREQ(f->GetTypeName(2), "PCValueInfo");

  // The field tables give the records the sizes of the native structs.
  TempDir dir;
  // Back to the bare types, so the file holds 26 empty sections and only their descriptions
  // matter.
  f->Init(0);
  ASSERT_TRUE(f->SaveToFile(dir.File("t.esi").c_str(), false, false));
  // The plain variant has no built-in types, so the element sizes it reports have to come from the
  // field tables stored in the file.
  auto g = Pure();
  ASSERT_TRUE(g->LoadFromFile(dir.File("t.esi").c_str()));
  for (int k = 1; k <= 26; ++k) EXPECT_EQ(g->GetSection(-k)->GetElementSize(), kNativeSize[k]) << k;
}

// The schema as the file format gives it: record size and the pointer fields
// {target, offset, count spec}, for -1 .. -26.
struct TypeDesc {
  // Record size in the file, where a pointer takes 4 bytes whatever its size in memory.
  int size;
  // A count spec of -1 means one record and -2 a zero-terminated text; zero or more is the offset
  // of the field in the same record that holds the count. CAreaInfo's {-26, 4, 0} reads: the
  // pointer at offset 4 leads to PCValueInfo entries, as many as the number at offset 0 says.
  std::vector<std::array<int, 3>> ptrs;
};
// Entry k - 1 describes type -k. The order is part of the expected image, since GoldenImage writes
// these triples out as they stand.
const TypeDesc kSchema[26] = {
    {4, {}},
    {1, {}},
    {1, {}},
    {12, {{-3, 0, -2}, {-4, 8, 4}}},
    {16, {{-5, 12, -1}, {-26, 4, 0}, {-3, 8, -2}}},
    {36, {{-19, 4, -1}, {-2, 8, 12}, {-19, 24, -1}, {-2, 28, 32}}},
    {32, {{-5, 12, -1}, {-6, 20, 16}, {-26, 28, 24}}},
    {8, {{-3, 0, -2}}},
    {20, {{-3, 4, -2}, {-3, 8, -2}, {-8, 12, -1}, {-8, 16, -1}}},
    {8, {}},
    {8, {{-3, 4, -2}}},
    {20, {{-3, 4, -2}, {-13, 16, -1}}},
    {44, {{-24, 0, -1}, {-11, 24, -1}, {-14, 28, -1}, {-16, 32, -1}, {-12, 36, -1}, {-17, 40, -1}}},
    {16, {{-3, 0, -2}, {-12, 12, -1}}},
    {12, {{-3, 8, -2}}},
    {20, {{-3, 0, -2}, {-3, 4, -2}}},
    {28, {{-16, 24, 20}}},
    {20, {{-18, 8, -1}, {-18, 12, -1}, {-19, 16, -1}}},
    {72, {{-3, 0, -2}, {-3, 8, -2}, {-19, 20, -1}, {-5, 56, -1}, {-12, 60, -1}, {-10, 64, -1}, {-18, 68, -1}}},
    {32, {{-19, 16, -1}}},
    {36, {{-3, 0, -2}, {-3, 4, -2}, {-22, 32, 28}}},
    {32, {{-3, 0, -2}, {-7, 12, 8}, {-19, 20, 16}, {-23, 28, 24}}},
    {24, {{-2, 8, -1}, {-20, 20, 16}}},
    {8, {{-25, 4, 0}}},
    {8, {}},
    {4, {{-19, 0, -1}}},
};

// A small program: two values (one a constant pointing at the other), a scope holding
// both, one line, the format record.
struct Program {
  // The members point at each other, so a Program has to stay where it was built: a copy would
  // still point into the original. Tests change its fields before calling AddTo or saving.
  CFormatInfo format{kFormatVersion};
  char main[5] = "main", x[2] = "x", code[5] = "CODE", file[6] = "a.asm";
  CValueInfo values[2] = {};
  PCValueInfo list[2] = {&values[0], &values[1]};
  CAreaInfo area{2, list, file, nullptr};
  CLineInfo line{0, 0x100, 3, &area, 0, nullptr, 0, nullptr};

  // Fields not set here keep the zeros of the initialiser; in the golden image they appear as 0
  // for numbers and -1 for pointers.
  Program() {
    CValueInfo& v = values[0];
    v.Name = main;
    v.Flags = 0x11;
    v.ResourceName = code;
    v.Type = 2;
    v.ResourceRef = 1;
    v.First = 0x100;
    v.Count = 1;
    v.Width = 8;
    v.Bytes = 1;
    v.TotalBits = 8;
    v.ValueBytes = 1;
    v.Area = &area;
    CValueInfo& w = values[1];
    w.Name = x;
    w.Flags = 0x20;
    w.ResourceName = code;
    w.Index = &values[0];
    w.First = 42;
    w.Area = &area;
  }
  // Adds only the main records. The texts and the list array are left out on purpose: saving finds
  // them through the pointers and fills PChar and PCValueInfo itself. Init has to come first, as
  // it creates the sections that the type numbers refer to.
  void AddTo(IESIFile* f) {
    f->Init(0);
    f->GetSection(kFormatInfo)->Add(&format, 1);
    f->GetSection(kValueInfo)->Add(values, 2);
    f->GetSection(kAreaInfo)->Add(&area, 1);
    f->GetSection(kLineInfo)->Add(&line, 1);
  }
};

// Builds the expected file by hand, independently of the saving code. A stored pointer is a byte
// offset into the target type's section, or -1 for null: the second value is 72, one CValueInfo
// record further on, not index 1.
std::vector<std::uint8_t> GoldenImage() {
  // Records of each type, by position (0 is -26).
  std::vector<Bytes> data(26);
  data[0].u32(0).u32(72);  // PCValueInfo: the two values
  Bytes& v = data[26 - 19];
  v.u32(0).u32(0x11).u32(7).u32(2).u32(1).i32(-1).u32(0).u32(0x100);
  v.u32(1).u32(8).u32(1).u32(0).u32(8).u32(1).u32(0).i32(-1).i32(-1).i32(-1);
  v.u32(5).u32(0x20).u32(7).u32(0).u32(0).u32(0).u32(0).u32(42);
  v.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).i32(-1).i32(-1).i32(-1);
  data[26 - 7].u32(0).u32(0x100).u32(3).u32(0).u32(0).i32(-1).u32(0).i32(-1);
  data[26 - 5].u32(2).u32(0).u32(12).i32(-1);
  // Texts are gathered one pointer field at a time over all values, so both names come before the
  // shared "CODE", which is stored once. With terminators they start at 0, 5, 7 and 12, the
  // offsets used in the records above.
  data[26 - 3].str("main").str("x").str("CODE").str("a.asm");
  data[26 - 1].u32(10);

  Bytes body;
  for (int pos = 0; pos < 26; ++pos) {
    // Sections run from -26 up to -1 while kSchema runs from -1 down, so position 7 takes entry
    // 18, CValueInfo.
    const TypeDesc& t = kSchema[25 - pos];
    body.i32(pos).i32(t.size).i32(static_cast<int>(data[pos].size()) / t.size);
    body.i32(static_cast<int>(t.ptrs.size()));
    for (const auto& p : t.ptrs) body.i32(p[0]).i32(p[1]).i32(p[2]);
    body.str("");
    body.v.insert(body.v.end(), data[pos].v.begin(), data[pos].v.end());
  }
  Bytes img;
  // The header is 32 bytes: the size at offset 4 counts the header too, and the number of sections
  // is its last field, at offset 28.
  img.u32(0x7FEC5AB).u32(static_cast<std::uint32_t>(32 + body.size())).zeros(20).u32(26);
  img.v.insert(img.v.end(), body.v.begin(), body.v.end());
  return img.v;
}

TEST(EsiSchema, GoldenFile) {
  TempDir dir;
  Program prog;
  auto f = Esi();
  prog.AddTo(f.get());
  const std::string path = dir.File("golden.esi");
  ASSERT_TRUE(f->SaveToFile(path.c_str(), false, false));
  const auto golden = GoldenImage();
  EXPECT_EQ(golden.size(), 1344u);
  EXPECT_EQ(f->GetImageSize(), 1344);
  ASSERT_EQ(ReadFile(path), golden);

  // Both variants must read the same image into the native structs: the plain one learns the
  // layout from the file, the ESI one also knows the types beforehand.
  for (bool pure : {false, true}) {
    auto g = pure ? Pure() : Esi();
    ASSERT_TRUE(g->LoadFromMemory(golden.data(), static_cast<unsigned>(golden.size())));
    ASSERT_TRUE(HasPredefinedTypes(g.get()));
    ASSERT_EQ(g->GetSection(kValueInfo)->GetCount(), 2);
    ASSERT_EQ(g->GetSection(kFormatInfo)->GetCount(), 1);
    EXPECT_EQ(static_cast<const CFormatInfo*>(g->GetSection(kFormatInfo)->GetData())->Version, 10u);
    const auto* vals = static_cast<const CValueInfo*>(g->GetSection(kValueInfo)->GetData());
    const auto* area = static_cast<const CAreaInfo*>(g->GetSection(kAreaInfo)->GetData());
    const auto* line = static_cast<const CLineInfo*>(g->GetSection(kLineInfo)->GetData());
    const auto& v = vals[0];
    EXPECT_STREQ(v.Name, "main");
    EXPECT_EQ(v.Flags, 0x11u);
    EXPECT_STREQ(v.ResourceName, "CODE");
    EXPECT_EQ(v.Type, 2);
    EXPECT_EQ(v.ResourceRef, 1u);
    EXPECT_EQ(v.Index, nullptr);
    EXPECT_EQ(v.First, 0x100u);
    EXPECT_EQ(v.Count, 1u);
    EXPECT_EQ(v.Width, 8u);
    EXPECT_EQ(v.Bytes, 1u);
    EXPECT_EQ(v.TotalBits, 8u);
    EXPECT_EQ(v.ValueBytes, 1u);
    EXPECT_EQ(v.Area, area);
    EXPECT_EQ(v.TypeInfo, nullptr);
    EXPECT_EQ(v.Extra, nullptr);
    EXPECT_EQ(v.Expression, nullptr);
    const auto& w = vals[1];
    EXPECT_STREQ(w.Name, "x");
    EXPECT_EQ(w.ResourceName, v.ResourceName);  // one stored copy
    EXPECT_EQ(w.Flags, 0x20u);
    // Stored as offset 0, which is a real target; only -1 stands for null.
    EXPECT_EQ(w.Index, &vals[0]);
    EXPECT_EQ(w.First, 42u);
    EXPECT_EQ(w.Area, area);
    EXPECT_EQ(area->ValueCount, 2u);
    EXPECT_EQ(area->Values[0], &vals[0]);
    EXPECT_EQ(area->Values[1], &vals[1]);
    EXPECT_STREQ(area->Name, "a.asm");
    EXPECT_EQ(area->Parent, nullptr);
    EXPECT_EQ(line->Address, 0x100u);
    EXPECT_EQ(line->Line, 3u);
    EXPECT_EQ(line->Area, area);
    EXPECT_EQ(line->Breaks, nullptr);
    EXPECT_EQ(line->Values, nullptr);
    // Loaded pointers lead into the memory of the file object, so they are usable only while g is
    // alive.
    EXPECT_TRUE(g->IsInImage(area->Name));
    EXPECT_TRUE(g->IsInImage(area->Values));
    EXPECT_EQ(g->GetImageSize(), 1344);
  }
}

TEST(EsiSchema, SaveLogTracesTheSteps) {
  TempDir dir;
  Program prog;
  auto f = Esi();
  prog.AddTo(f.get());
  f->SetLog(dir.File("esi.log").c_str());
  ASSERT_TRUE(f->SaveToFile(dir.File("l.esi").c_str(), false, false));
  f->SetLog(nullptr);
  const auto bytes = ReadFile(dir.File("esi.log"));
  const std::string log(bytes.begin(), bytes.end());
  // Each fragment is looked for on its own, so the order of the steps is not checked. The 2 in
  // brackets matches the two values of the program.
  for (const char* want :
       {"SaveToFile(", "checking section CValueInfo [2]\n", "\treferences to PChar\n",
        "saving data for section CAreaInfo\n", "calculating offsets for section CLineInfo\n", "Ok\n"})
    EXPECT_NE(log.find(want), std::string::npos) << want;
}

TEST(EsiSchema, ValueAttributeItemsAreGathered) {
  TempDir dir;
  CValueAttributesInfoItem items[3] = {{1, 2}, {3, 4}, {5, 6}};
  CValueAttributesInfo attr{3, items};
  auto f = Esi();
  f->Init(0);
  // Only the owning record is added. Its count of 3 at offset 0 tells the saving code how many
  // items to take from the pointer at offset 4.
  f->GetSection(kValueAttributesInfo)->Add(&attr, 1);
  ASSERT_TRUE(f->SaveToFile(dir.File("a.esi").c_str(), false, false));
  auto g = Esi();
  ASSERT_TRUE(g->LoadFromFile(dir.File("a.esi").c_str()));
  IESISection* s = g->GetSection(kValueAttributesInfoItem);
  ASSERT_EQ(s->GetCount(), 3);
  const auto* a = static_cast<const CValueAttributesInfo*>(g->GetSection(kValueAttributesInfo)->GetData());
  EXPECT_EQ(a->Items, s->GetData());
  EXPECT_EQ(a->Items[2].Word1, 6u);
}

// Lines are followed before areas: the line's shorter array is met first, and the
// area's array that holds it replaces it; texts work the same way.
TEST(EsiSchema, AnArrayMetLaterMayHoldOneMetEarlier) {
  TempDir dir;
  Program prog;
  // The line lists one entry, the second of the two that the area lists, so the two arrays overlap
  // in memory.
  prog.line.ValueCount = 1;
  prog.line.Values = &prog.list[1];
  prog.values[0].Name = prog.main + 2;  // "in", met before "main"
  prog.values[1].Name = prog.main;
  auto f = Esi();
  prog.AddTo(f.get());
  ASSERT_TRUE(f->SaveToFile(dir.File("m.esi").c_str(), false, false));
  auto g = Esi();
  ASSERT_TRUE(g->LoadFromFile(dir.File("m.esi").c_str()));
  // Two entries, not three: the line's array became part of the area's, and its pointer was moved
  // along with it.
  EXPECT_EQ(g->GetSection(kPCValueInfoType)->GetCount(), 2);
  const auto* line = static_cast<const CLineInfo*>(g->GetSection(kLineInfo)->GetData());
  const auto* area = static_cast<const CAreaInfo*>(g->GetSection(kAreaInfo)->GetData());
  EXPECT_EQ(line->Values, area->Values + 1);
  const auto* vals = static_cast<const CValueInfo*>(g->GetSection(kValueInfo)->GetData());
  EXPECT_STREQ(vals[0].Name, "in");
  EXPECT_STREQ(vals[1].Name, "main");
  EXPECT_EQ(vals[0].Name, vals[1].Name + 2);
}

// The listing without the string and value-pointer sections, whose order follows the
// order of gathering.
std::string Stable(IESIFile* f) {
  std::istringstream in(esitest::Dump(f));
  std::string line, out;
  bool skip = false;
  while (std::getline(in, line)) {
    // Only a line that starts with "section " changes the state, so a skipped header takes its
    // records with it up to the next header. Lines before the first header are kept.
    if (line.rfind("section ", 0) == 0)
      skip = line.find(" PChar") != std::string::npos || line.find(" PCValueInfo") != std::string::npos;
    if (!skip) out += line + "\n";
  }
  return out;
}

TEST(EsiSchema, DuplicateSavesTheSameRecords) {
  TempDir dir;
  Program prog;
  // A break with data, a segment group with its segment and code section, a type.
  std::uint8_t code[4] = {0x12, 0x34, 0x56, 0x78};
  std::uint8_t cond[2] = {9, 9};
  // The condition bytes need no Add: CBreakInfo gives their count in the field at offset 12, here
  // 2, so saving can gather them through the pointer.
  CBreakInfo brk{1, &prog.values[0], cond, 2, 0, 5, nullptr, nullptr, 0};
  prog.line.BreakCount = 1;
  prog.line.Breaks = &brk;
  prog.line.ValueCount = 1;
  prog.line.Values = &prog.list[1];
  CSectionInfo sec{0, 0x100, code, 4, 0, nullptr};
  char segName[] = "CSEG";
  CSegmentInfo seg{segName, 1, 1, &prog.line, 2, prog.values, 1, &sec};
  CSegmentGroupInfo group{prog.code, prog.code, 8, 0, 0, 0, 0xFFFFFFFF, 1, &seg};
  char tname[] = "int";
  CTypeInfo type{0, tname, 16, 1, nullptr};
  prog.values[1].TypeInfo = &type;

  auto f = Esi();
  prog.AddTo(f.get());
  // The schema describes the section's Data as a pointer to a single byte, not as an array with a
  // count. The four code bytes are therefore added as a block, which is what lets Data[3] be read
  // back below.
  f->GetSection(kData)->Add(code, 4);
  f->GetSection(kSegmentGroupInfo)->Add(&group, 1);
  ASSERT_TRUE(f->SaveToFile(dir.File("one.esi").c_str(), false, false));

  auto loaded = Esi();
  ASSERT_TRUE(loaded->LoadFromFile(dir.File("one.esi").c_str()));
  // Duplicate hands back a bare pointer that the caller has to Release. It is checked by saving it
  // and loading the result.
  IESIFile* dup = loaded->Duplicate();
  ASSERT_NE(dup, nullptr);
  ASSERT_TRUE(dup->SaveToFile(dir.File("two.esi").c_str(), false, false));
  dup->Release();

  auto again = Esi();
  ASSERT_TRUE(again->LoadFromFile(dir.File("two.esi").c_str()));
  EXPECT_EQ(Stable(again.get()), Stable(loaded.get()));
  // Stable leaves the texts out, so at least their total length is compared here.
  EXPECT_EQ(again->GetSection(kPChar)->GetCount(), loaded->GetSection(kPChar)->GetCount());
  EXPECT_EQ(again->GetSection(kPCValueInfoType)->GetCount(), 2);
  const auto* line = static_cast<const CLineInfo*>(again->GetSection(kLineInfo)->GetData());
  EXPECT_EQ(line->Breaks->ConditionData[1], 9);
  EXPECT_STREQ(line->Values[0]->Name, "x");
  EXPECT_STREQ(line->Values[0]->TypeInfo->Name, "int");
  const auto* grp = static_cast<const CSegmentGroupInfo*>(again->GetSection(kSegmentGroupInfo)->GetData());
  EXPECT_EQ(grp->Segments->Sections->Data[3], 0x78);
  // In a pointer field these bits would mean null. LastAddress is not among the type's pointer
  // fields, so it must come back as a plain number.
  EXPECT_EQ(grp->LastAddress, 0xFFFFFFFFu);
}

TEST(EsiSchema, EsiVariantRefusesAFileWithoutTheTypes) {
  TempDir dir;
  auto f = Pure();
  // The plain variant makes just the one section asked for, without types behind it.
  f->Init(1);
  f->GetSection(0)->AddString("text");
  ASSERT_TRUE(f->SaveToFile(dir.File("p.esi").c_str(), false, false));
  auto g = Esi();
  EXPECT_FALSE(g->LoadFromFile(dir.File("p.esi").c_str()));
  EXPECT_FALSE(g->IsLoaded());
  auto h = Pure();
  EXPECT_TRUE(h->LoadFromFile(dir.File("p.esi").c_str()));
  EXPECT_FALSE(HasPredefinedTypes(h.get()));
}

TEST(EsiSchema, PackedAndPlainLoadTheSameRecords) {
  // The call is needed for more than the answer: it also points the binding at the folder that
  // packing loads the library from.
  if (!esitest::KelpAvailable()) GTEST_SKIP() << "Kelp.so is not built in " TARLIN_DIST_DIR;
  TempDir dir;
  Program prog;
  auto f = Esi();
  prog.AddTo(f.get());
  ASSERT_TRUE(f->SaveToFile(dir.File("plain.esi").c_str(), false, false));
  ASSERT_TRUE(f->SaveToFile(dir.File("packed.esi").c_str(), false, true));
  const auto packed = ReadFile(dir.File("packed.esi"));
  ASSERT_GT(packed.size(), 32u);
  EXPECT_EQ(packed[8], 1);
  // The size at offset 4 remains that of the unpacked image. Packed files repeat it at offset 28,
  // where a plain file has its section count. Only the low two bytes are compared: 0x40 and 0x05
  // give 1344.
  EXPECT_EQ(packed[4] | packed[5] << 8, 1344);
  EXPECT_EQ(packed[28] | packed[29] << 8, 1344);
  EXPECT_LT(packed.size(), 1344u);

  auto a = Esi(), b = Esi();
  ASSERT_TRUE(a->LoadFromFile(dir.File("plain.esi").c_str()));
  ASSERT_TRUE(b->LoadFromFile(dir.File("packed.esi").c_str()));
  // The full listings can be compared without Stable, because both files were saved from the same
  // object and so gathered in the same order.
  EXPECT_EQ(esitest::Dump(a.get()), esitest::Dump(b.get()));
  // The id follows the flag byte at offset 8 of the header, so index -1 is that flag.
  EXPECT_EQ(static_cast<const std::uint8_t*>(b->GetId())[-1], 0);  // unpacked header: flag 0
}

TEST(EsiSchema, PackingTheBareHeader) {
  if (!esitest::KelpAvailable()) GTEST_SKIP() << "Kelp.so is not built in " TARLIN_DIST_DIR;
  TempDir dir;
  auto f = Pure();
  f->Init(0);
  ASSERT_TRUE(f->SaveToFile(dir.File("e.esi").c_str(), false, true));
  const auto bytes = ReadFile(dir.File("e.esi"));
  // Packing is not skipped when it gains nothing: a bare 32-byte header grows to at least 36
  // bytes, and loading brings it back to 32.
  ASSERT_GE(bytes.size(), 36u);
  auto g = Pure();
  ASSERT_TRUE(g->LoadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
  EXPECT_EQ(g->GetSectionCount(), 0);
  EXPECT_EQ(g->GetImageSize(), 32);
}

}  // namespace

namespace {

// Runs a program from an argument vector; its standard output and exit status.
std::pair<std::string, int> RunProgram(const std::vector<std::string>& args) {
  const testsupport::ChildResult r = testsupport::RunChild(args);
  return {r.Out, r.ExitStatus()};
}

TEST(EsiSchema, DumpProgramListsAFile) {
  const std::string dump = std::string(TARLIN_BINARY_DIR) + "/devbin/esidump";
  // The dump tool is a separate program that a build may leave out, so its absence skips the test.
  if (access(dump.c_str(), X_OK) != 0) GTEST_SKIP() << "esidump is not built";
  TempDir dir;
  Program prog;
  auto f = Esi();
  prog.AddTo(f.get());
  ASSERT_TRUE(f->SaveToFile(dir.File("d.esi").c_str(), false, false));
  const auto [out, rc] = RunProgram({dump, dir.File("d.esi")});
  EXPECT_EQ(rc, 0);
  // Offsets after the plus signs are those of the file, while the record sizes are those in
  // memory: CValueInfo is 72 bytes in the file and 112 here. Numbers are in hex, so 42 shows as
  // 2a. PChar's 18 is 5 + 2 + 5 + 6, the four texts with their terminators.
  for (const char* want :
       {"image 1344 bytes, 26 sections, predefined types\n", "section 7 CValueInfo: 2 x 112\n",
        "  [1] +0=\"x\" +4=20 +8=\"CODE\" +12=0 +16=0 +20=CValueInfo[0] +24=0 +28=2a", "section 21 CAreaInfo: 1 x 32\n",
        "  [0] +0=2 +4={CValueInfo[0] CValueInfo[1]} +8=\"a.asm\" +12=null\n", "section 23 PChar: 18 x 1\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  const auto [out2, rc2] = RunProgram({dump, dir.File("missing.esi")});
  EXPECT_EQ(rc2, 1);
}

}  // namespace
