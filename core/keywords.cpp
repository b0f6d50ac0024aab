/*
 * Writes links, comparisons, breakpoints, typed values, short-cuts and colours as one-line texts
 * and reads them back. A writer and its reader share one constant table, mostly indexed by the
 * enum or bit value, so reordering or rewording a table changes which stored lines can still be
 * read. Breakpoint states and actions instead take their words from the provider behind
 * LanguageTexts, so such a line must be read under the same words it was written with. Readers
 * hand back the parts through reference parameters, and several leave these untouched when nothing
 * matches, so callers preset them.
 */
#include "core/keywords.h"

#include <algorithm>
#include <cstdio>

#include "core/langtexts.h"
#include "core/strconst.h"
#include "core/strconv.h"

namespace core {

namespace {

// Filled at run time during start-up, so static constructors in other files cannot count on its
// lists being there yet.
const CDefaultLanguageTexts gDefaultTexts;
// Asked again for each lookup and not owned here, so a newly set provider counts from the next
// conversion on.
const CLanguageTexts* gTexts = &gDefaultTexts;

}  // namespace

const CLanguageTexts& LanguageTexts() { return *gTexts; }
void SetLanguageTexts(const CLanguageTexts* provider) { gTexts = provider ? provider : &gDefaultTexts; }

namespace {

// Texts of the group values 0..7 of the two link ends; null where a value has none.
const char* const kLeftEnd[8] = {" -", " <-", nullptr, " <?-", nullptr, " <~-", nullptr, " <~?-"};
// One text from each table makes the arrow: type 25 is 3 * 8 + 1, so "a" and "b" give "a <?-> b".
// The blank opening the left texts and closing the right ones belongs to the arrow and is removed
// with it on reading.
const char* const kRightEnd[8] = {" ", "> ", nullptr, "?> ", nullptr, "~> ", nullptr, "?~> "};
// The values that have a text, with the plain end last, so that an arrow anywhere in the text is
// preferred to a plain " -" standing before it.
const int kGroupOrder[5] = {7, 5, 3, 1, 0};

}  // namespace

std::string LinkToString(CLinkType type, std::string_view source, std::string_view target) {
  const char* left = kLeftEnd[(type >> 3) & 7];
  const char* right = kRightEnd[type & 7];
  // Groups without a text of their own are written as the plain end.
  return std::string(source) + (left ? left : kLeftEnd[0]) + (right ? right : kRightEnd[0]) + std::string(target);
}

// Splits at the first left end, in the order of kGroupOrder, that is directly followed by a right
// end. "a - b <- c" therefore gives the source "a - b", the target "c" and the type 1 * 8 + 0 = 8.
CLinkType StringToLink(std::string_view text, std::string& source, std::string& target) {
  for (int l : kGroupOrder) {
    const std::string_view left = kLeftEnd[l];
    // A left end without a right end behind it is part of a name, so the search goes on: in "a -5
    // - b" the " -" before the 5 is passed over and the source becomes "a -5".
    for (size_t p = text.find(left); p != std::string_view::npos; p = text.find(left, p + 1)) {
      const std::string_view behind = text.substr(p + left.size());
      for (int r : kGroupOrder) {
        const std::string_view right = kRightEnd[r];
        if (StartsWith(behind, right)) {
          source = std::string(text.substr(0, p));
          target = std::string(behind.substr(right.size()));
          return CLinkType(l * 8 + r);
        }
      }
    }
  }
  // Also the value of a plain " - " link; here, however, source and target keep what the caller
  // put in.
  return 0;
}

namespace {
// Indexed by CCompareType. The blanks on both sides are needed: they keep " < " from being found
// inside " <= ".
const char* const kCompareTexts[7] = {" ? ", " == ", " != ", " <= ", " < ", " >= ", " > "};
}

const char* CompareTypeText(CCompareType type) {
  return type <= CCompareType::ctGreater ? kCompareTexts[size_t(type)] : kCompareTexts[0];
}

std::string CompareToString(std::string_view left, CCompareType type, int value) {
  return std::string(left) + CompareTypeText(type) + IntToStr(value);
}

// Operators are tried by type, from ctGreater down, and not by their place in the text. ctNone
// comes back both for " ? ", with left and value set, and for a text without an operator, with
// both unchanged.
CCompareType StringToCompare(std::string_view text, std::string& left, int& value) {
  for (int t = int(CCompareType::ctGreater); t >= 0; --t) {
    const std::string_view op = kCompareTexts[t];
    // The last occurrence counts, so the left side may hold the same operator: "a == b == 3" gives
    // "a == b" and 3.
    const size_t p = text.rfind(op);
    if (p == std::string_view::npos) continue;
    // Converted before left is assigned, so a conversion that throws leaves both outputs as they
    // were.
    const int v = StrToInt(text.substr(p + op.size()));
    left = std::string(text.substr(0, p));
    value = v;
    return CCompareType(t);
  }
  return CCompareType::ctNone;
}

namespace {

// Any index outside the list gives an empty text, which lets the break writers take codes the
// current language has no line for.
std::string LineOf(const std::vector<std::string>& list, int index) {
  return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : std::string();
}

// The lists are searched as string lists search: without regard to case.
int IndexOf(const std::vector<std::string>& list, std::string_view text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SameText(list[i], text)) return int(i);
  return -1;
}

// Reads a double-quoted text at the start of s: up to the next quote followed by a
// blank (both removed), or, without one, all but the last character.
std::string ReadQuoted(std::string& s) {
  // The search starts behind the opening quote. Quotes inside the text survive unless a blank
  // follows them: from "s="x"" Log the value is s="x" and Log stays in s.
  const size_t p = s.find(std::string_view(strConst::QS), 1);
  std::string value;
  if (p != std::string::npos) {
    value = s.substr(1, p - 1);
    s.erase(0, p + 2);
  } else {
    // The closing quote is taken to be the last character; the size test keeps a lone quote from
    // making the length negative.
    value = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    s.clear();
  }
  return value;
}

// The word up to the next blank (removed), or the whole rest.
std::string NextWord(std::string& s) {
  const size_t p = s.find(' ');
  std::string word = s.substr(0, p);
  s.erase(0, p == std::string::npos ? s.size() : p + 1);
  return word;
}

// Unknown words become 0, the line before the default state 1.
CBreakState StateOf(std::string_view text) {
  const int i = IndexOf(LanguageTexts().StateName(), text);
  return i < 0 ? 0 : i;
}

}  // namespace

