// Writes the mnemonic rules of the CpuArm7 assembler grammar from the processor's table of
// forms: every mnemonic with each condition suffix (and S, before or after the condition)
// pushes the base code of its form and fires the base-code action, so the encodings the
// simulator executes are the ones the assembler writes. Usage: gen_grammar head.grm out.grm
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "asm/engine/grammar_gen.h"
#include "simulators/CpuArm7/formsArm7.h"

namespace {

using arm7::Cls;
using grammargen::Lower;

std::string Hex(unsigned v) { return grammargen::Hex(v, 0); }

struct Rule {
  std::string name;
  std::vector<std::string> alternatives;
};

std::set<std::string> g_keywords;

void Add(Rule& rule, const std::string& keyword, const std::string& rest) {
  if (!g_keywords.insert(keyword).second) {
    std::cerr << "gen_grammar: the mnemonic " << keyword << " is made twice\n";
    std::exit(1);
  }
  rule.alternatives.push_back("\"" + keyword + "\" " + rest);
}

// The condition suffixes: none (always), then the fifteen named ones.
std::vector<std::pair<std::string, unsigned>> Conditions() {
  std::vector<std::pair<std::string, unsigned>> c = {{"", arm7::kAlways}};
  for (unsigned i = 0; i < 15; ++i) c.emplace_back(Lower(arm7::kConditionNames[i]), i);
  return c;
}

bool WriteRules(std::ostream& rules) {
  Rule dp{"dp_mnemonic", {}}, move{"move_mnemonic", {}}, compare{"compare_mnemonic", {}};
  Rule transfer{"transfer_mnemonic", {}}, block{"block_mnemonic", {}}, branch{"branch_mnemonic", {}};
  const auto conditions = Conditions();
  for (unsigned i = 1; i < arm7::kFormCount; ++i) {
    const arm7::Form& f = arm7::kForms[i];
    const std::string m = Lower(f.mnemonic);
    switch (f.cls) {
      case Cls::Dp: {
        if (f.s && !arm7::IsCompare(f.op)) break;  // the S forms come with their plain ones
        Rule& r = arm7::ShapeOf(f.op) == arm7::DpShape::Three  ? dp
                  : arm7::ShapeOf(f.op) == arm7::DpShape::Move ? move
                                                               : compare;
        for (const auto& [suffix, cond] : conditions) {
          const std::string base = Hex(arm7::DpBase(f.op, cond)) + " @BASE";
          Add(r, m + suffix, base);
          if (arm7::IsCompare(f.op)) continue;
          Add(r, m + suffix + "s", base + " @S_FLAG");
          if (!suffix.empty()) Add(r, m + "s" + suffix, base + " @S_FLAG");
        }
        break;
      }
      case Cls::Byte:
        // ldrb with the condition after it, or before the b as the older syntax writes it.
        for (const auto& [suffix, cond] : conditions) {
          const std::string base = Hex(arm7::ByteBase(f.load, cond)) + " @BASE";
          Add(transfer, m + suffix, base);
          if (!suffix.empty()) Add(transfer, m.substr(0, 3) + suffix + "b", base);
        }
        break;
      case Cls::Block:
        for (const auto& [suffix, cond] : conditions) {
          const std::string base = Hex(arm7::BlockBase(f, cond)) + " @BASE";
          Add(block, m + suffix, base);
          if (!suffix.empty()) Add(block, m.substr(0, 3) + suffix + m.substr(3), base);
        }
        break;
      case Cls::Branch:
        Add(branch, "b" + Lower(arm7::kConditionNames[f.op]), Hex(arm7::BranchBase(false, f.op)) + " @BASE");
        if (f.op == arm7::kAlways) Add(branch, "b", Hex(arm7::BranchBase(false, f.op)) + " @BASE");
        break;
      case Cls::Link:
        for (const auto& [suffix, cond] : conditions)
          Add(branch, "bl" + suffix, Hex(arm7::BranchBase(true, cond)) + " @BASE");
        break;
      case Cls::Unknown: break;
    }
  }

  rules << "\n// Generated from the processor's table of forms: the instruction shapes, then every\n"
           "// mnemonic with its condition and S suffixes and the base code it pushes.\n"
           "instruction detail 3\n"
           "          : dp_mnemonic reg @REG_D COMMA reg @REG_N COMMA operand2 @I_DP\n"
           "          | move_mnemonic reg @REG_D COMMA operand2 @I_MOVE\n"
           "          | compare_mnemonic reg @REG_N COMMA operand2 @I_COMPARE\n"
           "          | transfer_mnemonic reg @REG_D COMMA address @I_TRANSFER\n"
           "          | block_mnemonic reg @REG_N [ \"!\" @WRITE_BACK ] COMMA reg_list @I_BLOCK\n"
           "          | branch_mnemonic expr @I_BRANCH\n"
           "          ;\n";
  for (const Rule* r : {&dp, &move, &compare, &transfer, &block, &branch}) {
    rules << r->name << "\n";
    bool started = false;
    for (const std::string& a : r->alternatives) rules << grammargen::AlternativeLead(started) << a << "\n";
    rules << "          ;\n";
  }

  return true;
}

}  // namespace

int main(int argc, char** argv) { return grammargen::Run(argc, argv, WriteRules); }
