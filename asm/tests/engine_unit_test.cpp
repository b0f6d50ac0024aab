// The engine's pieces without the analyser: literals, operand fields, expressions, symbols
// and segments of one job.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/literals.h"
#include "asm/engine/tolm_exception.h"

using namespace Tolm;

namespace {

// Drives the assembler engine's classes directly, with no parser in between. JobTest gives a test
// a fresh job with one CODE memory, and the tests then build expressions with Build, define
// symbols or emit units, and inspect the resulting values, blocks and records. Diagnostics come
// back by two routes: warnings pass through Collect into g_messages, while refused operations
// throw an exception whose text is compared. BackEnd(), the message procedure and the message
// language are state shared by the whole process, so the fixtures set them again around a test.
// The tests that need an object file load Esilib.so first, write the module and read it back.
struct Message {
  int kind, line, column;
  std::string text;
};
// Global because the message procedure is a plain function with no context argument. SetUp empties
// it, so indexes in a test count from that test's first message unless the test clears it again.
std::vector<Message> g_messages;
// The text is copied into a std::string, so a stored message does not depend on the engine's
// buffer after the call returns.
void Collect(int kind, int line, int column, const char* text) { g_messages.push_back({kind, line, column, text}); }

// A job with one code memory of 8-bit units, 0..1023.
class JobTest : public ::testing::Test {
 protected:
  // Back-end settings and language outlive a test, so both are reset before the job is built.
  // Without that, a hook, revision or language left by an earlier test would change the values and
  // wordings compared here.
  void SetUp() override {
    BackEnd() = CBackEndInfo();
    SetMessageProc(Collect);
    SelectMessageLanguage("English");
    g_messages.clear();
    job_ = std::make_unique<CSourceJob>(&run_, CString("t.asm"));
    // Handed to the job through Memories(); the fixture keeps plain pointers to the memory and its
    // default segment and does not delete them. They are usable while job_ lives.
    code_ = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 1023, 0, 8, true);
    job_->Memories().Add(code_);
    seg_ = code_->DefaultSegment();
  }
  // Detaches Collect, so code that runs after the test body no longer appends to g_messages.
  void TearDown() override { SetMessageProc(nullptr); }

  // Declared before job_ because the job holds a pointer to the run: members are destroyed in
  // reverse order, so the job goes first.
  CAssembleRun run_;
  std::unique_ptr<CSourceJob> job_;
  CMemorySpace* code_ = nullptr;
  CSegment* seg_ = nullptr;
};

// Builds an expression from tokens: numbers, names (symbols), "(" ")", binary operators and
// "u-", "u~" for unary ones.
CExpression* Build(CSourceJob& job, const std::vector<std::string>& tokens) {
  CExpression* e = job.NewExpression();
  for (const std::string& t : tokens) {
    // clang-format off
    if (t == "(") e->OpenGroup();
    else if (t == ")") e->CloseGroup();
    else if (t == "+") e->PushOperator(&OpAdd);
    else if (t == "-") e->PushOperator(&OpSubtract);
    else if (t == "*") e->PushOperator(&OpMultiply);
    else if (t == "/") e->PushOperator(&OpDivide);
    else if (t == "%") e->PushOperator(&OpModulo);
    else if (t == "<<") e->PushOperator(&OpShiftLeft);
    else if (t == ">>") e->PushOperator(&OpShiftRight);
    else if (t == "&") e->PushOperator(&OpAnd);
    else if (t == "==") e->PushOperator(&OpEqual);
    else if (t == "<") e->PushOperator(&OpLess);
    else if (t == "u-") e->PushUnary(&OpNegate);
    else if (t == "u~") e->PushUnary(&OpNot);
    else if (isdigit(static_cast<unsigned char>(t[0]))) e->PushConstant(std::stoi(t));
    else e->PushSymbol(t.c_str(), 1, 1);
    // clang-format on
  }
  // Ends the expression at position 1:1. Refused operations such as 8 / 0 throw before Build
  // returns, so callers that expect a refusal put the Build call itself inside the try.
  e->End(1, 1);
  return e;
}

}  // namespace

