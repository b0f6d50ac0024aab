// Programs built through the shipped platform folders: our own assembler and linker, and the
// outside translators sdas8051/sdld and avra, whose messages come through the output filter.
#include "project/tests/test_env.h"

#include <cstdlib>

#include "objfile/esi.h"
#include "project/runner.h"
#include "tools/dev/testsupport/childprocess.h"

using core::CStringList;
using core::CTextList;
using core::GetExt;
using core::IsFileExists;
using core::SameText;

namespace ptest {
namespace {

// What the debug loader accepts: an Intel HEX name always, an ESI file when it loads.
bool LoadableByTheDebugLoader(const std::string& file) {
  // A HEX file passes by its extension alone, without a look at whether it exists.
  if (SameText(GetExt(file), "hex")) return true;
  if (!IsFileExists(file)) return false;
  IESIFile* esiFile = esi::CreateFileObject(false);
  if (!esiFile) return false;
  const bool ok = esiFile->LoadFromFile(file.c_str());
  // The result is stored in ok first, because the object must not be used once it is released.
  esiFile->Release();
  return ok;
}

bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

// Runs an outside tool in the folder, its output discarded; true on exit status 0.
bool RunIn(const std::string& folder, const std::vector<std::string>& argv) {
  testsupport::ChildOptions options;
  options.Folder = folder;
  options.DiscardOutput = true;
  return testsupport::RunChild(argv, options).Ok();
}

CTextList Filter(const std::string& input, const std::string& option = {}) {
  CRunControl control;
  CTextList out;
  const std::string filter = std::string(TARLIN_DIST_DIR) + "/msgfilter";
  CTextList args{filter};
  if (!option.empty()) args.push_back(option);
  // The input is passed as the shell's $0 and printed with '%s', so quotes, backslashes and
  // percent signs in it reach the filter unchanged. The filter's own name goes first in its
  // argument list, and an option, if given, follows it.
  ExecuteProgram(control, "/bin/sh", {"/bin/sh", "-c", "printf '%s' \"$0\"", input}, "/", {}, filter, args, &out);
  return out;
}

TEST(MsgFilterTest, RecognisesTheOutsideTranslatorsForms) {
  const CTextList out = Filter(
      "x.asm:4: Error: <o> .org in REL area\n"
      "src/m.c:12:7: warning: unused\r\n"
      "AVRA: advanced AVR macro assembler\n"
      "y.asm(2) : Error   : Unknown mnemonic/macro: foo\n"
      "Warning : No .DEVICE definition found\n"
      "?ASlink-Error-Undefined Global 'x'\n"
      "we\"ird(3) : Warning : q\n");
  // Each result holds line, column, kind (1 error, 2 warning, 0 other), the quoted file name and
  // the text. So "src/m.c:12:7: warning: unused" becomes 12 7 2, and its carriage return is
  // dropped. Parts that are absent become 0 or an empty name. The AVRA banner matches no form and
  // disappears. A double quote inside a file name turns into an apostrophe, so that it can't end
  // the quoted field early.
  EXPECT_EQ(out, (CTextList{"4 0 1 \"x.asm\" <o> .org in REL area", "12 7 2 \"src/m.c\" unused",
                            "2 0 1 \"y.asm\" Unknown mnemonic/macro: foo", "0 0 2 \"\" No .DEVICE definition found",
                            "0 0 1 \"\" Undefined Global 'x'", "3 0 2 \"we'ird\" q"}));
  // With -a a line of no known form is kept as kind 0 instead of being dropped.
  EXPECT_EQ(Filter("just text\n", "-a"), (CTextList{"0 0 0 \"\" just text"}));
}

class ShippedPlatformTest : public ProjectEnv {
 protected:
  void SetUp() override {
    ProjectEnv::SetUp();
    // Points the host at the platform folders that ship with the program, so these tests depend on
    // their real settings and not on fixtures.
    Host.PlatformRoot = std::string(TARLIN_DIST_DIR) + "/Platforms/English";
  }
  std::string Errors() { return Messages.Errors().GetText("|"); }
};

// Six lines long. The test below appends a bad seventh line and expects that number in the error,
// so a line added here changes the number there.
const char* const kSdasSource =
    "\t.area CODE (ABS)\n\t.org 0\nstart:\tmov a,#0x12\n\tmov r0,#0x30\n\tmov @r0,a\n\tsjmp start\n";

TEST_F(ShippedPlatformTest, Sdas8051BuildsTheSameHexAsADirectRun) {
  if (!HaveTool("sdas8051") || !HaveTool("sdld")) GTEST_SKIP() << "sdas8051 or sdld is not installed";
  Project->LoadPlatform("8051-sdcc");
  ASSERT_NE(Project->GetLinker(), nullptr);
  // The blank in the folder name checks that the platform's command lines quote their paths.
  std::filesystem::create_directories(Path("my src"));
  AddSources({{"my src/prog.asm", kSdasSource}});
  Project->SetName("my src/prog.hex");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText("\n");
  EXPECT_EQ(Messages.GetCountErrors(), 0);

  const std::string direct = Path("direct");
  WriteFile(direct + "/prog.asm", kSdasSource);
  // The direct run works in a folder of its own, so its files don't mix with those of the project
  // build. Both steps must succeed before there is anything to compare.
  ASSERT_TRUE(RunIn(direct, {"sdas8051", "-plosgff", "prog.rel", "prog.asm"}) &&
              RunIn(direct, {"sdld", "-i", "prog.ihx", "prog.rel"}));
  const std::string hex = ReadFile(Path("my src/prog.hex"));
  // Without this check two empty outputs would count as equal below.
  EXPECT_FALSE(hex.empty());
  EXPECT_EQ(hex, ReadFile(direct + "/prog.ihx"));

  // An error comes through the filter with its file and line and fails the build.
  WriteFile(Path("my src/prog.asm"), std::string(kSdasSource) + "\tfoo a\n");
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Errors().find("prog.asm(7)"), std::string::npos) << Messages.All().GetText("\n");
  // The good build above left a HEX file here; after the failed one it must be gone, or an old
  // program could be taken for the new one.
  EXPECT_FALSE(IsFileExists(Path("my src/prog.hex")));
}

TEST_F(ShippedPlatformTest, AvraBuildsTheSameHexAsADirectRun) {
  if (!HaveTool("avra")) GTEST_SKIP() << "avra is not installed";
  const std::string source = ".device ATtiny2313\nstart: ldi r16, 5\n\tmov r1, r16\n\trjmp start\n";
  Project->LoadPlatform("AVR-avra");
  AddSources({{"prog.asm", source}});
  Project->SetName("out.hex");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText("\n");
  const std::string direct = Path("direct");
  WriteFile(direct + "/prog.asm", source);
  ASSERT_TRUE(RunIn(direct, {"avra", "prog.asm"}));
  // Run directly, avra names its output after the source, prog.hex, while the project must deliver
  // the same bytes under its own target name, out.hex.
  EXPECT_EQ(ReadFile(Path("out.hex")), ReadFile(direct + "/prog.hex"));

  WriteFile(Path("prog.asm"), source + "\tfoo\n");
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Errors().find("prog.asm(5): Unknown mnemonic/macro: foo"), std::string::npos)
      << Messages.All().GetText("\n");
}

