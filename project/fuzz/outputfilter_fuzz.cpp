// Fuzz target: arbitrary bytes as the output of an outside translator, through the output
// filter (with and without passing plain lines on). Every line it writes must have the form
// the environment reads: line, column and kind numbers, then the file in double quotes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "project/outputfilter.h"

namespace {

bool WellFormed(const std::string& line) {
  std::size_t at = 0;
  for (int number = 0; number < 3; ++number) {
    const std::size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == start || at >= line.size() || line[at] != ' ') return false;
    ++at;
  }
  if (at >= line.size() || line[at] != '"') return false;
  const std::size_t close = line.find('"', at + 1);
  return close != std::string::npos && close + 1 < line.size() && line[close + 1] == ' ' &&
         line.find('\n') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool all : {false, true}) {
    std::istringstream in(text);
    std::ostringstream out;
    FilterToolOutput(in, out, all);
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line.back() != '\r') __builtin_trap();
      line.pop_back();
      if (!WellFormed(line)) __builtin_trap();
    }
  }
  return 0;
}
