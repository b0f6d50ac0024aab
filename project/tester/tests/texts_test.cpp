#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "project/tester/testertexts.h"

namespace {
// The quoted entries of the TestMessages line of a language script.
std::vector<std::string> ScriptTable(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.find("  TestMessages = (") == 0) break;
  std::vector<std::string> table;
  for (size_t i = line.find('('); i < line.size(); ++i) {
    if (line[i] != '\'') continue;
    std::string text;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
        text += '\'';
        ++i;
      } else if (line[i] == '\'') {
        break;
      } else {
        text += line[i];
      }
    }
    table.push_back(text);
  }
  return table;
}

std::string Conversions(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%') {
      size_t k = i + 1;
      while (k < text.size() && std::string("-+ #0123456789.").find(text[k]) != std::string::npos) ++k;
      if (k < text.size()) out += text[k];
      i = k;
    }
  return out;
}

// Every language gives every entry, with the same values to format as the built-in text, so
// a translation cannot make a message read arguments it does not get.
TEST(TesterTexts, LanguageTablesMatchTheBuiltInOne) {
  const auto& builtIn = DefaultTestMessages();
  ASSERT_EQ(int(builtIn.size()), int(testmsg::Count));
  for (const char* language : {"English", "Russian"}) {
    const auto table = ScriptTable(std::string(TARLIN_SOURCE_DIR) + "/shell/Languages/" + language + ".Lng.txt");
    ASSERT_EQ(table.size(), builtIn.size()) << language;
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].empty(), builtIn[i].empty()) << language << " " << i;
      EXPECT_EQ(Conversions(table[i]), Conversions(builtIn[i])) << language << " " << i;
    }
  }
  EXPECT_EQ(ScriptTable(std::string(TARLIN_SOURCE_DIR) + "/shell/Languages/English.Lng.txt"), builtIn);
}
}  // namespace
