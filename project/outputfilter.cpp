// The output filter of outside translators: see outputfilter.h.
#include "project/outputfilter.h"

#include <cctype>
#include <string>

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// "error" -> 1, "warning" -> 2, "note"/"message"/"info" -> 0, else -1 (ignoring case).
int KindOf(const std::string& word) {
  std::string w;
  // The whole trimmed text must match, so "Error " gives 1, but "error 12" gives -1.
  for (char c : Trim(word)) w += char(std::tolower(static_cast<unsigned char>(c)));
  if (w == "error" || w == "fatal error" || w == "fatal") return 1;
  if (w == "warning") return 2;
  if (w == "note" || w == "message" || w == "info") return 0;
  return -1;
}

// Accepts one to nine digits, so the value stays below 1000000000 and fits a 32-bit long. A failed
// call may still have changed value.
bool Digits(const std::string& s, size_t from, size_t to, long& value) {
  if (from >= to || to > s.size() || to - from > 9) return false;
  value = 0;
  for (size_t i = from; i < to; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

void Emit(std::ostream& out, long line, long column, int kind, const std::string& file, const std::string& text) {
  // A quote in a file name would end the name early: it becomes an apostrophe.
  std::string f = file;
  for (char& c : f)
    if (c == '"') c = '\'';
  out << line << ' ' << column << ' ' << kind << " \"" << f << "\" " << text << "\r\n";
}

// file(line) : Kind : text
bool ParseParen(std::ostream& out, const std::string& s) {
  const size_t open = s.find('(');
  if (open == std::string::npos || open == 0) return false;
  const size_t close = s.find(')', open);
  long line;
  if (close == std::string::npos || !Digits(s, open + 1, close, line)) return false;
  size_t p = close + 1;
  while (p < s.size() && s[p] == ' ') ++p;
  if (p >= s.size() || s[p] != ':') return false;
  const size_t colon = s.find(':', p + 1);
  if (colon == std::string::npos) return false;
  const int kind = KindOf(s.substr(p + 1, colon - p - 1));
  if (kind < 0) return false;
  Emit(out, line, 0, kind, s.substr(0, open), Trim(s.substr(colon + 1)));
  return true;
}

// file:line[:column]: kind: text
bool ParseColon(std::ostream& out, const std::string& s) {
  // Tries each colon until the text up to the next one is a number, which steps over a drive
  // letter: in "C:\a.c:7:3: error: x" the first colon is followed by "\a.c", the second by 7, so
  // the file is "C:\a.c".
  size_t c1 = s.find(':');
  while (c1 != std::string::npos) {
    const size_t c2 = s.find(':', c1 + 1);
    long line, column = 0;
    if (c2 != std::string::npos && Digits(s, c1 + 1, c2, line)) {
      size_t rest = c2 + 1;
      const size_t c3 = s.find(':', rest);
      // Without a column this part is the kind itself. Digits then fails at its first character
      // and leaves column at 0.
      if (c3 != std::string::npos && Digits(s, rest, c3, column)) rest = c3 + 1;
      const size_t k = s.find(':', rest);
      if (k == std::string::npos) return false;
      const int kind = KindOf(s.substr(rest, k - rest));
      // Once a line number was found, an unknown kind rejects the line; later colons are not
      // tried.
      if (kind < 0) return false;
      Emit(out, line, column, kind, s.substr(0, c1), Trim(s.substr(k + 1)));
      return true;
    }
    c1 = s.find(':', c1 + 1);
  }
  return false;
}

// Kind : text, without a file.
bool ParseBare(std::ostream& out, const std::string& s) {
  const size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  const int kind = KindOf(s.substr(0, colon));
  if (kind < 0) return false;
  Emit(out, 0, 0, kind, {}, Trim(s.substr(colon + 1)));
  return true;
}

// ?ASlink-Error-text, ?ASxxxx-Warning-text
bool ParseAsxxxx(std::ostream& out, const std::string& s) {
  if (s.size() < 2 || s[0] != '?') return false;
  const size_t d1 = s.find('-');
  // The kind stands between the first two dashes; further dashes belong to the text. A missing
  // first dash is carried on as npos, so one test covers both.
  const size_t d2 = d1 == std::string::npos ? d1 : s.find('-', d1 + 1);
  if (d2 == std::string::npos) return false;
  const int kind = KindOf(s.substr(d1 + 1, d2 - d1 - 1));
  if (kind < 0) return false;
  Emit(out, 0, 0, kind, {}, Trim(s.substr(d2 + 1)));
  return true;
}

}  // namespace

void FilterToolOutput(std::istream& in, std::ostream& out, bool all) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty()) continue;
    // A parser writes only when it is about to return true, and the first success ends the chain,
    // so an input line gives at most one output line.
    if (ParseParen(out, t) || ParseColon(out, t) || ParseAsxxxx(out, t) || ParseBare(out, t)) continue;
    if (all) Emit(out, 0, 0, 0, {}, t);
  }
}
