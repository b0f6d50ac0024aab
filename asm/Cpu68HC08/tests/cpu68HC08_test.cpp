// AsmCpu68HC08 through asmcmd: the width choices, branch reach, bit numbers, data
// directives and names as a table of sources and their bytes; every instruction form
// against sdas6808 + sdld6808 with its operands at both ends of their range; and every
// line the disassembler shows read back to the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/Cpu68HC08/forms68HC08.h"

using namespace asmtest;

namespace {

using hc08::Form;
using hc08::Mode;

class Cpu68HC08Asm : public BackEndTest {
 protected:
  // The fixture loads this back end, so every AsmText and Asm call below goes through it.
  const char* Plugin() const override { return "AsmCpu68HC08.so"; }
};

// Writes v as a hexadecimal literal with a leading zero and the suffix h. The zero keeps a value
// that begins with a letter from reading as a name: H(0xFF, 2) gives 0FFh. The digit count is a
// minimum, so a larger value comes out wider instead of being cut.
std::string H(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0%0*Xh", digits, v);
  return b;
}

// Branch rows count from the end of the instruction: bra at 100h is two bytes long, so $+2+127
// gives displacement 7Fh, while brset with target $ is three bytes long and gives FDh, that is -3.
// A symbol defined after its use takes the long form even if its value would fit a byte, as the
// fwd row shows.
TEST_F(Cpu68HC08Asm, EdgeCases) {
  struct Case {
    const char* source;
    const char* bytes;     // of the code at 100h
    const char* messages;  // "" or the message lines
  } cases[] = {
      {" bra $+2+127", "20 7F", ""},
      {" bra $+2+128", "20 80", "2 2:10 Operand 128 not in range [-128..127]\n"},
      {" bra $+2-128", "20 80", ""},
      {" bra next\nnext:", "20 00", ""},
      {" lda 0FFh", "B6 FF", ""},
      {" lda 100h", "C6 01 00", ""},
      {" lda fwd\nfwd = 10h", "C6 00 10", ""},
      {" lda 0,x", "E6 00", ""},
      {" lda ,x", "F6", ""},
      {" lda -1,x", "D6 FF FF", ""},
      {" lda 5,sp", "9E E6 05", ""},
      {" lda 300,sp", "9E D6 01 2C", ""},
      {" neg 5,sp", "9E 60 05", ""},
      {" jmp 0F800h", "CC F8 00", ""},
      {" bset 7,40h", "1E 40", ""},
      {" bclr 0,40h", "11 40", ""},
      {" brset 0,40h,$", "00 40 FD", ""},
      {" brclr 7,40h,$+3", "0F 40 00", ""},
      {" cbeq 80h,$", "31 80 FD", ""},
      {" cbeq 12h,sp,$+4", "9E 61 12 00", ""},
      {" cbeq ,x+,$", "71 FE", ""},
      {" dbnz 12h,sp,$", "9E 6B 12 FC", ""},
      {" mov 12h,34h\n mov #12h,34h\n mov 12h,x+\n mov x+,12h", "4E 12 34 6E 12 34 5E 12 7E 12", ""},
      {" ldhx #1234h\n cphx 40h\n clrh\n aix #-1", "45 12 34 75 40 8C AF FF", ""},
      {" asla\n bhs $+2\n blo $+2", "48 24 00 25 00", ""},
      {" dw 1234h", "12 34", ""},
      {" db 256", "00", "2 2:5 Operand 256 not in range [-128..255]\n"},
      {" db -128, 'A', \"bc\"", "80 41 62 63", ""},
      {" lda #10h\n lda #10\n lda #101b", "A6 10 A6 0A A6 05", ""},
      {" lda pta\n sta COPCTRL", "B6 00 C7 FF FF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string source = " org 100h\n" + std::string(c.source) + "\n";
    EXPECT_EQ(AsmText(source), c.messages);
    Image code;
    for (const auto& [a, b] : image_)
      if (a >= 0x100) code[a] = b;
    // Bytes are compared for the failing rows too: a range message does not stop the output, and
    // the field keeps the low eight bits, so 128 becomes 80h and 256 becomes 00h.
    EXPECT_EQ(Hex(code), c.bytes);
  }
}

TEST_F(Cpu68HC08Asm, ErrorsEndTheSource) {
  EXPECT_EQ(AsmText(" bset 8,40h\n nop\n"), "1 1:9 Invalid range\n");
  EXPECT_FALSE(ObjectWritten());
}

// The source mixes lower and upper case, yet the names are expected in the object in upper case.
// PTA is never mentioned and must be absent, which shows that only referenced registers are
// written.
TEST_F(Cpu68HC08Asm, UsedRegisterNamesAreWritten) {
  ASSERT_EQ(AsmText(" lda ptb\n sta PTB\n bset 1,ddrb\n"), "");
  const std::vector<std::string> names = ValueNames(dir_ / "s.obj");
  auto has = [&](const char* n) {
    // The colon is part of the prefix searched for, so a longer name that merely begins with n
    // does not count as a match.
    for (const std::string& v : names)
      if (v.rfind(std::string(n) + ":", 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("PTB"));
  EXPECT_TRUE(has("DDRB"));
  EXPECT_FALSE(has("PTA"));
}

// Two modules, relocatable segments and an external call: assembled, linked to Intel HEX
// and run on the processor model.
TEST_F(Cpu68HC08Asm, LinkedProgramRuns) {
  // The word at FFFEh is the reset vector, filled with the address of start. LDHX and TXS put the
  // stack pointer at 01FFh, clear of the linked code, before JSR pushes its return address.
  WriteFile(dir_ / "main.asm",
            "        public start\n"
            "        extrn  twice\n"
            "        cseg   at 0FFFEh\n"
            "        dw     start\n"
            "prog    segment code\n"
            "        rseg   prog\n"
            "start:  ldhx   #0200h\n"
            "        txs\n"
            "        lda    #21\n"
            "        jsr    twice\n"
            "        sta    value\n"
            "        bra    done\n"
            "        nop\n"
            "done:   db     32h            ; no instruction: the run ends here\n"
            "vars    segment code\n"
            "        rseg   vars\n"
            "value:  db     0\n"
            "        end\n");
  WriteFile(dir_ / "lib.asm",
            "        public twice\n"
            "lib     segment code\n"
            "        rseg   lib\n"
            "twice:  lsla\n"
            "        rts\n"
            "        end\n");
  ASSERT_EQ(Asm({"main.asm"}).status, 0);
  ASSERT_EQ(Asm({"lib.asm"}).status, 0);
  const RunResult link = RunProgram({Dist("linkcmd"), "-Pprog.esi", "-HCODE=hex", "main.obj", "lib.obj"}, dir_);
  ASSERT_EQ(link.status, 0) << link.out;
  // lib first (placed at 0), then main: the call and the store reach the places the
  // linker gave them, in their long forms.
  const Image hex = HexImage(ReadFile(dir_ / "prog.hex"));
  // By address: lib takes 0000h-0001h, prog 0002h-0011h, value 0012h and the vector FFFEh-FFFFh.
  // Hence the call goes to 0000h, the store to 0012h, and the vector holds 0002h. The string has
  // no mark for the gap before the vector.
  EXPECT_EQ(Hex(hex), "48 81 45 02 00 94 A6 15 CD 00 00 C7 00 12 20 01 9D 32 00 00 02");
  const RunResult run =
      RunProgram({SIMRUN, Dist("Devices/Cpu68HC08.so"), "prog.hex", "-q", "--no-dump", "-r", "A,PC"}, dir_);
  // A is 21 doubled by LSLA, 42 or 2Ah. PC stays at 0011h, the address of the 32h byte, so the
  // branch over NOP was taken.
  EXPECT_NE(run.out.find("registers: A=2A PC=0011"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------- against sdas6808

// One instruction of a form with given operand values, in both syntaxes.
struct Line {
  std::string ours, theirs;
  std::vector<std::uint8_t> bytes;  // what the form encodes to
};

// b: byte operand, w: word operand, d: displacement; address: of the first byte.
Line Render(const Form& f, unsigned b, unsigned w, int d, unsigned address) {
  std::string m;
  for (const char* p = f.mnemonic; *p; ++p) m += char(std::tolower(static_cast<unsigned char>(*p)));
  // A displacement counts from the next instruction, so f.len has to cover the whole instruction,
  // prefix included. At 100h with length 2 and d = -128 the target is 0082h; the mask wraps
  // targets around the 64 KB address space.
  const unsigned target = (address + f.len + unsigned(d)) & 0xFFFF;
  const std::string B = H(b, 2), W = H(w, 4), T = H(target, 4);
  char sb[16], sw[16], st[16];
  std::snprintf(sb, sizeof sb, "0x%02x", b);
  std::snprintf(sw, sizeof sw, "0x%04x", w);
  std::snprintf(st, sizeof st, "0x%04x", target);
  const std::string n = std::to_string(f.aux);
  Line l;
  if (f.prefix) l.bytes.push_back(f.prefix);
  l.bytes.push_back(f.code);
  // Sets both texts at once; a form without operands is the bare mnemonic, with no trailing blank.
  auto ops = [&](const std::string& o, const std::string& t) {
    l.ours = m + (o.empty() ? "" : " " + o);
    l.theirs = m + (t.empty() ? "" : " " + t);
  };
  const std::uint8_t rel = std::uint8_t(d);
  // Words go high byte first: 0100h is appended as 01 00.
  auto word = [&] {
    l.bytes.push_back(std::uint8_t(w >> 8));
    l.bytes.push_back(std::uint8_t(w));
  };
  // Each case gives the operands in both syntaxes and appends the operand bytes after the opcode.
  // The sdas6808 text marks direct addresses with an asterisk, writes s for sp and puts # before
  // bit numbers. Branches name the absolute target in the text but put the displacement in the
  // bytes.
  switch (f.mode) {
    case Mode::Inh: ops("", ""); break;
    case Mode::Imm:
      // sdas6808 takes the signed adds of AIS and AIX as signed numbers only.
      ops("#" + B, f.op == hc08::Op::Ais || f.op == hc08::Op::Aix ? "#" + std::to_string(int(std::int8_t(b)))
                                                                  : std::string("#") + sb);
      l.bytes.push_back(std::uint8_t(b));
      break;
    // clang-format off
    case Mode::Imm16: ops("#" + W, std::string("#") + sw); word(); break;
    case Mode::Dir: ops(B, std::string("*") + sb); l.bytes.push_back(std::uint8_t(b)); break;
    case Mode::Ext: ops(W, sw); word(); break;
    case Mode::Ix2: ops(W + ",x", std::string(sw) + ",x"); word(); break;
    case Mode::Ix1: ops(B + ",x", std::string(sb) + ",x"); l.bytes.push_back(std::uint8_t(b)); break;
    case Mode::Ix: ops(",x", ",x"); break;
    case Mode::Sp2: ops(W + ",sp", std::string(sw) + ",s"); word(); break;
    case Mode::Sp1: ops(B + ",sp", std::string(sb) + ",s"); l.bytes.push_back(std::uint8_t(b)); break;
    case Mode::Rel:
    case Mode::InhRel: ops(T, st); l.bytes.push_back(rel); break;
    case Mode::BitDir: ops(n + "," + B, "#" + n + ",*" + sb); l.bytes.push_back(std::uint8_t(b)); break;
    // clang-format on
    case Mode::BitDirRel:
      ops(n + "," + B + "," + T, "#" + n + ",*" + sb + "," + st);
      l.bytes.insert(l.bytes.end(), {std::uint8_t(b), rel});
      break;
    // clang-format off
    case Mode::DirRel: ops(B + "," + T, std::string("*") + sb + "," + st); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), rel}); break;
    case Mode::ImmRel: ops("#" + B + "," + T, std::string("#") + sb + "," + st); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), rel}); break;
    case Mode::Ix1pRel: ops(B + ",x+," + T, std::string(sb) + ",x+," + st); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), rel}); break;
    case Mode::IxpRel: ops(",x+," + T, std::string(",x+,") + st); l.bytes.push_back(rel); break;
    case Mode::Ix1Rel: ops(B + ",x," + T, std::string(sb) + ",x," + st); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), rel}); break;
    case Mode::IxRel: ops(",x," + T, std::string(",x,") + st); l.bytes.push_back(rel); break;
    case Mode::Sp1Rel: ops(B + ",sp," + T, std::string(sb) + ",s," + st); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), rel}); break;
    // One value serves as source and destination, so this line does not tell their order; the row
    // mov 12h,34h in EdgeCases does.
    case Mode::MovDD: ops(B + "," + B, std::string("*") + sb + ",*" + sb); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), std::uint8_t(b)}); break;
    case Mode::MovDIxp: ops(B + ",x+", std::string("*") + sb + ",x+"); l.bytes.push_back(std::uint8_t(b)); break;
    case Mode::MovImD: ops("#" + B + "," + B, std::string("#") + sb + ",*" + sb); l.bytes.insert(l.bytes.end(), {std::uint8_t(b), std::uint8_t(b)}); break;
    case Mode::MovIxpD: ops("x+," + B, std::string(",x+,*") + sb); l.bytes.push_back(std::uint8_t(b)); break;
      // clang-format on
  }
  return l;
}

