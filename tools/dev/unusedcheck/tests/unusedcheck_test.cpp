#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/dev/unusedcheck/unusedcheck.h"

namespace fs = std::filesystem;

namespace {

// A fresh tree of the given files under the test's own folder.
fs::path Tree(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path root = fs::path(TARLIN_BINARY_DIR) / "unusedcheck_tests" / name;
  fs::remove_all(root);
  for (const auto& [file, text] : files) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  return root;
}

std::vector<std::string> Findings(const fs::path& root, const std::set<std::string>& allowed = {}) {
  std::vector<std::string> lines;
  for (const auto& f : unused::FindUnused(root, allowed)) lines.push_back(f.ToString());
  return lines;
}

// Names declared and defined but never called are found, each once at its first place (by
// path and line); every kind of use keeps a name off the list, and an override of a virtual
// function declared outside the tree (a library's event handler) and a function the loader
// runs are left alone.
TEST(UnusedCheck, FindsNamesNothingUses) {
  const fs::path root = Tree("kinds", {
      {"a/widget.h",
       "#pragma once\n"
       "#include <string>\n"
       "namespace a {\n"
       "class Widget : public QWidget {\n"
       " public:\n"
       "  int Width() const { return w_; }\n"              // unused getter
       "  int Height() const { return h_; }\n"             // used below
       "  void Draw(int x);\n"                             // used through a member pointer
       "  void Forgotten();\n"                             // declared, defined, never called
       "  void paintEvent(int e) override;\n"              // called by the library
       "  virtual void Hook() = 0;\n"                      // our own virtual, never called
       "  const std::string* Name() const;\n"              // looked up by its name in a string
       "  // Mentioned() only in a comment\n"
       "  int Mentioned() const { return 0; }\n"
       "  int Allowed() const { return 1; }\n"
       "  int Tally() { return Count(w_); }\n"           // Count: called in an argument
       "  static int Count(int x) { return x; }\n"
       " private:\n"
       "  int w_ = 0, h_ = 0;\n"
       "};\n"
       "}  // namespace a\n"},
      {"a/widget.cpp",
       "#include \"a/widget.h\"\n"
       "namespace a {\n"
       "void Widget::Draw(int x) { (void)x; }\n"
       "void Widget::Forgotten() {}\n"
       "void Widget::paintEvent(int e) { (void)e; }\n"
       "const std::string* Widget::Name() const { return nullptr; }\n"
       "static int Local(int v) { return v; }\n"
       "int main() { Widget* w = nullptr; auto p = &Widget::Draw; (void)p;\n"
       "  return w->Height() + w->Tally() + Local(1); }\n"
       "const char* kLookup = \"Name\";\n"
       "__attribute__((constructor)) void AtLoad() {}\n"      // called by the loader
       "}  // namespace a\n"},
      {"build/gen.h", "int Generated() { return 0; }\n"},
      {".hidden/x.h", "int Hidden() { return 0; }\n"},
  });
  const std::vector<std::string> expected = {
      "a/widget.cpp:4: Forgotten is defined and never used",
      "a/widget.h:11: Hook is defined and never used",
      "a/widget.h:14: Mentioned is defined and never used",
      "a/widget.h:6: Width is defined and never used",
  };
  std::vector<std::string> got = Findings(root, {"Allowed"});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  // Without the allowed name it is found too.
  got = Findings(root);
  EXPECT_EQ(got.size(), expected.size() + 1);
}

// Calls, definitions of variables and expressions at namespace scope are not declarations.
TEST(UnusedCheck, LeavesCallsAndInitialisersAlone) {
  const fs::path root = Tree("calls", {
      {"b/b.cpp",
       "#define CALL(f) f()\n"
       "int Make();\n"
       "int Twice() { return 2 * Make(); }\n"
       "int gValue = Twice();\n"
       "struct S { S() : v(Make()) {} int v; };\n"
       "auto gLambda = [] { return CALL(Make); };\n"
       "const char* kRaw = R\"x(Raw())x\";\n"
       "int Raw() { return 0; }\n"},
  });
  EXPECT_EQ(Findings(root), std::vector<std::string>{});
}

TEST(UnusedCheck, ReadsAllowedNames) {
  const fs::path root = Tree("allowed", {{"list.txt", "# published\nOne Two  # both\n\nThree\n"}});
  EXPECT_EQ(unused::ReadAllowed(root / "list.txt"), (std::set<std::string>{"One", "Two", "Three"}));
  EXPECT_THROW(unused::ReadAllowed(root / "missing.txt"), std::runtime_error);
}

}  // namespace