std::string BreakStateToString(CBreakState state) { return LineOf(LanguageTexts().StateName(), state); }
std::string BreakActionToString(CBreakAction action) { return LineOf(LanguageTexts().ActionName(), action); }
CBreakState StringToBreakState(std::string_view text) {
  return std::max(IndexOf(LanguageTexts().StateName(), text), 0);
}
CBreakAction StringToBreakAction(std::string_view text) {
  return std::max(IndexOf(LanguageTexts().ActionName(), text), 0);
}

// Writes file and line, then only the fields that differ from their defaults (count 0, action 1,
// state 1, empty texts). The order is fixed because the reader tells the fields apart by their
// place and first character.
std::string SourceBreakToString(std::string_view file, int line, std::string_view condition, int count,
                                CBreakAction action, std::string_view actionValue, CBreakState state) {
  std::string s(file);
  if (file.find(' ') != std::string_view::npos) {
    s.insert(s.begin(), '"');
    s += '"';
  }
  s += ' ';
  s += IntToStr(line);
  // An action value right behind the line number would read back as the condition:
  // an empty condition is then written as "" so the line reads back exactly.
  const bool emptyConditionNeeded = condition.empty() && count == 0 && action == 1 && !actionValue.empty();
  if (!condition.empty() || emptyConditionNeeded) s += " \"" + std::string(condition) + "\"";
  if (count != 0) s += ' ' + IntToStr(count);
  if (action != 1) s += ' ' + BreakActionToString(action);
  if (!actionValue.empty()) s += " \"" + std::string(actionValue) + "\"";
  if (state != 1) s += ' ' + BreakStateToString(state);
  return s;
}

