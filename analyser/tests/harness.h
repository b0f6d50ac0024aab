// Test harness: loads parser.so, compiles grammars and records every callback.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analyser/grammar_compiler.h"
#include "analyser/omnilex.h"
#include "tools/dev/scratch.h"

namespace omnilex_test {

// Gives the analyser tests their shared tools: the entry point of parser.so, loaded once per
// process, temporary files, compiled grammars, a recorder of callbacks and a session that ties
// them together. A session creates the recorder and the analyser, loads a grammar and, in Run,
// writes a source to disk and parses it. While parsing, the analyser calls the recorder, which
// appends to its log and may in turn read, push back or open input through its analyzer pointer.
// The stopped flag links the two: once Stop has been called, the session must not release the
// analyser.
inline CreateOmnilexInstanceProc ParserEntry() {
  static void* lib = dlopen(TARLIN_DIST_DIR "/parser.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  return reinterpret_cast<CreateOmnilexInstanceProc>(dlsym(lib, kCreateOmnilexInstanceName));
}

// The folder is made on the first call and shared by the whole process, with /tmp as the fallback.
// The result ends in a slash, so callers append a bare file name.
inline std::string TempDir() {
  static std::string dir = [] {
    const std::string d = devscratch::MakeFolder("analyser_test");
    return (d.empty() ? std::string("/tmp") : d) + "/";
  }();
  return dir;
}

// Binary mode keeps carriage returns and zero bytes as given. The stream is closed at the end of
// its statement, so the file is complete when the path is returned; an older file of that name is
// replaced.
inline std::string WriteFile(const std::string& name, const std::string& text) {
  std::string path = TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string ToyGrammarPath() { return TARLIN_SOURCE_DIR "/analyser/tests/toy.grm"; }

// Compiles grammar text into a blob file; fails the test on a compile error.
inline std::string CompileToFile(const std::string& text, const std::string& name,
                                 const std::string& baseDir = TARLIN_SOURCE_DIR "/analyser/tests/") {
  auto r = omnilex::CompileGrammarText(text, name, baseDir);
  // A failed expectation does not end the function: the blob is still written and a path returned.
  EXPECT_TRUE(r.ok) << r.messages;
  std::string path = TempDir() + name + ".arr";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(r.blob.data()), static_cast<std::streamsize>(r.blob.size()));
  return path;
}

// Compiles the toy grammar on first use only; later sessions load the same file.
inline std::string ToyBlob() {
  static std::string path = [] {
    auto r = omnilex::CompileGrammarFile(ToyGrammarPath());
    EXPECT_TRUE(r.ok) << r.messages;
    std::string p = TempDir() + "toy.arr";
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.blob.data()), static_cast<std::streamsize>(r.blob.size()));
    return p;
  }();
  return path;
}

// Uses the token's length, not a terminator, so zero bytes inside a token are kept.
inline std::string Text(const COmnilexToken* t) {
  return t ? std::string(t->text, static_cast<size_t>(t->length)) : "<null>";
}

inline std::string Base(const char* file) {
  std::string f = file ? file : "";
  // Without a slash the search gives npos, and adding one wraps to 0, so the whole name is
  // returned.
  return f.substr(f.find_last_of('/') + 1);
}

// Records the callbacks as text lines. With `engine` set it preprocesses lines the way the
// assembler engine does: $IFDEF/$IFNDEF/$ELSE/$ENDIF, $INCLUDE, NAME equ ... defines; every
// other line is read to its end with NextToken and pushed back.
class Recorder : public COmnilexExternalImplementation {
 public:
  std::vector<std::string> log;
  // Must be set before parsing, as the callbacks use it. The recorder does not own the analyser.
  IOmnilexAnalyzer* analyzer = nullptr;
  bool engine = true;
  int stopAtAction = -1;
  // Set together with every call of Stop, so the session knows that its reference is gone.
  bool stopped = false;
  std::set<std::string> defined;
  // A stack with one entry per open conditional, true while lines are being dropped. The bottom
  // entry stays false, so back() is valid at any time.
  std::vector<bool> skipping{false};
  std::function<void(COmnilexToken*)> onPushBack;  // lets a test change a pushed token

  void OnAction(int a) override {
    log.push_back("action " + std::to_string(a));
    if (a == stopAtAction) {
      stopped = true;
      analyzer->Stop();
    }
  }
  void OnName(const char* t) override { log.push_back(std::string("name ") + t); }
  void OnNumber(int v) override { log.push_back("number " + std::to_string(v)); }
  void OnSuccess() override { log.push_back("success"); }
  void OnError(int kind, int line, int column, const char* file, const char* text, int detail) override {
    std::ostringstream s;
    s << "error " << kind << " " << line << ":" << column << " " << Base(file) << " '" << text << "' " << detail;
    log.push_back(s.str());
  }
  void OnSourceFile(COmnilexToken* t) override { log.push_back("file " + Base(t->file)); }

