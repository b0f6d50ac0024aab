// Appends the register-file and peripheral-file operand names to the Cpu370 grammar: r00 to
// rFF push their register number, p000 to p0FF their peripheral-file number.
// Usage: gen_grammar head.grm out.grm  (out = head + the two rules).
#include <cstdio>
#include <string>

#include "asm/engine/grammar_gen.h"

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
  return grammargen::Run(argc, argv, [](std::ostream& text) {
    text << "\n// Generated: the register-file and peripheral-file names with their numbers.\n"
         << Names("reg", "r") << Names("preg", "p0");
    return true;
  });
}
