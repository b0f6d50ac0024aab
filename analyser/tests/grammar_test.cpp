// The grammar language: the scanner's choices between classes and keywords, and the
// compiler's refusals of grammars that the analyser could not run.
#include <gtest/gtest.h>

#include "analyser/grammar_tables.h"
#include "analyser/tests/harness.h"

using Log = std::vector<std::string>;

namespace {

// Compiles small grammars and checks either what the compiler returns (success, messages,
// constants, blob) or how the analyser behaves when it runs the compiled blob. In this scanner
// grammar each alternative reports its token's text with ^ and then an action number of its own,
// so the log tells which class the scanner chose. Scan compiles a grammar, parses a source with it
// and folds each such pair into one "text/number" entry. Tests of refusals and warnings stop after
// the compiler and compare its messages.
const char* kScanGrammar = R"(
token   NAME 1 = [A-Za-z_$.] [A-Za-z0-9_$.]* ;
token   HEX  2 = [0-9] [0-9A-Fa-f]* [hH] ;
token   DEC  3 = [0-9]+ ;
token   STR  4 = "'" ([^'\n] | "''")* "'" ;
skip    WS   5 = [ \t\n]+ | "/*" ([^*] | "*"+ [^*/])* "*"+ "/" ;
keyword MOV 10 = "mov" ".mov" ;
program : ( NAME ^ @1 | HEX ^ @2 | DEC ^ @3 | STR ^ @4 | MOV ^ @10 | "<<" ^ @11 | "<" ^ @12
          | "$" ^ @13 | "@r0" ^ @14 )* ;
)";

Log Scan(const std::string& grammar, const std::string& source) {
  std::string blob = omnilex_test::CompileToFile(grammar, "scan");
  omnilex_test::Session s(blob);
  // The recorder's line handling relies on the toy grammar's token numbers. Here number 4 is a
  // string, which it would take for a line end.
  s.rec->engine = false;
  s.Run(source, nullptr, "scan.src");
  Log out;
  // A name opens an entry and the following action is appended to it: "name 12h" and "action 2"
  // become "12h/2". This needs the grammar to give ^ before @ in each alternative, as there must
  // be an entry to append to. Errors stay whole, and the file and success entries are dropped.
  for (auto& l : s.rec->log)
    // clang-format off
    if (l.rfind("name ", 0) == 0) out.push_back(l.substr(5));
    else if (l.rfind("action ", 0) == 0) out.back().append("/").append(l, 7);
    else if (l.rfind("error", 0) == 0) out.push_back(l);
  // clang-format on
  return out;
}

}  // namespace

TEST(GrammarScanner, KeywordsClassesAndLongestMatch) {
  EXPECT_EQ(Scan(kScanGrammar, "MOV Mov movx .MOV mov.x 0FFh 12 12h 'a b' 'it''s' << < <<< $ $x @r0 @R0 /* x * / */ 7"),
            (Log{"MOV/10", "Mov/10", "movx/1", ".MOV/10", "mov.x/1", "0FFh/2", "12/3", "12h/2", "'a b'/4", "'it''s'/4",
                 "<</11", "</12", "<</11", "</12", "$/13", "$x/1", "@r0/14", "@R0/14", "7/3"}));
}

TEST(GrammarScanner, CaseSensitiveGrammarKeepsCase) {
  std::string g = std::string("case ;\n") + kScanGrammar;
  // With "case" set, MOV no longer equals the keyword "mov" and falls back to the NAME class.
  EXPECT_EQ(Scan(g, "mov MOV @r0"), (Log{"mov/10", "MOV/1", "@r0/14"}));
  // "@R0" does not match the literal "@r0", and no class begins with '@', so it is a bad
  // character. The R0 behind it is not reported as a name.
  Log bad = Scan(g, "@R0");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0], "error 2 1:1 scan.src '@' 0");
}

