// The analyser driven by the toy grammar with an engine-like recorder: exact callback
// sequences, includes, defines, errors and their recovery, stopping.
#include <gtest/gtest.h>

#include <cstring>

#include "analyser/tests/harness.h"

using omnilex_test::Recorder;
using omnilex_test::Session;
using omnilex_test::Text;
using Log = std::vector<std::string>;

// Feeds short assembler sources to the analyser and compares the recorder's log, entry by entry,
// with the exact callbacks expected. Most tests go through Session, whose Run writes the source to
// a file, opens it and parses it. Tests that must act inside a callback derive their own Recorder
// and repeat the set-up by hand: instance, analyser, the recorder's analyzer pointer, grammar,
// source, parse. Ownership shapes how they end: Stop gives up one reference to the analyser, so a
// test that stops must not release that reference again, while the recorder is released in either
// case.
TEST(Analyser, CallbackSequenceOfAPlainSource) {
  Session s;
  EXPECT_TRUE(s.Run("start: nop\n  MOV A, 12h ; comment\n\n"));
  // Each "line" entry is logged while the line is preprocessed, so it precedes the callbacks the
  // parser makes for that line. The comment leaves no trace, and the blank third line still
  // produces action 2.
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "line 1:1 start", "name start", "action 0", "number 0", "action 97",
                             "action 2", "line 2:3 MOV", "name 12h", "action 236", "number 116", "action 100",
                             "action 2", "line 3:1 \n", "action 2", "success"}));
}

TEST(Analyser, CarriageReturnLineEndsAndBinaryBytes) {
  Session s;
  // The explicit length 23 is needed because the source holds a zero byte, at which a plain C
  // string would end.
  EXPECT_FALSE(s.Run(std::string("nop\r\norg 1\r\n\0\xff nop\r\nnop", 23)));
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "line 1:1 nop", "number 0", "action 97", "action 2", "line 2:1 org",
                             "name 1", "action 29", "action 2", "line 3:1 " + std::string(1, '\0'),
                             "error 2 3:1 main.asm '' 0", "line 4:1 nop", "number 0", "action 97", "action 2"}));
}

// Covers both extremes: sources without any statement, where only the first and last log entries
// are compared, and single tokens of about a million characters.
TEST(Analyser, EmptySourcesAndLongTokens) {
  for (const char* src : {"", "; only a comment", "\n\n"}) {
    Session s;
    EXPECT_TRUE(s.Run(src)) << src;
    EXPECT_EQ(s.rec->log.front(), "file main.asm");
    EXPECT_EQ(s.rec->log.back(), "success");
  }
  Session s;
  std::string big(1 << 20, 'x');
  EXPECT_TRUE(s.Run("db \"" + big + "\"\n" + big + ":\n"));
  // Entry 0 is the file and entry 1 the "line" entry, so entry 2 is the string, which must arrive
  // whole and with its quotes.
  EXPECT_EQ(s.rec->log[2], "name \"" + big + "\"");
  EXPECT_EQ(s.rec->log.back(), "success");
}

// The recorder opens the include without reading the line end behind the file name. That line end
// therefore comes up only after inc.asm is finished: it gives the "action 2" after the second
// "file main.asm", and has no "line" entry because its line had already been preprocessed.
TEST(Analyser, IncludeSwitchesFilesAndComesBack) {
  Session s;
  omnilex_test::WriteFile("inc.asm", "db 1, \"x\"\n");
  EXPECT_TRUE(s.Run("nop\n$INCLUDE \"inc.asm\"\nnop\n"));
  EXPECT_EQ(s.rec->log,
            (Log{"file main.asm", "line 1:1 nop", "number 0", "action 97", "action 2", "file inc.asm", "line 1:1 db",
                 "name 1", "action 236", "name \"x\"", "action 36", "action 66", "action 2",
                 // the rest of the $INCLUDE line: its end of line
                 "file main.asm", "action 2", "line 3:1 nop", "number 0", "action 97", "action 2", "success"}));
}

