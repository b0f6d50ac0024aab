/*
 * Checks the tokenizer and the dotted names, ranges and resource references built on it. Positions
 * count from one, and 0 from a search means not found. A name that contains the separator is put
 * in brackets when written, so the reader can split at the right dot. The range and resource
 * tables are run in both directions, writing the text and then reading it back into the same
 * parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strconv.h"
#include "core/tokens.h"

using core::AddQuotesIfNeed;
using core::EConvertError;
using core::GetChrToken;
using core::GetStrToken;
using core::LastStrPos;
using core::NameFieldToString;
using core::NameIndexToString;
using core::NameObjectToString;
using core::PairToString;
using core::RangeToString;
using core::RemoveQuotesIfNeed;
using core::ResourceToString;
using core::StringToNameField;
using core::StringToNameIndex;
using core::StringToNameObject;
using core::StringToRange;
using core::StringToResource;

namespace {

std::vector<std::string> Tokens(const std::string& text, char sep, char open, char close) {
  std::vector<std::string> v;
  // Each call moves the position past the token and its separator, so the loop ends once it stands
  // beyond the last character.
  size_t pos = 1;
  while (pos <= text.size()) v.push_back(GetChrToken(text, sep, open, pos, close));
  return v;
}

TEST(Tokens, ChrAndStrTokens) {
  // A separator inside brackets does not split, and the brackets stay on the token.
  EXPECT_EQ(Tokens("[a.b].c", '.', '[', ']'), (std::vector<std::string>{"[a.b]", "c"}));
  EXPECT_EQ(Tokens("a,,b", ',', 0, 0), (std::vector<std::string>{"a", "", "b"}));
  // Without a closing bracket the rest of the text is one token.
  EXPECT_EQ(Tokens("[a.b.c", '.', '[', ']'), (std::vector<std::string>{"[a.b.c"}));  // unclosed
  size_t pos = 1;
  EXPECT_EQ(GetStrToken("x :: y :: z", " :: ", 0, pos, 0), "x");
  // "x" is at 1 and the separator fills 2 to 5, so the next token starts at 6.
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(GetStrToken("x :: y :: z", " :: ", 0, pos, 0), "y");
  EXPECT_EQ(GetStrToken("x :: y :: z", " :: ", 0, pos, 0), "z");
  EXPECT_EQ(pos, 12u);
  EXPECT_EQ(GetStrToken("x :: y :: z", " :: ", 0, pos, 0), "");
  // At the end, one past the 11 characters, further calls return empty text and leave the position
  // alone.
  EXPECT_EQ(pos, 12u);
  pos = 99;  // beyond the end: treated as the end
  EXPECT_EQ(GetChrToken("ab", ',', 0, pos, 0), "");
  EXPECT_EQ(pos, 3u);
}

TEST(Tokens, SearchAndQuotes) {
  // The last match may overlap an earlier one. The third argument is the lowest start allowed:
  // from 5 the match at 4 no longer counts.
  EXPECT_EQ(LastStrPos("aaaa", "aa", 1), 3u);
  EXPECT_EQ(LastStrPos("abcabc", "abc", 5), 0u);
  EXPECT_EQ(LastStrPos("abcabc", "abc", 4), 4u);
  EXPECT_EQ(LastStrPos("abc", "", 1), 0u);
  EXPECT_EQ(AddQuotesIfNeed("a b"), "\"a b\"");
  EXPECT_EQ(AddQuotesIfNeed("ab"), "ab");
  EXPECT_EQ(AddQuotesIfNeed(""), "");
  EXPECT_EQ(AddQuotesIfNeed("a.b", '.', '[', ']'), "[a.b]");
  // A closing bracket inside the text also calls for brackets, but it is not doubled or escaped.
  EXPECT_EQ(AddQuotesIfNeed("a]", '.', '[', ']'), "[a]]");
  EXPECT_EQ(RemoveQuotesIfNeed("\"a b\""), "a b");
  EXPECT_EQ(RemoveQuotesIfNeed("\"a b"), "\"a b");
  EXPECT_EQ(RemoveQuotesIfNeed("\""), "");
  EXPECT_EQ(RemoveQuotesIfNeed("[x]", '[', ']'), "x");
}

TEST(Tokens, NameParts) {
  std::string rest, name, index;
  EXPECT_EQ(StringToNameField("[my.dev].RAM", rest, true), "my.dev");
  EXPECT_EQ(rest, "RAM");
  EXPECT_EQ(StringToNameField("a.[b.c]", rest, true), "a");
  EXPECT_EQ(rest, "b.c");
  // With false the rest keeps its brackets, so it can be split again later.
  EXPECT_EQ(StringToNameField("a.[b.c]", rest, false), "a");
  EXPECT_EQ(rest, "[b.c]");
  EXPECT_EQ(StringToNameField("a", rest, true), "a");
  EXPECT_EQ(rest, "");
  // A single word is the name here, and the object is empty; StringToNameField instead returns the
  // word and empties the rest.
  EXPECT_EQ(StringToNameObject("x", name, true), "");
  EXPECT_EQ(name, "x");
  EXPECT_EQ(StringToNameObject("o.x", name, true), "o");
  EXPECT_EQ(name, "x");
  // The dot stays in front of a field without a name, while NameObjectToString drops it for an
  // empty object.
  EXPECT_EQ(NameFieldToString("", "f"), ".f");
  EXPECT_EQ(NameFieldToString("n", ""), "n");
  EXPECT_EQ(NameObjectToString("", "n"), "n");
  EXPECT_EQ(NameObjectToString("o", "n"), "o.n");
  EXPECT_EQ(StringToNameIndex("RAM[16]", index), "RAM");
  EXPECT_EQ(index, "16");
  // An index counts only at the very end of the text; otherwise the whole text is the name.
  EXPECT_EQ(StringToNameIndex("R[1]x", index), "R[1]x");
  EXPECT_EQ(index, "");
  EXPECT_EQ(NameIndexToString("R", ""), "R");
  EXPECT_EQ(NameIndexToString("R", "2"), "R[2]");
  EXPECT_EQ(PairToString("a", "a", "-"), "a");
  EXPECT_EQ(PairToString("a", "", "-"), "a");
  EXPECT_EQ(PairToString("a", "b", "-"), "a-b");
}

struct RangeCase {
  const char* w1;
  const char* b1;
  const char* w2;
  const char* b2;
  const char* text;
};

// With width 8, bits 0 to 7 are a full unit, so they are left out and "4" reads back as 4, 0, 4,
// 7. " .. " joins full units, and " : " is used when bits are given. A second unit equal to the
// first is not repeated, as in "4.0 : 3".
TEST(Tokens, RangesWithWidthWriteAndReadBack) {
  const RangeCase cases[] = {
      {"4", "0", "4", "7", "4"},      {"0", "0", "0", "7", ""},          {"0", "3", "0", "3", ".3"},
      {"4", "3", "4", "3", "4.3"},    {"4", "0", "4", "3", "4.0 : 3"},   {"0", "2", "0", "5", "2 : 5"},
      {"1", "0", "3", "7", "1 .. 3"}, {"1", "4", "3", "2", "1.4 : 3.2"}, {"0", "0", "2", "7", "0 .. 2"},
  };
  for (const RangeCase& c : cases) {
    EXPECT_EQ(RangeToString(c.w1, c.b1, c.w2, c.b2, 8, "0"), c.text) << c.text;
    std::string b1, w2, b2;
    EXPECT_EQ(StringToRange(c.text, b1, w2, b2, 8, "0"), c.w1) << c.text;
    EXPECT_EQ(b1, c.b1) << c.text;
    EXPECT_EQ(w2, c.w2) << c.text;
    EXPECT_EQ(b2, c.b2) << c.text;
  }
  int b1, w2, b2;
  EXPECT_EQ(StringToRange("1.4 : 3.2", b1, w2, b2, 8, "0"), 1);
  EXPECT_EQ(b1, 4);
  EXPECT_EQ(w2, 3);
  EXPECT_EQ(b2, 2);
  // The overload with int outputs needs numbers, and so does writing with a width, which has to
  // compare bits with it.
  EXPECT_THROW(StringToRange("x .. 3", b1, w2, b2, 8, "0"), EConvertError);
  EXPECT_THROW(RangeToString("x", "0", "1", "7", 8, "0"), EConvertError);
}

TEST(Tokens, RangesOfFiveTexts) {
  EXPECT_EQ(RangeToString("a", "", "b", "", ""), "a .. b");
  EXPECT_EQ(RangeToString("a", "1", "b", "2", ""), "a.1 : b.2");
  EXPECT_EQ(RangeToString("a", "1", "a", "2", ""), "a.1 : 2");
  // The last argument is the default: a range that is just this value is written as empty text.
  EXPECT_EQ(RangeToString("a", "", "a", "", "a"), "");
  std::string second;
  EXPECT_EQ(StringToRange("p .. q", second, " .. "), "p");
  EXPECT_EQ(second, "q");
  EXPECT_EQ(StringToRange("p", second, " .. "), "p");
  // Without a separator both ends are the same.
  EXPECT_EQ(second, "p");
  std::string b1 = "x", w2 = "x", b2 = "x";
  EXPECT_EQ(StringToRange("", b1, w2, b2, ""), "");
  EXPECT_EQ(b1 + w2 + b2, "");
}

struct ResourceCase {
  const char* owner;
  const char* device;
  const char* resource;
  const char* index;
  const char* text;
};

// An index that starts with a dot is written as it is, others go in brackets. On reading, a
// numeric last part is such an index, so "cpu.P1.3" has no device while "cpu.dev.R" has one;
// hexadecimal counts as numeric.
TEST(Tokens, ResourcesWriteAndReadBack) {
  const ResourceCase cases[] = {
      {"", "", "x", "3", ".x[3]"},
      {"cpu", "", "P1", ".3", "cpu.P1.3"},
      {"cpu", "my.dev", "RAM", "16", "cpu.[my.dev].RAM[16]"},
      {"cpu", "dev", "R", "", "cpu.dev.R"},
      {"cpu", "", "R", "", "cpu.R"},
      {"cpu", "dev", "R", ".0x1", "cpu.dev.R.0x1"},
  };
  for (const ResourceCase& c : cases) {
    EXPECT_EQ(ResourceToString(c.owner, c.device, c.resource, c.index), c.text);
    std::string device, resource, index;
    EXPECT_EQ(StringToResource(c.text, device, resource, index), c.owner) << c.text;
    EXPECT_EQ(device, c.device) << c.text;
    EXPECT_EQ(resource, c.resource) << c.text;
    EXPECT_EQ(index, c.index) << c.text;
  }
}

TEST(Tokens, ThreePartResources) {
  EXPECT_EQ(ResourceToString("my.dev", "RAM", "16"), "[my.dev].RAM[16]");
  EXPECT_EQ(ResourceToString("dev", "P1", ".3"), "dev.P1.3");
  EXPECT_EQ(ResourceToString("dev", "", ""), "dev");
  std::string resource = "r", index = "i";
  EXPECT_EQ(StringToResource("[my.dev].RAM[16]", resource, index), "my.dev");
  EXPECT_EQ(resource, "RAM");
  EXPECT_EQ(index, "16");
  EXPECT_EQ(StringToResource("dev.P1.3", resource, index), "dev");
  EXPECT_EQ(resource, "P1");
  EXPECT_EQ(index, ".3");
  // The last part is not a number, so it stays in the resource and the index is empty.
  EXPECT_EQ(StringToResource("dev.a.b", resource, index), "dev");
  EXPECT_EQ(resource, "a.b");
  EXPECT_EQ(index, "");
  EXPECT_EQ(StringToResource("dev", resource, index), "dev");
  EXPECT_EQ(resource, "");
  EXPECT_EQ(index, "");
  resource = "keep";
  index = "keep";
  // A closing bracket without an opening one still gives the device, but the other two outputs
  // keep their old values.
  EXPECT_EQ(StringToResource("dev.x]", resource, index), "dev");
  EXPECT_EQ(resource + index, "keepkeep");
}

}  // namespace
