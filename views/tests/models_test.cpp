// The view models over a device of in-memory resources: exact row texts, change marks only
// on change, edits written once with one notification and one refresh.
#include <gtest/gtest.h>

#include <cstring>

#include "core/stringlist.h"
#include "fake_resources.h"
#include "views/memmodels.h"
#include "views/viewsupport.h"

using core::CStringList;

using namespace views;

namespace {

std::vector<CMark> MarksOf(const CCellsModel& m) {
  std::vector<CMark> marks;
  for (const CCell& c : m.Cells) marks.push_back(c.Mark);
  return marks;
}

std::vector<std::string> ValuesOf(const CCellsModel& m) {
  std::vector<std::string> values;
  for (const CCell& c : m.Cells) values.push_back(c.Value);
  return values;
}

constexpr CMark N = CMark::Normal, R = CMark::Changed;

// ---- registers and flags

struct RegFixture : ::testing::Test {
  std::uint8_t acc = 0x5A;
  std::uint16_t pc = 0x0123;
  std::uint32_t sp = 0x00001234;
  std::uint8_t psw = 0x81;  // carry (bit 7) and parity (bit 0)
  FakeDevice dev;
  CountingResource* A = nullptr;
  CountingResource* PC = nullptr;
  CountingResource* C = nullptr;
  CountingResource* P = nullptr;
  CRegModel model;
  FakeTarget target;
  void SetUp() override {
    A = &dev.Add(0x20000000, "A", 8, 1, 0, 0, &acc);
    PC = &dev.Add(0x20000000, "PC", 13, 1, 0, 0, &pc);
    dev.Add(0x20000000, "SP", 32, 1, 0, 0, &sp);
    C = &dev.Add(0x20000000, "C", 1, 1, 7, 0, &psw);
    P = &dev.Add(0x20000000, "P", 1, 1, 0, 0, &psw);
  }
  void Build(std::initializer_list<std::string> regs, std::initializer_list<std::string> flags) {
    CStringList r(regs), f(flags);
    model.Build(dev.Chain(0, 3), dev.Chain(3), r, f);
  }
};

TEST_F(RegFixture, CellsFollowTheListsWithLabelsAndWidths) {
  Build({"SP \"Stack\"", "A", "Nothing", "PC \"PC\""}, {"P", "C \"Carry\""});
  ASSERT_EQ(model.Count(), 5);  // the unknown line is left out
  EXPECT_EQ(model.Cells[0].Label, "Stack");
  EXPECT_EQ(model.Cells[2].Label, "PC");  // a label equal to its name shows the name
  EXPECT_EQ(model.Cells[4].Label, "Carry");
  EXPECT_EQ(model.LabelLengths, "5;1;2;1;5");
  EXPECT_EQ(model.ValueLengths, "8;2;4;1;1");
  EXPECT_EQ(model.Separators, "2");  // the flags begin a column of their own
  model.Update(false);
  EXPECT_EQ(ValuesOf(model), (std::vector<std::string>{"00001234", "5A", "0123", "1", "1"}));
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{N, N, N, N, N}));

  Build({"A"}, {});
  EXPECT_EQ(model.Separators, "");  // registers alone: no forced column break
  Build({}, {"C"});
  EXPECT_EQ(model.Separators, "");
}

TEST_F(RegFixture, OnlyValuesThatChangedBetweenDrawsAreMarked) {
  Build({"A", "PC"}, {"C", "P"});
  model.Update(false);  // the first draw after building marks nothing
  model.Update(true);
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{N, N, N, N}));
  acc = 0x5B;
  psw = 0x80;  // P falls, C stays
  model.Update(true);
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{R, N, N, R}));
  EXPECT_EQ(model.Cells[0].Value, "5B");
  model.Update(true);  // unchanged since: back to normal
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{N, N, N, N}));
}

