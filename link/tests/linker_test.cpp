// The linker over object files written record by record: placement, relocation, link-time
// expressions, publics and externals, options, the stack record and damaged inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "link/link_eval.h"
#include "link/tests/fixture.h"
#include "objfile/esi.h"
#include "objfile/esi_dump.h"
#include "tools/dev/testsupport/childprocess.h"

namespace fs = std::filesystem;
using namespace linkfx;

namespace {

// Gives each test a scratch folder of its own and makes it the current one, so the bare file names
// passed to Put and RunLink land there. The process id and the test name in the folder's name keep
// tests running side by side apart.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("linktest_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would otherwise bring old outputs into
    // tests that check whether a file exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The scratch folder must stop being the current one before it is removed.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // A module with one memory CODE of 0..last whose absolute segment is given.
  static Module Code(std::uint32_t last = 0xFF) {
    Module m;
    Memory mem;
    mem.last = last;
    mem.segments.push_back(Segment{"CODE"});
    m.memories.push_back(mem);
    return m;
  }
  // Relies on Code having put the absolute segment first; Reloc appends behind it.
  static Segment& Abs(Module& m) { return m.memories[0].segments[0]; }
  // The reference points into the segment vector, so another call for the same module may leave it
  // dangling. Fill the segment before adding the next one.
  static Segment& Reloc(Module& m, const std::string& name) {
    m.memories[0].segments.push_back(Segment{name, true});
    return m.memories[0].segments.back();
  }
  // Returns the name so that writing a file can stand inside the argument list of RunLink. A
  // refused write marks the test as failed but lets it go on.
  std::string Put(const Module& m, const std::string& name) {
    EXPECT_TRUE(Write(m, name));
    return name;
  }
  static std::string Error(const LinkResult& r) { return r.errors.empty() ? "" : r.errors[0]; }
  // Byte address -> byte of memory CODE in the linked file.
  static std::map<std::uint32_t, int> Bytes(const std::string& file, const std::string& memory = "CODE") {
    // Bytes at the same address collapse into one entry, so the size of the map counts distinct
    // addresses.
    std::map<std::uint32_t, int> out;
    for (auto [a, b] : MemoryBytes(file, memory)) out[a] = b;
    return out;
  }
  // The placed segment symbols of the linked file: name -> (address, size).
  static std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> Placed(const std::string& file) {
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> out;
    IESIFile* f = esi::CreateFileObject(true);
    if (f->LoadFromFile(file.c_str())) {
      IESISection* s = f->GetSection(esi::kValueInfo);
      const auto* v = static_cast<const esi::CValueInfo*>(s->GetData());
      for (int i = 0; i < s->GetCount(); ++i)
        if (v[i].Flags == 20 && v[i].Name) out[v[i].Name] = {v[i].First, v[i].Count};
    }
    f->Release();
    return out;
  }

  fs::path dir_, old_;
};

// Leaves size at 0, so Write derives it from the number of bytes.
Section Data(std::uint32_t start, std::vector<std::uint8_t> bytes) {
  Section s;
  s.start = start;
  s.data = std::move(bytes);
  return s;
}

// 1 + 1 + ... : a tree as deep as it is long.
std::vector<Node> Chain(int n) {
  // Operands are pushed before their operator, so the root is the last node: Chain(3) gives 5
  // nodes, with node 2 adding 0 and 1, and node 4 adding 2 and 3. The sizes in the operator's
  // initializer are read before it is appended, hence the -2 and -1.
  std::vector<Node> nodes{Node{2, 1}};
  for (int i = 1; i < n; ++i) {
    nodes.push_back(Node{2, 1});
    nodes.push_back(Node{2 | 16, 0, static_cast<int>(nodes.size()) - 2, static_cast<int>(nodes.size()) - 1});
  }
  return nodes;
}

// Having no data makes this a reservation: it takes up addresses but brings no bytes.
Section Room(std::uint32_t start, std::uint32_t size) {
  Section s;
  s.start = start;
  s.size = size;
  return s;
}

}  // namespace

// The absolute block covers 0x10 to 0x1F, which leaves a hole of 0x10 units below it. A fills that
// hole exactly, while B needs 0x20 units and has to go behind the block. B is added first, so A's
// place at 0 doesn't come from the order in the module.
TEST_F(LinkTest, RelocatableSegmentsGoIntoTheFirstHoleThatHoldsThem) {
  Module m = Code();
  Abs(m).sections.push_back(Data(0x10, std::vector<std::uint8_t>(0x10, 0xAA)));
  Reloc(m, "B").sections.push_back(Room(0, 0x20));
  Reloc(m, "A").sections.push_back(Data(0, std::vector<std::uint8_t>(0x10, 0x11)));
  const LinkResult r = RunLink({Put(m, "m.obj")}, "out.esi");
  ASSERT_TRUE(r.ok) << Error(r);
  const auto placed = Placed("out.esi");
  EXPECT_EQ(placed.at("A"), std::make_pair(0x0u, 0x10u));
  EXPECT_EQ(placed.at("B"), std::make_pair(0x20u, 0x20u));
  // A reservation keeps its room but is in no segment record of the linked file.
  const auto bytes = Bytes("out.esi");
  // 0x10 bytes of A and 0x10 of the absolute block; the 0x20 units reserved by B add none.
  EXPECT_EQ(bytes.size(), 0x20u);
  EXPECT_EQ(bytes.at(0x0F), 0x11);
  EXPECT_EQ(bytes.at(0x10), 0xAA);
}