// The recorder turns the end of tail.asm into a line end, so "org 5" is closed by its own action
// 2. The next action 2 belongs to the $include line in main.asm.
TEST(Analyser, LastLineWithoutLineEndInSourceAndInclude) {
  Session s;
  omnilex_test::WriteFile("tail.asm", "org 5");
  EXPECT_TRUE(s.Run("$include \"tail.asm\"\nnop"));
  EXPECT_EQ(s.rec->log,
            (Log{"file main.asm", "file tail.asm", "line 1:1 org", "name 5", "action 29", "action 2", "file main.asm",
                 "action 2", "line 2:1 nop", "number 0", "action 97", "action 2", "success"}));
}

TEST(Analyser, DefinesReachLinePreprocessingBeforeTheSource) {
  Session s;
  EXPECT_TRUE(
      s.Run("$IFDEF X\nnop\n$ELSE\norg 1\n$ENDIF\n$ifdef Z\norg 2\n$endif\n$IFNDEF Z\norg 3\n$ENDIF\n", "X\n1\nY\n\n"));
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "define X=1 @0", "define Y= @0", "line 2:1 nop", "number 0", "action 97",
                             "action 2", "line 10:1 org", "name 3", "action 29", "action 2", "success"}));
}

TEST(Analyser, FalseRegionReachingTheEndOfTheFile) {
  Session s;
  // Line preprocessing consumes the end of the source inside the false region; the parser
  // still gets it and the parse ends normally.
  EXPECT_TRUE(s.Run("nop\n$ifdef Q\nnop\n"));
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "line 1:1 nop", "number 0", "action 97", "action 2", "success"}));
}

// An error entry reads: kind, line:column, file, offending text, detail. For "db 1," the offending
// token is the line end at column 6, directly after the comma at column 5.
TEST(Analyser, SyntaxErrorsCarryTheDetailOfTheRule) {
  struct Case {
    const char* line;
    std::string error;
  } cases[] = {
      {"x nop\n", "error 1 1:3 main.asm 'nop' 1"},   // label without ':'
      {"mov b\n", "error 1 1:5 main.asm 'b' 3"},     // instruction
      {"org x\n", "error 1 1:5 main.asm 'x' 2"},     // directive
      {"db 1,\n", "error 1 1:6 main.asm '\n' 2"},    // the line end itself
      {"mov a, ,\n", "error 1 1:8 main.asm ',' 3"},  // inside a rule without a detail: its caller's
      {"db 1, x\n", "error 1 1:7 main.asm 'x' 2"},
      {", nop\n", "error 1 1:1 main.asm ',' 0"},  // no rule with a detail
      {"nop nop\n", "error 1 1:5 main.asm 'nop' 0"},
  };
  for (auto& c : cases) {
    Session s;
    EXPECT_FALSE(s.Run(c.line)) << c.line;
    // Entries for the file, the line and parts already accepted can come before the error, so it
    // has to be searched for.
    std::string first;
    for (auto& l : s.rec->log)
      if (first.empty() && l.rfind("error", 0) == 0) first = l;
    EXPECT_EQ(first, c.error) << c.line;
    // Comparing the last entry as well shows that the rest of the bad line caused no callbacks.
    EXPECT_EQ(s.rec->log.back(), c.error) << "nothing after the error: the line is skipped, no success";
  }
}

TEST(Analyser, RecoversAtTheEndOfTheLine) {
  Session s;
  EXPECT_FALSE(s.Run("mov b, 1\nnop\n"));
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "line 1:1 mov", "error 1 1:5 main.asm 'b' 3", "line 2:1 nop", "number 0",
                             "action 97", "action 2"}));
}

