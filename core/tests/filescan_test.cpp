/*
 * Tests the folder scan and the stamps that tell whether a file has changed. The fixture builds a
 * small tree in a temporary folder and writes each callback of the scan as one line with level,
 * kind and relative path, so that order and depth compare as plain lists. A stamp is four lines
 * appended to a string list from a file's size and write time, and it is later compared with fresh
 * data from a given index on.
 */
#include "core/filescan.h"
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/stringlist.h"
#include "core/tests/test_util.h"

using core::AddFileStamp;
using core::CFindData;
using core::CStringList;
using core::faArchive;
using core::faDirectory;
using core::faNormal;
using core::GetFindData;
using core::IsFileChanged;
using core::ScanFolder;
using core::UnixTimeToFileTime;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {
// root/ a.dll b.txt Z.dll sub/(c.dll deep/(d.dll)) empty/
struct ScanFixture : ::testing::Test {
  TempDir dir;
  std::string root;
  void SetUp() override {
    root = dir.Path() + "/root";
    fs::create_directories(root + "/sub/deep");
    fs::create_directories(root + "/empty");
    // Z.dll beside a.dll makes the kind of name order visible, and b.txt is the file that *.dll
    // must leave out.
    for (auto f : {"/a.dll", "/b.txt", "/Z.dll", "/sub/c.dll", "/sub/deep/d.dll"}) std::ofstream(root + f) << "x";
  }
  Lines Scan(const std::string& mask, const std::function<bool(const std::string&)>& descend) {
    Lines seen;
    ScanFolder(root, mask, [&](const std::string& path, const CFindData& e, int level) {
      std::string rel = path.substr(root.size());
      // The path handed in ends with a slash and lacks the entry's own name: for deep it is root
      // plus /sub/, which gives "1 D /sub/deep".
      seen.push_back(std::to_string(level) + (e.Attributes & faDirectory ? " D " : " F ") + rel + e.Name);
      return descend(e.Name);
    });
    return seen;
  }
};
}  // namespace

TEST_F(ScanFixture, FoldersFirstThenMatchingFilesInNameOrder) {
  // A subfolder's contents follow it at once, so d.dll comes before c.dll. Folders are reported
  // whatever the mask says. a.dll before Z.dll shows an order that ignores case, as Z has the
  // smaller byte value.
  Lines all = Scan("*.dll", [](const std::string&) { return true; });
  EXPECT_EQ(all, (Lines{"0 D /empty", "0 D /sub", "1 D /sub/deep", "2 F /sub/deep/d.dll", "1 F /sub/c.dll",
                        "0 F /a.dll", "0 F /Z.dll"}));
  Lines top = Scan("*.*", [](const std::string&) { return false; });
  EXPECT_EQ(top, (Lines{"0 D /empty", "0 D /sub", "0 F /a.dll", "0 F /b.txt", "0 F /Z.dll"}));
  // Refusing a folder skips its contents but not its own entry: deep is listed from sub and then
  // not entered.
  Lines some = Scan("*.txt", [](const std::string& n) { return n == "sub"; });
  EXPECT_EQ(some, (Lines{"0 D /empty", "0 D /sub", "1 D /sub/deep", "0 F /b.txt"}));
}

TEST_F(ScanFixture, SymbolicLinkLoopsEndAndMissingFolderScansNothing) {
  // Both links lead back to root, one through a relative target and one through an absolute path.
  // A scan that followed them blindly would list the same tree again and again.
  ASSERT_EQ(symlink("..", (root + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (root + "/sub/deep/again").c_str()), 0);
  int calls = 0;
  ScanFolder(root, "*.dll", [&](const std::string&, const CFindData&, int level) {
    ++calls;
    // The deepest real entries are at level 2, so level 4 would mean that a link was followed
    // round.
    EXPECT_LT(level, 4);
    return true;
  });
  EXPECT_EQ(calls, 9);  // the seven entries plus the two links, each listed once
  calls = 0;
  ScanFolder(root + "/none", "*", [&](const std::string&, const CFindData&, int) { return ++calls, true; });
  EXPECT_EQ(calls, 0);
}

TEST(FileStamp, FourHexLinesAndChangeDetection) {
  CFindData d;
  d.Size = 0x100000001ull;  // 4 GiB + 1
  d.WriteTime = 0x01D2345678ABCDEFull;
  CStringList stamp{"name"};
  AddFileStamp(stamp, d);
  // The low half stands before the high half: the time 0x01D2345678ABCDEF gives 78ABCDEF, then
  // 01D23456.
  EXPECT_EQ(stamp.ToVector(), (Lines{"name", "00000001", "00000001", "78ABCDEF", "01D23456"}));
  EXPECT_FALSE(IsFileChanged(stamp, 1, d));
  CFindData touched = d;
  // One unit alters just the low time line, from 78ABCDEF to 78ABCDF0, and that must be enough.
  touched.WriteTime += 1;
  EXPECT_TRUE(IsFileChanged(stamp, 1, touched));
  EXPECT_TRUE(IsFileChanged(stamp, 2, d));  // runs past the end
  stamp.Put(2, "junk");                     // reads as 0: changed, unless the value is 0
  EXPECT_TRUE(IsFileChanged(stamp, 1, d));
  CFindData zeroHigh = d;
  // Index 2 is the high half of the size. For size 1 that half is 0, just what "junk" reads as,
  // and the low half is still 1.
  zeroHigh.Size = 1;
  EXPECT_FALSE(IsFileChanged(stamp, 1, zeroHigh));
}

TEST(FileStamp, RealFilesIncludingOneOver4GiB) {
  TempDir dir;
  std::string big = dir.File("big.bin");
  std::ofstream(big).close();
  ASSERT_EQ(truncate(big.c_str(), 0x100000001LL), 0);  // sparse: no disk space used
  CFindData d;
  ASSERT_TRUE(GetFindData(big, d));
  EXPECT_EQ(d.Name, "big.bin");
  EXPECT_EQ(d.Attributes, faArchive | faNormal);
  CStringList stamp;
  AddFileStamp(stamp, d);
  // A size cut to 32 bits would still pass here; the next line, the high half, would then be
  // 00000000.
  EXPECT_EQ(stamp.Get(0), "00000001");
  EXPECT_EQ(stamp.Get(1), "00000001");

  struct stat st;
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  EXPECT_EQ(d.WriteTime, UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
  // Touching the write time alone counts as a change.
  struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 7, 0}};
  // UTIME_OMIT leaves the access time alone. The write time goes 7 seconds ahead with its fraction
  // cleared, so it still moves by more than 6 seconds.
  ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), times, 0), 0);
  CFindData after;
  ASSERT_TRUE(GetFindData(big, after));
  EXPECT_EQ(after.Size, d.Size);
  EXPECT_TRUE(IsFileChanged(stamp, 0, after));
  EXPECT_FALSE(GetFindData(dir.File("missing"), after));
  ASSERT_TRUE(GetFindData(dir.Path() + "/", after));
  EXPECT_EQ(after.Attributes & faDirectory, faDirectory);
  EXPECT_EQ(after.Size, 0u);
}

TEST(FileStamp, FileTimeEpoch) {
  // File times count units of 100 ns from the start of 1601; 1970 begins 11644473600 seconds
  // later, times 10000000.
  EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ull);
  // One second adds 10000000 units and 999 ns add 9, the remainder being dropped.
  EXPECT_EQ(UnixTimeToFileTime(1, 999), 116444736010000009ull);
}