TEST_F(LinkTest, ContributionsOfModulesFollowEachOther) {
  Module a = Code(), b = Code();
  Reloc(a, "CODE1").sections.push_back(Data(0, std::vector<std::uint8_t>(10, 1)));
  // The other letter case must still join the segment of module a. Placed looks names up with
  // their case, so finding CODE1 below also shows that the first spelling is kept.
  Reloc(b, "code1").sections.push_back(Data(0, std::vector<std::uint8_t>(6, 2)));
  Abs(b).sections.push_back(Data(0, {9}));
  const LinkResult r = RunLink({Put(a, "a.obj"), Put(b, "b.obj")}, "out.esi");
  ASSERT_TRUE(r.ok) << Error(r);
  // Module b's absolute byte takes address 0, so the merged segment starts at 1 with 10 + 6 units:
  // a's part fills 1 to 10 and b's part 11 to 16. The bytes checked below are the two sides of the
  // seam and the last one.
  EXPECT_EQ(Placed("out.esi").at("CODE1"), std::make_pair(1u, 16u));
  const auto bytes = Bytes("out.esi");
  EXPECT_EQ(bytes.at(10), 1);
  EXPECT_EQ(bytes.at(11), 2);
  EXPECT_EQ(bytes.at(16), 2);
}

// The memory runs from 0 to 0xFF, both included. The absolute byte at 0 pushes R to address 1, so
// 0xFF units end exactly on 0xFF and 0x100 units would need address 0x100. Two absolute bytes fit
// at 0xFE but not at 0xFF. In the overlapping case, 0x18 to 0x1B lies inside 0x10 to 0x1F; the
// descending case shows that the order in which sections arrive doesn't matter.
TEST_F(LinkTest, BoundsOfTheMemory) {
  struct Case {
    const char* what;
    std::vector<Section> absolute;
    std::uint32_t relocSize;  // 0: none
    std::string error;
  } cases[] = {
      // A relocatable segment may end on the memory's last address.
      {"relocatable ends on the last address", {Data(0, {1})}, 0xFF, ""},
      {"relocatable one unit too long", {Data(0, {1})}, 0x100, "Can't relocate segment R"},
      {"absolute ends on the last address", {Data(0xFE, {1, 2})}, 0, ""},
      {"absolute past the last address", {Data(0xFF, {1, 2})}, 0, "CODE : segment bounds violation (overlapping)"},
      // clang-format off
      {"overlapping absolute sections", {Room(0x10, 0x10), Room(0x18, 4)}, 0, "CODE : segment bounds violation (overlapping)"},
      // clang-format on
      {"adjacent absolute sections", {Room(0x10, 0x10), Room(0x20, 4)}, 0, ""},
      {"descending adjacent sections", {Room(0x20, 4), Room(0x10, 0x10)}, 0, ""},
  };
  for (const Case& c : cases) {
    Module m = Code();
    Abs(m).sections = c.absolute;
    if (c.relocSize) Reloc(m, "R").sections.push_back(Room(0, c.relocSize));
    const LinkResult r = RunLink({Put(m, "m.obj")}, "out.esi");
    // An empty expected text stands for a link that must succeed.
    EXPECT_EQ(r.ok, c.error.empty()) << c.what;
    EXPECT_EQ(Error(r), c.error) << c.what;
  }
}

