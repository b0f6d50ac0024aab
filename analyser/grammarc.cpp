// grammarc: compiles a grammar file into the blob the syntax analyser reads, and optionally
// into a C++ source that embeds the blob in a plug-in with its exported resource function,
// and a C++ header that names the grammar's constants (its action numbers) for the program.
//   grammarc GRAMMAR [-I DIR]... [-o BLOB] [--cpp SOURCE [--type ARRFILE] [--id 101]]
//            [--header HEADER --namespace NAME] [--check]
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyser/grammar_compiler.h"

namespace {

// Writes beside the target and renames, so a failed write leaves the old file.
bool WriteAtomically(const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool ValidSymbolPart(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: grammarc GRAMMAR [-I DIR]... [-o BLOB] [--cpp SOURCE [--type TYPE] [--id N]]\n"
               "                [--header HEADER --namespace NAME] [--check]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, blobOut, cppOut, headerOut, nameSpace, type = "ARRFILE", id = "101";
  bool check = false;
  std::vector<std::string> includeDirs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    if (a == "-I") {
      std::string dir;
      if (!next(dir)) return Usage();
      includeDirs.push_back(dir);
    } else if (a == "-o") {
      if (!next(blobOut)) return Usage();
    } else if (a == "--cpp") {
      if (!next(cppOut)) return Usage();
    } else if (a == "--type") {
      if (!next(type)) return Usage();
    } else if (a == "--id") {
      if (!next(id)) return Usage();
    } else if (a == "--header") {
      if (!next(headerOut)) return Usage();
    } else if (a == "--namespace") {
      if (!next(nameSpace)) return Usage();
    } else if (a == "--check") {
      check = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (input.empty()) {
      input = a;
    } else {
      return Usage();
    }
  }
  if (input.empty() || (!check && blobOut.empty() && cppOut.empty() && headerOut.empty())) return Usage();
  if (headerOut.empty() != nameSpace.empty()) return Usage();
  if (!ValidSymbolPart(type) || !ValidSymbolPart(id)) {
    std::fprintf(stderr, "grammarc: the type and id must be letters, digits and _\n");
    return 2;
  }
  if (!headerOut.empty() && (!ValidSymbolPart(nameSpace) || std::isdigit(static_cast<unsigned char>(nameSpace[0])))) {
    std::fprintf(stderr, "grammarc: the namespace must be a C++ name\n");
    return 2;
  }
  omnilex::GrammarCompileResult r = omnilex::CompileGrammarFile(input, includeDirs);
  if (!r.messages.empty()) std::fputs(r.messages.c_str(), stderr);
  if (!r.ok) return 1;
  if (check) return 0;
  std::string blob(r.blob.begin(), r.blob.end());
  if (!blobOut.empty() && !WriteAtomically(blobOut, blob)) {
    std::fprintf(stderr, "grammarc: cannot write %s\n", blobOut.c_str());
    return 1;
  }
  if (!cppOut.empty()) {
    std::ostringstream s;
    s << "// Made by grammarc from " << input << "; do not edit.\n"
      << "namespace {\nalignas(8) const unsigned char kGrammarBlob[] = {";
    for (size_t i = 0; i < r.blob.size(); ++i) {
      if (i % 16 == 0) s << "\n ";
      s << ' ' << static_cast<unsigned>(r.blob[i]) << ',';
    }
    s << "\n};\n}  // namespace\n\n"
      << "extern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* TarlinResource_" << type << '_'
      << id << "(unsigned long* size) {\n"
      << "  if (size) *size = sizeof kGrammarBlob;\n  return kGrammarBlob;\n}\n";
    if (!WriteAtomically(cppOut, s.str())) {
      std::fprintf(stderr, "grammarc: cannot write %s\n", cppOut.c_str());
      return 1;
    }
  }
  if (!headerOut.empty()) {
    std::ostringstream s;
    s << "// Made by grammarc from " << input << "; do not edit.\n"
      << "// The named constants of the grammar: its action numbers and the other numbers it names.\n"
      << "#pragma once\n\nnamespace " << nameSpace << " {\n\n";
    for (const auto& [name, value] : r.constants) s << "inline constexpr int " << name << " = " << value << ";\n";
    if (!r.constants.empty()) {
      // The same by name, for tables that find the actions they know among a grammar's.
      s << "\ninline constexpr const char* kConstantNames[] = {";
      for (const auto& c : r.constants) s << "\n    \"" << c.first << "\",";
      s << "\n};\ninline constexpr int kConstantValues[] = {";
      for (const auto& c : r.constants) s << "\n    " << c.first << ",";
      s << "\n};\n";
    }
    s << "\n}  // namespace " << nameSpace << "\n";
    if (!WriteAtomically(headerOut, s.str())) {
      std::fprintf(stderr, "grammarc: cannot write %s\n", headerOut.c_str());
      return 1;
    }
  }
  return 0;
}
