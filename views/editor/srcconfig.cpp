/*
 * Keeps the editor's key bindings and its search and replace histories, and turns them into text
 * and back. Each of the three lives in a function-local static, made on first use and shared by
 * the whole process. SaveSrcConfig writes them as three lines in a fixed order, and LoadSrcConfig
 * relies on that order, not on the names in the lines.
 */
#include "views/editor/srcconfig.h"

#include <algorithm>

#include "core/stringlist.h"
#include "core/textforms.h"

using core::AssignToString;
using core::CStrings;
using core::StringToAssign;

// The command set is fixed here: SetKeys changes only entries already listed, so a command missing
// from this table cannot be bound.
void CKeyBindings::Reset() {
  FItems = {
      {"Find", "Ctrl+F"}, {"FindNext", "F3"},     {"FindPrevious", "Shift+F3"}, {"Replace", "Ctrl+R"},
      {"Save", "Ctrl+S"}, {"GoToLine", "Ctrl+G"}, {"ToggleBreakpoint", "F5"},   {"OpenFileAtCursor", "Ctrl+Return"}};
}

std::string CKeyBindings::Keys(std::string_view command) const {
  for (const CBinding& b : FItems)
    if (b.Command == command) return b.Keys;
  return {};
}

bool CKeyBindings::SetKeys(std::string_view command, const std::string& keys) {
  for (CBinding& b : FItems)
    if (b.Command == command) {
      b.Keys = keys;
      return true;
    }
  return false;
}

// A ";" inside a key sequence ("Ctrl+;") is doubled so that it does not end its item.
std::string CKeyBindings::ToText() const {
  // With Find on "Ctrl+;" and FindNext on "F3" the text holds "Find=Ctrl+;;;FindNext=F3"; the
  // reader pairs semicolons from the left, so the first two are the key and the third ends the
  // item.
  std::string s;
  for (const CBinding& b : FItems) {
    if (!s.empty()) s += ';';
    s += b.Command + '=';
    for (char c : b.Keys) {
      if (c == ';') s += ';';
      s += c;
    }
  }
  return s;
}

void CKeyBindings::FromText(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    std::string item;
    for (; i < text.size(); ++i) {
      if (text[i] == ';') {
        if (i + 1 < text.size() && text[i + 1] == ';') {
          item += ';';
          ++i;
          continue;
        }
        ++i;
        break;
      }
      item += text[i];
    }
    // Only the first "=" splits the item, so "Replace=Ctrl+=" yields the keys "Ctrl+=".
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    SetKeys(std::string_view(item).substr(0, eq), item.substr(eq + 1));
  }
}

// Compares each pair once as plain text, so "Ctrl+F" and "ctrl+f" count as different; commands
// without keys never conflict.
bool CKeyBindings::FindConflict(std::string& first, std::string& second) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    for (size_t j = i + 1; j < FItems.size(); ++j)
      if (!FItems[i].Keys.empty() && FItems[i].Keys == FItems[j].Keys) {
        first = FItems[i].Command;
        second = FItems[j].Command;
        return true;
      }
  return false;
}

void CHistory::Add(const std::string& text) {
  if (text.empty()) return;
  // Removing an equal text first turns a repeat into a move to the front; a 21st text pushes out
  // the oldest.
  FItems.erase(std::remove(FItems.begin(), FItems.end(), text), FItems.end());
  FItems.insert(FItems.begin(), text);
  if (FItems.size() > size_t(Limit)) FItems.resize(Limit);
}

std::string CHistory::CommaText() const { return ToCommaText(FItems); }

void CHistory::SetCommaText(std::string_view text) {
  FItems = FromCommaText(text);
  if (FItems.size() > size_t(Limit)) FItems.resize(Limit);
}

std::string ToCommaText(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += ',';
    const std::string& t = items[i];
    // An empty item is quoted too: a list of one empty text must not become an empty string, which
    // reads back as no items.
    if (!t.empty() && t.find_first_of(" ,\"") == std::string::npos) {
      s += t;
      continue;
    }
    s += '"';
    for (char c : t) {
      if (c == '"') s += '"';
      s += c;
    }
    s += '"';
  }
  return s;
}

std::vector<std::string> FromCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  if (text.empty()) return items;
  while (true) {
    std::string item;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != ',') ++i;  // anything after the closing quote
    } else {
      while (i < text.size() && text[i] != ',') item += text[i++];
    }
    items.push_back(item);
    // The end is tested after the item is stored, so "a," gives two items, the second empty.
    if (i >= text.size()) break;
    ++i;  // ","
  }
  return items;
}

CKeyBindings& SrcKeyBindings() {
  static CKeyBindings keys;
  return keys;
}
CHistory& SrcSearchHistory() {
  static CHistory h;
  return h;
}
CHistory& SrcReplaceHistory() {
  static CHistory h;
  return h;
}

void SaveSrcConfig(CStrings& lines) {
  lines.Add(AssignToString("Keys", SrcKeyBindings().ToText(), true));
  lines.Add(AssignToString("Search", SrcSearchHistory().CommaText(), true));
  lines.Add(AssignToString("Replace", SrcReplaceHistory().CommaText(), true));
}

void LoadSrcConfig(const CStrings& lines, int first) {
  if (first < 0 || lines.Count() < first + 3) return;
  std::string name, value[3];
  for (int i = 0; i < 3; ++i) StringToAssign(lines[first + i], name, value[i]);
  // Reset comes first so that commands the text leaves out return to their default keys instead of
  // keeping the present ones.
  SrcKeyBindings().Reset();
  SrcKeyBindings().FromText(value[0]);
  SrcSearchHistory().SetCommaText(value[1]);
  SrcReplaceHistory().SetCommaText(value[2]);
}