TEST(Analyser, BadCharacterIsKindTwoButNotInSkippedLines) {
  Session s;
  EXPECT_FALSE(s.Run("$ifdef Q\nnop %\n$endif\nnop %\nnop\n"));
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "line 4:1 nop", "number 0", "action 97", "error 2 4:5 main.asm '%' 0",
                             "line 5:1 nop", "number 0", "action 97", "action 2"}));
}

TEST(Analyser, MissingIncludeAndSourceAreKindFour) {
  {
    Session s;
    EXPECT_FALSE(s.Run("$include \"nothere.asm\"\nnop\n"));
    // Column 10 is the opening quote of the file name, after the eight characters of $include and
    // a space. The text is the full path, because the recorder puts the temporary folder in front
    // of the name.
    EXPECT_EQ(s.rec->log[1], "error 4 1:10 main.asm '" + omnilex_test::TempDir() + "nothere.asm' 0");
    EXPECT_EQ(s.rec->log.back(), "action 2") << "the parse goes on";
  }
  {
    Session s;
    std::string path = omnilex_test::TempDir() + "missing.asm";
    // A main source that cannot be opened gives exactly one error over Open and Parse together,
    // with position 0:0, no file name and no "file" entry.
    EXPECT_FALSE(s.an->GetSource()->Open(path.c_str()));
    EXPECT_FALSE(s.an->Parse());
    EXPECT_EQ(s.rec->log, (Log{"error 4 0:0  '" + path + "' 0"}));
  }
}

TEST(Analyser, RecursiveIncludeIsRefused) {
  Session s;
  // Twice per file: without the check this would open 2^64 files.
  omnilex_test::WriteFile("self.asm", "$include \"self.asm\"\n$include \"other.asm\"\n");
  omnilex_test::WriteFile("other.asm", "$include \"self.asm\"\nnop\n");
  EXPECT_FALSE(s.Run("$include \"self.asm\"\n"));
  Log errors;
  // The quoted path is cut off since it contains the temporary folder; kind, position and
  // including file are enough to tell the errors apart.
  for (auto& l : s.rec->log)
    if (l.rfind("error", 0) == 0) errors.push_back(l.substr(0, l.find('\'')));
  // self.asm may not include itself, but its second line may open other.asm, whose attempt to go
  // back to self.asm is refused in turn. The parse continues after each refusal and ends with
  // these two errors.
  EXPECT_EQ(errors, (Log{"error 4 1:10 self.asm ", "error 4 1:10 other.asm "}));
}

TEST(Analyser, StopEndsTheParseWithoutFurtherCallbacks) {
  Session s;
  s.rec->stopAtAction = 999;
  s.an->AddRef();  // keep it to check that Parse returned cleanly; Stop drops one reference
  // The statement "stop" raises action 999, at which the recorder calls Stop. Parse returns false,
  // and neither the rest of that line nor the last nop is heard of.
  EXPECT_FALSE(s.Run("nop\nstop\nnop\n"));
  EXPECT_EQ(s.rec->log,
            (Log{"file main.asm", "line 1:1 nop", "number 0", "action 97", "action 2", "line 2:1 stop", "action 999"}));
  // Gives back the reference added above. The session does not release the analyser itself once
  // the recorder is marked as stopped.
  s.an->Release();
}

