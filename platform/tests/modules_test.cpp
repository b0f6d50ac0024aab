#include "platform/modules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A cut library would be mapped past the end of its file and fault on the first touch of
// such a page; a FIFO would hold the open. Both are refused before the loader sees them.
TEST(SharedLibrary, CutFilesAndFifosAreRefusedBeforeLoading) {
  const std::string whole = TARLIN_DIST_DIR "/Kelp.so";
  EXPECT_EQ(LibraryFileProblem(whole), "");
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 8268u);
  const std::string folder = TARLIN_BINARY_DIR "/tests/cut-libraries";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (std::size_t length : {std::size_t(1000), std::size_t(4096), std::size_t(8268)}) {
    const std::string file = folder + "/Cut" + std::to_string(length) + ".so";
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(length));
    files.push_back(file);
  }
  const std::string fifo = folder + "/Fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  files.push_back(fifo);
  files.push_back(folder);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_NE(LibraryFileProblem(file), "");
    std::string reason;
    EXPECT_EQ(OpenLibrary(file, &reason), nullptr);
    EXPECT_NE(reason.find(file), std::string::npos) << reason;
  }
  std::filesystem::remove_all(folder);
}

// The probe child's statuses that answer are its own: a library that ends the child from its
// initialisation with the ordinary 0 or 1 answers nothing, and is not taken to have loaded.
TEST(SharedLibrary, OnlyTheProbesOwnStatusesAnswer) {
  const struct {
    std::string library, problem;
  } cases[] = {
      {TARLIN_DIST_DIR "/Kelp.so", ""},
      // The loader refused it: the load in the program gives the loader's reason.
      {TARLIN_SOURCE_DIR "/CMakeLists.txt", ""},
      {PROBE_FIXTURE_DIR "/ExitOnLoad0.so", "loading it ended a test process with status 0"},
      {PROBE_FIXTURE_DIR "/ExitOnLoad1.so", "loading it ended a test process with status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    const std::optional<std::string> problem = RunLoadProbe(LOADPROBE, c.library);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, c.problem);
  }
}

TEST(SharedLibrary, ReopeningReleasesTheFirstAndClearsTheError) {
  CSharedLibrary library;
  EXPECT_FALSE(library.Open(TARLIN_BINARY_DIR "/tests/NoSuchLibrary.so"));
  ASSERT_TRUE(library.Open(TARLIN_DIST_DIR "/Kelp.so")) << library.Error();
  EXPECT_TRUE(library.Error().empty());
}

}  // namespace
