#include <gtest/gtest.h>

#include "project/tester/packet.h"
#include "project/tester/testertexts.h"

namespace {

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

// The Russian text of every line formats the same values as the English one, so a translation
// cannot make a message read arguments it does not get; the built-in table is the English one.
TEST(TesterTexts, RussianLinesFormatTheValuesOfTheEnglishOnes) {
  const struct {
    const char* name;
    std::vector<std::string> (*column)(bool russian);
    const std::vector<std::string>& builtIn;
    int count;
  } tables[] = {{"TestMessages", &TestMessagesIn, DefaultTestMessages(), testmsg::Count},
                {"PacketReports", &PacketReportsIn, DefaultPacketReports(), pktmsg::Count}};
  for (const auto& t : tables) {
    const std::vector<std::string> english = t.column(false), russian = t.column(true);
    EXPECT_EQ(english, t.builtIn) << t.name;
    ASSERT_EQ(int(english.size()), t.count) << t.name;
    ASSERT_EQ(russian.size(), english.size()) << t.name;
    for (size_t i = 0; i < english.size(); ++i)
      EXPECT_EQ(Conversions(russian[i]), Conversions(english[i])) << t.name << " " << i;
  }
}
}  // namespace
