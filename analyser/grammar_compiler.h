// The grammar compiler: grammar text (docs/grammar.md) to the table blob the analyser reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace omnilex {

struct GrammarCompileResult {
  bool ok = false;
  std::vector<uint8_t> blob;
  std::string messages;  // "file:line: text" lines
  // The grammar's named constants in the order they are defined (included files too), so a
  // program that handles the grammar's actions can call them by name.
  std::vector<std::pair<std::string, int>> constants;
};

// Compiles the grammar file at path. An included file is looked for beside the file that
// includes it, then in each of includeDirs.
GrammarCompileResult CompileGrammarFile(const std::string& path, const std::vector<std::string>& includeDirs = {});

// Compiles grammar text; name is used in messages, includes are looked for in baseDir first.
GrammarCompileResult CompileGrammarText(const std::string& text, const std::string& name, const std::string& baseDir,
                                        const std::vector<std::string>& includeDirs = {});

}  // namespace omnilex
