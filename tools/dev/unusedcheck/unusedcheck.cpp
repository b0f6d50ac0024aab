/*
 * Finds function names that nothing uses by counting words, without parsing C++ fully. FindUnused
 * collects the files under the root, and ScanFile turns each one it accepts into tokens and adds
 * to a single Scan: how often an identifier occurs, and where it looks like a function
 * declaration. The verdict has to wait until the last file is scanned, because a use may sit in
 * any of them. Counts are pooled by bare name, so functions of the same name in different classes
 * share one total, and a call to one keeps the others out of the findings.
 */
#include "tools/dev/unusedcheck/unusedcheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace unused {

namespace {

struct Token {
  std::string Text;
  int Line = 0;
  bool Ident = false;
  bool Directive = false;  // part of a preprocessor line
};

// The cast matters because std::isalpha and its relatives are undefined for negative values, which
// a plain char can hold for non-ASCII bytes.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Identifiers inside a string or character literal: uses, never declarations.
void WordsOf(const std::string& s, int line, std::vector<Token>& out) {
  for (size_t i = 0; i < s.size();) {
    if (IsIdentStart(s[i])) {
      size_t j = i;
      while (j < s.size() && IsIdentChar(s[j])) ++j;
      out.push_back({s.substr(i, j - i), line, true, true});
      i = j;
    } else {
      ++i;
    }
  }
}

// Splits a source into identifiers and punctuation, leaving out comments. Literals give
// their words as uses (marked as directives, so that they never look like declarations).
std::vector<Token> Tokenize(const std::string& src) {
  std::vector<Token> out;
  int line = 1;
  bool lineStart = true, directive = false;
  for (size_t i = 0; i < src.size();) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      directive = false;
      ++i;
      continue;
    }
    // Unlike a plain newline this leaves directive set, so the later rows of a multi-line #define
    // stay marked and their braces and calls are not taken for code.
    if (c == '\\' && i + 1 < src.size() && src[i + 1] == '\n') {  // a continued line
      ++line;
      i += 2;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? src.size() : end + 2;
      line += int(std::count(src.begin() + long(i), src.begin() + long(stop), '\n'));
      i = stop;
      continue;
    }
    // Spaces and comments are passed before lineStart is cleared, so an indented '#' still starts
    // a directive, while a '#' later in the line does not.
    if (c == '#' && lineStart) directive = true;
    lineStart = false;
    if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"') {  // raw string
      const size_t open = src.find('(', i + 2);
      if (open != std::string::npos) {
        // The closing mark repeats the delimiter between the quote and the parenthesis: for
        // R"x(a)x" the delimiter is x and the search is for )x". A plain quote inside the text
        // therefore does not end the literal.
        const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
        const size_t end = src.find(close, open);
        const size_t stop = end == std::string::npos ? src.size() : end + close.size();
        WordsOf(src.substr(open, stop - open), line, out);
        line += int(std::count(src.begin() + long(i), src.begin() + long(stop), '\n'));
        i = stop;
        continue;
      }
    }
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < src.size() && src[j] != c && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
      // Stepping over a backslash advances j by two and can carry it past the end of the source,
      // hence the std::min.
      WordsOf(src.substr(i + 1, std::min(j, src.size()) - i - 1), line, out);
      i = j + 1;
      continue;
    }
    if (IsIdentStart(c)) {
      size_t j = i;
      while (j < src.size() && IsIdentChar(src[j])) ++j;
      out.push_back({src.substr(i, j - i), line, true, directive});
      i = j;
      continue;
    }
    // Numbers yield no token. Taking the whole run keeps a suffix or hex digits from counting as
    // an identifier, and keeps the ' in 1'000 from opening a character literal.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < src.size() && (IsIdentChar(src[j]) || src[j] == '.' || src[j] == '\'')) ++j;
      i = j;
      continue;
    }
    // These pairs must stay whole: a lone '>' may end a type, as in vector<int> Make(), so
    // splitting "->" would make the call p->Run() look like a declaration. Likewise "::" must
    // differ from the ':' after an access label.
    std::string p(1, c);
    if (i + 1 < src.size() && ((c == ':' && src[i + 1] == ':') || (c == '&' && src[i + 1] == '&') ||
                               (c == '-' && src[i + 1] == '>')))
      p += src[i + 1];
    out.push_back({p, line, false, directive});
    i += p.size();
  }
  return out;
}

// Words that may stand before a declared name: the built-in types and specifiers.
const std::set<std::string> kTypeWords = {"void",  "bool",     "char",   "int",      "long",    "short",
                                          "float", "double",   "signed", "unsigned", "auto",    "const",
                                          "wchar_t", "char16_t", "char32_t", "char8_t", "volatile"};