TEST(AsmLiterals, NumberTextsBySuffix) {
  BackEnd() = CBackEndInfo();
  // The suffix picks the base, and underscores are skipped: 12_34h is 0x1234 = 4660. 2b gives 2
  // although 2 is no binary digit, empty text gives 0, and FFFFFFFFh fills all 32 bits and so
  // reads as -1.
  const std::pair<const char*, std::int32_t> cases[] = {{"1010b", 10}, {"0Ah", 10}, {"12o", 10},      {"12q", 10},
                                                        {"10d", 10},   {"10", 10},  {"0ABH", 171},    {"12_34h", 4660},
                                                        {"2b", 2},     {"", 0},     {"FFFFFFFFh", -1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(StringToNumber(text), value) << text;
  // An installed ParseNumber replaces the built-in reading, so "10" becomes 42. Empty text still
  // gives 0, whatever the hook would return.
  BackEnd().ParseNumber = [](const char*) { return 42; };
  EXPECT_EQ(StringToNumber("10"), 42);
  EXPECT_EQ(StringToNumber(""), 0);
  // Removes the hook again, since this test has no fixture to do it and later tests share
  // BackEnd().
  BackEnd() = CBackEndInfo();
}

TEST(AsmLiterals, DataConstantsAndNegation) {
  // Constants are stored lowest byte first and padded with zeros to the requested six bytes.
  EXPECT_EQ(ParseDataConstant("123456789ABCh", 6), (std::vector<std::uint8_t>{0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}));
  // 4294967297 is 2^32 + 1, so byte 0 and byte 4 are both 1; a value cut to 32 bits would lose the
  // second one.
  EXPECT_EQ(ParseDataConstant("4294967297", 6), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0}));
  // Nine octal sevens are 27 one bits, 0x07FFFFFF: three full bytes and then 7.
  EXPECT_EQ(ParseDataConstant("777777777q", 6), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 7, 0, 0}));
  std::vector<std::uint8_t> one = {1, 0, 0, 0, 0, 0};
  // The width is given in bits. Negating 1 over 48 bits is two's complement -1, six bytes of FF.
  NegateBytes(one.data(), 48);
  EXPECT_EQ(one, std::vector<std::uint8_t>(6, 0xFF));
  std::vector<std::uint8_t> five = {5, 0};
  NegateBytes(five.data(), 16);
  EXPECT_EQ(five, (std::vector<std::uint8_t>{0xFB, 0xFF}));
  std::vector<std::uint8_t> twelve = {1, 0};
  // A width that is no multiple of 8 stops inside a byte: -1 in 12 bits is 0xFFF, so the upper
  // half of the second byte stays 0.
  NegateBytes(twelve.data(), 12);
  EXPECT_EQ(twelve, (std::vector<std::uint8_t>{0xFF, 0x0F}));
  EXPECT_FLOAT_EQ(ParseFloat("1.5"), 1.5f);
  // Text that is no number yields 0 and does not throw.
  EXPECT_EQ(ParseFloat("x"), 0.0f);
}

TEST(AsmOperandFields, PlacementAndRange) {
  std::uint8_t b[4] = {0, 0, 0, 0};
  CByteField byte;
  byte.BindTo(b, 0);
  try {
    // The masked value is stored before the range failure is thrown: 300 is 0x12C, so the byte
    // holds 2C afterwards. Callers that turn the exception into a warning rely on this.
    byte.Insert(300);
    ADD_FAILURE() << "no range failure";
  } catch (const CStrException& e) {
    EXPECT_STREQ(e.Text(), "Operand 300 not in range [-128..255]");
  }
  EXPECT_EQ(b[0], 0x2C);
  b[0] = 0;
  // The range -128..255 joins the signed and unsigned readings of a byte, so -1 is accepted and
  // stored as FF.
  EXPECT_NO_THROW(byte.Insert(-1));
  EXPECT_EQ(b[0], 0xFF);

  // The value is split into two nibbles with a gap between them: B of 0xAB goes to bit 0 and A to
  // bit 8, giving 0x0A0B.
  COperandField2 two(2, 4, 0, 4, 8);
  EXPECT_EQ(two.Encode(0xAB), 0x0A0Bu);
  // A full 32-bit field must return the value whole; a mask made by shifting a 32-bit 1 by 32
  // would be undefined.
  COperandField wide(4, 32, 0);
  EXPECT_EQ(wide.Encode(0xDEADBEEF), 0xDEADBEEFu);
  std::uint8_t item[2] = {0x0F, 0xF0};
  // Placed at bit 4, A replaces the upper half of the first byte. The lower half F and the second
  // byte keep their bits, so 0F F0 becomes AF F0.
  COperandField at4(2, 4, 4);
  at4.BindTo(item, 0);
  at4.Insert(0xA);
  EXPECT_EQ(item[0], 0xAF);
  EXPECT_EQ(item[1], 0xF0);

  // The relocation kind 12 is carried by the last part alone, with a shift of 4; the first part
  // reports kind 0. WriteRelocation adds one record per part.
  CRangeField2 r2(12, -5, 5, 2, 4, 0, 4, 8);
  EXPECT_EQ(r2.Part(0).Kind, 0u);
  EXPECT_EQ(r2.Part(1).Kind, 12u);
  EXPECT_EQ(r2.Part(1).Shift, 4u);
  std::vector<esi::CRelocationInfo> out;
  esi::CValueInfo v{};
  r2.WriteRelocation(out, &v);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Kind, 12u);  // the last part first
  EXPECT_EQ(out[1].Kind, 0u);
  EXPECT_EQ(out[0].Value, &v);
}

