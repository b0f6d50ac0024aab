// The scheme generator against a recording editor: operand net texts, the program-flow analysis, the
// builders' conversations with the editor (golden call logs) and whole generations from image files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "seqtor/scheme/schemegen.h"
#include "seqtor/tests/fake_editor.h"
#include "seqtor/tests/scheme_program.h"

namespace seqtor::scheme {
namespace {

namespace fs = std::filesystem;

class CRecordingUi : public CGenUi {
 public:
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  void Step(const char* text) override { Steps.push_back(text); }
  std::vector<std::string> Errors, Steps;
};

// Compares with the stored log; SEQTOR_UPDATE_GOLDEN=1 writes it instead (review the difference).
void ExpectGolden(const std::string& name, const std::string& text) {
  std::string path = std::string(TARLIN_SOURCE_DIR) + "/seqtor/tests/golden/" + name + ".log";
  if (std::getenv("SEQTOR_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden log " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), text) << "golden log " << name;
}

constexpr uint32_t Signed1 = 1u << 26, Signed2 = 1u << 27, Signed3 = 1u << 28, Indexed1 = 1u << 29;

// ---------------------------------------------------------------- net texts

TEST(SeqtorSchemeText, BitRangesAndNetLists) {
  struct {
    int32_t low, count;
    const char* text;
  } const ranges[] = {{7, 1, "[7]"}, {0, 3, "[2-0]"}, {0, 0, ""}, {4, -1, ""}};
  for (const auto& r : ranges) {
    std::string t;
    AppendBitRange(t, r.low, r.count);
    EXPECT_EQ(r.text, t) << r.low << "," << r.count;
  }
  std::string list;
  AppendNet(list, Link(""));
  AppendNet(list, Link("a"));
  AppendNet(list, Link("b"));
  PrependNet(list, Link("z"));
  PrependNet(list, Link(""));
  EXPECT_EQ("z,a,b", list);
  EXPECT_EQ(2, CountCommas(list));
}

// A generator with x at 8 (8 bits), CF at 0 and a constants segment at 100 holding 1,0,1,1 and 1,0,0,1.
struct CTextFixture : ::testing::Test {
  CGenerator g;
  Operation o;
  void SetUp() override {
    g.vars = {{"CF", 0, 1}, {"x", 8, 8}};
    g.consts = {100, 8};
    const uint8_t cells[] = {1, 0, 1, 1, 1, 0, 0, 1};
    std::copy(std::begin(cells), std::end(cells), g.dataImage.begin());
    g.op = &o;
  }
  DirectOperand Make(int32_t a, int32_t s, bool sg = false) { return DirectOperand(g, a, s, sg); }
};

TEST_F(CTextFixture, OperandTexts) {
  struct {
    int32_t address, size;
    const char* text;
  } const cases[] = {{8, 8, "Q_x[7-0]"}, {10, 1, "Q_x[2]"},           {10, 3, "Q_x[4-2]"},
                     {0, 1, "Q_CF"},     {100, 4, "C_1,C_1,C_0,C_1"}, {8, 0, ""}};
  for (const auto& c : cases) {
    DirectOperand d = Make(c.address, c.size);
    EXPECT_EQ(c.text, d.GetText(0, c.size)) << c.address << "," << c.size;
  }
  DirectOperand part = Make(10, 3);
  EXPECT_EQ("Q_x[4]", part.GetHighText(1));  // the operand's own top bit, not the variable's
  EXPECT_EQ("Q_x[2]", part.GetLowText(1));
  EXPECT_EQ(8, part.GetVariableSize());
  EXPECT_TRUE(g.c1Used && g.c0Used);
}

TEST_F(CTextFixture, PinTextsExtendToTheOperationWidth) {
  o.Width = 8;
  DirectOperand k = Make(104, 4, true);  // cells 1,0,0,1: top cell 1
  EXPECT_EQ("C_1,C_1,C_1,C_1,C_1,C_0,C_0,C_1", k.GetPinText("Q_", true));
  EXPECT_EQ("C_1,C_0,C_0,C_1", k.GetPinText("Q_", false));
  DirectOperand low = Make(8, 4);
  EXPECT_EQ("C_0,C_0,C_0,C_0,Q_x[3-0]", low.GetPinText("Q_", true));
  DirectOperand lowSigned = Make(8, 4, true);
  EXPECT_EQ("Q_x[3],Q_x[3],Q_x[3],Q_x[3],Q_x[3-0]", lowSigned.GetPinText("Q_", true));
  DirectOperand whole = Make(8, 8);
  EXPECT_EQ("Q_x", whole.GetPinText("Q_", true));
  EXPECT_EQ("D_x", low.GetPinText("D_", true));
  EXPECT_EQ("D_CF,D_x", whole.GetPinText("D_CF,D_", true));
  // Writing to a cell that belongs to no variable has no register to go to.
  DirectOperand free = Make(200, 2);
  EXPECT_THROW(free.GetPinText("D_", true), Seqtor_Error);
}

TEST_F(CTextFixture, WholeVariableAtAddressZeroHasNoRange) {
  g.vars = {{"y", 0, 4}};
  o.Width = 8;
  DirectOperand y = Make(0, 4);
  EXPECT_EQ("C_0,C_0,C_0,C_0,Q_y", y.GetPinText("Q_", true));
  EXPECT_EQ("Q_y", y.GetText(0, 4));
}

TEST_F(CTextFixture, RestOfVariableSurroundsAPartialWrite) {
  struct {
    int32_t address, size, width;
    const char* text;
  } const cases[] = {
      {10, 3, 3, "Q_x[7-5],I_0,Q_x[1-0]"},
      {8, 4, 4, "Q_x[7-4],I_0"},
      {12, 4, 4, "I_0,Q_x[3-0]"},
      {8, 8, 8, "I_0"},
  };
  for (const auto& c : cases) {
    o.Width = c.width;
    DirectOperand d = Make(c.address, c.size);
    std::string list = "I_0";
    d.AddRestOfVariable(list);
    EXPECT_EQ(c.text, list) << c.address << "," << c.size;
  }
}

TEST(SeqtorSchemeText, ErrorTexts) {
  struct {
    int8_t code;
    const char* detail;
    const char* text;
  } const cases[] = {
      {1, "", "Can't get scheme"},
      {3, "Logic\\OR\\ORu8", "Can't add new corpus (Logic\\OR\\ORu8)"},
      {7, "Indirect adressing is not syntesable yet", "Unknown error (Indirect adressing is not syntesable yet)"},
      {9, "", "MicroInstruction not implemented yet"},
      {0, "", "Unknown error"},
      {11, "", "Unknown error"},
      {-3, "", "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Seqtor_Error(c.code, c.detail).Text());
}

// ---------------------------------------------------------------- program-flow analysis

// Variables a, b, c (8 bits each at 16, 24, 32), s (1 bit at 40), CF at 0; a program assembled word by word.
struct CFlowFixture : ::testing::Test {
  CGenerator g;
  CRecordingUi ui;
  std::vector<uint32_t> words;
  void SetUp() override {
    g.SetUi(&ui);
    g.vars = {{"a", 16, 8}, {"b", 24, 8}, {"c", 32, 8}, {"s", 40, 1}, {"CF", 0, 1}};
    g.consts = {100, 16};
  }
  int32_t Here() const { return int32_t(words.size()); }
  void Emit(std::initializer_list<uint32_t> w) { words.insert(words.end(), w); }
  void Op3(uint32_t code, uint32_t x, uint32_t y, uint32_t d, uint32_t flags = 0) {
    Emit({Ins(code, 3, flags), x, 8, y, 8, d, 8});
  }
  void Op2(uint32_t code, uint32_t x, uint32_t y) { Emit({Ins(code, 2), x, 8, y, 8}); }
  void Shift(uint32_t code, uint32_t x, uint32_t k) { Emit({Ins(code, 2), x, 8, k}); }
  void Jmp(uint32_t target) { Emit({Ins(33, 1), target}); }
  void Run() {
    std::fill(g.code.begin(), g.code.end(), EndWord);
    std::copy(words.begin(), words.end(), g.code.begin());
    g.written.assign(g.vars.size() + 1, 0);
    g.BuildStates();
    g.LinkSharedOperations();
  }
  std::vector<int32_t> Nexts() const {
    std::vector<int32_t> n;
    for (const StateLink& l : g.stateLinks) n.push_back(l.Next);
    return n;
  }
};

TEST_F(CFlowFixture, IndependentWritesShareOneState) {
  Op3(7, 16, 24, 32);  // c := a + b
  Op2(4, 16, 24);      // b := a
  Run();
  ASSERT_EQ(1u, g.stateLinks.size());
  EXPECT_EQ(1, g.stateLinks[0].Next);  // the final state at the end offset, which has no link
  EXPECT_EQ(-1, g.stateLinks[0].Target);
  ASSERT_EQ(2u, g.operations.size());
  EXPECT_EQ(std::vector<int32_t>{0}, g.operations[1].States);
  EXPECT_TRUE(ui.Errors.empty());
}

TEST_F(CFlowFixture, ReadAfterWriteAndDoubleWriteSplit) {
  Op3(7, 16, 24, 32);  // c := a + b
  Op3(7, 32, 16, 24);  // b := c + a: reads c
  Op2(4, 16, 24);      // b := a: writes b again
  Run();
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Nexts());
}

TEST_F(CFlowFixture, IdenticalOperationsBecomeOneUnit) {
  Op3(7, 16, 24, 32);
  Op3(7, 32, 16, 24);
  Op3(7, 16, 24, 32);  // the first again, in a third state
  Run();
  ASSERT_EQ(2u, g.operations.size());
  EXPECT_EQ((std::vector<int32_t>{0, 2}), g.operations[0].States);
}

TEST_F(CFlowFixture, ConditionalJumpsAreNeverShared) {
  int32_t top = Here();
  Emit({Ins(34, 3), 16, 8, 24, 8, uint32_t(top)});  // JA a, b, top
  Emit({Ins(34, 3), 16, 8, 24, 8, uint32_t(top)});
  Run();
  ASSERT_EQ(2u, g.operations.size());
  ASSERT_EQ(2u, g.stateLinks.size());
  EXPECT_EQ(0, g.stateLinks[0].Condition);
  EXPECT_EQ(2, g.stateLinks[1].Condition);
  EXPECT_EQ(4, g.conditionCounter);
  EXPECT_EQ(0, g.stateLinks[1].Target);
  EXPECT_EQ(2, g.stateLinks[1].Next);
}

TEST_F(CFlowFixture, EveryShiftHasItsOwnState) {
  for (int n : {2, 3}) {
    words.clear();
    for (int i = 0; i < n; i++) Shift(17, uint32_t(16 + 8 * i), 1);  // ROL of a different register each time
    Run();
    EXPECT_EQ(size_t(n), g.stateLinks.size()) << n << " shifts";
  }
}

TEST_F(CFlowFixture, JumpAfterConditionIsTheStatesNext) {
  Emit({Ins(42, 2), 16, 8, 0});  // JZ a, 0 (patched below)
  Jmp(0);                        // JMP to the ADD
  int32_t add = Here();
  Op3(7, 16, 24, 32);
  words[3] = uint32_t(add);
  words[5] = uint32_t(add);
  Run();
  ASSERT_EQ(2u, g.stateLinks.size());
  EXPECT_EQ(1, g.stateLinks[0].Next);
  EXPECT_EQ(1, g.stateLinks[0].Target);
}

TEST_F(CFlowFixture, JumpChainsResolveToTheirEnd) {
  Jmp(2);  // JMP L1
  Jmp(4);  // L1: JMP L2
  Op3(7, 16, 24, 32);
  Run();
  // Both jumps close empty states; every link into L1 leads to the state at L2.
  ASSERT_FALSE(g.stateLinks.empty());
  EXPECT_EQ(g.stateLinks[0].Next, g.stateLinks[1].Next);
  EXPECT_EQ(4, g.SkipEmptyJumps(0));
  EXPECT_TRUE(ui.Errors.empty());
}

TEST_F(CFlowFixture, CallReturnSkipsAFollowingJump) {
  Emit({Ins(2, 1), 4});  // 0: CALL 4
  Jmp(10);               // 2: JMP 10, over the subroutine
  Op2(4, 16, 24);        // 4: b := a
  Emit({Ins(53, 0)});    // 9: RET
  Op2(4, 24, 32);        // 10: c := b
  Run();
  ASSERT_EQ(1u, g.calls.size());
  EXPECT_EQ(0, g.calls[0].State);
  EXPECT_EQ(2, g.calls[0].Return);
  EXPECT_EQ(std::vector<int32_t>{1}, g.returns);
  EXPECT_EQ((std::vector<int32_t>{1, -1, 3}), Nexts());
  EXPECT_TRUE(ui.Errors.empty());
}

TEST_F(CFlowFixture, EmptyJumpCyclesOfAnyLengthEnd) {
  Jmp(0);  // 0: JMP 0
  Run();
  EXPECT_EQ(0, g.SkipEmptyJumps(0));
  words = {Ins(33, 1), 2, Ins(33, 1), 4, Ins(33, 1), 0};  // three jumps in a ring
  ui.Errors.clear();
  Run();
  EXPECT_EQ(4, g.SkipEmptyJumps(0));
  EXPECT_FALSE(ui.Errors.empty());
  EXPECT_EQ("Endless empty cycle", ui.Errors.front());
}

TEST_F(CFlowFixture, RefusedInstructions) {
  struct {
    std::vector<uint32_t> program;
    const char* detail;
  } const cases[] = {
      {{Ins(33, 0), Ins(7, 2), 16, 8, 24, 8}, "Jump without target at 0"},
      {{Ins(7, 2), 16, 8, 24, 8, Ins(42, 0)}, "Jump without target at 5"},
      {{Ins(4, 2, Indexed1), 16, 8, 40, 1, 24, 8}, "Indirect adressing is not syntesable yet"},
      {{Ins(4, 2), 65530, 8, 24, 8}, "Operand outside the data memory"},
  };
  for (const auto& c : cases) {
    words = c.program;
    try {
      Run();
      ADD_FAILURE() << c.detail << ": accepted";
    } catch (const Seqtor_Error& e) {
      EXPECT_EQ(NotSynthesable, e.Code);
      EXPECT_EQ(c.detail, e.Detail);
    }
  }
}

TEST_F(CFlowFixture, TCreateAloneLeavesTheStateEmpty) {
  Emit({Ins(75, 1), 4});  // TCREATE 4
  Jmp(4);
  Op3(7, 16, 24, 32);  // 4: the thread's entry, also a jump target
  Run();
  ASSERT_EQ(1u, g.threads.size());
  // The TCREATE state closes at the JMP; no extra state opens before the target.
  EXPECT_EQ(2u, g.stateLinks.size());
  EXPECT_EQ(std::vector<int32_t>{1}, g.stateLinks[0].Threads);
  EXPECT_EQ("C$Y[0]", g.threads[0].Starters.Text());
  EXPECT_EQ(1, g.threads[0].Entry);
}

TEST_F(CFlowFixture, SharedUnitsLinkThreadStates) {
  Op3(7, 16, 24, 32);      // 0: main: c := a + b
  Emit({Ins(75, 1), 10});  // 7: TCREATE 10
  Emit({Ins(53, 0)});      // 9: RET
  Op3(7, 16, 24, 32);      // 10: the thread uses the same adder
  Emit({Ins(53, 0)});
  Run();
  ASSERT_EQ(1u, g.operations.size());
  EXPECT_EQ((std::vector<int32_t>{0, 1}), g.operations[0].States);
  EXPECT_EQ(std::vector<int32_t>{1}, g.stateLinks[0].Threads);
  // The thread's state waits while the earlier state uses the shared adder.
  EXPECT_EQ(std::vector<int32_t>{0}, g.stateLinks[1].Shared);
  EXPECT_TRUE(g.stateLinks[0].Shared.empty());
  EXPECT_TRUE(ui.Errors.empty());
}

// ---------------------------------------------------------------- builders: golden call logs

// Logs of several builds in the order they ran (a braced list is evaluated left to right).
std::string Cat(std::initializer_list<std::string> logs) {
  std::string all;
  for (const std::string& l : logs) all += l;
  return all;
}

// Registers A, B (8 bits at 16, 24), N (4 bits at 32), S (1 bit at 40), K (3 bits at 44), CF at 0;
// constants from 100: 1,0,1,1.
struct CBuilderFixture : ::testing::Test {
  fake::CEditor ed;
  CGenerator g;
  CRecordingUi ui;
  fake::CCorpus* exec = nullptr;
  void SetUp() override {
    g.SetUi(&ui);
    g.vars = {{"A", 16, 8}, {"B", 24, 8}, {"N", 32, 4}, {"S", 40, 1}, {"K", 44, 3}, {"CF", 0, 1}};
    g.consts = {100, 4};
    const uint8_t cells[] = {1, 0, 1, 1};
    std::copy(std::begin(cells), std::end(cells), g.dataImage.begin());
    exec = ed.NewCorpus("exec");
    exec->Hand<schematic::ICorpus>();
    g.executive = Ref<schematic::ICorpus>(exec);
    g.stateLinks.resize(8);
    g.stateLinks[5].Condition = 4;
    g.row = 4;
  }
  OperandPtr V(int32_t a, int32_t s, bool sg = false) { return std::make_shared<DirectOperand>(g, a, s, sg); }
  // Builds one unit active in `states` and gives back the editor's log.
  std::string Build(Operation o, std::vector<int32_t> states = {5}) {
    o.States = std::move(states);
    if (!o.Width) o.Width = o.Dest ? o.Dest->Size : o.Operand1 ? o.Operand1->Size : 0;
    g.operations = {std::move(o)};
    ed.Lines.clear();
    g.row = 4;
    g.c0Used = g.c1Used = false;
    g.BuildOperation(g.operations[0]);
    g.resultInput.Reset();
    g.op = nullptr;
    return ed.Text() + "row " + std::to_string(g.row) + (g.c0Used ? " C_0" : "") + (g.c1Used ? " C_1" : "") + "\n";
  }
  Operation Two(int32_t code, OperandPtr a, OperandPtr b, OperandPtr d = nullptr) {
    Operation o;
    o.Code = code;
    o.Operand1 = a;
    o.Operand2 = b;
    o.Dest = d ? d : a;
    return o;
  }
  Operation One(int32_t code, OperandPtr a, OperandPtr d = nullptr) {
    Operation o;
    o.Code = code;
    o.Operand1 = a;
    o.Dest = d ? d : a;
    return o;
  }
  Operation Shift(int32_t code, OperandPtr a, int32_t count, int32_t width = 0) {
    Operation o = One(code, a);
    o.Shift = count;
    o.Width = width;
    return o;
  }
  Operation Jump(int32_t code, OperandPtr a, OperandPtr b = nullptr) {
    Operation o;
    o.Code = code;
    o.Operand1 = a;
    o.Operand2 = b;
    o.Target = 0;
    o.Width = a ? std::max(a->Size, b ? b->Size : 0) : 0;
    return o;
  }
  void TearDown() override {
    g.resultInput.Reset();
    g.ReleaseGenerationData();
    EXPECT_EQ(std::vector<std::string>{}, ed.Leaks());
  }
};

TEST_F(CBuilderFixture, MoveConstantLogic) {
  ExpectGolden("mov_narrowing", Build(Two(4, V(16, 8), V(32, 4), V(32, 4))));
  ExpectGolden("clr_3bit", Build(One(5, V(44, 3))));
  EXPECT_TRUE(g.c0Used);
  ExpectGolden("not_1bit_and_8bit",
               Cat({Build(Two(16, V(40, 1), V(40, 1))), Build(Two(16, V(24, 8), V(16, 8), V(16, 8)))}));
  ExpectGolden("and_partial_dest", Build(Two(13, V(16, 8), V(24, 8), V(34, 2))));
  ExpectGolden("set_three_states", Build(One(6, V(16, 8)), {1, 3, 6}));
}

TEST_F(CBuilderFixture, Adders) {
  ExpectGolden("add_8bit", Build(Two(7, V(16, 8), V(24, 8))));
  ExpectGolden("adc_sub", Cat({Build(Two(8, V(16, 8), V(24, 8))), Build(Two(9, V(16, 8), V(24, 8)))}));
  ExpectGolden("inc_1bit", Build(One(10, V(40, 1))));
  EXPECT_FALSE(g.c0Used);
  ExpectGolden("dec_neg_4bit", Cat({Build(One(11, V(32, 4))), Build(Two(12, V(32, 4), V(32, 4)))}));
}

TEST_F(CBuilderFixture, ConstantShifts) {
  ExpectGolden("rol3_whole", Build(Shift(17, V(16, 8), 3, 8)));
  ExpectGolden("rcl1_sar2", Cat({Build(Shift(19, V(16, 8), 1, 8)), Build(Shift(24, V(16, 8), 2, 8))}));
  // What the result buffer receives, as the processor shifts: the carry flag's new value, then the
  // destination's bits. Counts of 0 and past the width are built like any other.
  const std::string zeros9 = "C_0,C_0,C_0,C_0,C_0,C_0,C_0,C_0,C_0";
  struct {
    int32_t code, count;
    bool isSigned;
    std::string net;
  } const cases[] = {
      {17, 0, false, "Q_A[0],Q_A[7-0]"},  // a rotation by 0 still sets the carry
      {18, 0, false, "Q_A[7],Q_A[7-0]"},
      {19, 0, false, "Q_CF,Q_A[7-0]"},  // nothing passes through the carry: it stays
      {20, 9, false, "Q_CF,Q_A[7-0]"},  // once round the nine-bit ring
      {21, 0, false, "Q_CF,Q_A[7-0]"},
      {24, 0, true, "Q_CF,Q_A[7-0]"},
      {17, 11, false, "Q_A[5],Q_A[4-0],Q_A[7-5]"},
      {22, 3, true, "Q_A[2],Q_A[7],Q_A[7],Q_A[7],Q_A[7-3]"},  // a signed source fills with its sign
      {22, 3, false, "Q_A[2],C_0,C_0,C_0,Q_A[7-3]"},
      {21, 9, false, zeros9},  // every bit shifted out, the carry too
      {23, 9, false, "Q_A[0],Q_A[0],Q_A[0],Q_A[0],Q_A[0],Q_A[0],Q_A[0],Q_A[0],Q_A[0]"},
  };
  for (const auto& c : cases) {
    std::string log = Build(Shift(c.code, V(16, 8, c.isSigned), c.count, 8));
    EXPECT_NE(std::string::npos, log.find("X.SetNet(\"" + c.net + "\")")) << c.code << " by " << c.count << "\n" << log;
  }
  // Into a narrower destination the source shifts within its own width first.
  Operation narrow = Shift(17, V(16, 8), 1, 4);
  narrow.Dest = V(32, 4);
  EXPECT_NE(std::string::npos, Build(narrow).find("X.SetNet(\"Q_A[7],Q_A[2-0],Q_A[7]\")"));
  Operation shl = Shift(21, V(32, 4), 2, 8);
  shl.Dest = V(16, 8);
  ExpectGolden("shl2_4bit_into_8bit", Build(shl));
  ExpectGolden("shr3_8bit", Build(Shift(22, V(16, 8), 3, 8)));
  Operation shld;
  shld.Code = 29;
  shld.Operand1 = shld.Dest = V(16, 8);
  shld.Operand2 = shld.Dest2 = V(24, 8);
  shld.Shift = 3;
  shld.Width = 8;
  ExpectGolden("shld3", Build(shld));
  shld.Shift = 0;
  EXPECT_NE(std::string::npos, Build(shld).find("X.SetNet(\"Q_CF,Q_A[7-0],Q_B[7-0]\")"));
}

TEST_F(CBuilderFixture, VariableShifts) {
  g.rotatorCounter = 0;
  ExpectGolden("rolv_8bit", Build(Two(56, V(16, 8), V(44, 3))));
  EXPECT_EQ(1, g.rotatorCounter);
  // A one-bit rotation is the bit itself.
  ExpectGolden("rolv_1bit", Build(Two(56, V(40, 1), V(44, 3))));
  // A source that is not one whole bus is listed bit by bit in the first stage; a one-bit count steers
  // the first stage only, the others read 0.
  ExpectGolden("rolv_slice_source", Build(Two(56, V(18, 4), V(40, 1), V(16, 8))));
  ExpectGolden("shlv_3bit_count", Build(Two(60, V(16, 8), V(44, 3))));
  ExpectGolden("shrv_narrow_source", Build(Two(61, V(32, 4), V(40, 1), V(16, 8))));
}

TEST_F(CBuilderFixture, ShiftVInputNames) {
  // Inputs are numbered with leading zeros once there are more than ten: X00..X15 for a 4-bit count.
  Build(Two(60, V(16, 8), V(32, 4)));
  std::vector<std::string> names;
  for (const std::string& line : ed.Lines)
    if (line.find("SetCaption(\"X") != std::string::npos)
      names.push_back(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
  ASSERT_EQ(16u, names.size());
  EXPECT_EQ("X00", names.front());
  EXPECT_EQ("X15", names.back());
  // An 8-bit count on an 8-bit source: its low four bits select counts 0 to 15, and any of its upper
  // four bits selects the inputs of the counts past the width.
  std::string log = Build(Two(60, V(16, 8), V(24, 8), V(16, 8)));
  EXPECT_NE(std::string::npos, log.find("SetCaption(\"X31\")"));
  EXPECT_NE(std::string::npos, log.find("A.SetNet(\"Q_B[7-4]\")")) << log;
  EXPECT_NE(std::string::npos, log.find(",Q_B[3-0]\")")) << log;
}

TEST_F(CBuilderFixture, MultiplyDivide) {
  ExpectGolden("mul_unsigned", Build(Two(72, V(16, 8), V(24, 8))));
  std::string log = Build(Two(72, V(16, 8, true), V(24, 8, true)));
  ExpectGolden("mul_both_signed", log);
  // The result buffer and eight elements; the row moves by 25.
  EXPECT_EQ(9, std::count_if(ed.Lines.begin(), ed.Lines.end(),
                             [](const std::string& l) { return l.find("AddLibraryCorpus") != std::string::npos; }));
  EXPECT_NE(std::string::npos, log.find("row 29"));
  ExpectGolden("div_mixed", Build(Two(73, V(16, 8, true), V(24, 8))));
  ExpectGolden("mod_both_signed", Build(Two(74, V(16, 8, true), V(24, 8, true))));
  ExpectGolden("div_mod_unsigned", Cat({Build(Two(73, V(16, 8), V(24, 8))), Build(Two(74, V(16, 8), V(24, 8)))}));
}

TEST_F(CBuilderFixture, Conditions) {
  ExpectGolden("ja_unsigned", Build(Jump(34, V(16, 8), V(24, 8))));
  // JA compares unsigned numbers whatever the operands' flags: the comparator alone, zero-extended.
  ExpectGolden("ja_both_signed", Build(Jump(34, V(16, 8, true), V(24, 4, true))));
  // JG compares signed numbers whatever the flags: the sign logic follows the comparator.
  std::string both = Build(Jump(36, V(16, 8), V(24, 8)));
  EXPECT_NE(std::string::npos, both.find("row 22"));  // 4 + 18
  EXPECT_NE(std::string::npos, both.find("XOR2"));
  ExpectGolden("jl_mixed", Cat({Build(Jump(37, V(16, 8), V(24, 8, true))), Build(Jump(36, V(16, 8, true), V(24, 8)))}));
  ExpectGolden("jz_1bit", Build(Jump(42, V(40, 1))));
  ExpectGolden("jz_jp_8bit", Cat({Build(Jump(42, V(16, 8))), Build(Jump(47, V(16, 8)))}));
  ExpectGolden("jodd_jneg_jc", Cat({Build(Jump(44, V(16, 8))), Build(Jump(50, V(16, 8))), Build(Jump(51, nullptr))}));
  // JEQ of a signed and an unsigned source: equal bits are not enough when the signed one is negative.
  ExpectGolden("jeq_signed_is_plain", Build(Jump(46, V(16, 8, true), V(24, 8))));
  // Every conditional jump drives its two condition lines exactly once each.
  for (int32_t code = 34; code <= 52; code++) {
    bool two = (code >= 34 && code <= 41) || code == 46 || code == 49;
    std::string log = Build(Jump(code, code >= 51 ? nullptr : V(16, 8), two ? V(24, 8) : nullptr));
    auto count = [&](const std::string& net) {
      size_t n = 0;
      for (size_t at = log.find(net); at != std::string::npos; at = log.find(net, at + 1)) n++;
      return n;
    };
    EXPECT_EQ(1u, count("SetNet(\"C$X[4]\")")) << code;
    EXPECT_EQ(1u, count("SetNet(\"C$X[5]\")")) << code;
  }
}

TEST_F(CBuilderFixture, PassPlacesEachConstantOnce) {
  auto count = [&](const char* what) {
    return std::count_if(ed.Lines.begin(), ed.Lines.end(),
                         [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  g.operations.clear();
  ed.Lines.clear();
  g.BuildOperationalPart();
  EXPECT_EQ((std::vector<std::string>{"exec.GetScheme()", "exec/s.Refresh()"}), ed.Lines);

  Operation inc1 = One(10, V(16, 8)), inc2 = One(10, V(24, 8));
  inc1.States = {1}, inc1.Width = 8;
  inc2.States = {2}, inc2.Width = 8;
  g.operations = {inc1, inc2};
  ed.Lines.clear();
  g.BuildOperationalPart();
  EXPECT_EQ(1, count("\"Constants\\0\""));
  EXPECT_EQ(1, count("\"Constants\\1\""));
  EXPECT_EQ(1, count("0#1.SetRect(2,1,"));
  EXPECT_EQ(1, count("1#1.SetRect(7,1,"));
  EXPECT_EQ(1, count("exec/s.Refresh()"));
}

TEST_F(CBuilderFixture, UnbuiltOperationsFailWithTheirCode) {
  struct {
    int32_t code;
    int8_t error;
  } const cases[] = {{1, 7}, {54, 7}, {33, 7}, {25, 9}, {57, 9}, {71, 9}, {76, 9}, {77, 9}, {78, 9}, {0xFFFFFF, 9}};
  for (const auto& c : cases) {
    Operation o = Two(c.code, V(16, 8), V(24, 8));
    try {
      Build(o);
      ADD_FAILURE() << c.code << " built";
    } catch (const Seqtor_Error& e) {
      EXPECT_EQ(c.error, e.Code) << c.code;
      EXPECT_TRUE(e.Detail.empty()) << c.code;
    }
  }
  // A zero-wide operation has no bits to build.
  try {
    Build(Two(13, V(16, 0), V(24, 0)));
    ADD_FAILURE() << "zero width built";
  } catch (const Seqtor_Error& e) {
    EXPECT_EQ("Unknown error (Operation of zero width)", e.Text());
  }
  // The carry flag cannot be both the result and the carry of one circuit.
  try {
    Build(Two(7, V(0, 1), V(24, 8)));
    ADD_FAILURE() << "carry flag as destination built";
  } catch (const Seqtor_Error& e) {
    EXPECT_EQ("Unknown error (Carry flag as the destination of an operation that sets it)", e.Text());
  }
  // A library element the editor cannot place names itself.
  ed.Refused.insert("Mathematics\\SUM");
  try {
    Build(Two(7, V(16, 8), V(24, 8)));
    ADD_FAILURE() << "refused element placed";
  } catch (const Seqtor_Error& e) {
    EXPECT_EQ("Can't add new corpus (Mathematics\\SUM)", e.Text());
  }
}

// ---------------------------------------------------------------- write control and control automaton

struct CControlFixture : ::testing::Test {
  fake::CEditor ed;
  CGenerator g;
  fake::CCorpus* corpus = nullptr;
  void SetUp() override {
    corpus = ed.NewCorpus("part");
    corpus->Hand<schematic::ICorpus>();
  }
  void TearDown() override {
    g.ReleaseGenerationData();
    EXPECT_EQ(std::vector<std::string>{}, ed.Leaks());
  }
  OperandPtr V(int32_t a, int32_t s) { return std::make_shared<DirectOperand>(g, a, s, false); }
  StateLink Link(int32_t next, int32_t target = -1, int32_t condition = 0) {
    StateLink l;
    l.Next = next, l.Target = target, l.Condition = condition;
    return l;
  }
};

TEST_F(CControlFixture, CorpusOutline) {
  g.top = Ref<schematic::ICorpus>(corpus);
  g.in = {8, 4};
  g.out = {16, 4};
  g.bi = {20, 4};
  g.regs = {24, 4};
  g.consts = {100, 4};
  g.vars = {{"i", 8, 4}, {"o", 16, 4}, {"b", 20, 4}, {"r$3", 24, 4}, {"k", 100, 4}, {"CF", 0, 1}};
  auto contacts = [&] {
    std::string t;
    for (fake::CContact* c : corpus->Contacts) t += c->Name + " ";
    return t;
  };
  // Generation: internal variables are left out, a constant gets a bidirectional contact.
  corpus->Rect = {2, 3, 4, 5};
  g.MakeCorpusOutline(corpus, true);
  EXPECT_EQ("i o b k Reset CLK ", contacts());
  EXPECT_EQ(6, corpus->Rect.bottom);  // grows to the three contacts of the left side
  EXPECT_EQ(5, corpus->Rect.right);
  // The plain outline of MakeCorpus: only inputs, outputs and bidirectional ports.
  corpus->Rect = {0, 0, 10, 20};
  g.MakeCorpusOutline(corpus, false);
  EXPECT_EQ("i o b Reset CLK ", contacts());
  EXPECT_EQ(10, corpus->Rect.right);  // a larger corpus keeps its size
  EXPECT_EQ(20, corpus->Rect.bottom);
}

TEST_F(CControlFixture, WriteControl) {
  g.in = {8, 8};
  g.vars = {{"A", 16, 4}, {"B", 20, 4}, {"X", 8, 4}, {"C", 24, 4}, {"D", 28, 4}};
  g.writeControl = Ref<schematic::ICorpus>(corpus);
  schematic::IScheme* scheme = nullptr;
  corpus->GetScheme(&scheme);
  for (const char* name : {"C_A", "C_B", "C_C", "C_D"}) {
    schematic::IContact* c = nullptr;
    scheme->AddContact(&c);
    c->SetName(name);
    c->Release();
  }
  scheme->Release();
  Operation a, b, d;
  a.Code = 7, a.Dest = V(16, 4), a.States = {1, 2, 3};       // A written in three states
  b.Code = 4, b.Dest = V(20, 4), b.States = {4};             // B in one
  d.Code = 29, d.Dest = d.Dest2 = V(28, 4), d.States = {6};  // D through both destinations
  g.operations = {a, b, d};
  ed.Lines.clear();
  g.BuildWriteControl();
  std::string log = ed.Text();
  ExpectGolden("write_control", log);
  EXPECT_NE(std::string::npos, log.find("SetNet(\"C$Y[1],C$Y[2],C$Y[3]\")"));
  EXPECT_NE(std::string::npos, log.find("SetNet(\"C$Y[6],C$Y[6]\")"));
  EXPECT_NE(std::string::npos, log.find("SetRect(14,9,18,13)"));  // D is the fourth register: row 2*4+1
  EXPECT_EQ("C$Y[4]", static_cast<fake::CContact*>(corpus->Scheme->Contacts[1])->Net);
  // C is never written: its enable is tied low, not left undriven.
  EXPECT_EQ("C_0", static_cast<fake::CContact*>(corpus->Scheme->Contacts[2])->Net);
  EXPECT_NE(std::string::npos, log.find("\"Constants\\0\""));
}

TEST_F(CControlFixture, StatesConditionsAndHolds) {
  g.ca = Ref<schematic::ICorpus>(corpus);
  // 0 -> 1; 1: condition 4 to 3, else 2; 2 -> 0; 3 ends; 4 has no way in; 3 waits while 1 uses a shared unit.
  g.stateLinks = {Link(1), Link(2, 3, 4), Link(0), Link(-1), Link(-1)};
  g.stateLinks[3].Shared = {1};
  ed.Lines.clear();
  g.BuildControlAutomaton();
  std::string log = ed.Text();
  ExpectGolden("control_states", log);
  EXPECT_NE(std::string::npos, log.find("A.SetNet(\"NULL_STATE,C$Y[2]\")"));
  EXPECT_NE(std::string::npos, log.find("A.SetNet(\"C$X[4],stop3\")"));
  EXPECT_NE(std::string::npos, log.find("D.SetNet(\"C$X[5]\")"));
  EXPECT_NE(std::string::npos, log.find("A.SetNet(\"\")"));  // state 4: an empty OR of width 0
}

TEST_F(CControlFixture, ReturnStack) {
  g.ca = Ref<schematic::ICorpus>(corpus);
  g.stateLinks.assign(8, Link(-1));
  g.calls = {{1, 2}, {3, 4}, {5, 2}};
  g.returns = {6, 7};
  ed.Lines.clear();
  g.BuildControlAutomaton();
  std::string log = ed.Text();
  ExpectGolden("control_return_stack", log);
  // The return states of the three calls take the stack bits 2, 1 and 0 in call order.
  EXPECT_NE(std::string::npos, log.find("A.SetNet(\"STACK[2],STACK[0]\")"));
  EXPECT_NE(std::string::npos, log.find("D.SetNet(\"STACK[1]\")"));
  EXPECT_TRUE(g.calls.empty() && g.returns.empty());

  // One call: no stack; the return state takes the lines of every return state.
  ed.Lines.clear();
  g.calls = {{0, 2}};
  g.returns = {1, 3};
  g.BuildControlAutomaton();
  log = ed.Text();
  EXPECT_EQ(std::string::npos, log.find("RAM"));
  EXPECT_NE(std::string::npos, log.find("A.SetNet(\"C$Y[1],C$Y[3]\")"));
}

// Random instruction streams: every generation either completes or stops with its error, and gives
// back every editor object it took.
TEST(SeqtorSchemeRandom, ProgramsNeverCrashOrHang) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int completed = 0, stopped = 0;
  for (int program = 0; program < 300; program++) {
    fake::CEditor ed;
    fake::CCorpus* top = ed.NewCorpus("top");
    fake::CDesigner designer(ed, top);
    CGenerator g;
    g.in = {8, 8};
    g.out = {16, 8};
    g.regs = {24, 16};
    g.consts = {100, 8};
    g.vars = {{"i", 8, 8}, {"o", 16, 8}, {"r", 24, 8}, {"s", 32, 4}, {"f", 36, 1}, {"CF", 0, 1}};
    std::fill(g.code.begin(), g.code.end(), EndWord);
    const uint32_t cells[] = {0, 8, 12, 16, 24, 28, 32, 36, 100, 104, 200};
    size_t at = 0, length = 3 + next(8);
    for (size_t k = 0; k < length && at + 8 < 4096; k++) {
      // Mostly operations that have a circuit, with their usual operand counts.
      static const uint32_t built[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 24,
                                       29, 33, 34, 37, 40, 42, 43, 44, 46, 47, 50, 51, 53, 56, 60, 61, 72, 73, 74};
      uint32_t code = next(100) < 97 ? built[next(std::size(built))] : next(100) < 50 ? next(79) : next(0x1000000);
      uint32_t count = next(100) < 90 ? 2 + next(2) : next(4);
      if (code == 0 || code == 53) count = 0;
      if (code == 2 || code == 33 || code == 51) count = 1;
      uint32_t flags = next(200) == 0 ? 1u << 29 : (next(8) << 26);
      g.code[at++] = Ins(code, count, flags);
      for (uint32_t w = 0; w < 2 * count; w++)
        g.code[at++] = w % 2 ? 1 + next(4) : (next(5) ? cells[next(11)] : uint32_t(next(uint32_t(length * 3))));
    }
    g.written.assign(g.vars.size() + 1, 0);
    try {
      g.BuildStates();
      g.LinkSharedOperations();
      g.BuildCorpora(&designer);
      g.BuildOperationalPart();
      g.BuildWriteControl();
      g.BuildControlAutomaton();
      completed++;
    } catch (const Seqtor_Error& e) {
      EXPECT_FALSE(e.Text().empty());
      stopped++;
    }
    g.op = nullptr;
    g.resultInput.Reset();
    g.ReleaseGenerationData();
    ASSERT_EQ(std::vector<std::string>{}, ed.Leaks()) << "program " << program;
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(stopped, 0);
}

// ---------------------------------------------------------------- whole generations from image files

// The variable table an info image gives: internal names carry their table number, cell 0 is the
// carry flag, and a program without it gets one at the end.
TEST(SeqtorSchemeLoad, VariableTable) {
  auto info = [](std::vector<std::pair<std::string, uint32_t>> list) {
    std::vector<uint8_t> b;
    const uint32_t seg[12] = {24, 8, 8, 8, 16, 8, 40, 0, 100, 4, 0, 0};
    for (uint32_t v : seg) Put32(b, v);
    for (auto& [name, address] : list) {
      b.insert(b.end(), name.begin(), name.end());
      b.push_back(0);
      Put32(b, address), Put32(b, 4);
    }
    b.push_back(0);
    return b;
  };
  auto names = [](const CGenerator& g) {
    std::string t;
    for (const SVar& v : g.vars) t += v.name + "@" + std::to_string(v.address) + " ";
    return t;
  };
  CGenerator g;
  std::vector<uint8_t> b = info({{"x", 8}, {"t", 24}, {"y", 16}, {"u", 28}});
  ASSERT_TRUE(g.TakeInfo(b.data(), b.size()));
  EXPECT_EQ("x@8 t$1@24 y@16 u$3@28 CF@0 ", names(g));
  b = info({{"x", 8}, {"flag", 0}});
  ASSERT_TRUE(g.TakeInfo(b.data(), b.size()));
  EXPECT_EQ("x@8 CF@0 ", names(g));
  // A list without its end is refused and the previous table stays.
  b.pop_back();
  EXPECT_FALSE(g.TakeInfo(b.data(), b.size()));
  EXPECT_EQ("x@8 CF@0 ", names(g));
  // So is a variable that reaches past the last data cell.
  for (uint32_t address : {65533u, 0xFFFFFFF0u}) {
    b = info({{"x", 8}, {"far", address}});
    EXPECT_FALSE(g.TakeInfo(b.data(), b.size())) << address;
  }
  b = info({{"x", 8}, {"last", 65532}});
  EXPECT_TRUE(g.TakeInfo(b.data(), b.size()));
}

struct CGenerationFixture : ::testing::Test {
  fake::CEditor ed;
  CGenerator g;
  CRecordingUi ui;
  fake::CCorpus* top = nullptr;
  std::unique_ptr<fake::CDesigner> designer;
  fs::path dir;
  CProgram prog;

  void SetUp() override {
    g.SetUi(&ui);
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::path(TARLIN_BINARY_DIR) / "tests" / ("seqtor_scheme_" + std::string(test));
    fs::remove_all(dir);
    fs::create_directories(dir);
    top = ed.NewCorpus("top");
    designer = std::make_unique<fake::CDesigner>(ed, top);
    designer->ProjectPath = dir.string() + "/";
    top->Param("File,src", "count.sq");
    prog = CountingProgram();
  }
  void TearDown() override { EXPECT_EQ(std::vector<std::string>{}, ed.Leaks()); }
};

TEST_F(CGenerationFixture, CountingProgram) {
  prog.Write(dir / "count");
  g.GenerateScheme(designer.get());
  EXPECT_EQ(std::vector<std::string>{}, ui.Errors);
  EXPECT_EQ((std::vector<std::string>{"Loading HEX", "Building corpuces", "Building OA", "Building WC", "Building CA"}),
            ui.Steps);
  ExpectGolden("generation_count", ed.Text());
  // The carry flag is internal: a register and a write enable, but no contact outside.
  EXPECT_EQ(nullptr, top->Contact("CF"));
  EXPECT_NE(nullptr, top->Contact("x"));
  EXPECT_EQ("count_Seqtor", top->Name);
  // A second generation continues the internal net numbers.
  int32_t nets = g.netCounter;
  g.GenerateScheme(designer.get());
  EXPECT_GT(g.netCounter, nets);
  EXPECT_EQ(std::vector<std::string>{}, ui.Errors);
}

TEST_F(CGenerationFixture, FailuresReachTheUser) {
  prog.Write(dir / "count");
  g.GenerateScheme(nullptr);
  EXPECT_EQ(std::vector<std::string>{"Can't get designer interface"}, ui.Errors);

  // No corpus: the loading step says so, and the generation reports the load.
  ui.Errors.clear();
  designer->Corpus = nullptr;
  g.GenerateScheme(designer.get());
  EXPECT_EQ((std::vector<std::string>{"Can't get corpus interface", "Hex file can't be loaded"}), ui.Errors);
  designer->Corpus = top;

  ui.Errors.clear();
  top->Parameters[0]->Value = "missing.sq";
  g.GenerateScheme(designer.get());
  EXPECT_EQ(std::vector<std::string>{"Hex file can't be loaded"}, ui.Errors);
  ui.Errors.clear();
  EXPECT_EQ(1u, g.MakeCorpus(designer.get()));
  EXPECT_EQ(std::vector<std::string>{"Can't load hex"}, ui.Errors);

  top->Parameters[0]->Value = "count.sq";
  ui.Errors.clear();
  prog.code[0] |= Indexed1;
  prog.code.insert(prog.code.begin() + 3, {40, 2});
  prog.Write(dir / "count");
  g.GenerateScheme(designer.get());
  EXPECT_EQ(std::vector<std::string>{"Unknown error (Indirect adressing is not syntesable yet)"}, ui.Errors);
  ui.Errors.clear();
  EXPECT_EQ(1u, g.MakeCorpus(designer.get()));
  EXPECT_EQ(std::vector<std::string>{"Unknown error (Indirect adressing is not syntesable yet)"}, ui.Errors);
}

// Programs with threads, as the assembler writes them (the thread ends with TRET of its id), and words
// outside the instruction set stop with the text of an operation that has no circuit.
TEST_F(CGenerationFixture, ThreadProgramsStopAtTheirFirstThreadOperation) {
  const std::vector<uint32_t> programs[] = {
      // TCREATE 5; TWAIT 5; RET; 5: t := t + 1; TRET 5
      {Ins(75, 1), 5, Ins(77, 1), 5, Ins(53, 0), Ins(7, 3), 24, 4, 100, 4, 24, 4, Ins(76, 1, 0x1C << 24), 5},
      // t := t + 1; TRET 0 (a thread end only)
      {Ins(7, 3), 24, 4, 100, 4, 24, 4, Ins(76, 1, 0x1C << 24), 0},
      // an opcode the processor does not know
      {Ins(7, 3), 24, 4, 100, 4, 24, 4, Ins(121, 1), 0},
  };
  for (const auto& code : programs) {
    prog.code = code;
    prog.Write(dir / "count");
    ui.Errors.clear();
    g.GenerateScheme(designer.get());
    EXPECT_EQ(std::vector<std::string>{"MicroInstruction not implemented yet"}, ui.Errors) << code.size();
    EXPECT_TRUE(g.GenerationFailed);
  }
  prog = CountingProgram();
  prog.Write(dir / "count");
  g.GenerateScheme(designer.get());
  EXPECT_FALSE(g.GenerationFailed);
}

TEST_F(CGenerationFixture, ShortDataImageIsRefused) {
  prog.data.resize(102);  // the constants segment runs to 104
  prog.Write(dir / "count");
  g.GenerateScheme(designer.get());
  EXPECT_EQ(std::vector<std::string>{"Hex file can't be loaded"}, ui.Errors);
}

TEST_F(CGenerationFixture, RefusedElementStopsTheGeneration) {
  prog.Write(dir / "count");
  ed.Refused.insert("Mathematics\\SUM");
  g.GenerateScheme(designer.get());
  EXPECT_EQ(std::vector<std::string>{"Can't add new corpus (Mathematics\\SUM)"}, ui.Errors);
}

TEST_F(CGenerationFixture, ProjectIdWhenFileIsEmpty) {
  prog.Write(dir / "count");
  top->Parameters[0]->Value = "";
  top->Param("Project ID", (dir / "count.sq").string());
  EXPECT_EQ(0u, g.MakeCorpus(designer.get()));
  // Plain mode: the internal carry flag and the register t get no contact; x and y do.
  EXPECT_NE(nullptr, top->Contact("x"));
  EXPECT_NE(nullptr, top->Contact("y"));
  EXPECT_EQ(nullptr, top->Contact("t$2"));
  EXPECT_NE(nullptr, top->Contact("CLK"));
  EXPECT_EQ(std::vector<std::string>{}, ui.Errors);
  top->Parameters.erase(top->Parameters.begin() + 1);
  EXPECT_EQ(1u, g.MakeCorpus(designer.get()));
  EXPECT_EQ((std::vector<std::string>{"Can't find Project ID parameter", "Can't load hex"}), ui.Errors);
}

TEST_F(CGenerationFixture, CreatorAndErase) {
  ed.Lines.clear();
  EXPECT_EQ(0u, g.Creator(designer.get()));
  EXPECT_EQ(0u, g.EraseScheme(designer.get()));
  g.RunEditorCommand(0, designer.get());  // the window closed: nothing runs
  ExpectGolden("creator_erase", ed.Text());
}

}  // namespace
}  // namespace seqtor::scheme
