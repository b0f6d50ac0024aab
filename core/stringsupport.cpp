/*
 * Turns lists of texts into one line and back, replaces parts of texts, and expands command texts.
 * Two of the splitting overloads share one loop that pulls tokens from a reader aware of enclosing
 * characters, while the span overload cuts at plain separators by itself. Replacements build a new
 * text from the old one, and the list versions store the results in place and hand the same list
 * back. The command expansion calls itself for what stands inside parentheses, then uses the token
 * split to get the arguments.
 */
#include "core/stringsupport.h"

#include "core/strconst.h"
#include "core/tokens.h"

namespace core {

std::string ListToString(const CTextList& list, std::string_view sep, std::string_view open, std::string_view close) {
  std::string text;
  const bool quote = !open.empty() || !close.empty();
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += sep;
    const std::string& item = list[i];
    // Only an item that holds the separator is enclosed: with sep , and double quotes, the items a
    // and b,c give a,"b,c". An empty sep is ruled out because find would report it in every item.
    if (quote && !sep.empty() && item.find(sep) != std::string::npos) {
      text += open;
      text += item;
      text += close;
    } else {
      text += item;
    }
  }
  return text;
}

namespace {

template <class Next>
void SplitTokens(std::string_view text, CTextList& list, char open, char close, bool unquote, Next next) {
  // Positions are 1-based here, and next moves pos on through the reference; the loop can end only
  // if it does.
  size_t pos = 1;
  for (;;) {
    std::string token = next(pos);
    // An empty token alone is no end, since empty items between separators are kept; pos must also
    // have passed the last character.
    if (token.empty() && pos > text.size()) break;
    list.push_back(unquote ? RemoveQuotesIfNeed(token, open, close) : std::move(token));
  }
}

}  // namespace

CTextList& StringToList(std::string_view text, CTextList& list, std::string_view sep, char open, char close,
                        bool unquote, bool) {
  SplitTokens(text, list, open, close, unquote, [&](size_t& pos) { return GetStrToken(text, sep, open, pos, close); });
  return list;
}

CTextList& StringToList(std::string_view text, CTextList& list, char sep, char open, char close, bool unquote, bool) {
  SplitTokens(text, list, open, close, unquote, [&](size_t& pos) { return GetChrToken(text, sep, open, pos, close); });
  return list;
}

CTextList& StringToList(std::string_view text, CTextList& list, size_t start, size_t tail, std::string_view sep,
                        bool always) {
  std::string_view span;
  // The length is subtracted only after this test, so it does not wrap when start and tail cover
  // the whole text. For "{a,b}" with 1 and 1, 2 < 5 holds and the span is a,b; for "{}" 2 < 2
  // fails and the span stays empty.
  if (start + tail < text.size()) span = text.substr(start, text.size() - start - tail);
  if (span.empty()) {
    if (always) list.emplace_back();
    return list;
  }
  if (sep.empty()) {
    list.emplace_back(span);
    return list;
  }
  size_t from = 0;
  for (;;) {
    const size_t p = span.find(sep, from);
    if (p == std::string_view::npos) {
      // The rest is added even when it is empty, so "a," gives "a" and "", unlike the token-based
      // overloads.
      list.emplace_back(span.substr(from));
      return list;
    }
    list.emplace_back(span.substr(from, p - from));
    from = p + sep.size();
  }
}

std::string ReplaceString(std::string_view text, std::string_view oldText, std::string_view newText) {
  // An empty search text would match at from without moving it on, and the loop below would never
  // end.
  if (oldText.empty()) return std::string(text);
  std::string result;
  size_t from = 0;
  for (;;) {
    const size_t p = text.find(oldText, from);
    if (p == std::string_view::npos) break;
    result.append(text.substr(from, p - from));
    result.append(newText);
    // Goes on behind the match in the source, so inserted text is not searched again: replacing a
    // by aa in "aa" gives "aaaa".
    from = p + oldText.size();
  }
  result.append(text.substr(from));
  return result;
}

std::string ReplaceString(std::string_view text, const CTextList& olds, const CTextList& news) {
  std::string result(text);
  for (size_t i = 0; i < olds.size(); ++i) {
    if (olds[i].empty()) continue;
    // Each pair works on the result of the pairs before it, so their order matters: olds a, b with
    // news b, c turn "a" into "c". An old text without a partner in news is removed.
    result = ReplaceString(result, olds[i], i < news.size() ? std::string_view(news[i]) : std::string_view());
  }
  return result;
}

CTextList& ReplaceStrings(CTextList& lines, std::string_view oldText, std::string_view newText) {
  for (std::string& line : lines) line = ReplaceString(line, oldText, newText);
  return lines;
}

CTextList& ReplaceStrings(CTextList& lines, const CTextList& olds, const CTextList& news) {
  for (std::string& line : lines) line = ReplaceString(line, olds, news);
  return lines;
}

CTextList& ReplaceLines(CTextList& lines, const CTextList& olds, const CTextList& news) {
  for (std::string& line : lines) {
    for (size_t i = 0; i < olds.size(); ++i) {
      if (line == olds[i]) {
        line = i < news.size() ? news[i] : std::string();
        // The first match ends the search, so pairs do not chain as in ReplaceString: olds a, b
        // with news b, c turn the line "a" into "b".
        break;
      }
    }
  }
  return lines;
}

namespace {

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string ParseCommands(std::string_view text, const CCommandMethod& method) {
  if (text.empty()) return std::string();
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    const size_t dollar = text.find('$', i);
    if (dollar == std::string_view::npos) {
      result.append(text.substr(i));
      break;
    }
    result.append(text.substr(i, dollar - i));
    size_t end = dollar + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    // The name may be empty, as for a lone $ at the end; method is then asked with an empty name.
    const std::string name(text.substr(dollar + 1, end - dollar - 1));
    i = end;
    if (end < text.size() && text[end] == '(') {
      // Looks for the partner of the parenthesis at end: in "$A(x(y)z)" the first ) only lowers
      // depth from 2 to 1, the second one closes.
      size_t depth = 0, close = std::string_view::npos;
      for (size_t k = end; k < text.size(); ++k) {
        if (text[k] == '(')
          ++depth;
        else if (text[k] == ')' && --depth == 0) {
          close = k;
          break;
        }
      }
      if (close != std::string_view::npos) {
        // Inner commands are expanded before the arguments are split, so a value that brings in
        // the separator falls into two arguments unless it is enclosed in quotes.
        const std::string inner = ParseCommands(text.substr(end + 1, close - end - 1), method);
        if (name == strConst::AQIF) {
          result += AddQuotesIfNeed(inner);
        } else if (name == strConst::RQIF) {
          result += RemoveQuotesIfNeed(inner);
        } else {
          CTextList args;
          StringToList(inner, args, std::string_view(strConst::CS), '"', '"', true);
          result += method(name, &args);
        }
        i = close + 1;
        continue;
      }
    }
    // Reached for a name without parentheses and for one whose ( is never closed. In the second
    // case i still stands on the (, so the rest is copied as text, with its own commands expanded.
    result += method(name, nullptr);
  }
  return result;
}

}  // namespace core