// Fields are read with the low byte first. In the first case 5A C1 is 0xC15A, and bits 4 to 11
// hold 0x15; adding 0x23 gives 0x38, so the word becomes 0xC38A, stored as 8A C3. The shift is
// applied to the value before it goes into the field: 0x1234 shifted right by 8 leaves 0x12. In
// the fourth case 3 moved to bit 4 is joined with the 0x01 already there, giving 0x31.
TEST_F(LinkTest, PatchesFieldsAsBitFields) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> before;
    Relocation rel;
    std::uint32_t value;
    std::vector<std::uint8_t> after;
  } cases[] = {
      // Mode 2, width 8 at position 4: the field spans two bytes; the other bits stay.
      {"add across bytes", {0x5A, 0xC1}, {2, 0, 8, 4}, 0x23, {0x8A, 0xC3}},
      {"subtract", {0x10, 0x00}, {1, 0, 8, 0}, 0x03, {0x0D, 0x00}},
      {"or with shift", {0x00, 0xF0}, {12, 0, 8, 0, 8, -32768, 65535}, 0x1234, {0x12, 0xF0}},
      {"or into bits already there", {0x01, 0x00}, {0, 0, 4, 4}, 0x3, {0x31, 0x00}},
      {"add of 16 bits", {0x02, 0x00}, {2, 0, 16, 0}, 0x1FE, {0x00, 0x02}},
  };
  for (const Case& c : cases) {
    Module m = Code();
    m.values.push_back(Value{"v", 32, c.value});
    // The cases are const, so a copy takes the index of the one value in the module.
    Relocation rel = c.rel;
    rel.value = 0;
    Section s = Data(0x40, c.before);
    s.relocations.push_back(rel);
    Abs(m).sections.push_back(s);
    const LinkResult r = RunLink({Put(m, "m.obj")}, "out.esi");
    ASSERT_TRUE(r.ok) << c.what << ": " << Error(r);
    const auto bytes = Bytes("out.esi");
    EXPECT_EQ(bytes.at(0x40), c.after[0]) << c.what;
    // Checked even where the field ends in the first byte, to show that the neighbour keeps its
    // bits.
    EXPECT_EQ(bytes.at(0x41), c.after[1]) << c.what;
  }
}

// The relocations of kind 12 bring their limits in the record. Those of kind 2 leave both at 0 and
// are still held to -128..255, the span of an 8-bit field read as signed or unsigned. Refused are
// 300 and 256, one of them just past the upper limit; -128 sits on the lower one and passes. The
// message names the module, the segment and the value ahead of the reason.
TEST_F(LinkTest, ValueThatDoesNotFitItsFieldIsAnError) {
  struct Case {
    Relocation rel;
    std::uint32_t value;
    std::string error;
  } cases[] = {
      {{12, 0, 8, 0, 0, -128, 255}, 300, "m.obj : R : far : Operand 300 not in range [-128..255]"},
      {{2, 0, 8, 0}, 0x100, "m.obj : R : far : Operand 256 not in range [-128..255]"},
      {{12, 0, 8, 0, 0, -128, 255}, static_cast<std::uint32_t>(-128), ""},
      {{2, 0, 8, 0}, static_cast<std::uint32_t>(-1), ""},  // 0 + -1 = 0xFF, a byte either way
  };
  for (const Case& c : cases) {
    Module m = Code();
    m.values.push_back(Value{"far", 32, c.value});
    Relocation rel = c.rel;
    rel.value = 0;
    Section s = Data(0, {0});
    s.relocations.push_back(rel);
    Reloc(m, "R").sections.push_back(s);
    const LinkResult r = RunLink({Put(m, "m.obj")}, "out.esi");
    EXPECT_EQ(Error(r), c.error);
  }
}

TEST_F(LinkTest, ExpressionsAreEvaluatedAfterPlacementAndResolution) {
  // Module a: public "target" in relocatable segment R at offset 2; module b: a byte
  // holding (target - base) / 2 where base is an address of its absolute segment, and a
  // byte holding target + 1, used by two relocations.
  Module a = Code();
  a.values.push_back(Value{"target", 1 | 16, 2});
  Segment& r = Reloc(a, "R");
  r.sections.push_back(Data(0, {0, 0, 0, 0}));
  // Listing target among R's values ties it to the segment, so its address 2 moves along when R is
  // placed.
  r.valueFirst = 0;
  r.valueCount = 1;
  // Fills 0 to 0x0F, which forces R away from 0; with R left at 0, a target that was never moved
  // would go unnoticed.
  Abs(a).sections.push_back(Data(0, std::vector<std::uint8_t>(0x10, 0)));

  Module b = Code();
  b.values = {Value{"target", 2 | 32}, Value{"base", 16, 0x04}, Value{"", 8, 0, 2, 0, "", 4},
              Value{"", 8, 0, 2, 0, "", 6}};
  // The scope lists the external target, which is how it gets connected to the public of module a.
  b.scope = {0};
  // Node 2 is target - base, and node 4 divides it by the constant in node 3; that is value 2.
  // Node 6 is target + 1, which is value 3. Both trees share node 0, the leaf for target, so
  // evaluating one must leave it usable for the other.
  b.nodes = {Node{2, 0, -1, -1, 0}, Node{1, 0, -1, -1, 1},
             Node{2 | 32, 0, 0, 1}, Node{2, 2},
             Node{2 | 64, 0, 2, 3}, Node{2, 1},
             Node{2 | 16, 0, 0, 5}};
  Section s = Data(0x20, {0, 0, 0});
  // The last two relocations name the same value 3 with different kinds: 12 writes it to offset 1,
  // and 2 adds it to the zero byte at offset 2. A second evaluation that changed the result would
  // make the two bytes differ.
  s.relocations = {{12, 0, 8, 0, 0, -128, 255, 2}, {12, 1, 8, 0, 0, -128, 255, 3}, {2, 2, 8, 0, 0, 0, 0, 3}};
  Abs(b).sections.push_back(s);
  const LinkResult res = RunLink({Put(a, "a.obj"), Put(b, "b.obj")}, "out.esi");
  ASSERT_TRUE(res.ok) << Error(res);
  // R lies at 0x10, so target = 0x12: (0x12 - 4) / 2 = 7 and 0x13 (evaluated once, used twice).
  const auto bytes = Bytes("out.esi");
  EXPECT_EQ(bytes.at(0x20), 7);
  EXPECT_EQ(bytes.at(0x21), 0x13);
  EXPECT_EQ(bytes.at(0x22), 0x13);
}

