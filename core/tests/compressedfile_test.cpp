#include "core/compressedfile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <cstring>

#include <gtest/gtest.h>

#include "core/tests/test_util.h"

using core::CCompressedFile;
using core::EFCreateError;
using core::EFileError;
using core::EFOpenError;
using core::EReadError;
using core::EWriteError;

namespace {
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    v[i] = (i % 3000 < 1500) ? static_cast<uint8_t>(i % 7) : static_cast<uint8_t>(x >> 16);
  }
  return v;
}
uint32_t U32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
}  // namespace

TEST(CompressedFile, EmptyBodyLayout) {
  TempDir dir;
  CCompressedFile out(dir.File("e.bin"), 7, 0);
  out.Write(nullptr, 0);
  EXPECT_EQ(dir.Read("e.bin"), std::string("\x07\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0", 16));
  CCompressedFile in(dir.File("e.bin"), 7, 0);
  ASSERT_TRUE(in.IsCompressed());
  std::vector<uint8_t> data{1, 2};
  in.Read(data);
  EXPECT_TRUE(data.empty());
}

TEST(CompressedFile, RoundTripsWithExtraBlock) {
  TempDir dir;
  for (size_t size : {size_t(1), size_t(4096), size_t(100000)}) {
    auto body = Sample(size);
    const uint8_t extra[3] = {0xAA, 0xBB, 0xCC};
    CCompressedFile out(dir.File("c.bin"), 4, 3);
    out.Write(body, extra);
    std::string raw = dir.Read("c.bin");
    EXPECT_EQ(U32(raw, 0), 4u);
    EXPECT_EQ(U32(raw, 4), raw.size() - 3);
    EXPECT_EQ(U32(raw, 8), size);

    CCompressedFile in(dir.File("c.bin"), 4, 3);
    ASSERT_TRUE(in.IsCompressed());
    EXPECT_TRUE(in.CheckVersion());
    EXPECT_EQ(in.PackedSize(), raw.size() - 15);
    std::vector<uint8_t> back;
    in.Read(back);
    EXPECT_EQ(back, body);
    uint8_t got[3] = {};
    in.ReadExtra(got);
    EXPECT_EQ(0, memcmp(got, extra, 3));

    CCompressedFile other(dir.File("c.bin"), 5, 3);
    EXPECT_TRUE(other.IsCompressed());
    EXPECT_FALSE(other.CheckVersion());
  }
}

TEST(CompressedFile, ExtraBlockWrittenLaterAndInPlace) {
  TempDir dir;
  CCompressedFile out(dir.File("d.bin"), 4, 1);
  out.Write(Sample(500));
  CCompressedFile check(dir.File("d.bin"), 4, 1);
  EXPECT_FALSE(check.IsCompressed());  // until the extra block is written
  const uint8_t flag = 9;
  out.WriteExtra(&flag);
  std::string before = dir.Read("d.bin");
  EXPECT_TRUE(check.IsCompressed());
  const uint8_t flag2 = 0x42;
  CCompressedFile later(dir.File("d.bin"), 4, 1);
  later.WriteExtra(&flag2);  // a fresh object finds the offset in the header
  std::string after = dir.Read("d.bin");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, after.size() - 1), before.substr(0, before.size() - 1));
  EXPECT_EQ(after.back(), '\x42');
}

TEST(CompressedFile, RejectsWrongSizesAndDamage) {
  TempDir dir;
  CCompressedFile out(dir.File("g.bin"), 4, 2);
  const uint8_t extra[2] = {1, 2};
  auto body = Sample(20000);
  out.Write(body, extra);
  const std::string good = dir.Read("g.bin");

  CCompressedFile missing(dir.File("none.bin"), 4, 2);
  EXPECT_FALSE(missing.IsCompressed());
  std::vector<uint8_t> data;
  EXPECT_THROW(missing.Read(data), EFOpenError);

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string longer = good + "x", shorter = good.substr(0, good.size() - 1);
  std::string badOffset = good, badLength = good, badBody = good, hugeLength = good;
  badOffset[4] ^= 1;
  badLength[8] ^= 0x10;
  hugeLength[11] = '\x7f';
  for (size_t i = 100; i < 140; ++i) badBody[i] ^= 0x5A;
  for (const Case& c :
       {Case{"longer", longer}, Case{"shorter", shorter}, Case{"offset", badOffset}, Case{"tiny", good.substr(0, 5)}}) {
    dir.Write("bad.bin", c.bytes);
    CCompressedFile in(dir.File("bad.bin"), 4, 2);
    EXPECT_FALSE(in.IsCompressed()) << c.what;
    EXPECT_THROW(in.Read(data), EReadError) << c.what;
  }
  for (const Case& c : {Case{"length", badLength}, Case{"huge", hugeLength}, Case{"body", badBody}}) {
    dir.Write("bad.bin", c.bytes);
    CCompressedFile in(dir.File("bad.bin"), 4, 2);
    ASSERT_TRUE(in.IsCompressed()) << c.what;
    try {
      in.Read(data);
      // A damaged body may still decode to the stored length; it must never come back as the original.
      EXPECT_NE(data, body) << c.what;
    } catch (const EReadError&) {}
  }
}

