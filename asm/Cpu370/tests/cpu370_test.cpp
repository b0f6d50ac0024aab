// AsmCpu370 through asmcmd: every form of the processor's table of forms written as the
// disassembler shows it, assembled back to the same bytes; bit test and jump, which the model
// does not execute; the byte layouts with their boundaries, the operators, the data
// directives and the errors.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/Cpu370/forms370.h"

using namespace asmtest;

namespace {

// Drives the assembler plug-in with source text and compares the bytes and messages it returns.
// One test starts from bytes: the disassembler turns them into a line, ToSource rewrites that line
// as source, and AsmText must give the same bytes again. The other two run tables of cases with
// fixed expected output. AsmText returns the messages and leaves the assembled bytes in image_, so
// each test reads image_ before it assembles the next source.
class Asm370 : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpu370.so"; }
};

// An empty string counts as no number, so an operand with no digits left is passed through
// unchanged.
bool IsHex(const std::string& s) {
  if (s.empty()) return false;
  // The cast in the test below matters because isxdigit is undefined for negative char values.
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A disassembled line as source: numbers get a leading 0 and the suffix h, relative
// displacements (the raw byte or word) become targets from the next instruction.
std::string ToSource(const std::string& line, const cpu370::Form& f) {
  const std::size_t blank = line.find(' ');
  std::string out = line.substr(0, blank);
  if (blank == std::string::npos) return out;
  std::string rest = line.substr(line.find_first_not_of(' ', blank));
  std::vector<std::string> ops;
  // The last operand sets end to rest.size(), so at moves two past the size and the loop stops.
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t end = rest.find(", ", at);
    if (end == std::string::npos) end = rest.size();
    ops.push_back(rest.substr(at, end - at));
    at = end + 2;
  }
  const bool relative = f.kind == cpu::KindJump || f.kind == cpu::KindCall;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    std::string& o = ops[i];
    const bool last = i + 1 == ops.size();
    std::string digits = o[0] == '#' ? o.substr(1) : o;
    std::string tail;
    // Text after a blank inside an operand is set aside so that the suffix lands directly on the
    // digits: "12 x" becomes "012h x".
    if (const std::size_t sp = digits.find(' '); sp != std::string::npos) {
      tail = digits.substr(sp);
      digits = digits.substr(0, sp);
    }
    // A suffix already present is dropped here, or the digits would fail IsHex and a second h
    // could not be avoided.
    if (!digits.empty() && digits.back() == 'h') digits.pop_back();
    // A and B are also valid hexadecimal digits, so they need their own test; without it register
    // A would become the number 0Ah.
    if (!IsHex(digits) || o == "A" || o == "B") continue;  // a register
    if (relative && last) {
      const long raw = std::stol(digits, nullptr, 16);
      // Two digits are a signed byte, so FE gives -2; a word stays unsigned, so FE80 gives 65152,
      // which the 16-bit field accepts up to 65535.
      const long offset = digits.size() == 2 ? static_cast<signed char>(raw) : raw;
      // In the source $ is the start of the instruction while the displacement counts from its
      // end, hence the added length: FE in a two-byte jump becomes "$ + 2 + (-2)".
      o = "$ + " + std::to_string(f.len) + " + (" + std::to_string(offset) + ")";
    } else {
      o = (o[0] == '#' ? "#0" : "0") + digits + "h" + tail;
    }
  }
  for (std::size_t i = 0; i < ops.size(); ++i) out += (i ? ", " : " ") + ops[i];
  return out;
}

using Case = AsmCase;

}  // namespace

// Every form with two sets of operand bytes, through the disassembler and back.
TEST_F(Asm370, EveryFormRoundTrips) {
  disasm::test::Disassembler d("Cpu370(da).so", "Cpu370");
  ASSERT_TRUE(d.Ok());
  // As a one-byte displacement the first set goes forward (12h, 34h) and the second backward: FEh
  // is -2 and 80h is -128, the lowest value the field takes.
  for (const auto& operands : {std::vector<std::uint8_t>{0x12, 0x34}, std::vector<std::uint8_t>{0xFE, 0x80}}) {
    for (const cpu370::Form& f : cpu370::kDefinedForms) {
      std::vector<std::uint8_t> bytes = {f.opcode, operands[0], operands[1]};
      // Cuts the unused operand bytes off shorter forms, so that the comparison covers exactly one
      // instruction.
      bytes.resize(f.len);
      const std::string line = d.Line(bytes, 0x100);
      const std::string source = " cseg at 100h\n " + ToSource(line, f) + "\n";
      ASSERT_EQ(AsmText(source), "") << line << " as\n" << source;
      std::vector<std::uint8_t> back;
      // Only the byte values are kept; the comparison does not look at the addresses.
      for (const auto& [a, b] : image_) back.push_back(b);
      EXPECT_EQ(back, bytes) << line << " as\n" << source;
    }
  }
}