TEST_F(JobTest, ExpressionsFoldByPriority) {
  struct Case {
    std::vector<std::string> tokens;
    std::int32_t value;
  };
  // Sums bind tighter than shifts, so 1 << 2 + 1 is 1 << 3 = 8, and equal priorities group from
  // the left: 10 - 2 - 3 is 5. Shift counts wrap at 32, so 1 << 33 shifts by 1 and gives 2.
  // Comparison is signed, which makes -1 < 0 true, and a remainder may be negative.
  const Case cases[] = {
      // clang-format off
      {{"2", "+", "3", "*", "4"}, 14},   {{"10", "-", "2", "-", "3"}, 5},
      {{"1", "<<", "2", "+", "1"}, 8},   {{"7", "&", "3", "==", "3"}, 1},
      {{"u-", "8", ">>", "1"}, -4},      {{"1", "<<", "33"}, 2},
      {{"u-", "7", "%", "2"}, -1},       {{"u-", "1", "<", "0"}, 1},
      {{"(", "2", "+", "3", ")", "*", "4"}, 20}, {{"u~", "0"}, -1},
      // clang-format on
  };
  for (const Case& c : cases) {
    CExpression* e = Build(*job_, c.tokens);
    std::int32_t v = 0;
    ASSERT_TRUE(e->GetConstant(v));
    EXPECT_EQ(v, c.value) << testing::PrintToString(c.tokens);
  }
}

TEST_F(JobTest, RefusedOperationsAreInvalidExpressions) {
  // L and M lie in the same segment at units 4 and 9, so they count as addresses in the cases
  // below and not as plain numbers.
  job_->Symbols().DefineAt("L", 1, 1, seg_, 4, 0);
  job_->Symbols().DefineAt("M", 1, 1, seg_, 9, 0);
  // Division and remainder by zero are refused, and so are the sum of two addresses and the
  // product of a number and an address.
  const std::vector<std::vector<std::string>> refused = {
      {"8", "/", "0"}, {"8", "%", "0"}, {"L", "+", "M"}, {"2", "*", "L"}};
  for (const auto& t : refused) {
    try {
      Build(*job_, t);
      ADD_FAILURE() << testing::PrintToString(t);
    } catch (const CStrException& e) {
      EXPECT_STREQ(e.Text(), "Invalid expression");
    }
  }
  // Subtracting two addresses of one segment cancels the segment's base and leaves a plain number,
  // 9 - 4 = 5.
  CExpression* diff = Build(*job_, {"M", "-", "L"});
  EXPECT_EQ(diff->GetResult().kind, kKindNumber);
  std::int32_t v;
  ASSERT_TRUE(diff->GetConstant(v));
  EXPECT_EQ(v, 5);
  // A number minus an address is accepted, unlike the sum of two addresses, and the result is
  // still an address.
  CExpression* addr = Build(*job_, {"3", "-", "L"});
  EXPECT_EQ(addr->GetResult().kind, kKindAddress);
}

TEST_F(JobTest, ForwardReferencesFinishWhenTheSymbolIsDefined) {
  // x = later - 2 and a byte field waiting for later + 1.
  CSymbol* x = job_->Symbols().Define("x", 1, 1);
  // The name "later" is unknown here, so x keeps the expression and stays unresolved.
  x->DefineByExpression(nullptr, Build(*job_, {"later", "-", "2"}));
  EXPECT_FALSE(x->IsResolved());
  // The byte takes its place in the segment now; its value is filled in once "later" is known.
  seg_->EmitField(Build(*job_, {"later", "+", "1"}), new CByteField(), 0, 1);
  // A divisor that turns out to be 0 is refused when it becomes known.
  CExpression* div = Build(*job_, {"8", "/", "zero"});
  EXPECT_FALSE(div->IsFolded());
  // Defining the symbol finishes what waits for it within this call: x becomes 300 - 2 = 298, and
  // the byte's value becomes 301, which is stored as 0x2D. A value out of range at this late point
  // gives a warning and no exception.
  job_->Symbols().DefineAt("later", 2, 1, seg_, 300, 0);
  EXPECT_TRUE(x->IsResolved());
  EXPECT_EQ(x->Value(), 298);
  EXPECT_EQ(x->Kind(), kValueConstant);
  // The byte got 301 masked and one range warning at the expression's position.
  EXPECT_EQ(seg_->Blocks().front()->Data()[0], 301 & 0xFF);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].kind, 0);
  EXPECT_EQ(g_messages[0].text, "Operand 301 not in range [-128..255]");
  CSymbol* zero = job_->Symbols().Define("zero", 3, 1);
  CExpression* z = Build(*job_, {"0"});
  // The refusal surfaces here, in the definition of "zero", because the waiting 8 / zero is
  // evaluated as part of it. A definition can therefore throw for an expression written elsewhere.
  EXPECT_THROW(zero->DefineByExpression(nullptr, z), CStrException);
}