TEST_F(Cpu68HC08Asm, EveryFormAgainstSdas6808) {
  if (!HaveTool("sdas6808") || !HaveTool("sdld6808")) GTEST_SKIP() << "sdas6808/sdld6808 (Debian sdcc) not installed";
  // Both ends of each operand: bytes 00 and FF, words 0100 and FFFF (below 100h a width
  // choice takes the short form), displacements -128 and +127.
  struct Ends {
    unsigned b, w;
    int d;
  };
  // The third row adds the values with only the sign bit set, and a zero displacement, whose
  // target is the next instruction.
  const Ends ends[] = {{0x00, 0x0100, -128}, {0xFF, 0xFFFF, 127}, {0x80, 0x8000, 0}};
  std::string ours = " org 100h\n", theirs = " .area CODE (ABS)\n .org 0x100\n";
  Image expected;
  unsigned address = 0x100;
  int forms = 0;
  for (const Form& f : hc08::kForms) {
    if (f.op == hc08::Op::Undefined) continue;
    ++forms;
    for (const Ends& e : ends) {
      // Render needs the address of this line's first byte to compute branch targets. The loop
      // below moves address on by the bytes of each line, so the lines must be rendered in the
      // order they are written.
      const Line l = Render(f, e.b, e.w, e.d, address);
      ours += " " + l.ours + "\n";
      theirs += " " + l.theirs + "\n";
      for (std::uint8_t byte : l.bytes) expected[address++] = byte;
    }
  }
  // Pins the size of the table, so that a form lost or added is noticed even when all the
  // remaining bytes agree.
  EXPECT_EQ(forms, 290);
  ASSERT_EQ(AsmText(ours), "") << ours;
  WriteFile(dir_ / "ref.asm", theirs);
  const RunResult a =
      RunProgram({"/bin/sh", "-c", "sdas6808 -plosgff ref.rel ref.asm && sdld6808 -i ref.ihx ref.rel"}, dir_);
  ASSERT_EQ(a.status, 0) << a.out << ReadFile(dir_ / "ref.lst");
  const Image reference = HexImage(ReadFile(dir_ / "ref.ihx"));
  // Two independent references: the other assembler's output and the bytes built from the table of
  // forms. If only the second comparison fails, both assemblers agree and the difference lies in
  // the table or in Render.
  EXPECT_EQ(FirstDifference(image_, reference), "");
  EXPECT_EQ(FirstDifference(image_, expected), "");
}

