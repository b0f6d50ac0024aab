/*
 * Pins down the text rules of the path functions and the few that touch the disk. Splitting,
 * joining and relative paths are checked purely as strings, mostly from tables of base, path and
 * expected result, so the folders named there need not exist. The last test works in a temporary
 * folder of its own and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "asm/engine/tolm_path.h"

using Tolm::CString;

namespace {

// In both tables base is the folder to start from; path is resolved against it in one and
// expressed relative to it in the other.
struct PathCase {
  const char* base;
  const char* path;
  const char* expected;
};

}  // namespace

// A folder part keeps its final slash, so folder and name joined give the input again. An
// extension is looked for in the last name alone: the dot in "/a.b/c" is not one, and "x.tar.asm"
// loses just ".asm". FolderForm adds a slash where one is missing but leaves the empty path empty,
// as "/" would mean the root.
TEST(TolmPath, SplittingAndExtensions) {
  EXPECT_STREQ(Tolm::GetPathDir(CString("/a/b.asm")).c_str(), "/a/");
  EXPECT_STREQ(Tolm::GetPathName(CString("/a/b.asm")).c_str(), "b.asm");
  EXPECT_STREQ(Tolm::GetPathDir(CString("b.asm")).c_str(), "");
  EXPECT_STREQ(Tolm::GetPathName(CString("b.asm")).c_str(), "b.asm");
  EXPECT_STREQ(Tolm::GetPathName(CString("/a/")).c_str(), "");
  EXPECT_STREQ(Tolm::SetPathExt(CString("/a.b/c"), ".obj").c_str(), "/a.b/c.obj");
  EXPECT_STREQ(Tolm::SetPathExt(CString("x.asm"), ".obj").c_str(), "x.obj");
  EXPECT_STREQ(Tolm::SetPathExt(CString("x.tar.asm"), ".o").c_str(), "x.tar.o");
  EXPECT_STREQ(Tolm::FolderForm(CString("/w")).c_str(), "/w/");
  EXPECT_STREQ(Tolm::FolderForm(CString("/w/")).c_str(), "/w/");
  EXPECT_STREQ(Tolm::FolderForm(CString("x")).c_str(), "x/");
  EXPECT_STREQ(Tolm::FolderForm(CString("/")).c_str(), "/");
  EXPECT_STREQ(Tolm::FolderForm(CString("")).c_str(), "");
}

TEST(TolmPath, MakeAbsolutePath) {
  // Results are in folder form, ending in a slash. A ".." removes one folder and stops at the
  // root, so "/w/v/" with three of them gives "/". From a relative base the surplus is kept: in
  // "rel/" + "../../up" the first cancels "rel" and the second stays. Two dots inside a longer
  // name, as in "x..y", are ordinary characters.
  const PathCase cases[] = {
      {"/work/", "src", "/work/src/"},
      {"/work", "src", "/work/src/"},
      {"/work/", "../inc", "/inc/"},
      {"/work/", "/x", "/x/"},
      {"/work/", "", "/work/"},
      {"", "src", "src/"},
      // The folders before ".." stay: a/b/../c is a/c.
      {"/w/", "a/b/../c", "/w/a/c/"},
      {"/w/", "a/./b/", "/w/a/b/"},
      {"/w/", "x..y", "/w/x..y/"},
      {"/w/", "..x/y", "/w/..x/y/"},
      {"/w/v/", "../../..", "/"},
      {"/w/", "a//b", "/w/a/b/"},
      {"rel/", "../../up", "../up/"},
      {"/w/", "..", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Tolm::MakeAbsolutePath(CString(c.base), CString(c.path)).c_str(), c.expected)
        << c.base << " + " << c.path;
  }
  // Unlike MakeAbsolutePath, the last name here is a file, so no slash is added after it.
  EXPECT_STREQ(Tolm::MakePathBeside(CString("/work/"), CString("../inc/a.inc")).c_str(), "/inc/a.inc");
  EXPECT_STREQ(Tolm::MakePathBeside(CString("/work"), CString("a.inc")).c_str(), "/work/a.inc");
  EXPECT_STREQ(Tolm::MakePathBeside(CString("/work/"), CString("/abs/a.inc")).c_str(), "/abs/a.inc");
}

TEST(TolmPath, MakeRelativePath) {
  // Whole names are compared, not characters: "/projects/a/" shares no folder with "/proj/" below
  // the root and needs a "../". Each base folder beyond the common part costs one "../", so
  // "/proj/a/b/" to "/proj/" gives two. Equal folders give the empty string.
  const PathCase cases[] = {
      {"/proj/out/", "/proj/src/", "../src/"},
      {"/proj/", "/proj/src/", "src/"},
      {"/proj", "/proj/src", "src/"},
      {"/proj/", "/proj/", ""},
      {"/proj/", "/proj", ""},
      {"/proj/", "/PROJ/", "../PROJ/"},  // names are case-sensitive
      {"/proj/", "/x/", "../x/"},
      {"/proj/", "/projects/a/", "../projects/a/"},
      {"/proj/a/b/", "/proj/", "../../"},
      {"/proj/a/b/", "/proj/c/d.esi", "../../c/d.esi/"},
      {"src/", "/x/", "/x/"},  // no common folder
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Tolm::MakeRelativePath(CString(c.base), CString(c.path)).c_str(), c.expected)
        << c.base << " -> " << c.path;
  }
}

TEST(TolmPath, FileTests) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("tolm_path_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  const std::string file = (dir / "f.txt").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  // ASSERT leaves the test at once, so fclose is not reached with a null stream.
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(Tolm::FileExists(CString(file.c_str())));
  EXPECT_FALSE(Tolm::FileExists(CString((dir / "sub").c_str())));
  // A folder does not count as a file: the call must report false and, as the next line checks,
  // leave the folder in place.
  EXPECT_FALSE(Tolm::DeleteFileIfExists(CString((dir / "sub").c_str())));
  EXPECT_TRUE(fs::exists(dir / "sub"));
  EXPECT_TRUE(Tolm::DeleteFileIfExists(CString(file.c_str())));
  // The file went with the call before, so a second delete reports false and does not throw.
  EXPECT_FALSE(Tolm::DeleteFileIfExists(CString(file.c_str())));
  EXPECT_EQ(Tolm::GetCurrentFolder().View(), fs::current_path().string());
  fs::remove_all(dir);
}