TEST_F(JobTest, SymbolTableRules) {
  CSymbolList& s = job_->Symbols();
  s.DefineAt("Loop", 1, 1, seg_, 0, 0);
  try {
    // Names are compared without regard to case, and the message quotes the spelling of the second
    // definition.
    s.DefineAt("LOOP", 2, 1, seg_, 1, 0);
    ADD_FAILURE();
  } catch (const CStrException& e) {
    EXPECT_STREQ(e.Text(), "LOOP : duplicate");
  }
  // Public and external exclude each other in either order: p is refused as external, and e below
  // as public.
  s.Public("p", 3, 1);
  EXPECT_THROW(s.External("p", 4, 1, nullptr), CStrException);
  s.External("e", 5, 1, code_);
  EXPECT_THROW(s.Public("e", 6, 1), CStrException);
  // Two names are mentioned but not defined, zz before aa, so the report below shows that name
  // order decides and not the order of declaration. The exception carries the position where aa
  // was declared, 8:4.
  s.Declare("zz", 7, 3);
  s.Declare("aa", 8, 4);
  try {
    s.CheckSymbols();
    ADD_FAILURE();
  } catch (const CPosException& e) {
    // The public p was never defined either, but aa comes first in name order.
    EXPECT_STREQ(e.Text(), "Undefined symbol 'aa'");
    EXPECT_EQ(e.Line(), 8);
    EXPECT_EQ(e.Column(), 4);
  }
}

TEST_F(JobTest, BlocksBoundsAndOverlaps) {
  seg_->StartBlock(5);
  seg_->StartBlock(5);  // the first block is empty: no overlap
  EXPECT_EQ(seg_->GetLocation(), 5u);
  seg_->StartBlock(0);
  // Ten units fill 0 to 9 and run straight across 5, which is allowed because the blocks started
  // there hold nothing.
  for (int i = 0; i < 10; ++i) seg_->EmitConstant(new CByteField(), i, 1);
  try {
    // Unit 5 is now occupied, so the refusal comes when the block is started, before anything is
    // emitted into it.
    seg_->StartBlock(5);
    ADD_FAILURE();
  } catch (const CStrException& e) {
    EXPECT_STREQ(e.Text(), "CODE : segment bounds violation (overlapping)");
  }
  // A block at 20 limits the one at 12 to 19.
  seg_->StartBlock(20);
  seg_->EmitConstant(new CByteField(), 1, 1);
  seg_->StartBlock(12);
  // Eight units fill 12 to 19 exactly. The ninth would land on 20, so here the emission is refused
  // and not the start of the block.
  for (int i = 0; i < 8; ++i) seg_->EmitConstant(new CByteField(), i, 1);
  EXPECT_THROW(seg_->EmitConstant(new CByteField(), 9, 1), CStrException);
  // The memory covers 0 to 1023, both included: a block may start at 1023 and hold one unit, while
  // 1024 is already outside.
  EXPECT_THROW(seg_->StartBlock(1024), CStrException);
  EXPECT_NO_THROW(seg_->StartBlock(1023));
  EXPECT_NO_THROW(seg_->EmitConstant(new CByteField(), 9, 1));
  EXPECT_THROW(seg_->EmitConstant(new CByteField(), 9, 1), CStrException);
}

namespace {
// Makes exprs_ public, so a test can fill the operand list by hand before calling DefineData. Its
// Action does nothing, as these tests call the engine's methods directly.
class TestAssembler : public CAssembler {
 public:
  explicit TestAssembler(CSourceJob* job) : CAssembler(job) {}
  void Action(int) override {}
  using CAssembler::exprs_;
};
}  // namespace