TEST_F(Asm370, LayoutsAndBoundaries) {
  // In the forward reference case the instructions take 2, 3 and 2 bytes, so later is 7 and the
  // jump to it has displacement 0. The last case starts a two-byte instruction at 7FFFh, the final
  // address of the code memory, so its second byte does not fit.
  const Case cases[] = {
      {"a short jump to the next instruction", " jmp $ + 2\n", "00 00", ""},
      {"a short jump to itself", " jmp $\n", "00 FE", ""},
      {"127 ahead", " jz $ + 129\n", "02 7F", ""},
      {"200 ahead is out of reach", " jz $ + 202\n", "", "1 1:9 Operand 200 not in range [-128..127]\n"},
      {"DJNZ on a register counts from the third byte", "L: djnz r10, L\n", "DA 10 FD", ""},
      {"a long relative call, high byte first", " callr $ + 3 + 1234h\n", "8F 12 34", ""},
      {"a call backwards", "L: callr L\n", "8F FF FD", ""},
      {"a 16-bit address, high byte first", " mov 1234h, a\n mov 1234h(b), a\n", "8A 12 34 AA 12 34", ""},
      {"immediate to a peripheral: opcode, value, register", " mov #5, P022\n and #0Fh, p023\n or #80h, P0FF\n",
       "F7 05 22 A3 0F 23 A4 80 FF", ""},
      {"the register before the opcode", " mov r05, a\n mov p010, a\n", "12 05 80 10", ""},
      {"forward references", " mov #later, a\n mov later, a\n jmp later\nlater: nop\n", "22 07 8A 00 07 00 00 FF", ""},
      {"high shifts, low keeps", " mov #high 1234h, a\n mov #low 34h, b\n", "22 12 52 34", ""},
      {"low does not mask", " mov #low 1234h, a\n", "22 34", "2 1:11 Operand 4660 not in range [-128..255]\n"},
      {"an immediate of 256 warns", " cmp #256, a\n", "2D 00", "2 1:7 Operand 256 not in range [-128..255]\n"},
      {"data bytes and words", " db 1, -1, \"ab\"\n dw 1234h, -1\n", "01 FF 61 62 12 34 FF FF", ""},
      {"upper case", " MOV #12H, A\n INC R10\n CLR B\n", "22 12 D3 10 C5", ""},
      {"bit clear and set on a peripheral register", " sbit0 p022, 7\n sbit1 P02E, 0\n sbit1 p000, 3\n",
       "A3 7F 22 A4 01 2E A4 08 00", ""},
      {"bit 8 is out of range", " sbit1 p022, 8\n", "", "1 1:14 Invalid range"},
      {"beyond the code memory", " cseg at 7FFFh\n mov #1, a\n", "", "1 2:"},
  };
  for (const Case& c : cases) {
    const std::string messages = AsmText(c.source);
    // Messages that start with 1 are errors: only their beginning is compared, so a case may give
    // just the line number, and the code is not checked. Warnings start with 2 and still produce
    // code, so they go on to the full comparison below. An empty string has a null character here
    // and also goes on.
    if (c.messages[0] == '1') {
      EXPECT_EQ(messages.rfind(c.messages, 0), 0u) << c.name << ": " << messages;
      continue;
    }
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(Hex(image_), c.code) << c.name;
  }
}

// jbit0 and jbit1: opcode, one-bit mask, register, displacement from the next instruction
// (four bytes on), each opcode one of the table's bit-test forms, which the model's decoder
// shows as a data byte.
TEST_F(Asm370, BitTestAndJump) {
  // Both jumps use a mask with the tested bit set, and the opcode alone tells them apart; sbit0,
  // by contrast, stores the inverted mask. In the backwards case the jump occupies addresses 1 to
  // 4, so reaching L at 0 from 5 takes -5, which is FB.
  const Case cases[] = {
      {"BTJO on a register, to the next instruction", " jbit1 r05, 3, $ + 4\n", "76 08 05 00", ""},
      {"BTJZ on a register, to itself", "L: jbit0 r10, 0, L\n", "77 01 10 FC", ""},
      {"BTJO on a peripheral register, 127 ahead", " jbit1 P022, 7, $ + 4 + 127\n", "A6 80 22 7F", ""},
      {"BTJZ on a peripheral register, backwards", "L: nop\n jbit0 p0FF, 6, L\n", "FF A7 40 FF FB", ""},
      {"a forward target", " jbit1 r00, 1, later\n nop\nlater: nop\n", "76 02 00 01 FF FF", ""},
      {"128 ahead is out of reach", " jbit1 r05, 3, $ + 4 + 128\n", "", "1 1:24 Operand 128 not in range [-128..127]"},
      {"bit 8 is out of range", " jbit0 r05, 8, $\n", "", "1 1:13 Invalid range"},
  };
  disasm::test::Disassembler d("Cpu370(da).so", "Cpu370");
  ASSERT_TRUE(d.Ok());
  std::set<unsigned> built;
  for (const Case& c : cases) {
    const std::string messages = AsmText(c.source);
    if (c.messages[0] == '1') {
      EXPECT_EQ(messages.rfind(c.messages, 0), 0u) << c.name << ": " << messages;
      // An error must also leave no object behind.
      EXPECT_FALSE(ObjectWritten()) << c.name;
      continue;
    }
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(Hex(image_), c.code) << c.name;
    // The instruction's opcode: the first byte that is no NOP.
    std::uint8_t op = 0xFF;
    // The backwards case begins with a NOP, so the first byte of the image is not always the
    // opcode: FF A7 40 FF FB yields A7. If no other byte is found, op stays FF.
    for (const auto& [address, byte] : image_)
      if (byte != 0xFF) {
        op = byte;
        break;
      }
    bool listed = false;
    for (const cpu370::BitJumpForm& f : cpu370::kBitJumpForms) listed |= f.opcode == op;
    EXPECT_TRUE(listed) << c.name;
    // The disassembler gets the opcode alone, and the expected text includes the exact column
    // spacing after DB.
    EXPECT_EQ(d.Line({op}, 0), "DB    " + Hex({{0, op}})) << c.name;
    built.insert(op);
  }
  // A set counts a repeated opcode once, so with each opcode already found in the table, equal
  // sizes mean that every form was built. A form added to the table needs a case above.
  EXPECT_EQ(built.size(), std::size(cpu370::kBitJumpForms));
}
