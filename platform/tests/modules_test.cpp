#include "platform/modules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

std::string Canonical(const char* path) {
  char* r = realpath(path, nullptr);
  std::string s = r ? r : "";
  std::free(r);
  return s;
}

TEST(ProgramPaths, NameThisTestProgramAndItsFolder) {
  const std::string folder = Canonical(TARLIN_BINARY_DIR "/tests");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(ProgramFolder(), folder);
  EXPECT_EQ(ProgramFile(), folder + "/platform_tests");
  // Code of the program itself belongs to the program's file.
  EXPECT_EQ(ModuleFileOf(reinterpret_cast<const void*>(&Canonical)), ProgramFile());
}

TEST(SharedLibrary, LoadsFindsExportsAndNamesItsFile) {
  const std::string file = Canonical(TARLIN_DIST_DIR "/Kelp.so");
  CSharedLibrary library(file);
  ASSERT_TRUE(library.IsOpen()) << library.Error();
  EXPECT_TRUE(library.Error().empty());
  void* compress = library.Symbol("KelpCompressData");
  EXPECT_NE(compress, nullptr);
  EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
  EXPECT_EQ(library.Symbol(nullptr), nullptr);
  EXPECT_EQ(LibraryFileOf(library.Handle()), file);
  EXPECT_EQ(ModuleFileOf(compress), file);
  library.Close();
  EXPECT_FALSE(library.IsOpen());
  EXPECT_EQ(library.Symbol("KelpCompressData"), nullptr);
}

TEST(SharedLibrary, FailuresKeepTheLoadersReason) {
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", TARLIN_BINARY_DIR "/tests/NoSuchLibrary.so"},
      {"not a library", TARLIN_SOURCE_DIR "/CMakeLists.txt"},
      // An empty name would hand back the program's own handle.
      {"empty name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSharedLibrary library;
    EXPECT_FALSE(library.Open(c.path));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_FALSE(library.Error().empty());
    std::string reason;
    EXPECT_EQ(OpenLibrary(c.path, &reason), nullptr);
    EXPECT_FALSE(reason.empty());
  }
}

TEST(SharedLibrary, ReopeningReleasesTheFirstAndClearsTheError) {
  CSharedLibrary library;
  EXPECT_FALSE(library.Open(TARLIN_BINARY_DIR "/tests/NoSuchLibrary.so"));
  ASSERT_TRUE(library.Open(TARLIN_DIST_DIR "/Kelp.so")) << library.Error();
  EXPECT_TRUE(library.Error().empty());
}

}  // namespace