// Each text must fail with a message that contains the given part. The second grammar is
// left-recursive only by way of q, because its optional "y" can be absent and p then comes first.
// The third is refused because one token, "a", cannot tell its two ways apart. A repeated part
// that can match nothing would never advance.
TEST(GrammarCompiler, RefusesGrammarsItCannotRun) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"p : p \"x\" ;", "g:1: rule 'p' is left-recursive"},
      {"p : q ;\nq : [ \"y\" ] p \"x\" ;", "is left-recursive"},
      {"p : ( \"a\" \"b\" | \"a\" \"c\" )* ;", "two ways can begin with \"a\""},
      {"p : x ;", "g:1: 'x' is neither a token nor a rule"},
      {"p : ( [ \"a\" ] )* ;", "the repeated part in rule 'p' can match nothing"},
      {"p : ( \"a\" | ) [ \"b\" | ] ;", "two ways can begin with nothing"},
      {"token A 1 = \"a\" ;\ntoken B 1 = \"b\" ;\np : A ;", "g:2: token number 1 used twice"},
      {"token A 1 = \"a\"* ;\np : A ;", "token class A matches the empty text"},
      {"token A 1 = [ab ;", "g:1: character set not closed"},
      {"token A 1 = [z-a] ;", "g:1: bad range in a character set"},
      {"p : \"a\"", "';' expected"},
      {"p : @X ;", "unknown constant 'X'"},
      {"token A 70000 = \"a\" ;", "token number must lie in 0..65535"},
      {"token N 1 = [a-z]+ ;\nkeyword K 2 = \"k\" ;\ndefines N K ;\np : N ;", "defines need an eol class"},
      {"p : \"a\" ;\np : \"b\" ;", "g:2: 'p' declared twice"},
      {"p : {set 0} ;", "{set n} needs 1 <= n <= 64"},
      {"include \"nothere.grm\";", "cannot read"},
      {"", "the grammar has no rules"},
  };
  for (auto& c : cases) {
    // The text is compiled under the name "g", which is why the messages begin with "g:" and a
    // line number. Includes are looked up in the temporary folder, where nothere.grm does not
    // exist.
    auto r = omnilex::CompileGrammarText(c.text, "g", omnilex_test::TempDir());
    EXPECT_FALSE(r.ok) << c.text;
    // Searching for a part lets the compiler put a position before it or add further messages.
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.text << "\n  gave: " << r.messages;
  }
}

// An optional part is taken whenever the next token can begin it. In p an N may start the [ ] or
// the part after it; in s an "else" goes to the innermost "if". Both grammars compile, with a
// warning each.
TEST(GrammarCompiler, WarnsWhereAChoiceIsTakenGreedily) {
  auto r = omnilex::CompileGrammarText(
      "token N 1 = [a-z]+ ;\np : [ N \":\" ] N \"=\" ( N )* ;\ns : \"if\" N s [ \"else\" s ] | N ;", "g", "");
  EXPECT_TRUE(r.ok) << r.messages;
  // The comparison is exact, so the repetition ( N )* at the end of p must cause no warning: no N
  // can follow it.
  EXPECT_EQ(r.messages,
            "g:2: warning: in rule 'p', [ ] is taken on N although that can also follow it\n"
            "g:3: warning: in rule 's', [ ] is taken on \"else\" although that can also follow it\n");
  auto clean = omnilex::CompileGrammarFile(omnilex_test::ToyGrammarPath());
  EXPECT_EQ(clean.messages, "");
}

