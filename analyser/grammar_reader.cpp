// The grammar reader: grammar text and its included files to the grammar model.
#include "analyser/grammar_reader.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "analyser/grammar_format.h"

namespace omnilex::grammar {

// Reads grammar text by recursive descent, one character at a time, straight into the public lists
// of the reader. Each pass of the loop takes one declaration, whose leading word picks its form.
// Token patterns and rule bodies have their own parsers, each layered from alternatives down to
// single items. An include comes back here with a new source, so cur_ is saved and put back, and
// the text that holds the include goes on after it. Constants are looked up as they are read, so
// they must be defined before use. An error throws CompileError and ends the reading.
void Reader::ReadSource(Source src) {
  Source* saved = cur_;
  cur_ = &src;
  while (true) {
    SkipSpace();
    if (AtEnd()) break;
    Declaration();
  }
  cur_ = saved;
}

std::string Reader::Where() const { return cur_->name + ":" + std::to_string(cur_->line); }

void Reader::Fail(const std::string& what) { throw CompileError{Where() + ": " + what}; }

bool Reader::AtEnd() const { return cur_->pos >= cur_->text.size(); }

// Past the end this gives '\0', so lookahead needs no check of its own, and the sequence parsers
// can treat '\0' as a terminator.
char Reader::Peek(size_t ahead) const {
  size_t p = cur_->pos + ahead;
  return p < cur_->text.size() ? cur_->text[p] : '\0';
}

// Position and line move only here, which keeps the line in messages right. At the end it gives
// '\0' and stays put.
char Reader::Get() {
  char c = Peek();
  if (!AtEnd()) {
    ++cur_->pos;
    if (c == '\n') ++cur_->line;
  }
  return c;
}

void Reader::SkipSpace() {
  while (!AtEnd()) {
    char c = Peek();
    if (c == '/' && Peek(1) == '/') {
      while (!AtEnd() && Peek() != '\n') Get();
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      Get();
    } else {
      break;
    }
  }
}

bool Reader::IsIdentStart(char c) const { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool Reader::IsIdentChar(char c) const { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Reader::Ident() {
  SkipSpace();
  if (!IsIdentStart(Peek())) Fail("name expected");
  std::string s;
  while (IsIdentChar(Peek())) s += Get();
  return s;
}

// Matches whole words only: with "token" wanted, "tokens" is refused and can still be read as a
// rule name. On failure only blanks and comments have been consumed.
bool Reader::TryWord(const char* w) {
  SkipSpace();
  size_t n = std::char_traits<char>::length(w);
  if (cur_->text.compare(cur_->pos, n, w) != 0) return false;
  if (IsIdentChar(Peek(n))) return false;
  for (size_t i = 0; i < n; ++i) Get();
  return true;
}

void Reader::Expect(char c) {
  SkipSpace();
  if (Peek() != c) Fail(std::string("'") + c + "' expected");
  Get();
}

bool Reader::TryChar(char c) {
  SkipSpace();
  if (Peek() != c) return false;
  Get();
  return true;
}

long long Reader::Number() {
  SkipSpace();
  bool neg = false;
  if (Peek() == '-') {
    neg = true;
    Get();
  }
  if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("number expected");
  long long v = 0;
  if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
    Get();
    Get();
    if (!std::isxdigit(static_cast<unsigned char>(Peek()))) Fail("hexadecimal digits expected");
    while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
      char c = Get();
      v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
      // Checked after each digit, so v stays far below the range of long long however many digits
      // follow.
      if (v > 0xFFFFFFFFll) Fail("number too large");
    }
  } else {
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      v = v * 10 + (Get() - '0');
      if (v > 0xFFFFFFFFll) Fail("number too large");
    }
  }
  // Without this, "12ab" would read as the number 12 followed by the name ab.
  if (IsIdentChar(Peek())) Fail("bad number");
  return neg ? -v : v;
}

