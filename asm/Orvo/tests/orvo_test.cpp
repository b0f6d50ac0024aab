// AsmOrvo through asmcmd: every form of the processor's table of forms assembled, the words
// the simulator executes read back by Orvo(da) and run by the core, the word shapes with
// their boundary operands, the data directives and the errors.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/Orvo/coreOrvo.h"
#include "simulators/framework/tests/core_host.h"

using namespace asmtest;

namespace {

class AsmOrvo : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmOrvo.so"; }
  unsigned CodeUnitBytes() const override { return 2; }
  std::vector<std::uint16_t> CodeWords() const {
    std::vector<std::uint16_t> out;
    for (const auto& [a, b] : image_)
      if (a & 1)
        out.back() = std::uint16_t(out.back() | b << 8);
      else
        out.push_back(b);
    return out;
  }
};

using Case = AsmCase;

}  // namespace

// One line per form of the table, so a form the grammar lost shows here.
TEST_F(AsmOrvo, EveryForm) {
  const Case cases[] = {
      {"NOP", " nop\n", "0000", ""},
      {"NOT", " not 1Fh\n", "F01F", ""},
      {"SHRZ", " shrz 0FFh\n", "F1FF", ""},
      {"LDA", " lda 12h\n", "1012", ""},
      {"LD", " ld a, 12h\n ld B, 34h\n", "2012 2234", ""},
      {"SETB", " setb 0, 12h\n setb 7, 34h\n", "3012 3734", ""},
      {"JMP", "L: jmp L\n jmp next\nnext: nop\n", "4FFF 4000 0000", ""},
      {"JZ", " jz there\n nop\nthere: jz there\n", "5001 0000 50FF", ""},
      {"LDI", " ldi 1\n ldi 254\n", "6001 60FE", ""},
      {"PAGE", " page 0\n nop\n", "0000", ""},
  };
  std::size_t forms = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(AsmText(c.source), c.messages) << c.name;
    EXPECT_EQ(Words(image_), c.code) << c.name;
    for (const orvo::Form& f : orvo::kForms) forms += std::string(f.mnemonic) == c.name;
  }
  EXPECT_EQ(forms, std::size(orvo::kForms));
}

// The boundaries of each word shape and its errors.
TEST_F(AsmOrvo, ShapesAndTheirBoundaries) {
  const Case cases[] = {
      {"short immediates", " ldi 1\n ldi 254\n", "6001 60FE", ""},
      {"0, 255 and 256 take a second word", " ldi 0\n ldi 255\n ldi 256\n", "60FF 0000 60FF 00FF 60FF 0100", ""},
      {"-1 takes a second word", " ldi -1\n", "60FF FFFF", ""},
      {"a later symbol takes a second word", " ldi small\nsmall = 5\n", "60FF 0005", ""},
      {"a label takes a second word", " ldi L\nL: nop\n", "60FF 0002 0000", ""},
      {"register number 1 sets bit 9", " ld b, 0\n", "2200", ""},
      {"other registers do not fit", " ld si, 0\n", "", "1 1:9 Invalid Register\n"},
      {"bit 8 does not fit", " setb 8, 0\n", "", "1 1:10 Invalid bit\n"},
      {"page takes only 0", " page 1\n", "", "1 1:7 Invalid operand\n"},
      {"the long offset ends at 2047", " jmp $ + 2048\n", "47FF", ""},
      {"2048 words ahead is out of reach", " jmp $ + 2049\n", "", "1 1:10 Operand 2048 not in range [-2048..2047]\n"},
      {"the short offset ends at -128", " jz $ - 127\n", "5080", ""},
      {"-129 is out of reach", " jz $ - 128\n", "", "1 1:9 Operand -129 not in range [-128..127]\n"},
      {"byte operands warn past 255", " not 256\n", "F000", "2 1:6 Operand 256 not in range [-128..255]\n"},
      {"byte operands take -128", " not -128\n", "F080", ""},
  };
  ExpectCases(cases, Words);
}

