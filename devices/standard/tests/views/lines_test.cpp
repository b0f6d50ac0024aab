// The settings lines of the views, without a display.
#include <gtest/gtest.h>

#include "devices/standard/views/viewlines.h"

namespace {

using bp::CButtonViewLine;
using bp::CIndicatorLine;

// Each text is the exact form the writer gives, so one table checks both directions. The colour
// keeps red in its low byte: 0x0000FF is written clRed, while 0x123456 has no name and becomes $
// and eight hex digits.
TEST(IndicatorLines, WrittenAndReadBack) {
  struct Case {
    CIndicatorLine Line;
    const char* Text;
  } cases[] = {
      {{"Counter", 0x0000FF, true, true, 40, 16}, "+signed Counter : clRed (40, 16)"},
      {{"A", 0, false, true, 0, 0}, "+unsigned A"},  // black and (0, 0) are left out
      {{"Bus", 0, true, false, 10, 20}, "-signed Bus (10, 20)"},
      {{"B", 0x123456, false, true, 0, 3}, "+unsigned B : $00123456 (0, 3)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bp::IndicatorToString(c.Line), c.Text);
    const CIndicatorLine back = bp::StringToIndicator(c.Text);
    EXPECT_EQ(back.Name, c.Line.Name) << c.Text;
    EXPECT_EQ(back.Color, c.Line.Color) << c.Text;
    EXPECT_EQ(back.Signed, c.Line.Signed) << c.Text;
    EXPECT_EQ(back.Visible, c.Line.Visible) << c.Text;
    EXPECT_EQ(back.X, c.Line.X) << c.Text;
    EXPECT_EQ(back.Y, c.Line.Y) << c.Text;
  }
}

TEST(IndicatorLines, ReadingIsLenient) {
  // "none " reads as not signed; a line without a type word is the name alone.
  EXPECT_FALSE(bp::StringToIndicator("+none X").Signed);
  EXPECT_EQ(bp::StringToIndicator("+none X").Name, "X");
  EXPECT_EQ(bp::StringToIndicator("+Y").Name, "Y");
  // A damaged place or colour keeps the line readable; its name then matches no register.
  EXPECT_EQ(bp::StringToIndicator("+signed A (x, y)").Name, "signed A (x, y)");
  // An unknown colour name falls back to 0, the value a line without a colour part also reads as.
  EXPECT_EQ(bp::StringToIndicator("+signed A : clNoSuch").Color, 0);
  // Visibility comes from the leading plus, so an empty text reads as hidden.
  EXPECT_FALSE(bp::StringToIndicator("").Visible);
}

// The place is left out at (0, 0) and the size at 24 by 24, and reading must put both back. In
// 0x4045 the bit 0x4000 is Ctrl and 0x45 is the letter E. The number after $ is decimal here:
// 0x00BA is written $186.
TEST(ButtonViewLines, WrittenAndReadBack) {
  struct Case {
    CButtonViewLine Line;
    const char* Text;
  } cases[] = {
      {{"Enter", true, 40, 8, 32, 24, 0x4045, true}, "+Enter(Ctrl+E, true) (40, 8) <32, 24>"},
      {{"A", true, 0, 0, 24, 24, 0, false}, "+A(, false)"},
      {{"A", true, 16, 8, 24, 24, 0x4041, true}, "+A(Ctrl+A, true) (16, 8)"},
      {{"B", false, 0, 0, 24, 24, 0, false}, "-B(, false)"},
      {{"K", true, 0, 0, 30, 40, 0x00BA, false}, "+K($186, false) <30, 40>"},  // a key without a name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bp::ButtonViewToString(c.Line), c.Text);
    const CButtonViewLine back = bp::StringToButtonView(c.Text);
    EXPECT_EQ(back.Name, c.Line.Name) << c.Text;
    EXPECT_EQ(back.Visible, c.Line.Visible) << c.Text;
    EXPECT_EQ(back.X, c.Line.X) << c.Text;
    EXPECT_EQ(back.Y, c.Line.Y) << c.Text;
    EXPECT_EQ(back.Width, c.Line.Width) << c.Text;
    EXPECT_EQ(back.Height, c.Line.Height) << c.Text;
    EXPECT_EQ(back.HotKey, c.Line.HotKey) << c.Text;
    EXPECT_EQ(back.Trigger, c.Line.Trigger) << c.Text;
  }
}

TEST(MergeLines, OneLinePerResourceInResourceOrder) {
  auto nameOf = [](const std::string& line, bool& visible) {
    visible = !line.empty() && line[0] == '+';
    return line.substr(1);
  };
  auto make = [](const std::string& name) { return "+" + name; };
  std::vector<std::string> lines{"pic", "-B", "+Gone", "+A"};
  // The head is as long as the defaults, here one line, and the lines after it are matched by
  // name. B keeps its minus, and C, which had no line, gets one from make.
  const auto merged = bp::MergeLines(lines, {"A", "B", "C"}, {"pic"}, nameOf, make);
  EXPECT_EQ(lines, (std::vector<std::string>{"pic", "+A", "-B", "+C"}));
  ASSERT_EQ(merged.size(), 3u);
  // Line is an index into the whole list, head included, so the second resource sits at 2.
  EXPECT_EQ(merged[1].Line, 2u);
  EXPECT_FALSE(merged[1].Visible);
  EXPECT_TRUE(merged[2].Visible);

  // A head shorter than its defaults takes the defaults (the picture line stays).
  std::vector<std::string> shortHead{"pic", "true"};
  // Two lines stand against three defaults: true gives way to false, and 0 is added.
  bp::MergeLines(shortHead, {}, {"", "false", "0"}, nameOf, make);
  EXPECT_EQ(shortHead, (std::vector<std::string>{"pic", "false", "0"}));
}

}  // namespace