int Reader::Value() {
  SkipSpace();
  if (IsIdentStart(Peek())) {
    std::string n = Ident();
    auto it = consts.find(n);
    if (it == consts.end()) Fail("unknown constant '" + n + "'");
    return it->second;
  }
  long long v = Number();
  if (v < -2147483648ll || v > 0xFFFFFFFFll) Fail("number out of range");
  // Values above the int range wrap to the same 32 bits: 0xFFFFFFFF becomes -1, 0x80000000 the
  // lowest int.
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// Called with the backslash already consumed; the result is a byte value in 0..255. \x takes
// exactly two digits, so \x414 is the byte 65 and then a plain 4.
int Reader::Escape() {
  char c = Get();
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return 0;
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case ']': return ']';
    case '[': return '[';
    case '-': return '-';
    case '^': return '^';
    case 'x': {
      int v = 0;
      for (int i = 0; i < 2; ++i) {
        char h = Get();
        if (!std::isxdigit(static_cast<unsigned char>(h))) Fail("two hexadecimal digits expected after \\x");
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
      }
      return v;
    }
    default: Fail(std::string("unknown escape \\") + c);
  }
}

std::string Reader::Quoted() {
  SkipSpace();
  char q = Peek();
  if (q != '"' && q != '\'') Fail("quoted text expected");
  Get();
  std::string s;
  while (true) {
    // A raw line end is refused, so a forgotten quote is reported on its own line and doesn't
    // swallow the declarations after it.
    if (AtEnd() || Peek() == '\n') Fail("quoted text not closed");
    char c = Get();
    if (c == q) break;
    if (c == '\\') c = static_cast<char>(Escape());
    s += c;
  }
  return s;
}

