// The window-free parts of the source editor: style strings, the configuration lines, the
// highlighting scripts, the parser cache and the mark types.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "core/stringlist.h"
#include "views/editor/highlight.h"
#include "views/editor/parsercache.h"
#include "views/editor/srcconfig.h"
#include "views/editor/srcmarks.h"
#include "views/editor/srcstyles.h"

using core::AppContext;
using core::CStringList;

namespace {

// The fields run in a fixed order: four settings, two selection colours, the length of the font
// name, the name, the size, the number of records. Here 11 counts the letters of Courier New,
// blank included, and the closing 0 announces no records.
TEST(StyleString, FontNameIsReadByItsLengthAndNothingElseFollows) {
  CStyleSet s;
  // A record already in the set has to be gone after the parse, which shows that the list is
  // replaced and not added to.
  s.Records.push_back({3, 1, 2, true, false, false});
  ParseStyleString("383,60,2,1,16777215,14120960,11,Courier New,10,0", s);
  EXPECT_EQ(s.FontName, "Courier New");
  EXPECT_EQ(s.FontSize, 10);
  EXPECT_TRUE(s.Records.empty());
}

TEST(StyleString, RoundTripKeepsEveryField) {
  CStyleSet s;
  s.Settings[0] = 1;
  s.Settings[3] = -7;
  s.SelFore = 0x112233;
  s.SelBack = 0;
  s.FontName = "Mono, with a comma";  // the length prefix carries commas through
  s.FontSize = 13;
  s.Records = {
      {0, 0, 0xFFFFFF, false, false, false}, {255, 0xFF, 0xFF00, true, true, true}, {40, 5, 6, false, true, false}};
  const std::string text = StyleStringOf(s);
  CStyleSet back;
  ParseStyleString(text, back);
  EXPECT_EQ(back, s) << text;
  // Writing the parsed set a second time must give the same text, so a string that is loaded and
  // saved again does not drift.
  EXPECT_EQ(StyleStringOf(back), text);
}

// An empty field still takes up its place between the commas. In the last case the size after Mono
// is blank and becomes 10, then 2 is the number of records.
TEST(StyleString, MissingNumbersTakeTheirDefaultsAndLettersAnyCase) {
  const struct {
    const char* Text;
    int Setting0;
    int Size;
    size_t Records;
  } cases[] = {
      {"", 383, 10, 0},
      {",,,,,,", 383, 10, 0},
      {"5,60,2,1,0,0,4,Mono,,2,7,,,bi#8,1,2,U#", 5, 10, 2},
  };
  for (const auto& c : cases) {
    CStyleSet s;
    ParseStyleString(c.Text, s);
    EXPECT_EQ(s.Settings[0], c.Setting0) << c.Text;
    EXPECT_EQ(s.FontSize, c.Size) << c.Text;
    EXPECT_EQ(s.Records.size(), c.Records) << c.Text;
  }
  CStyleSet s;
  // Record 7 leaves both colours blank, so they fall back to 0 and 0xFFFFFF. The # ends its
  // letters and record 8 starts right behind it without a comma. Small "bi" and capital "U" are
  // both understood.
  ParseStyleString("5,60,2,1,0,0,4,Mono,,2,7,,,bi#8,1,2,U#", s);
  ASSERT_NE(s.Find(7), nullptr);
  EXPECT_EQ(s.Find(7)->Fore, 0u);
  EXPECT_EQ(s.Find(7)->Back, 0xFFFFFFu);
  EXPECT_TRUE(s.Find(7)->Bold && s.Find(7)->Italic && !s.Find(7)->Underline);
  EXPECT_TRUE(s.Find(8)->Underline);
}

TEST(StyleString, BadDataFailsAndResetsTheScriptSettings) {
  const char* bad[] = {
      "1,2,3,4,0,0,4,Mono,10,1,256,0,0,#",  // index above 255
      "1,2,3,4,0,0,40,Mono",                // the name is shorter than its length
      "1,2,3,4,x,0",                        // not a number
      "1,2,3,4,0,0,4,Mono,10,1,3,0,0,Q#",   // unknown letter
  };
  for (const char* text : bad) {
    CStyleSet s;
    // The strings all start with 1, so finding 383 afterwards means the default was put back:
    // neither the old 9 nor the half-read 1 survives a failure.
    s.Settings[0] = 9;
    s.FontName = "Kept";
    EXPECT_THROW(ParseStyleString(text, s), EStyleString) << text;
    EXPECT_EQ(s.Settings[0], 383) << text;
    // In the first and last strings the name Mono is complete before the bad field comes, yet the
    // old name stays. A failed parse must not leave the font changed.
    EXPECT_EQ(s.FontName, "Kept") << text;
  }
  try {
    CStyleSet s;
    ParseStyleString("1,2,3,4,0,0,4,Mono,10,1,300,0,0,#", s);
  } catch (const EStyleString& e) {
    EXPECT_STREQ(e.what(), "Invalid data in style string");
  }
}

TEST(StyleString, AtMost255RecordsAreWritten) {
  CStyleSet s;
  // Indexes 0 to 255 all pass the parser's range check, so the one record missing afterwards is
  // dropped by the writer's limit on the count.
  for (int i = 0; i < 256; ++i) s.Records.push_back({i, 0, 0, false, false, false});
  CStyleSet back;
  ParseStyleString(StyleStringOf(s), back);
  EXPECT_EQ(back.Records.size(), 255u);
}

TEST(SrcConfig, SavedLinesLoadBackByPosition) {
  SrcKeyBindings().SetKeys("Find", "Ctrl+Shift+F");
  SrcSearchHistory().Clear();
  SrcSearchHistory().Add("mov a");
  SrcSearchHistory().Add("say \"hi\", twice");
  SrcReplaceHistory().Clear();
  SrcReplaceHistory().Add("x");
  CStringList lines;
  lines.Add("Desktop = a.TKD");
  // Saving appends three lines behind those already there, in the order keys, search, replace. One
  // line before plus three makes 4.
  SaveSrcConfig(lines);
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[1].rfind("Keys = ", 0), 0u);
  // The newest entry comes first. An item with blanks, commas or quotes is quoted and its inner
  // quotes are doubled, while a plain word such as x stays bare.
  EXPECT_EQ(lines[2], "Search = \"say \"\"hi\"\", twice\",\"mov a\"");
  EXPECT_EQ(lines[3], "Replace = x");