TEST_F(AsmOrvo, DataDirectives) {
  const Case cases[] = {
      {"bytes two to a word", " db 1, 2, 3\n", "0201 0003", ""},
      {"a repeated byte fills whole words", " db 3 dup (0AAh)\n", "AAAA AAAA", ""},
      {"a string packs its characters", " db \"abc\"\n", "6261 0063", ""},
      {"uninitialised bytes leave words empty", " db 3 dup (?)\n nop\n dw 1\n", "0000 0001", ""},
      {"words", " dw 1234h, -1\n", "1234 FFFF", ""},
      {"storage in the data memory", " dseg\nv: ds 10\nw: ds 1\n cseg\n not w\n not v\n", "F00A F000", ""},
      {"storage in the code memory", " ds 10\n", "", "1 1:5 Variable declaration in a CODE\n"},
      {"bytes in the data memory", " dseg\n db 1\n", "", "1 2:5 CODE segment expected\n"},
      {"instructions in the data memory", " dseg\n nop\n", "", "1 2:2 CODE segment expected\n"},
  };
  ExpectCases(cases, Words);
  // Word data lies low byte first in the object file.
  ASSERT_EQ(AsmText(" dw 1234h\n"), "");
  EXPECT_EQ(Hex(image_), "34 12");
}

// The predefined register names are found in any mix of cases.
TEST_F(AsmOrvo, RegisterNamesIgnoreCase) {
  EXPECT_EQ(AsmText(" $reg pc\n $reg Pc\n $reg PC\n $reg spsw\n nop\n"), "");
  EXPECT_NE(AsmText(" $reg nothere\n nop\n"), "");
}

// The words the simulator executes: assembled, read back by the disassembler into source
// that assembles to the same word, and run by the core with their effect on data byte 1Fh.
TEST_F(AsmOrvo, ExecutedFormsRoundTripAndRun) {
  disasm::test::Disassembler d("Orvo(da).so", "Orvo");
  ASSERT_TRUE(d.Ok());
  const struct {
    const char* source;
    const char* line;
    std::uint8_t after;  // data byte 1Fh, 5Ah before
  } cases[] = {
      {" nop\n", "NOP", 0x5A},
      {" not 1Fh\n", "NOT  1F", 0xA5},
      {" shrz 1Fh\n", "SHRZ 1F", 0x5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(AsmText(c.source), "");
    const std::vector<std::uint16_t> words = CodeWords();
    ASSERT_EQ(words.size(), 1u);
    const std::string line = d.Line({std::uint8_t(words[0]), std::uint8_t(words[0] >> 8)}, 0);
    EXPECT_EQ(line, c.line);
    // The line as source: a bare hexadecimal operand gets a leading 0 and the suffix h.
    std::string back = " " + line;
    const std::size_t blank = back.find(' ', 1);
    if (blank != std::string::npos) back = back.substr(0, blank) + " 0" + back.substr(back.find_last_of(' ') + 1) + "h";
    ASSERT_EQ(AsmText(back + "\n"), "") << back;
    EXPECT_EQ(CodeWords(), words) << back;

    auto s = std::make_unique<orvo::State>();
    orvo::InitState(*s);
    orvo::ResetState(*s);
    s->code[0] = words[0];
    s->data[0x1F] = 0x5A;
    simtest::CCoreHost env;
    env.budget = 1;
    orvo::Core<simtest::CCoreHost>::Run(*s, env);
    EXPECT_EQ(s->regs[orvo::RPC], 1);
    EXPECT_EQ(s->data[0x1F], c.after);
    EXPECT_TRUE(env.texts.empty());
  }
  // The words of the other forms are data to the disassembler and unknown to the core.
  ASSERT_EQ(AsmText(" lda 1\n ld a, 1\n setb 1, 1\n jmp $\n jz $\n ldi 1\n"), "");
  for (std::uint16_t w : CodeWords()) {
    EXPECT_EQ(d.Line({std::uint8_t(w), std::uint8_t(w >> 8)}, 0).substr(0, 5), "DB   ") << w;
    EXPECT_EQ(orvo::OpOf(w), orvo::Op::Unknown) << w;
  }
}