// The cases use operators on kinds they don't accept, zero divisors for both division and
// remainder, an unknown code, an external without a public, a node that is its own left and right
// operand, and a tree about 6000 levels deep. The last two must end in an error message instead of
// endless or too deep recursion.
TEST_F(LinkTest, RefusedExpressionsFailTheLink) {
  struct Case {
    std::vector<Node> nodes;
    std::string error;
  } cases[] = {
      {{Node{1, 4}, Node{2, 0}, Node{2 | 64, 0, 0, 1}}, "Invalid expression (operator / does not take these operands)"},
      {{Node{2, 4}, Node{2, 0}, Node{2 | 64, 0, 0, 1}}, "Invalid expression (division by zero)"},
      {{Node{2, 4}, Node{2, 0}, Node{2 | 80, 0, 0, 1}}, "Invalid expression (division by zero)"},
      {{Node{2, 4}, Node{2, 1}, Node{2 | 400, 0, 0, 1}}, "Invalid expression (unknown operator 400)"},
      {{Node{1, 4}, Node{1, 1}, Node{1 | 16, 0, 0, 1}}, "Invalid expression (operator + does not take these operands)"},
      {{Node{2, 0, -1, -1, 1}}, "ext : undefined external symbol"},
      {{Node{2 | 16, 0, 0, 0}}, "Invalid expression (the value cannot be computed)"},  // a loop
      {Chain(6000), "Invalid expression (nested too deeply)"},
  };
  for (const Case& c : cases) {
    Module m = Code();
    // The value ext is not in the module's scope, so resolving externals passes it by and the
    // failure appears when the expression reaches it. That is why its message carries the module,
    // segment and value names too.
    m.values = {Value{"sum", 8, 0, 2, 0, "", 0}, Value{"ext", 2}};
    m.nodes = c.nodes;
    // The root is the last node in these lists, as it is in Chain.
    m.values[0].expression = static_cast<int>(c.nodes.size()) - 1;
    Section s = Data(0, {0});
    s.relocations.push_back({12, 0, 8, 0, 0, -128, 255, 0});
    Abs(m).sections.push_back(s);
    const LinkResult r = RunLink({Put(m, "m.obj")}, "out.esi");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Error(r), "m.obj : CODE : sum : " + c.error);
  }
}

