/*
 * Checks how message texts are chosen by language and number, how analyser errors are worded, and
 * how errors and warnings reach a callback. The selected language and the callback are state
 * shared by the whole process. The tests therefore set what they need first, and those that change
 * the callback or select Russian put back null or English at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/engine/engine_messages.h"

namespace {

struct Sent {
  int kind, line, column;
  std::string text;
};
std::vector<Sent> g_sent;
// The text is copied into a std::string, so the record does not depend on how long the sender's
// pointer lives.
void Collect(int kind, int line, int column, const char* text) { g_sent.push_back({kind, line, column, text}); }

}  // namespace

// The whole name must match, without regard to case: a trailing space, a shortened name, an empty
// text and null all select English.
TEST(EngineMessages, LanguageChoice) {
  const struct {
    const char* language;
    bool russian;
  } cases[] = {{"Russian", true}, {"RUSSIAN", true}, {"russian", true}, {"Russian ", false},
               {"Russ", false},   {"", false},       {nullptr, false},  {"English", false}};
  for (const auto& c : cases) {
    Tolm::SelectMessageLanguage(c.language);
    EXPECT_EQ(Tolm::RussianMessagesSelected(), c.russian) << (c.language ? c.language : "(null)");
  }
  Tolm::SelectMessageLanguage("English");
}

TEST(EngineMessages, Tables) {
  using Tolm::Msg;
  // The cast reaches numbers outside the enumeration, such as -1 and last + 1, which must give an
  // empty text.
  const auto numbered = [](int n) { return static_cast<Msg>(n); };
  const int last = static_cast<int>(Msg::Last);
  Tolm::SelectMessageLanguage("English");
  EXPECT_STREQ(Tolm::GetMessageText(Msg::SyntaxError), "Syntax error");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(12)), "has already defined");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(27)), "segment bounds violation (overlapping)");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(29)), "undefined external symbol");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(0)), "");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(last + 1)), "");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(-1)), "");
  Tolm::SelectMessageLanguage("russian");
  EXPECT_STREQ(Tolm::GetMessageText(Msg::SyntaxError), "Ошибка синтаксиса");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(25)), "повторяется");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(29)), "внещний символ не определен");
  EXPECT_STREQ(Tolm::GetMessageText(numbered(last + 1)), "");
  // The second argument picks the language directly, so both tables are checked for gaps whatever
  // is selected.
  for (int code = 1; code <= last; ++code) {
    EXPECT_STRNE(Tolm::GetMessageText(numbered(code), false), "") << code;
    EXPECT_STRNE(Tolm::GetMessageText(numbered(code), true), "") << code;
  }
  Tolm::SelectMessageLanguage("English");
}

TEST(EngineMessages, AnalyserReports) {
  Tolm::SelectMessageLanguage("English");
  const struct {
    int kind, detail;
    const char* text;
    const char* expected;
  } cases[] = {
      {1, 2, "", "Invalid directive"},
      {1, 3, "", "Invalid instruction"},
      {1, 1, "", "Label declaration error"},
      {1, 7, "", "Syntax error"},
      {2, 0, "%rest", "Invalid symbol '%'(37)"},
      {2, 0, "#", "Invalid symbol '#'(35)"},
      {2, 0, "ж", "Invalid symbol 'ж'(1078)"},
      {3, 0, "cpu.arr", "Invalid .ARR file cpu.arr"},
      {4, 0, "a.inc", "Can't open include file a.inc"},
      {9, 0, "x", "Unknown Error"},
  };
  for (const auto& c : cases) {
    // The arguments 2, 3, 1 are the codes for directive, instruction and label, so detail 7
    // matches none and gives the general text. For kind 2 only the first character counts, shown
    // with its decimal code point: ж is 1078.
    EXPECT_STREQ(Tolm::ComposeAnalyserError(c.kind, c.detail, c.text, 2, 3, 1).c_str(), c.expected);
  }
  // The directive code is tested first when two codes are equal.
  EXPECT_STREQ(Tolm::ComposeAnalyserError(1, 5, "", 5, 5, 5).c_str(), "Invalid directive");
}

TEST(EngineMessages, SendersUseTheCallback) {
  g_sent.clear();
  Tolm::SetMessageProc(nullptr);
  // Sent while no callback is set, so it must vanish; the count of two below proves it.
  Tolm::SendError(1, 1, "lost");
  Tolm::SetMessageProc(Collect);
  Tolm::SendError(3, 4, "bad");
  Tolm::SendWarning(5, 6, "odd");
  Tolm::SetMessageProc(nullptr);
  // ASSERT ends the test here on a wrong count, before g_sent is indexed.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].kind, 1);
  EXPECT_EQ(g_sent[0].line, 3);
  EXPECT_EQ(g_sent[0].column, 4);
  EXPECT_EQ(g_sent[0].text, "bad");
  EXPECT_EQ(g_sent[1].kind, 0);
  EXPECT_EQ(g_sent[1].text, "odd");
}