// Consumes s from the left, one field at a time, and stops as soon as it is empty, so omitted
// fields keep the defaults set after the line number. A quoted text is the condition when it
// follows the line number directly, and the action value when it comes later.
std::string StringToSourceBreak(std::string_view text, int& line, std::string& condition, int& count,
                                CBreakAction& action, std::string& actionValue, CBreakState& state) {
  std::string s(text);
  std::string file;
  if (!s.empty() && s[0] == '"') {
    const size_t p = s.find('"', 1);
    if (p == std::string::npos) {
      file = s.substr(1);
      s.clear();
    } else {
      file = s.substr(1, p - 1);
      // Drops the closing quote and the blank behind it; the limit covers a text that ends with
      // the quote.
      s.erase(0, std::min(s.size(), p + 2));
    }
  } else {
    file = NextWord(s);
  }
  line = StrToInt(NextWord(s));
  condition.clear();
  count = 0;
  action = 1;
  actionValue.clear();
  state = 1;
  if (s.empty()) return file;
  if (s[0] == '"') condition = ReadQuoted(s);
  if (s.empty()) return file;
  // A leading digit marks the count, so action and state names must not begin with one.
  if (s[0] >= '0' && s[0] <= '9') count = StrToInt(NextWord(s));
  if (s.empty()) return file;
  if (s[0] == '"') {
    actionValue = ReadQuoted(s);
    if (!s.empty()) state = StateOf(s);
    return file;
  }
  // Works on a copy, because the word may turn out to belong to the state, which needs the
  // untouched rest. An action name has to be a single word to be found here, while a state name
  // may contain blanks.
  std::string rest = s;
  const std::string word = NextWord(rest);
  const int a = IndexOf(LanguageTexts().ActionName(), word);
  if (a > 0) {
    action = a;
    s = rest;
    if (s.empty()) return file;
    if (s[0] == '"') actionValue = ReadQuoted(s);
    if (!s.empty()) state = StateOf(s);
    return file;
  }
  state = StateOf(s);
  return file;
}

namespace {
const char* const kCurrentDirTexts[4] = {" ? ", "translator", "project", "source"};
// Indexed by CValueFormat. The same words serve as bare format names and, through PlainMarker and
// ArrayMarker, as separators inside value lines.
const char* const kFormatKeywords[9] = {"?", "bin", "dec", "sgn", "hex", "str", "strz", "bool", "flt"};

std::string PlainMarker(int f) { return std::string(" ") + kFormatKeywords[f] + ": "; }
std::string ArrayMarker(int f) { return std::string(" ") + kFormatKeywords[f] + "["; }
}  // namespace

std::string CurrentDirToString(CCurrentDir dir) {
  return dir <= CCurrentDir::cdSource ? kCurrentDirTexts[size_t(dir)] : kCurrentDirTexts[0];
}

// Unlike the state and action names, these words must match exactly, including case.
CCurrentDir StringToCurrentDir(std::string_view text) {
  for (int i = 0; i < 4; ++i)
    if (text == kCurrentDirTexts[i]) return CCurrentDir(i);
  return CCurrentDir::cdUnknown;
}

std::string ValueFormatToString(CValueFormat format) {
  return format <= CValueFormat::vfFlt ? kFormatKeywords[size_t(format)] : kFormatKeywords[0];
}

CValueFormat StringToValueFormat(std::string_view text) {
  for (int f = int(CValueFormat::vfFlt); f >= int(CValueFormat::vfBin); --f)
    if (text == kFormatKeywords[f]) return CValueFormat(f);
  return CValueFormat::vfUnknown;
}

std::string ValueToString(std::string_view name, std::string_view value, CValueFormat format) {
  return std::string(name) + PlainMarker(format <= CValueFormat::vfFlt ? int(format) : 0) + std::string(value);
}

// A count equal to strConst::O selects the plain form, which StringToArrayValue reads back with
// the count "1".
std::string ArrayValueToString(std::string_view name, std::string_view value, std::string_view count,
                               CValueFormat format) {
  if (count == strConst::O) return ValueToString(name, value, format);
  return std::string(name) + ArrayMarker(format <= CValueFormat::vfFlt ? int(format) : 0) + std::string(count) +
         strConst::CBCS + std::string(value);
}

// The leftmost marker splits the line, so a value may contain marker text but a name may not: "n
// str: a dec: 5" gives the name "n", vfStr and the value "a dec: 5". Without a marker, name and
// format stay unchanged.
std::string StringToValue(std::string_view line, std::string& name, CValueFormat& format) {
  size_t best = std::string_view::npos;
  int bestFormat = 0;
  for (int f = int(CValueFormat::vfFlt); f >= int(CValueFormat::vfBin); --f) {
    const size_t p = line.find(PlainMarker(f));
    // npos is the largest size_t, so a marker that is not found can never pass this test.
    if (p < best) {
      best = p;
      bestFormat = f;
    }
  }
  if (best == std::string_view::npos) return strConst::Z;
  name = std::string(line.substr(0, best));
  format = CValueFormat(bestFormat);
  return std::string(line.substr(best + PlainMarker(bestFormat).size()));
}