// Calls Apply directly on hand-made nodes. The kinds decide what is accepted: 1 minus 1 gives kind
// 2, 1 minus 2 stays kind 1, and 2 minus 1 or 1 plus 1 is refused. Division truncates toward zero,
// so 7 by -2 gives -3 with remainder 1. A shift by 33 acts like a shift by 1, and shifting -8
// right keeps the sign. INT32_MIN divided by -1 must wrap to INT32_MIN, since a plain signed
// division overflows there.
TEST(LinkEvaluator, OperatorRules) {
  using Tolm::CLinkEvaluator;
  struct Case {
    std::uint32_t code, lk;
    std::int32_t l;
    std::uint32_t rk;
    std::int32_t r;
    bool ok;
    std::uint32_t kind;
    std::int32_t value;
  } cases[] = {
      {64, 2, 7, 2, -2, true, 2, -3},        {80, 2, 7, 2, -2, true, 2, 1},
      {128, 2, 1, 2, 33, true, 2, 2},        {144, 2, -8, 2, 1, true, 2, -4},
      {32, 1, 0x30, 1, 0x10, true, 2, 0x20}, {32, 1, 0x30, 2, 0x10, true, 1, 0x20},
      {32, 2, 0x30, 1, 0x10, false, 0, 0},   {16, 2, 5, 1, 0x10, true, 1, 0x15},
      {16, 1, 5, 1, 0x10, false, 0, 0},      {224, 2, -1, 2, 0, true, 2, 1},
      {240, 1, 5, 2, 0, false, 0, 0},        {288, 2, 3, 2, 3, true, 2, 1},
      {304, 2, 3, 2, 3, true, 2, 0},         {64, 2, INT32_MIN, 2, -1, true, 2, INT32_MIN},
      {96, 2, 5, 0, 0, true, 2, -5},         {208, 2, 0, 0, 0, true, 2, -1},
      {112, 1, 5, 0, 0, false, 0, 0},        {192, 2, 6, 2, 3, true, 2, 5},
  };
  for (const Case& c : cases) {
    esi::CExpressionInfo l{c.lk, static_cast<std::uint32_t>(c.l)}, r{c.rk, static_cast<std::uint32_t>(c.r)};
    // A right kind of 0 marks an operator with one operand, which gets a null right node.
    esi::CExpressionInfo node{c.code, 0, &l, c.rk ? &r : nullptr, nullptr};
    Tolm::CEvalFailure failure;
    // Apply stores its result in the node itself, so kind and value are read back from there, and
    // just when it accepted the operands.
    EXPECT_EQ(CLinkEvaluator::Apply(c.code, &node, failure), c.ok) << c.code;
    if (c.ok) {
      // The low four bits of the word hold the kind; the operator codes are multiples of 16 and
      // lie above them.
      EXPECT_EQ(node.Node & 15u, c.kind) << c.code;
      EXPECT_EQ(static_cast<std::int32_t>(node.Value), c.value) << c.code;
    }
  }
}

TEST_F(LinkTest, PublicsAndExternals) {
  Module a = Code(), b = Code(), c = Code();
  a.values = {Value{"Start", 1 | 32, 0x42}};
  b.values = {Value{"START", 1 | 32, 1}};
  c.values = {Value{"start", 2 | 32}, Value{"missing", 2 | 32}};
  // The external missing exists as a record but is left out of the scope, so the first link passes
  // without a public for it. Adding it to the scope further down makes the same module fail.
  c.scope = {0};
  Section s = Data(0, {0});
  s.relocations.push_back({12, 0, 8, 0, 0, -128, 255, 0});
  Abs(c).sections.push_back(s);
  Put(a, "a.obj");
  Put(b, "b.obj");
  Put(c, "c.obj");
  // An external resolves to the public of the same name in any letter case.
  LinkResult r = RunLink({"a.obj", "c.obj"}, "out.esi");
  ASSERT_TRUE(r.ok) << Error(r);
  EXPECT_EQ(Bytes("out.esi").at(0), 0x42);
  // The message spells the name as the later module does.
  EXPECT_EQ(Error(RunLink({"a.obj", "b.obj"}, "out.esi")), "START : duplicate");
  // Module a has no sections, so linking it twice can't fail on overlapping segments and gets as
  // far as the duplicate public.
  EXPECT_EQ(Error(RunLink({"a.obj", "a.obj"}, "out.esi")), "Start : duplicate");
  EXPECT_EQ(Error(RunLink({"a.obj", "b.obj"}, "out.esi", "RUSSIAN")), "START : повторяется");
  c.scope = {0, 1};
  Put(c, "c.obj");
  EXPECT_EQ(Error(RunLink({"a.obj", "c.obj"}, "out.esi")), "missing : undefined external symbol");
  // Without module a both externals are undefined, and the first one in the scope is reported. The
  // language name is accepted in lower case here and in upper case above.
  EXPECT_EQ(Error(RunLink({"c.obj"}, "out.esi", "russian")), "start : внещний символ не определен");
}

// In the first case the input that doesn't exist stands before the bad option, yet the option is
// reported, so options are checked before inputs are loaded. A second image for the same memory
// counts as an unknown option. Quotes around names are removed, a bare library name after -A is
// looked up in the library folder, and Esilib.so serves as a library that loads but has no
// PostLink.
TEST_F(LinkTest, OptionsAndInputNames) {
  Module m = Code();
  Abs(m).sections.push_back(Data(0, {1}));
  Put(m, "m.obj");
  const struct {
    std::vector<std::string> args;
    std::string name;
    std::string error;
  } cases[] = {
      {{"nothing.obj", "-X"}, "out.esi", "Unknown option : X"},
      {{"-HCODE=hex", "-HCODE=bin", "m.obj"}, "out.esi", "Unknown option : HCODE=bin"},
      {{"-HCODE"}, "out.esi", "Unknown option : HCODE"},
      {{"m.obj"}, "", "Output file name not specified!"},
      {{"nothing.obj"}, "out.esi", "Error loading : nothing.obj"},
      {{"\"m.obj\""}, "out.esi", ""},
      {{"m.obj"}, "nodir/out.esi", "Error saving nodir/out.esi"},
      {{"-A\"NoSuch.so\"", "m.obj"}, "out.esi", "Can't load library " TARLIN_DIST_DIR "/NoSuch.so"},
      {{"-AEsilib.so", "m.obj"}, "out.esi", "Can't find 'PostLink' in " TARLIN_DIST_DIR "/Esilib.so"},
  };
  for (const auto& c : cases) {
    const LinkResult r = RunLink(c.args, c.name);
    EXPECT_EQ(r.ok, c.error.empty()) << c.error;
    EXPECT_EQ(Error(r), c.error);
  }
  // The container library comes from the folder passed to Link, so a wrong folder fails the link
  // even though the input is fine.
  EXPECT_EQ(Error(RunLink({"m.obj"}, "out.esi", "English", "/nowhere/")), "Can't load library /nowhere/Esilib.so");
}