// Keywords that never stand before a declared name, and never are one.
const std::set<std::string> kKeywords = {
    "alignas",  "alignof",    "and",       "asm",       "break",        "case",     "catch",
    "class",    "co_await",   "co_return", "co_yield",  "const_cast",   "constexpr", "consteval",
    "constinit", "continue",  "decltype",  "default",   "delete",       "do",       "dynamic_cast",
    "else",     "enum",       "explicit",  "export",    "extern",       "false",    "for",
    "friend",   "goto",       "if",        "inline",    "mutable",      "namespace", "new",
    "noexcept", "not",        "nullptr",   "operator",  "or",           "private",  "protected",
    "public",   "reinterpret_cast", "requires", "return", "sizeof",     "static",   "static_assert",
    "static_cast", "struct",  "switch",    "template",  "this",         "throw",    "true",
    "try",      "typedef",    "typeid",    "typename",  "union",        "using",    "virtual",
    "while",    "override",   "final",     "concept",   "emit",         "Q_EMIT",   "defined"};

// Declarations are looked for at file level (an empty scope stack), in Namespace and in Class.
// Block stands for the rest, such as function bodies, enums and braced initializers.
enum class Scope { Namespace, Class, Block };

struct Site {
  std::string File;
  int Line = 0;
  // Set for a declaration written unqualified in the class body; a definition such as void A::F()
  // outside it leaves this false.
  bool InClass = false;
  bool Override = false;
};

// One instance gathers the results of all scanned files. A declaration site is also counted in
// Mentions, which is what lets the two numbers be compared at the end.
struct Scan {
  std::map<std::string, std::vector<Site>> Declared;
  std::map<std::string, int> Mentions;
};

bool IsTypeLike(const Token& t) {
  if (t.Ident) return !kKeywords.count(t.Text) || kTypeWords.count(t.Text);
  return t.Text == "*" || t.Text == "&" || t.Text == "&&" || t.Text == ">";
}

// What a '{' opens, from the tokens of the statement before it.
Scope Opens(const std::vector<Token>& toks, size_t from, size_t brace) {
  bool cls = false;
  for (size_t k = from; k < brace; ++k) {
    const std::string& w = toks[k].Text;
    if (w == "(" || w == "=") return cls ? Scope::Class : Scope::Block;
    if (w == "namespace") return Scope::Namespace;
    if (w == "extern" && k + 1 < brace && !toks[k + 1].Ident) return Scope::Namespace;  // extern "C"
    if (w == "class" || w == "struct" || w == "union") cls = true;
    // For an enum class this returns before the word class is reached, so its braces count as a
    // block.
    if (w == "enum") return Scope::Block;
  }
  return cls ? Scope::Class : Scope::Block;
}

