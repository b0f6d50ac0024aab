/*
 * Cuts dotted names, index suffixes and ranges into their parts and builds the same texts from
 * parts. Two tokenizers share one routine that steps over separators inside a bracketed part; the
 * name readers use the character one, and the range and resource readers build on those. Positions
 * in the tokenizers count from 1 and move forward with each call, so a caller starts at 1 and goes
 * on while the position is not past the end. Writers put brackets around a part that would
 * otherwise be split.
 */
#include "core/tokens.h"

#include "core/strconst.h"
#include "core/strconv.h"

namespace core {

size_t LastStrPos(std::string_view text, std::string_view s, size_t start) {
  if (s.empty() || s.size() > text.size()) return 0;
  const size_t p = text.rfind(s);
  // The result counts from 1 so that 0 can mean not found. In "a.b.c" the last dot is at 4, and
  // with start 5 the answer is 0.
  if (p == std::string_view::npos || p + 1 < start) return 0;
  return p + 1;
}

namespace {

// Shared body of the two tokenizers: sepLen is the separator's length, find gives the
// 0-based index of the next separator at or after a 0-based index.
template <class Find>
std::string NextToken(std::string_view text, size_t sepLen, char open, size_t& pos, char close, Find find) {
  const size_t n = text.size();
  // Positions count from 1, and a caller's 0 is taken as the beginning so that pos - 1 cannot wrap
  // around.
  if (pos == 0) pos = 1;
  if (pos > n) {
    pos = n + 1;
    return std::string();
  }
  const size_t start = pos - 1;
  const bool bracketed = text[start] == open;
  // In a token that starts with the opening character, a separator counts only right behind a
  // closing one. In "[a.b].c" the dot at index 2 follows "a" and is passed over, while the one at
  // 5 follows "]", so the token is "[a.b]". The test for i == start keeps text[i - 1] from looking
  // before the token.
  size_t i = find(start);
  while (i != std::string_view::npos && bracketed && (i == start || text[i - 1] != close)) i = find(i + 1);
  // Without a usable separator the rest is one token, brackets included, even if the bracket is
  // never closed.
  if (i == std::string_view::npos) {
    pos = n + 1;
    return std::string(text.substr(start));
  }
  // i + sepLen is the next token's index from 0, and 1 more makes it a position. A trailing
  // separator therefore leaves pos just past the end, as the last token does.
  pos = i + sepLen + 1;
  return std::string(text.substr(start, i - start));
}

}  // namespace

std::string GetChrToken(std::string_view text, char sep, char open, size_t& pos, char close) {
  return NextToken(text, 1, open, pos, close, [&](size_t from) { return text.find(sep, from); });
}

std::string GetStrToken(std::string_view text, std::string_view sep, char open, size_t& pos, char close) {
  if (sep.empty()) {
    // Without a separator the whole rest is one token.
    std::string rest = pos >= 1 && pos <= text.size() ? std::string(text.substr(pos - 1)) : std::string();
    pos = text.size() + 1;
    return rest;
  }
  return NextToken(text, sep.size(), open, pos, close, [&](size_t from) { return text.find(sep, from); });
}

std::string AddQuotesIfNeed(std::string_view text, char sep, char open, char close) {
  // Quote characters inside the text also cause wrapping but are not doubled. The empty text stays
  // bare.
  if (!text.empty() &&
      (text.find(open) != std::string_view::npos || (close != open && text.find(close) != std::string_view::npos) ||
       text.find(sep) != std::string_view::npos))
    return open + std::string(text) + close;
  return std::string(text);
}

std::string AddQuotesIfNeed(std::string_view text) { return AddQuotesIfNeed(text, ' ', '"', '"'); }

std::string RemoveQuotesIfNeed(std::string_view text, char open, char close) {
  if (!text.empty() && text.front() == open && text.back() == close)
    return text.size() < 2 ? std::string() : std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string RemoveQuotesIfNeed(std::string_view text) { return RemoveQuotesIfNeed(text, '"', '"'); }

std::string StringToNameField(std::string_view text, std::string& rest, bool strip) {
  size_t pos = 1;
  const std::string first = GetChrToken(text, '.', '[', pos, ']');
  rest = pos <= text.size() ? std::string(text.substr(pos - 1)) : std::string();
  // With strip false the rest keeps its brackets, which StringToResource needs in order to split
  // it again.
  if (strip) rest = RemoveQuotesIfNeed(rest, '[', ']');
  return RemoveQuotesIfNeed(first, '[', ']');
}

std::string NameFieldToString(std::string_view name, std::string_view field) {
  if (field.empty()) return std::string(name);
  return std::string(name) + std::string(strConst::D) + std::string(field);
}

std::string StringToNameObject(std::string_view text, std::string& name, bool strip) {
  std::string rest;
  std::string first = StringToNameField(text, rest, strip);
  if (rest.empty()) {
    // A single part is the name and the object is empty: "n" gives "" and "n", while "o.n" gives
    // "o" and "n". StringToNameField treats a single part the other way round, as the first.
    name = first;
    return std::string();
  }
  name = rest;
  return first;
}

std::string NameObjectToString(std::string_view object, std::string_view name) {
  if (object.empty()) return std::string(name);
  return std::string(object) + std::string(strConst::D) + std::string(name);
}

std::string StringToNameIndex(std::string_view text, std::string& index) {
  const size_t open = text.rfind('[');
  if (open != std::string_view::npos) {
    const size_t close = text.find(']', open);
    // The bracket must close on the very last character: "a[3]" gives "a" and "3", but "a[3].b" is
    // returned whole with an empty index.
    if (close == text.size() - 1) {
      index = std::string(text.substr(open + 1, close - open - 1));
      return std::string(text.substr(0, open));
    }
  }
  index.clear();
  return std::string(text);
}

std::string NameIndexToString(std::string_view name, std::string_view index) {
  if (index.empty()) return std::string(name);
  return std::string(name) + strConst::OB + std::string(index) + strConst::CB;
}

std::string PairToString(std::string_view first, std::string_view second, std::string_view sep) {
  if (!second.empty() && second != first) return std::string(first) + std::string(sep) + std::string(second);
  return std::string(first);
}

std::string RangeToString(std::string_view w1, std::string_view b1, std::string_view w2, std::string_view b2,
                          std::string_view def) {
  // An empty b1 is handled apart because NameObjectToString would leave a dot hanging behind w1.
  const std::string first = b1.empty() ? std::string(w1) : NameObjectToString(w1, b1);
  std::string second;
  // clang-format off
  if (w1 == w2 && b1 == b2) second.clear();
  else if (w1 == w2) second = b2;
  else if (b2.empty()) second = w2;
  else second = NameObjectToString(w2, b2);
  // clang-format on
  const char* sep = b1.empty() || b2.empty() ? strConst::SDDS : strConst::SCS;
  std::string text = PairToString(first, second, sep);
  // A text equal to the default is written as empty, and the readers put def back in for an empty
  // text.
  if (text == def) text.clear();
  return text;
}

std::string RangeToString(std::string_view w1, std::string_view b1, std::string_view w2, std::string_view b2, int width,
                          std::string_view def) {
  // All four parts have to be numbers here, unlike in the overload without a width.
  const int nw1 = StrToInt(w1), nb1 = StrToInt(b1), nw2 = StrToInt(w2), nb2 = StrToInt(b2);
  const bool zeroDefault = def == strConst::Z;
  if (nw1 == nw2) {
    // Bits 0 to width - 1 are the whole word, so with width 8 the range 0 to 7 is written as the
    // word alone.
    if (nb1 == 0 && nb2 == width - 1) {
      if ((nw1 == 0 && zeroDefault) || w1 == def) return std::string();
      return std::string(w1);
    }
    if (nb1 == nb2) {
      // A single bit of word 0 is written as a dot and the bit. The reader finds an empty word
      // before the dot and fills in 0.
      if (nw1 == 0) {
        std::string text = std::string(strConst::D) + std::string(b1);
        return text == def ? std::string() : text;
      }
      return std::string(w1) + std::string(strConst::D) + std::string(b1);
    }
    // The word can be left out here because the reader, on meeting this separator, takes a lone
    // part as the bit.
    if (nw1 == 0 && zeroDefault) return std::string(b1) + strConst::SCS + std::string(b2);
    return std::string(w1) + std::string(strConst::D) + std::string(b1) + strConst::SCS + std::string(b2);
  }
  if (nb1 == 0 && nb2 == width - 1) return RangeToString(w1, "", w2, "", def);
  return RangeToString(w1, b1, w2, b2, def);
}

std::string StringToRange(std::string_view text, std::string& second, std::string_view sep) {
  const size_t p = sep.empty() ? std::string_view::npos : text.find(sep);
  if (p == std::string_view::npos) {
    // One value stands for a range from itself to itself, matching PairToString, which drops a
    // second value equal to the first.
    second = std::string(text);
    return std::string(text);
  }
  second = std::string(text.substr(p + sep.size()));
  return std::string(text.substr(0, p));
}

std::string StringToRange(std::string_view text, std::string& b1, std::string& w2, std::string& b2,
                          std::string_view def) {
  std::string t(text.empty() ? def : text);
  std::string w1;
  if (t.empty()) {
    b1.clear();
    w2.clear();
    b2.clear();
    return w1;
  }
  const size_t colon = t.find(strConst::SCS);
  const size_t dots = t.find(strConst::SDDS);
  std::string right;
  // Whichever separator comes first decides how a part without a dot is read: as a bit around SCS,
  // as a word around SDDS. That is why the two branches use different readers.
  const bool bitSplit = colon != std::string::npos && (dots == std::string::npos || dots > colon);
  const std::string left = StringToRange(t, right, bitSplit ? strConst::SCS : strConst::SDDS);
  if (bitSplit) {
    w1 = StringToNameObject(left, b1, true);
    w2 = StringToNameObject(right, b2, true);
  } else {
    w1 = StringToNameField(left, b1, true);
    w2 = StringToNameField(right, b2, true);
  }
  // A range within one word names it only on the left, so an empty second word repeats the first.
  if (w2.empty()) w2 = w1;
  return w1;
}

std::string StringToRange(std::string_view text, std::string& b1, std::string& w2, std::string& b2, int width,
                          std::string_view def) {
  std::string w1 = StringToRange(text, b1, w2, b2, def);
  // Missing bits widen the range to whole words: "5" with width 8 becomes word 5, bits 0 to 7. An
  // absent word becomes 0.
  if (b1.empty()) b1.assign(1, '0');
  if (w2.empty()) w2.assign(1, '0');
  if (b2.empty()) b2 = IntToStr(width - 1);
  if (w1.empty()) w1.assign(1, '0');
  return w1;
}

int StringToRange(std::string_view text, int& b1, int& w2, int& b2, int width, std::string_view def) {
  std::string sb1, sw2, sb2;
  const std::string sw1 = StringToRange(text, sb1, sw2, sb2, width, def);
  const int w1 = StrToInt(sw1);
  b1 = StrToInt(sb1);
  w2 = StrToInt(sw2);
  b2 = StrToInt(sb2);
  return w1;
}

namespace {

std::string BracketIfNeed(std::string_view name) { return AddQuotesIfNeed(name, '.', '[', ']'); }

std::string AppendIndex(std::string text, std::string_view index) {
  // An index with a leading dot brings its own separator and is appended as it is; others get
  // brackets. StringToResource returns numeric endings in the dotted form, so they are written
  // back the same way.
  if (!index.empty() && index.front() == '.') return text + std::string(index);
  return NameIndexToString(text, index);
}

}  // namespace

std::string ResourceToString(std::string_view owner, std::string_view device, std::string_view resource,
                             std::string_view index) {
  // An empty device leaves no dot behind, and in the next step an empty body leaves the owner
  // alone.
  const std::string body = NameObjectToString(BracketIfNeed(device), BracketIfNeed(resource));
  return AppendIndex(NameFieldToString(BracketIfNeed(owner), body), index);
}

std::string StringToResource(std::string_view text, std::string& device, std::string& resource, std::string& index) {
  const std::string name = StringToNameIndex(text, index);
  std::string rest;
  const std::string owner = StringToNameField(name, rest, false);
  if (rest.empty()) {
    device.clear();
    // With nothing behind the owner, the bracketed part is the resource, not an index: "own[res]"
    // gives "res". A bracketed last part as in "own.[a.b]" also arrives here, since
    // StringToNameIndex has already taken "a.b" off.
    resource = index;
    index.clear();
    return owner;
  }
  std::string r1, r2, dropped;
  device = StringToNameField(rest, r1, true);
  resource = StringToNameField(r1, r2, true);
  const std::string tail = StringToNameField(r2, dropped, true);
  if (index.empty()) {
    if (IsIntegerText(tail)) {
      // For "own.dev.res.3" the tail is "3" and the index becomes ".3", its dot telling
      // AppendIndex to leave out the brackets.
      index = std::string(strConst::D) + tail;
    } else if (IsIntegerText(resource)) {
      // The number sits one place early: "own.res.3" was split into device "res" and resource "3",
      // so the number becomes the index and "res" moves over to the resource.
      index = std::string(strConst::D) + resource;
      resource = device;
      device.clear();
    } else if (resource.empty()) {
      resource = device;
      device.clear();
    }
  } else if (resource.empty()) {
    // Two parts with a bracketed index, as in "own.res[3]", name no device, so "res" is moved from
    // there to the resource.
    resource = device;
    device.clear();
  }
  return owner;
}

std::string ResourceToString(std::string_view device, std::string_view resource, std::string_view index) {
  std::string text = BracketIfNeed(device);
  if (!resource.empty()) {
    text += '.';
    // The resource goes in without brackets even if it has dots, since the matching reader splits
    // off only the device and keeps the rest together.
    text += resource;
  }
  return AppendIndex(text, index);
}

std::string StringToResource(std::string_view text, std::string& resource, std::string& index) {
  size_t pos = 1;
  const std::string device = RemoveQuotesIfNeed(GetChrToken(text, '.', '[', pos, ']'), '[', ']');
  const std::string rest = pos <= text.size() ? std::string(text.substr(pos - 1)) : std::string();
  if (rest.empty()) {
    resource.clear();
    index.clear();
    return device;
  }
  if (rest.back() == ']') {
    const size_t open = rest.rfind('[');
    if (open != std::string::npos) {
      resource = rest.substr(0, open);
      // The two characters left out are the brackets: "res[12]" has size 7 and open 3, which
      // leaves the 2 characters "12".
      index = rest.substr(open + 1, rest.size() - open - 2);
    }
    return device;
  }
  const size_t dot = rest.rfind('.');
  if (dot != std::string::npos && IsIntegerText(std::string_view(rest).substr(dot + 1))) {
    resource = rest.substr(0, dot);
    // The index keeps its dot: a rest of "a.b.3" gives resource "a.b" and index ".3". If the last
    // part is not an integer, the whole rest is the resource.
    index = rest.substr(dot);
  } else {
    resource = rest;
    index.clear();
  }
  return device;
}

}  // namespace core
