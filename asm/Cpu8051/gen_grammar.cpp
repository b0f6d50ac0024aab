// Writes the instruction rules of the 8051 assembler grammar from the processor's table of
// forms, so that the opcodes and operand layouts the simulator executes are the ones the
// assembler encodes. Usage: gen_grammar head.grm out.grm  (out = head + the rules).
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "asm/engine/grammar_gen.h"
#include "simulators/Cpu8051/forms8051.h"

namespace {

using cpu8051::Opd;

// One operand as the source writes it: the grammar text that matches it (without the
// register-reference action) and whether it is an expression.
struct Shape {
  std::string key;   // identifies the operand in the tree
  std::string text;  // grammar elements
};

Shape ShapeOf(Opd o, int variant) {
  switch (o) {
    case Opd::A: return {"a", "\"a\" @285"};
    case Opd::AB: return {"ab", "\"ab\""};
    case Opd::C: return {"c", "\"c\""};
    case Opd::DPTR: return {"dptr", "\"dptr\" @294"};
    case Opd::R: {
      const std::string r = "r" + std::to_string(variant);
      return {r, "\"" + r + "\" @" + std::to_string(299 + 3 * variant)};
    }
    case Opd::IR:
    case Opd::XIR: {
      const std::string r = "@r" + std::to_string(variant);
      return {r, "\"" + r + "\" @" + std::to_string(299 + 3 * variant)};
    }
    case Opd::Imm:
    case Opd::Imm16: return {"#", "\"#\" expr"};
    case Opd::NBit: return {"/", "\"/\" expr"};
    case Opd::AtADptr: return {"@a+dptr", "\"@a+dptr\""};
    case Opd::AtAPc: return {"@a+pc", "\"@a+pc\""};
    case Opd::AtDptr: return {"@dptr", "\"@dptr\""};
    default: return {"expr", "expr"};  // direct, bit, relative and code addresses
  }
}

// The layout action of a form (named in the grammar's head) and the numbers pushed before it.
std::string LeafOf(const cpu8051::Form& f, int opcode, int base, int variant) {
  const Opd ops[3] = {f.o1, f.o2, f.o3};
  bool reg = false, rel = false, a11 = false, a16 = false;
  int bytes = 0;
  for (Opd o : ops) {
    if (o == Opd::R || o == Opd::IR || o == Opd::XIR) reg = true;
    if (o == Opd::Rel) rel = true;
    if (o == Opd::Addr11) a11 = true;
    if (o == Opd::Addr16 || o == Opd::Imm16) a16 = true;
    if (o == Opd::Dir || o == Opd::Imm || o == Opd::Bit || o == Opd::NBit) ++bytes;
  }
  auto num = [](int v) { return grammargen::Hex(unsigned(v), 2); };
  const std::string first = reg ? num(base) + " #" + std::to_string(variant) : num(opcode);
  const char* action = nullptr;
  // clang-format off
  if (a11) action = "I_PAGE";
  else if (a16) action = f.o1 == Opd::DPTR ? "I_DPTR_WORD" : "I_WORD";
  else if (rel) action = bytes ? (reg ? "I_BYTE_REL_REG" : "I_BYTE_REL") : (reg ? "I_REL_REG" : "I_REL");
  else if (bytes == 2) action = opcode == 0x85 ? "I_MOV_DIRECT" : "I_TWO_BYTES";
  else if (bytes == 1) action = reg ? "I_BYTE_REG" : "I_BYTE";
  else action = reg ? "I_PLAIN_REG" : "I_PLAIN";
  // clang-format on
  // AJMP and ACALL: the opcode of page 0 starts the field; the page comes from the address.
  const std::string pushed = a11 ? num(opcode & 0x1F) : first;
  return pushed + " @" + action;
}

struct Node {
  std::string leaf;  // the elements that finish the instruction here, if it may end here
  std::vector<std::pair<Shape, std::unique_ptr<Node>>> children;
  Node* Child(const Shape& s) {
    return grammargen::Branch(children, s, [](const Shape& a, const Shape& b) { return a.key == b.key; });
  }
};

void Write(std::ostream& out, const Node& n, bool first, int depth) {
  const std::string pad(10 + 2 * depth, ' ');
  if (n.children.empty()) {
    out << " " << n.leaf;
    return;
  }
  if (!n.leaf.empty()) {
    std::cerr << "gen_grammar: an instruction both ends and goes on\n";
    std::exit(1);
  }
  out << (first ? " (" : " \",\" (");
  bool bar = false;
  for (const auto& c : n.children) {
    out << "\n" << pad << (bar ? "| " : "  ") << c.first.text;
    Write(out, *c.second, false, depth + 1);
    bar = true;
  }
  out << "\n" << pad << ")";
}

bool WriteRules(std::ostream& rules) {
  // Mnemonics in table order, each with its tree of operand shapes.
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> mnemonics;
  auto rootOf = [&](const std::string& m) { return grammargen::Branch(mnemonics, m); };
  for (const auto& row : cpu8051::detail::kRows) {
    for (int v = 0; v < row.variants; ++v) {
      const int opcode = row.opcode + v * (row.step ? row.step : 1);
      const cpu8051::Form& f = cpu8051::kForms[opcode];
      if (row.o1 == Opd::Addr11 && v > 0) continue;  // one AJMP/ACALL form, page from the address
      Node* n = rootOf(grammargen::Lower(cpu8051::Mnemonic(row.op)));
      for (Opd o : {row.o1, row.o2, row.o3}) {
        if (o == Opd::None) break;
        n = n->Child(ShapeOf(o, v));
      }
      n->leaf = LeafOf(f, opcode, row.opcode, v);
    }
  }

  rules << "\n// Generated from the processor's table of forms: every mnemonic with its operand\n"
           "// forms, the opcode (and register number) pushed and the layout action fired.\n"
           "instruction detail 3\n";
  bool started = false;
  for (const auto& m : mnemonics) {
    rules << grammargen::AlternativeLead(started) << "\"" << m.first << "\"";
    if (m.second->children.empty())
      rules << " " << m.second->leaf;
    else
      Write(rules, *m.second, true, 1);
    rules << "\n";
  }
  rules << "          ;\n";

  return true;
}

}  // namespace

int main(int argc, char** argv) { return grammargen::Run(argc, argv, WriteRules); }