TEST(Analyser, BackEndStopsAtTheFirstActionAfterAnError) {
  struct GivesUp : Recorder {
    void OnAction(int a) override {
      Recorder::OnAction(a);
      for (auto& l : log)
        if (l.rfind("error", 0) == 0 && !stopped) {
          // Set before Stop and tested in the condition, so that Stop is called once only: a
          // second call would give up a reference the test does not hold.
          stopped = true;
          analyzer->Stop();
        }
    }
  };
  auto* g = new GivesUp();
  auto entry = omnilex_test::ParserEntry();
  IOmnilexInstance* inst = nullptr;
  ASSERT_TRUE(entry(&inst));
  IOmnilexAnalyzer* an = nullptr;
  ASSERT_TRUE(inst->GetAnalyzerInterface(g, &an));
  inst->Release();
  g->analyzer = an;
  ASSERT_TRUE(an->LoadGrammarFile(omnilex_test::ToyBlob().c_str()));
  std::string path = omnilex_test::WriteFile("g.asm", "mov b\nnop\nnop\n");
  ASSERT_TRUE(an->GetSource()->Open(path.c_str()));
  EXPECT_FALSE(an->Parse());
  EXPECT_EQ(g->log,
            (Log{"file g.asm", "line 1:1 mov", "error 1 1:5 g.asm 'b' 3", "line 2:1 nop", "number 0", "action 97"}));
  // Only the recorder is released, because Stop has already given up the analyser's reference.
  g->Release();
}

// Action 0 reports x at 1:1, so the ':' behind it is not matched yet. Actions 236 and 100 both
// report 12h at column 11 with the comma as the token before it, and action 2 reports the line end
// at column 14.
TEST(Analyser, PositionDuringActionsIsTheLastMatchedToken) {
  struct Where : Recorder {
    void OnAction(int a) override {
      log.push_back(std::to_string(a) + "@" + std::to_string(analyzer->GetLine()) + ":" +
                    std::to_string(analyzer->GetColumn()) + " " + omnilex_test::Base(analyzer->GetFileName()) + " '" +
                    analyzer->GetTokenText(0) + "' '" + analyzer->GetTokenText(1) + "'");
    }
  };
  auto* w = new Where();
  auto entry = omnilex_test::ParserEntry();
  IOmnilexInstance* inst = nullptr;
  ASSERT_TRUE(entry(&inst));
  IOmnilexAnalyzer* an = nullptr;
  ASSERT_TRUE(inst->GetAnalyzerInterface(w, &an));
  inst->Release();
  w->analyzer = an;
  // With the engine part off, lines reach the parser as scanned and no "line" entries mix with the
  // positions.
  w->engine = false;
  ASSERT_TRUE(an->LoadGrammarFile(omnilex_test::ToyBlob().c_str()));
  std::string path = omnilex_test::WriteFile("w.asm", "x: mov a, 12h\n");
  ASSERT_TRUE(an->GetSource()->Open(path.c_str()));
  EXPECT_TRUE(an->Parse());
  EXPECT_EQ(w->log, (Log{"file w.asm", "name x", "0@1:1 w.asm 'x' ''", "name 12h", "236@1:11 w.asm '12h' ','",
                         "number 116", "100@1:11 w.asm '12h' ','", "2@1:14 w.asm '\n' '12h'", "success"}));
  an->Release();
  w->Release();
}

// Matched tokens stay readable through GetTokenText while the look-ahead reads as far as
// it may: the two share one ring of tokens.
TEST(Analyser, RecentTokensSurviveTheDeepestLookAhead) {
  struct Looker : Recorder {
    int nops = 0;
    std::string recent, ahead;
    void OnAction(int a) override {
      // By the tenth nop nineteen tokens have been matched, nine nops with their line ends and
      // this one, which is more than the sixteen that are kept.
      if (a != 97 || ++nops != 10) return;
      // The furthest token is fetched before the matched ones are read, so any that the look-ahead
      // had overwritten would show up below. Index 0 is the line end after this nop, which makes
      // the odd index 31 a nop.
      COmnilexToken* far = analyzer->LookAhead(31);
      ahead = far ? std::string(far->text, static_cast<size_t>(far->length)) : "none";
      EXPECT_EQ(analyzer->LookAhead(32), nullptr);
      for (int k = 0; k < 17; ++k) recent += std::string(analyzer->GetTokenText(k)) + "|";
    }
  };
  auto* l = new Looker();
  auto entry = omnilex_test::ParserEntry();
  IOmnilexInstance* inst = nullptr;
  ASSERT_TRUE(entry(&inst));
  IOmnilexAnalyzer* an = nullptr;
  ASSERT_TRUE(inst->GetAnalyzerInterface(l, &an));
  inst->Release();
  l->analyzer = an;
  ASSERT_TRUE(an->LoadGrammarFile(omnilex_test::ToyBlob().c_str()));
  std::string source;
  // Eighty tokens leave enough behind the tenth nop for the deepest look-ahead to succeed.
  for (int i = 0; i < 40; ++i) source += "nop\n";
  std::string path = omnilex_test::WriteFile("r.asm", source);
  ASSERT_TRUE(an->GetSource()->Open(path.c_str()));
  EXPECT_TRUE(an->Parse());
  std::string expected;
  for (int k = 0; k < 16; ++k) expected += k % 2 ? "\n|" : "nop|";
  EXPECT_EQ(l->recent, expected + "|");  // sixteen are kept, the seventeenth reads ""
  EXPECT_EQ(l->ahead, "nop");
  an->Release();
  l->Release();
}

