/*
 * Checks a list whose lines are at the same time text and typed parameters. A line has the form
 * "name | description marker: value"; adding or putting one parses it into a parameter object, and
 * Get builds the text again from that object. The tests go both ways, through single lines,
 * through list assignment and through a file, and pin what is lost or kept on each path.
 */
#include "core/paramlist.h"

#include <clocale>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/tests/test_util.h"

using core::CBaseDir;
using core::CParamList;
using core::CStringList;
using core::CValueFormat;
using core::EStringListError;

using Lines = std::vector<std::string>;

TEST(ParamList, LinesReadBackAsWritten) {
  CParamList list;
  list.Add("Frequency | Clock flt: 12.5");
  auto* p = list.GetParam("Frequency");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Format, CValueFormat::vfFlt);
  EXPECT_EQ(p->Float, 12.5L);
  EXPECT_EQ(p->Description, "Clock");
  EXPECT_EQ(list.Get(0), "Frequency | Clock flt: 12.5");
  list.AddParam("Update", "", true);
  EXPECT_EQ(list.Get(1), "Update bool: true");
  // Floats are written with 15 significant digits, so one third does not come back bit for bit.
  list.AddParam("Third", "One third", 1.0L / 3);
  EXPECT_EQ(list.Get(2), "Third | One third flt: 0.333333333333333");
  // The last argument goes into the attributes, which have no place in the text: the line shows
  // only name, description and value.
  list.AddParam("Folder", "Where", std::string("lib"), uint16_t(CBaseDir::bdStartPath));
  EXPECT_EQ(list.Get(3), "Folder | Where str: lib");
  list.AddParam("Count", "", -7);
  EXPECT_EQ(list.Get(4), "Count dec: -7");
  list.AddParam("Raw", "kind", CValueFormat::vfHex);
  EXPECT_EQ(list.Get(5), "Raw | kind hex: ");
  // An index past the end reads as an empty text and adds nothing, as the count shows.
  EXPECT_EQ(list.Get(6), "");
  EXPECT_EQ(list.GetCount(), 6);
}

TEST(ParamList, ValueTexts) {
  struct Case {
    const char* line;
    CValueFormat format;
    int i;
    bool b;
    long double f;
    const char* s;
  } cases[] = {
      {"a dec: 0x10", CValueFormat::vfDec, 16, false, 0, ""},
      {"a dec: 010", CValueFormat::vfDec, 8, false, 0, ""},
      {"a dec: 12abc", CValueFormat::vfDec, 12, false, 0, ""},
      {"a dec: none", CValueFormat::vfDec, 0, false, 0, ""},
      {"a dec: 99999999999", CValueFormat::vfDec, 2147483647, false, 0, ""},
      {"a bool: TRUE", CValueFormat::vfBool, 0, false, 0, ""},
      {"a bool: true", CValueFormat::vfBool, 0, true, 0, ""},
      {"a flt: 1e3x", CValueFormat::vfFlt, 0, false, 1000, ""},
      {"a flt: ", CValueFormat::vfFlt, 0, false, 0, ""},
      {"a str: x dec: 1", CValueFormat::vfStr, 0, false, 0, "x dec: 1"},  // the earliest marker decides
      {"a | d | e str: v", CValueFormat::vfStr, 0, false, 0, "v"},
  };
  // Each row checks every value field, so a parsed line must fill only the one of its format and
  // leave the others at zero or empty. Numbers follow C notation, 010 being octal 8, stop at the
  // first foreign character and are capped at the largest int. Only the lower-case "true" counts
  // as true.
  for (const auto& c : cases) {
    CParamList list;
    list.Add(c.line);
    auto* p = list.GetParam(0);
    EXPECT_EQ(p->Name, "a") << c.line;
    EXPECT_EQ(p->Format, c.format) << c.line;
    EXPECT_EQ(p->Int, c.i) << c.line;
    EXPECT_EQ(p->Bool, c.b) << c.line;
    EXPECT_EQ(p->Float, c.f) << c.line;
    EXPECT_EQ(p->Text, c.s) << c.line;
  }
  CParamList list;
  list.Add("a | d | e str: v");
  // Only the first bar separates name and description; later ones belong to the description.
  EXPECT_EQ(list.GetParam(0)->Description, "d | e");
  list.Add("no marker here");
  EXPECT_EQ(list.GetParam(1)->Name, "");
  EXPECT_EQ(list.GetParam(1)->Format, CValueFormat::vfUnknown);
  list.Put(0, "renamed");  // without a marker the format and value stay
  EXPECT_EQ(list.GetParam(0)->Format, CValueFormat::vfStr);
  EXPECT_EQ(list.GetParam(0)->Text, "v");
  EXPECT_EQ(list.GetParam(0)->Name, "");
  // A line with a marker replaces everything, so the old description "d | e" is gone too.
  list.Put(0, "b dec: 5");
  EXPECT_EQ(list.Get(0), "b dec: 5");
}