  // Bindings and histories are shared by the whole process, so they are emptied here; what is
  // found after the load can come only from the lines.
  SrcKeyBindings().Reset();
  SrcSearchHistory().Clear();
  SrcReplaceHistory().Clear();
  // The 7 skips "Keys = ", and another name is put in front of the same value.
  lines.Put(1, "Anything = " + lines[1].substr(7));  // the names are not compared
  LoadSrcConfig(lines, 1);
  EXPECT_EQ(SrcKeyBindings().Keys("Find"), "Ctrl+Shift+F");
  EXPECT_EQ(SrcSearchHistory().Items(), (std::vector<std::string>{"say \"hi\", twice", "mov a"}));
  EXPECT_EQ(SrcReplaceHistory().Items(), std::vector<std::string>{"x"});
  SrcKeyBindings().Reset();
}

TEST(SrcConfig, TooFewLinesChangeNothing) {
  SrcSearchHistory().Clear();
  SrcSearchHistory().Add("kept");
  CStringList lines;
  lines.Add("x = 1");
  lines.Add("Keys = Find=F9");
  lines.Add("Search = other");  // first + 2 lines only
  LoadSrcConfig(lines, 1);
  EXPECT_EQ(SrcSearchHistory().Items(), std::vector<std::string>{"kept"});
  EXPECT_EQ(SrcKeyBindings().Keys("Find"), "Ctrl+F");
}

