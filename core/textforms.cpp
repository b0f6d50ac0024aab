/*
 * Packs a few values into one line of text and takes such lines apart again. Many of the writers
 * leave a part out when it is empty or equal to a default, and the matching reader fills that
 * value in when the separator is absent, so both sides must be given the same default. Readers
 * return the main part and hand the others back through references. Whether a reader looks for the
 * first or the last separator decides which part may itself contain one. The rest are helpers for
 * formatting, quoting and comparing text.
 */
#include "core/textforms.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/keywords.h"
#include "core/strconst.h"
#include "core/strconv.h"
#include "core/stringsupport.h"

namespace core {

std::string NameToString(std::string_view name, std::string_view description) {
  // A description equal to the name is not written, and StringToName returns the whole text for
  // both when it finds no separator, so "a" with "a" reads back unchanged. An empty description
  // comes back as the name.
  if (description.empty() || description == name) return std::string(name);
  return std::string(name) + strConst::SQ + std::string(description) + strConst::Q;
}

std::string StringToName(std::string_view text, std::string& name) {
  // The last separator is used, so the name may contain it but the description may not.
  const size_t p = text.rfind(strConst::SQ);
  if (p == std::string_view::npos) {
    name = std::string(text);
    return std::string(text);
  }
  name = std::string(text.substr(0, p));
  const std::string_view after = text.substr(p + 2);
  // The final character is dropped as the closing one without a look at what it is. The empty case
  // is split off because size() - 1 would wrap around.
  return std::string(after.empty() ? after : after.substr(0, after.size() - 1));
}

std::string AssignToString(std::string_view left, std::string_view right, bool assign) {
  return std::string(left) + (assign ? strConst::SES : strConst::SMS) + std::string(right);
}

bool StringToAssign(std::string_view text, std::string& left, std::string& right) {
  // The assignment separator is sought in the whole text first, so it wins even when the other one
  // stands further left.
  size_t p = text.find(strConst::SES);
  const bool assign = p != std::string_view::npos;
  if (!assign) p = text.find(strConst::SMS);
  // False is returned both here and for the second separator. Only here do left and right keep
  // their old values, so the result alone does not tell the two cases apart.
  if (p == std::string_view::npos) return false;
  left = std::string(text.substr(0, p));
  right = std::string(text.substr(p + 3));
  return assign;
}

std::string SectionToString(std::string_view name) {
  return std::string(strConst::OB) + std::string(name) + strConst::CB;
}

std::string StringToSection(std::string_view text) {
  // Only the opening bracket is checked and the last character goes with it: "[ab]" has 4
  // characters, so 2 are taken from position 1. A lone "[" gives the empty text.
  if (!text.empty() && text[0] == '[') return std::string(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0));
  return std::string(text);
}

std::string FileAttrToString(std::string_view rest, int attributes, int level) {
  // Zero attributes are not written: level 1 and "A" give "<1>A", and with attributes 16 "16<1>A".
  std::string s = attributes ? IntToStr(attributes) : std::string();
  s += '<';
  s += IntToStr(level);
  s += '>';
  s += rest;
  return s;
}

std::string StringToFileAttr(std::string_view line, int& attributes, int& level) {
  const size_t lt = line.find('<');
  // The closing bracket is sought only behind the opening one, and the first pair counts, so the
  // rest of the line may contain angle brackets of its own.
  const size_t gt = lt == std::string_view::npos ? std::string_view::npos : line.find('>', lt);
  if (gt == std::string_view::npos) throw EConvertError("'" + std::string(line) + "' is not a valid tree line");
  // Nothing before the bracket means zero attributes. They are stored before the level is
  // converted, so a bad level throws with attributes already changed.
  attributes = lt == 0 ? 0 : StrToInt(line.substr(0, lt));
  level = StrToInt(line.substr(lt + 1, gt - lt - 1));
  return std::string(line.substr(gt + 1));
}

std::string IndexFileToString(std::string_view name, std::string_view file) {
  if (file.empty()) return std::string(name);
  return std::string(name) + strConst::SVS + std::string(file);
}

std::string StringToIndexFile(std::string_view text, std::string& file) {
  const size_t p = text.find(strConst::SVS);
  if (p == std::string_view::npos) {
    file.clear();
    return TrimRight(text);
  }
  file = std::string(text.substr(p + 3));
  // Only the name is trimmed, which lets lists pad their names into columns; the file part is kept
  // exactly as written.
  return TrimRight(text.substr(0, p));
}

std::string FileTargetToString(std::string_view file, std::string_view target) {
  if (target.empty()) return std::string(file);
  return std::string(file) + strConst::Dz + std::string(target);
}