TEST_F(RegFixture, ARegisterEditIsWrittenOnceAndReadBack) {
  Build({"PC", "A"}, {"C"});
  model.Update(false);
  EXPECT_TRUE(model.Click(0, &target));  // registers are edited in place
  std::string text = "1ABCD";            // longer than the register: the low bytes count
  model.Commit(0, text, &target);
  EXPECT_EQ(pc, 0xABCD);
  EXPECT_EQ(text, "0BCD");  // read back with the register's 13 bits
  EXPECT_EQ(PC->Writes, (std::vector<CountingResource::CRange>{{0, 0}}));
  EXPECT_EQ(target.Refreshes, 1);
  text = "7";
  model.Commit(1, text, &target);
  EXPECT_EQ(acc, 0x07);
  EXPECT_EQ(text, "07");
  EXPECT_EQ(A->Writes.size(), 1u);
  EXPECT_EQ(target.Refreshes, 2);
  EXPECT_EQ(target.Nesting, 0);
}

TEST_F(RegFixture, AFlagClickTogglesItsBitAlone) {
  Build({"A"}, {"C", "P"});
  psw = 0x01;
  model.Update(false);
  EXPECT_FALSE(model.Click(1, &target));  // C shows 0: becomes 1
  EXPECT_EQ(psw, 0x81);
  EXPECT_EQ(C->Writes.size(), 1u);
  EXPECT_EQ(target.Refreshes, 1);
  model.Update(true);
  EXPECT_FALSE(model.Click(2, &target));  // P shows 1: becomes 0
  EXPECT_EQ(psw, 0x80);
  EXPECT_EQ(P->Writes.size(), 1u);
}

TEST(KeyFilters, HexAndDecimalFields) {
  struct Case {
    char in;
    bool hexOk;
    char hexOut;
    bool decOk;
  } cases[] = {{'a', true, 'A', false}, {'F', true, 'F', false},  {'g', false, 'g', false},
               {'7', true, '7', true},  {'\b', true, '\b', true}, {' ', false, ' ', false}};
  for (const Case& c : cases) {
    char h = c.in, d = c.in;
    EXPECT_EQ(FilterHexKey(h), c.hexOk) << c.in;
    if (c.hexOk) {
      EXPECT_EQ(h, c.hexOut);
    }
    EXPECT_EQ(FilterDecKey(d), c.decOk) << c.in;
  }
}

// ---- bits and pins

TEST(BitModel, ClickWritesTheBitAndKeepsItsNeighbours) {
  std::uint8_t port = 0b1010'0101;
  FakeDevice dev;
  dev.Add(0, "P1.0", 1, 1, 0, 0, &port);
  CountingResource& b2 = dev.Add(0, "P1.2", 1, 1, 2, 0, &port);
  dev.Add(0, "P1.7", 1, 1, 7, 0, &port);
  CBitModel model;
  CStringList list{"P1.7 \"Led\"", "P1.2", "P1.0"};
  model.Build(dev.Chain(), list);
  EXPECT_EQ(model.LabelLengths, "3;4;4");
  EXPECT_EQ(model.ValueLengths, "1;1;1");
  model.Update(false);
  EXPECT_EQ(ValuesOf(model), (std::vector<std::string>{"1", "1", "1"}));
  FakeTarget target;
  model.Click(1, &target);
  EXPECT_EQ(port, 0b1010'0001);
  EXPECT_EQ(b2.Writes.size(), 1u);
  EXPECT_EQ(target.Refreshes, 1);
  model.Update(true);
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{N, R, N}));
  model.Update(true);
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{N, N, N}));
}