// Key sequences holding the item separator, "=" or a blank survive the configuration line.
TEST(SrcConfig, KeysWithTheSeparatorRoundTripThroughTheLine) {
  const struct {
    const char* Command;
    const char* Keys;
    // clang-format off
  } cases[] = {{"Find", "Ctrl+;"},       {"FindNext", ";"},           {"FindPrevious", "Ctrl+K, Ctrl+;"},
               {"Replace", "Ctrl+="},    {"Save", ""},                {"GoToLine", "Alt+;, ;"},
               {"ToggleBreakpoint", "F5"}, {"OpenFileAtCursor", "Ctrl+Return"}};
  // clang-format on
  CKeyBindings keys;
  for (const auto& c : cases) ASSERT_TRUE(keys.SetKeys(c.Command, c.Keys)) << c.Command;
  SrcKeyBindings() = keys;
  CStringList lines;
  SaveSrcConfig(lines);
  // After the reset Save has Ctrl+S again, so its empty entry must be stored and read as "no keys"
  // and not be taken for a missing one.
  SrcKeyBindings().Reset();
  LoadSrcConfig(lines, 0);
  for (const auto& c : cases) EXPECT_EQ(SrcKeyBindings().Keys(c.Command), c.Keys) << c.Command;
  SrcKeyBindings().Reset();

  // A line written before the separator was doubled still reads as it did.
  CKeyBindings old;
  // An entry without "=" and one for an unknown command are passed over without spoiling the rest,
  // and a command that is not named keeps its default, as Save does.
  old.FromText("Find=F9;FindNext=F4;Nonsense;Unknown=F1");
  EXPECT_EQ(old.Keys("Find"), "F9");
  EXPECT_EQ(old.Keys("FindNext"), "F4");
  EXPECT_EQ(old.Keys("Save"), "Ctrl+S");

  std::string a, b;
  EXPECT_FALSE(old.FindConflict(a, b));
  // F4 already belongs to FindNext, so this makes the pair that FindConflict reports through a and
  // b.
  old.SetKeys("Save", "F4");
  ASSERT_TRUE(old.FindConflict(a, b));
  EXPECT_EQ(a + " " + b, "FindNext Save");
  old.SetKeys("Save", "");
  old.SetKeys("GoToLine", "");  // two commands without keys do not clash
  EXPECT_FALSE(old.FindConflict(a, b));
}

TEST(SrcConfig, HistoryKeepsNewestFirstWithoutRepeats) {
  CHistory h;
  // With Limit + 5 additions the five oldest, t0 to t4, fall out and t(Limit + 4) is in front.
  for (int i = 0; i < CHistory::Limit + 5; ++i) h.Add("t" + std::to_string(i));
  // This text is still in the list, so it moves to the front instead of appearing twice. The count
  // stays at Limit and the former first item becomes the second.
  h.Add("t" + std::to_string(CHistory::Limit + 2));
  ASSERT_EQ(h.Items().size(), size_t(CHistory::Limit));
  EXPECT_EQ(h.Items()[0], "t" + std::to_string(CHistory::Limit + 2));
  EXPECT_EQ(h.Items()[1], "t" + std::to_string(CHistory::Limit + 4));
  EXPECT_EQ(FromCommaText(ToCommaText({"", "a b", "c"})), (std::vector<std::string>{"", "a b", "c"}));
}

// The styles of a line as a string of style digits (styles below 10 in the tests).
std::string Styled(const CHighlightScript& s, std::string_view line, int& state) {
  std::vector<std::uint8_t> styles(line.size());
  // The scanner writes one style byte per character and returns the state at the line's end. It
  // goes back through the reference, so the caller can hand it to the next line.
  state = s.ScanLine(line, state, styles.data());
  std::string r;
  for (auto v : styles) r += char('0' + v);
  return r;
}