void ScanFile(const std::string& rel, const std::string& src, bool declarations, Scan& scan) {
  const std::vector<Token> toks = Tokenize(src);
  std::vector<Scope> scopes;
  size_t statement = 0;  // first token of the current statement
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    // Counted before any filtering, so words in directives, literals and function bodies are all
    // included.
    if (t.Ident) ++scan.Mentions[t.Text];
    // Leaving here keeps braces inside macros off the scope stack. The statement restarts after
    // the marked run, so its tokens are not read as part of the next declaration.
    if (t.Directive) {
      if (i + 1 < toks.size() && !toks[i + 1].Directive) statement = i + 1;
      continue;
    }
    if (t.Text == "{") {
      scopes.push_back(Opens(toks, statement, i));
      statement = i + 1;
      continue;
    }
    if (t.Text == "}") {
      // The braces can be unbalanced, for instance when both branches of an #if open one, so an
      // extra '}' must not pop an empty stack.
      if (!scopes.empty()) scopes.pop_back();
      statement = i + 1;
      continue;
    }
    // Only the ':' of an access label ends a statement. The one in class A : public B must not,
    // because Opens still needs to see the word class when it reaches the brace.
    if (t.Text == ";" || (t.Text == ":" && i > 0 &&
                          (toks[i - 1].Text == "public" || toks[i - 1].Text == "private" ||
                           toks[i - 1].Text == "protected" || toks[i - 1].Text == "slots" ||
                           toks[i - 1].Text == "signals" || toks[i - 1].Text == "Q_SLOTS" ||
                           toks[i - 1].Text == "Q_SIGNALS"))) {
      statement = i + 1;
      continue;
    }
    if (!declarations || !t.Ident || i + 1 >= toks.size() || toks[i + 1].Text != "(" || i == 0) continue;
    if (!scopes.empty() && scopes.back() == Scope::Block) continue;
    if (kKeywords.count(t.Text) || kTypeWords.count(t.Text) || t.Text == "main") continue;
    // The token before the name, past a qualification (Class::Name).
    size_t k = i - 1;
    bool qualified = false;
    // For void CFoo::Bar( with Bar at index 3, k starts at 2 on "::", steps back two and ends at 0
    // on void, which is type-like, so Bar is a declaration. The k >= 2 test keeps the unsigned
    // index from wrapping.
    while (toks[k].Text == "::" && k >= 2 && toks[k - 1].Ident) {
      if (!qualified && toks[k - 1].Text == t.Text) break;  // a constructor defined outside
      qualified = true;
      k -= 2;
    }
    // A "::" left here means a constructor or a globally qualified name. The k < statement test
    // rejects a name that begins its statement, whose preceding token belongs to something else.
    if (toks[k].Text == "::" || k < statement || toks[k].Directive || !IsTypeLike(toks[k])) continue;
    // Inside parentheses (an argument, a member initializer) the name is called, not declared.
    int open = 0;
    for (size_t m = statement; m < i; ++m) open += toks[m].Text == "(" ? 1 : toks[m].Text == ")" ? -1 : 0;
    if (open > 0) continue;
    // The loader calls a function marked __attribute__((constructor)) or ((destructor)).
    bool loaderCalls = false;
    for (size_t m = statement; m < i; ++m)
      loaderCalls = loaderCalls || toks[m].Text == "constructor" || toks[m].Text == "destructor";
    if (loaderCalls) continue;
    // Past the parameters: an override of a virtual function declared elsewhere?
    int depth = 0;
    // Starts on the opening parenthesis, so depth returns to 0 at its match and a parameter like
    // void (*cb)(int) does not end the search early.
    size_t j = i + 1;
    for (; j < toks.size(); ++j) {
      if (toks[j].Text == "(") ++depth;
      if (toks[j].Text == ")" && --depth == 0) break;
    }
    bool override = false;
    for (++j; j < toks.size() && toks[j].Text != ";" && toks[j].Text != "{" && toks[j].Text != "="; ++j)
      override = override || toks[j].Text == "override" || toks[j].Text == "final";
    const bool inClass = !qualified && !scopes.empty() && scopes.back() == Scope::Class;
    scan.Declared[t.Text].push_back({rel, t.Line, inClass, override});
  }
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string CFinding::ToString() const {
  return File + ":" + std::to_string(Line) + ": " + Name + " is defined and never used";
}

std::set<std::string> ReadAllowed(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find returns npos and substr keeps the whole line. Several names on one line
    // are each accepted.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string w;
    while (words >> w) names.insert(w);
  }
  return names;
}

std::vector<CFinding> FindUnused(const fs::path& root, const std::set<std::string>& allowed) {
  Scan scan;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (it->is_directory()) {
      // rfind with position 0 is a prefix test. The root itself is never tested, so a root named
      // build is still scanned.
      if (name.rfind('.', 0) == 0 || name.rfind("build", 0) == 0 || fs::exists(p / "CMakeCache.txt"))
        it.disable_recursion_pending();
      continue;
    }
    files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    const std::string ext = p.extension().string();
    const bool code = ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
    if (!code && ext != ".ui") continue;
    ScanFile(fs::relative(p, root).generic_string(), ReadFile(p), code, scan);
  }
  std::vector<CFinding> findings;
  for (const auto& [name, sites] : scan.Declared) {
    // A function declared in a header and defined in a source has 2 sites; with 2 mentions it is
    // reported, and one call makes 3 > 2 and clears it.
    if (allowed.count(name) || scan.Mentions[name] > int(sites.size())) continue;
    const bool inClass = std::any_of(sites.begin(), sites.end(), [](const Site& s) { return s.InClass; });
    // Only in-class sites can tell, since an outside definition does not repeat the word override.
    // One in-class declaration without it means the sources introduce the function themselves, so
    // it is still checked.
    const bool ownBase =
        std::any_of(sites.begin(), sites.end(), [](const Site& s) { return s.InClass && !s.Override; });
    if (inClass && !ownBase) continue;  // overrides a function declared outside the sources
    const Site& first = *std::min_element(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
      return std::tie(a.File, a.Line) < std::tie(b.File, b.Line);
    });
    findings.push_back({first.File, first.Line, name});
  }
  // The map yields findings by name, so they are put into file and line order here.
  std::sort(findings.begin(), findings.end(), [](const CFinding& a, const CFinding& b) {
    return std::tie(a.File, a.Line, a.Name) < std::tie(b.File, b.Line, b.Name);
  });
  return findings;
}

}  // namespace unused
