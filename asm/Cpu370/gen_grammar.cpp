// Writes the Cpu370 grammar from its hand-written head: the opcodes the head pushes are
// named there by the form's text ("#<MOV r%2, A>", as the disassembler writes the form, or
// the syntax of a bit-test-and-jump form) and taken from the processor's table of forms,
// so that the opcodes the simulator executes are the ones the assembler encodes and every
// form has a way to be written. The register-file and peripheral-file operand names are
// appended: r00 to rFF push their register number, p000 to p0FF their peripheral-file number.
// Usage: gen_grammar head.grm out.grm  (out = filled head + the two rules).
#include <cstdio>
#include <set>
#include <string>

#include "asm/engine/grammar_gen.h"
#include "simulators/Cpu370/forms370.h"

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

std::string KeyOf(const cpu370::Form& f) {
  return *f.operands ? std::string(f.mnemonic) + " " + f.operands : std::string(f.mnemonic);
}

bool Fill(std::string& head) {
  std::set<unsigned> used;
  const bool filled = grammargen::FillCodes(head, [&](const std::string& key) -> std::string {
    for (const cpu370::Form& f : cpu370::kDefinedForms)
      if (KeyOf(f) == key) return used.insert(f.opcode), grammargen::Hex(f.opcode, 2);
    for (const cpu370::BitJumpForm& f : cpu370::kBitJumpForms)
      if (f.syntax == key) return used.insert(f.opcode), grammargen::Hex(f.opcode, 2);
    return {};
  });
  if (!filled) return false;
  auto check = [&](unsigned opcode, const std::string& key) {
    if (used.count(opcode)) return true;
    std::cerr << "gen_grammar: the grammar has no way to write \"" << key << "\"\n";
    return false;
  };
  for (const cpu370::Form& f : cpu370::kDefinedForms)
    if (!check(f.opcode, KeyOf(f))) return false;
  for (const cpu370::BitJumpForm& f : cpu370::kBitJumpForms)
    if (!check(f.opcode, f.syntax)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return grammargen::Run(argc, argv, Fill, [](std::ostream& text) {
    text << "\n// Generated: the register-file and peripheral-file names with their numbers.\n"
         << Names("reg", "r") << Names("preg", "p0");
    return true;
  });
}