void Reader::Declaration() {
  // Taken before anything is read, so later messages about a declaration point at its first line,
  // even when it spans several.
  std::string where = Where();
  if (TryWord("token")) return ClassDecl(ClassKind::kToken, where);
  if (TryWord("eol")) return ClassDecl(ClassKind::kEol, where);
  if (TryWord("skip")) return ClassDecl(ClassKind::kSkip, where);
  if (TryWord("keyword")) {
    Keyword k;
    k.name = Ident();
    k.type = TypeNumber();
    k.where = where;
    Expect('=');
    // One keyword may list several spellings side by side, all sharing its type number; at least
    // one is required.
    do {
      k.spellings.push_back(Quoted());
      if (k.spellings.back().empty()) Fail("empty keyword");
      SkipSpace();
    } while (Peek() == '"' || Peek() == '\'');
    Expect(';');
    keywords.push_back(std::move(k));
    return;
  }
  if (TryWord("const")) {
    std::string n = Ident();
    Expect('=');
    int v = Value();
    Expect(';');
    // emplace leaves an existing entry alone and reports it in second, so a repeated name is an
    // error even if the value is the same.
    if (!consts.emplace(n, v).second) Fail("constant '" + n + "' defined twice");
    constOrder.emplace_back(n, v);
    return;
  }
  if (TryWord("include")) {
    std::string file = Quoted();
    Expect(';');
    // Counts nesting, not the number of includes, as it drops again after each one. A file that
    // includes itself stops with an error at the 17th level.
    if (++includeDepth > 16) Fail("includes nested too deep");
    std::string path = file.size() && file[0] == '/' ? file : cur_->dir + file;
    std::ifstream in(path, std::ios::binary);
    // Runs only while the file isn't open: the first directory that has it wins, and an absolute
    // path is never searched for.
    for (size_t i = 0; !in && file[0] != '/' && i < includeDirs.size(); ++i) {
      std::string dir = includeDirs[i];
      if (!dir.empty() && dir.back() != '/') dir += '/';
      path = dir + file;
      in.open(path, std::ios::binary);
    }
    if (!in) Fail("cannot read '" + file + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    Source s;
    s.text = ss.str();
    s.name = path;
    // Keeps the final slash, as dir is joined directly to file names: "a/b.g" gives "a/". Without
    // a slash, npos + 1 is 0 and dir is empty.
    s.dir = path.substr(0, path.find_last_of('/') + 1);
    ReadSource(std::move(s));
    --includeDepth;
    return;
  }
  if (TryWord("start")) {
    start = Ident();
    Expect(';');
    return;
  }
  if (TryWord("case")) {
    caseSensitive = true;
    Expect(';');
    return;
  }
  if (TryWord("defines")) {
    definesWhere = where;
    definesName = Ident();
    definesKeyword = Ident();
    Expect(';');
    return;
  }
  // A rule.
  Rule r;
  // Whatever starts with none of the words above is a rule, so those words can't serve as rule
  // names.
  r.where = where;
  r.name = Ident();
  if (TryWord("detail")) r.detail = Value();
  Expect(':');
  r.body = Alternatives();
  Expect(';');
  rules.push_back(std::move(r));
}

// Uses Number, not Value, so a named constant isn't accepted as a token number.
int Reader::TypeNumber() {
  long long v = Number();
  if (v < 0 || v > kMaxType) Fail("token number must lie in 0.." + std::to_string(kMaxType));
  return static_cast<int>(v);
}

void Reader::ClassDecl(ClassKind kind, const std::string& where) {
  TokenClass c;
  c.kind = kind;
  c.name = Ident();
  c.type = TypeNumber();
  c.where = where;
  Expect('=');
  c.pattern = PatAlt();
  Expect(';');
  classes.push_back(std::move(c));
}

// A lone alternative is returned unwrapped, so a kAlt pattern has at least two kids.
std::unique_ptr<Pattern> Reader::PatAlt() {
  auto first = PatSeq();
  SkipSpace();
  if (Peek() != '|') return first;
  auto alt = std::make_unique<Pattern>();
  alt->kind = Pattern::kAlt;
  alt->kids.push_back(std::move(first));
  while (TryChar('|')) alt->kids.push_back(PatSeq());
  return alt;
}

// Stops at a delimiter without consuming it; the caller takes it. An empty sequence is an error,
// so neither "()" nor a trailing '|' is a valid pattern.
std::unique_ptr<Pattern> Reader::PatSeq() {
  auto seq = std::make_unique<Pattern>();
  seq->kind = Pattern::kSeq;
  while (true) {
    SkipSpace();
    char c = Peek();
    if (c == '|' || c == ')' || c == ';' || c == '\0') break;
    seq->kids.push_back(PatPostfix());
  }
  if (seq->kids.empty()) Fail("empty pattern");
  if (seq->kids.size() == 1) return std::move(seq->kids[0]);
  return seq;
}

// Postfixes nest outwards: a+? is kOpt around kPlus. After quoted text they apply to all of it, so
// "ab"* repeats the pair.
std::unique_ptr<Pattern> Reader::PatPostfix() {
  auto p = PatAtom();
  while (true) {
    char c = Peek();  // no blank allowed before the postfix
    Pattern::Kind k;
    // clang-format off
    if (c == '*') k = Pattern::kStar;
    else if (c == '+') k = Pattern::kPlus;
    else if (c == '?') k = Pattern::kOpt;
    else break;
    // clang-format on
    Get();
    auto w = std::make_unique<Pattern>();
    w->kind = k;
    w->kids.push_back(std::move(p));
    p = std::move(w);
  }
  return p;
}

std::unique_ptr<Pattern> Reader::PatAtom() {
  SkipSpace();
  char c = Peek();
  if (c == '"' || c == '\'') {
    std::string s = Quoted();
    if (s.empty()) Fail("empty text in a pattern");
    auto seq = std::make_unique<Pattern>();
    seq->kind = Pattern::kSeq;
    // Unsigned, because a byte from 0x80 up would otherwise give a negative index into the set.
    // Matching is by byte: a two-byte UTF-8 character becomes two sets in sequence.
    for (unsigned char ch : s) {
      auto a = std::make_unique<Pattern>();
      a->set.set(ch);
      seq->kids.push_back(std::move(a));
    }
    return seq;
  }
  if (c == '(') {
    Get();
    auto p = PatAlt();
    Expect(')');
    return p;
  }
  if (c == '.') {
    Get();
    auto a = std::make_unique<Pattern>();
    a->set.set();
    a->set.reset('\n');
    return a;
  }
  if (c == '[') {
    Get();
    auto a = std::make_unique<Pattern>();
    bool negate = false;
    if (Peek() == '^') {
      negate = true;
      Get();
    }
    bool any = false;
    while (true) {
      if (AtEnd() || Peek() == '\n') Fail("character set not closed");
      if (Peek() == ']' && any) break;
      if (Peek() == ']') Fail("empty character set");
      // The condition's Get has already moved on, so pos - 1 is the character just read.
      int lo = Get() == '\\' ? Escape() : static_cast<unsigned char>(cur_->text[cur_->pos - 1]);
      int hi = lo;
      // A '-' right before the closing bracket stands for itself: [a-] holds two characters, [0-9]
      // the range 48..57.
      if (Peek() == '-' && Peek(1) != ']') {
        Get();
        hi = Get() == '\\' ? Escape() : static_cast<unsigned char>(cur_->text[cur_->pos - 1]);
        if (hi < lo) Fail("bad range in a character set");
      }
      for (int b = lo; b <= hi; ++b) a->set.set(b);
      any = true;
    }
    Get();
    // The flip covers all 256 bytes, so [^a] matches a line end too, unlike the dot.
    if (negate) a->set.flip();
    return a;
  }
  Fail("pattern expected");
}

std::unique_ptr<Node> Reader::Alternatives() {
  auto alt = std::make_unique<Node>();
  alt->kind = Node::kAlt;
  alt->where = Where();
  alt->kids.push_back(Sequence());
  while (TryChar('|')) alt->kids.push_back(Sequence());
  if (alt->kids.size() == 1) return std::move(alt->kids[0]);
  return alt;
}

// An empty sequence is allowed here, unlike in patterns, so an alternative may match nothing. The
// kSeq node is kept even around a single element.
std::unique_ptr<Node> Reader::Sequence() {
  auto seq = std::make_unique<Node>();
  seq->kind = Node::kSeq;
  seq->where = Where();
  while (true) {
    SkipSpace();
    char c = Peek();
    if (c == '|' || c == ')' || c == ']' || c == ';' || c == '\0') break;
    seq->kids.push_back(Postfix());
  }
  return seq;
}

// No blank may stand before '*' or '+'. '?' isn't a postfix in rules, where it begins a predicate;
// optional parts go in brackets.
std::unique_ptr<Node> Reader::Postfix() {
  auto e = Element();
  while (Peek() == '*' || Peek() == '+') {
    auto w = std::make_unique<Node>();
    w->kind = Get() == '*' ? Node::kStar : Node::kPlus;
    w->where = Where();
    w->kids.push_back(std::move(e));
    e = std::move(w);
  }
  return e;
}

std::unique_ptr<Node> Reader::Element() {
  SkipSpace();
  auto n = std::make_unique<Node>();
  n->where = Where();
  char c = Peek();
  if (c == '"' || c == '\'') {
    n->kind = Node::kKeyword;
    n->text = Quoted();
    if (n->text.empty()) Fail("empty keyword");
  } else if (c == '(') {
    Get();
    auto inner = Alternatives();
    Expect(')');
    // Parentheses only group: the inner node is returned and n is dropped.
    return inner;
  } else if (c == '[') {
    Get();
    n->kind = Node::kOpt;
    n->kids.push_back(Alternatives());
    Expect(']');
  } else if (c == '@') {
    Get();
    n->kind = Node::kAction;
    n->value = Value();
  } else if (c == '#') {
    Get();
    n->kind = Node::kNumber;
    n->value = Value();
  } else if (c == '^') {
    Get();
    n->kind = Node::kName;
  } else if (c == '?') {
    Get();
    n->kind = Node::kPred;
    SkipSpace();
    if (Peek() == '"' || Peek() == '\'') {
      std::string s = Quoted();
      // Counted in bytes after escapes, so "\n" passes and a multi-byte character doesn't.
      if (s.size() != 1) Fail("one character expected after ?");
      n->value = static_cast<unsigned char>(s[0]);
    } else {
      n->value = Value();
    }
  } else if (c == '{') {
    Get();
    std::string w = Ident();
    if (w == "node") {
      n->kind = Node::kNodeNew;
      n->value = Value();
    } else if (w == "nil") {
      n->kind = Node::kNil;
    } else if (w == "set") {
      n->kind = Node::kSet;
      n->value = Value();
      // The same bounds are checked again when a compiled grammar is loaded, which refuses a count
      // outside them.
      if (n->value < 1 || n->value > kMaxSetCount) Fail("{set n} needs 1 <= n <= 64");
    } else if (w == "add") {
      n->kind = Node::kAdd;
      n->value = Value();
    } else {
      Fail("unknown tree operation '" + w + "'");
    }
    Expect('}');
  } else if (IsIdentStart(c)) {
    // Only the name is stored, with tokenId and rule left at -1, so a rule may refer to one
    // defined further down.
    n->kind = Node::kRef;
    n->text = Ident();
  } else {
    Fail(std::string("unexpected '") + c + "' in a rule");
  }
  return n;
}

}  // namespace omnilex::grammar
