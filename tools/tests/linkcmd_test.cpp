/*
 * Runs the built linkcmd program in a scratch folder per test and checks how it turns a command
 * line into one linker call and the linker's messages into console text, exit status and a message
 * file. A stub library replaces the linker: it reads "msg" and "fail" lines from the object files
 * and, given -Rcall.txt, records the call it received. Unlike asmcmd, which calls its plug-in once
 * per source, linkcmd hands all objects over in a single call, and the message file takes its name
 * from the -P output.
 */
#include <string>
#include <vector>

#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class Linkcmd : public ScratchTest {
 protected:
  // The program can be replaced so that a test may run a copy of the driver from another folder.
  RunResult LinkRun(std::vector<std::string> args, const std::string& program = Dist("linkcmd")) {
    args.insert(args.begin(), program);
    return RunProgram(args, dir_);
  }
  std::string LibOption() const { return "-L" + Stub("StubLinkcore.so"); }
};

}  // namespace

// The stub sees the options first and then the objects, each group in its given order: three
// options and two objects make argc=5. The -P name arrives separately as name=, and -L and -E are
// not passed on. The quotes inside -B stay as they are.
TEST_F(Linkcmd, PassesOptionsNameAndInputs) {
  WriteFile(dir_ / "a.obj", "");
  WriteFile(dir_ / "b.obj", "");
  const RunResult r =
      LinkRun({"-Pout.esi", "-HCODE=hex", "a.obj", LibOption(), "b.obj", "-B\"src dir\"", "-Rcall.txt", "-E"});
  EXPECT_EQ(StripElapsed(r.out), "Linkcore : a.obj b.obj\nDone (T sec)\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "call.txt"),
            "argc=5\nitem=-HCODE=hex\nitem=-B\"src dir\"\nitem=-Rcall.txt\nitem=a.obj\nitem=b.obj\n"
            "name=out.esi\nfolder=" +
                std::string(TOOL_STUB_DIR) + "/\nlanguage=English\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.err"));
}

// Kind 1 is an error and kind 2 a warning; kinds 0 and -1 reach neither the console, the counts
// nor the file. This differs from asmcmd, where kind 0 is the warning.
TEST_F(Linkcmd, OnlyErrorsAndWarningsAreKeptAndTheFileSurvivesTheLinkersCleanUp) {
  // The stand-in removes out.err before it reports, as the linker does with its old outputs.
  WriteFile(dir_ / "a.obj",
            "msg 1 0 0 x : undefined external symbol\n"
            "msg 2 4 2 a warning\n"
            "msg 0 0 0 plain\n"
            "msg -1 0 0 post-link failure\n");
  // The quotes around the name are stripped, as the message file is out.err.
  const RunResult r = LinkRun({LibOption(), "-P\"out.esi\"", "a.obj"});
  EXPECT_EQ(StripElapsed(r.out),
            "Linkcore : a.obj\n"
            "Error : x : undefined external symbol\n"
            "Warning at [4, 2] : a warning\n"
            "1 Errors 1 Warnings (T sec)\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(ReadFile(dir_ / "out.err"),
            Record(0, 0, 1, "x : undefined external symbol") + Record(4, 2, 2, "a warning"));
}

// Without -P there is no name to derive the message file from, which leaves the bare extension.
TEST_F(Linkcmd, MissingOutputNameWritesDotErr) {
  const RunResult r = LinkRun({LibOption()});
  EXPECT_EQ(StripElapsed(r.out), "Linkcore :\nError : Output file name not specified!\n1 Errors 0 Warnings (T sec)\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(ReadFile(dir_ / ".err"), Record(0, 0, 1, "Output file name not specified!"));
}

// Every case passes -Pp.esi, so its single record is expected in p.err, which is removed before
// the next case.
TEST_F(Linkcmd, FailuresAroundTheCall) {
  WriteFile(dir_ / "quiet.obj", "fail\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-L/nowhere/Linkcore.so", "-Pp.esi"}, "Can't load library /nowhere/Linkcore.so"},
      {{"-L" + Stub("StubNoExport.so"), "-Pp.esi"}, "Can't find 'Link' in " + Stub("StubNoExport.so")},
      {{LibOption(), "-Pp.esi", "quiet.obj"}, "Link failed"},
  };
  for (const auto& c : cases) {
    const RunResult r = LinkRun(c.args);
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_NE(r.out.find("Error : " + c.message + "\n1 Errors 0 Warnings ("), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir_ / "p.err"), Record(0, 0, 1, c.message));
    fs::remove(dir_ / "p.err");
  }
}

