// The console drivers against hostile file names and files: names that look like options,
// outputs that would replace inputs, FIFOs, and a message file that cannot be written.
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class DriverInput : public ScratchTest {
 protected:
  // Every run is bounded: a driver that waits on a FIFO ends with SIGALRM instead.
  RunResult Run(const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), Dist(program));
    return RunProgram(args, dir_, 120);
  }
  std::string Stderr() { return ReadFile(dir_ / "stderr.txt"); }
};

}  // namespace

TEST_F(DriverInput, NamesAfterDoubleDashAreInputsThatTheLibraryCannotTakeForOptions) {
  // Were "-Levil.asm" an option, asmcmd would load it as its plug-in.
  WriteFile(dir_ / "-Levil.asm", "msg 0 1 1 assembled as a source\n");
  RunResult r = Run("asmcmd", {"-L" + Stub("StubAssembler.so"), "-Rcall.txt", "--", "-Levil.asm"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Asmcore : -Levil.asm\n"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(dir_ / "call.txt").find("item=./-Levil.asm\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_ / "-Levil.err"), Record(1, 1, 2, "assembled as a source"));

  WriteFile(dir_ / "-Aevil.obj", "msg 2 1 1 linked as an object\n");
  r = Run("linkcmd", {"-L" + Stub("StubLinkcore.so"), "-Pout.esi", "-HCODE=hex", "-Rcall.txt", "--", "-Aevil.obj"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string call = ReadFile(dir_ / "call.txt");
  EXPECT_NE(call.find("item=./-Aevil.obj\n"), std::string::npos) << call;
  EXPECT_EQ(call.find("item=-Aevil.obj"), std::string::npos) << call;
}

TEST_F(DriverInput, OutputsThatWouldReplaceAnInputAreRefusedBeforeAnythingIsWritten) {
  const std::string source = "msg 1 1 1 must not be reached\n";
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* kept;  // the file that must keep its content
    const char* refused;
  } cases[] = {
      {"asmcmd", {"prog.err"}, "prog.err", "prog.err"},             // its message file
      {"asmcmd", {"-X.asm", "prog.asm"}, "prog.asm", "prog.asm"},   // its object file
      {"linkcmd", {"-Plib.err", "lib.err"}, "lib.err", "lib.err"},  // the linked file and message file
      {"linkcmd", {"-Pprog.esi", "-HCODE=asm", "prog.obj"}, "prog.asm", "prog.asm"},  // a source beside it
      {"linkcmd", {"-Pprog", "-HCODE=obj", "prog.obj"}, "prog.obj", "prog.obj"},      // an image over an input
      {"linkcmd", {"-Pprog.obj", "prog.obj"}, "prog.obj", "prog.obj"},                // the linked file over an input
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
    for (const char* name : {"prog.err", "prog.asm", "prog.obj", "lib.err"}) WriteFile(dir_ / name, source);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-L" + Stub(std::string(c.program) == "asmcmd" ? "StubAssembler.so" : "StubLinkcore.so"));
    args.push_back("-Rcall.txt");
    const RunResult r = Run(c.program, args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(ReadFile(dir_ / c.kept), source);
    EXPECT_NE(r.out.find(std::string("Error : ") + c.refused + " : "), std::string::npos) << r.out;
    EXPECT_NE(Stderr().find(std::string(c.refused) + " : "), std::string::npos) << Stderr();
    EXPECT_FALSE(fs::exists(dir_ / "call.txt"));  // the library was never called
    EXPECT_FALSE(fs::exists(dir_ / "prog.esi"));
  }
}

// Two outputs of one run that are one file: an object file named as the message file.
TEST_F(DriverInput, AnObjectFileThatIsTheMessageFileIsRefused) {
  WriteFile(dir_ / "prog.asm", "msg 1 1 1 must not be reached\n");
  const RunResult r = Run("asmcmd", {"-L" + Stub("StubAssembler.so"), "-X.err", "prog.asm", "-Rcall.txt"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Error : prog.err : an output of this run would replace a source"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "call.txt"));  // the library was never called
  EXPECT_FALSE(fs::exists(dir_ / "prog.err"));
}

TEST_F(DriverInput, FifosAreRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.asm").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe.obj").c_str(), 0600), 0);
  RunResult r = Run("asmcmd", {"-L" + Stub("StubAssembler.so"), "pipe.asm"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(ReadFile(dir_ / "pipe.err"), Record(0, 0, 1, "Can't open source file pipe.asm : not a regular file"));
  r = Run("linkcmd", {"-L" + Stub("StubLinkcore.so"), "-Pout.esi", "pipe.obj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(ReadFile(dir_ / "out.err"), Record(0, 0, 1, "Can't open object file pipe.obj : not a regular file"));
}

TEST_F(DriverInput, AnIncludedFifoIsRefusedByTheRealAssembler) {
  const std::string plugin = Dist("AsmCpu8051.so");
  if (!fs::exists(plugin)) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
  ASSERT_EQ(mkfifo((dir_ / "pipe.inc").c_str(), 0600), 0);
  WriteFile(dir_ / "prog.asm", "$INCLUDE \"pipe.inc\"\n\tnop\n");
  const RunResult r = Run("asmcmd", {"-L" + plugin, "prog.asm"});
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("Can't open include file"), std::string::npos) << r.out;
}

// Many small segments each hold a few line records: the room set aside for them must
// follow what they hold, not the size of the whole source once per segment.
TEST_F(DriverInput, ASourceOfManySegmentsAssemblesInBoundedMemory) {
  const std::string plugin = Dist("AsmCpu8051.so");
  if (!fs::exists(plugin)) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
  std::string source;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "s" + std::to_string(i);
    source += name + " segment code\n        rseg " + name + "\n        nop\n";
  }
  WriteFile(dir_ / "many.asm", source + "        end\n");
  // The sanitizers reserve far more address space than any cap would allow: there only the
  // peak resident memory is checked.
#if defined(__SANITIZE_ADDRESS__)
  const std::uint64_t cap = 0;
#else
  const std::uint64_t cap = std::uint64_t(2) << 30;
#endif
  const RunResult r = RunProgram({Dist("asmcmd"), "-L" + plugin, "many.asm"}, dir_, 300, cap);
  EXPECT_EQ(r.status, 0) << r.out << Stderr();
  EXPECT_LT(r.maxRssKb, 1024 * 1024) << "KB";
  EXPECT_TRUE(fs::exists(dir_ / "many.obj"));
}

// The console tools set a large heap aside at start for speed; under a limit on address space
// they must keep the usual heap and still assemble and link what fits the limit.
TEST_F(DriverInput, TheToolsRunUnderATightLimitOnAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#else
  const std::string plugin = Dist("AsmCpu8051.so");
  if (!fs::exists(plugin)) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
  std::string source = "        cseg at 0\n";
  for (int i = 0; i < 2000; ++i) source += "l" + std::to_string(i) + ": mov a, #" + std::to_string(i % 256) + "\n";
  WriteFile(dir_ / "prog.asm", source + "        end\n");
  const std::uint64_t cap = std::uint64_t(100) << 20;
  RunResult r = RunProgram({Dist("asmcmd"), "-L" + plugin, "prog.asm"}, dir_, 120, cap);
  ASSERT_EQ(r.status, 0) << r.out << Stderr();
  r = RunProgram({Dist("linkcmd"), "-Pprog.esi", "-HCODE=hex", "prog.obj"}, dir_, 120, cap);
  EXPECT_EQ(r.status, 0) << r.out << Stderr();
  EXPECT_TRUE(fs::exists(dir_ / "prog.hex"));
#endif
}

TEST_F(DriverInput, AMessageFileThatCannotBeWrittenIsReportedOnStandardError) {
  // A full disk: every write into the message file fails. Containers may have no /dev/full;
  // a link to a missing one would make the tool create a regular file there.
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "/dev/full is not a character device here";
  WriteFile(dir_ / "full.asm", "msg 1 1 1 an error nobody can store\n");
  fs::create_symlink("/dev/full", dir_ / "full.err");
  const RunResult r = Run("asmcmd", {"-E-", "-L" + Stub("StubAssembler.so"), "full.asm"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(Stderr().find("Can't write message file full.err : "), std::string::npos) << Stderr();
}