// asmcmd reports through its message file; the project reads it and adds no second line for
// the exit code.
TEST_F(ShippedPlatformTest, AsmcmdReportsThroughItsMessageFile) {
  CStringList t;
  // The -L option names a plug-in that doesn't exist, so asmcmd fails whatever the source
  // contains.
  t.SetText(
      "[Asm]\nMasks = *.asm\nTranslator = $ExeRelative(asmcmd) -E- -L$ExeRelative(NoSuchPlugin.so) "
      "$RelSourceFileName\nOutputExt = obj\n[Linker]\nMasks = *.obj\nTranslator = $CopyToOutputFile\n");
  Project->SetTranslators(t);
  AddSources({{"sub dir/prog.asm", "\tnop\n"}});
  Project->SetName("prog.esi");
  EXPECT_FALSE(Manager.Build());
  // Exactly one error: a second would mean that the exit code was reported on top of the message
  // from the file.
  EXPECT_EQ(Messages.GetCountErrors(), 1) << Messages.All().GetText("\n");
  EXPECT_NE(Errors().find("NoSuchPlugin.so"), std::string::npos) << Errors();
  ASSERT_NE(Messages.GetCurrentLine(), nullptr);
  // After the failed build the current line is the error. It carries the source's path relative to
  // the project, folder and blank included, although the text is about the plug-in.
  EXPECT_EQ(Messages.GetCurrentLine()->FileName, "sub dir/prog.asm");
}