// Two ways that both begin with "a" are normally refused; here the predicate ?'x' in front of the
// first makes the grammar valid. The parser passes 'x' to Accept and takes the first way on true,
// the second on false.
TEST(GrammarCompiler, PredicatesDecideBetweenWaysWithTheSameStart) {
  std::string g = "skip W 1 = \" \"+ ;\np : ( ?'x' \"a\" \"b\" @1 | \"a\" \"c\" @2 )* ;";
  auto r = omnilex::CompileGrammarText(g, "g", "");
  ASSERT_TRUE(r.ok) << r.messages;
  struct Chooser : omnilex_test::Recorder {
    bool answer = false;
    bool Accept(int what) override {
      log.push_back("accept " + std::string(1, static_cast<char>(what)));
      return answer;
    }
  };
  std::string blob = omnilex_test::CompileToFile(g, "pred");
  for (bool answer : {true, false}) {
    omnilex_test::Session s("");
    auto* c = new Chooser();
    c->answer = answer;
    // Swap the recorder for the chooser.
    IOmnilexInstance* inst = nullptr;
    ASSERT_TRUE(omnilex_test::ParserEntry()(&inst));
    IOmnilexAnalyzer* an = nullptr;
    ASSERT_TRUE(inst->GetAnalyzerInterface(c, &an));
    inst->Release();
    c->analyzer = an;
    c->engine = false;
    ASSERT_TRUE(an->LoadGrammarFile(blob.c_str()));
    // The source fits the way that the answer selects, so the parse succeeds in both rounds.
    std::string path = omnilex_test::WriteFile("pred.src", answer ? "a b" : "a c");
    an->GetSource()->Open(path.c_str());
    EXPECT_TRUE(an->Parse());
    // Accept is asked once, before the action. When the repetition looks for another round at the
    // end of the source, the predicate is not consulted.
    EXPECT_EQ(c->log, (Log{"file pred.src", "accept x", answer ? "action 1" : "action 2", "success"}));
    an->Release();
    c->Release();
  }
}

TEST(GrammarCompiler, IncludesAndConstantsShareDefinitions) {
  omnilex_test::WriteFile("shared.grm", "const ACT = 42;\ntoken N 1 = [a-z]+ ;\nskip W 2 = \" \"+ ;\n");
  // The include is found through the base folder handed to CompileToFile. @ACT takes its value 42
  // from the shared file, and #-0x10 reports the number -16.
  std::string g = "include \"shared.grm\";\np : ( N ^ @ACT #-0x10 )* ;";
  std::string blob = omnilex_test::CompileToFile(g, "inc", omnilex_test::TempDir());
  omnilex_test::Session s(blob);
  s.rec->engine = false;
  EXPECT_TRUE(s.Run("ab cd", nullptr, "inc.src"));
  EXPECT_EQ(s.rec->log, (Log{"file inc.src", "name ab", "action 42", "number -16", "name cd", "action 42", "number -16",
                             "success"}));
}

// The constants reach the generated header of action names in the order they are defined,
// those of included files at the place of the include.
TEST(GrammarCompiler, ConstantsAreListedInDefinitionOrder) {
  omnilex_test::WriteFile("shared_consts.grm", "const B = 0x10;\nconst A = -3;\n");
  auto r = omnilex::CompileGrammarText(
      "const Z = 7;\ninclude \"shared_consts.grm\";\nconst C = A;\ntoken N 1 = [a-z]+ ;\np : N @Z ;", "g",
      omnilex_test::TempDir());
  ASSERT_TRUE(r.ok) << r.messages;
  // Comparing vectors fixes the order: Z, then B and A as the included file lists them, unsorted,
  // then C. C copies the value of A, so a constant may refer to one defined earlier, even in an
  // included file.
  EXPECT_EQ(r.constants, (std::vector<std::pair<std::string, int>>{{"Z", 7}, {"B", 16}, {"A", -3}, {"C", -3}}));
}

TEST(GrammarTables, HeaderAsTheResourceFormatGivesIt) {
  auto r = omnilex::CompileGrammarFile(omnilex_test::ToyGrammarPath());
  ASSERT_TRUE(r.ok);
  const auto& b = r.blob;
  // An assertion rather than an expectation, because the checks below index into these bytes.
  ASSERT_GE(b.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0xAB, 0xC5, 0xFE, 0x07}));
  // The size is stored low byte first and counts the whole blob, header included: bytes 10 02 00
  // 00 would mean 0x210, or 528. The cast keeps a top byte of 128 or more from overflowing a
  // signed int when shifted.
  uint32_t size = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
  EXPECT_EQ(size, b.size());
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[9])), "arrfile");
  omnilex::GrammarTables t;
  std::string why;
  // The tables must also load through the same class that reads a grammar, so the compiler's
  // output and the reader agree.
  EXPECT_TRUE(t.Load(b.data(), b.size(), &why)) << why;
}