TEST(Analyser, StopInsideAnErrorReportEndsTheParse) {
  struct Quitter : Recorder {
    void OnError(int kind, int line, int column, const char* file, const char* text, int detail) override {
      Recorder::OnError(kind, line, column, file, text, detail);
      stopped = true;
      analyzer->Stop();
    }
  };
  auto* q = new Quitter();
  auto entry = omnilex_test::ParserEntry();
  IOmnilexInstance* inst = nullptr;
  ASSERT_TRUE(entry(&inst));
  IOmnilexAnalyzer* an = nullptr;
  ASSERT_TRUE(inst->GetAnalyzerInterface(q, &an));
  inst->Release();
  q->analyzer = an;
  ASSERT_TRUE(an->LoadGrammarFile(omnilex_test::ToyBlob().c_str()));
  std::string path = omnilex_test::WriteFile("q.asm", "mov b\nnop\nnop\n");
  ASSERT_TRUE(an->GetSource()->Open(path.c_str()));
  an->Parse();  // frees the analyser: Stop gave up the only reference
  EXPECT_EQ(q->log.size(), 3u);
  q->Release();
}

TEST(Analyser, PushedBackTokensAreCopies) {
  Session s;
  // The engine changes a token after handing it back (a define's body re-sent with the
  // position of each use); the parser must see what was pushed.
  s.rec->onPushBack = [](COmnilexToken* t) {
    // If the parser shared the token, it would meet the type 12345 instead of the real one and the
    // log below could not come about.
    t->line = 99;
    t->type = 12345;
  };
  EXPECT_TRUE(s.Run("mov a, 7\n"));
  EXPECT_EQ(s.rec->log, (Log{"file main.asm", "line 1:1 mov", "name 7", "action 236", "number 116", "action 100",
                             "action 2", "success"}));
}

TEST(Analyser, CreatedTokensReachTheParserThroughPushBack) {
  // A line "twice" is replaced by two "nop" lines made from new tokens, as macro bodies are.
  struct Maker : Recorder {
    // The token number of nop is learnt from the first line of the source, which must therefore
    // come before "twice".
    int nopType = -100;
    bool PreprocessLine(COmnilexToken* t) override {
      if (Text(t) == "nop") nopType = t->type;
      if (t->type != 17 || Text(t) != "twice") return Recorder::PreprocessLine(t);
      // Takes the line end off the input once. It can be pushed back twice below because each push
      // makes a copy.
      COmnilexToken* end = analyzer->NextToken();
      for (int i = 0; i < 2; ++i) {
        COmnilexToken* n = analyzer->CreateToken(3);
        std::memcpy(n->text, "nop", 3);
        n->type = nopType;
        n->line = t->line;
        analyzer->InsertToken(n);
        analyzer->PushBack(n);
        analyzer->PushBack(end);
      }
      // The replacement is already pushed back, so the line counts as handled. The log shows no
      // "line" entry for either new nop: tokens pushed back are not preprocessed again.
      return false;
    }
  };
  auto* m = new Maker();
  auto entry = omnilex_test::ParserEntry();
  IOmnilexInstance* inst = nullptr;
  ASSERT_TRUE(entry(&inst));
  IOmnilexAnalyzer* an = nullptr;
  ASSERT_TRUE(inst->GetAnalyzerInterface(m, &an));
  inst->Release();
  m->analyzer = an;
  ASSERT_TRUE(an->LoadGrammarFile(omnilex_test::ToyBlob().c_str()));
  std::string path = omnilex_test::WriteFile("twice.asm", "nop\ntwice\n");
  ASSERT_TRUE(an->GetSource()->Open(path.c_str()));
  EXPECT_TRUE(an->Parse());
  EXPECT_EQ(m->log, (Log{"file twice.asm", "line 1:1 nop", "number 0", "action 97", "action 2", "number 0", "action 97",
                         "action 2", "number 0", "action 97", "action 2", "success"}));
  an->Release();
  m->Release();
}