TEST(PinModel, ADrivenGroupEditChangesOnlyItsField) {
  // A 4-pin group at bit 2 of its contact word; the driven word starts all ones.
  std::uint32_t read = 0, driven = 0xFFFFFFFF;
  FakeDevice dev;
  CountingResource& pins = dev.Add(dev::ResourcePin, "PB", 4, 1, 2, 0, &read);
  pins.Data.WriteValue = &driven;
  pins.Data.Size = 4;
  CPinModel model;
  CStringList list{"PB \"Port B\""};
  model.Build(dev.Chain(), list);
  EXPECT_EQ(model.Count(), 2);
  EXPECT_EQ(model.LabelLengths, "6;0");
  EXPECT_EQ(model.ValueLengths, "4;4");
  EXPECT_FALSE(model.IsDriven(0));  // the read side is not edited
  EXPECT_TRUE(model.IsDriven(1));
  char u = 'U', z = 'z';
  EXPECT_FALSE(CPinModel::FilterKey(u));
  EXPECT_TRUE(CPinModel::FilterKey(z));
  EXPECT_EQ(z, 'Z');
  FakeTarget target;
  std::string text = "1Z0z";
  model.Commit(1, text, &target);
  EXPECT_EQ(text, "1Z0Z");
  // Pins 3..0 = 1, Z, 0, Z: levels 1101, states 0101, as contact bytes 7 7 D D in bits
  // 2..5 of each byte; the other bits keep their ones.
  EXPECT_EQ(driven, 0xF7F7DFDFu);
  EXPECT_EQ(pins.Writes.size(), 1u);
  EXPECT_EQ(target.Refreshes, 1);
  model.Update(false);
  EXPECT_EQ(model.Cells[1].Value, "1Z0Z");
}

TEST(StatsModel, TwentyDigitsAndEdits) {
  std::uint64_t ticks = 0, instructions = ~std::uint64_t{0};
  CStatsModel model;
  model.GetTicks = [&] { return ticks; };
  model.GetInstructions = [&] { return instructions; };
  model.SetTicks = [&](std::uint64_t v) { ticks = v; };
  model.SetInstructions = [&](std::uint64_t v) { instructions = v; };
  model.Build("Tacts", "Instructions");
  EXPECT_EQ(model.ValueLengths, "20;20");
  model.Update(false);
  EXPECT_EQ(ValuesOf(model), (std::vector<std::string>{"00000000000000000000", "18446744073709551615"}));
  std::string text = "5";
  model.Commit(1, text);
  EXPECT_EQ(instructions, 5u);
  EXPECT_EQ(text, "00000000000000000005");
  ticks = 12;
  model.Update(true);
  EXPECT_EQ(MarksOf(model), (std::vector<CMark>{R, R}));
}

// ---- dump

struct DumpFixture : ::testing::Test {
  std::vector<std::uint16_t> memory = std::vector<std::uint16_t>(0x100, 0);
  CDumpModel dump;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> writes;
  CDumpModel::CReader reader = [this](std::uint32_t offset, std::uint8_t* buffer, unsigned words) {
    std::memcpy(buffer, memory.data() + offset, words * 2);
  };
  CDumpModel::CWriter writer = [this](std::uint32_t offset, const std::uint8_t* word) {
    std::uint16_t w;
    std::memcpy(&w, word, 2);
    writes.push_back({offset, w});
    memory[offset] = w;
  };
  void SetUp() override {
    dump.Init(16, 0, 0xFF);
    dump.SetGrid(4, 3);
  }
};

TEST_F(DumpFixture, RowsShowAddressWordsAndCharacters) {
  memory[0x10] = 0x0041;
  memory[0x11] = 0x4100;
  memory[0x12] = 0x007F;
  memory[0x13] = 0x0020;
  dump.Draw(0x10, reader);
  EXPECT_EQ(dump.A, 2);
  EXPECT_EQ(dump.W, 4);
  EXPECT_EQ(dump.Lines[0], "10 0041 4100 007F 0020 A.. ");
  EXPECT_EQ(dump.Lines[1], "14 0000 0000 0000 0000 ....");
  EXPECT_EQ(dump.RowOffsets[2], 0x18u);
  EXPECT_EQ(dump.Columns(), int(dump.Lines[0].size()));
  EXPECT_EQ(dump.Template(), "{{2c:1}1{4r:1}04{1r:0}04n}03");
  EXPECT_EQ(dump.SeparatorsText(), "02;22");
  EXPECT_EQ(dump.WordsForWidth(dump.WidthForWords(4)), 4);
}

