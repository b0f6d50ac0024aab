// Loading files from outside: damaged images fail cleanly, nothing is read out of bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "objfile/esi.h"
#include "objfile/kelp_binding.h"
#include "objfile/tests/test_util.h"

using esitest::Bytes;
using esitest::Esi;
using esitest::FilePtr;
using esitest::Pure;
using esitest::TempDir;

namespace {

struct Sec {
  std::int32_t size, count;
  std::vector<std::array<std::int32_t, 3>> ptrs;  // target, offset, count spec
  std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> Image(const std::vector<Sec>& secs, std::int32_t extra = 0) {
  Bytes body;
  for (std::size_t i = 0; i < secs.size(); ++i) {
    const Sec& s = secs[i];
    body.i32(static_cast<std::int32_t>(i)).i32(s.size).i32(s.count).i32(static_cast<std::int32_t>(s.ptrs.size()));
    for (const auto& p : s.ptrs) body.i32(p[0]).i32(p[1]).i32(p[2]);
    body.str("");
    body.v.insert(body.v.end(), s.data.begin(), s.data.end());
  }
  Bytes img;
  img.u32(esi::kMagic).u32(static_cast<std::uint32_t>(32 + body.size() + extra)).zeros(20);
  img.u32(static_cast<std::uint32_t>(secs.size()));
  img.v.insert(img.v.end(), body.v.begin(), body.v.end());
  return img.v;
}

std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> w) {
  Bytes b;
  for (std::int32_t x : w) b.i32(x);
  return b.v;
}
std::vector<std::uint8_t> Text(const char* s, std::size_t n) { return std::vector<std::uint8_t>(s, s + n); }

// A loaded file whose every pointer can be followed: the listing touches them all.
void Touch(IESIFile* f) { (void)esitest::Dump(f); }

TEST(EsiLoad, WellFormedHandMadeImage) {
  // Section 0: {i32, ptr -> 1 x count at +0}; section 1: 4-byte words; section 2: text.
  const auto img = Image({
      {12, 2, {{1, 4, 0}, {2, 8, -2}}, Words({2, 4, 0, 0, -1, -1})},
      {4, 3, {}, Words({7, 8, 9})},
      {1, 4, {}, Text("ab\0\0", 4)},
  });
  auto f = Pure();
  ASSERT_TRUE(f->LoadFromMemory(img.data(), static_cast<unsigned>(img.size())));
  struct Rec {
    std::int32_t n;
    const std::int32_t* words;
    const char* text;
  };
  ASSERT_EQ(f->GetSection(0)->GetElementSize(), static_cast<int>(sizeof(Rec)));
  const Rec* r = static_cast<const Rec*>(f->GetSection(0)->GetData());
  EXPECT_EQ(r[0].words[1], 9);
  EXPECT_STREQ(r[0].text, "ab");
  EXPECT_EQ(r[1].words, nullptr);
  EXPECT_EQ(r[1].text, nullptr);

  // Records of no bytes hold nothing, however many the file claims.
  const auto empty = Image({{0, 0x7FFFFFFF, {}, {}}});
  auto g = Pure();
  ASSERT_TRUE(g->LoadFromMemory(empty.data(), static_cast<unsigned>(empty.size())));
  EXPECT_EQ(g->GetSection(0)->GetCount(), 0);
  EXPECT_EQ(g->GetSection(0)->GetDataSize(), 0);
}

// The loader does not clear its arrays first: the padding of records and the room after
// an array must still read as zero, also in memory that held other bytes before. Large
// enough for the allocator of big blocks, after big blocks full of other bytes were freed.
void* volatile g_dirty = nullptr;

TEST(EsiLoad, PaddingOfLoadedRecordsReadsAsZero) {
  constexpr int kCount = 60000;  // 1.4 MB of native records
  std::vector<std::uint8_t> recs;
  Bytes words;
  for (int i = 0; i < kCount; ++i) words.i32(i).i32(i % 2 ? 0 : -1).i32(~i);
  for (int round = 0; round < 3; ++round) {
    g_dirty = std::malloc(std::size_t{8} << 20);
    if (g_dirty) std::memset(g_dirty, 0xAB, std::size_t{8} << 20);
    std::free(g_dirty);
  }
  // Section 0: 5 bytes, then room up to the next 8-byte boundary; section 1: {i32, ptr ->
  // 1 record of section 0, i32}: natively padding after each integer.
  const auto img = Image({
      {1, 5, {}, Text("abcde", 5)},
      {12, kCount, {{0, 4, -1}}, words.v},
  });
  auto f = Pure();
  ASSERT_TRUE(f->LoadFromMemory(img.data(), static_cast<unsigned>(img.size())));
  ASSERT_EQ(f->GetSection(1)->GetElementSize(), 24);
  const auto* base = static_cast<const std::uint8_t*>(f->GetSection(1)->GetData());
  int dirty = 0;
  for (int i = 0; i < kCount; ++i) {
    const std::uint8_t* r = base + 24 * i;
    std::int32_t a, b;
    std::memcpy(&a, r, 4);
    std::memcpy(&b, r + 16, 4);
    ASSERT_EQ(a, i);
    ASSERT_EQ(b, ~i);
    for (int k : {4, 5, 6, 7, 20, 21, 22, 23}) dirty += r[k] != 0;
  }
  EXPECT_EQ(dirty, 0);
  const auto* text = static_cast<const std::uint8_t*>(f->GetSection(0)->GetData());
  for (int k = 5; k < 8; ++k) EXPECT_EQ(text[k], 0) << k;
}

TEST(EsiLoad, DamagedImagesAreRefused) {
  const auto good = Words({2, 4, 0, 0});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> img;
  } cases[] = {
      {"pointer past the target", Image({{12, 1, {{1, 4, 0}}, Words({1, 12, 0})}, {4, 3, {}, Words({7, 8, 9})}})},
      {"count past the target", Image({{12, 1, {{1, 4, 0}}, Words({4, 0, 0})}, {4, 3, {}, Words({7, 8, 9})}})},
      {"negative pointer", Image({{12, 1, {{1, 4, 0}}, Words({1, -8, 0})}, {4, 3, {}, Words({7, 8, 9})}})},
      {"pointer inside a record", Image({{8, 1, {{0, 4, -1}}, Words({0, 2})}})},
      {"string without end", Image({{8, 1, {{1, 4, -2}}, Words({0, 0})}, {1, 3, {}, Text("abc", 3)}})},
      {"string into wide records", Image({{8, 1, {{1, 4, -2}}, Words({0, 0})}, {4, 1, {}, Words({0})}})},
      {"missing target section", Image({{8, 1, {{5, 4, -1}}, Words({0, 0})}})},
      {"target from the end too far", Image({{8, 1, {{-2, 4, -1}}, Words({0, 0})}})},
      {"target of empty records", Image({{8, 1, {{1, 4, -1}}, Words({0, 0})}, {0, 5, {}, {}}})},
      {"field past the record", Image({{8, 1, {{0, 6, -1}}, Words({0, -1})}})},
      {"overlapping fields", Image({{8, 1, {{0, 0, -1}, {0, 2, -1}}, Words({-1, -1})}})},
      {"count field is a pointer", Image({{8, 1, {{0, 4, 4}}, Words({0, -1})}})},
      {"unknown count spec", Image({{8, 1, {{0, 4, -7}}, Words({0, -1})}})},
      {"negative record count", Image({{4, -1, {}, {}}})},
      {"negative record size", Image({{-4, 1, {}, Words({0})}})},
      {"records past the end", Image({{4, 3, {}, Words({1, 2})}})},
      {"huge record count", Image({{4, 0x7FFFFFFF, {}, Words({1})}})},
      {"header longer than the data", Image({{4, 1, {}, Words({1})}}, 4)},
      {"header shorter than the sections", Image({{4, 1, {}, Words({1})}}, -4)},
  };
  for (const Case& c : cases) {
    auto f = Pure();
    EXPECT_FALSE(f->LoadFromMemory(c.img.data(), static_cast<unsigned>(c.img.size()))) << c.what;
    EXPECT_FALSE(f->IsLoaded()) << c.what;
    EXPECT_EQ(f->GetSectionCount(), 0) << c.what;
  }