TEST(Analyser, EmbeddedGrammarIsFoundThroughTheModule) {
  void* mod = dlopen(TARLIN_BINARY_DIR "/tests/analyser_toy_plugin.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(mod, nullptr) << dlerror();
  Session s("");
  // A plug-in finds its own handle from the address of one of its functions.
  void* own = OmnilexModuleOf(dlsym(mod, "AnalyserToyPlugin"));
  EXPECT_EQ(own, mod);
  EXPECT_TRUE(s.an->LoadGrammarResource(own, 101, "ARRFILE"));
  EXPECT_TRUE(s.Run("nop\n"));
  // Asking for a number the module lacks fails with kind 3, and the error text is made of the
  // resource type and number.
  EXPECT_FALSE(s.an->LoadGrammarResource(mod, 102, "ARRFILE"));
  EXPECT_EQ(s.rec->log.back(), "error 3 0:0  'ARRFILE 102' 0");
  dlclose(mod);
}

TEST(Analyser, CorruptGrammarIsKindThree) {
  std::ifstream in(omnilex_test::ToyBlob(), std::ios::binary);
  std::string blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> bad;
  bad.push_back(blob.substr(0, blob.size() - 1));  // cut short
  bad.push_back(blob);
  bad.back()[0] ^= 1;  // magic
  bad.push_back(blob);
  bad.back()[blob.size() - 8] = '\x7f';  // code word
  bad.push_back(blob);
  bad.back()[4] = '\xff';  // size field
  bad.push_back("");
  for (size_t i = 0; i < bad.size(); ++i) {
    std::string path = omnilex_test::WriteFile("bad" + std::to_string(i) + ".arr", bad[i]);
    Session s("");
    EXPECT_FALSE(s.an->LoadGrammarFile(path.c_str())) << i;
    // Each damaged file gives a single error of kind 3 without a position, naming the grammar
    // file.
    EXPECT_EQ(s.rec->log, (Log{"error 3 0:0  '" + path + "' 0"})) << i;
    EXPECT_FALSE(s.Run("nop\n")) << "no grammar, no parse";
  }
  // Every single flipped byte past the header is either refused or parses without harm.
  for (size_t i = 28; i < blob.size(); ++i) {
    std::string b = blob;
    // The mask has bits set, so the byte always changes; 0x00 becomes 0x5A, for example.
    b[i] ^= 0x5A;
    std::string path = omnilex_test::WriteFile("flip.arr", b);
    Session s("");
    // Nothing is asserted about the outcome, since a changed byte may still form a loadable
    // grammar. The source mixes valid statements with a faulty line, so that normal parsing and
    // recovery both run on the changed tables.
    if (s.an->LoadGrammarFile(path.c_str())) s.Run("lab: mov a, 1\ndb 1, \"s\"\nx y z\n");
  }
}