// Inputs that contradict themselves must end in a message naming the file, not in reads beyond the
// loaded image.
TEST_F(LinkTest, DamagedInputs) {
  Module old = Code();
  old.version = 9;
  Put(old, "old.obj");
  EXPECT_EQ(Error(RunLink({"old.obj"}, "out.esi")), "old.obj : invalid ESI version 9 (10 expected)");

  Module m = Code();
  Section s = Data(0, {1, 2});
  // Write keeps an explicit size, so the record claims 100 units over 2 bytes of data.
  s.size = 100;  // more units than the file holds
  Abs(m).sections.push_back(s);
  Put(m, "long.obj");
  EXPECT_EQ(Error(RunLink({"long.obj"}, "out.esi")), "long.obj : damaged object file (segment CODE)");

  Module r = Code();
  r.values.push_back(Value{"v", 32, 1});
  Section t = Data(0, {1, 2});
  // Offset 1 with 16 bits needs bytes 1 and 2, but the data ends with byte 1.
  t.relocations.push_back({2, 1, 16, 0, 0, 0, 0, 0});  // two bytes from the last one
  Abs(r).sections.push_back(t);
  Put(r, "reloc.obj");
  EXPECT_EQ(Error(RunLink({"reloc.obj"}, "out.esi")), "reloc.obj : damaged object file (segment CODE)");

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // link reads it.
  std::ofstream("junk.obj") << "not an object file";
  EXPECT_EQ(Error(RunLink({"junk.obj"}, "out.esi")), "Error loading : junk.obj");
}

// The reservation in XDATA ends at 0x120. The modules ask for 32 and 64 units of stack; the larger
// request counts, not the sum, so the stack record starts at 0x120 + 0x40 = 0x160. Adding the
// requests would give 0x180.
TEST_F(LinkTest, StackFollowsTheDataOfTheLastMemory) {
  Module a = Code(), b = Code();
  a.memories.push_back(Memory{"XDATA", "%DefaultDataMemory", 8, 0, 0xFFFF, {Segment{"XDATA"}}});
  a.memories[1].segments[0].sections.push_back(Room(0x100, 0x20));
  a.pointers = {{"%DefaultStackMemory", 32}};
  b.pointers = {{"%DefaultStackMemory", 64}, {"%DefaultCodeMemory", 5}};
  ASSERT_TRUE(RunLink({Put(a, "a.obj"), Put(b, "b.obj")}, "out.esi").ok);
  IESIFile* f = esi::CreateFileObject(true);
  ASSERT_TRUE(f->LoadFromFile("out.esi"));
  IESISection* s = f->GetSection(esi::kPointerInfo);
  const auto* p = static_cast<const esi::CPointerInfo*>(s->GetData());
  // Three pointer records went in: the one for code is passed on, and the two for the stack become
  // a single record at the end.
  ASSERT_EQ(s->GetCount(), 2);
  EXPECT_STREQ(p[0].Memory, "%DefaultCodeMemory");
  EXPECT_STREQ(p[1].Memory, "%DefaultStackMemory");
  EXPECT_EQ(p[1].Start, 0x160u);
  f->Release();

  // With no stack request in the input, no stack record may be made up.
  ASSERT_TRUE(RunLink({Put(Code(), "c.obj")}, "out2.esi").ok);
  f = esi::CreateFileObject(true);
  ASSERT_TRUE(f->LoadFromFile("out2.esi"));
  EXPECT_EQ(f->GetSection(esi::kPointerInfo)->GetCount(), 0);
  f->Release();
}

