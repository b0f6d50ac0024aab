// What the source editor keeps process-wide and the configuration file stores: the key
// bindings of the editor's commands and the search and replace histories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {
class CStrings;
}  // namespace core

// The editor commands that have a key, with their key sequences in Qt's portable text
// form ("Ctrl+F"). The text form is "Command=Keys" items joined by ";", a ";" of the keys
// doubled.
class CKeyBindings {
 public:
  struct CBinding {
    std::string Command;
    std::string Keys;
  };
  CKeyBindings() { Reset(); }
  void Reset();
  const std::vector<CBinding>& Items() const { return FItems; }
  std::string Keys(std::string_view command) const;
  // False for an unknown command.
  bool SetKeys(std::string_view command, const std::string& keys);
  std::string ToText() const;
  // Unknown commands and malformed items are skipped; commands it does not name keep theirs.
  void FromText(std::string_view text);
  // Two commands that share one key sequence: false when there are none.
  bool FindConflict(std::string& first, std::string& second) const;

 private:
  std::vector<CBinding> FItems;
};

// A list of recent texts, newest first, without repeats, at most Limit long.
class CHistory {
 public:
  static constexpr int Limit = 20;
  void Add(const std::string& text);
  const std::vector<std::string>& Items() const { return FItems; }
  void Clear() { FItems.clear(); }
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

 private:
  std::vector<std::string> FItems;
};

// Comma text: items joined by ","; an item holding a blank, a comma or a double quote is
// written in double quotes with its quotes doubled.
std::string ToCommaText(const std::vector<std::string>& items);
std::vector<std::string> FromCommaText(std::string_view text);

// The process-wide ones.
CKeyBindings& SrcKeyBindings();
CHistory& SrcSearchHistory();
CHistory& SrcReplaceHistory();

// Appends "Keys", "Search" and "Replace" lines ("Name = value").
void SaveSrcConfig(core::CStrings& lines);
// Reads lines first .. first + 2 by position; with fewer lines nothing changes.
void LoadSrcConfig(const core::CStrings& lines, int first);