TEST_F(ShippedPlatformTest, Our8051AssemblerAndLinker) {
  const std::string dist = TARLIN_DIST_DIR;
  if (!IsFileExists(dist + "/AsmCpu8051.so") || !IsFileExists(dist + "/Linkcore.so"))
    GTEST_SKIP() << "AsmCpu8051.so or Linkcore.so is not in the start folder yet";
  // The host gets the check that really loads the ESI file, so the linker's output has to be
  // readable and not just present. It is set before Build, which is when the target is made.
  Host.RealCheck = LoadableByTheDebugLoader;
  Project->LoadPlatform("8051");
  AddSources({{"prog.asm", "\torg 0\nstart:\tmov a, #12h\n\tsjmp start\n"}});
  Project->SetName("prog.esi");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText("\n");
  EXPECT_TRUE(IsFileExists(Path("prog.esi")));
  WriteFile(Path("prog.asm"), "\tfoo a\n");
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Errors().find("prog.asm(1)"), std::string::npos) << Messages.All().GetText("\n");
}

TEST_F(ShippedPlatformTest, LumccBuildsALumcpuProject) {
  const std::string dist = TARLIN_DIST_DIR;
  if (!IsFileExists(dist + "/lumcc")) GTEST_SKIP() << "lumcc is not in the start folder yet";
  Host.RealCheck = LoadableByTheDebugLoader;
  Project->LoadPlatform("Lumcpu");
  AddSources({{"prog.c", "unsigned char x;\nvoid main() {\n  x = 5;\n}\n"}});
  Project->SetName("prog.esi");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText("\n");
  EXPECT_TRUE(IsFileExists(Path("prog.esi")));
  // The declaration of x is gone and y was never declared. Its use is on the second line, which is
  // the number looked for below.
  WriteFile(Path("prog.c"), "void main() {\n  y = 1;\n}\n");
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Errors().find("prog.c(2)"), std::string::npos) << Messages.All().GetText("\n");
  EXPECT_NE(Errors().find("Undefined variable y"), std::string::npos) << Errors();
}

TEST_F(ShippedPlatformTest, OurX86AssemblerAndLinker) {
  const std::string dist = TARLIN_DIST_DIR;
  if (!IsFileExists(dist + "/AsmCpu8086.so") || !IsFileExists(dist + "/Linkcore.so"))
    GTEST_SKIP() << "AsmCpu8086.so or Linkcore.so is not in the start folder yet";
  Host.RealCheck = LoadableByTheDebugLoader;
  Project->LoadPlatform("x86");
  AddSources({{"prog.asm", "\torg 100h\nstart:\tmov ax, 1234h\n\tje start\n"}});
  Project->SetName("prog.esi");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText("\n");
  EXPECT_TRUE(IsFileExists(Path("prog.esi")));
  // Here the mnemonic is known but the operand is wrong, since x86 has no push of a byte register.
  // The 8051 test covers an unknown mnemonic instead.
  WriteFile(Path("prog.asm"), "\tpush al\n");
  EXPECT_FALSE(Manager.Build());
  EXPECT_NE(Errors().find("prog.asm(1)"), std::string::npos) << Messages.All().GetText("\n");
}

// A source whose name looks like an option reaches the translators as a file: were
// "-Levil.asm" read as -L, asmcmd would load it as its plug-in.
TEST_F(ShippedPlatformTest, FileNamesThatLookLikeOptionsStayFileNames) {
  const std::string dist = TARLIN_DIST_DIR;
  if (!IsFileExists(dist + "/AsmCpu8051.so") || !IsFileExists(dist + "/Linkcore.so"))
    GTEST_SKIP() << "AsmCpu8051.so or Linkcore.so is not in the start folder yet";
  Host.RealCheck = LoadableByTheDebugLoader;
  Project->LoadPlatform("8051");
  AddSources({{"-Levil.asm", "\torg 0\nstart:\tmov a, #12h\n\tsjmp start\n"}});
  Project->SetName("-Pevil.esi");
  ASSERT_TRUE(Manager.Build()) << Messages.All().GetText("\n");
  // The files on disk keep their plain names, with the leading dash and no added folder.
  EXPECT_TRUE(IsFileExists(Path("-Levil.obj")));
  EXPECT_TRUE(IsFileExists(Path("-Pevil.esi")));
  // The source is selected by hand, so that the expansion below doesn't depend on what the build
  // left as current.
  Project->SetCurrent("-Levil.asm", "-Levil.obj");
  // A name that starts with a dash gets "./" in front, so its first character is no longer the
  // option sign. This holds for the variables that otherwise give a bare name too, such as
  // $SourceName and $TargetFileName.
  EXPECT_EQ(Project->Expand("$RelSourceFileName $SourceName $ObjectFiles $TargetFileName", false),
            "./-Levil.asm ./-Levil ./-Levil.obj ./-Pevil.esi");
}

}  // namespace
}  // namespace ptest
