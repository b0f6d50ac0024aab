/*
 * Runs grammargen::FillCodes over small grammar heads, with Code as the lookup from a form's name
 * to its code. Good heads must come back filled and without output; bad ones must return false and
 * print something to stderr.
 */
#include <gtest/gtest.h>

#include <string>

#include "asm/engine/grammar_gen.h"

namespace {

// A forms table of two entries, as a back end's grammar writer looks them up.
std::string Code(const std::string& key) {
  if (key == "NOP") return "#0xFF";
  if (key == "MOV r%2, A") return "#0x12";
  // The empty text means an unknown form, which FillCodes has to report as a failure.
  return "";
}

struct FillCase {
  const char* name;
  const char* head;
  bool ok;
  const char* filled;  // the head afterwards (when ok)
};

TEST(GrammarGen, FillCodesPutsEachNamedFormsCode) {
  const FillCase cases[] = {
      {"two forms", "i : \"nop\" #<NOP> @F | \"mov\" reg #<MOV r%2, A> @G ;", true,
       "i : \"nop\" #0xFF @F | \"mov\" reg #0x12 @G ;"},
      {"comments stay as written", "// \"#<any text>\" names a form\ni : #<NOP> ; // #<NOP>\n", true,
       "// \"#<any text>\" names a form\ni : #0xFF ; // #<NOP>\n"},
      {"no forms", "i : #0x01 | a < b ;", true, "i : #0x01 | a < b ;"},
      {"a text that names no form", "i : #<NOP> | #<JMP> ;", false, ""},
      {"an unclosed name", "i : #<NOP", false, ""},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.head;
    testing::internal::CaptureStderr();
    const bool ok = grammargen::FillCodes(text, Code);
    // The capture ends before the checks, so their own output is not swallowed.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    // After a failure the text is not compared, so its state is left open.
    if (c.ok) {
      EXPECT_EQ(text, c.filled);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said, "");
    }
  }
}

}  // namespace
