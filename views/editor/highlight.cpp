/*
 * Compiles a highlighting script into tables and colours source lines with them. Compile reads the
 * script line by line, each starting with a command word, and fills the styles, word characters,
 * quotes, comment marks and keywords. ScanLine then walks one line from left to right, gives each
 * byte a style number and returns the state to pass in with the next line, so lines must be
 * scanned in order from a known state. The functions at the end choose a processor family for a
 * file and hand out that family's built-in script.
 */
#include "views/editor/highlight.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace {

// The words are views into the line, so they hold only while its text is unchanged. Runs of blanks
// and tabs count as one gap, and no word is empty.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > b) w.push_back(line.substr(b, i - b));
  }
  return w;
}

int StyleNumber(std::string_view t, int line) {
  int v = -1;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole word has to be a number: "12x" stops short of its end and is refused, as is 35,
  // which lies in the reserved range.
  if (ec != std::errc() || p != t.data() + t.size() || !IsUsableStyle(v))
    throw EScriptError(line, "style number \"" + std::string(t) + "\" is not one of 0-31 and 40-255");
  return v;
}

// "RRGGBB" to the style string's 0x00BBGGRR.
std::uint32_t ColourOf(std::string_view t, int line) {
  unsigned v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
  if (t.size() != 6 || ec != std::errc() || p != t.data() + t.size())
    throw EScriptError(line, "colour \"" + std::string(t) + "\" is not RRGGBB");
  // Swaps the red and blue bytes: "FF8000" is read as 0xFF8000 and becomes 0x0080FF.
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

std::string Lower(std::string_view s) {
  std::string r(s);
  // tolower is undefined for negative values, which a plain char above 127 may have.
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

void CHighlightScript::Compile(std::string_view text) {
  *this = CHighlightScript();
  // A fresh array holds zeros, and 0 is a valid style, so without this every character would count
  // as a quote.
  FQuoteStyle.fill(-1);
  for (int c = 0; c < 256; ++c) FWordChars[c] = std::isalnum(c) || c == '_';
  Styles.Records.clear();
  std::istringstream in{std::string(text)};
  std::string raw;
  // A "case" line may follow the keywords it governs, so the lists wait here until the whole
  // script is read.
  std::vector<std::pair<std::vector<std::string>, int>> keywords;  // applied once case is known
  for (int n = 1; std::getline(in, raw); ++n) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::vector<std::string_view> w = Words(raw);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string_view cmd = w[0];
    // The count includes the command word itself: need(3) asks for two values.
    auto need = [&](size_t count) {
      if (w.size() < count) throw EScriptError(n, "\"" + std::string(cmd) + "\" needs more values");
    };
    if (cmd == "name") {
      need(2);
      Name = raw.substr(raw.find(w[1]));
    } else if (cmd == "case") {
      need(2);
      if (w[1] != "sensitive" && w[1] != "insensitive") throw EScriptError(n, "case is sensitive or insensitive");
      CaseSensitive = w[1] == "sensitive";
    } else if (cmd == "wordchars") {
      need(2);
      for (char c : w[1]) FWordChars[static_cast<unsigned char>(c)] = true;
    } else if (cmd == "style") {
      need(3);
      CStyleRecord r;
      r.Index = StyleNumber(w[1], n);
      // Attributes start after the number and the name. "fore" and "back" also consume the next
      // word; without one they fall through to the unknown attribute error.
      for (size_t i = 3; i < w.size(); ++i) {
        // clang-format off
        if (w[i] == "bold") r.Bold = true;
        else if (w[i] == "italic") r.Italic = true;
        else if (w[i] == "underline") r.Underline = true;
        else if (w[i] == "fore" && i + 1 < w.size()) r.Fore = ColourOf(w[++i], n);
        else if (w[i] == "back" && i + 1 < w.size()) r.Back = ColourOf(w[++i], n);
        else throw EScriptError(n, "unknown style attribute \"" + std::string(w[i]) + "\"");
        // clang-format on
      }
      Styles.Put(r);
      StyleNames.push_back({r.Index, std::string(w[2])});
    } else if (cmd == "font") {
      need(3);
      int size = 0;
      auto [p, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), size);
      if (ec != std::errc() || size < 1 || size > 1000) throw EScriptError(n, "font size is a number");
      Styles.FontSize = size;
      // The search for the name starts behind the size, and the rest of the line is taken, so
      // "font 10 Courier New" gives "Courier New" with its blank.
      Styles.FontName = raw.substr(raw.find(w[2], raw.find(w[1]) + w[1].size()));
    } else if (cmd == "keywords") {
      need(2);
      std::vector<std::string> list;
      for (size_t i = 2; i < w.size(); ++i) list.emplace_back(w[i]);
      keywords.emplace_back(std::move(list), StyleNumber(w[1], n));
    } else if (cmd == "linecomment") {
      need(3);
      FLineComments.push_back({std::string(w[2]), StyleNumber(w[1], n)});
    } else if (cmd == "blockcomment") {
      need(4);
      // There is one block comment pair, so a later line replaces an earlier one, while line
      // comments add up.
      FBlockStyle = StyleNumber(w[1], n);
      FBlockOpen = w[2];
      FBlockClose = w[3];
    } else if (cmd == "string") {
      need(3);
      const int s = StyleNumber(w[1], n);
      for (size_t i = 2; i < w.size(); ++i) {
        if (w[i].size() != 1) throw EScriptError(n, "a quote is one character");
        FQuoteStyle[static_cast<unsigned char>(w[i][0])] = s;
      }
    } else if (cmd == "number") {
      need(2);
      FNumberStyle = StyleNumber(w[1], n);
    } else if (cmd == "identifier") {
      need(2);
      FIdentifierStyle = StyleNumber(w[1], n);
    } else if (cmd == "operator") {
      need(2);
      FOperatorStyle = StyleNumber(w[1], n);
    } else if (cmd == "preprocessor") {
      need(3);
      if (w[2].size() != 1) throw EScriptError(n, "the preprocessor mark is one character");
      FPreprocessorStyle = StyleNumber(w[1], n);
      FPreprocessor = w[2][0];
    } else {
      throw EScriptError(n, "unknown command \"" + std::string(cmd) + "\"");
    }
  }
  // Keys are lowered here just as KeywordStyle lowers the word it looks up. A word in two lists
  // takes the style of the later one.
  for (auto& [list, style] : keywords)
    for (const std::string& k : list) FKeywords[CaseSensitive ? k : Lower(k)] = style;
  // Room for the longest word KeywordStyle accepts, so looking words up does not allocate.
  FKey.reserve(256);
}