// ---------------------------------------------------------------- disassembled lines

// A disassembled line in this assembler's syntax, by fixed rules only: bare hexadecimal
// gets its suffix, a displacement d becomes the target $+length+d, a bit number loses its
// leading zero, and a four-digit address names a symbol defined at the end of the source
// (an address not known yet keeps the long form the line shows).
std::string ToSource(const std::string& line, const Form* f, unsigned length, std::set<std::string>& symbols) {
  const std::size_t blank = line.find(' ');
  std::string m = line.substr(0, blank);
  std::string ops = blank == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', blank));
  // A DB line carries a data byte, not operands, so it returns before the mode of the form is
  // consulted.
  if (m == "DB") return "db " + H(unsigned(std::stoul(ops, nullptr, 16)), 2);
  const bool relative = f->mode == Mode::Rel || f->mode == Mode::BitDirRel || f->mode == Mode::DirRel ||
                        f->mode == Mode::ImmRel || f->mode == Mode::Ix1pRel || f->mode == Mode::IxpRel ||
                        f->mode == Mode::Sp1Rel;
  const bool chosen = f->mode == Mode::Ext || f->mode == Mode::Ix2 || f->mode == Mode::Sp2;
  // Numbers are runs of hexadecimal digits that do not follow a letter (X, SP).
  std::string out;
  std::vector<std::pair<std::size_t, std::size_t>> numbers;
  for (std::size_t i = 0; i < ops.size();) {
    // For an operand text such as 12,X+,FE this records the runs at positions 0 and 6, each two
    // long. X is no hexadecimal digit and is stepped over; text outside the runs is copied
    // unchanged later.
    if (std::isxdigit(static_cast<unsigned char>(ops[i])) &&
        (i == 0 || !std::isalpha(static_cast<unsigned char>(ops[i - 1])))) {
      std::size_t j = i;
      while (j < ops.size() && std::isxdigit(static_cast<unsigned char>(ops[j]))) ++j;
      numbers.push_back({i, j - i});
      i = j;
    } else {
      ++i;
    }
  }
  std::size_t last = 0;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const auto [at, n] = numbers[k];
    out += ops.substr(last, at - last);
    const std::string digits = ops.substr(at, n);
    const unsigned v = unsigned(std::stoul(digits, nullptr, 16));
    if (k == 0 && (f->mode == Mode::BitDir || f->mode == Mode::BitDirRel)) {
      out += std::to_string(v);
    } else if (relative && k + 1 == numbers.size()) {
      // The shown byte is read as signed: FF in a two-byte instruction becomes $+2+(-1).
      out += "$+" + std::to_string(length) + "+(" + std::to_string(int(std::int8_t(v))) + ")";
    } else if (chosen && n == 4) {
      // With a plain literal, a value below 100h would select the short form and change the bytes.
      // Through the symbol, 0012 becomes w0012, still unknown when the line is read. The set keeps
      // one definition per value, however many lines use it.
      out += "w" + digits;
      symbols.insert("w" + digits + " = " + H(v, 4) + "\n");
    } else {
      out += H(v, int(n));
    }
    last = at + n;
  }
  out += ops.substr(last);
  return m + (out.empty() ? "" : " " + out);
}

