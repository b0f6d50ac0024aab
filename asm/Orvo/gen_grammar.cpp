// Writes the instruction rules of the Orvo assembler grammar from the processor's table of
// forms, so that the words the simulator executes are the ones the assembler encodes: each
// mnemonic pushes the fixed numbers of its form and ends with the action of its word shape.
// Usage: gen_grammar head.grm out.grm  (out = head + the rules).
#include <string>

#include "asm/engine/grammar_gen.h"
#include "simulators/Orvo/formsOrvo.h"

namespace {

using orvo::Shape;

std::string Hex(unsigned v) { return grammargen::Hex(v, 4); }

// The numbers pushed, the operands as the source writes them, and the shape action. The
// register operand pushes its number before the fixed bits, as I0 of the Register shape.
std::string Rule(const orvo::Form& f) {
  const std::string m = grammargen::Lower(f.mnemonic);
  const std::string i0 = Hex(f.i0), both = Hex(f.i0) + " " + Hex(f.i1);
  std::string rest;
  switch (f.shape) {
    case Shape::Plain: rest = i0 + " @I_PLAIN"; break;
    case Shape::Byte: rest = i0 + " expr @I_BYTE"; break;
    case Shape::HighByte: rest = both + " expr @I_HIGH_BYTE"; break;
    case Shape::Register: rest = "register " + Hex(f.i1) + " COMMA expr @I_REGISTER"; break;
    case Shape::Bit: rest = i0 + " number COMMA expr @I_BIT"; break;
    case Shape::LongRelative: rest = i0 + " expr @I_LONG_REL"; break;
    case Shape::ShortRelative: rest = both + " expr @I_SHORT_REL"; break;
    case Shape::Immediate: rest = both + " expr @I_IMMEDIATE"; break;
    case Shape::Check: rest = "number @I_CHECK"; break;
  }
  return "\"" + m + "\" " + rest;
}

}  // namespace

int main(int argc, char** argv) {
  return grammargen::Run(argc, argv, [](std::ostream& text) {
    text << "\n// Generated from the processor's table of forms: every mnemonic with its fixed numbers\n"
            "// and the action of its word shape.\n"
            "instruction detail 3\n";
    bool started = false;
    for (const orvo::Form& f : orvo::kForms) text << grammargen::AlternativeLead(started) << Rule(f) << "\n";
    text << "          ;\n";
    return true;
  });
}