TEST(ParamList, LookupsInOrderAndOutOfOrder) {
  CParamList list;
  for (int i = 0; i < 5; ++i) list.AddParam(std::string("p").append(std::to_string(i)), "", i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.GetParam(std::string("p").append(std::to_string(i)))->Int, i);
  EXPECT_EQ(list.GetParam("p4")->Int, 4);  // the cursor on the last one
  EXPECT_EQ(list.GetParam("p1")->Int, 1);
  EXPECT_EQ(list.GetParam(3)->Int, 3);
  EXPECT_EQ(list.GetParam("p4")->Int, 4);
  EXPECT_EQ(list.GetParam("P4"), nullptr);
  EXPECT_EQ(list.GetParam(5), nullptr);
  EXPECT_EQ(list.GetParam(-1), nullptr);
  EXPECT_EQ(list.GetParam("p0")->Next, list.GetParam(1));
  // Names need not be unique; the lookup still returns the earlier parameter, with value 1 and not
  // 9.
  list.AddParam("p1", "second of the name", 9);
  EXPECT_EQ(list.GetParam("p1")->Int, 1);
}

TEST(ParamList, AssignKeepsAttributesOnlyBetweenParameterLists) {
  CParamList a;
  a.AddParam("Path", "", std::string("x"), uint16_t(CBaseDir::bdExePath));
  a.AddParam("Flag", "", false);
  CParamList b;
  b.Assign(a);
  EXPECT_EQ(b.GetParam("Path")->Attributes, uint16_t(CBaseDir::bdExePath));
  EXPECT_EQ(b.ToVector(), a.ToVector());
  CStringList plain;
  // A plain list receives only the texts, so the attributes cannot survive the detour and c starts
  // with 0.
  plain.Assign(a);
  CParamList c;
  c.Assign(plain);
  EXPECT_EQ(c.GetParam("Path")->Attributes, 0);
  EXPECT_EQ(c.ToVector(), a.ToVector());
  // Single parameters cannot be deleted, while clearing the whole list is allowed.
  EXPECT_THROW(c.Delete(0), EStringListError);
  c.Clear();
  EXPECT_EQ(c.GetCount(), 0);
}

TEST(ParamList, FloatTextsIgnoreTheLocale) {
  const char* saved = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string keep = saved ? saved : "C";
  // The first locale that can be set stays active and ends the chain. If none can be set, the
  // locale is unchanged and the test is skipped.
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8") &&
      !setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  CParamList list;
  list.Add("f flt: 2.75");
  // 2.75 has an exact binary form, so equality is a fair check; reading that stopped at the point
  // would give 2.
  EXPECT_EQ(list.GetParam(0)->Float, 2.75L);
  EXPECT_EQ(list.Get(0), "f flt: 2.75");
  setlocale(LC_NUMERIC, keep.c_str());
}

TEST(ParamList, FileRoundTrip) {
  TempDir dir;
  // In the last line the bar comes after the marker and is therefore part of the value. The saved
  // file must match byte for byte, including the final line end.
  const std::string text = "Frequency | Clock flt: 12\r\nUpdateAfterExecute bool: false\r\nName str: a | b\r\n";
  dir.Write("p.cfg", text);
  CParamList list;
  list.LoadFromFile(dir.File("p.cfg"));
  EXPECT_EQ(list.GetParam("Name")->Text, "a | b");
  list.SaveToFile(dir.File("q.cfg"));
  EXPECT_EQ(dir.Read("q.cfg"), text);
}