  // Gets the first token of a line. True leaves the line to the analyser; false means it has been
  // dealt with here, by dropping it, opening a file or pushing its tokens back. The numbers are
  // token types of the toy grammar: 4 is the line end, -1 the end of the source and 17 a name.
  bool PreprocessLine(COmnilexToken* t) override {
    if (!engine) return true;
    int type = t->type;
    if (type == 13 || type == 15) {  // $IFDEF / $IFNDEF
      COmnilexToken* n = analyzer->NextToken();
      bool cond = n->type == 17 && defined.count(Text(n));
      if (type == 15) cond = !cond;
      // A condition inside a dropped region stays dropped whatever its own result.
      skipping.push_back(skipping.back() || !cond);
      // When the name is missing, the token just read is already the line end, and skipping would
      // swallow the next line.
      if (n->type != 4) SkipLine();
      return false;
    }
    if (type == 7) {  // $ELSE
      if (skipping.size() > 1) {
        bool outer = skipping[skipping.size() - 2];
        // Flips the region only if the surrounding one is active: false, true becomes false,
        // false, but false, true, true stays as it is.
        skipping.back() = outer || !skipping.back();
      }
      SkipLine();
      return false;
    }
    if (type == 9) {  // $ENDIF
      if (skipping.size() > 1) skipping.pop_back();
      SkipLine();
      return false;
    }
    // Comes after the conditional directives, which have to be followed even in a dropped region
    // so that nesting is counted and $ENDIF is found.
    if (skipping.back()) {
      if (type != -1) SkipLine();
      return false;
    }
    if (type == -1) return true;
    if (type == 16) {  // $INCLUDE "file"
      COmnilexToken* s = analyzer->NextToken();
      std::string name = Text(s);
      // Removes the quotes around the file name.
      if (name.size() >= 2) name = name.substr(1, name.size() - 2);
      analyzer->GetSource()->Open((TempDir() + name).c_str());
      return false;
    }
    std::vector<COmnilexToken*> line{t};
    if (type == 17) {
      COmnilexToken* k = analyzer->NextToken();
      // Only the name is remembered, for $IFDEF; the value just goes into the log, its tokens
      // joined without spaces. Nothing is pushed back, so the parser never sees the line.
      if (k->type == 62) {  // NAME equ ...
        std::string body;
        for (COmnilexToken* b = analyzer->NextToken(); b->type != 4 && b->type != -1; b = analyzer->NextToken())
          body += Text(b);
        defined.insert(Text(t));
        log.push_back("define " + Text(t) + "=" + body + " @" + std::to_string(t->line));
        return false;
      }
      // The token read to look for equ belongs to the line and must be pushed back with the rest.
      line.push_back(k);
    }
    while (line.back()->type != 4 && line.back()->type != -1) line.push_back(analyzer->NextToken());
    if (line.back()->type == -1) line.back()->type = 4;  // as the engine does
    // Logged before pushing, because the hook below may change the token.
    log.push_back("line " + std::to_string(t->line) + ":" + std::to_string(t->column) + " " + Text(t));
    for (auto* x : line) {
      // Tokens go back in reading order, and the parser receives them in that order.
      analyzer->PushBack(x);
      if (onPushBack) onPushBack(x);
    }
    return false;
  }

 private:
  // Drops tokens up to and including the line end. The end of the source also stops it, or the
  // loop would not finish on a last line without one.
  void SkipLine() {
    for (COmnilexToken* x = analyzer->NextToken(); x->type != 4 && x->type != -1; x = analyzer->NextToken()) {}
  }
};

// One analyser with a recorder and a grammar.
struct Session {
  Recorder* rec = new Recorder();
  IOmnilexAnalyzer* an = nullptr;
  bool released = false;

  // An empty path leaves the analyser without a grammar, for tests that load one themselves.
  explicit Session(const std::string& blob = ToyBlob()) {
    auto entry = ParserEntry();
    EXPECT_NE(entry, nullptr) << dlerror();
    if (!entry) return;
    IOmnilexInstance* inst = nullptr;
    EXPECT_TRUE(entry(&inst));
    EXPECT_TRUE(inst->GetAnalyzerInterface(rec, &an));
    inst->Release();
    rec->analyzer = an;
    if (!blob.empty()) {
      EXPECT_TRUE(an->LoadGrammarFile(blob.c_str()));
    }
  }
  ~Session() {
    // After Stop the session's reference is already given up, and releasing again would be once
    // too often.
    if (an && !rec->stopped) an->Release();
    rec->Release();
  }
  // Opens the source (written to a temporary file) and parses it.
  bool Run(const std::string& source, const char* defines = nullptr, const std::string& name = "main.asm") {
    std::string path = WriteFile(name, source);
    // A source that cannot be opened counts as a failed run and is not parsed.
    if (!an->GetSource()->Open(path.c_str())) return false;
    return defines ? an->ParseWithDefines(nullptr, nullptr, defines) : an->Parse();
  }
};

}  // namespace omnilex_test
