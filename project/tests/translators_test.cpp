// Translator descriptions: key lines, defaults, includes with overrides, matching files.
#include "project/tests/test_env.h"

#include "project/translators.h"

using core::CCurrentDir;
using core::CStringList;
using core::CTextList;

namespace ptest {
namespace {

// Covers the reader's rules in one text: the last Describe wins, " - " separates as well as " = ",
// a key without blanks around the sign or in the wrong case sets nothing, and unknown keys are
// passed over.
TEST(TranslatorTextTest, KeyLinesAndTheirEdgeCases) {
  CStringList lines;
  lines.SetText(
      "[Asm]\nDescribe = First\nDescribe = Second\nMasks - *.asm, *.inc\nScript=ignored.scr\n"
      "translator = ignored\nExecuteDir = Project\nOutputExt = obj\nUnknown = x\n\nPath = a; b\n");
  CTranslatorText t;
  // The result counts every line given, including the heading, the blank line and the ignored
  // keys.
  EXPECT_EQ(StringsToTranslator(lines, t), lines.Count());
  EXPECT_EQ(t.Describe, "Second");
  EXPECT_EQ(t.Masks, "*.asm, *.inc");
  EXPECT_EQ(t.Script, "");
  EXPECT_EQ(t.Translator, "");
  EXPECT_EQ(t.ExecuteDir, CCurrentDir(0));
  EXPECT_EQ(t.OutputExt, "obj");
  EXPECT_EQ(t.Path, "a; b");
  CStringList empty;
  // Reads into the record that was just filled, which proves that old values are dropped and
  // ExecuteDir falls back to its default.
  StringsToTranslator(empty, t);
  EXPECT_EQ(t.ExecuteDir, CCurrentDir::cdProject);

  CStringList written;
  TranslatorToStrings(written, t);
  // All twelve keys are written even when their values are empty; ExecuteDir is the fifth, hence
  // index 4.
  ASSERT_EQ(written.Count(), 12);
  EXPECT_EQ(written[4], "ExecuteDir = project");
  CTranslatorText back;
  StringsToTranslator(written, back);
  EXPECT_EQ(back.ExecuteDir, CCurrentDir::cdProject);
}

// Pins how a script list is fitted to the masks: gaps copy the item before them, short lists
// repeat their last item, and longer lists are not cut, so one mask may keep two scripts.
TEST(TranslatorTextTest, ScriptsAndIconsAreCompletedToTheMasks) {
  struct Case {
    const char* masks;
    const char* scripts;
    CTextList expected;
  } cases[] = {
      {"*.asm, *.inc", "asm.scr", {"asm.scr", "asm.scr"}},
      {"*.asm, *.inc", "", {"", ""}},
      {"*.a, *.b, *.c", "x, , y", {"x", "x", "y"}},
      {"*.a", "x, y", {"x", "y"}},
      {"*.asm,*.inc", "s", {"s"}},  // no blank: one mask
  };
  for (const auto& c : cases) {
    CTranslatorText t;
    t.Masks = c.masks;
    t.Script = c.scripts;
    // Icons go through the same completion as scripts, so one expected list serves both.
    t.Icon = c.scripts;
    CTranslatorInfo info;
    MakeTranslatorInfo(t, info);
    EXPECT_EQ(info.Scripts, c.expected) << c.masks << " / " << c.scripts;
    EXPECT_EQ(info.Icons, c.expected);
  }
}

class TranslatorListTest : public ProjectEnv {};

TEST_F(TranslatorListTest, IncludesOverridesLinkerAndMatching) {
  WriteFile(Path("plat/Asm.src"), "Describe = Assembler\nMasks = *.asm, *.inc\nScript = asm.scr\nOutputExt = obj\n");
  WriteFile(Path("plat/LINKER.src"), "Describe = Link\nMasks = *.obj\nTranslator = ld\n");
  // Set before SetTranslators, because the $ headings are looked up in this folder: [$Asm] takes
  // its lines from Asm.src.
  Project->Translators.IncludeDir = Path("plat");
  CStringList t;
  // The [$Asm] section adds HelpIndex to what the included file describes. Other has no Describe,
  // Script or Translator, which the filter and list checks below depend on.
  t.SetText("[$Asm]\nOutputExt = obj\nHelpIndex = asm.hlp\n[Other]\nMasks = *.ASM, *.txt\n[$Missing]\n[$LINKER]\n");
  Project->SetTranslators(t);
  // The missing include is dropped from the list for good.
  EXPECT_EQ(Project->Translators.GetSectionsCount(), 3);
  ASSERT_EQ(Project->GetTranslatorInfos().size(), 3u);
  const CTranslatorInfo* asmInfo = Project->GetTranslatorInfos()[0].get();
  EXPECT_EQ(asmInfo->OutputExt, "obj");
  EXPECT_EQ(asmInfo->HelpIndex, "asm.hlp");
  ASSERT_NE(Project->GetLinker(), nullptr);
  EXPECT_EQ(Project->GetLinker()->Translator, "ld");
  // The earlier section wins; the name part of a mask is not compared.
  EXPECT_EQ(Project->GetTranslator("dir/x.ASM"), asmInfo);
  EXPECT_EQ(Project->GetTranslator("notes.txt")->Name, "Other");
  EXPECT_EQ(Project->GetTranslator("prog.c"), nullptr);
  EXPECT_EQ(Project->GetScriptName("a.inc"), "asm.scr");
  EXPECT_TRUE(Project->IsAssociated("a.asm"));
  // Other does match *.txt, but it has no script, so the file does not count as associated.
  EXPECT_FALSE(Project->IsAssociated("a.txt"));
  EXPECT_EQ(Project->GetSourceFilters(), "Assembler (*.asm;*.inc)|*.asm;*.inc");
  // Other appears here with an empty title, while the source filters above leave out both it and
  // the linker.
  EXPECT_EQ(Project->GetFileFilters(),
            "Assembler (*.asm;*.inc)|*.asm;*.inc| (*.ASM;*.txt)|*.ASM;*.txt|Link (*.obj)|*.obj");
  CStringList list;
  Project->GetTranslatorsList(list);
  // One line per section, each followed by the separator: empty for Asm, empty for Other, then ld.
  EXPECT_EQ(list.GetText("|"), "||ld|");
  // A new source is bound to its translator and gets its object name.
  AddSources({{"src/main.asm", ""}});
  EXPECT_EQ(Project->GetSource("src/main.asm")->ObjectName, "src/main.obj");
}

}  // namespace
}  // namespace ptest
