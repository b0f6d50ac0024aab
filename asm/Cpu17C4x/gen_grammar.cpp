// Writes the instruction rules of the PIC17 assembler grammar from the processor's table of
// forms, so that the words the simulator executes are the ones the assembler encodes: each
// mnemonic pushes the word with its operand bits clear and ends with the action of its
// operand layout. Usage: gen_grammar head.grm out.grm  (out = head + the rules).
#include <string>

#include "asm/engine/grammar_gen.h"
#include "simulators/Cpu17C4x/forms17C4x.h"

namespace {

using cpu17c4x::Fmt;

// The operands as the source writes them, and the layout action.
std::string Operands(Fmt f) {
  switch (f) {
    case Fmt::None: return "@I_NONE";
    case Fmt::F: return "expr @I_F";
    case Fmt::FD: return "expr ( COMMA number | @I_DEFAULT_D ) @I_FD";
    case Fmt::FS: return "expr ( COMMA number | @I_DEFAULT_D ) @I_FS";
    case Fmt::FB: return "expr COMMA number @I_FB";
    case Fmt::PF: return "expr COMMA expr @I_PF";
    case Fmt::FP: return "expr COMMA expr @I_FP";
    case Fmt::TF: return "number COMMA expr @I_TF";
    case Fmt::TIF: return "number COMMA number COMMA expr @I_TIF";
    case Fmt::K8:
    case Fmt::L8: return "expr @I_K8";
    case Fmt::K4L: return "expr @I_K4L";
    case Fmt::K4H: return "expr @I_K4H";
    case Fmt::A13: return "expr @I_A13";
    case Fmt::Data: break;
  }
  return "";
}

std::string Rule(const char* name, unsigned base, Fmt f) {
  return "\"" + grammargen::Lower(name) + "\" " + grammargen::Hex(base, 4) + " " + Operands(f);
}

}  // namespace

int main(int argc, char** argv) {
  return grammargen::Run(argc, argv, [](std::ostream& text) {
    text << "\n// Generated from the processor's table of forms: every mnemonic with its base code\n"
            "// and the layout action of its operands.\n"
            "instruction detail 3\n";
    bool started = false;
    for (const auto& r : cpu17c4x::detail::kPageRows)
      text << grammargen::AlternativeLead(started) << Rule(cpu17c4x::Mnemonic(r.op), r.low, Fmt::None) << "\n";
    for (const auto& r : cpu17c4x::detail::kRows)
      text << grammargen::AlternativeLead(started) << Rule(cpu17c4x::Mnemonic(r.op), unsigned(r.high) << 8, r.fmt)
           << "\n";
    text << "          ;\n";
    return true;
  });
}
