// langtables English|Russian SCRIPT OUTPUT: writes OUTPUT as SCRIPT with the lists that the
// script leaves to the text tables ("  Name = @table") filled in that language; every other
// byte is copied as it is.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/langtables.h"

int main(int argc, char** argv) {
  const std::string language = argc == 4 ? argv[1] : "";
  if (language != "English" && language != "Russian") {
    std::fprintf(stderr, "usage: langtables English|Russian SCRIPT OUTPUT\n");
    return 2;
  }
  try {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the script");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    const std::vector<std::string> filled = FillLanguageTables(lines, language == "Russian");
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < filled.size(); ++i) out << (i ? "\n" : "") << filled[i];
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "langtables: %s: %s\n", argv[2], e.what());
    return 1;
  }
  return 0;
}
