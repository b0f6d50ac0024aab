// The configuration file, the progress ranges and the application-wide object.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/stringlist.h"
#include "shell/config.h"
#include "shell/progress.h"
#include "shell/systemobject.h"

using core::CStringList;

namespace {

namespace fs = std::filesystem;

// The name is fixed and has no random part, so each test passes its own ("cfg", "cfg2") to stay
// clear of the others' files.
std::string Temp(const std::string& name) { return (fs::temp_directory_path() / ("shelltest_" + name)).string(); }

// Write and Read both use binary mode, so no platform translates line ends: the cases mix "\r\n"
// with bare "\n", and the rewritten file is compared byte for byte.
void Write(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
std::string Read(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ConfigFile, ReadsByPosition) {
  struct Case {
    std::string Text;
    bool Ok;
    std::string Desktop, Language, Keys;
  };
  // The value starts after the first separator, " = " or " - ", so "Desktop - d - e.TKD" gives "d
  // - e.TKD". A line without a separator counts as a line with an empty value, but fewer than two
  // lines make Read fail with both names left empty.
  const Case cases[] = {
      {"Desktop = a.TKD\r\nLanguage = Russian\r\nKeys = k\r\nSearch = s\r\nReplace = r\r\n", true, "a.TKD", "Russian",
       "Keys = k"},
      {"Desktop = a.TKD\nLanguage = Russian\n", true, "a.TKD", "Russian", "Keys = "},  // editor keeps its defaults
      {"Desktop - d - e.TKD\nLanguage - English\n", true, "d - e.TKD", "English", "Keys = "},
      {"Language = Russian\nDesktop = a.TKD\n", true, "Russian", "a.TKD", "Keys = "},  // by position, not key
      {"Desktop\nLanguage\n", true, "", "", "Keys = "},
      {"Desktop = a.TKD\n", false, "", "", "Keys = "},
      {"", false, "", "", "Keys = "},
  };
  const std::string file = Temp("cfg");
  for (const Case& c : cases) {
    Write(file, c.Text);
    CConfigFile config;
    EXPECT_EQ(config.Read(file), c.Ok) << c.Text;
    EXPECT_EQ(config.LastDesktop, c.Desktop) << c.Text;
    EXPECT_EQ(config.Language, c.Language) << c.Text;
    EXPECT_EQ(config.EditorLines[0], c.Keys) << c.Text;
  }
  // Removing the file first turns the next read into one of a missing file.
  std::remove(file.c_str());
  CConfigFile missing;
  EXPECT_FALSE(missing.Read(file));
}

TEST(ConfigFile, WritesFiveLinesWithTheEqualsSeparator) {
  const std::string file = Temp("cfg2");
  Write(file, "Desktop - x\nLanguage - English\nKeys - 1\nSearch - a,b\nReplace - c\n");
  CConfigFile config;
  ASSERT_TRUE(config.Read(file));
  config.Write(file, "d/my.TKD", "Russian");
  // Only the first two lines are rebuilt with " = "; the editor's three go back as they were read,
  // with " - ", and every line now ends in "\r\n".
  EXPECT_EQ(Read(file), "Desktop = d/my.TKD\r\nLanguage = Russian\r\nKeys - 1\r\nSearch - a,b\r\nReplace - c\r\n");
  std::remove(file.c_str());
}

TEST(Progress, NestedRangesGiveThePositionOfTheWhole) {
  // A quarter of 2147483647 is 536870911.75 and is cut to 536870911. Percentages are cut too, so
  // the steps give 24, 49 and 74, and only the exact end gives 100.
  CProgressValue p(0, 0x7FFFFFFF);
  p.Begin(4);
  const int positions[] = {536870911, 1073741823, 1610612735, 2147483647};
  const int percents[] = {24, 49, 74, 100};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.Step(1), positions[i]);
    EXPECT_EQ(p.Percent(), percents[i]);
  }
  // The last step closes the range without a separate call, which lets the same object Begin again
  // below.
  EXPECT_FALSE(p.IsOpen());

  p.Begin(2);
  p.BeginNested(2);
  EXPECT_EQ(p.Step(1), 536870911);
  EXPECT_EQ(p.Step(1), 1073741823);  // the nested range closes, the outer one steps
  EXPECT_EQ(p.Step(1), 2147483647);

  p.Begin(2);
  p.Step(3);  // overshoots: the range stays open beyond its end
  EXPECT_TRUE(p.IsOpen());
}

TEST(Progress, TrayTipIsCut) {
  EXPECT_EQ(TrayTip("49% - Testing"), "Tarlin [49% - Testing]");
  // The limit is 63 characters and "Tarlin [" takes 8, so 55 of the 60 letters below fit and the
  // closing bracket is lost.
  EXPECT_EQ(TrayTip(std::string(100, 'x')).size(), 63u);
  // Cyrillic takes two bytes a letter: the cut counts letters and never splits one.
  std::string russian;
  for (int i = 0; i < 60; ++i) russian += "\xD0\xB6";  // "ж"
  const std::string tip = TrayTip(russian);
  EXPECT_EQ(tip, "Tarlin [" + russian.substr(0, 2 * 55));
  EXPECT_EQ(TrayTip("49% - \xD0\xB6"), "Tarlin [49% - \xD0\xB6]");
}

TEST(SystemObject, SeedsItsTwoBuiltInLines) {
  CTarlinSystemObject object;
  ASSERT_EQ(object.StatusName.Count(), 2);
  EXPECT_EQ(object.StatusName[1], "Ready");
  ASSERT_EQ(object.ApplicationMessages.Count(), 11);
  EXPECT_EQ(object.ApplicationMessages[10], "Can't load \"%s\"");
  EXPECT_EQ(object.ApplicationMessages[3], "");
  // An index past the end gives empty text, as an unfilled slot does.
  EXPECT_EQ(object.AppMessage(40), "");
  EXPECT_EQ(object.TranslatorTimeout, 60000u);
  CStringList five;
  for (int i = 0; i < 5; ++i) five.Add("x");
  object.SetApplicationMessages(&five);  // the language file's table replaces the seeded one
  EXPECT_EQ(object.ApplicationMessages.Count(), 5);
}

}  // namespace