TEST_F(JobTest, DataDefinitionsGiveLabelsTypes) {
  auto* a = new TestAssembler(job_.get());
  a->StartInCodeMemory(code_);
  // ActLabel takes its name from the Names() stack, so the push has to come first. The data
  // defined afterwards gives the label its count and type.
  a->Names().Push(1, 1, "L");
  a->ActLabel();
  // The second argument is a repeat count, and the third reserves space without data; both are put
  // to use for R below.
  for (int v : {5, 6, 7}) a->exprs_.push_back(job_->NewDataItem(v, 1, false));
  a->DefineData(1, new CByteField());
  CSymbol* l = job_->Symbols().Find("L");
  ASSERT_NE(l, nullptr);
  // Three items of one byte make L an array: count 3, type "char[]" with element type "char".
  EXPECT_EQ(l->Rec()->Count, 3u);
  ASSERT_NE(l->Rec()->TypeInfo, nullptr);
  EXPECT_STREQ(l->Rec()->TypeInfo->Name, "char[]");
  EXPECT_EQ(l->Rec()->TypeInfo->Kind, 14u);
  ASSERT_NE(l->Rec()->TypeInfo->Complex, nullptr);
  EXPECT_EQ(l->Rec()->TypeInfo->Complex->Count, 3u);
  EXPECT_STREQ(l->Rec()->TypeInfo->Complex->Element->Name, "char");
  // Drops the operands of the finished statement. The next definition then adds just its own item,
  // which is why 300 lands at index 3.
  a->ResetStatement();

  // A constant that does not fit its field is placed masked, with one range warning.
  g_messages.clear();
  a->exprs_.push_back(job_->NewDataItem(300, 1, false));
  a->DefineData(1, new CByteField());
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].kind, 0);
  EXPECT_EQ(g_messages[0].text, "Operand 300 not in range [-128..255]");
  EXPECT_EQ(seg_->Blocks().front()->Data()[3], 0x2C);
  a->ResetStatement();

  a->Names().Push(2, 1, "R");
  a->ActLabel();
  // Reserved and filled units both count towards the label, 4 + 3 = 7, and the location moves from
  // 4 to 11.
  a->exprs_.push_back(job_->NewDataItem(0, 4, true));
  a->exprs_.push_back(job_->NewDataItem(0x41, 3, false));
  a->DefineData(1, new CByteField());
  CSymbol* r = job_->Symbols().Find("R");
  EXPECT_EQ(r->Rec()->Count, 7u);
  EXPECT_EQ(seg_->GetLocation(), 11u);
  // 5 6 7 2C, a gap of 4, then 41 41 41 in a block of its own.
  const auto& blocks = seg_->Blocks();
  // Reserving space ends the data block: units 0 to 3 hold data, 4 to 7 form a block without data,
  // and the filled units start a new block at 8.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_FALSE(blocks[1]->HasData());
  EXPECT_EQ(blocks[1]->Units(), 4u);
  EXPECT_EQ(blocks[2]->Start(), 8u);
  EXPECT_EQ(std::memcmp(blocks[2]->Data(), "AAA", 3), 0);
  a->Release();
}

namespace {
// Records the numbers that reach the back end.
class RecordingAssembler : public CAssembler {
 public:
  explicit RecordingAssembler(CSourceJob* job) : CAssembler(job) {}
  void Action(int action) override { seen.push_back(action); }
  std::vector<int> seen;
};
}  // namespace

// The engine runs the actions it knows by name and hands the back end every other number,
// whatever number the grammar gives a name.
TEST_F(JobTest, SharedActionsAreFoundByTheirNames) {
  // Names and numbers are paired by index. D_BYTES is not taken by the engine in spite of its
  // prefix, and A_EX_NUMBER with number -1 does not make the engine claim -1.
  static const char* const kNames[] = {"A_LABEL", "I_OWN", "D_BYTES", "A_EX_NUMBER"};
  static const int kNumbers[] = {7, 8, 9, -1};
  SetGrammarActions(BackEnd(), kNames, kNumbers);
  auto* a = new RecordingAssembler(job_.get());
  a->StartInCodeMemory(code_);
  a->Names().Push(1, 1, "L");
  // 7 stands for A_LABEL, so it defines L and is missing from the recorded list. 0 and 70000 have
  // no name in the table and go through unchanged, in order.
  for (int action : {7, 8, 9, -1, 0, 70000}) a->OnAction(action);
  EXPECT_EQ(a->seen, (std::vector<int>{8, 9, -1, 0, 70000}));
  EXPECT_NE(job_->Symbols().Find("L"), nullptr);
  EXPECT_TRUE(g_messages.empty());
  a->Release();
}

// The memory directives are the engine's when their names name a memory of the job: D_MEM_x
// chooses the memory of the next "segment" line, D_SEG_x opens x's absolute segment; a name
// that is no memory reaches the back end.
TEST_F(JobTest, MemoryDirectivesAreFoundByTheMemoriesNames) {
  // Added to the job before the actions run, because the part of a directive after D_MEM_ or
  // D_SEG_ is looked up among the job's memories.
  auto* data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0xFF, 0, 8, false);
  job_->Memories().Add(data);
  static const char* const kNames[] = {"D_MEM_DATA", "D_SEG_DATA", "D_MEM_ROM", "D_SEG_CODE", "D_MEM_NONE"};
  static const int kNumbers[] = {10, 11, 12, 13, 14};
  SetGrammarActions(BackEnd(), kNames, kNumbers);
  auto* a = new RecordingAssembler(job_.get());
  a->StartInCodeMemory(code_);
  a->OnAction(10);
  EXPECT_EQ(a->CurrentMemory(), data);
  // NONE is handled by the engine although no memory has that name: it clears the current memory
  // and does not reach the back end.
  a->OnAction(14);
  EXPECT_EQ(a->CurrentMemory(), nullptr);
  // Opening an absolute segment does not depend on the chosen memory, which is null at this point.
  a->OnAction(11);
  ASSERT_NE(a->CurrentSegment(), nullptr);
  EXPECT_EQ(a->CurrentSegment()->Space(), data);
  a->OnAction(13);
  ASSERT_NE(a->CurrentSegment(), nullptr);
  EXPECT_EQ(a->CurrentSegment()->Space(), code_);
  // The job has no ROM memory, so this number is passed on, the one entry in the recorded list.
  a->OnAction(12);
  EXPECT_EQ(a->seen, (std::vector<int>{12}));
  EXPECT_TRUE(g_messages.empty());
  a->Release();
}