TEST_F(Cpu68HC08Asm, EveryDisassembledLineAssemblesToItsBytes) {
  disasm::test::Disassembler d("Cpu68HC08(da).so", "Cpu68HC08");
  ASSERT_TRUE(d.Ok());
  const std::uint8_t values[][3] = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x7F, 0x80, 0x01}, {0x00, 0x12, 0x80}};
  std::string source;
  std::set<std::string> symbols;
  Image expected;
  unsigned address = 0x1000;
  // The index runs over the table of forms: 0 to 255 are plain opcodes, 256 to 511 those after the
  // prefix 9Eh, whose low eight bits are the second byte. The prefix alone is no instruction and
  // is skipped.
  for (unsigned i = 0; i < 512; ++i) {
    if (i == hc08::kPrefix) continue;
    for (const auto& v : values) {
      const std::vector<std::uint8_t> code = i < 256 ? std::vector<std::uint8_t>{std::uint8_t(i), v[0], v[1], v[2]}
                                                     : std::vector<std::uint8_t>{0x9E, std::uint8_t(i), v[1], v[2]};
      unsigned next = 0;
      const std::string line = d.Line(code, address, &next);
      const unsigned length = next - address;
      source += " org " + H(address, 4) + "\n " + ToSource(line, &hc08::kForms[i], length, symbols) + "\n";
      // Only the bytes the disassembler consumed are expected; the rest of the four-byte pattern
      // is padding for longer forms.
      for (unsigned k = 0; k < length; ++k) expected[address + k] = code[k];
      address = next + 8;  // room so that no two lines share bytes
    }
  }
  // The definitions must follow all the lines that use them, or the long forms would shrink.
  for (const std::string& s : symbols) source += s;
  ASSERT_EQ(AsmText(source), "") << source;
  EXPECT_EQ(FirstDifference(image_, expected), "");
}

}  // namespace
