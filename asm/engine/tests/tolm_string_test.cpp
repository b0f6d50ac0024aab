/*
 * Checks CString, a shared copy-on-write text, and the exceptions that carry a message in a fixed
 * buffer. Several tests look past the text at the record behind it: Data shows whether two handles
 * share it or whether it moved, RefCount how many hold it, Capacity how much room it has. The
 * exact capacities asserted make the growth policy part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_string.h"

using Tolm::CString;

TEST(TolmString, RecordsAreMadeWithTheirSpareRoom) {
  CString a("abcd");
  EXPECT_EQ(a.Length(), 4u);
  EXPECT_EQ(a.Capacity(), 4u + 33u);
  // The cast picks the constructor from a C string; a null pointer then has to behave like empty
  // text.
  CString null(static_cast<const char*>(nullptr));
  EXPECT_EQ(null.Length(), 0u);
  EXPECT_STREQ(null.c_str(), "");
  CString counted("abcdef", 3);
  EXPECT_STREQ(counted.c_str(), "abc");
  EXPECT_EQ(counted.Capacity(), 3u + 33u);
  // The count is an upper limit: five bytes are offered, but the text ends at the embedded zero
  // after two.
  CString stopsAtZero("ab\0cd", 5);
  EXPECT_STREQ(stopsAtZero.c_str(), "ab");
  EXPECT_EQ(CString::WithCapacity(10).Length(), 0u);
  CString none;
  EXPECT_STREQ(none.c_str(), "");
  // A joined string is made with 6 for its 5 characters, without the 33 of spare room that the
  // constructors above give.
  EXPECT_EQ(Tolm::Concat(CString("ab"), "cde").Capacity(), 6u);
}

TEST(TolmString, CopyOnWriteLeavesOtherHandlesAlone) {
  CString a("abc");
  CString b = a;
  EXPECT_EQ(a.Data(), b.Data());
  EXPECT_EQ(a.RefCount(), 2u);
  // The first change to a shared text must give b a record of its own, which drops the count on
  // a's record back to 1.
  b.Append("def");
  EXPECT_STREQ(a.c_str(), "abc");
  EXPECT_STREQ(b.c_str(), "abcdef");
  EXPECT_EQ(a.RefCount(), 1u);
  CString c = a;
  c.Delete(1, 1);
  EXPECT_STREQ(a.c_str(), "abc");
  EXPECT_STREQ(c.c_str(), "bc");
  CString d = a;
  d.AppendChar('!');
  EXPECT_STREQ(a.c_str(), "abc");
  EXPECT_STREQ(d.c_str(), "abc!");
}

TEST(TolmString, OwnedTextGrowsInPlaceWithinItsRoom) {
  CString a("x");
  const auto* record = a.Data();
  // One character plus 32 makes 33, the longest text this record holds without growing.
  for (int i = 0; i < 32; ++i) a.AppendChar('y');
  EXPECT_EQ(a.Data(), record);  // 33 characters still fit in 1 + 33
  EXPECT_EQ(a.Capacity(), 34u);
  a.AppendChar('z');  // 34 + 1 > 34: grows to new length + 33
  EXPECT_EQ(a.Capacity(), 34u + 33u);
  EXPECT_EQ(a.Length(), 34u);
}

TEST(TolmString, SelfAssignmentAndSelfAppend) {
  CString a("hello");
  const auto* record = a.Data();
  a = a;
  EXPECT_EQ(a.Data(), record);
  a.Assign(a.c_str());
  EXPECT_EQ(a.Data(), record);
  EXPECT_STREQ(a.c_str(), "hello");
  a.Append(a);
  EXPECT_STREQ(a.c_str(), "hellohello");
  // The source lies inside the string being changed, so it has to stay readable while the text
  // grows. Five characters from offset 5 of "hellohello" are "hello", giving 15 in all.
  a.Append(a.c_str() + 5);
  EXPECT_STREQ(a.c_str(), "hellohellohello");
  // Here source and target overlap: the last five of 15 characters become the whole text.
  a.Assign(a.c_str() + 10);
  EXPECT_STREQ(a.c_str(), "hello");
}

// Since positions start at 1, the searches can use 0 for "not found". Lengths reaching past the
// end are cut to what is there: Mid(3, 100) of "abcd" gives "cd". A start beyond the end yields an
// empty text from Mid and changes nothing in Delete.
TEST(TolmString, PositionsAreOneBased) {
  CString s("abcd");
  EXPECT_STREQ(s.Mid(3, 100).c_str(), "cd");
  EXPECT_STREQ(s.Mid(1, 2).c_str(), "ab");
  EXPECT_STREQ(s.Mid(5, 1).c_str(), "");
  EXPECT_EQ(s.Find("cd"), 3);
  EXPECT_EQ(s.Find("x"), 0);
  EXPECT_EQ(CString("a/b/c.d").LastIndexOfAny("/:"), 4);
  EXPECT_EQ(s.LastIndexOfAny("xyz"), 0);
  EXPECT_EQ(*s.CharPtr(2), 'b');
  CString t("abcdef");
  t.Delete(2, 100);
  EXPECT_STREQ(t.c_str(), "a");
  t.Delete(5, 1);
  EXPECT_STREQ(t.c_str(), "a");
}

// Quotes come off only as a pair. A single quote character cannot serve as both opening and
// closing one, so it stays, as does text whose closing quote is absent.
TEST(TolmString, Unquote) {
  EXPECT_STREQ(CString("\"a b\"").Unquote('"', '"').c_str(), "a b");
  EXPECT_STREQ(CString("\"").Unquote('"', '"').c_str(), "\"");
  EXPECT_STREQ(CString("\"\"").Unquote('"', '"').c_str(), "");
  EXPECT_STREQ(CString("<x>").Unquote('<', '>').c_str(), "x");
  EXPECT_STREQ(CString("\"ab").Unquote('"', '"').c_str(), "\"ab");
}

TEST(TolmString, UpperAndNumbers) {
  EXPECT_STREQ(CString("abc_Z9").Upper().c_str(), "ABC_Z9");
  // Upper must also raise letters that take more than one byte in UTF-8, not just a to z.
  EXPECT_STREQ(CString("метка ёж").Upper().c_str(), "МЕТКА ЁЖ");
  EXPECT_STREQ(CString("façade").Upper().c_str(), "FAÇADE");
  EXPECT_STREQ(CString::FromUnsigned(4294967295u).c_str(), "4294967295");
}

TEST(TolmString, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int exact;
    int noCase;
  } cases[] = {
      {"abc", "abc", 0, 0}, {"abc", "ABC", 1, 0},     {"ab", "abc", -1, -1}, {"abd", "ABC", 1, 1}, {"R0", "r0", -1, 0},
      {"", "", 0, 0},       {"Метка", "МЕТКА", 1, 0}, {"ёж", "ЁЖ", 1, 0},    {"a", "б", -1, -1},   {"Z", "a", -1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tolm::Compare(CString(c.a), CString(c.b)), c.exact) << c.a << " / " << c.b;
    EXPECT_EQ(Tolm::CompareNoCase(CString(c.a), CString(c.b)), c.noCase) << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign, otherwise sorted lists would depend on which side
    // the key is passed.
    EXPECT_EQ(Tolm::CompareNoCase(CString(c.b), CString(c.a)), -c.noCase) << c.b << " / " << c.a;
  }
}

TEST(TolmException, TextIsCutTo1023BytesOnACharacterBoundary) {
  std::string ascii(2000, 'a');
  Tolm::CStrException e(ascii.c_str());
  EXPECT_EQ(std::strlen(e.Text()), 1023u);
  std::string cyrillic;
  for (int i = 0; i < 600; ++i) cyrillic += "ж";  // two bytes each
  Tolm::CException c(cyrillic.c_str());
  // 1023 bytes would end halfway through a character, so the cut steps back one byte to 1022,
  // which is 511 whole letters.
  EXPECT_EQ(std::strlen(c.Text()), 1022u);
  Tolm::CPosException p(CString("Syntax error"), 12, 5);
  EXPECT_STREQ(p.Text(), "Syntax error");
  EXPECT_EQ(p.Line(), 12);
  EXPECT_EQ(p.Column(), 5);
  // A handler for CStrException also receives errors that carry a position, and the text survives
  // the catch by base reference.
  try {
    throw Tolm::CPosException("x", 1, 2);
  } catch (const Tolm::CStrException& caught) {
    EXPECT_STREQ(caught.Text(), "x");
  }
}