std::string StringToFileTarget(std::string_view text, std::string& target) {
  const size_t p = text.find('#');
  if (p == std::string_view::npos) {
    target.clear();
    return std::string(text);
  }
  // target is assigned before the file part is copied, so text must not be a view of the same
  // string.
  target = std::string(text.substr(p + 1));
  return std::string(text.substr(0, p));
}

std::string ArrayToString(std::string_view name, int count) {
  // Only a count of 1 is implied by a bare name; 0 and negative counts are written out, and the
  // reader gives 1 when there is no bracket.
  if (count == 1) return std::string(name);
  return std::string(name) + strConst::OB + IntToStr(count) + strConst::CB;
}

std::string StringToArray(std::string_view text, int& count) {
  const size_t p = text.rfind('[');
  if (p == std::string_view::npos) {
    count = 1;
    return std::string(text);
  }
  const std::string_view inner = text.substr(p + 1);
  count = StrToInt(inner.empty() ? inner : inner.substr(0, inner.size() - 1));
  return std::string(text.substr(0, p));
}

namespace {

std::string JoinedForm(std::string_view name, const CTextList& items, const char* open, const char* close) {
  if (items.empty()) return std::string(name);
  return std::string(name) + open + ListToString(items, strConst::CS) + close;
}

std::string SplitForm(std::string_view text, CTextList& items, std::string_view open) {
  // Clearing first makes a text without the opening read as an empty list, which matches
  // JoinedForm writing a bare name for one. The last opening is used, so an item must not contain
  // it.
  items.clear();
  const size_t p = text.rfind(open);
  if (p == std::string_view::npos) return std::string(text);
  // The items run from behind the opening character to the last character.
  StringToList(text, items, p + open.size(), 1, strConst::CS, false);
  return std::string(text.substr(0, p));
}

}  // namespace

std::string ArrayToString(std::string_view name, const CTextList& items) {
  return JoinedForm(name, items, strConst::SOFB, strConst::CFB);
}

std::string StringToArray(std::string_view text, CTextList& items) { return SplitForm(text, items, strConst::SOFB); }

std::string FunctionToString(std::string_view name, const CTextList& items) {
  return JoinedForm(name, items, strConst::ORB, strConst::CRB);
}

std::string StringToFunction(std::string_view text, CTextList& items) { return SplitForm(text, items, strConst::ORB); }

std::string NameColorToString(std::string_view name, int32_t color, int32_t def) {
  // The colour is left out only when it equals def, so reading with another def would yield
  // another colour.
  if (color == def) return std::string(name);
  return std::string(name) + strConst::SCS + ColorToString(color);
}

std::string StringToNameColor(std::string_view text, int32_t& color, int32_t def) {
  const size_t p = text.rfind(strConst::SCS);
  if (p == std::string_view::npos) {
    color = def;
    return std::string(text);
  }
  color = StringToColor(text.substr(p + 3));
  return std::string(text.substr(0, p));
}

namespace {

std::string PairForm(std::string_view name, int a, int b, const char* open, const char* close) {
  return std::string(name) + open + IntToStr(a) + strConst::CS + IntToStr(b) + close;
}

// Reads "name<open>a, b<close>" (the suffix found by its last occurrence); false
// without the suffix.
bool ReadPairForm(std::string_view text, std::string_view open, std::string& name, int& a, int& b) {
  const size_t p = text.rfind(open);
  if (p == std::string_view::npos) return false;
  std::string_view inner = text.substr(p + open.size());
  // The closing character is removed unseen; the check is needed because remove_suffix on an empty
  // view is undefined.
  if (!inner.empty()) inner.remove_suffix(1);
  const size_t comma = inner.find(strConst::CS);
  if (comma == std::string_view::npos)
    throw EConvertError("'" + std::string(inner) + "' is not a valid pair of numbers");
  a = StrToInt(inner.substr(0, comma));
  b = StrToInt(inner.substr(comma + 2));
  // name is set last, after both numbers were converted, so an exception leaves it alone, although
  // a may already hold the new value.
  name = std::string(text.substr(0, p));
  return true;
}

}  // namespace

std::string NamePosToString(std::string_view name, int x, int y, int defX, int defY) {
  // Both values must equal their defaults to be dropped: 5 and 0 with defaults 0 and 0 are written
  // as a pair.
  if (x == defX && y == defY) return std::string(name);
  return PairForm(name, x, y, strConst::SORB, strConst::CRB);
}

std::string StringToNamePos(std::string_view text, int& x, int& y, int defX, int defY) {
  std::string name;
  if (ReadPairForm(text, strConst::SORB, name, x, y)) return name;
  x = defX;
  y = defY;
  return std::string(text);
}

std::string NameCodeToString(std::string_view name, int code) {
  // The code is written even when it is 0. The reader takes the last opening, so a name that
  // contains one itself still reads back whole.
  return std::string(name) + strConst::SORB + IntToStr(code) + strConst::CRB;
}

