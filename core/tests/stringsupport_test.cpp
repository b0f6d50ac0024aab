/*
 * Checks the text helpers for joining and splitting lists, replacing text, expanding $ commands
 * and converting numbers. Splitting, quoting and command expansion build on one another: a
 * command's arguments are split like a quoted list, and nested commands are expanded before the
 * outer one sees them. Most cases are tables or short literals whose expected values fix the edge
 * rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strconst.h"
#include "core/strconv.h"
#include "core/stringsupport.h"

using core::CCommandMethod;
using core::EConvertError;
using core::IsIntegerText;
using core::ListToString;
using core::ParseCommands;
using core::ReplaceLines;
using core::ReplaceString;
using core::ReplaceStrings;
using core::StringToList;
using core::StrToInt;
using core::StrToInt64;
using core::StrToLongPrefix;
using core::TrimRight;
using core::TryStrToInt;

namespace {

using L = std::vector<std::string>;

TEST(Lists, JoinAndSplitRoundTrip) {
  const L items{"a", "b, c"};
  // Only an item that contains the separator is quoted. Without quotes, as further down, "a, b, c"
  // can no longer be told from three items.
  const std::string text = ListToString(items, ", ", "\"", "\"");
  EXPECT_EQ(text, "a, \"b, c\"");
  L back;
  StringToList(text, back, std::string_view(", "), '"', '"', true);
  EXPECT_EQ(back, items);
  EXPECT_EQ(ListToString(items, ", "), "a, b, c");
  EXPECT_EQ(ListToString({}, ", "), "");
}

TEST(Lists, SplitKeepsEmptyItemsExceptATrailingOne) {
  struct C {
    const char* text;
    L want;
  } cases[] = {
      {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {",a", {"", "a"}}, {"", {}}, {"a", {"a"}},
  };
  for (const C& c : cases) {
    // StringToList appends, so the earlier item has to survive in front of the new ones.
    L got{"kept"};
    StringToList(c.text, got, ',');
    L want{"kept"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(got, want) << c.text;
  }
}

TEST(Lists, SplitASpan) {
  L l;
  // The numbers are the characters to skip at the front and at the back: 2 drops "f(" and 1 drops
  // ")".
  StringToList("f(a, b)", l, 2, 1, ", ", false);
  EXPECT_EQ(l, (L{"a", "b"}));
  l.clear();
  StringToList("f()", l, 2, 1, ", ", false);
  EXPECT_TRUE(l.empty());
  // The last argument decides whether an empty span gives one empty item or none.
  StringToList("f()", l, 2, 1, ", ", true);
  EXPECT_EQ(l, (L{""}));
  l.clear();
  StringToList("f(a, , b)", l, 2, 1, ", ", false);
  EXPECT_EQ(l, (L{"a", "", "b"}));
  l.clear();
  StringToList("ab", l, 5, 3, ", ", false);  // span beyond the text: nothing
  EXPECT_TRUE(l.empty());
}

TEST(Lists, Replacements) {
  EXPECT_EQ(ReplaceString("abc", L{"ab"}, L{""}), "c");
  // Matches are taken from the left without overlap: the first two letters become "b" and the
  // third stays.
  EXPECT_EQ(ReplaceString("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceString("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceString("a", "a", "aa"), "aa");                  // no looking into inserted text
  EXPECT_EQ(ReplaceString("ab", L{"a", "xb"}, L{"x", "y"}), "y");  // later pairs see earlier results
  L lines{"ab", "b", "cab"};
  ReplaceStrings(lines, "ab", "X");
  EXPECT_EQ(lines, (L{"X", "b", "cX"}));
  // Whole lines are compared, so "cX" stays, and for the doubled "b" the first pair wins.
  ReplaceLines(lines, L{"b", "X", "b"}, L{"1", "2", "3"});
  EXPECT_EQ(lines, (L{"2", "1", "cX"}));
}

struct Call {
  std::string name;
  // Tells a command without parentheses, which passes a null list, from one with a list.
  bool hasList;
  L args;
};

TEST(Lists, ParseCommands) {
  std::vector<Call> calls;
  CCommandMethod m = [&](const std::string& name, const L* args) {
    calls.push_back({name, args != nullptr, args ? *args : L{}});
    return "<" + name + ">";
  };
  EXPECT_EQ(ParseCommands("x$A(1, \"2, 3\")y", m), "x<A>y");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "A");
  EXPECT_EQ(calls[0].args, (L{"1", "2, 3"}));

  calls.clear();
  // The quoting commands are handled by the parser itself, so the callback sees only P. Its result
  // "<P>" is put in first, then the quotes around it are dropped.
  EXPECT_EQ(ParseCommands("$RemoveQuotesIfNeed(\"$P\")", m), "<P>");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].hasList);

  calls.clear();
  EXPECT_EQ(ParseCommands("$AddQuotesIfNeed($S) $AddQuotesIfNeed(ab)",
                          [](const std::string&, const L*) { return std::string("a b"); }),
            "\"a b\" ab");

  calls.clear();
  EXPECT_EQ(ParseCommands("cost: $ 5", m), "cost: <> 5");
  // A lone $ is still a command, with an empty name.
  EXPECT_EQ(calls[0].name, "");

  calls.clear();
  // Without a closing parenthesis there is no argument list, and "(b" stays as plain text.
  EXPECT_EQ(ParseCommands("$A(b", m), "<A>(b");
  EXPECT_FALSE(calls[0].hasList);

  calls.clear();
  // The inner command runs before the outer one, inner parentheses do not end the list, and an
  // underscore ends a name, so $H_1 calls H.
  EXPECT_EQ(ParseCommands("$F($G(x), (y))_z$H_1", m), "<F>_z<H>_1");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "G");
  EXPECT_EQ(calls[1].name, "F");
  EXPECT_EQ(calls[1].args, (L{"<G>", "(y)"}));
  EXPECT_EQ(ParseCommands("", m), "");
  EXPECT_EQ(ParseCommands("plain", m), "plain");
}

TEST(Lists, SharedConstants) {
  EXPECT_STREQ(core::strConst::SCS, " : ");
  EXPECT_STREQ(core::strConst::SVS, " | ");
  EXPECT_STREQ(core::strConst::CRNL, "\r\n");
  // The same spelling as the built-in command used in the ParseCommands test.
  EXPECT_STREQ(core::strConst::RQIF, "RemoveQuotesIfNeed");
}

// Hexadecimal text may fill all 32 bits, so $FFFFFFFF becomes -1, while decimal 2147483648 is
// refused. Blanks are accepted in front but not behind.
TEST(Conversions, StrToInt) {
  struct C {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      // clang-format off
      {"12", true, 12},        {"-12", true, -12},     {"+7", true, 7},       {"  5", true, 5},
      {"$FF", true, 255},      {"0x10", true, 16},     {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"", false, 0}, {"12 ", false, 0},
      {"1a", false, 0},        {"-", false, 0},        {"$", false, 0},       {"$100000000", false, 0},
      // clang-format on
  };
  for (const C& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
    }
  }
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_TRUE(IsIntegerText("0x1F"));
  EXPECT_TRUE(IsIntegerText("017"));
  // A leading zero means octal, where 8 is not a digit.
  EXPECT_FALSE(IsIntegerText("018"));
  EXPECT_FALSE(IsIntegerText("-1"));
  EXPECT_FALSE(IsIntegerText(""));
  EXPECT_EQ(TrimRight("ab \t\r\n"), "ab");
  EXPECT_EQ(StrToLongPrefix("12ab"), 12);
  EXPECT_EQ(StrToLongPrefix("x"), 0);
}

}  // namespace
