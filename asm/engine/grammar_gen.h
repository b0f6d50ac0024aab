// What the build-time grammar writers of the back ends (asm/<name>/gen_grammar.cpp) share:
// each is run as "gen_grammar head.grm out.grm" and writes the hand-written head followed
// by the rules it generates from its processor's tables.
#pragma once

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace grammargen {

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A number pushed by a rule: "#0x" and upper-case hexadecimal of at least digits digits.
inline std::string Hex(unsigned value, int digits) {
  char b[24];
  std::snprintf(b, sizeof b, "#0x%0*X", digits, value);
  return b;
}

// The lead of a rule's next alternative: ':' before the first, '|' before the others.
inline const char* AlternativeLead(bool& started) {
  const bool first = !started;
  started = true;
  return first ? "          : " : "          | ";
}

// The branch under key in a list kept in the order branches were first met (the grammar
// lists its alternatives in table order); a new, empty one when there is none yet.
template <class Key, class Node, class Same = std::equal_to<>>
Node* Branch(std::vector<std::pair<Key, std::unique_ptr<Node>>>& list, const Key& key, Same same = {}) {
  for (auto& b : list)
    if (same(b.first, key)) return b.second.get();
  list.emplace_back(key, std::make_unique<Node>());
  return list.back().second.get();
}

// Checks the command line, reads the head and writes it with the rules that rules(out)
// appends to argv[2], through a temporary file beside it so that a failed write leaves
// no half-written grammar for the build to pick up. rules returns false after reporting
// its own error. The result is the program's exit code.
template <class Rules>
int Run(int argc, char** argv, Rules&& rules) {
  if (argc != 3) {
    std::cerr << "usage: gen_grammar head.grm out.grm\n";
    return 2;
  }
  std::ifstream head(argv[1], std::ios::binary);
  if (!head) {
    std::cerr << "gen_grammar: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << head.rdbuf();
  text.clear();  // an empty head sets the fail bit, which would swallow the rules
  if (!rules(static_cast<std::ostream&>(text))) return 1;

  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out) {
      std::cerr << "gen_grammar: cannot write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << "gen_grammar: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}

}  // namespace grammargen
