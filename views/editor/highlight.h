// Highlighting scripts: a small text format that names the styles of a language and the
// rules that give text its style (keywords, comments, strings, numbers), compiled into a
// scanner that colours one line at a time. docs/highlighting.md describes the format.
// One built-in script per processor family serves files whose translator names none.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "views/editor/srcstyles.h"

// Scintilla keeps styles 32 to 39 for itself (default, line numbers, braces, control
// characters, indent guides, call tips, folding); scripts use 0 to 31 and 40 to 255.
constexpr int FirstReservedStyle = 32, LastReservedStyle = 39;
inline bool IsUsableStyle(int s) { return s >= 0 && s <= 255 && (s < FirstReservedStyle || s > LastReservedStyle); }

class EScriptError : public std::runtime_error {
 public:
  EScriptError(int line, const std::string& text)
      : std::runtime_error("line " + std::to_string(line) + ": " + text), Line(line) {}
  int Line;
};

class CHighlightScript {
 public:
  struct CStyleName {
    int Index;
    std::string Name;
  };
  // Throws EScriptError naming the first bad line.
  void Compile(std::string_view text);

  std::string Name;
  bool CaseSensitive = false;
  // The styles with their default look (the style string's records).
  CStyleSet Styles;
  std::vector<CStyleName> StyleNames;

  // Scanning state carried from line to line: 0, or 1 inside a block comment.
  using CState = int;
  // Colours one line (without its line end) into styles[0 .. line.size()); returns the
  // state at its end. Allocates nothing.
  CState ScanLine(std::string_view line, CState state, std::uint8_t* styles) const;
  // The style is that of a comment or a quoted text (and not that of names).
  bool IsCommentOrString(int style) const;

 private:
  bool IsWordChar(unsigned char c) const { return FWordChars[c]; }
  int KeywordStyle(std::string_view word) const;

  std::array<bool, 256> FWordChars{};
  std::unordered_map<std::string, int> FKeywords;
  struct CLineComment {
    std::string Start;
    int Style;
  };
  std::vector<CLineComment> FLineComments;
  std::string FBlockOpen, FBlockClose;
  int FBlockStyle = 0;
  std::array<int, 256> FQuoteStyle{};  // -1: not a quote
  int FNumberStyle = -1;
  int FIdentifierStyle = 0;
  int FOperatorStyle = -1;
  char FPreprocessor = 0;
  int FPreprocessorStyle = -1;
  mutable std::string FKey;  // the lower-case word being looked up
};

// The processor families with a built-in script.
enum class CScriptFamily { I8051, AVR, X86, C };
// The family of a source file: C for ".c" and ".h", else by the processor's type name.
CScriptFamily FamilyOf(std::string_view processorType, std::string_view fileName);
const char* FamilyName(CScriptFamily family);
// The text of a family's built-in script.
std::string_view BuiltInScript(CScriptFamily family);
// "*DefaultScript" and the family: the cache name of a built-in script.
std::string DefaultScriptName(CScriptFamily family);
