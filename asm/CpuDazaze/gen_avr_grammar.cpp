// Writes the AVR instruction rules from their hand-written head: the opcodes the head pushes
// are named there by the name of a form of the AVR table of forms ("#<ADD>", "#<LD X+>"),
// with fixed operand values where an instruction is a form with some operands given
// ("#<BSET:6>": the first operand 6; "#<LDI:,255>": the second 255), and taken from the
// table, so that the words the simulator executes are the ones the assembler encodes and
// every form has a way to be written.
// Usage: gen_avr_grammar head.grm out.grm  (out = the filled head).
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "asm/engine/grammar_gen.h"
#include "simulators/avr/forms.h"

namespace {

// The word of a key, or "" when it names no form or gives a value that is not a number.
std::string WordOf(const std::string& key, std::set<std::string>& used) {
  const std::size_t colon = key.find(':');
  const std::string name = key.substr(0, colon);
  for (const avr::Form& f : avr::Forms) {
    if (name != f.Name) continue;
    std::uint32_t word = f.Pattern;
    if (colon != std::string::npos) {
      std::size_t at = colon + 1;
      for (unsigned i = 0; at <= key.size(); ++i) {
        const std::size_t comma = std::min(key.find(',', at), key.size());
        const std::string value = key.substr(at, comma - at);
        if (!value.empty()) {
          if (i >= std::size(f.Operands) || f.Operands[i] == avr::Field::None ||
              value.find_first_not_of("0123456789") != std::string::npos)
            return {};
          word |= avr::Put(f.Operands[i], unsigned(std::stoul(value)));
        }
        at = comma + 1;
      }
    }
    used.insert(f.Name);
    return grammargen::Hex(word, 4);
  }
  return {};
}

bool Fill(std::string& head) {
  std::set<std::string> used;
  if (!grammargen::FillCodes(head, [&](const std::string& key) { return WordOf(key, used); })) return false;
  for (const avr::Form& f : avr::Forms) {
    if (used.count(f.Name)) continue;
    std::cerr << "gen_avr_grammar: the grammar has no way to write \"" << f.Name << "\"\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return grammargen::Run(argc, argv, Fill, [](std::ostream&) { return true; });
}
