// The command language of translator command lines.
#include "project/tests/test_env.h"

using core::CStringList;

namespace ptest {
namespace {

class CommandTest : public ProjectEnv {
 protected:
  // The first source sits in a folder with a blank in its name, so variables that give its path
  // have to add quotes. SetCurrent makes that source the one the $Source variables stand for.
  void SetUp() override {
    ProjectEnv::SetUp();
    UseFakeTools();
    AddSources({{"My Prog/main.asm", ""}, {"b.asm", ""}, {"c.asm", ""}});
    Project->SetName("out/prog.esi");
    Project->SetCurrent("My Prog/main.asm", "My Prog/main.obj");
  }
};

// An unknown name gives nothing: in "cost $B5 $B 5" the name is read as B5 and vanishes, while $B
// before a blank gives "$". Arguments are split at a comma followed by a blank, so
// "$SourceFileName,obj" is one argument and "(, )" is two empty ones, which leaves $RelSourceFiles
// with an empty separator.
TEST_F(CommandTest, VariablesAndFunctions) {
  const std::string abs = Dir + "/My Prog/main.asm";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"$SourceName.obj", "main.obj"},
      {"$Source_Name", "_Name"},
      {"$B", "$"},
      {"$$B", "$"},
      {"cost $B5 $B 5", "cost  $ 5"},
      {"$RelSourceFileName", "\"My Prog/main.asm\""},
      {"$RelSourceName.lst", "\"My Prog/main\".lst"},
      {"$AbsSourceFileName", "\"" + abs + "\""},
      {"$ShortAbsSourceFileName", "\"" + abs + "\""},
      {"$TargetFileName $TargetName $RelTargetName", "prog.esi prog out/prog"},
      {"$AbsTargetFileName", Dir + "/out/prog.esi"},
      {"$ChangeExt($SourceFileName,obj)", "main.asm,obj"},
      {"$ChangeExt($SourceFileName, obj)", "main.obj"},
      {"$ObjectFiles", "main.obj b.obj c.obj"},
      {"$ObjectFiles(;)", "main.obj;b.obj;c.obj"},
      {"$RelSourceFiles(, )", "\"My Prog/main.asm\"b.asmc.asm"},
      {"$ExeRelative(tool)", std::string(TARLIN_DIST_DIR) + "/tool"},
      {"$SrcRelative(../inc)", Dir + "/inc"},
      {"$GetAbsPath(/base/dir, ../x)", "/base/x"},
      {"$AddQuotesIfNeed(a b)-$RemoveQuotesIfNeed(\"q\")-$AddQuotesIfNeed", "\"a b\"-q-"},
      {"$Unknown(x)y", "y"},
      {"$GetEnvVar(TARLIN_NO_SUCH_VARIABLE)|", "|"},
      {"$BaseDir", Dir},
      {"open ( $B", "open ( $"},
  };
  for (const auto& c : cases) EXPECT_EQ(Project->Expand(c.text), c.expected) << c.text;
}

TEST_F(CommandTest, DuringTheLinkTheFirstObjectIsTheSource) {
  CStringList t;
  t.SetText("[Asm]\nMasks = *.asm\nTranslator = " + Fixture("fakeasm.sh") +
            " $RelSourceFileName $RelSourceName.obj\nOutputExt = obj\n"
            "[Linker]\nMasks = *.obj\nTranslator = /bin/sh -c \"echo $SourceFileName > seen\"\n");
  Project->SetTranslators(t);
  WriteFile(Path("My Prog/main.asm"), "x\n");
  WriteFile(Path("b.asm"), "x\n");
  WriteFile(Path("c.asm"), "x\n");
  std::filesystem::create_directories(Path("out"));
  // The link command writes only "seen", so the target itself is put there by hand before the
  // build.
  WriteFile(Path("out/prog.esi"), "");
  EXPECT_TRUE(Manager.Build()) << Messages.All().GetText();
  // The object is "My Prog/main.obj"; $SourceFileName drops the folder, and echo adds the line
  // end.
  EXPECT_EQ(ReadFile(Path("seen")), "main.obj\n");
}

TEST_F(CommandTest, FilterCopyAndSaveToFileSetTheirState) {
  // The inner $ObjectFiles($CR) is expanded first and becomes the file's text. The call itself
  // gives the full path, and the "@" before it is plain text that stays.
  const std::string saved = Project->Expand("@$SaveToFile(list.txt, $ObjectFiles($CR))");
  EXPECT_EQ(saved, "@" + Dir + "/list.txt");
  EXPECT_EQ(ReadFile(Path("list.txt")), "main.obj\nb.obj\nc.obj\n");
  // A file that can't be written is an error and the tool is not run.
  CStringList t;
  t.SetText("[Linker]\nMasks = *.obj\nTranslator = " + Fixture("fakelink.sh") + " $SaveToFile(no/such/dir/x.txt, a)\n");
  Project->SetTranslators(t);
  CTranslatorInfo* linker = Project->GetLinker();
  ASSERT_NE(linker, nullptr);
  EXPECT_FALSE(Project->ExecuteTranslator(*linker));
  EXPECT_EQ(Messages.GetCountErrors(), 1);
  // An empty run log shows that the linker script was never started.
  EXPECT_EQ(Runs(), "");
}

}  // namespace
}  // namespace ptest
