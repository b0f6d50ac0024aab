// The grammar compiler: grammar text (docs/grammar.md) to the table blob the analyser reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace omnilex {

struct GrammarCompileResult {
  bool ok = false;
  std::vector<uint8_t> blob;
  std::string messages;  // "file:line: text" lines
};

// Compiles the grammar file at path (its includes are found beside it).
GrammarCompileResult CompileGrammarFile(const std::string& path);

// Compiles grammar text; name is used in messages, includes are found in baseDir.
GrammarCompileResult CompileGrammarText(const std::string& text, const std::string& name,
                                        const std::string& baseDir);

}  // namespace omnilex
