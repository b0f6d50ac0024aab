// Command-line helpers shared by the console drivers.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace toolmsg {

// Most options and input files a driver hands to its tool library in one call.
constexpr std::size_t kMaxDriverItems = 256;

// One pair of enclosing double quotes removed when the text has at least two characters and
// begins and ends with '"'.
inline std::string UnquoteArgument(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

// The path up to and including its last '/'; "" when it has none.
inline std::string FolderOf(std::string_view path) {
  const auto at = path.rfind('/');
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

}  // namespace toolmsg