TEST_F(DumpFixture, AChangedWordIsMarkedOnceAndNeverAfterAScrollOrResize) {
  dump.Draw(0, reader);
  for (CMark m : dump.Marks) EXPECT_EQ(m, N);
  memory[5] = 0x1234;
  dump.Draw(0, reader);
  for (std::size_t i = 0; i < dump.Marks.size(); ++i) EXPECT_EQ(dump.Marks[i], i == 5 ? R : N) << i;
  dump.Draw(0, reader);
  EXPECT_EQ(dump.Marks[5], N);
  memory[6] = 1;
  dump.ForgetPrevious();  // a scroll
  dump.Draw(0, reader);
  EXPECT_EQ(dump.Marks[6], N);
  memory[7] = 1;
  dump.SetGrid(2, 2);  // a size change
  dump.Draw(0, reader);
  for (CMark m : dump.Marks) EXPECT_EQ(m, N);
}

TEST_F(DumpFixture, EditsOfWordsCharactersAndAddresses) {
  dump.Draw(0x20, reader);
  std::string text = "12345";  // longer than a word: the low-order bytes count
  dump.EditWord(1, 2, text, writer);
  EXPECT_EQ(text, "2345");
  dump.EditChar(2, 0, "z", writer);
  EXPECT_EQ(writes, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{0x26, 0x2345}, {0x28, 'z'}}));
  // The third row is made to start at 0x40: the page begins at 0x38.
  std::uint32_t top = 0;
  text = "40";
  EXPECT_TRUE(dump.EditAddress(2, text, 0xF4, top));
  EXPECT_EQ(top, 0x38u);
  // Outside the range: refused, the row keeps its address.
  text = "FF";
  EXPECT_FALSE(dump.EditAddress(0, text, 0xF4, top));
  EXPECT_EQ(text, "20");
  EXPECT_EQ(top, 0x38u);
  char g = 'g', a = 'a', any = '%';
  EXPECT_FALSE(CDumpModel::FilterKey(1, g));
  EXPECT_TRUE(CDumpModel::FilterKey(1, a));
  EXPECT_EQ(a, 'A');
  EXPECT_TRUE(CDumpModel::FilterKey(2, any));  // character cells take any key
}

TEST_F(DumpFixture, TheLastPageStopsAtTheMemoryEnd) {
  memory[0xFF] = 0xBEEF;
  dump.Draw(0xFC, reader);  // one line of four words exists
  EXPECT_EQ(dump.Lines[0], "FC 0000 0000 0000 BEEF ....");
  EXPECT_EQ(dump.Lines[1], std::string(dump.Lines[1].size(), ' '));
}

// ---- disassembly

struct DisFixture : ::testing::Test {
  std::vector<std::uint16_t> code = std::vector<std::uint16_t>(0x20, 0);
  FakeDevice dev;
  CountingResource* memory = nullptr;
  CDisAsmModel dis;
  void SetUp() override { memory = &dev.Add(dev::ResourceCodeMemory, "Code", 16, 0x20, 0, 0, code.data()); }
  // Instructions of one word, or two when the word's top bit is set.
  CDisAsmSource Source() {
    CDisAsmSource s;
    s.InstrMaxBytes = 4;
    s.Disassemble = [this](unsigned* address, const std::uint8_t* c) -> const char* {
      std::uint16_t w;
      std::memcpy(&w, c, 2);
      Text = (w & 0x8000) ? "JMP" : "NOP";
      *address += (w & 0x8000) ? 2 : 1;
      return Text.c_str();
    };
    return s;
  }
  std::string Text;
};