TEST_F(JobTest, ProcessorNamesAndAliases) {
  CProcessorNames& n = job_->Names();
  n.AddRegister("r16", 1, 8);
  try {
    // Register names ignore case, and the message quotes the spelling of the refused one.
    n.AddRegister("R16", 1, 8);
    ADD_FAILURE();
  } catch (const CStrException& e) {
    EXPECT_STREQ(e.Text(), "Duplicate register R16");
  }
  n.AddPin("x", 1);
  // A pin and a register may share a name without a duplicate error; looking the name up gives the
  // pin.
  n.AddRegister("x", 1, 8);
  EXPECT_EQ(n.Find("X")->Rec()->Type, 1);  // the pin
  SetCommonBackEndTokens(BackEnd());
  // Define reports refusal by returning false instead of throwing. XL is accepted because r16 is a
  // known register; N is refused the second time, and E because r17 was not added.
  EXPECT_TRUE(job_->Aliases().Define("XL", 17, "r16", &n));
  EXPECT_TRUE(job_->Aliases().Define("N", 0, "10", &n));
  EXPECT_FALSE(job_->Aliases().Define("N", 0, "11", &n));
  EXPECT_FALSE(job_->Aliases().Define("E", 17, "r17", &n));
}

// ---------------------------------------------------------------- engine revisions

namespace {

class RevisionTest : public JobTest {
 protected:
  void TearDown() override {
    // These tests change the engine revision, which would otherwise carry over to tests that do
    // not use a JobTest fixture.
    BackEnd() = CBackEndInfo();
    JobTest::TearDown();
  }
  // The folder is named after the running test and emptied on each call, so a second call in one
  // test would delete the files of the first. A failed removal is noticed because
  // create_directories returns false for a folder that already exists.
  std::string Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(TARLIN_BINARY_DIR) + "/tests/scratch/Revision." + info->name();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    EXPECT_TRUE(std::filesystem::create_directories(dir, ec)) << ec.message();
    return dir;
  }
};

}  // namespace

TEST_F(RevisionTest, Cpu8086MessageTexts) {
  SetCommonBackEndTokens(BackEnd());
  auto* a = new TestAssembler(job_.get());
  a->OnError(1, 4, 2, "", "x", 1);
  a->OnError(2, 5, 3, "", "#", 0);
  // The revision is read when an error is reported, so it can change on a live assembler, and the
  // same error number then gives another wording.
  BackEnd().Revision = EngineRevision::kCpu8086;
  a->OnError(1, 6, 4, "", "x", 1);
  // The first character takes two bytes in UTF-8. Both are quoted together and the rest of the
  // word is dropped, while the ASCII '#' below keeps the form with its character code, 35.
  a->OnError(2, 7, 5, "", "\xC3\xA4rger", 0);
  a->OnError(2, 8, 6, "", "#", 0);
  ASSERT_EQ(g_messages.size(), 5u);
  EXPECT_EQ(g_messages[0].text, "Label declaration error");
  EXPECT_EQ(g_messages[1].text, "Invalid symbol '#'(35)");
  EXPECT_EQ(g_messages[2].text, "Invalid instruction or label declaration error");
  EXPECT_EQ(g_messages[3].text, "Invalid symbol '\xC3\xA4' - russian letter");
  EXPECT_EQ(g_messages[4].text, "Invalid symbol '#'(35)");
  EXPECT_EQ(a->ErrorCount(), 5);
  // The engine's own wordings follow the message language; what follows the refused
  // character reads the same in both.
  SelectMessageLanguage("Russian");
  a->OnError(1, 6, 4, "", "x", 1);
  a->OnError(2, 7, 5, "", "\xC3\xA4rger", 0);
  // The two messages were formatted when they were reported, so switching back does not alter the
  // Russian texts compared below.
  SelectMessageLanguage("English");
  ASSERT_EQ(g_messages.size(), 7u);
  EXPECT_EQ(g_messages[5].text, "Неверная инструкция или неверное описание метки");
  EXPECT_EQ(g_messages[6].text, "Неверный символ '\xC3\xA4' - russian letter");
  a->Release();
}

