// Writes the instruction rules and the control register names of the 68HC08 assembler
// grammar from the processor's table of forms and table of names, so that the opcodes the
// simulator executes are the ones the assembler encodes.
// Usage: gen_grammar head.grm out.grm  (out = head + the generated rules).
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "asm/engine/grammar_gen.h"
#include "simulators/Cpu68HC08/forms68HC08.h"

namespace {

using grammargen::Lower;
using hc08::Form;
using hc08::Mode;

std::string Num(int v) { return grammargen::Hex(unsigned(v), 2); }

// A form of a mnemonic: the grammar elements of its operands and what finishes it.
struct Way {
  std::vector<std::string> elements;
  std::string leaf;
};

const Form* FindForm(const std::string& mnemonic, Mode mode) {
  for (const Form& f : hc08::kForms)
    if (f.op != hc08::Op::Undefined && f.mnemonic == mnemonic && f.mode == mode) return &f;
  return nullptr;
}

// The ways of one form; false when another form of the mnemonic writes it (the width
// choices: direct/extended, 8/16-bit index offset, 8/16-bit stack offset).
bool WayOf(const Form& f, Way& w) {
  const std::string m = f.mnemonic;
  const std::string E = "expr", C = "\",\"", X = "\"x\"", SP = "\"sp\"", PLUS = "\"+\"", IMM = "\"#\" expr";
  auto leaf = [&](int op, const char* action) { w.leaf = Num(op) + " @" + action; };
  switch (f.mode) {
    case Mode::Inh: leaf(f.code, "I_PLAIN"); break;
    // clang-format off
    case Mode::Imm: w.elements = {IMM}; leaf(f.code, "I_BYTE"); break;
    case Mode::Imm16: w.elements = {IMM}; leaf(f.code, "I_WORD"); break;
    // clang-format on
    case Mode::Dir:
      w.elements = {E};
      leaf(f.code, FindForm(m, Mode::Ext) ? "I_DIR" : "I_BYTE");
      break;
    case Mode::Ext:
      if (FindForm(m, Mode::Dir)) return false;
      w.elements = {E};
      leaf(f.code, "I_WORD");
      break;
    // clang-format off
    case Mode::Ix2: w.elements = {E, C, X}; leaf(f.code, "I_IX"); break;
    // clang-format on
    case Mode::Ix1:
      if (FindForm(m, Mode::Ix2)) return false;
      w.elements = {E, C, X};
      leaf(f.code, "I_BYTE");
      break;
    // clang-format off
    case Mode::Ix: w.elements = {C, X}; leaf(f.code, "I_PLAIN"); break;
    case Mode::Sp2: w.elements = {E, C, SP}; leaf(f.code, "I_SP"); break;
    // clang-format on
    case Mode::Sp1:
      if (FindForm(m, Mode::Sp2)) return false;
      w.elements = {E, C, SP};
      leaf(f.code, "I_SP1");
      break;
    case Mode::Rel:
    // clang-format off
    case Mode::InhRel: w.elements = {E}; leaf(f.code, "I_REL"); break;
    // clang-format on
    case Mode::BitDir:
      if (f.aux != 0) return false;
      w.elements = {"number", C, E};
      leaf(f.code, "I_BIT");
      break;
    case Mode::BitDirRel:
      if (f.aux != 0) return false;
      w.elements = {"number", C, E, C, E};
      leaf(f.code, "I_BIT_REL");
      break;
    // clang-format off
    case Mode::DirRel: w.elements = {E, C, E}; leaf(f.code, "I_BYTE_REL"); break;
    case Mode::ImmRel: w.elements = {IMM, C, E}; leaf(f.code, "I_BYTE_REL"); break;
    case Mode::Ix1pRel: w.elements = {E, C, X, PLUS, C, E}; leaf(f.code, "I_BYTE_REL"); break;
    case Mode::IxpRel: w.elements = {C, X, PLUS, C, E}; leaf(f.code, "I_REL"); break;  // also X+,rr
    case Mode::Ix1Rel: w.elements = {E, C, X, C, E}; leaf(f.code, "I_BYTE_REL"); break;
    case Mode::IxRel: w.elements = {C, X, C, E}; leaf(f.code, "I_REL"); break;
    case Mode::Sp1Rel: w.elements = {E, C, SP, C, E}; leaf(f.code, "I_SP_REL"); break;
    case Mode::MovDD: w.elements = {E, C, E}; leaf(f.code, "I_TWO_BYTES"); break;
    case Mode::MovDIxp: w.elements = {E, C, X, PLUS}; leaf(f.code, "I_BYTE"); break;
    case Mode::MovImD: w.elements = {IMM, C, E}; leaf(f.code, "I_TWO_BYTES"); break;
    case Mode::MovIxpD: w.elements = {X, PLUS, C, E}; leaf(f.code, "I_BYTE"); break;  // also ,X+,dd
      // clang-format on
  }
  return true;
}

// The ways of a mnemonic as a tree, so that the grammar decides on one token at a time.
struct Node {
  std::string leaf;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
  Node* Child(const std::string& e) { return grammargen::Branch(children, e); }
};

void Write(std::ostream& out, const Node& n, int depth) {
  if (n.children.empty()) {
    out << " " << n.leaf;
    return;
  }
  if (n.children.size() == 1 && n.leaf.empty()) {
    out << " " << n.children[0].first;
    Write(out, *n.children[0].second, depth);
    return;
  }
  const std::string pad(10 + 2 * depth, ' ');
  out << " (";
  bool bar = false;
  for (const auto& c : n.children) {
    out << "\n" << pad << (bar ? "| " : "  ") << c.first;
    Write(out, *c.second, depth + 1);
    bar = true;
  }
  // The instruction may also end here: the alternative that matches nothing.
  if (!n.leaf.empty()) out << "\n" << pad << "| " << n.leaf;
  out << "\n" << pad << ")";
}

bool WriteRules(std::ostream& rules) {
  // Mnemonics in table order, each with its tree of ways. Every form of the published set
  // is assembled, including those the simulator does not execute.
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> mnemonics;
  auto rootOf = [&](const std::string& m) { return grammargen::Branch(mnemonics, m); };
  for (const Form& f : hc08::kForms) {
    if (f.op == hc08::Op::Undefined) continue;
    Way w;
    if (!WayOf(f, w)) continue;
    // The post-increment operand is written with or without its leading comma.
    std::vector<std::vector<std::string>> spellings = {w.elements};
    if (f.mode == Mode::IxpRel) spellings.push_back({"\"x\"", "\"+\"", "\",\"", "expr"});
    if (f.mode == Mode::MovIxpD) spellings.push_back({"\",\"", "\"x\"", "\"+\"", "\",\"", "expr"});
    for (const auto& elements : spellings) {
      Node* n = rootOf(Lower(f.mnemonic));
      for (const std::string& e : elements) n = n->Child(e);
      if (!n->leaf.empty()) {
        std::cerr << "gen_grammar: two forms of " << f.mnemonic << " read alike\n";
        return false;
      }
      n->leaf = w.leaf;
    }
  }

  rules << "\n// Generated from the processor's table of forms: every mnemonic with its operand\n"
           "// forms, the opcode pushed and the layout action fired. ASL, BHS and BLO are the\n"
           "// other names of LSL, BCC and BCS.\n"
           "instruction detail 3\n";
  const std::pair<const char*, const char*> aliases[] = {
      {"asl", "lsl"}, {"asla", "lsla"}, {"aslx", "lslx"}, {"bhs", "bcc"}, {"blo", "bcs"}};
  bool started = false;
  auto writeRule = [&](const std::string& name, const Node& n) {
    rules << grammargen::AlternativeLead(started) << "\"" << name << "\"";
    Write(rules, n, 1);
    rules << "\n";
  };
  for (const auto& m : mnemonics) writeRule(m.first, *m.second);
  for (const auto& [alias, name] : aliases) writeRule(alias, *rootOf(name));
  rules << "          ;\n";

  // The control registers: each reads as its address and marks its name as used.
  rules << "\n// Generated from the processor's table of names.\nioreg     :";
  int k = 0;
  for (const hc08::IoName& io : hc08::kIoNames) {
    char b[96];
    std::snprintf(b, sizeof b, "%s \"%s\" #0x%04X @%d\n", k ? "          |" : "", Lower(io.name).c_str(), io.address,
                  395 + 3 * k);
    rules << b;
    ++k;
  }
  rules << "          ;\nreserved_name : \"x\" | \"sp\"";
  for (const hc08::IoName& io : hc08::kIoNames) rules << " | \"" << Lower(io.name) << "\"";
  rules << " ;\n";

  return true;
}

}  // namespace

int main(int argc, char** argv) { return grammargen::Run(argc, argv, WriteRules); }