  auto img = Image({{4, 1, {}, Words({1})}});
  for (std::uint32_t count : {2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    auto bad = img;
    bad[28] = static_cast<std::uint8_t>(count);
    bad[29] = static_cast<std::uint8_t>(count >> 8);
    bad[30] = static_cast<std::uint8_t>(count >> 16);
    bad[31] = static_cast<std::uint8_t>(count >> 24);
    EXPECT_FALSE(Pure()->LoadFromMemory(bad.data(), static_cast<unsigned>(bad.size()))) << count;
  }
  auto flag = img;
  flag[8] = 2;
  EXPECT_FALSE(Pure()->LoadFromMemory(flag.data(), static_cast<unsigned>(flag.size())));
  // A longer buffer than the image is fine: the header says where it ends.
  auto longer = img;
  longer.push_back(0xEE);
  EXPECT_TRUE(Pure()->LoadFromMemory(longer.data(), static_cast<unsigned>(longer.size())));
}

TEST(EsiLoad, ShortOrForeignDataAndMissingFiles) {
  TempDir dir;
  Bytes hdr;
  hdr.u32(esi::kMagic).u32(32).zeros(20).u32(0);
  auto f = Pure();
  ASSERT_TRUE(f->LoadFromMemory(hdr.v.data(), 32));
  EXPECT_TRUE(f->IsLoaded());
  EXPECT_FALSE(f->LoadFromMemory(hdr.v.data(), 27));
  EXPECT_FALSE(f->IsLoaded());  // a failed load leaves the object empty
  auto wrong = hdr.v;
  wrong[0] ^= 1;
  EXPECT_FALSE(f->LoadFromMemory(wrong.data(), 32));
  EXPECT_FALSE(f->LoadFromMemory(nullptr, 0));
  EXPECT_FALSE(f->LoadFromFile(dir.File("missing.esi").c_str()));
  EXPECT_FALSE(f->LoadFromFile(dir.Path().c_str()));
  // A FIFO nobody writes into: refused at once instead of waiting for a writer.
  ASSERT_EQ(mkfifo(dir.File("pipe.esi").c_str(), 0600), 0);
  EXPECT_FALSE(f->LoadFromFile(dir.File("pipe.esi").c_str()));
  esitest::WriteFile(dir.File("empty.esi"), {});
  EXPECT_FALSE(f->LoadFromFile(dir.File("empty.esi").c_str()));

  // The reason goes to the log when one is open.
  f->SetLog(dir.File("log.txt").c_str());
  EXPECT_FALSE(f->LoadFromFile(dir.File("empty.esi").c_str()));
  f->SetLog(nullptr);
  EXPECT_FALSE(esitest::ReadFile(dir.File("log.txt")).empty());
}

// Every cut and many single-byte changes of a real file: each load either fails or
// yields records whose pointers all lead inside the loaded arrays.
TEST(EsiLoad, CutsAndFlipsOfARealFile) {
  TempDir dir;
  char name[] = "value", res[] = "CODE", file[] = "m.asm";
  esi::CValueInfo v[2] = {};
  esi::PCValueInfo list[2] = {&v[0], &v[1]};
  esi::CAreaInfo area{2, list, file, nullptr};
  v[0].Name = name;
  v[0].ResourceName = res;
  v[0].Area = &area;
  v[1].Name = res;
  v[1].Index = &v[0];
  esi::CLineInfo line{0, 4, 1, &area, 0, nullptr, 1, list};
  auto w = Esi();
  w->Init(0);
  w->GetSection(esi::kValueInfo)->Add(v, 2);
  w->GetSection(esi::kLineInfo)->Add(&line, 1);
  ASSERT_TRUE(w->SaveToFile(dir.File("f.esi").c_str(), false, false));
  const auto img = esitest::ReadFile(dir.File("f.esi"));

  for (std::size_t n = 0; n < img.size(); ++n) {
    auto f = Esi();
    EXPECT_FALSE(f->LoadFromMemory(img.data(), static_cast<unsigned>(n))) << n;
  }
  for (std::size_t at = 0; at < img.size(); ++at) {
    for (std::uint8_t x : {0x00, 0xFF, 0x80, 0x01, 0x7F}) {
      auto bad = img;
      bad[at] ^= x ? x : bad[at];
      for (bool pure : {true, false}) {
        auto f = pure ? Pure() : Esi();
        if (f->LoadFromMemory(bad.data(), static_cast<unsigned>(bad.size()))) Touch(f.get());
      }
    }
  }
}

TEST(EsiLoad, PackedFileWithoutKelpFailsCleanly) {
  TempDir dir;
  Bytes packed;
  packed.u32(esi::kMagic).u32(32).v.push_back(1);
  packed.zeros(19).u32(32).u32(0);
  esi::SetKelpFolder(dir.Path());
  EXPECT_FALSE(Pure()->LoadFromMemory(packed.v.data(), static_cast<unsigned>(packed.size())));
  auto f = Pure();
  f->Init(0);
  EXPECT_FALSE(f->SaveToFile(dir.File("p.esi").c_str(), false, true));
  EXPECT_TRUE(f->SaveToFile(dir.File("p.esi").c_str(), false, false));
  esi::SetKelpFolder("");
}

TEST(EsiLoad, DamagedPackedStreams) {
  if (!esitest::KelpAvailable()) GTEST_SKIP() << "Kelp.so is not built in " TARLIN_DIST_DIR;
  TempDir dir;
  char text[] = "some text that the packer can find matches in, some text";
  auto w = Pure();
  w->Init(1);
  w->GetSection(0)->AddString(text);
  ASSERT_TRUE(w->SaveToFile(dir.File("p.esi").c_str(), false, true));
  const auto img = esitest::ReadFile(dir.File("p.esi"));
  ASSERT_TRUE(Pure()->LoadFromMemory(img.data(), static_cast<unsigned>(img.size())));
  for (std::size_t n = 0; n < img.size(); ++n)
    EXPECT_FALSE(Pure()->LoadFromMemory(img.data(), static_cast<unsigned>(n))) << n;
  for (std::size_t at = 0; at < img.size(); ++at) {
    for (std::uint8_t x : {0xFF, 0x01, 0x40}) {
      auto bad = img;
      bad[at] ^= x;
      auto f = Pure();
      if (f->LoadFromMemory(bad.data(), static_cast<unsigned>(bad.size()))) Touch(f.get());
    }
  }
  // An announced size far beyond what the stream holds.
  auto big = img;
  big[4] = big[28] = 0;
  big[5] = big[29] = 0;
  big[6] = big[30] = 0;
  big[7] = big[31] = 0x30;
  EXPECT_FALSE(Pure()->LoadFromMemory(big.data(), static_cast<unsigned>(big.size())));
}

}  // namespace