// Looks for plain and array markers together and takes the leftmost of either kind. In "buf
// hex[4]: 01 02" the marker " hex[" starts at 3, the count runs from 8 to the "]" at 9, and the
// value starts at 12.
std::string StringToArrayValue(std::string_view line, std::string& name, std::string& count, CValueFormat& format) {
  size_t best = std::string_view::npos;
  int bestFormat = 0;
  bool array = false;
  for (int f = int(CValueFormat::vfFlt); f >= int(CValueFormat::vfBin); --f) {
    const size_t p = line.find(PlainMarker(f));
    if (p < best) {
      best = p;
      bestFormat = f;
      array = false;
    }
    const size_t q = line.find(ArrayMarker(f));
    if (q < best) {
      best = q;
      bestFormat = f;
      array = true;
    }
  }
  if (best == std::string_view::npos) return strConst::Z;
  if (!array) {
    name = std::string(line.substr(0, best));
    format = CValueFormat(bestFormat);
    count.assign(1, '1');
    return std::string(line.substr(best + PlainMarker(bestFormat).size()));
  }
  const size_t open = best + ArrayMarker(bestFormat).size();
  const size_t close = line.find(strConst::CBCS, open);
  if (close == std::string_view::npos) return strConst::Z;  // an array marker without its "]: "
  // The outputs are assigned only once the closing text is found, so a failed read changes none of
  // them.
  name = std::string(line.substr(0, best));
  format = CValueFormat(bestFormat);
  count = std::string(line.substr(open, close - open));
  // The 3 is the length of "]: " and has to follow any change of strConst::CBCS.
  return std::string(line.substr(close + 3));
}

namespace {
const char* const kTypePrefixes[3] = {"none ", "signed ", "unsigned "};
}

std::string NameTypeToString(std::string_view name, CVariableType type) {
  return std::string(type <= CVariableType::vtUnsigned ? kTypePrefixes[size_t(type)] : kTypePrefixes[0]) +
         std::string(name);
}

// Without a known prefix the whole text is returned and type is left alone, so the caller must set
// it first.
std::string StringToNameType(std::string_view text, CVariableType& type) {
  for (CVariableType t : {CVariableType::vtUnsigned, CVariableType::vtSigned, CVariableType::vtNone}) {
    const std::string_view prefix = kTypePrefixes[size_t(t)];
    // The strict comparison demands a name behind the prefix; "signed " alone counts as a name.
    if (text.size() > prefix.size() && StartsWith(text, prefix)) {
      type = t;
      return std::string(text.substr(prefix.size()));
    }
  }
  return std::string(text);
}

namespace {

constexpr uint16_t scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

// The stored name of a key code; empty for keys without one.
std::string KeyName(uint8_t key) {
  static const char* const kNamed[] = {"BkSp", "Tab"};
  static const char* const kMoves[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
  if (key == 0x08 || key == 0x09) return kNamed[key - 0x08];
  if (key == 0x0D) return "Enter";
  if (key == 0x1B) return "Esc";
  // The table follows the key codes from 0x20 to 0x28, so its order must not change.
  if (key >= 0x20 && key <= 0x28) return kMoves[key - 0x20];
  if (key == 0x2D) return "Ins";
  if (key == 0x2E) return "Del";
  if (key >= 0x30 && key <= 0x39) return std::string(1, char('0' + key - 0x30));
  if (key >= 0x41 && key <= 0x5A) return std::string(1, char('A' + key - 0x41));
  // Keypad digits share their names with the digit row, so keypad 5 (0x65) is written as "5" and
  // read back as 0x35.
  if (key >= 0x60 && key <= 0x69) return std::string(1, char('0' + key - 0x60));
  // 0x70 gives F1 and 0x87 gives F24.
  if (key >= 0x70 && key <= 0x87) return std::string(1, 'F') + IntToStr(key - 0x6F);
  return std::string();
}

}  // namespace

// Modifiers are written in a fixed order: 0x6074 holds Shift, Ctrl and the key 0x74, giving
// "Shift+Ctrl+F5".
std::string ShortCutToText(uint16_t code) {
  const std::string name = KeyName(uint8_t(code & 0xFF));
  if (name.empty()) return std::string();
  std::string s;
  if (code & scShift) s += "Shift+";
  if (code & scCtrl) s += "Ctrl+";
  if (code & scAlt) s += "Alt+";
  return s + name;
}

uint16_t TextToShortCut(std::string_view text) {
  uint16_t mods = 0;
  // Passes repeat until one removes nothing, so the prefixes may come in any order and case. A
  // prefix is removed only if text remains behind it.
  for (bool more = true; more;) {
    more = false;
    for (auto [prefix, bit] :
         {std::pair<std::string_view, uint16_t>{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}}) {
      if (text.size() > prefix.size() && SameText(text.substr(0, prefix.size()), prefix)) {
        mods |= bit;
        text.remove_prefix(prefix.size());
        more = true;
      }
    }
  }
  // The first key code with that name (the digit row before the keypad).
  for (int key = 0x08; key <= 0xFF; ++key)
    if (SameText(KeyName(uint8_t(key)), text) && !text.empty()) return uint16_t(mods | key);
  return 0;
}

std::string ShortCutToString(uint16_t code) {
  if (code == 0) return std::string();
  std::string s = ShortCutToText(code);
  // Keys without a name are stored as the number of the whole code, which keeps the modifier bits
  // too.
  if (s.empty()) s = std::string(strConst::Dl) + IntToStr(code);
  return s;
}

uint16_t StringToShortCut(std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() > 1 && text[0] == '$') return uint16_t(StrToLongPrefix(text.substr(1)));
  return TextToShortCut(text);
}

