// Writes the CpuC54x grammar from its hand-written head: the instruction bits the head
// pushes are named there, "#<StT>" by the operation of a form of the processor's table of
// forms, "#<STL src, Smem>" by the syntax of a further layout only the assembler builds,
// and taken from those tables, so that the words the simulator executes are the ones the
// assembler encodes and every form has a way to be written.
// Usage: gen_grammar head.grm out.grm  (out = the filled head).
#include <set>
#include <string>

#include "asm/engine/grammar_gen.h"
#include "simulators/CpuC54x/formsC54x.h"

namespace {

// The forms by the order of the two tables: the table of forms first, then the further layouts.
bool Fill(std::string& head) {
  std::set<unsigned> used;
  const unsigned further = unsigned(std::size(cpuc54x::kForms));
  const bool filled = grammargen::FillCodes(head, [&](const std::string& key) -> std::string {
    for (unsigned i = 0; i < further; ++i)
      if (key == cpuc54x::kOperations[unsigned(cpuc54x::kForms[i].op)].name)
        return used.insert(i), grammargen::Hex(cpuc54x::kForms[i].bits, 4);
    for (unsigned i = 0; i < std::size(cpuc54x::kAssemblerForms); ++i) {
      const cpuc54x::AssemblerForm& f = cpuc54x::kAssemblerForms[i];
      if (key != f.syntax) continue;
      used.insert(further + i);
      const std::string first = grammargen::Hex(f.bits, 4);
      return f.mask2 ? first + " " + grammargen::Hex(f.bits2, 4) : first;
    }
    return {};
  });
  if (!filled) return false;
  for (unsigned i = 0; i < further + std::size(cpuc54x::kAssemblerForms); ++i) {
    if (used.count(i)) continue;
    std::cerr << "gen_grammar: the grammar has no way to write \""
              << (i < further ? cpuc54x::kOperations[unsigned(cpuc54x::kForms[i].op)].name
                              : cpuc54x::kAssemblerForms[i - further].syntax)
              << "\"\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return grammargen::Run(argc, argv, Fill, [](std::ostream&) { return true; });
}