int CHighlightScript::KeywordStyle(std::string_view word) const {
  // Longer words are never keywords; the limit keeps FKey within its reserved room. FKey is shared
  // by all lookups, so one script object must not scan on two threads at once.
  if (FKeywords.empty() || word.size() > 255) return -1;
  FKey.assign(word);
  if (!CaseSensitive)
    for (char& c : FKey) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto i = FKeywords.find(FKey);
  return i == FKeywords.end() ? -1 : i->second;
}

bool CHighlightScript::IsCommentOrString(int style) const {
  if (style == FIdentifierStyle) return false;
  // FBlockStyle is 0 until a script sets it, so without the test for an opening mark plain text of
  // style 0 would pass for a comment.
  if (!FBlockOpen.empty() && style == FBlockStyle) return true;
  for (const CLineComment& lc : FLineComments)
    if (lc.Style == style) return true;
  return std::find(FQuoteStyle.begin(), FQuoteStyle.end(), style) != FQuoteStyle.end();
}

CHighlightScript::CState CHighlightScript::ScanLine(std::string_view line, CState state, std::uint8_t* styles) const {
  const size_t n = line.size();
  size_t i = 0;
  auto fill = [&](size_t from, size_t to, int style) {
    for (size_t k = from; k < to; ++k) styles[k] = std::uint8_t(style);
  };
  // The line begins inside a block comment. Without a closing mark it is coloured whole and the
  // state stays 1; otherwise scanning goes on just behind the mark.
  if (state == 1) {
    const size_t close = FBlockClose.empty() ? std::string_view::npos : line.find(FBlockClose);
    if (close == std::string_view::npos) {
      fill(0, n, FBlockStyle);
      return 1;
    }
    i = close + FBlockClose.size();
    fill(0, i, FBlockStyle);
  }
  // The mark counts only as the first character after blanks, and not on a line that began by
  // closing a comment, where i is past 0. The whole line then takes the one style.
  if (FPreprocessor && i == 0) {
    size_t k = 0;
    while (k < n && (line[k] == ' ' || line[k] == '\t')) ++k;
    if (k < n && line[k] == FPreprocessor) {
      fill(0, n, FPreprocessorStyle);
      return 0;
    }
  }
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    bool done = false;
    // Comment marks are tried before quotes, numbers and words at each position reached, line
    // comments first and in script order. Text already taken by a string or word is skipped, so a
    // mark inside quotes starts nothing.
    for (const CLineComment& lc : FLineComments)
      if (line.compare(i, lc.Start.size(), lc.Start) == 0) {
        fill(i, n, lc.Style);
        return 0;
      }
    if (!FBlockOpen.empty() && line.compare(i, FBlockOpen.size(), FBlockOpen) == 0) {
      const size_t close = line.find(FBlockClose, i + FBlockOpen.size());
      if (close == std::string_view::npos) {
        fill(i, n, FBlockStyle);
        return 1;
      }
      const size_t end = close + FBlockClose.size();
      fill(i, end, FBlockStyle);
      i = end;
      continue;
    }
    if (FQuoteStyle[c] >= 0) {
      size_t k = i + 1;
      while (k < n && static_cast<unsigned char>(line[k]) != c) k += line[k] == '\\' && k + 1 < n ? 2 : 1;
      // A backslash made the loop skip the character after it, so an escaped quote does not end
      // the string. An unclosed string runs to the end of the line and is not carried to the next.
      const size_t end = k < n ? k + 1 : n;
      fill(i, end, FQuoteStyle[c]);
      i = end;
      done = true;
    } else if (std::isdigit(c)) {
      // A number takes all word characters that follow its first digit, so "0x1F" and "12h" are
      // one piece each. The digit in "R0" never gets here, as the word branch has taken it.
      size_t k = i;
      while (k < n && IsWordChar(static_cast<unsigned char>(line[k]))) ++k;
      fill(i, k, FNumberStyle >= 0 ? FNumberStyle : 0);
      i = k;
      done = true;
    } else if (IsWordChar(c)) {
      size_t k = i;
      while (k < n && IsWordChar(static_cast<unsigned char>(line[k]))) ++k;
      const int s = KeywordStyle(line.substr(i, k - i));
      fill(i, k, s >= 0 ? s : FIdentifierStyle);
      i = k;
      done = true;
    }
    if (!done) {
      // Any other character is styled alone, so a comment mark right behind an operator is still
      // seen. Blanks, and operators when the script names no style for them, get 0.
      styles[i] = std::uint8_t(c == ' ' || c == '\t' || FOperatorStyle < 0 ? 0 : FOperatorStyle);
      ++i;
    }
  }
  return 0;
}