TEST(Highlight, BuiltInScriptsColourTheirLanguages) {
  const struct {
    CScriptFamily Family;
    const char* Line;
    const char* Styles;
  } cases[] = {
      // label, blank, instruction, register, number, comment
      {CScriptFamily::I8051, "loop: MOV P1, #5Fh ; go", "00007022203370755501111"},
      {CScriptFamily::AVR, ".org 0 ldi r16, 'a'", "4444050222033370666"},
      {CScriptFamily::X86, "mov ax, 1 ; x", "2220337050111"},
      {CScriptFamily::C, "int x = 0x1F; // c", "333000705555701111"},
  };
  // Digit 7 marks punctuation: in the first line the colon, the comma and the # get it, while 5Fh
  // gets 555. Style 3 is for registers in the assemblers but for type words such as int in C.
  for (const auto& c : cases) {
    CHighlightScript s;
    s.Compile(BuiltInScript(c.Family));
    int state = 0;
    std::string line = c.Line;
    EXPECT_EQ(Styled(s, line, state), c.Styles) << c.Line;
  }
}

TEST(Highlight, BlockCommentsCarryFromLineToLine) {
  CHighlightScript s;
  s.Compile(BuiltInScript(CScriptFamily::C));
  int state = 0;
  EXPECT_EQ(Styled(s, "a /* b", state), "001111");
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Styled(s, "still", state), "11111");
  EXPECT_EQ(Styled(s, "*/ if", state), "11022");
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Styled(s, "#include <x>", state), "444444444444");
}

TEST(Highlight, ScriptErrorsNameTheirLine) {
  const struct {
    const char* Text;
    int Line;
  } cases[] = {
      {"name x\nstyle 33 Reserved\n", 2},  // Scintilla's own range
      {"style 256 Big\n", 1},
      {"# fine\nfrobnicate 1\n", 2},
      {"style 1 A fore 12\n", 1},
      {"keywords 2\nstring 6 ab\n", 2},
  };
  for (const auto& c : cases) {
    CHighlightScript s;
    try {
      s.Compile(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const EScriptError& e) {
      EXPECT_EQ(e.Line, c.Line) << c.Text;
    }
  }
  // Both ends of the reserved range 32 to 39 are checked together with their usable neighbours 31
  // and 40.
  EXPECT_TRUE(IsUsableStyle(31) && IsUsableStyle(40) && !IsUsableStyle(32) && !IsUsableStyle(39));
}

TEST(Highlight, FamiliesFollowTheProcessorAndTheFile) {
  EXPECT_EQ(FamilyOf("Cpu8051", "a.asm"), CScriptFamily::I8051);
  EXPECT_EQ(FamilyOf("Cpu2313", "a.asm"), CScriptFamily::AVR);
  EXPECT_EQ(FamilyOf("CpuDazaze", "a.asm"), CScriptFamily::AVR);
  EXPECT_EQ(FamilyOf("Cpu8086", "a.asm"), CScriptFamily::X86);
  // A C file is recognised by its extension in either case, and that outweighs the processor.
  EXPECT_EQ(FamilyOf("Cpu8051", "dir/Main.C"), CScriptFamily::C);
}

// Gives the cache a temporary program folder with one script that compiles and one that fails. The
// folder name holds the process id, so test processes running side by side do not share it.
class ParserCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = AppContext().ExePath;
    Dir = std::filesystem::temp_directory_path() / ("editor_cache_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    AppContext().ExePath = Dir.string();
    std::ofstream(Dir / "good.ccs") << "name Good\nstyle 1 A bold\nkeywords 1 go\n";
    std::ofstream(Dir / "bad.ccs") << "style 35 Reserved\n";
    CParserCache::Instance().SetErrorHandler(
        [this](const std::string& file, const std::string&) { Errors.push_back(file); });
  }
  void TearDown() override {
    // The handler captures this fixture while the cache lives on after it, so it has to be taken
    // off before the fixture is destroyed.
    CParserCache::Instance().SetErrorHandler(nullptr);
    AppContext().ExePath = Saved;
    std::filesystem::remove_all(Dir);
  }
  std::string Saved;
  std::filesystem::path Dir;
  std::vector<std::string> Errors;
};