// CODE has data but no -H entry, so no out.hex may appear. DATA has 4-byte units: unit 0x5000 is
// byte 0x14000, which needs the extended-address record 0001 followed by offsets from 4000 on.
TEST_F(LinkTest, ImagesOfTheMappedMemoriesOnly) {
  Module m = Code();
  Abs(m).sections.push_back(Data(0x10, {0x01}));
  m.memories.push_back(Memory{"DATA", "%DefaultDataMemory", 32, 0, 0xFFFF, {Segment{"DATA"}}});
  std::vector<std::uint8_t> words(40);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint8_t>(i);
  m.memories[1].segments[0].sections.push_back(Data(0x5000, words));
  // An image left from before must be replaced, not kept or extended.
  std::ofstream("out.dat") << "old";
  const LinkResult r = RunLink({Put(m, "m.obj"), "-HDATA=dat"}, "out.esi");
  ASSERT_TRUE(r.ok) << Error(r);
  EXPECT_FALSE(fs::exists("out.hex"));
  // Binary mode keeps the CR LF line ends, which are part of what is compared.
  std::ifstream in("out.dat", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Ten 4-byte units as records of 4, 4 and 2 units at the byte address 0x14000.
  EXPECT_EQ(text.str(),
            ":020000040001F9\r\n"
            ":10400000000102030405060708090A0B0C0D0E0F38\r\n"
            ":10401000101112131415161718191A1B1C1D1E1F28\r\n"
            ":0840200020212223242526277C\r\n"
            ":00000001FF\r\n");
}

TEST_F(LinkTest, PostLinkStep) {
  Module m = Code();
  Abs(m).sections.push_back(Data(0x10, {0x01}));
  Put(m, "m.obj");
  // STUB_POSTLINK is joined in as a string literal, and the inner quotes become part of the
  // argument for the linker to remove.
  const std::string stub = "-A\"" STUB_POSTLINK "\"";
  // The step's additions reach the images: the linker writes them from the file it reads back.
  LinkResult r = RunLink({stub, "m.obj", "-HCODE=hex,#INFO=inf"}, "out.esi", "Russian");
  ASSERT_TRUE(r.ok) << Error(r);
  std::ifstream called("out.esi.called");
  std::string args((std::istreambuf_iterator<char>(called)), std::istreambuf_iterator<char>());
  // The stub's record shows what the step receives: the output name, the library folder with its
  // final slash and the language as the caller spelled it.
  EXPECT_EQ(args, "out.esi|" TARLIN_DIST_DIR "/|Russian");
  std::ifstream inf("out.inf"), hex("out.hex");
  std::string infText((std::istreambuf_iterator<char>(inf)), std::istreambuf_iterator<char>());
  std::string hexText((std::istreambuf_iterator<char>(hex)), std::istreambuf_iterator<char>());
  // No input has a memory #INFO, so these four bytes can come just from what the step added to the
  // linked file. The CODE image beside it still holds the byte of m.obj at 0x10.
  EXPECT_EQ(infText, ":04000000494E464FD0\r\n:00000001FF\r\n");
  EXPECT_EQ(hexText, ":0100100001EE\r\n:00000001FF\r\n");

  // Without -H only the step writes images.
  ASSERT_TRUE(RunLink({stub, "m.obj"}, "plain.esi").ok);
  EXPECT_FALSE(fs::exists("plain.hex"));

  // A failing step fails the link with the step's own text; the linker writes no image.
  r = RunLink({stub, "m.obj", "-HCODE=hex"}, "fail.esi");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Error(r), "stub: cannot write images");
  EXPECT_FALSE(fs::exists("fail.hex"));

  // linkcmd counts it as an error and exits non-zero.
  EXPECT_NE(testsupport::RunChild({TARLIN_DIST_DIR "/linkcmd", "-E-", "-Pfail.esi", stub, "m.obj"}).Status, 0);
  EXPECT_TRUE(fs::exists("fail.err"));
}

TEST_F(LinkTest, SourceNamesRelativeToTheBaseFolder) {
  fs::create_directories("proj/src");
  fs::create_directories("other");
  Module a = Code(), b = Code();
  a.source = "a.asm";
  b.source = "../../other/b.asm";
  Put(a, "proj/src/a.obj");
  Put(b, "proj/src/b.obj");
  ASSERT_TRUE(RunLink({"-B\"proj\"", "proj/src/a.obj", "proj/src/b.obj"}, "proj/out.esi").ok);
  IESIFile* f = esi::CreateFileObject(true);
  ASSERT_TRUE(f->LoadFromFile("proj/out.esi"));
  IESISection* s = f->GetSection(esi::kDependenceInfo);
  const auto* d = static_cast<const esi::CDependenceInfo*>(s->GetData());
  // The root record comes first, named after the output without its folder, followed by one record
  // for each of the two modules.
  ASSERT_EQ(s->GetCount(), 3);
  EXPECT_STREQ(d[0].Name, "out.esi");
  ASSERT_EQ(d[0].Count, 2u);
  EXPECT_STREQ(d[0].Children[0].Name, "src/a.asm");
  EXPECT_STREQ(d[0].Children[1].Name, "../other/b.asm");
  // The scopes name the same stored texts.
  IESISection* areas = f->GetSection(esi::kAreaInfo);
  ASSERT_EQ(areas->GetCount(), 2);
  EXPECT_STREQ(static_cast<const esi::CAreaInfo*>(areas->GetData())[1].Name, "../other/b.asm");
  f->Release();

  // Without -B the names are absolute.
  ASSERT_TRUE(RunLink({"proj/src/a.obj"}, "out.esi").ok);
  f = esi::CreateFileObject(true);
  ASSERT_TRUE(f->LoadFromFile("out.esi"));
  d = static_cast<const esi::CDependenceInfo*>(f->GetSection(esi::kDependenceInfo)->GetData());
  EXPECT_EQ(std::string(d[0].Children[0].Name), (fs::current_path() / "proj/src/a.asm").string());
  f->Release();
}

