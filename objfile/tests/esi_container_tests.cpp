// The container with caller-defined sections (the pure variant).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "objfile/tests/test_util.h"

using esitest::Bytes;
using esitest::FilePtr;
using esitest::Pure;
using esitest::ReadFile;
using esitest::TempDir;

namespace {

// A caller's own record type: 8 bytes in the file, an integer and a pointer into its
// own section (one record), natively the usual struct.
struct Node {
  std::int32_t value;
  Node* next;
};
constexpr int kNodeOffsets[] = {4};
constexpr int kNodeCounts[] = {-1};
constexpr int kSection1[] = {1};

// A record holding a string and a counted array of nodes.
struct Holder {
  const char* name;
  std::int32_t count;
  Node* nodes;
};

TEST(EsiContainer, EmptyPureFileIsTheBareHeader) {
  TempDir dir;
  auto f = Pure();
  EXPECT_FALSE(f->IsLoaded());
  f->Init(0);
  EXPECT_TRUE(f->IsLoaded());
  EXPECT_EQ(f->GetImageSize(), 32);
  ASSERT_TRUE(f->SaveToFile(dir.File("e.esi").c_str(), false, false));
  Bytes want;
  want.u32(0x7FEC5AB).u32(32).zeros(1 + 16 + 3).u32(0);
  EXPECT_EQ(ReadFile(dir.File("e.esi")), want.v);
  EXPECT_EQ(dir.List().size(), 1u);  // no temporary left behind
}

TEST(EsiContainer, UnlaidSectionHoldsBytesUnderItsName) {
  TempDir dir;
  auto f = Pure();
  f->Init(1);
  const std::uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  f->SetId(id);
  IESISection* s = f->GetSection(0);
  s->SetName("raw");
  const char bytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(s->Add(bytes, 3), 1);
  EXPECT_EQ(s->GetData(), nullptr);  // a writer section shows no data
  ASSERT_TRUE(f->SaveToFile(dir.File("r.esi").c_str(), false, false));

  Bytes want;
  want.u32(0x7FEC5AB).u32(32 + 16 + 4 + 3).v.push_back(0);
  want.v.insert(want.v.end(), id, id + 16);
  want.zeros(3).u32(1);
  want.i32(0).i32(1).i32(3).i32(0).str("raw");
  want.v.insert(want.v.end(), {'a', 'b', 'c'});
  EXPECT_EQ(ReadFile(dir.File("r.esi")), want.v);

  auto g = Pure();
  ASSERT_TRUE(g->LoadFromFile(dir.File("r.esi").c_str()));
  EXPECT_EQ(std::memcmp(g->GetId(), id, 16), 0);
  IESISection* l = g->GetSection(-1);
  EXPECT_STREQ(l->GetName(), "raw");
  EXPECT_STREQ(g->GetTypeName(0), "raw");
  EXPECT_EQ(l->GetCount(), 3);
  EXPECT_EQ(l->GetElementSize(), 1);
  EXPECT_EQ(std::memcmp(l->GetData(), "abc", 3), 0);
  EXPECT_EQ(g->GetImageSize(), 55);
}

TEST(EsiContainer, AddResults) {
  auto f = Pure();
  f->Init(1);
  IESISection* s = f->GetSection(0);
  s->SetLayout(4, 0, nullptr, nullptr, nullptr);
  std::int32_t a[16] = {};
  struct Case {
    int first, count, result;
  } cases[] = {
      {4, 4, 1},   // [4, 8)
      {4, 4, 2},   // the same again
      {5, 2, 2},   // inside
      {0, 0, 1},   // nothing
      {8, 2, 1},   // adjacent after
      {2, 2, 1},   // adjacent before
      {7, 4, 0},   // starts inside [8, 10), runs past its end
      {0, 12, 0},  // covers blocks
      {11, 2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(s->Add(a + c.first, c.count), c.result) << c.first << "," << c.count;
}

TEST(EsiContainer, RefusedAddMakesTheSaveFailAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("o.esi");
  esitest::WriteFile(path, {1, 2, 3});
  auto f = Pure();
  f->Init(1);
  f->SetLog(dir.File("log.txt").c_str());
  char text[8] = "abcdefg";
  IESISection* s = f->GetSection(0);
  EXPECT_EQ(s->Add(text, 4), 1);
  EXPECT_EQ(s->Add(text + 2, 4), 0);
  EXPECT_FALSE(f->SaveToFile(path.c_str(), false, false));
  EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
  f->SetLog(nullptr);
  const auto log = ReadFile(dir.File("log.txt"));
  const std::string text2(log.begin(), log.end());
  EXPECT_NE(text2.find("Error\n"), std::string::npos);
  EXPECT_EQ(dir.List().size(), 2u);
}

TEST(EsiContainer, SaveToUncreatablePathFails) {
  TempDir dir;
  auto f = Pure();
  f->Init(0);
  EXPECT_FALSE(f->SaveToFile(dir.File("no/such/folder/x.esi").c_str(), false, false));
  EXPECT_FALSE(f->SaveToFile(dir.Path().c_str(), false, false));  // a folder
  EXPECT_FALSE(f->SaveToFile("", false, false));
}

// Null pointers become -1, pointers into a block its offset plus the distance, and a
// pointer into the middle of a record of a type whose native size differs is refused.
TEST(EsiContainer, PointersBecomeOffsetsAndComeBack) {
  TempDir dir;
  Node first[2] = {{1, nullptr}, {2, nullptr}};
  Node second[3] = {{3, nullptr}, {4, nullptr}, {5, nullptr}};
  first[0].next = &second[2];
  second[0].next = &first[1];
  second[1].next = &second[0];
  auto f = Pure();
  f->Init(1);
  IESISection* s = f->GetSection(0);
  s->SetLayout(8, 1, kNodeOffsets, kNodeCounts, kNodeCounts /* target -1: itself */);
  ASSERT_EQ(s->Add(first, 2), 1);
  ASSERT_EQ(s->Add(second, 3), 1);
  ASSERT_TRUE(f->SaveToFile(dir.File("n.esi").c_str(), false, false));

  Bytes want;
  want.u32(0x7FEC5AB).u32(32 + 16 + 12 + 1 + 40).zeros(20).u32(1);
  want.i32(0).i32(8).i32(5).i32(1);
  want.i32(-1).i32(4).i32(-1).str("");
  want.i32(1).i32(32).i32(2).i32(-1);  // first[0] -> second[2]: block 2 at 16, + 16
  want.i32(3).i32(8).i32(4).i32(16).i32(5).i32(-1);
  EXPECT_EQ(ReadFile(dir.File("n.esi")), want.v);

  auto g = Pure();
  ASSERT_TRUE(g->LoadFromFile(dir.File("n.esi").c_str()));
  IESISection* l = g->GetSection(0);
  ASSERT_EQ(l->GetElementSize(), static_cast<int>(sizeof(Node)));
  ASSERT_EQ(l->GetCount(), 5);
  const Node* n = static_cast<const Node*>(l->GetData());
  EXPECT_EQ(n[0].next, &n[4]);
  EXPECT_EQ(n[1].next, nullptr);
  EXPECT_EQ(n[2].next, &n[1]);
  EXPECT_EQ(n[3].next, &n[2]);
  EXPECT_EQ(n[4].value, 5);
  EXPECT_TRUE(g->IsInImage(&n[4].value));
  EXPECT_FALSE(g->IsInImage(first));
  g->Clear();
  EXPECT_FALSE(g->IsLoaded());
  EXPECT_EQ(g->GetSectionCount(), 0);

  // A pointer to the inside of a node.
  first[1].next = reinterpret_cast<Node*>(reinterpret_cast<char*>(&second[1]) + 4);
  EXPECT_FALSE(f->SaveToFile(dir.File("m.esi").c_str(), false, false));
}

// Records are converted a group at a time, field by field; with two bad pointers in one
// group the one reported is still the first in record order (record 1's second field
// before record 2's first), on loading and on saving.
TEST(EsiContainer, TheFirstBadPointerInRecordOrderIsReported) {
  TempDir dir;
  struct Pair {
    Pair* a;
    Pair* b;
  };
  const int offsets[] = {0, 4}, counts[] = {-1, -1}, self[] = {-1, -1};
  Pair pairs[4] = {};
  auto f = Pure();
  f->Init(1);
  f->GetSection(0)->SetLayout(8, 2, offsets, counts, self);
  ASSERT_EQ(f->GetSection(0)->Add(pairs, 4), 1);
  ASSERT_TRUE(f->SaveToFile(dir.File("p.esi").c_str(), false, false));
  auto image = ReadFile(dir.File("p.esi"));
  const std::size_t records = 32 + 16 + 2 * 12 + 1;
  ASSERT_EQ(image.size(), records + 4 * 8);
  auto put = [&](std::size_t at, std::uint8_t v) {
    std::copy_n(std::vector<std::uint8_t>{v, 0, 0, 0}.begin(), 4, image.begin() + at);
  };
  put(records + 8 + 4, 100);   // record 1, field b: past the section's 32 bytes
  put(records + 16 + 0, 101);  // record 2, field a
  esitest::WriteFile(dir.File("bad.esi"), image);
  auto g = Pure();
  g->SetLog(dir.File("load.txt").c_str());
  EXPECT_FALSE(g->LoadFromFile(dir.File("bad.esi").c_str()));
  g->SetLog(nullptr);
  const auto loadLog = ReadFile(dir.File("load.txt"));
  EXPECT_NE(std::string(loadLog.begin(), loadLog.end()).find("record 1: pointer 100 at +4"), std::string::npos);

  // Saving: record 0's second field points into the middle of a record of section 2,
  // record 1's first field into the middle of one of section 1.
  struct Far {
    Node* one;
    Node* two;
  };
  Node ones[2] = {}, twos[2] = {};
  Far far[6] = {};  // enough records to be converted field by field
  far[0].two = reinterpret_cast<Node*>(reinterpret_cast<char*>(&twos[0]) + 8);
  far[1].one = reinterpret_cast<Node*>(reinterpret_cast<char*>(&ones[0]) + 8);
  auto h = Pure();
  h->Init(3);
  const int targets[] = {1, 2}, own1[] = {1}, own2[] = {2};
  h->GetSection(0)->SetLayout(8, 2, offsets, counts, targets);
  h->GetSection(1)->SetLayout(8, 1, kNodeOffsets, kNodeCounts, own1);
  h->GetSection(2)->SetLayout(8, 1, kNodeOffsets, kNodeCounts, own2);
  h->GetSection(1)->SetName("ones");
  h->GetSection(2)->SetName("twos");
  ASSERT_EQ(h->GetSection(1)->Add(ones, 2), 1);
  ASSERT_EQ(h->GetSection(2)->Add(twos, 2), 1);
  ASSERT_EQ(h->GetSection(0)->Add(far, 6), 1);
  h->SetLog(dir.File("save.txt").c_str());
  EXPECT_FALSE(h->SaveToFile(dir.File("far.esi").c_str(), false, false));
  h->SetLog(nullptr);
  const auto saveLog = ReadFile(dir.File("save.txt"));
  const std::string saveText(saveLog.begin(), saveLog.end());
  EXPECT_NE(saveText.find("middle of a twos record"), std::string::npos) << saveText;
  EXPECT_EQ(saveText.find("middle of a ones record"), std::string::npos) << saveText;
}

// Files far larger than the writer's buffer: a run of bytes, records larger than the buffer
// and many small records with pointers, each crossing the buffer's end somewhere; the file
// is the size the header announces and every record comes back. Nodes are added one by one
// in shuffled address order, so their pointers are found through the block index.
TEST(EsiContainer, LargeFilesComeBackWhole) {
  TempDir dir;
  std::vector<std::uint8_t> bytes(300001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  std::vector<std::uint8_t> big(2 * 100003);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13 + 1);
  constexpr int kNodes = 30000;
  std::vector<Node> nodes(kNodes);
  for (int i = 0; i < kNodes; ++i) nodes[i] = {i, &nodes[(i * 7919 + 1) % kNodes]};
  nodes[5].next = nullptr;

  auto f = Pure();
  f->Init(3);
  ASSERT_EQ(f->GetSection(0)->Add(bytes.data(), static_cast<int>(bytes.size())), 1);
  IESISection* b = f->GetSection(1);
  b->SetLayout(100003, 0, nullptr, nullptr, nullptr);
  ASSERT_EQ(b->Add(big.data(), 2), 1);
  IESISection* s = f->GetSection(2);
  constexpr int kSelf[] = {2};
  s->SetLayout(8, 1, kNodeOffsets, kNodeCounts, kSelf);
  for (int i = 0; i < kNodes; ++i) ASSERT_EQ(s->Add(&nodes[(i * 4099) % kNodes], 1), 1);
  const std::string path = dir.File("big.esi");
  ASSERT_TRUE(f->SaveToFile(path.c_str(), false, false));
  EXPECT_EQ(ReadFile(path).size(), static_cast<std::size_t>(f->GetImageSize()));

  auto g = Pure();
  ASSERT_TRUE(g->LoadFromFile(path.c_str()));
  IESISection* lb = g->GetSection(0);
  ASSERT_EQ(lb->GetCount(), static_cast<int>(bytes.size()));
  EXPECT_EQ(std::memcmp(lb->GetData(), bytes.data(), bytes.size()), 0);
  IESISection* lbig = g->GetSection(1);
  ASSERT_EQ(lbig->GetCount(), 2);
  EXPECT_EQ(std::memcmp(lbig->GetData(), big.data(), big.size()), 0);
  IESISection* ln = g->GetSection(2);
  ASSERT_EQ(ln->GetCount(), kNodes);
  const Node* n = static_cast<const Node*>(ln->GetData());
  // The k-th record is the node added k-th; its pointer leads to the record of its target.
  std::vector<int> position(kNodes);
  for (int k = 0; k < kNodes; ++k) position[(k * 4099) % kNodes] = k;
  for (int k = 0; k < kNodes; ++k) {
    const int i = (k * 4099) % kNodes;
    ASSERT_EQ(n[k].value, i);
    if (i == 5)
      ASSERT_EQ(n[k].next, nullptr);
    else
      ASSERT_EQ(n[k].next, &n[position[(i * 7919 + 1) % kNodes]]) << "node " << i;
  }
}

// Strings land in a section of 1-byte records, arrays through their count field, and
// records reached only through pointers are gathered.
TEST(EsiContainer, GatheringFollowsStringsAndCountedArrays) {
  TempDir dir;
  Node nodes[3] = {{7, nullptr}, {8, nullptr}, {9, nullptr}};
  nodes[2].next = &nodes[0];
  char name[] = "holder";
  Holder h[2] = {{name, 3, nodes}, {name + 2, 2, nodes + 1}};

  auto f = Pure();
  f->Init(3);  // 0 holders, 1 nodes, 2 text
  const int hOff[] = {0, 8}, hCount[] = {-2, 4}, hTarget[] = {2, 1};
  f->GetSection(0)->SetLayout(12, 2, hOff, hCount, hTarget);
  f->GetSection(1)->SetLayout(8, 1, kNodeOffsets, kNodeCounts, kSection1);
  ASSERT_EQ(f->GetSection(0)->Add(h, 2), 1);
  ASSERT_TRUE(f->SaveToFile(dir.File("g.esi").c_str(), false, false));

  auto g = Pure();
  ASSERT_TRUE(g->LoadFromFile(dir.File("g.esi").c_str()));
  ASSERT_EQ(g->GetSection(0)->GetElementSize(), static_cast<int>(sizeof(Holder)));
  const Holder* lh = static_cast<const Holder*>(g->GetSection(0)->GetData());
  const Node* ln = static_cast<const Node*>(g->GetSection(1)->GetData());
  EXPECT_EQ(g->GetSection(1)->GetCount(), 3);  // the second array lies inside the first
  EXPECT_EQ(g->GetSection(2)->GetCount(), 7);  // "holder" once; "lder" inside it
  EXPECT_STREQ(lh[0].name, "holder");
  EXPECT_STREQ(lh[1].name, "lder");
  EXPECT_EQ(lh[0].nodes, ln);
  EXPECT_EQ(lh[1].nodes, ln + 1);
  EXPECT_EQ(lh[1].count, 2);
  EXPECT_EQ(ln[2].next, ln);
  EXPECT_EQ(ln[1].value, 8);

  // With add all, the second array is checked too: an array that runs past the stored
  // one cannot be saved (its tail would not be the caller's records).
  h[1].count = 3;
  auto f2 = Pure();
  f2->Init(3);
  f2->GetSection(0)->SetLayout(12, 2, hOff, hCount, hTarget);
  f2->GetSection(1)->SetLayout(8, 1, kNodeOffsets, kNodeCounts, kSection1);
  f2->GetSection(0)->Add(h, 2);
  EXPECT_FALSE(f2->SaveToFile(dir.File("h.esi").c_str(), true, false));
  EXPECT_FALSE(f2->SaveToFile(dir.File("h.esi").c_str(), false, false));
}

// Arrays found below the first stored one, in address order, then one that holds two of
// them and starts between them, then one past it: each holder gets its own records back.
TEST(EsiContainer, ArraysFoundInAddressOrderBelowTheTop) {
  TempDir dir;
  Node pool[16] = {};
  for (int i = 0; i < 16; ++i) pool[i].value = 100 + i;
  pool[4].next = &pool[15];
  char name[] = "h";
  struct Case {
    int first, count;
  };
  const Case cases[] = {{0, 2}, {3, 2}, {6, 2}, {2, 7}, {10, 1}, {12, 3}};
  constexpr int kCases = sizeof cases / sizeof cases[0];
  Holder h[kCases];
  for (int i = 0; i < kCases; ++i) h[i] = {name, cases[i].count, &pool[cases[i].first]};

  auto f = Pure();
  f->Init(3);  // 0 holders, 1 nodes, 2 text
  const int hOff[] = {0, 8}, hCount[] = {-2, 4}, hTarget[] = {2, 1};
  f->GetSection(0)->SetLayout(12, 2, hOff, hCount, hTarget);
  f->GetSection(1)->SetLayout(8, 1, kNodeOffsets, kNodeCounts, kSection1);
  ASSERT_EQ(f->GetSection(1)->Add(&pool[15], 1), 1);  // the top: everything else lies below it
  ASSERT_EQ(f->GetSection(0)->Add(h, kCases), 1);
  ASSERT_TRUE(f->SaveToFile(dir.File("b.esi").c_str(), false, false));

  auto g = Pure();
  ASSERT_TRUE(g->LoadFromFile(dir.File("b.esi").c_str()));
  // 15, 0-1, 2-8 (holding 3-4 and 6-7), 10, 12-14.
  EXPECT_EQ(g->GetSection(1)->GetCount(), 1 + 2 + 7 + 1 + 3);
  const Holder* lh = static_cast<const Holder*>(g->GetSection(0)->GetData());
  for (int i = 0; i < kCases; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lh[i].count, cases[i].count);
    for (int k = 0; k < cases[i].count; ++k) EXPECT_EQ(lh[i].nodes[k].value, 100 + cases[i].first + k);
  }
  EXPECT_EQ(lh[1].nodes[1].next->value, 115);
}

// Arrays that follow each other above the stored records are gathered as one range; the
// file must come out as when each is added on its own (which a save with a log still does):
// runs, arrays inside a run or running past it, runs that grow a stored block, arrays
// below the top between runs, gaps, with and without add all.
TEST(EsiContainer, ArraysFollowingEachOtherComeOutAsWhenAddedOneByOne) {
  TempDir dir;
  Node pool[32] = {};
  for (int i = 0; i < 32; ++i) pool[i].value = 200 + i;
  pool[3].next = &pool[20];
  pool[21].next = &pool[2];
  char name[] = "h";
  struct Span {
    int first, count;
  };
  struct Case {
    Span stored;  // count 0: nothing stored before the holders
    std::vector<Span> arrays;
  };
  const Case cases[] = {
      {{0, 0}, {{0, 2}, {2, 3}, {5, 1}, {6, 4}}},
      {{0, 0}, {{0, 2}, {2, 2}, {1, 2}, {4, 2}}},
      {{0, 0}, {{0, 2}, {2, 2}, {1, 4}}},
      {{0, 4}, {{4, 2}, {6, 2}, {1, 2}}},
      {{10, 2}, {{0, 2}, {2, 2}, {12, 2}, {14, 1}}},
      {{10, 2}, {{0, 2}, {2, 2}, {1, 2}}},
      {{0, 0}, {{4, 2}, {6, 2}, {0, 2}, {2, 2}, {8, 1}}},
      {{0, 0}, {{0, 2}, {2, 2}, {5, 2}, {7, 2}, {3, 2}}},
      {{0, 0}, {{0, 3}, {3, 0}, {3, 2}, {20, 2}, {22, 3}}},
      {{0, 0}, {{10, 2}, {12, 2}, {10, 4}, {14, 2}}},
      {{8, 4}, {{12, 2}, {14, 2}, {6, 2}, {16, 1}}},
  };
  for (std::size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    for (const bool addAll : {false, true}) {
      SCOPED_TRACE(testing::Message() << "case " << c << (addAll ? " add all" : ""));
      const Case& k = cases[c];
      std::vector<Holder> h;
      for (const Span& a : k.arrays) h.push_back({name, a.count, &pool[a.first]});
      auto save = [&](const std::string& file, bool log) {
        auto f = Pure();
        f->Init(3);  // 0 holders, 1 nodes, 2 text
        if (log) f->SetLog(dir.File("trace.txt").c_str());
        const int hOff[] = {0, 8}, hCount[] = {-2, 4}, hTarget[] = {2, 1};
        f->GetSection(0)->SetLayout(12, 2, hOff, hCount, hTarget);
        f->GetSection(1)->SetLayout(8, 1, kNodeOffsets, kNodeCounts, kSection1);
        if (k.stored.count) f->GetSection(1)->Add(&pool[k.stored.first], k.stored.count);
        f->GetSection(0)->Add(h.data(), static_cast<int>(h.size()));
        return f->SaveToFile(dir.File(file).c_str(), addAll, false);
      };
      const bool together = save("together.esi", false);
      const bool oneByOne = save("one.esi", true);
      ASSERT_EQ(together, oneByOne);
      if (!together) continue;
      EXPECT_EQ(ReadFile(dir.File("together.esi")), ReadFile(dir.File("one.esi")));
      auto g = Pure();
      ASSERT_TRUE(g->LoadFromFile(dir.File("together.esi").c_str()));
      const Holder* lh = static_cast<const Holder*>(g->GetSection(0)->GetData());
      for (std::size_t i = 0; i < k.arrays.size(); ++i)
        for (int r = 0; r < k.arrays[i].count; ++r) EXPECT_EQ(lh[i].nodes[r].value, 200 + k.arrays[i].first + r);
    }
  }
}

TEST(EsiContainer, AddStringNeedsByteRecords) {
  auto f = Pure();
  f->Init(2);
  f->GetSection(1)->SetLayout(4, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(f->GetSection(0)->AddString("abc"), 1);
  EXPECT_EQ(f->GetSection(0)->AddString(nullptr), 1);
  EXPECT_EQ(f->GetSection(1)->AddString("abc"), 0);
}

TEST(EsiContainer, SectionIndexingAndNames) {
  auto f = Pure();
  f->Init(2);
  EXPECT_EQ(f->AddSections(3), 2);
  EXPECT_EQ(f->GetSectionCount(), 5);
  f->GetSection(-2)->SetName("fourth");
  EXPECT_STREQ(f->GetTypeName(3), "fourth");
  EXPECT_STREQ(f->GetSection(0)->GetName(), "");
  EXPECT_EQ(f->GetSection(5), nullptr);
  EXPECT_EQ(f->GetSection(-6), nullptr);
  EXPECT_EQ(f->Duplicate(), nullptr);
  EXPECT_FALSE(f->Reserved(nullptr));
}

TEST(EsiContainer, UnusableLayoutsFailTheSave) {
  TempDir dir;
  struct Case {
    int size, p;
    int off[2], count[2], target[2];
  } cases[] = {
      {0, 0, {}, {}, {}},                // no record size
      {8, 1, {6}, {-1}, {0}},            // field past the end
      {8, 2, {0, 2}, {-1, -1}, {0, 0}},  // overlapping fields
      {8, 1, {0}, {2}, {0}},             // count field not a plain integer
      {8, 1, {4}, {-3}, {0}},            // unknown count spec
      {8, 1, {4}, {-1}, {7}},            // target section missing
  };
  std::uint8_t rec[8] = {};
  for (const Case& c : cases) {
    auto f = Pure();
    f->Init(1);
    f->GetSection(0)->SetLayout(c.size, c.p, c.off, c.count, c.target);
    f->GetSection(0)->Add(rec, 1);
    EXPECT_FALSE(f->SaveToFile(dir.File("u.esi").c_str(), false, false)) << c.size << " " << c.off[0];
  }
}

}  // namespace

namespace {

// Files may grow to 200 bytes while it lives: larger writes fail with EFBIG.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST(EsiContainer, WriteFailureKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("w.esi");
  esitest::WriteFile(path, {7, 7, 7});
  std::vector<char> text(1000, 'x');
  text.back() = 0;
  auto f = Pure();
  f->Init(1);
  f->GetSection(0)->AddString(text.data());
  for (bool packed : {false, true}) {
    if (packed && !esitest::KelpAvailable()) continue;
    // Random text does not pack below the limit either.
    std::uint32_t x = 1;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      x = x * 1103515245u + 12345u;
      text[i] = static_cast<char>('a' + (x >> 16) % 26);
    }
    {
      FileSizeLimit limit;
      EXPECT_FALSE(f->SaveToFile(path.c_str(), false, packed)) << packed;
    }
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_EQ(dir.List().size(), 1u);
  }
  EXPECT_TRUE(f->SaveToFile(path.c_str(), false, false));
  EXPECT_EQ(ReadFile(path).size(), 32u + 16 + 1 + 1000);
}

}  // namespace

namespace {

TEST(EsiContainer, ReplacingKeepsPermissionsAndReplacesLinksInsteadOfWritingThrough) {
  TempDir dir;
  const std::string real = dir.File("real.esi"), link = dir.File("link.esi"), kept = dir.File("kept.esi");
  esitest::WriteFile(kept, {1});
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  auto f = Pure();
  f->Init(0);
  ASSERT_TRUE(f->SaveToFile(kept.c_str(), false, false));
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(kept).size(), 32u);

  // A link at the output may lead out of the folder, to a file nobody meant to replace.
  esitest::WriteFile(real, {1});
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(f->SaveToFile(link.c_str(), false, false));
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(link).size(), 32u);
  EXPECT_EQ(ReadFile(real), (std::vector<std::uint8_t>{1}));
}

}  // namespace