TEST_F(RevisionTest, MemoryEntriesAndObjectFileReading) {
  const std::string dir = Scratch();
  run_.Esi().Load(CString(TARLIN_DIST_DIR "/Esilib.so"));
  run_.SetWorkFolder(CString(dir.c_str()));
  for (EngineRevision rev : {EngineRevision::kStandard, EngineRevision::kCpu8086}) {
    BackEnd().Revision = rev;
    // A job of its own per revision, separate from the fixture's, so the memories and their
    // entries start afresh. Both passes use the same source name and work folder.
    CSourceJob job(&run_, CString("m.asm"));
    auto* code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 255, 0, 8, true);
    job.Memories().Add(code);
    auto* stack = new CMemorySpace("STACK", "%DefaultDataMemory", 0, 255, 0, 8, false);
    job.Memories().Add(stack);
    // Of the three entries set here, 0x10 and 0x80 have a value and the stack entry of CODE is 0,
    // which gives the count of 2 expected for the revised engine.
    code->SetCodeEntry(0x10);
    code->SetStackEntry(0);
    stack->SetStackEntry(0x80);
    code->DefaultSegment()->EmitConstant(new CByteField(), 1, 1);
    job.WriteModule();
    CEsiFileHolder holder(run_.Esi());
    holder.Load(job.OutputPath());
    // Entries with a value are written only by the revised engines; zero ones never.
    const int expected = rev == EngineRevision::kStandard ? 0 : 2;
    EXPECT_EQ(holder.File()->GetSection(esi::kPointerInfo)->GetCount(), expected);
  }
  // A file of another format version is refused by name.
  IESIFile* f = nullptr;
  run_.Esi().Entry()(&f);
  ASSERT_NE(f, nullptr);
  f->Init(0);
  // The file is well formed apart from its version record, so the version is what Load refuses.
  // The message names the path, the version found and the version expected.
  esi::CFormatInfo nine{9};
  f->GetSection(esi::kFormatInfo)->Add(&nine, 1);
  const std::string old = dir + "/a.esi";
  ASSERT_TRUE(f->SaveToFile(old.c_str(), false, false));
  f->Release();
  CEsiFileHolder holder(run_.Esi());
  try {
    holder.Load(CString(old.c_str()));
    ADD_FAILURE();
  } catch (const CStrException& e) {
    EXPECT_EQ(std::string(e.Text()), old + " : invalid ESI version 9 (10 expected)");
  }
}

TEST_F(RevisionTest, SeqtorSegmentsThreadLabelsAndWholeRelocations) {
  auto* data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 255, 0, 8, false);
  job_->Memories().Add(data);
  auto* a = new TestAssembler(job_.get());
  // In the standard revision a segment of a data memory holds no data; the same call after the
  // switch to kSeqtor gives one that does. The choice depends on the revision in force when the
  // segment is created.
  EXPECT_FALSE(a->CreateSegment("plain", 1, 1, data)->HoldsData());
  BackEnd().Revision = EngineRevision::kSeqtor;
  CSegment* s = a->CreateSegment("kept", 2, 1, data);
  EXPECT_TRUE(s->HoldsData());
  s->ReserveLine(3, 1);
  s->CurrentBlock()->AppendWholeRelocation(s->NewValueRecord(0), reinterpret_cast<const std::uint8_t*>("\x05"), 1);
  s->Advance(2);
  // Advance moves the location without enlarging the block: the location is 3, two more than the
  // single unit the block counts.
  EXPECT_EQ(s->GetLocation(), 3u);
  EXPECT_EQ(s->CurrentBlock()->Units(), 1u);
  CSymbol* t = job_->Symbols().DefineAt("thread", 4, 1, seg_, 0, 0);
  t->MarkThreadLabel();
  // Extra() gives access to the record that Rec()->Extra points to, so a value written here is
  // seen through the symbol's record.
  t->Extra().Word0 = 2;
  EXPECT_EQ(t->Rec()->Flags & 0x40u, 0x40u);
  EXPECT_EQ(t->Rec()->Extra->Word0, 2u);
  a->Release();
}

TEST(AsmRun, DefinesFromOptions) {
  CAssembleRun run;
  // Commas separate definitions and empty pieces are skipped. A name without "=" and a name with
  // nothing after it both get an empty value.
  run.ParseOption("-DB=1,A,,C=");
  run.ParseOption("-DX=a=b");
  run.ParseOption("-Da");
  // Each definition is written as a name line and a value line, sorted by name in byte order, so
  // "a" follows "X" and is distinct from "A". X shows that the first "=" separates the name from
  // the value, which may contain more of them.
  EXPECT_EQ(run.GetDefinesText(), "A\n\nB\n1\nC\n\nX\na=b\na\n\n");
  try {
    run.ParseOption("-DA");
    ADD_FAILURE();
  } catch (const CStrException& e) {
    EXPECT_STREQ(e.Text(), "A already defined");
  }
  try {
    run.ParseOption("-Q");
    ADD_FAILURE();
  } catch (const CStrException& e) {
    EXPECT_STREQ(e.Text(), "Unknown option : Q");
  }
  // An option that starts with two dashes is accepted, unlike the unknown single-dash one above.
  EXPECT_NO_THROW(run.ParseOption("--anything"));
  // The quotes around the folder are removed, while the extension below keeps its dot.
  run.ParseOption("-N\"out dir\"");
  run.ParseOption("-X.o");
  EXPECT_EQ(run.OutputFolder(), CString("out dir"));
  EXPECT_EQ(run.ObjectExtension(), CString(".o"));
}

