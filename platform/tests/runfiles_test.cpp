// The file rules every run keeps: readers take regular files only, within a bound and without
// waiting on a FIFO; writers replace what stands at the target through a new file; an output is
// recognised when it would replace an input.
#include "platform/runfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class RunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Dir = fs::temp_directory_path() / ("runfiles-" + std::to_string(getpid()) + "-" + test);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Path(const char* name) const { return (Dir / name).string(); }
  void Write(const char* name, const std::string& text) const { std::ofstream(Dir / name, std::ios::binary) << text; }
  std::string Read(const char* name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path Dir;
};

TEST_F(RunFiles, ReadersTakeRegularFilesWithinTheirBound) {
  Write("a.txt", "12345");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string data = "old";
  EXPECT_TRUE(ReadRegularFile(Path("a.txt"), data, 5));
  EXPECT_EQ(data, "12345");
  EXPECT_FALSE(ReadRegularFile(Path("a.txt"), data, 4));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(data, "");
  const struct {
    std::string path;
    bool regular;
  } cases[] = {{Path("a.txt"), true}, {Path("fifo"), false}, {Dir.string(), false},
               {"/dev/zero", false},  {Path("none"), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRegularFile(c.path, data), c.regular) << c.path;
    EXPECT_EQ(RegularFileProblem(c.path).empty(), c.regular) << c.path;
  }
  EXPECT_EQ(RegularFileProblem(Path("fifo")), "not a regular file");
}

TEST_F(RunFiles, WritersReplaceLinksAndFifosInsteadOfWritingThroughThem) {
  Write("victim", "precious");
  fs::create_symlink("victim", Dir / "link");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(WriteReplacingFile(Path("link"), "new"));
  std::FILE* log = CreateFreshFile(Path("fifo"));
  ASSERT_NE(log, nullptr);
  std::fputs("log", log);
  std::fclose(log);
  EXPECT_EQ(Read("victim"), "precious");
  for (const char* f : {"link", "fifo"}) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / f))) << f;
  EXPECT_EQ(Read("link"), "new");
  EXPECT_EQ(Read("fifo"), "log");
  // A replaced file keeps its permissions; a failed write leaves it as it was.
  ASSERT_EQ(chmod(Path("victim").c_str(), 0640), 0);
  EXPECT_TRUE(WriteReplacingFile(Path("victim"), "changed"));
  struct stat st {};
  ASSERT_EQ(stat(Path("victim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A new file has the permissions the umask leaves of the usual ones.
  const mode_t mask = umask(027);
  EXPECT_TRUE(WriteReplacingFile(Path("new"), "n"));
  std::FILE* fresh = CreateFreshFile(Path("fresh"));
  umask(mask);
  ASSERT_NE(fresh, nullptr);
  std::fclose(fresh);
  for (const char* f : {"new", "fresh"}) {
    ASSERT_EQ(stat(Path(f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << f;
    fs::remove(Dir / f);
  }
  CReplacingFile file;
  ASSERT_TRUE(file.Open(Path("victim")));
  std::fputs("half", file.Handle());
  file.Abort();
  EXPECT_EQ(Read("victim"), "changed");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), {}), 3);
}

TEST_F(RunFiles, AnOutputThatWouldReplaceAnInputIsFound) {
  Write("in.txt", "x");
  fs::create_symlink("in.txt", Dir / "alias");
  const std::vector<std::string> inputs = {"", Path("other"), Path("in.txt")};
  for (const std::string& output : {Path("in.txt"), Path("alias"), (Dir / "./in.txt").string()}) {
    const std::string* input = ReplacedInput(output, inputs);
    ASSERT_NE(input, nullptr) << output;
    EXPECT_EQ(*input, Path("in.txt"));
  }
  EXPECT_EQ(ReplacedInput(Path("out.txt"), inputs), nullptr);
  // Two names of a file not made yet are one output.
  EXPECT_TRUE(IsSameFile(Path("new.txt"), (Dir / "." / "new.txt").string()));
  EXPECT_FALSE(IsSameFile(Path("new.txt"), Path("in.txt")));
}

}  // namespace