// R5 is defined in both modules in different letter case, and module a also refers to it through a
// nameless record. Merging has to bring these under one spelling while the Index pointers of v and
// w still lead to the right register.
TEST_F(LinkTest, RegistersAreMergedByName) {
  Module a = Code(), b = Code();
  a.values = {Value{"R5", 0, 0, 3, 1, "="}, Value{"", 0, 0, 3, 0, "r5"}, Value{"v", 32, 0, 2, 1}};
  // The index is a position in the module's own value array: 0 is R5 here, and 2 is PC in module
  // b.
  a.values[2].index = 0;
  b.values = {Value{"r5", 0, 0, 3, 1, "="}, Value{"w", 32, 0, 2, 1}, Value{"PC", 0, 0, 3, 1, "="}};
  b.values[1].index = 2;
  ASSERT_TRUE(RunLink({Put(a, "a.obj"), Put(b, "b.obj")}, "out.esi").ok);
  IESIFile* f = esi::CreateFileObject(true);
  ASSERT_TRUE(f->LoadFromFile("out.esi"));
  IESISection* s = f->GetSection(esi::kValueInfo);
  const auto* v = static_cast<const esi::CValueInfo*>(s->GetData());
  std::vector<std::string> registers;
  std::map<std::string, std::string> index;
  for (int i = 0; i < s->GetCount(); ++i) {
    // A dash stands for a missing name, which tells references from definitions in the list below.
    if (v[i].Type == 3) registers.push_back(std::string(v[i].Name ? v[i].Name : "-") + "/" + v[i].ResourceName);
    if (v[i].Type == 2 && v[i].Index) index[v[i].Name] = v[i].Index->Name;
  }
  // Definitions first (both, sharing the first one's text), then the reference.
  EXPECT_EQ(registers, (std::vector<std::string>{"R5/R5", "R5/R5", "PC/PC", "-/R5"}));
  EXPECT_EQ(index["v"], "R5");
  EXPECT_EQ(index["w"], "PC");
  f->Release();
}

TEST_F(LinkTest, MemoryWithoutAnAbsoluteSegment) {
  // Only a relocatable segment, named like its memory: it is placed into an empty memory.
  Module m = Code();
  // This turns the one segment from Code into a relocatable one. It shares the name CODE with its
  // memory, so it must be kept apart from the empty absolute segment that the linker makes for a
  // memory without one.
  m.memories[0].segments[0].relocatable = true;
  m.memories[0].segments[0].sections.push_back(Data(0, {7, 8}));
  const LinkResult r = RunLink({Put(m, "m.obj"), "-HCODE=hex"}, "out.esi");
  ASSERT_TRUE(r.ok) << Error(r);
  EXPECT_EQ(Bytes("out.esi"), (std::map<std::uint32_t, int>{{0, 7}, {1, 8}}));
}

TEST_F(LinkTest, OldOutputsGoButNotTheInputs) {
  Module m = Code();
  Abs(m).sections.push_back(Data(0, {1}));
  // An input with the extension of a linked file, so that clearing old outputs would hit it if
  // inputs were not spared.
  Put(m, "prog.esi");
  std::ofstream("prog.hex") << "old";
  std::ofstream("prog.err") << "old";
  // The output prog.abs would clear prog.esi, prog.err and prog.hex; prog.esi is the input.
  const LinkResult r = RunLink({"prog.esi", "-HCODE=hex"}, "prog.abs");
  ASSERT_TRUE(r.ok) << Error(r);
  EXPECT_TRUE(fs::exists("prog.esi"));
  EXPECT_FALSE(fs::exists("prog.err"));
  std::ifstream hex("prog.hex");
  std::string text((std::istreambuf_iterator<char>(hex)), std::istreambuf_iterator<char>());
  // The old text is gone and the image holds the one byte of the input, which shows that prog.esi
  // could still be read.
  EXPECT_EQ(text, ":0100000001FE\r\n:00000001FF\r\n");
}
