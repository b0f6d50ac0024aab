// One-line text forms used by the list classes: tree lines, index entries, assignments.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace textform_detail {

inline std::string RightTrim(std::string s) {
  // Tabs, carriage returns and other control characters go as well as spaces. Without the unsigned
  // cast, bytes above 127 could count as negative and be trimmed.
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.pop_back();
  return s;
}

template <typename T>
T ParseDecimal(const std::string& text) {
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The number must fill the whole text: from_chars skips no leading spaces and takes no plus
  // sign, and a value beyond T's range arrives as an error in ec.
  if (text.empty() || ec != std::errc() || ptr != last)
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

inline std::string FileAttrToString(const std::string& rest, uint32_t attributes, int level) {
  std::string s = attributes ? std::to_string(attributes) : std::string();
  return s + "<" + std::to_string(level) + ">" + rest;
}

inline std::string StringToFileAttr(const std::string& line, uint32_t& attributes, int& level) {
  size_t lt = line.find('<');
  attributes = (lt == std::string::npos || lt == 0) ? 0 : ParseDecimal<uint32_t>(line.substr(0, lt));
  // A line without "<" is read as a level from its start, and one without ">" up to its end, so
  // "3" gives level 3 and an empty rest.
  size_t from = lt == std::string::npos ? 0 : lt + 1;
  size_t gt = line.find('>', from);
  if (gt == std::string::npos)
    gt = line.size();
  level = ParseDecimal<int>(line.substr(from, gt - from));
  return gt < line.size() ? line.substr(gt + 1) : std::string();
}

inline std::string IndexFileToString(const std::string& name, const std::string& file) {
  return file.empty() ? name : name + " | " + file;
}

inline std::string StringToIndexFile(const std::string& text, std::string& file) {
  size_t bar = text.find(" | ");
  if (bar == std::string::npos) {
    file.clear();
    return RightTrim(text);
  }
  file = text.substr(bar + 3);
  return RightTrim(text.substr(0, bar));
}

inline bool StringToAssign(const std::string& text, std::string& left, std::string& right) {
  // " = " is looked for first, so "a - b = c" splits into "a - b" and "c" and returns true.
  size_t at = text.find(" = ");
  bool assign = at != std::string::npos;
  if (!assign)
    at = text.find(" - ");
  if (at == std::string::npos)
    return false;
  left = text.substr(0, at);
  right = text.substr(at + 3);
  return assign;
}

inline std::string GetFileName(const std::string& path) {
  // Either slash ends the folder part, and a path ending in one gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace textform_detail

namespace textform_detail {

inline int CountEqu(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size()), i = 0;
  while (i < n && a[i] == b[i])
    ++i;
  return static_cast<int>(i);
}

inline int CountEquIC(const std::string& a, const std::string& b) {
  // The distance between small and capital ASCII letters is 32; other bytes are compared as they
  // are.
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  size_t n = std::min(a.size(), b.size()), i = 0;
  while (i < n && up(a[i]) == up(b[i]))
    ++i;
  return static_cast<int>(i);
}

}  // namespace textform_detail