std::string StringToNameCode(std::string_view text, int& code) {
  const size_t p = text.rfind(strConst::SORB);
  if (p == std::string_view::npos) {
    code = 0;
    return std::string(text);
  }
  std::string_view inner = text.substr(p + 2);
  if (!inner.empty()) inner.remove_suffix(1);
  code = StrToInt(inner);
  return std::string(text.substr(0, p));
}

std::string NameSizeToString(std::string_view name, int w, int h, int defW, int defH) {
  if (w == defW && h == defH) return std::string(name);
  return PairForm(name, w, h, strConst::SL, strConst::G);
}

std::string StringToNameSize(std::string_view text, int& w, int& h, int defW, int defH) {
  std::string name;
  if (ReadPairForm(text, strConst::SL, name, w, h)) return name;
  w = defW;
  h = defH;
  return std::string(text);
}

std::string AddDotIfNeed(std::string_view text) {
  if (text.empty()) return std::string();
  const char last = text.back();
  if (last == '.' || last == '!' || last == '?') return std::string(text);
  return std::string(text) + strConst::D;
}

std::string FormatString(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf returns the length the full text needs, not what it stored: a 5000-character result
  // gives n = 5000 and has to be cut to the 4095 that fit before the terminator.
  return std::string(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

std::string FormatText(const std::string& format, const CTextList& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width, precision and length, then the conversion letter.
    size_t k = i + 1;
    // For "%5.2f" k passes over "5.2" and stops at "f". Whatever character ends the run counts as
    // the conversion letter, so a plain percent sign in a text must be doubled.
    while (k < format.size() && std::string_view("-+ #0123456789.*hlLqjzt").find(format[k]) != std::string_view::npos)
      ++k;
    if (k >= format.size()) break;  // a lone "%" at the end
    if (next < args.size()) out += args[next];
    // The count goes on past the end of args, so surplus conversions vanish one by one. A "*"
    // width takes no argument of its own.
    ++next;
    // i now stands on the conversion letter and the loop's own step moves past it.
    i = k;
  }
  return out;
}

std::string DoubleCharToOne(std::string_view text, char c) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    s += text[i];
    // Characters are consumed in pairs, so four in a row become two, and three also become two
    // because the last has no partner.
    if (text[i] == c && i + 1 < text.size() && text[i + 1] == c) ++i;
  }
  return s;
}

std::string StringToLine(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : 0;
    // Doubled characters are tested before the line break escape, so two backslashes followed by
    // "n" give a backslash and an "n", not a new line.
    if ((c == '\'' && next == '\'') || (c == '\\' && next == '\\')) {
      s += c;
      ++i;
    } else if (c == '\\' && next == 'n') {
      s += '\n';
      ++i;
    } else {
      s += c;
    }
  }
  // The outer quotes come off after the escapes are resolved: 'it''s' first becomes 'it's' and
  // then it's. Only the first character is checked, and the last goes with it.
  if (!s.empty() && s[0] == '\'') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
  return s;
}

std::string LineToString(std::string_view text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool last = i + 1 == text.size();
    if (text[i] == '\'') {
      // A leading apostrophe starts the literal with the character code itself.
      s += i == 0 ? "#" : strConst::ASPSDz;
      s += "39";
      // The quoted run is reopened only when more text follows, so a lone apostrophe gives just
      // #39.
      if (!last) s += strConst::SPSA;
    } else {
      if (i == 0) s += '\'';
      s += text[i];
      if (last) s += '\'';
    }
  }
  return s;
}

size_t CountEqu(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

size_t CountEquIC(std::string_view a, std::string_view b) {
  // Only the letters a to z are folded, whatever the locale; bytes of other characters must match
  // exactly.
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  size_t n = 0;
  while (n < a.size() && n < b.size() && up(a[n]) == up(b[n])) ++n;
  return n;
}

char* StrDup(const char* text) {
  // Null is treated as empty, so the caller gets a one-byte string to release in either case, and
  // memcpy is not reached with a null source.
  const size_t n = text ? std::strlen(text) : 0;
  char* copy = new char[n + 1];
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

CTextList& FillEmptyItems(CTextList& lines, size_t count) {
  // Going forward lets a run of empty lines take the same text: "a", "", "" becomes three times
  // "a". The first line has nothing before it and stays empty.
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].empty()) lines[i] = lines[i - 1];
  // back() below needs an element, so an empty list gets one empty line even for a count of 0.
  // Longer lists are not cut.
  if (lines.empty()) lines.emplace_back();
  while (lines.size() < count) lines.push_back(lines.back());
  return lines;
}

}  // namespace core
