/*
 * Checks the one-line text forms that pair a name with something else, such as a description,
 * colour, position, size or list. Most forms have a writer and a reader, and the writer leaves out
 * a part that equals its default, which the reader then puts back. The default passed to both
 * sides therefore has to agree, or a value changes on the way through. Malformed numbers raise
 * EConvertError, while a missing optional part does not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "core/strconv.h"
#include "core/textforms.h"

using core::AddDotIfNeed;
using core::ArrayToString;
using core::AssignToString;
using core::CountEqu;
using core::CountEquIC;
using core::DoubleCharToOne;
using core::EConvertError;
using core::FileAttrToString;
using core::FileTargetToString;
using core::FillEmptyItems;
using core::FormatString;
using core::FunctionToString;
using core::IndexFileToString;
using core::LineToString;
using core::NameCodeToString;
using core::NameColorToString;
using core::NamePosToString;
using core::NameSizeToString;
using core::NameToString;
using core::SectionToString;
using core::StrDup;
using core::StringToArray;
using core::StringToAssign;
using core::StringToFileAttr;
using core::StringToFileTarget;
using core::StringToFunction;
using core::StringToIndexFile;
using core::StringToLine;
using core::StringToName;
using core::StringToNameCode;
using core::StringToNameColor;
using core::StringToNamePos;
using core::StringToNameSize;
using core::StringToSection;

namespace {

using L = std::vector<std::string>;

TEST(TextForms, NameAndDescription) {
  EXPECT_EQ(NameToString("Led", "Led"), "Led");
  // An empty description is written like one equal to the name, so both read back as the name.
  EXPECT_EQ(NameToString("Led", ""), "Led");
  EXPECT_EQ(NameToString("Led", "A red LED"), "Led \"A red LED\"");
  std::string name;
  EXPECT_EQ(StringToName("Led \"A red LED\"", name), "A red LED");
  EXPECT_EQ(name, "Led");
  EXPECT_EQ(StringToName("Led", name), "Led");
  EXPECT_EQ(name, "Led");
  EXPECT_EQ(StringToName("a \"", name), "");  // no closing quote left to drop
  EXPECT_EQ(name, "a");
}

TEST(TextForms, Assignments) {
  std::string left = "keep", right = "keep";
  // " = " is looked for before " - ", so the dash stays in the left part. The result tells which
  // sign was found: true for " = ".
  EXPECT_TRUE(StringToAssign("a - b = c", left, right));
  EXPECT_EQ(left, "a - b");
  EXPECT_EQ(right, "c");
  EXPECT_FALSE(StringToAssign("a - b", left, right));
  EXPECT_EQ(left, "a");
  EXPECT_EQ(right, "b");
  left = right = "keep";
  // The separators include their blanks; "a-b" has none, and both outputs keep their old values.
  EXPECT_FALSE(StringToAssign("a-b", left, right));
  EXPECT_EQ(left + right, "keepkeep");
  EXPECT_EQ(AssignToString("x", "1", true), "x = 1");
  EXPECT_EQ(AssignToString("x", "1", false), "x - 1");
  EXPECT_EQ(SectionToString("s"), "[s]");
  EXPECT_EQ(StringToSection("[s]"), "s");
  EXPECT_EQ(StringToSection("s"), "s");
  EXPECT_EQ(StringToSection("["), "");
}

TEST(TextForms, TreeIndexAndTargetLines) {
  int attributes = -1, level = -1;
  // Attributes of 0 are left out, but the level in angle brackets is always written, because the
  // reader refuses a line without it.
  EXPECT_EQ(FileAttrToString("x", 0, 2), "<2>x");
  // The text after the level is taken as it stands, so it can itself be a name and file pair.
  EXPECT_EQ(FileAttrToString("name | file", 3, 2), "3<2>name | file");
  EXPECT_EQ(StringToFileAttr("<2>x", attributes, level), "x");
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(StringToFileAttr("3<2>name | file", attributes, level), "name | file");
  EXPECT_EQ(attributes, 3);
  EXPECT_THROW(StringToFileAttr("no level", attributes, level), EConvertError);
  EXPECT_THROW(StringToFileAttr("x<2>y", attributes, level), EConvertError);

  std::string file = "keep";
  EXPECT_EQ(StringToIndexFile("Main   | main.asm", file), "Main");
  EXPECT_EQ(file, "main.asm");
  // Trailing blanks and tabs are trimmed from the name, and the file is cleared when there is no
  // bar.
  EXPECT_EQ(StringToIndexFile("Main \t", file), "Main");
  EXPECT_EQ(file, "");
  EXPECT_EQ(StringToIndexFile("", file), "");
  EXPECT_EQ(IndexFileToString("Main", "main.asm"), "Main | main.asm");
  EXPECT_EQ(IndexFileToString("Main", ""), "Main");

  std::string target;
  // The first # splits; later ones belong to the target.
  EXPECT_EQ(StringToFileTarget("help.htm#top#x", target), "help.htm");
  EXPECT_EQ(target, "top#x");
  EXPECT_EQ(FileTargetToString("help.htm", ""), "help.htm");
}

TEST(TextForms, ArraysAndFunctions) {
  int n = 0;
  EXPECT_EQ(StringToArray("buf[12]", n), "buf");
  EXPECT_EQ(n, 12);
  EXPECT_EQ(StringToArray("buf", n), "buf");
  // A name without brackets counts as one element, which is why the writer omits a size of 1.
  EXPECT_EQ(n, 1);
  EXPECT_THROW(StringToArray("buf[x]", n), EConvertError);
  EXPECT_EQ(ArrayToString("buf", 1), "buf");
  EXPECT_EQ(ArrayToString("buf", 3), "buf[3]");

  // The old item shows that these readers clear the list first, unlike StringToList, which
  // appends.
  L items{"stale"};
  EXPECT_EQ(FunctionToString("f", L{"a", "b"}), "f(a, b)");
  EXPECT_EQ(StringToFunction("f(a, b)", items), "f");
  EXPECT_EQ(items, (L{"a", "b"}));
  EXPECT_EQ(FunctionToString("f", L{}), "f");
  EXPECT_EQ(StringToFunction("f", items), "f");
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(ArrayToString("s", L{"x", "", "y"}), "s {x, , y}");
  EXPECT_EQ(StringToArray("s {x, , y}", items), "s");
  EXPECT_EQ(items, (L{"x", "", "y"}));
  EXPECT_EQ(StringToArray("s {}", items), "s");
  EXPECT_TRUE(items.empty());
}

TEST(TextForms, ColourPositionCodeSize) {
  int32_t color = 0;
  // The low byte holds red, so 0x0000FF is clRed. A colour without a name is written as $ and
  // eight hexadecimal digits.
  EXPECT_EQ(NameColorToString("led", 0x0000FF, 0), "led : clRed");
  EXPECT_EQ(NameColorToString("led", 0, 0), "led");
  EXPECT_EQ(NameColorToString("led", 0x123456, 0), "led : $00123456");
  EXPECT_EQ(StringToNameColor("led : clRed", color, 7), "led");
  EXPECT_EQ(color, 0x0000FF);
  // The last " : " splits, so a name may contain the separator itself.
  EXPECT_EQ(StringToNameColor("a : b : $00123456", color, 7), "a : b");
  EXPECT_EQ(color, 0x123456);
  EXPECT_EQ(StringToNameColor("led", color, 7), "led");
  EXPECT_EQ(color, 7);
  EXPECT_THROW(StringToNameColor("led : clNoSuch", color, 7), EConvertError);

  int x = 0, y = 0;
  EXPECT_EQ(NamePosToString("w", 10, 20, 10, 20), "w");
  // One coordinate off its default is enough to write both; the reader refuses a single number.
  EXPECT_EQ(NamePosToString("w", 5, 20, 10, 20), "w (5, 20)");
  EXPECT_EQ(StringToNamePos("w (5, -20)", x, y, 1, 2), "w");
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, -20);
  EXPECT_EQ(StringToNamePos("w", x, y, 1, 2), "w");
  EXPECT_EQ(x + y, 3);
  EXPECT_THROW(StringToNamePos("w (5)", x, y, 1, 2), EConvertError);

  int code = -1;
  EXPECT_EQ(NameCodeToString("k", 13), "k (13)");
  EXPECT_EQ(StringToNameCode("k (13)", code), "k");
  EXPECT_EQ(code, 13);
  EXPECT_EQ(StringToNameCode("k", code), "k");
  // This form has no default argument: a missing code reads as 0.
  EXPECT_EQ(code, 0);

  int w = 0, h = 0;
  EXPECT_EQ(NameSizeToString("f", 3, 4, 0, 0), "f <3, 4>");
  EXPECT_EQ(StringToNameSize("f <3, 4>", w, h, 0, 0), "f");
  // Checks both values at once: 3 * 10 + 4 = 34.
  EXPECT_EQ(w * 10 + h, 34);
  EXPECT_EQ(NameSizeToString("f", 0, 0, 0, 0), "f");
}

TEST(TextForms, MessagesAndLiterals) {
  EXPECT_EQ(AddDotIfNeed("Done"), "Done.");
  EXPECT_EQ(AddDotIfNeed("Done?"), "Done?");
  EXPECT_EQ(AddDotIfNeed(""), "");
  EXPECT_EQ(FormatString("%s=%d", "a", 5), "a=5");
  // The result is cut to 4095 characters without an error.
  EXPECT_EQ(FormatString("%s", std::string(5000, 'x').c_str()).size(), 4095u);
  EXPECT_EQ(DoubleCharToOne("a''b", '\''), "a'b");
  // Pairs are taken from the left: of three quotes the first two become one and the third stays.
  EXPECT_EQ(DoubleCharToOne("a'''b", '\''), "a''b");
  // Text in single quotes has its doubled quotes joined; text without them, as in the next case,
  // has backslash escapes resolved.
  EXPECT_EQ(StringToLine("'it''s'"), "it's");
  EXPECT_EQ(StringToLine("a\\nb\\\\c"), "a\nb\\c");
  EXPECT_EQ(StringToLine("plain"), "plain");
  // 39 is the character code of the single quote. Empty pieces around it are left out, so "a'"
  // ends with #39.
  EXPECT_EQ(LineToString("a'b"), "'a' + #39 + 'b'");
  EXPECT_EQ(LineToString("ab"), "'ab'");
  EXPECT_EQ(LineToString("a"), "'a'");
  EXPECT_EQ(LineToString(""), "");
  EXPECT_EQ(LineToString("a'"), "'a' + #39");
  EXPECT_EQ(LineToString("'a"), "#39 + 'a'");
  EXPECT_EQ(CountEqu("abcd", "abX"), 2u);
  EXPECT_EQ(CountEqu("ab", "abc"), 2u);
  EXPECT_EQ(CountEquIC("ABcd", "abCX"), 3u);
  char* copy = StrDup("text");
  EXPECT_STREQ(copy, "text");
  // StrDup allocates with new[], so the caller has to free the copy with delete[].
  delete[] copy;
}

TEST(TextForms, FillEmptyItems) {
  L lines{"a", "", "b"};
  // Gaps take the line before them, and the list is then padded to five with its last line.
  EXPECT_EQ(FillEmptyItems(lines, 5), (L{"a", "a", "b", "b", "b"}));
  L empty;
  // With no earlier line to repeat, the padding is empty text.
  EXPECT_EQ(FillEmptyItems(empty, 2), (L{"", ""}));
  L many{"a", "b", "c"};
  // A count below the current size does not shorten the list.
  EXPECT_EQ(FillEmptyItems(many, 1), (L{"a", "b", "c"}));
}

}  // namespace
