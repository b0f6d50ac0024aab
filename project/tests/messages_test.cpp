// The message list: composed texts, order by file and line, counts, the current line.
#include <gtest/gtest.h>

#include "project/messages.h"

namespace {

// A bar follows each line, the last one too, so an empty message shows up as two bars in a row.
std::string Lines(CMessagesManager& m) { return m.All().GetText("|"); }

TEST(MessagesTest, LinesOfOneFileSortByLineUntilAnotherFileComesBetween) {
  CMessagesManager m;
  m.DoAdd(30, 1, "cpu", "/p/a.asm", mtError, "thirty");
  m.DoAdd(10, 1, "cpu", "/p/A.ASM", mtWarning, "ten");
  m.DoAdd(20, 1, "cpu", "/p/a.asm", "twenty");
  // The lines arrived as 30, 10, 20. A.ASM and a.asm count as one file because case is ignored,
  // yet each message keeps the spelling it came with.
  EXPECT_EQ(Lines(m), "[Warning] A.ASM(10): ten.|a.asm(20): twenty.|[Error] a.asm(30): thirty.|");
  m.DoAdd(5, 0, "cpu", "/p/b.asm", mtError, "other file");
  m.DoAdd(1, 0, "cpu", "/p/a.asm", mtError, "stays last");
  EXPECT_EQ(m.GetLine(4)->Text, "[Error] a.asm(1): stays last.");
  // Equal line numbers keep their order of arrival.
  m.DoAdd(1, 0, "cpu", "/p/a.asm", mtError, "second one");
  EXPECT_EQ(m.GetLine(5)->Text, "[Error] a.asm(1): second one.");
  // Sorting inserts lines in the middle, so the stored positions must be renumbered to match the
  // indexes, here 0 to 5.
  for (int i = 0; i < m.GetCount(); ++i) EXPECT_EQ(m.GetLine(i)->Position, i);
  EXPECT_EQ(m.GetCountErrors(), 4);
  EXPECT_EQ(m.GetCountWarnings(), 1);
  EXPECT_TRUE(m.HasMessages("/P/A.asm"));
  EXPECT_TRUE(m.HasErrorsOrWarnings("/p/b.ASM"));
  EXPECT_EQ(m.GetErrorFile(), "/p/a.asm");
}

TEST(MessagesTest, ComposedTextsAndTheDotRule) {
  CMessagesManager m;
  m.DoAdd("plain");
  m.DoAdd("cpu", "/x/f.asm", "with file, not shown");
  m.DoAdd(mtWarning, "");
  m.DoAdd("cpu", "/x/f.asm", mtError, "ends?");
  m.DoAdd("");
  m.DoAdd("cpu", "/x/f.esi", mtNone, "Program loaded in 0.001 s");
  // A dot is added unless the text already ends in a mark such as "?". An untyped empty message
  // stays empty, but an empty warning still gets its dot. The file name appears only when a type
  // is passed, and mtNone shows it without a bracketed word.
  EXPECT_EQ(Lines(m),
            "plain.|with file, not shown.|[Warning] .|[Error] f.asm: ends?||f.esi: Program loaded in 0.001 s.|");
  // Untemplated lines are neither counted nor reordered.
  EXPECT_EQ(m.GetCountWarnings(), 1);
  EXPECT_EQ(m.Messages().GetText("|"), "plain.|with file, not shown.||f.esi: Program loaded in 0.001 s.|");
}

TEST(MessagesTest, ApplyPrefersAPositionedError) {
  CMessagesManager m;
  int changing = 0, changed = 0;
  m.OnCurrentChanging = [&](CMessagesManager&) { ++changing; };
  m.OnCurrentChanged = [&](CMessagesManager&) { ++changed; };
  m.Apply();
  EXPECT_EQ(m.GetCurrent(), -1);
  m.DoAdd("note");
  m.DoAdd("cpu", "/a.asm", mtError, "no line");
  m.DoAdd(12, 0, "cpu", "/b.asm", mtError, "line 12");
  m.DoAdd("last");
  m.Apply();
  EXPECT_EQ(m.GetCurrentLine()->Line, 12u);
  m.Clear();
  m.DoAdd("cpu", "/a.asm", mtWarning, "w");
  m.DoAdd("cpu", "/a.asm", mtError, "no line");
  m.DoAdd("last");
  m.Apply();
  // Without a positioned error, a plain error wins over the warning before it and the note after
  // it.
  EXPECT_EQ(m.GetCurrent(), 1);
  m.Clear();
  m.DoAdd("a");
  m.DoAdd("b");
  m.Apply();
  // With no errors at all the last message becomes current, index 1 of two.
  EXPECT_EQ(m.GetCurrent(), 1);
  m.DoClear();
  // DoClear leaves the index at 0 and Clear sets it to -1; with the list empty, both must give a
  // null current line.
  EXPECT_EQ(m.GetCurrent(), 0);
  EXPECT_EQ(m.GetCurrentLine(), nullptr);
  m.Clear();
  EXPECT_EQ(m.GetCurrent(), -1);
  m.Select(7);
  EXPECT_EQ(m.GetCurrentLine(), nullptr);
  EXPECT_EQ(changing, changed);
  EXPECT_EQ(changed, 8);
}

TEST(MessagesTest, WindowEventsAreSilentInBatchMode) {
  CMessagesManager m;
  bool batch = false;
  int shows = 0;
  m.GetBatchMode = [&] { return batch; };
  m.OnShowMessages = [&](CMessagesManager&, bool) { ++shows; };
  m.ShowWindow();
  m.Show(false);
  batch = true;
  m.ShowWindow();
  m.Show(true);
  // Only the two calls made before the switch count. The mode is asked for again at each call, so
  // flipping the variable is enough.
  EXPECT_EQ(shows, 2);
}

}  // namespace
