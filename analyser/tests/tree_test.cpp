// A grammar that builds a syntax tree: node creation, children, lists, predicates that
// look two tokens ahead, and the texts of the last tokens.
#include <gtest/gtest.h>

#include <memory>

#include "analyser/tests/harness.h"

namespace {

// Parses C-like sources with a tree-building grammar and compares the tree, printed as text, with
// the expected one. TreeSession joins an analyzer to a TreeBuilder and loads the grammar; its Run
// writes the source to a file and starts the parse, during which the analyzer calls back into the
// builder to create, link and label nodes. The builder's store owns the nodes, so the other node
// pointers are plain references that must not outlive it.
struct TreeNode : IOmnilexTreeNode {
  int type;
  std::string text;
  std::vector<TreeNode*> kids;
  std::vector<TreeNode*> list;  // the nodes appended after this one (a list head)
  int line;
  explicit TreeNode(int t, int l) : type(t), line(l) {}
  int32_t QueryInterface(const void*, void**) override { return kOmnilexNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  char* NodeName(char* buffer) override { return buffer; }
};

// Prints the type, the text if there is one, and the children, with a missing child as nil. The
// list is left out: a block of type 11 with two statements still prints as (11).
std::string Show(const TreeNode* n) {
  if (!n) return "nil";
  std::string s = "(" + std::to_string(n->type);
  if (!n->text.empty()) s.append(" ").append(n->text);
  for (auto* k : n->kids) s.append(" ").append(Show(k));
  return s + ")";
}

class TreeBuilder : public COmnilexExternalImplementation {
 public:
  IOmnilexAnalyzer* an = nullptr;
  std::vector<std::unique_ptr<TreeNode>> store;
  TreeNode* root = nullptr;
  std::vector<std::string> errors;
  bool success = false;
  int lpType = 40;

  IOmnilexTreeNode* CreateNode(int type) override {
    store.push_back(std::make_unique<TreeNode>(type, an->GetLine()));
    return store.back().get();
  }
  // The first entry is the parent and count includes it, so three entries give two children. A
  // null entry is kept, which holds later children at their positions.
  IOmnilexTreeNode* SetChildren(IOmnilexTreeNode** nodes, int count) override {
    auto* p = static_cast<TreeNode*>(nodes[0]);
    for (int i = 1; i < count; ++i) p->kids.push_back(static_cast<TreeNode*>(nodes[i]));
    return p;
  }
  // Joins lists without nesting them: if the tail B already heads [C], a head with an empty list
  // ends with [B, C]. Clearing the tail's list leaves C in one list only.
  IOmnilexTreeNode* AddChildren(IOmnilexTreeNode** nodes, int kind) override {
    EXPECT_EQ(kind, 2);
    auto* head = static_cast<TreeNode*>(nodes[0]);
    auto* tail = static_cast<TreeNode*>(nodes[1]);
    head->list.push_back(tail);
    head->list.insert(head->list.end(), tail->list.begin(), tail->list.end());
    tail->list.clear();
    return head;
  }
  void OnAction(int action) override {
    if (action == 0) root = static_cast<TreeNode*>(an->GetNode(0, 0));
    if (action == 10) static_cast<TreeNode*>(an->GetNode(0, 0))->text = an->GetTokenText(0);
  }
  bool Accept(int what) override {
    // 'C': a name followed by "(" is a call.
    if (what == 'C') {
      // With no second token the call predicate refuses.
      COmnilexToken* second = an->LookAhead(1);
      return second && second->type == lpType;
    }
    return true;
  }
  void OnSuccess() override { success = true; }
  void OnError(int kind, int line, int column, const char*, const char* text, int detail) override {
    errors.push_back(std::to_string(kind) + " " + std::to_string(line) + ":" + std::to_string(column) + " '" + text +
                     "' " + std::to_string(detail));
  }

  std::string Program() const {
    std::string s;
    if (!root) return "<no root>";
    for (auto* st : root->list) s += Show(st) + "\n";
    // Blocks keep their statements as a list too.
    return s;
  }
};

struct TreeSession {
  TreeBuilder* b = new TreeBuilder();
  IOmnilexAnalyzer* an = nullptr;
  TreeSession() {
    // Made at build time by tarlin_grammar_file.
    static std::string blob = TARLIN_BINARY_DIR "/tests/tree.arr";
    IOmnilexInstance* inst = nullptr;
    EXPECT_TRUE(omnilex_test::ParserEntry()(&inst));
    EXPECT_TRUE(inst->GetAnalyzerInterface(b, &an));
    inst->Release();
    // The builder's callbacks read lines, tokens and nodes through this pointer, so it must be set
    // before the first parse.
    b->an = an;
    an->SetOptionB(0);
    an->SetOptionA(1);
    EXPECT_TRUE(an->LoadGrammarFile(blob.c_str()));
  }
  ~TreeSession() {
    an->Release();
    b->Release();
  }
  // Nothing resets root, errors or success between runs, so each test starts a new session.
  bool Run(const std::string& src) {
    std::string path = omnilex_test::WriteFile("tree.c", src);
    an->GetSource()->Open(path.c_str());
    return an->ParseWithDefines(".", ".", nullptr);
  }
};

}  // namespace

TEST(AnalyserTree, BuildsNodesChildrenAndLists) {
  TreeSession s;
  EXPECT_TRUE(s.Run("x = a + b * 2 - 1;\n/* comment\n */ if (x) f(); else { y = -(x); g(); }\n"));
  EXPECT_TRUE(s.b->success);
  // The product (32) lies inside the sum (43) and the sum inside the difference (44): a + b * 2 is
  // grouped before 1 is subtracted.
  EXPECT_EQ(s.b->Program(),
            "(45 (71 x) (44 (43 (71 a) (32 (71 b) (67 2))) (67 1)))\n"
            "(15 (71 x) (31 f) (11))\n");
  // The block's statements are its list.
  TreeNode* ifNode = s.b->root->list[1];
  TreeNode* block = ifNode->kids[2];
  ASSERT_EQ(block->list.size(), 2u);
  EXPECT_EQ(Show(block->list[0]), "(45 (71 y) (59 (71 x)))");
  EXPECT_EQ(Show(block->list[1]), "(31 g)");
  EXPECT_EQ(ifNode->line, 3) << "a node takes the position of the last matched token";
}

TEST(AnalyserTree, OptionalPartsGiveNullChildren) {
  TreeSession s;
  EXPECT_TRUE(s.Run("if (a) b = 1;"));
  EXPECT_EQ(s.b->Program(), "(15 (71 a) (45 (71 b) (67 1)) nil)\n");
}

TEST(AnalyserTree, WithoutLineEndsTheFirstSyntaxErrorEndsTheParse) {
  TreeSession s;
  EXPECT_FALSE(s.Run("x = 1;\n{ y = ; }\nz = 2;\n"));
  EXPECT_FALSE(s.b->success);
  EXPECT_EQ(s.b->errors, (std::vector<std::string>{"1 2:7 ';' 7"}));
  EXPECT_EQ(s.b->root, nullptr) << "the parse ended before the root action";
}

TEST(AnalyserTree, DeepNestingIsAnErrorNotACrash) {
  TreeSession s;
  std::string deep = "x = " + std::string(200000, '(') + "1" + std::string(200000, ')') + ";";
  EXPECT_FALSE(s.Run(deep));
  ASSERT_EQ(s.b->errors.size(), 1u);
  // Only the error kind is compared; the position and the depth reached are left open.
  EXPECT_EQ(s.b->errors[0].substr(0, 2), "1 ");
}
