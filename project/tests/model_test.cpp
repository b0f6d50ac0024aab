// The project model: properties in the desktop, names, the file tree, platforms, HEX export.
#include "project/tests/test_env.h"

#include "core/stdstream.h"
#include "core/strconv.h"

using core::AppContext;
using core::CStringList;
using core::IsFileExists;
using core::SetStartPath;

namespace ptest {
namespace {

class ModelTest : public ProjectEnv {};

TEST_F(ModelTest, PropertiesComeBackTheSame) {
  UseFakeTools();
  AddSources({{"a.asm", ""}, {"sub/b.asm", ""}});
  Project->SetName("prog.esi");
  Project->RunAfterBuild = true;
  Project->AfterBuild.SetText("echo one\necho two");
  Project->HexFile = "x.hex";
  Project->CodeRanges.SetText("0 : 15\n32");
  Project->ReadOnly = true;
  Project->NeedLink = true;
  CStringList props;
  Project->GetProps(props);

  CProject* copy = Manager.Create();
  copy->Bind(&Host, &Messages);
  copy->NeedLink = true;
  int index = 0;
  copy->SetProps(&props, index);
  EXPECT_EQ(index, props.Count());
  CStringList again;
  copy->GetProps(again);
  EXPECT_EQ(again.GetText(), props.GetText());
  EXPECT_FALSE(copy->NeedLink);
  ASSERT_EQ(copy->GetSources().size(), 2u);
  EXPECT_EQ(copy->GetSources()[1]->ObjectName, "sub/b.obj");
  EXPECT_NE(copy->GetLinker(), nullptr);

  // No lines: everything reset, the tree is the empty project's.
  index = 0;
  copy->SetProps(nullptr, index);
  EXPECT_EQ(copy->GetName(), "");
  EXPECT_TRUE(copy->GetSources().empty());
  EXPECT_EQ(copy->Tree.Count(), 3);
  // Damaged counts don't read beyond the lines.
  CStringList bad;
  bad.SetText("n\n1\n999999\nx");
  index = 0;
  copy->SetProps(&bad, index);
  EXPECT_EQ(copy->BeforeBuild.Count(), 1);
  // A tree line deeper than the line above it can reach has no folder to go into: the
  // settings are damaged, not a project without that source.
  for (const char* level : {"<1000000>", "<2>"}) {
    SCOPED_TRACE(level);
    CStringList tree;
    int at = 0;
    Project->GetProps(tree);
    int first = 0;  // the first source, right below its folder of level 0
    while (first < tree.Count() && tree[first].find("<1>") == std::string::npos) ++first;
    ASSERT_LT(first, tree.Count());
    const std::string line = tree[first];
    tree.Put(first, line.substr(0, line.find('<')) + level + line.substr(line.find('<') + 3));
    EXPECT_THROW(copy->SetProps(&tree, at), core::EReadError);
  }
  Manager.Destroy(copy);
}

TEST_F(ModelTest, NamesAndTargetKinds) {
  struct Case {
    const char* name;
    CTargetKind kind;
  } cases[] = {{"p.ESI", tkEsi}, {"p.obj", tkOther}, {"p.hex", tkHex}, {"p.Lib", tkLib}, {"", tkOther}};
  for (const auto& c : cases) {
    Project->SetName(c.name);
    EXPECT_EQ(Project->GetTargetKind(), c.kind) << c.name;
  }
  UseFakeTools();
  AddSources({{"a.asm", ""}, {"b.asm", ""}});
  Host.Name = "A/B c";
  Host.Desktop = "/home/u/work.TKD";
  Project->AssignDefaultName();
  EXPECT_EQ(Project->GetName(), "work_A_B c.esi");
}

TEST_F(ModelTest, RemovingAndAddingAFileMakesANewRecord) {
  UseFakeTools();
  AddSources({{"a.asm", ""}, {"b.asm", ""}});
  EXPECT_FALSE(Project->AddFile("notes.txt", false));  // no translator for it
  Project->GetSource("a.asm")->CheckTime = false;
  Project->GetSource("a.asm")->NeedTranslate = true;
  CStringList tree;
  tree.Assign(Project->Tree);
  CStringList without;
  for (int i = 0; i < tree.Count(); ++i)
    if (tree[i].find("a.asm") == std::string::npos) without.Add(tree[i]);
  Project->SetTree(without);
  EXPECT_EQ(Project->GetSource("a.asm"), nullptr);
  ASSERT_TRUE(Project->AddFile("A.asm", false));
  ASSERT_NE(Project->GetSource("a.asm"), nullptr);
  EXPECT_TRUE(Project->GetSource("a.asm")->CheckTime);
  EXPECT_FALSE(Project->GetSource("a.asm")->NeedTranslate);
  EXPECT_EQ(Project->Files.GetText("|"), "b.asm|A.asm|");
}

TEST_F(ModelTest, AStartFolderChangeDeletesNothing) {
  UseFakeTools();
  Project->SetName("mine.esi");
  WriteFile(Path("mine.esi"), "the user's own file");
  AddSources({{"a.asm", "A\n"}});
  WriteFile(Path("a.obj"), "object");
  const std::string other = Dir + "/sub";
  std::filesystem::create_directories(other);
  AppContext().PredStartPath = Dir;
  AppContext().StartPath = other;
  // What SetStartPath does after the change.
  SetStartPath(Dir);
  EXPECT_EQ(ReadFile(Path("mine.esi")), "the user's own file");
  EXPECT_EQ(ReadFile(Path("a.obj")), "object");
  EXPECT_TRUE(Project->GetSource(Project->Files[0])->NeedTranslate);
}

class PlatformTest : public ProjectEnv {
 protected:
  void SetUp() override {
    ProjectEnv::SetUp();
    Host.PlatformRoot = Dir + "/plat";
    WriteFile(Path("plat/p1/platform.ini"),
              "[Describe]\nName = P1\nTypes = Cpu8051\n\n[Devices]\nlib/Ports.so \"Ports\"\nplain.so\n"
              "[Debug]\nSkipStartUp = True\nTraceIntoLib = true\nLineInfo - true\nOther = true\n"
              "[Sources]\nAsm\nLinker\n");
    WriteFile(Path("plat/p1/Asm.src"), "Masks = *.asm\nOutputExt = obj\nTranslator = as\n");
    WriteFile(Path("plat/p1/Linker.src"), "Masks = *.obj\nTranslator = ld\n");
    WriteFile(Path("plat/p1/Extra.src"), "Masks = *.c\nTranslator = cc\n");
  }
};

TEST_F(PlatformTest, LoadingAPlatformSetsDevicesFlagsAndTranslators) {
  Project->LoadPlatform("p1");
  EXPECT_EQ(Project->Translators.GetText("|"), "[$Asm]|[$Linker]|");
  ASSERT_EQ(Project->GetTranslatorInfos().size(), 2u);
  EXPECT_EQ(Project->GetLinker()->Translator, "ld");
  using Flags = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(Host.Flags, (Flags{{"SkipStartUp", false}, {"TraceIntoLib", true}, {"LineInfo", true}}));
  using Devs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Host.Devices, (Devs{{"lib/Ports.so", "Ports"}, {"plain.so", "plain.so"}}));
  Project->LoadPlatformConfiguration();
  EXPECT_EQ(Project->Translators.GetText("|"), "[$Asm]|[$Linker]|");
}

TEST_F(PlatformTest, ARescanAddsNewSourcesAndKeepsOverrides) {
  Project->LoadPlatform("p1");
  CStringList t;
  t.SetText("[$Asm]\nTranslator = myas\n[$Linker]\n");
  Project->SetTranslators(t);
  WriteFile(Path("plat/p1/platform.ini"), "[Sources]\nAsm\nExtra\n");
  Project->PlatformsChanged();
  EXPECT_EQ(Project->Translators.GetText("|"), "[$Asm]|Translator = myas|[$Linker]|[$Extra]|");
  EXPECT_EQ(Project->GetTranslator("x.asm")->Translator, "myas");
  EXPECT_EQ(Project->GetTranslator("x.c")->Translator, "cc");
  // A missing platform.ini leaves the list as it is when rescanning, and empties it when loading.
  std::filesystem::remove(Path("plat/p1/platform.ini"));
  Project->PlatformsChanged();
  EXPECT_EQ(Project->Translators.GetSectionsCount(), 3);
  Project->LoadPlatformConfiguration();
  EXPECT_EQ(Project->Translators.Count(), 0);
}

TEST_F(ModelTest, HexExportWritesTheRangesInOrder) {
  for (int i = 0; i < 64; ++i) Host.Code.push_back(uint8_t(i));
  Host.CodeFirst = 0x10;
  Shell.HexFile = "out.hex";
  Shell.HexRanges = {"0x10 : 0x11", "0x30", "0x4F : 0x60", "0x5 : 0x3"};
  ASSERT_TRUE(Project->ExportHEX());
  EXPECT_EQ(Project->HexFile, "out.hex");
  EXPECT_EQ(Project->CodeRanges.Count(), 4);
  // One address is one word; a range running past the memory is cut at its end; a reversed
  // or outside range writes nothing.
  EXPECT_EQ(ReadFile(Path("out.hex")),
            ":020010000001ED\r\n"
            ":0100300020AF\r\n"
            ":01004F003F71\r\n"
            ":00000001FF\r\n");
  // 16-bit words, addresses beyond 64 KB get an extended address record.
  Host.Code = {0x34, 0x12, 0x78, 0x56};
  Host.CodeFirst = 0x8000;
  Host.CodeBits = 16;
  Shell.HexRanges = {"0x8000 : 0x8001"};
  ASSERT_TRUE(Project->ExportHEX());
  EXPECT_EQ(ReadFile(Path("out.hex")), ":020000040001F9\r\n:0400000034127856E8\r\n:00000001FF\r\n");
  // Just storing the settings writes nothing.
  Shell.HexExport = false;
  Shell.HexFile = "other.hex";
  EXPECT_FALSE(Project->ExportHEX());
  EXPECT_FALSE(IsFileExists(Path("other.hex")));
}

}  // namespace
}  // namespace ptest

