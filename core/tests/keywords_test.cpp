/*
 * Checks the one-line texts that stand for links, comparisons, breakpoints, typed values,
 * shortcuts and colours. Most tests write a value as text, read it back and compare, with fixed
 * strings that pin the notation itself. Readers return the main part and hand the others back
 * through reference parameters, so tests fill those with marker values first to see whether they
 * are written. An unreadable text gives a neutral result in some readers and an EConvertError in
 * others. Breakpoint words come from the current language texts, which the test that replaces them
 * resets at its end.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/keywords.h"
#include "core/langtexts.h"
#include "core/strconv.h"

using core::ArrayValueToString;
using core::BreakStateToString;
using core::CBreakAction;
using core::CBreakState;
using core::CCompareType;
using core::CCurrentDir;
using core::CDefaultLanguageTexts;
using core::CLinkType;
using core::ColorToString;
using core::CompareToString;
using core::CurrentDirToString;
using core::CValueFormat;
using core::CVariableType;
using core::EConvertError;
using core::LinkToString;
using core::NameTypeToString;
using core::SetLanguageTexts;
using core::ShortCutToString;
using core::SourceBreakToString;
using core::StringToArrayValue;
using core::StringToBreakAction;
using core::StringToColor;
using core::StringToCompare;
using core::StringToCurrentDir;
using core::StringToLink;
using core::StringToNameType;
using core::StringToShortCut;
using core::StringToSourceBreak;
using core::StringToValue;
using core::StringToValueFormat;
using core::ValueFormatToString;
using core::ValueToString;

namespace {

TEST(Keywords, LinkTexts) {
  struct C {
    CLinkType type;
    const char* text;
  } cases[] = {{0, "a - b"},     {1, "a -> b"},       {8, "a <- b"},      {9, "a <-> b"},    {3, "a -?> b"},
               {25, "a <?-> b"}, {63, "a <~?-?~> b"}, {47, "a <~-?~> b"}, {61, "a <~?-~> b"}};
  // A link type is the left end times 8 plus the right end. For an end, 1 is a plain arrow, 3 adds
  // ?, 5 adds ~ and 7 adds both. So 25 is 3 * 8 + 1, with <? on the left and > on the right.
  for (const C& c : cases) {
    EXPECT_EQ(LinkToString(c.type, "a", "b"), c.text);
    std::string s, t;
    EXPECT_EQ(StringToLink(c.text, s, t), c.type) << c.text;
    EXPECT_EQ(s, "a");
    EXPECT_EQ(t, "b");
  }
  // Every combination of the end values with a text reads back.
  const int groups[] = {0, 1, 3, 5, 7};
  // Only 0 and the odd values have a text of their own, because the marks ? and ~ appear together
  // with an arrow head.
  for (int l : groups)
    for (int r : groups) {
      std::string s, t;
      const CLinkType type = CLinkType(l * 8 + r);
      ASSERT_EQ(StringToLink(LinkToString(type, "cpu.P1.0", "led.in"), s, t), type);
      ASSERT_EQ(s, "cpu.P1.0");
      ASSERT_EQ(t, "led.in");
    }
  std::string s = "keep", t = "keep";
  EXPECT_EQ(StringToLink("x-y -> z", s, t), 1);
  EXPECT_EQ(s, "x-y");
  EXPECT_EQ(t, "z");
  // A hyphen inside a name does not split the link, even with a blank before it. The separator
  // needs blanks on both sides.
  EXPECT_EQ(StringToLink("x -y -> z", s, t), 1);
  EXPECT_EQ(s, "x -y");
  s = t = "keep";
  EXPECT_EQ(StringToLink("no arrow", s, t), 0);
  // Without a link in the text neither name is touched.
  EXPECT_EQ(s + t, "keepkeep");
}

TEST(Keywords, Comparisons) {
  std::string left = "keep";
  int value = -1;
  // The text is split at the last operator, so the left side may itself contain a comparison.
  EXPECT_EQ(StringToCompare("a == b > 3", left, value), CCompareType::ctGreater);
  EXPECT_EQ(left, "a == b");
  EXPECT_EQ(value, 3);
  for (int t = int(CCompareType::ctEqual); t <= int(CCompareType::ctGreater); ++t) {
    // The negative number checks that its minus sign is read as part of the value.
    const std::string text = CompareToString("count", CCompareType(t), -10);
    EXPECT_EQ(StringToCompare(text, left, value), CCompareType(t)) << text;
    EXPECT_EQ(left, "count");
    EXPECT_EQ(value, -10);
  }
  left = "keep";
  EXPECT_EQ(StringToCompare("count", left, value), CCompareType::ctNone);
  EXPECT_EQ(left, "keep");
  EXPECT_THROW(StringToCompare("count >= ten", left, value), EConvertError);
  // The exception comes before left is assigned, so a failed call leaves the caller's text as it
  // was.
  EXPECT_EQ(left, "keep");
}

TEST(Keywords, SourceBreakpointLines) {
  // Action 1 and state 1 are the defaults and are left out of the line, as are an empty condition,
  // a count of 0 and an empty value.
  EXPECT_EQ(SourceBreakToString("main.c", 12, "i == 3", 2, 1, "", 1), "main.c 12 \"i == 3\" 2");
  EXPECT_EQ(SourceBreakToString("my file.c", 5, "", 0, 1, "", 1), "\"my file.c\" 5");
  struct C {
    const char* file;
    int line;
    const char* condition;
    int count;
    int action;
    const char* value;
    int state;
  } cases[] = {
      {"main.c", 12, "i == 3", 2, 1, "", 1},
      {"my file.c", 5, "", 0, 1, "", 1},
      {"a.asm", 1, "", 0, 1, "x = 1", 1},  // written with an empty quoted condition
      {"a.asm", 1, "", 0, 1, "x = 1", 2},
      {"a.asm", 1, "c", 0, 1, "v", 1},
      {"a.asm", 1, "", 3, 1, "v", 1},
      {"a.asm", 1, "", 0, 2, "", 1},
      {"a.asm", 1, "", 0, 3, "v", 2},
      {"a.asm", 1, "c", 7, 2, "", 2},
      {"a b.asm", 99, "x > 1", 7, 3, "log it", 2},
      {"a.asm", 1, "", 0, 1, "", 2},
      {"a.asm", 1, "", 0, 1, "", 0},
  };
  for (const C& c : cases) {
    // A value without a condition needs the empty quotes in front of it, because the first quoted
    // text after the line number is read as the condition.
    const std::string text = SourceBreakToString(c.file, c.line, c.condition, c.count, c.action, c.value, c.state);
    int line = 0, count = -1;
    std::string condition = "x", value = "x";
    CBreakAction action = -1;
    // None of these start values is a valid result, so a part missing from the text must be set to
    // its default by the reader.
    CBreakState state = -1;
    EXPECT_EQ(StringToSourceBreak(text, line, condition, count, action, value, state), c.file) << text;
    EXPECT_EQ(line, c.line) << text;
    EXPECT_EQ(condition, c.condition) << text;
    EXPECT_EQ(count, c.count) << text;
    EXPECT_EQ(action, c.action) << text;
    EXPECT_EQ(value, c.value) << text;
    EXPECT_EQ(state, c.state) << text;
  }
  int line, count;
  std::string condition, value;
  CBreakAction action;
  CBreakState state;
  EXPECT_EQ(StringToSourceBreak("f.c 3 Nonsense", line, condition, count, action, value, state), "f.c");
  // A word that is neither an action nor a state gives state 0 instead of an exception, unlike a
  // line number that is not numeric.
  EXPECT_EQ(state, 0);
  EXPECT_EQ(StringToSourceBreak("f.c 3 \"open", line, condition, count, action, value, state), "f.c");
  EXPECT_EQ(condition, "ope");
  EXPECT_THROW(StringToSourceBreak("f.c x", line, condition, count, action, value, state), EConvertError);
}

TEST(Keywords, StatesAndActionsComeFromTheLanguage) {
  CDefaultLanguageTexts texts;
  // The position in the list is the stored number, so the order must match the numbering, with
  // entry 0 for unknown.
  texts.States = {"?", "An", "Aus"};
  texts.Actions = {"?", "Halt", "Melden"};
  SetLanguageTexts(&texts);
  EXPECT_EQ(BreakStateToString(2), "Aus");
  EXPECT_EQ(StringToBreakAction("Melden"), 2);
  EXPECT_EQ(StringToBreakAction("melden"), 2);
  // The default word is not recognised while other texts are set, so a breakpoint line can be read
  // only under the language it was written in.
  EXPECT_EQ(StringToBreakAction("Log"), 0);
  EXPECT_EQ(SourceBreakToString("f.c", 1, "", 0, 2, "", 2), "f.c 1 Melden Aus");
  SetLanguageTexts(nullptr);
  EXPECT_EQ(BreakStateToString(2), "Disabled");
  EXPECT_EQ(BreakStateToString(99), "");
}

TEST(Keywords, FoldersFormatsAndTypes) {
  EXPECT_EQ(CurrentDirToString(CCurrentDir::cdProject), "project");
  EXPECT_EQ(StringToCurrentDir("source"), CCurrentDir::cdSource);
  // Folder words must match in case, while the action words above do not have to.
  EXPECT_EQ(StringToCurrentDir("Source"), CCurrentDir::cdUnknown);
  EXPECT_EQ(ValueFormatToString(CValueFormat::vfStrz), "strz");
  EXPECT_EQ(StringToValueFormat("flt"), CValueFormat::vfFlt);
  EXPECT_EQ(StringToValueFormat("?"), CValueFormat::vfUnknown);

  std::string name = "keep";
  CValueFormat f = CValueFormat::vfUnknown;
  EXPECT_EQ(ValueToString("count", "12", CValueFormat::vfDec), "count dec: 12");
  EXPECT_EQ(StringToValue("x flt: 1.5", name, f), "1.5");
  EXPECT_EQ(name, "x");
  EXPECT_EQ(f, CValueFormat::vfFlt);
  // The first format word ends the name, so a later "str:" stays part of the value.
  EXPECT_EQ(StringToValue("x dec: a str: b", name, f), "a str: b");
  EXPECT_EQ(f, CValueFormat::vfDec);
  name = "keep";
  // A line without a format word yields the value 0 and leaves the name alone.
  EXPECT_EQ(StringToValue("nothing", name, f), "0");
  EXPECT_EQ(name, "keep");

  std::string count;
  EXPECT_EQ(ArrayValueToString("buffer", "01 02 03 04", "4", CValueFormat::vfHex), "buffer hex[4]: 01 02 03 04");
  // A count of 1 is not written, and a line without brackets is read back with the count 1.
  EXPECT_EQ(ArrayValueToString("b", "0A", "1", CValueFormat::vfHex), "b hex: 0A");
  EXPECT_EQ(StringToArrayValue("buf hex[4]: 01 02 03 04", name, count, f), "01 02 03 04");
  EXPECT_EQ(count, "4");
  EXPECT_EQ(f, CValueFormat::vfHex);
  EXPECT_EQ(StringToArrayValue("buf hex: 0A", name, count, f), "0A");
  EXPECT_EQ(count, "1");
  for (int fmt = int(CValueFormat::vfBin); fmt <= int(CValueFormat::vfFlt); ++fmt) {
    const std::string line = ArrayValueToString("v", "1 2", "2", CValueFormat(fmt));
    EXPECT_EQ(StringToArrayValue(line, name, count, f), "1 2") << line;
    EXPECT_EQ(name, "v");
    EXPECT_EQ(count, "2");
    EXPECT_EQ(f, CValueFormat(fmt));
  }

  CVariableType t = CVariableType::vtNone;
  EXPECT_EQ(NameTypeToString("x", CVariableType::vtUnsigned), "unsigned x");
  EXPECT_EQ(StringToNameType("unsigned x", t), "x");
  EXPECT_EQ(t, CVariableType::vtUnsigned);
  EXPECT_EQ(StringToNameType("signed y", t), "y");
  EXPECT_EQ(t, CVariableType::vtSigned);
  // With no name behind the type word the text is returned whole, and the type stays at the value
  // from the call before.
  EXPECT_EQ(StringToNameType("unsigned ", t), "unsigned ");
  EXPECT_EQ(t, CVariableType::vtSigned);
}

TEST(Keywords, ShortCutsAndColours) {
  // The digits behind the $ are decimal here, while colours use hexadecimal after the same sign.
  EXPECT_EQ(StringToShortCut("$4161"), 4161);
  EXPECT_EQ(ShortCutToString(0), "");
  EXPECT_EQ(StringToShortCut(""), 0);
  EXPECT_EQ(ShortCutToString(0x4000 | 'S'), "Ctrl+S");
  // The low byte is the key and the high bits are the modifiers: 0x2000 is Shift, 0x4000 is Ctrl
  // and 0x8000 is Alt. They are written in that order, but the reader accepts them in another
  // order and in lower case.
  EXPECT_EQ(ShortCutToString(0x2000 | 0x4000 | 0x74), "Shift+Ctrl+F5");
  EXPECT_EQ(ShortCutToString(0x8000 | 0x2E), "Alt+Del");
  EXPECT_EQ(ShortCutToString(0xBA), "$186");  // a key without a name
  EXPECT_EQ(StringToShortCut("ctrl+shift+f5"), 0x2000 | 0x4000 | 0x74);
  EXPECT_EQ(StringToShortCut("Nonsense"), 0);
  // The step is odd, so over the range the low byte goes through all 256 key codes, combined with
  // varying high bits.
  for (unsigned code = 1; code < 0x10000; code += 37) {
    const std::string text = ShortCutToString(uint16_t(code));
    const uint16_t back = StringToShortCut(text);
    // Keypad digits share their names with the digit row.
    if ((code & 0xFF) >= 0x60 && (code & 0xFF) <= 0x69) continue;
    if (text[0] == '$') {
      // The $ form carries the whole number, so even bits that are no modifier survive.
      ASSERT_EQ(back, code) << text;
    } else {
      ASSERT_EQ(back, code & 0xE0FF) << text;  // bits other than the three modifiers are not kept
    }
  }

  // Red is in the lowest byte of a colour, so 0x0000FF is red and not blue.
  EXPECT_EQ(ColorToString(0x0000FF), "clRed");
  // System colours are marked by 0xFF in the top byte, which makes the 32-bit number negative,
  // hence the casts.
  EXPECT_EQ(ColorToString(int32_t(0xFF00000F)), "clBtnFace");
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_EQ(StringToColor("clbtnface"), int32_t(0xFF00000F));
  EXPECT_EQ(StringToColor("$00123456"), 0x123456);
  EXPECT_EQ(StringToColor("255"), 255);
  // An unknown colour name throws, where an unknown shortcut gives 0.
  EXPECT_THROW(StringToColor("clNoSuch"), EConvertError);
  for (int32_t c : {0, 0xFFFFFF, int32_t(0xFF000018), 0x1FFFFFFF, 0x20000000, 0xABCDEF, -5})
    EXPECT_EQ(StringToColor(ColorToString(c)), c);
}

}  // namespace
