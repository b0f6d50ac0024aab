// A catalogue of texts by code: one row per code from 0, in code order, with its English and
// Russian text. The language files' lists of the application-wide object are written from
// such catalogues, so a row holds the only copy of its texts; the English column is also the
// program's built-in text. A code no message uses keeps its place in the list (the lists are
// read by position) as a row without texts; a code may also show nothing in both languages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace core {

struct CTextRow {
  int code;
  const char* english;  // null with russian: the code shows no text
  const char* russian;
};

// A row without texts.
constexpr CTextRow NoTextRow(int code) { return {code, nullptr, nullptr}; }

// True when the rows are exactly the codes 0 to count - 1 in order and each row has both of
// its texts (non-empty) or neither. Used in a static_assert beside each catalogue, so that a
// code without its row or a text without its translation fails the build.
template <std::size_t N>
consteval bool TextRowsComplete(const CTextRow (&rows)[N], int count) {
  if (static_cast<int>(N) != count) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const CTextRow& row = rows[i];
    if (row.code != static_cast<int>(i)) return false;
    if (!row.english != !row.russian) return false;
    if (row.english && (!row.english[0] || !row.russian[0])) return false;
  }
  return true;
}

// One language's column in code order; a row without texts gives the empty text.
template <std::size_t N>
std::vector<std::string> TextColumn(const CTextRow (&rows)[N], bool russian) {
  std::vector<std::string> column;
  column.reserve(N);
  for (const CTextRow& row : rows) {
    const char* text = russian ? row.russian : row.english;
    column.emplace_back(text ? text : "");
  }
  return column;
}

}  // namespace core