namespace ptest {
namespace {

TEST_F(ModelTest, IncludeChangesAndTheDependenceTree) {
  UseFakeTools();
  AddSources({{"a.asm", ""}, {"b.asm", ""}});
  Host.Includers["defs.inc"] = {"inner.inc"};
  Host.Includers["inner.inc"] = {"b.asm"};
  Host.Includers["loop.inc"] = {"loop.inc"};  // damaged information must not recurse for ever
  Project->NotifyModified("defs.inc");
  Project->NotifyModified("loop.inc");
  EXPECT_FALSE(Project->GetSource("a.asm")->NeedTranslate);
  EXPECT_TRUE(Project->GetSource("b.asm")->NeedTranslate);

  EXPECT_TRUE(Project->IsRefered("known.inc"));
  EXPECT_TRUE(Project->IsRefered("A.ASM"));
  EXPECT_FALSE(Project->IsRefered("other.asm"));
  CStringList sources;
  Project->MakeSourceList(sources);
  EXPECT_EQ(sources.GetText("|"), "a.asm|b.asm|lib/crt.asm|");

  Host.Dependence = {{"src/a.asm", {{"inc/defs.inc", {}}}}, {"b.asm", {}}};
  Project->BuildDependenceTree();
  Project->BuildDependenceTree();  // built again, not added twice
  CStringList deps;
  Project->Tree.GetItems(Manager.Texts().DependenceName, deps);
  EXPECT_EQ(deps.GetText("|"), "src/a.asm|inc/defs.inc|b.asm|");
  EXPECT_EQ(Project->Files.GetText("|"), "a.asm|b.asm|");
}

// Two contexts side by side: each projects manager names files against its own folders,
// and moving one start folder leaves the other and the program's own where they were.
TEST(ProjectContexts, TwoContextsKeepTheirOwnFolders) {
  core::CAppContext one, two;
  one.ExePath = "/opt/one";
  one.StartPath = "/work/one";
  two.ExePath = "/opt/two";
  two.StartPath = "/work/two";
  const std::string programStart = AppContext().StartPath;
  CProjectsManager first(one), second(two);
  CProject* a = first.Create();
  CProject* b = second.Create();
  const std::string text = "$BaseDir $ExeRelative(tool)";
  EXPECT_EQ(a->Expand(text), "/work/one /opt/one/tool");
  EXPECT_EQ(b->Expand(text), "/work/two /opt/two/tool");
  one.StartPath = "/work/three";
  EXPECT_EQ(a->Expand(text), "/work/three /opt/one/tool");
  EXPECT_EQ(b->Expand(text), "/work/two /opt/two/tool");
  EXPECT_EQ(AppContext().StartPath, programStart);
}

}  // namespace
}  // namespace ptest