TEST_F(RevisionTest, OpenValuesBecomeRelocationRecords) {
  const std::string dir = Scratch();
  run_.Esi().Load(CString(TARLIN_DIST_DIR "/Esilib.so"));
  run_.SetWorkFolder(CString(dir.c_str()));
  CSourceJob job(&run_, CString("r.asm"));
  auto* code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 255, 0, 8, true);
  job.Memories().Add(code);
  auto* a = new TestAssembler(&job);
  a->StartInCodeMemory(code);
  // A named segment has no fixed address yet, so a label in it stays open until linking and needs
  // a relocation. It must be made current before ActLabel, or "here" would belong to the default
  // segment.
  CSegment* rel = a->CreateSegment("rel", 1, 1, code);
  a->SetCurrentSegment(rel);
  a->Names().Push(2, 1, "here");
  a->ActLabel();
  job.Symbols().External("ext", 3, 1, code);
  // here + 1 (relocatable), ext (external), 7 (constant): one byte each.
  a->exprs_.push_back(Build(job, {"here", "+", "1"}));
  a->exprs_.push_back(Build(job, {"ext"}));
  a->exprs_.push_back(Build(job, {"7"}));
  a->DefineData(1, new CByteField());
  a->Release();
  job.WriteModule();
  CEsiFileHolder holder(run_.Esi());
  holder.Load(job.OutputPath());
  IESISection* relocs = holder.File()->GetSection(esi::kRelocationInfo);
  // The constant 7 is known already and needs no record, which leaves two for three bytes.
  ASSERT_EQ(relocs->GetCount(), 2);
  const auto* r = static_cast<const esi::CRelocationInfo*>(relocs->GetData());
  EXPECT_EQ(r[0].Kind, 12u);
  // Offsets count from the start of the section's data, 0 and 1 here; the width and range are
  // those of the byte field that placed the value.
  EXPECT_EQ(r[0].Offset, 0u);
  EXPECT_EQ(r[1].Offset, 1u);
  EXPECT_EQ(r[0].Width, 8u);
  EXPECT_EQ(r[0].Minimum, -128);
  EXPECT_EQ(r[0].Maximum, 255);
  ASSERT_NE(r[0].Value, nullptr);
  ASSERT_NE(r[0].Value->Expression, nullptr);
  EXPECT_EQ(r[0].Value->Flags & kKindMask, kValueExpression);
  // The tree of here + 1: an add node over the label's value record and the number 1.
  const esi::CExpressionInfo* root = r[0].Value->Expression;
  // The low four bits of Node are masked out, so this checks the operator alone.
  EXPECT_EQ(root->Node & ~15u, 16u);
  ASSERT_NE(root->Left, nullptr);
  ASSERT_NE(root->Left->Leaf, nullptr);
  EXPECT_STREQ(root->Left->Leaf->Name, "here");
  EXPECT_EQ(root->Right->Value, 1u);
  // A bare symbol has no operator node: the root itself is the leaf.
  EXPECT_STREQ(r[1].Value->Expression->Leaf->Name, "ext");
  // The segment's section holds the three bytes with both relocations.
  IESISection* segs = holder.File()->GetSection(esi::kSegmentInfo);
  const auto* seg = static_cast<const esi::CSegmentInfo*>(segs->GetData());
  const esi::CSegmentInfo* relSeg = nullptr;
  // Looked up by name, so the test does not depend on where "rel" stands among the segments of the
  // file.
  for (int i = 0; i < segs->GetCount(); ++i)
    if (std::string(seg[i].Name) == "rel") relSeg = &seg[i];
  ASSERT_NE(relSeg, nullptr);
  EXPECT_EQ(relSeg->Flags, 1u);
  ASSERT_EQ(relSeg->SectionCount, 1u);
  EXPECT_EQ(relSeg->Sections[0].Size, 3u);
  EXPECT_EQ(relSeg->Sections[0].RelocationCount, 2u);
  // The constant is stored in the data directly.
  EXPECT_EQ(relSeg->Sections[0].Data[2], 7);
  ASSERT_EQ(relSeg->ValueCount, 2u);  // the segment's own symbol and the label
}
