// Headless models of the grid views of a memory: the hexadecimal dump, the disassembly
// listing and the stack lines. Each keeps the row texts of the visible page, the address of
// every row and the colour marks, and turns edited cells into writes. Row texts are written
// in place into strings sized when the grid size changes, so a draw allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/hintsupport.h"
#include "plugin/plugin.h"
#include "views/cellmodels.h"

namespace views {

// Hexadecimal digits of the largest address (at least one).
int AddressDigits(std::uint32_t largest);

// The dump: per line an address, LineSize words in hexadecimal and the same words as
// characters. Reads go through a callback that fills a buffer of words.
class CDumpModel {
 public:
  using CReader = std::function<void(std::uint32_t offset, std::uint8_t* buffer, unsigned words)>;
  using CWriter = std::function<void(std::uint32_t offset, const std::uint8_t* word)>;

  void Init(int widthBits, std::uint32_t minOffset, std::uint32_t maxOffset);
  // Grid of lineSize words by countLines lines; the next draw marks nothing.
  void SetGrid(int lineSize, int countLines);
  // The next draw marks nothing (after a scroll).
  void ForgetPrevious() { FPreviousValid = false; }
  void Draw(std::uint32_t offset, const CReader& read);

  // Column of word k's digits and of its character.
  int WordColumn(int k) const { return A + 1 + k * (W + 1); }
  int CharColumn(int k) const { return A + 1 + LineSize * (W + 1) + k; }
  int Columns() const { return A + 1 + LineSize * (W + 2); }
  // Words per line for a grid width and back.
  int WordsForWidth(int columns) const { return std::max(1, (columns - A - 1) / (W + 2)); }
  int WidthForWords(int words) const { return (W + 2) * words + A + 1; }
  std::string Template() const;
  std::string SeparatorsText() const;

  // Edits. A line's address: the top offset that makes this row show the number, or
  // false (beep) when it lies outside minOffset..maxTop; text becomes the row's address.
  bool EditAddress(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top) const;
  // A word typed in hexadecimal, or a character; text becomes the word's digits.
  void EditWord(int row, int k, std::string& text, const CWriter& write);
  void EditChar(int row, int k, const std::string& text, const CWriter& write);
  static bool FilterKey(int kind, char& c);
  std::string Hint(int kind, int row, int k, const std::string& addressName) const;

  int A = 1, DecDigits = 1, B = 1, W = 2, LineSize = 0, CountLines = 0;
  std::uint32_t MinOffset = 0, MaxOffset = 0;
  std::vector<std::string> Lines;
  std::vector<std::uint32_t> RowOffsets;
  std::vector<CMark> Marks;  // per word of the page

 private:
  controls::CHintWidthInfo FInfo{};
  std::vector<std::uint8_t> FCurrent, FPrevious, FWord;
  bool FPreviousValid = false;
};

// A source of instruction texts: the processor's disassembler, or none (one word per line,
// no text).
struct CDisAsmSource {
  int InstrMaxBytes = 1;
  // The text of the instruction at *address (its code words at code); *address advanced.
  std::function<const char*(unsigned* address, const std::uint8_t* code)> Disassemble;
};

enum class CLineMark : std::uint8_t { Normal, IP, Break };

// The disassembly listing of one memory.
class CDisAsmModel {
 public:
  void Init(dev::CResourceData* memory, const CDisAsmSource& source);
  void SetGrid(int columns, int rows);
  // Reads the visible rows from top on; the listing wraps to the memory's start.
  void Draw(std::uint32_t top, std::uint32_t ip, const std::function<bool(std::uint32_t)>& isBreak);
  // After an IP change: true when the row of ip is shown (not the last row), so a redraw
  // is enough; false when the view should scroll to make ip its first row.
  bool IPShown(std::uint32_t ip) const;
  // Addresses for the list box's steps.
  std::uint32_t LineDownTop() const { return RowAddress.size() > 1 ? RowAddress[1] : Top; }
  std::uint32_t PageDownTop() const { return RowAddress.empty() ? Top : RowAddress.back(); }
  int RowOf(std::uint32_t address) const;
  std::string Template() const;
  std::string SeparatorsText() const;
  static bool FilterKey(int kind, char& c);
  // Code words typed in hexadecimal from the row's address on (wrapping); the number of
  // words written; text becomes the words read back.
  int EditCode(int row, std::string& text);
  bool EditAddress(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top) const;
  std::string Hint(int kind, int row) const;

  dev::CResourceData* Memory = nullptr;
  int B = 1, W = 2, N = 1, K = 2, A = 1, DecDigits = 1, T = 5, Columns = 0, Rows = 0;
  std::uint32_t First = 0, Last = 0, Top = 0;
  std::vector<std::string> Lines;
  std::vector<std::uint32_t> RowAddress;
  std::vector<CLineMark> Marks;

 private:
  const std::uint8_t* Code(std::uint32_t address);
  CDisAsmSource FSource;
  std::vector<std::uint8_t> FCode;  // the words of one instruction, wrapped at the memory's end
};

// The stack lines: each line's words as one number, the highest address leftmost; the
// line that starts at the stack pointer is marked.
class CStackModel {
 public:
  void Init(dev::CResourceData* memory);
  void SetGrid(int lineSize, int countLines);
  void ForgetPrevious() { FPreviousValid = false; }
  void Draw(std::uint32_t top, std::uint32_t sp, bool checkChanges);
  // After a stack-pointer change: true when a row starts at sp; otherwise the top offset
  // that brings it into view.
  bool SPShown(std::uint32_t sp, std::uint32_t& top) const;
  std::string Template() const;
  int Columns() const { return A + 1 + D; }
  // The line typed in hexadecimal over the row's words; text becomes the line read back.
  void EditLine(int row, std::string& text);
  bool EditAddress(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top) const;

  dev::CResourceData* Memory = nullptr;
  int A = 1, B = 1, D = 2, LineSize = 1, CountLines = 0, SPRow = -1;
  std::uint32_t First = 0, Last = 0;
  std::vector<std::string> Lines;
  std::vector<std::uint32_t> RowOffsets;
  std::vector<CMark> Marks;

 private:
  // Bytes of one line at offset o, or null when the line leaves the memory.
  const std::uint8_t* LineBytes(std::uint32_t o) const;
  std::vector<std::uint8_t> FPrevious, FLine;
  bool FPreviousValid = false;
};

}  // namespace views
