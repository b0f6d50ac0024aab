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

// Replaces every "#<key>" of a hand-written head outside its // comments, the code of an
// instruction form named by its key, with the number code(key) gives ("" when no form has
// that key). Lets a head whose operand syntax is written by hand take its opcodes from the
// processor's forms table, so that no opcode is written twice. False, after saying which
// key, on an unknown or unclosed one.
template <class Code>
bool FillCodes(std::string& text, Code&& code) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = 0; (at = text.find("#<", at)) != std::string::npos;) {
    const std::size_t line = text.rfind('\n', at);
    const std::size_t comment = text.find("//", line == std::string::npos ? 0 : line);
    if (comment < at) {
      at += 2;
      continue;
    }
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) {
      std::cerr << "gen_grammar: unclosed #< in the head\n";
      return false;
    }
    const std::string key = text.substr(at + 2, end - at - 2);
    const std::string number = code(key);
    if (number.empty()) {
      std::cerr << "gen_grammar: no instruction form \"" << key << "\"\n";
      return false;
    }
    out.append(text, from, at - from);
    out += number;
    from = at = end + 1;
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return true;
}

// Checks the command line, reads the head, lets fill(head) rewrite it (false after
// reporting its own error) and writes it with the rules that rules(out) appends to argv[2],
// through a temporary file beside it so that a failed write leaves no half-written grammar
// for the build to pick up. rules returns false after reporting its own error. The result
// is the program's exit code.
template <class Fill, class Rules>
int Run(int argc, char** argv, Fill&& fill, Rules&& rules) {
  if (argc != 3) {
    std::cerr << "usage: gen_grammar head.grm out.grm\n";
    return 2;
  }
  std::ifstream head(argv[1], std::ios::binary);
  if (!head) {
    std::cerr << "gen_grammar: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream read;
  read << head.rdbuf();
  std::string headText = read.str();
  if (!fill(headText)) return 1;
  std::ostringstream text;
  text << headText;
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

// The head as written, followed by the rules.
template <class Rules>
int Run(int argc, char** argv, Rules&& rules) {
  return Run(
      argc, argv, [](std::string&) { return true; }, std::forward<Rules>(rules));
}

}  // namespace grammargen