TEST_F(ParserCacheTest, ViewsOfOneScriptShareItUntilTheLastLetsGo) {
  CParserCache& cache = CParserCache::Instance();
  // The cache is one instance for the process and may already hold scripts, so the size is
  // compared with this value and not with 0.
  const int before = cache.Size();
  // Acquire can change the name it is given, so the two views each keep a string of their own, as
  // real holders must.
  std::string a = "good.ccs", b = "good.ccs";
  CHighlightScript* s1 = cache.Acquire(a, CScriptFamily::I8051);
  CHighlightScript* s2 = cache.Acquire(b, CScriptFamily::I8051);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1->Name, "Good");
  EXPECT_EQ(cache.Count("good.ccs"), 2);
  cache.Release(a);
  EXPECT_EQ(cache.Count("good.ccs"), 1);
  cache.Release(b);
  EXPECT_EQ(cache.Count("good.ccs"), 0);
  EXPECT_EQ(cache.Size(), before);
}

TEST_F(ParserCacheTest, AScriptThatFailsGivesTheBuiltInOneUnderItsName) {
  CParserCache& cache = CParserCache::Instance();
  // Only a script that exists and does not compile is reported. A missing file or an empty name
  // leads to the built-in script without a message.
  const struct {
    const char* Name;
    size_t Errors;
  } cases[] = {{"bad.ccs", 1}, {"missing.ccs", 0}, {"", 0}};
  for (const auto& c : cases) {
    Errors.clear();
    std::string name = c.Name;
    CHighlightScript* s = cache.Acquire(name, CScriptFamily::AVR);
    EXPECT_EQ(name, DefaultScriptName(CScriptFamily::AVR)) << c.Name;
    EXPECT_EQ(s->Name, "AVR assembler");
    EXPECT_EQ(Errors.size(), c.Errors) << c.Name;
    EXPECT_EQ(cache.Count(name), 1);
    // The reference is counted under the replaced name, so a release has to pass that one and not
    // the name first asked for.
    cache.Release(name);  // with the name it was given
    EXPECT_EQ(cache.Count(name), 0);
  }
}

TEST(Marks, TypeFollowsTheBreakRecordsAndWhereTheLineLives) {
  esi::CBreakInfo k0{}, k1{}, k2{}, k3{};
  // The high bit is set beside kind 1 to show that it does not disturb how the kind is read.
  k1.Flags = 1 | 0x80000000u;
  k2.Flags = 2;
  k3.Flags = 3;
  // The first record of kind 2 or 3 decides: k1, k3, k2 gives kind 3, and k2, k3 gives kind 2.
  // With kind 1 alone, mkBreakLoaded appears only when the line is loaded but not in debug.
  const struct {
    std::vector<esi::CBreakInfo> Breaks;
    bool Loaded, InDebug;
    CMarkType Type;
  } cases[] = {
      {{}, true, true, mkCode},
      {{k0, k1}, false, false, mkBreak},
      {{k1}, true, true, mkBreak},
      {{k1}, true, false, mkBreakLoaded},
      {{k1, k3, k2}, true, true, mkBreakKind3},
      {{k2, k3}, false, false, mkBreakKind2},
  };
  for (const auto& c : cases) {
    esi::CLineInfo line{};
    // The line holds a bare pointer to its records, so this copy must live until the call below is
    // done.
    std::vector<esi::CBreakInfo> breaks = c.Breaks;
    line.BreakCount = std::uint32_t(breaks.size());
    line.Breaks = breaks.empty() ? nullptr : breaks.data();
    EXPECT_EQ(LineMarkType(&line, c.Loaded, c.InDebug), c.Type) << &c - cases;
  }
  // A line without a record gets no mark, whatever the two flags say.
  EXPECT_EQ(LineMarkType(nullptr, true, true), mkNone);
}

}  // namespace