TEST_F(DisFixture, WithoutADisassemblerEveryRowIsOneWord) {
  dis.Init(&memory->Data, CDisAsmSource{});
  dis.SetGrid(0, 3);
  code[0x1F] = 0xABCD;
  dis.Draw(0x1F, 0, nullptr);
  EXPECT_EQ(dis.A, 2);
  EXPECT_EQ(dis.T, 8);
  EXPECT_EQ(dis.Lines[0], "1F ABCD ");
  EXPECT_EQ(dis.Lines[1], "00 0000 ");  // the listing wraps to the memory's start
  EXPECT_EQ(dis.RowAddress, (std::vector<std::uint32_t>{0x1F, 0, 1}));
}

TEST_F(DisFixture, RowsMarksAndTheInstructionPointer) {
  dis.Init(&memory->Data, Source());
  EXPECT_EQ(dis.N, 2);
  EXPECT_EQ(dis.K, 9);
  dis.SetGrid(20, 4);
  code[1] = 0x8001;
  code[2] = 0x0010;
  dis.Draw(0, 3, [](std::uint32_t a) { return a == 0 || a == 3; });
  EXPECT_EQ(dis.Lines[0], "00 0000      NOP    ");
  EXPECT_EQ(dis.Lines[1], "01 8001 0010 JMP    ");
  EXPECT_EQ(dis.RowAddress, (std::vector<std::uint32_t>{0, 1, 3, 4}));
  // The IP wins over a breakpoint on the same line.
  EXPECT_EQ(dis.Marks, (std::vector<CLineMark>{CLineMark::Break, CLineMark::Normal, CLineMark::IP, CLineMark::Normal}));
  EXPECT_EQ(dis.Template(), "{{2c:1}1{09c[XXXX XXXX]:1}1{007c:0}1n}004");
  EXPECT_EQ(dis.SeparatorsText(), "02;12");
  EXPECT_TRUE(dis.IPShown(1));
  EXPECT_TRUE(dis.IPShown(3));
  EXPECT_FALSE(dis.IPShown(4));  // the last row scrolls
  EXPECT_FALSE(dis.IPShown(2));  // inside an instruction
  EXPECT_FALSE(dis.IPShown(9));
  EXPECT_EQ(dis.LineDownTop(), 1u);
  EXPECT_EQ(dis.PageDownTop(), 4u);
  EXPECT_EQ(dis.Hint(2, 1), "JMP");
  EXPECT_EQ(dis.Hint(0, 1), "01");
}

TEST_F(DisFixture, TypedCodeWordsAreWrittenWithOneNotification) {
  dis.Init(&memory->Data, Source());
  dis.SetGrid(20, 4);
  dis.Draw(0x1F, 0, nullptr);
  memory->Writes.clear();
  std::string text = "1234 5678";
  EXPECT_EQ(dis.EditCode(0, text), 2);
  EXPECT_EQ(code[0x1F], 0x1234);
  EXPECT_EQ(code[0], 0x5678);  // the second word wraps to the start
  EXPECT_EQ(memory->Writes, (std::vector<CountingResource::CRange>{{0x1F, 2}}));
  EXPECT_EQ(text, "1234 5678");
  char g = 'g', anything = 'g';
  EXPECT_FALSE(CDisAsmModel::FilterKey(1, g));
  EXPECT_TRUE(CDisAsmModel::FilterKey(2, anything));
}

// ---- stack