CScriptFamily FamilyOf(std::string_view processorType, std::string_view fileName) {
  // The extension decides before the processor does: "MAIN.C" is C for any type. Otherwise the
  // type name is searched for known parts, ignoring case, and a type that matches none falls to
  // 8051.
  const size_t dot = fileName.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : Lower(fileName.substr(dot));
  if (ext == ".c" || ext == ".h") return CScriptFamily::C;
  const std::string type = Lower(processorType);
  if (type.find("2313") != std::string::npos || type.find("dazaze") != std::string::npos ||
      type.find("avr") != std::string::npos)
    return CScriptFamily::AVR;
  if (type.find("8086") != std::string::npos || type.find("80x86") != std::string::npos) return CScriptFamily::X86;
  return CScriptFamily::I8051;
}

const char* FamilyName(CScriptFamily family) {
  switch (family) {
    case CScriptFamily::AVR: return "AVR";
    case CScriptFamily::X86: return "x86";
    case CScriptFamily::C: return "C";
    default: return "8051";
  }
}

std::string DefaultScriptName(CScriptFamily family) { return std::string("*DefaultScript:") + FamilyName(family); }

#include "views/editor/builtinscripts.h"

std::string_view BuiltInScript(CScriptFamily family) {
  switch (family) {
    case CScriptFamily::AVR: return BuiltInScriptAVR;
    case CScriptFamily::X86: return BuiltInScriptx86;
    case CScriptFamily::C: return BuiltInScriptC;
    default: return BuiltInScript8051;
  }
}