// A header may announce up to 2 GB: the length is believed only when the body unpacks to
// exactly that, so a damaged header costs no memory beyond what the file holds.
TEST(CompressedFile, AnnouncedLengthIsBoundedByTheBody) {
  TempDir dir;
  CCompressedFile out(dir.File("s.bin"), 4, 0);
  out.Write(Sample(3000));
  const std::string good = dir.Read("s.bin");
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  for (const uint32_t announced : {0x7FFFFFFFu, 0x40000000u, 8u << 20, 3001u, 2999u}) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[8 + size_t(i)] = char(announced >> (8 * i));
    dir.Write("big.bin", bytes);
    CCompressedFile in(dir.File("big.bin"), 4, 0);
    ASSERT_TRUE(in.IsCompressed());
    std::vector<uint8_t> data;
    EXPECT_THROW(in.Read(data), EReadError) << announced;
    EXPECT_TRUE(data.empty());
  }
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KB more at the peak";
  // Folders, FIFOs and devices are no containers; none of them is waited on.
  ASSERT_EQ(mkfifo(dir.File("fifo.bin").c_str(), 0600), 0);
  for (const std::string& name : {dir.File("fifo.bin"), dir.Path(), std::string("/dev/zero")}) {
    CCompressedFile in(name, 4, 0);
    EXPECT_FALSE(in.IsCompressed()) << name;
    std::vector<uint8_t> data;
    EXPECT_THROW(in.Read(data), EFileError) << name;
  }
}

// A body that really unpacks to what the header says, but to far more than a container of
// its size holds: a few kilobytes of repeated bytes standing for megabytes are refused
// before anything is unpacked; up to the floor every body reads.
TEST(CompressedFile, ABodyFarBeyondItsPackedSizeIsRefused) {
  TempDir dir;
  struct Case {
    size_t Length;
    bool Reads;
  };
  for (const Case c : {Case{8u << 20, true}, Case{(8u << 20) + (1u << 20), false}, Case{64u << 20, false}}) {
    SCOPED_TRACE(c.Length);
    CCompressedFile out(dir.File("zeros.bin"), 4, 0);
    out.Write(std::vector<uint8_t>(c.Length, 0));
    CCompressedFile in(dir.File("zeros.bin"), 4, 0);
    ASSERT_TRUE(in.IsCompressed());
    ASSERT_LT(in.PackedSize(), c.Length / 256);  // the stream packs them that far
    std::vector<uint8_t> data;
    if (c.Reads) {
      in.Read(data);
      EXPECT_EQ(data.size(), c.Length);
    } else {
      try {
        in.Read(data);
        ADD_FAILURE() << "read";
      } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("the stored length is too large"), std::string::npos) << e.what();
      }
      EXPECT_TRUE(data.empty());
    }
  }
}

TEST(CompressedFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  CCompressedFile out(dir.File("k.bin"), 4, 0);
  out.Write(Sample(100));
  const std::string old = dir.Read("k.bin");
  CCompressedFile noFolder(dir.File("no/such/k.bin"), 4, 0);
  EXPECT_THROW(noFolder.Write(Sample(10)), EFCreateError);
  // A body write that fails half-way (here: beyond the file size limit) is an error, and the
  // old file stays as it was.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 6000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<uint8_t> noise(200000);
  uint32_t x = 1;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  EXPECT_THROW(out.Write(noise), EWriteError);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(dir.Read("k.bin"), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