TEST(StackModel, RowsPointerAndScrolling) {
  std::vector<std::uint16_t> ram(0x1000, 0);
  FakeDevice dev;
  CountingResource& mem = dev.Add(dev::ResourceStackMemory, "Stack", 16, 0x1000, 0, 0, ram.data());
  CStackModel stack;
  stack.Init(&mem.Data);
  stack.SetGrid(2, 4);
  EXPECT_EQ(stack.A, 3);
  ram[0x10] = 0x1122;
  ram[0x11] = 0x3344;
  stack.Draw(0x10, 0x12, true);
  EXPECT_EQ(stack.Lines[0], "010 33441122");  // the highest address leftmost
  EXPECT_EQ(stack.SPRow, 1);
  for (CMark m : stack.Marks) EXPECT_EQ(m, N);  // nothing marked on the first draw
  ram[0x12] = 7;                                // a push
  stack.Draw(0x10, 0x12, true);
  EXPECT_EQ(stack.Marks, (std::vector<CMark>{N, R, N, N}));
  std::uint32_t top = 0;
  EXPECT_TRUE(stack.SPShown(0x14, top));
  EXPECT_FALSE(stack.SPShown(0x13, top));  // inside a line is not shown
  EXPECT_EQ(top, 0x13u - 4);               // the pointer's line in the middle row
  EXPECT_FALSE(stack.SPShown(3, top));
  EXPECT_EQ(top, 1u);  // below half a page: sp mod LineSize
  std::string text = "ABCD0001";
  stack.EditLine(0, text);
  EXPECT_EQ(ram[0x10], 0x0001);
  EXPECT_EQ(ram[0x11], 0xABCD);
  EXPECT_EQ(mem.Writes, (std::vector<CountingResource::CRange>{{0x10, 2}}));
  EXPECT_EQ(stack.Template(), "{{3c:1}1{08r:0}1n}04");
  // 16-bit words, two per line, 4 address digits: 4 + 1 + 8 characters.
  std::vector<std::uint16_t> big(0x10000, 0);
  CountingResource& wide = dev.Add(dev::ResourceStackMemory, "Big", 16, 0x10000, 0, 0, big.data());
  CStackModel other;
  other.Init(&wide.Data);
  other.SetGrid(2, 1);
  other.Draw(0, 0, false);
  EXPECT_EQ(other.Lines[0].size(), 13u);
  // A page running past the memory's end shows nothing beyond it.
  stack.Draw(0xFFE, 0, true);
  EXPECT_EQ(stack.Lines[0].substr(0, 3), "FFE");
  EXPECT_EQ(stack.Lines[1], std::string(stack.Lines[1].size(), ' '));
}

// ---- helpers

TEST(ViewSupport, PinBitsAndCountedLists) {
  EXPECT_EQ(InsertPinBits(0xFFFFFFFF, 2, 4, 0), 0xC3C3C3C3u);
  EXPECT_EQ(InsertPinBits(0, 0, 8, 0x01020304), 0x01020304u);
  CStringList lines{"0", "2", "a", "b", "9"};
  CStringList list{"old"};
  int index = 0;
  PropsToStrings(&lines, list, nullptr, index);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(index, 1);
  PropsToStrings(&lines, list, nullptr, index);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(index, 4);
  EXPECT_THROW(PropsToStrings(&lines, list, nullptr, index), std::exception);  // 9 lines do not follow
  CStringList defaults{"d"};
  PropsToStrings(nullptr, list, &defaults, index);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"d"}));
  CStringList out;
  StringsToProps(out, defaults);
  EXPECT_EQ(out.ToVector(), (std::vector<std::string>{"1", "d"}));
}

// The settings lines read what the C library's decimal conversion reads, whole.
TEST(ViewSupport, SettingsLineIntegers) {
  const std::pair<const char*, int> good[] = {
      {"0", 0}, {"300", 300}, {"-20", -20}, {"+7", 7}, {" 5", 5}, {"\t5", 5}, {"2147483647", 2147483647}};
  for (const auto& [text, value] : good) EXPECT_EQ(SettingsLineToInt(text), value) << text;
  for (const char* text : {"", " ", "-", "wide", "5 ", "5x", "0x10", "$10", "1.5", "2147483648"})
    EXPECT_THROW(SettingsLineToInt(text), std::runtime_error) << text;
}

}  // namespace
