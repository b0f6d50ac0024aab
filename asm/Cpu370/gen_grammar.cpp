// Appends the register-file and peripheral-file operand names to the Cpu370 grammar: r00 to
// rFF push their register number, p000 to p0FF their peripheral-file number.
// Usage: gen_grammar head.grm out.grm  (out = head + the two rules).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string Names(const char* rule, const char* prefix) {
  std::string out = std::string(rule) + "\n";
  for (unsigned n = 0; n < 256; ++n) {
    char item[48];
    std::snprintf(item, sizeof item, "          %c \"%s%02x\" #%u\n", n ? '|' : ':', prefix, n, n);
    out += item;
  }
  return out + "          ;\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_grammar head.grm out.grm\n";
    return 2;
  }
  std::ifstream head(argv[1], std::ios::binary);
  std::ostringstream text;
  text << head.rdbuf();
  if (!head) {
    std::cerr << "gen_grammar: cannot read " << argv[1] << "\n";
    return 1;
  }
  text << "\n// Generated: the register-file and peripheral-file names with their numbers.\n"
       << Names("reg", "r") << Names("preg", "p0");
  const std::string tmp = std::string(argv[2]) + ".tmp";
  std::ofstream(tmp, std::ios::binary | std::ios::trunc) << text.str();
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << "gen_grammar: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