namespace {

struct ColorName {
  int32_t value;
  const char* name;
};

// Composed as unsigned, since 0xFF000000 does not fit a positive int32_t; Sys(0x0F) is the colour
// 0xFF00000F.
constexpr int32_t Sys(int index) { return int32_t(0xFF000000u | unsigned(index)); }

// Searched from the top in both directions: for two names with one value, the first would be
// written and both would be read.
const ColorName kColors[] = {
    // clang-format off
    {0x000000, "clBlack"},      {0x000080, "clMaroon"},    {0x008000, "clGreen"},
    {0x008080, "clOlive"},      {0x800000, "clNavy"},      {0x800080, "clPurple"},
    {0x808000, "clTeal"},       {0x808080, "clGray"},      {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},        {0x00FF00, "clLime"},      {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},       {0xFF00FF, "clFuchsia"},   {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},      {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},      {0xA4A0A0, "clMedGray"},   {Sys(0x0A), "clActiveBorder"},
    {Sys(0x02), "clActiveCaption"}, {Sys(0x0C), "clAppWorkSpace"}, {Sys(0x01), "clBackground"},
    {Sys(0x0F), "clBtnFace"},   {Sys(0x14), "clBtnHighlight"}, {Sys(0x10), "clBtnShadow"},
    {Sys(0x12), "clBtnText"},   {Sys(0x09), "clCaptionText"}, {0x20000000, "clDefault"},
    {Sys(0x1B), "clGradientActiveCaption"}, {Sys(0x1C), "clGradientInactiveCaption"},
    {Sys(0x11), "clGrayText"},  {Sys(0x0D), "clHighlight"}, {Sys(0x0E), "clHighlightText"},
    {Sys(0x1A), "clHotLight"},  {Sys(0x0B), "clInactiveBorder"}, {Sys(0x03), "clInactiveCaption"},
    {Sys(0x13), "clInactiveCaptionText"}, {Sys(0x18), "clInfoBk"}, {Sys(0x17), "clInfoText"},
    {Sys(0x04), "clMenu"},      {Sys(0x1E), "clMenuBar"},  {Sys(0x1D), "clMenuHighlight"},
    {Sys(0x07), "clMenuText"},  {0x1FFFFFFF, "clNone"},    {Sys(0x00), "clScrollBar"},
    {Sys(0x15), "cl3DDkShadow"}, {Sys(0x16), "cl3DLight"}, {Sys(0x05), "clWindow"},
    {Sys(0x06), "clWindowFrame"}, {Sys(0x08), "clWindowText"},
    // clang-format on
};

}  // namespace

std::string ColorToString(int32_t color) {
  for (const ColorName& c : kColors)
    if (c.value == color) return c.name;
  char buf[16];
  // The text takes ten bytes with its terminator. The cast gives %X the unsigned value it expects,
  // and the precision keeps leading zeros: 0x123456 becomes "$00123456".
  std::snprintf(buf, sizeof buf, "$%.8X", unsigned(color));
  return buf;
}

int32_t StringToColor(std::string_view text) {
  for (const ColorName& c : kColors)
    if (SameText(text, c.name)) return c.value;
  return StrToInt(text);
}

}  // namespace core