// Runs one source line at a time through a small back end grammar built on the shared ones and
// compares the calls in a short notation: "name 2" followed by "action 236" becomes "n:2 @236".
// The order matters as much as the content. In the db line, 'A' gives @282 and @237 like a value,
// whereas 'abc' gives @36 just as "hi" does.
TEST(CommonGrammar, SharedDirectivesAndExpressionsOnABackEnd) {
  // The second argument lists the folders in which the grammar's includes are searched.
  auto r = omnilex::CompileGrammarFile(TARLIN_SOURCE_DIR "/analyser/tests/mini8051.grm",
                                       {TARLIN_SOURCE_DIR "/analyser/grammars"});
  ASSERT_TRUE(r.ok) << r.messages;
  std::string blob = omnilex_test::TempDir() + "mini8051.arr";
  std::ofstream(blob, std::ios::binary)
      .write(reinterpret_cast<const char*>(r.blob.data()), static_cast<std::streamsize>(r.blob.size()));
  struct Case {
    const char* line;
    const char* calls;  // names, numbers and actions, as "n:text #n @n"
  } cases[] = {
      {"start: mov a, #low(tab + 2)", "n:start @0 @249 @239 n:tab @280 @270 n:2 @236 @240 @237 #116 @100 @2"},
      {"  MOV 30h, #-1", "n:30h @236 @237 @268 n:1 @236 @237 #117 @103 @2"},
      {"  setb p1.3", "#144 @234 @235 n:3 @236 @237 #210 @100 @2"},
      {"  mov a, @r0", "#230 #0 @98 @2"},
      {"here: sjmp $", "n:here @0 @281 @237 #128 @107 @2"},
      {"code1 segment CODE", "n:code1 @87 @11 @2"},
      {"  rseg code1", "n:code1 @5 @2"},
      {"  cseg at 100h", "@87 n:100h @236 @237 @48 @2"},
      {"  .org 1010b", "n:1010b @236 @237 @29 @2"},
      {"  extrn a1, b2", "n:a1 n:b2 @16 @2"},
      {"  public start", "n:start @23 @2"},
      {"size = 12q * 2 shl 1", "n:size n:12q @236 @272 n:2 @236 @252 n:1 @236 @237 @6 @2"},
      {"tab: db 'A', \"hi\", 3 dup (0), 2 dup (?), 'abc'",
       "n:tab @0 n:'A' @282 @237 n:\"hi\" @36 n:3 @236 @237 n:0 @35 n:2 @236 @237 n:? @35 n:'abc' @36 @66 @2"},
      {"  dw 1234h", "n:1234h @236 @237 @69 @2"},
      {"  $module \"x.c\"", "n:\"x.c\" @111 @2"},
      {"  $line 17", "n:17 @112 @2"},
      {"  end", "@26 @2"},
  };
  for (auto& c : cases) {
    omnilex_test::Session s(blob);
    // Keeps the recorder from handling lines itself, since the numbers it tests for belong to the
    // toy grammar.
    s.rec->engine = false;
    EXPECT_TRUE(s.Run(std::string(c.line) + "\n")) << c.line;
    std::string got;
    // The file and success entries yield no item and vanish. An error is kept in brackets, so a
    // line that fails to parse shows its reason in the comparison.
    for (auto& l : s.rec->log) {
      std::string item;
      // clang-format off
      if (l.rfind("name ", 0) == 0) item = std::string("n:").append(l, 5);
      else if (l.rfind("number ", 0) == 0) item = std::string("#").append(l, 7);
      else if (l.rfind("action ", 0) == 0) item = std::string("@").append(l, 7);
      else if (l.rfind("error", 0) == 0) item = std::string("[").append(l).append("]");
      // clang-format on
      if (!item.empty()) got += (got.empty() ? "" : " ") + item;
    }
    EXPECT_EQ(got, c.calls) << c.line;
  }
}