TEST_F(Linkcmd, DefaultLibraryIsTheLinkerBesideTheProgram) {
  // A copy of the driver with the stand-in installed beside it as Linkcore.so.
  const fs::path bin = dir_ / "bin";
  // The folder has to exist before anything is copied into it.
  fs::create_directories(bin);
  fs::copy_file(Dist("linkcmd"), bin / "linkcmd");
  fs::permissions(bin / "linkcmd", fs::perms::owner_all);
  fs::copy_file(Stub("StubLinkcore.so"), bin / "Linkcore.so");
  // No -L is given, so the run succeeds only if the driver finds the library by itself. The
  // recorded folder then proves that it was the copy in bin.
  const RunResult r = LinkRun({"-Pout.esi", "-Rcall.txt"}, (bin / "linkcmd").string());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadFile(dir_ / "call.txt").find("folder=" + bin.string() + "/\n"), std::string::npos);
}

// Both runs must leave the folder empty, so neither usage path may create a message file, not even
// a bare .err.
TEST_F(Linkcmd, HelpOrNoArgumentsPrintTheUsageAndWriteNoMessageFile) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
    const RunResult r = LinkRun(args);
    EXPECT_EQ(r.status, args.empty() ? 255 : 0);
    EXPECT_EQ(r.out.rfind("Usage: linkcmd -P<linked file> [options] [--] object...\n", 0), 0u) << r.out;
    fs::remove(dir_ / "stderr.txt");  // the test's own capture
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST_F(Linkcmd, AnOutputNameWithoutExtensionGetsTheLinkedFilesExtension) {
  const struct {
    std::string option;
    std::string name;
  } cases[] = {{"-Pout", "out.esi"}, {"-Psub.d/out", "sub.d/out.esi"}, {"-Pout.bin", "out.bin"}};
  fs::create_directories(dir_ / "sub.d");
  for (const auto& c : cases) {
    // The -M warning gives the run something to store. Without a message there would be no file
    // whose name could be checked.
    const RunResult r = LinkRun({LibOption(), c.option, "-HCODE=hex", "-Rcall.txt", "-M2,0,0,kept"});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string call = ReadFile(dir_ / "call.txt");
    EXPECT_NE(call.find("\nname=" + c.name + "\n"), std::string::npos) << call;
    // Cutting at the last dot turns sub.d/out.esi into sub.d/out.err and leaves the folder's dot
    // alone.
    const std::string err = c.name.substr(0, c.name.rfind('.')) + ".err";
    EXPECT_EQ(ReadFile(dir_ / err), Record(0, 0, 2, "kept")) << err;
  }
}

// Two different channels are checked: a bad -H part is a stored warning, while a missing -H is
// only a note. Both leave the status at 0.
TEST_F(Linkcmd, ImageOptionsThatWriteNothingAreReported) {
  // Lower case names no memory: a warning, so the build shows it.
  RunResult r = LinkRun({LibOption(), "-Pout.esi", "-HCODE=hex,xdata=xhx"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "out.err"),
            Record(0, 0, 2,
                   "-Hxdata=xhx : memory names are upper case, no memory is named xdata and no HEX image is "
                   "written for it"));
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "");
  // No -H at all is a valid link (the environment writes its own images): a note on standard
  // error, unless the console is off.
  fs::remove(dir_ / "out.err");
  r = LinkRun({LibOption(), "-Pout.esi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"),
            "Note : no -H option, so no Intel HEX image is written (-HCODE=hex writes the code memory)\n");
  // The note is not a message of the link, so it must not bring a message file into being.
  EXPECT_FALSE(fs::exists(dir_ / "out.err"));
  r = LinkRun({LibOption(), "-Pout.esi", "-E-"});
  EXPECT_EQ(ReadFile(dir_ / "stderr.txt"), "");
}
