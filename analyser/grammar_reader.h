// The grammar model: what the reader makes of grammar text (token classes, keywords,
// rules, constants) and what the compiler turns into tables.
#pragma once

#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace omnilex::grammar {

struct CompileError {
  std::string text;
};

// ---- Grammar model -------------------------------------------------------------------

using CharSet = std::bitset<256>;

struct Pattern {
  enum Kind { kSet, kSeq, kAlt, kStar, kPlus, kOpt } kind = kSet;
  CharSet set;
  std::vector<std::unique_ptr<Pattern>> kids;
};

enum class ClassKind { kToken, kEol, kSkip };

struct TokenClass {
  std::string name;
  int type = 0;
  ClassKind kind = ClassKind::kToken;
  std::unique_ptr<Pattern> pattern;
  std::string where;
};

struct Keyword {
  std::string name;  // empty for keywords written only in rules
  int type = 0;
  std::vector<std::string> spellings;
  std::string where;
};

struct Node {
  enum Kind {
    // clang-format off
    kSeq, kAlt, kOpt, kStar, kPlus, kRef, kKeyword, kAction, kNumber, kName, kPred,
    kNodeNew, kNil, kSet, kAdd
    // clang-format on
  } kind = kSeq;
  std::vector<std::unique_ptr<Node>> kids;
  std::string text;  // kRef: name; kKeyword: spelling
  int value = 0;
  // Resolved references.
  int tokenId = -1;
  int rule = -1;
  std::string where;
};

struct Rule {
  std::string name;
  int detail = -1;
  std::unique_ptr<Node> body;
  std::string where;
};

struct Source {
  std::string text;
  std::string name;
  std::string dir;
  size_t pos = 0;
  int line = 1;
};

// ---- Reading grammar text ------------------------------------------------------------

class Reader {
 public:
  std::vector<TokenClass> classes;
  std::vector<Keyword> keywords;
  std::vector<Rule> rules;
  std::map<std::string, int> consts;
  std::vector<std::pair<std::string, int>> constOrder;  // consts in definition order
  std::string start;
  bool caseSensitive = false;
  std::string definesName, definesKeyword, definesWhere;
  int includeDepth = 0;
  std::vector<std::string> includeDirs;

  void ReadSource(Source src);

 private:
  Source* cur_ = nullptr;

  std::string Where() const;
  [[noreturn]] void Fail(const std::string& what);

  bool AtEnd() const;
  char Peek(size_t ahead = 0) const;
  char Get();
  void SkipSpace();
  bool IsIdentStart(char c) const;
  bool IsIdentChar(char c) const;
  std::string Ident();
  bool TryWord(const char* w);
  void Expect(char c);
  bool TryChar(char c);
  long long Number();
  // A number or the name of a constant, as a 32-bit value.
  int Value();
  int Escape();
  std::string Quoted();

  void Declaration();
  int TypeNumber();
  void ClassDecl(ClassKind kind, const std::string& where);

  // Patterns.
  std::unique_ptr<Pattern> PatAlt();
  std::unique_ptr<Pattern> PatSeq();
  std::unique_ptr<Pattern> PatPostfix();
  std::unique_ptr<Pattern> PatAtom();

  // Rules.
  std::unique_ptr<Node> Alternatives();
  std::unique_ptr<Node> Sequence();
  std::unique_ptr<Node> Postfix();
  std::unique_ptr<Node> Element();
};

}  // namespace omnilex::grammar
