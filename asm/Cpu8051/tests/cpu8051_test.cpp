// AsmCpu8051 through asmcmd: the layouts and operand checks, the operators, the directives,
// the errors with their positions, and every opcode of the processor's table of forms
// assembled by us and by sdas8051/sdld with boundary operands.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "asm/tests/backend_test.h"
#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/names8051.h"

using namespace asmtest;

namespace {

class Asm8051 : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpu8051.so"; }
};

using Case = AsmCase;

}  // namespace

TEST_F(Asm8051, LayoutsAndOperandChecks) {
  const Case cases[] = {
      {"no operand", " nop\n ret\n reti\n rr a\n inc dptr\n mul ab\n movx a,@dptr\n jmp @a+dptr\n",
       "00 22 32 03 A3 A4 E0 73", ""},
      {"register in the opcode", " inc r0\n inc r7\n mov a,@r1\n xch a,r5\n movx @r0,a\n", "08 0F E7 CD F2", ""},
      {"one operand byte", " mov a,#12h\n push 0E0h\n setb 0D7h\n mov c,20h\n", "74 12 C0 E0 D2 D7 A2 20", ""},
      {"register and operand byte", " mov r3,#12h\n mov 30h,r2\n mov @r1,30h\n", "7B 12 8A 30 A7 30", ""},
      {"16-bit operands high byte first", " ljmp 1234h\n lcall 0FFFFh\n mov dptr,#1234h\n",
       "02 12 34 12 FF FF 90 12 34", ""},
      {"two operand bytes in source order", " mov 30h,#55h\n orl 31h,#0Fh\n", "75 30 55 43 31 0F", ""},
      {"mov direct,direct encodes the source first", " mov 30h,40h\n", "85 40 30", ""},
      {"ajmp in the first page", " ajmp 0234h\n acall 07FFh\n", "41 34 F1 FF", ""},
      {"sjmp to itself", "L: sjmp L\n", "80 FE", ""},
      {"conditional jumps", " org 10h\nL: jz L\n jnc $+2\n djnz r7,L\n", "60 FE 50 00 DF FA", ""},
      {"bit jump and compare", " org 100h\nL: jb 20h.0,L\n cjne a,#3,L\n cjne @r1,#0FFh,L\n djnz 30h,L\n",
       "20 00 FD B4 03 FA B7 FF F7 D5 30 F4", ""},
      {"displacement 128 back is the lower end", " org 200h\n sjmp 200h+2-128\n", "80 80", ""},
      {"immediate -1 without a warning", " mov a,#-1\n", "74 FF", ""},
      {"immediate 256 keeps the masked byte", " mov a,#256\n", "74 00", "2 1:9 Operand 256 not in range [-128..255]\n"},
      {"forward reference placed when the label comes", " sjmp L\n nop\nL: ljmp L\n", "80 01 00 02 00 03", ""},
      {"special function registers and bits by name", " mov a,acc\n setb tr0\n clr ti\n mov p1,#0\n",
       "E5 E0 D2 8C C2 99 75 90 00", ""},
      {"bit address operator", " setb 20h.3\n setb 90h.7\n clr p1.0\n", "D2 03 D2 97 C2 90", ""},
      {"low and high", " mov a,#low(1234h)\n mov b,#high 1234h\n", "74 34 75 F0 12", ""},
      {"byte, word and 32-bit data", " db 1,'A',\"bc\",2 dup (7)\n dw 1234h\n dd 12345678h\n",
       "01 41 62 63 07 07 12 34 78 56 34 12", ""},
      {"float data", " df 1.5\n", "00 00 C0 3F", ""},
      {"numbers with suffixes", " mov a,#101b\n mov a,#17q\n mov a,#0Ah\n mov a,#9d\n", "74 05 74 0F 74 0A 74 09", ""},
      {"upper-case mnemonics and registers", " MOV A,#12H\n SETB P1.0\n ACALL 10H\n MOV @R0,A\n",
       "74 12 D2 90 11 10 F6", ""},
  };
  ExpectCases(cases);
}

// The grammar's SFR names and the table of names the simulator and the back end share agree:
// each byte register of the table reads as its direct address, each named bit of a
// bit-addressable register that the grammar knows as its bit address.
TEST_F(Asm8051, EveryNameOfTheTableIsItsAddress) {
  std::string source, expected;
  char hex[16];
  for (const cpu8051::SfrName& r : cpu8051::kSfrNames) {
    source += std::string(" mov a, ") + r.Name + "\n";
    std::snprintf(hex, sizeof hex, "%sE5 %02X", expected.empty() ? "" : " ", r.Address);
    expected += hex;
  }
  for (const cpu8051::BitName& b : cpu8051::kBitNames) {
    // TMOD and PCON are not bit-addressable; the grammar has no names for P3's upper pins.
    if (b.Sfr % 8 != 0 || (b.Sfr == cpu8051::P3 && b.Bit >= 4)) continue;
    source += std::string(" setb ") + b.Name + "\n";
    std::snprintf(hex, sizeof hex, " D2 %02X", b.Sfr + b.Bit);
    expected += hex;
  }
  EXPECT_EQ(AsmText(source), "");
  EXPECT_EQ(Hex(image_), expected);
}

TEST_F(Asm8051, ErrorsEndTheSourceAtTheirPosition) {
  const Case cases[] = {
      {"instruction in a data segment", " dseg at 30h\n nop\n", "", "1 2:2 CODE segment expected\n"},
      {"byte data in the bit segment", " bseg\n db 1\n", "", "1 2:5 CODE segment expected\n"},
      {"storage in the code segment", " ds 4\n", "", "1 1:5 Variable declaration in a CODE\n"},
      {"bit storage outside the bit segment", " dseg\n dbit 1\n", "", "1 2:7 Variable declaration in a DATA\n"},
      {"storage count not constant", " dseg\n ds N\nN = 3\n", "", "1 2:5 Undefined argument of 'ds'\n"},
      {"bit address of a byte that has no bits", " setb 91h.0\n", "", "1 1:11 Invalid bit address 91h.0\n"},
      {"bit number 8", " setb 20h.8\n", "", "1 1:11 Invalid bit address 20h.8\n"},
      // An unknown word at the start of a line is named, not taken for a bad label.
      {"unknown mnemonic", " mov a,#1\n jump 3\n nop\n", "74 01", "1 2:2 Unknown instruction or directive 'jump'\n"},
      {"misspelt mnemonic", " movv a,#1\n", "", "1 1:2 Unknown instruction or directive 'movv'\n"},
      {"label without its memory", "L1 segment\n", "", "1 1:11 Label declaration error\n"},
      {"register forms the processor lacks", " mov r1,r2\n", "", "1 1:9 Invalid instruction\n"},
      // byte.bit is a bit address: where a direct byte is read or written it would name
      // another byte (acc.7 is E7h) or the whole port.
      {"bit of acc where a byte is read", " mov a, acc.7\n", "", "1 1:13 Invalid instruction\n"},
      {"bit of a port where a byte is read", " mov a,p1.0\n", "", "1 1:11 Invalid instruction\n"},
      {"bit as the destination byte", " mov 20h.1,#1\n", "", "1 1:10 Invalid instruction\n"},
      {"bit as the source of mov direct,direct", " mov 30h,20h.1\n", "", "1 1:14 Invalid instruction\n"},
      {"bit as the counter of djnz", "L: djnz 20h.1,L\n", "", "1 1:13 Invalid instruction\n"},
      {"first error ends the source", " mov a,#1\n setb 21h.9\n nop\n", "74 01", "1 2:11 Invalid bit address 21h.9\n"},
  };
  ExpectRefused(cases);
}

// A relative jump whose target is out of reach would branch elsewhere: an error, whether the
// target is known at once or defined later. Data keep the warning (both readings are meant).
TEST_F(Asm8051, RelativeTargetOutOfReachIsAnError) {
  const Case cases[] = {
      {"constant target 128 forward", " sjmp 130\n", "", "1 1:7 Operand 128 not in range [-128..127]\n"},
      {"label defined later", " sjmp L\n db 200 dup (0)\nL: nop\n", "", "1 1:7 Operand 200 not in range [-128..127]\n"},
      {"bit jump backward", "L: db 200 dup (0)\n jnb 20h.1,L\n", "", "1 2:12 Operand -203 not in range [-128..127]\n"},
      {"counting loop", "L: db 130 dup (0)\n djnz r2,L\n", "", "1 2:10 Operand -132 not in range [-128..127]\n"},
  };
  ExpectRefused(cases);
  EXPECT_EQ(AsmText(" db 200, 300\n"), "2 1:10 Operand 300 not in range [-128..255]\n");
  EXPECT_TRUE(ObjectWritten());
  // A jump in an included file whose target comes later in the source: the message names
  // the included file, where its line and column are.
  WriteFile(dir_ / "jump.inc", " nop\n sjmp far\n");
  EXPECT_EQ(AsmText("$include \"jump.inc\"\n db 200 dup (0)\nfar: nop\n"),
            "1 2:7 jump.inc : Operand 200 not in range [-128..127]\n");
}

// A message about an included file names it as the include line wrote it, wherever the
// file lies; a file that an included file includes, from the source's folder.
TEST_F(Asm8051, MessagesNameIncludedFilesAsWritten) {
  fs::create_directories(dir_ / "src");
  fs::create_directories(dir_ / "inc");
  fs::create_directories(dir_ / "src/sub");
  WriteFile(dir_ / "inc/up.inc", " nop\n setb 20h.9\n");
  WriteFile(dir_ / "inc/outer.inc", " nop\n$include \"up.inc\"\n");
  WriteFile(dir_ / "src/here.inc", " setb 20h.9\n");
  WriteFile(dir_ / "src/sub/down.inc", " nop\n nop\n setb 20h.9\n");
  const Case cases[] = {
      {"a folder above", "$include \"../inc/up.inc\"\n", "", "1 2:11 ../inc/up.inc : Invalid bit address 20h.9\n"},
      {"the same folder", "$include \"here.inc\"\n", "", "1 1:11 here.inc : Invalid bit address 20h.9\n"},
      {"a folder below", "$include \"sub/down.inc\"\n", "", "1 3:11 sub/down.inc : Invalid bit address 20h.9\n"},
      {"included by an included file", "$include \"../inc/outer.inc\"\n", "",
       "1 2:11 ../inc/up.inc : Invalid bit address 20h.9\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(AsmText(c.source, "src/s.asm"), c.messages) << c.name;
}

// Every register, flag, bit and pin name can be bound in a debug declaration, also those that
// are reserved words of the instructions, alone and in the groups.
TEST_F(Asm8051, DebugDeclarationsTakeEveryPredefinedName) {
  const struct {
    const char* directive;
    const char* names;
  } kKinds[] = {
      {"$reg",
       "pc a r0 r1 r2 r3 r4 r5 r6 r7 acc b psw tcon scon ip ie p0 p1 p2 p3 sp dph dpl th0 tl0 th1 "
       "tl1 th2 tl2 tmod pcon sbuf rcap2h rcap2l dptr"},
      {"$flag", "p ov rs0 rs1 f0 ac cy"},
      {"$bit",
       "ex0 ex1 et0 et1 et2 EA es pt0 pt1 pt2 px0 px1 ps it0 it1 ie0 ie1 tr0 tr1 tf0 tf1 sm0 sm1 "
       "sm2 rb8 tb8 ri ti ren idl pd gf0 gf1 smod M00 M01 CT0 GATE0 M10 M11 CT1 GATE1 RXD TXD INT0 "
       "INT1 T0 T1 WR RD"},
      {"$pin", "ALE PME EA XTAL1 XTAL2 RST P0 P1 P2 P3 RXD TXD INT0 INT1 T0 T1 WR RD"},
  };
  std::string source;
  for (const auto& k : kKinds) {
    std::istringstream names(k.names);
    std::string name;
    while (names >> name) source += std::string(" ") + k.directive + " " + name + "\n";
  }
  source += " $watch $reg a, $flag ov\n $break $reg psw\n $trace $bit EA\n nop\n";
  EXPECT_EQ(AsmText(source), "");
  EXPECT_TRUE(ObjectWritten());
  // The bound names are written as used.
  EXPECT_EQ(AsmText(" $reg dptr\n $flag ov\n $bit EA\n nop\n"), "");
  EXPECT_EQ(ValueNames(dir_ / "s.obj"), (std::vector<std::string>{"dptr:3", "ea:4", "ov:4"}));
}

// Predefined names reach the object file only when the source uses them: the register
// operands mark theirs, the debug declaration tied to the program counter marks "pc".
TEST_F(Asm8051, OnlyUsedPredefinedNamesAreWritten) {
  EXPECT_EQ(AsmText(" nop\n mov 30h,#1\n setb 20h.1\n"), "");
  EXPECT_EQ(ValueNames(dir_ / "s.obj"), std::vector<std::string>{});
  EXPECT_EQ(AsmText(" mov a,r7\n mov dptr,#0\n mov p1,a\n $pc\n"), "");
  EXPECT_EQ(ValueNames(dir_ / "s.obj"), (std::vector<std::string>{"a:3", "dptr:3", "p1:3", "pc:3", "r7:3"}));
}

// A jump of AJMP or ACALL cannot leave the 2 KB page of the next instruction: an error,
// never a jump to the same offset in the wrong page.
TEST_F(Asm8051, AbsoluteJumpOutsideItsPageIsAnError) {
  const Case cases[] = {
      {"backward target in the page before", " org 800h\nL: nop\n org 1000h\n ajmp L\n", "",
       "1 4:7 Invalid range 0800h: not in the 2 KB page 1000h..17FFh\n"},
      {"forward target in the next page", " org 7F0h\n acall L\n org 800h\nL: nop\n", "",
       "1 2:8 Invalid range 0800h: not in the 2 KB page 0000h..07FFh\n"},
      {"constant target", " ajmp 1000h\n", "", "1 1:7 Invalid range 1000h: not in the 2 KB page 0000h..07FFh\n"},
  };
  ExpectRefused(cases);
  // The page is that of the next instruction: AJMP in the last two bytes of a page reaches
  // the following page only.
  EXPECT_EQ(AsmText(" org 7FEh\n ajmp 800h\n"), "");
  EXPECT_EQ(Hex(image_), "01 00");
  EXPECT_TRUE(ObjectWritten());
}

// Every opcode of the processor's table of forms, with operands at their limits, assembled
// by us and by sdas8051 + sdld; the code images must be equal.
TEST_F(Asm8051, EveryOpcodeMatchesTheOutsideAssembler) {
  if (!HaveTool("sdas8051") || !HaveTool("sdld")) GTEST_SKIP() << "sdas8051/sdld (Debian sdcc) not installed";
  using cpu8051::Opd;
  std::string ours = " cseg at 1000h\n", theirs = "\t.area CODE (ABS)\n\t.org 0x1000\n";
  std::uint32_t pc = 0x1000;
  auto hexOurs = [](unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0%Xh", v);
    return std::string(b);
  };
  auto hexTheirs = [](unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return std::string(b);
  };
  int lines = 0;
  for (int op = 0; op < 256; ++op) {
    const cpu8051::Form& f = cpu8051::kForms[op];
    if (f.op == cpu8051::Op::Undefined) continue;
    const Opd ops[3] = {f.o1, f.o2, f.o3};
    // Two variants: every numeric operand at its low end, then at its high end.
    for (int hi = 0; hi < 2; ++hi) {
      const std::uint32_t next = pc + f.len;
      std::string o, t;
      for (Opd x : ops) {
        if (x == Opd::None) break;
        if (!o.empty()) {
          o += ",";
          t += ",";
        }
        const unsigned reg = (x == Opd::R) ? (op & 7) : (op & 1);
        switch (x) {
          // clang-format off
          case Opd::A: o += "a"; t += "a"; break;
          case Opd::AB: o += "ab"; t += "ab"; break;
          case Opd::C: o += "c"; t += "c"; break;
          case Opd::DPTR: o += "dptr"; t += "dptr"; break;
          case Opd::R: o += "r" + std::to_string(reg); t += "r" + std::to_string(reg); break;
          case Opd::IR:
          case Opd::XIR: o += "@r" + std::to_string(reg); t += "@r" + std::to_string(reg); break;
          case Opd::AtADptr: o += "@a+dptr"; t += "@a+dptr"; break;
          case Opd::AtAPc: o += "@a+pc"; t += "@a+pc"; break;
          case Opd::AtDptr: o += "@dptr"; t += "@dptr"; break;
          case Opd::Dir: case Opd::Bit: {
            // clang-format on
            const unsigned v = hi ? 0xFF : 0x00;
            o += hexOurs(v);
            t += hexTheirs(v);
            break;
          }
          // clang-format off
          case Opd::NBit: o += "/" + hexOurs(hi ? 0xFF : 0); t += "/" + hexTheirs(hi ? 0xFF : 0); break;
          case Opd::Imm: o += "#" + hexOurs(hi ? 0xFF : 0); t += "#" + hexTheirs(hi ? 0xFF : 0); break;
          case Opd::Imm16: o += "#" + hexOurs(hi ? 0xFFFF : 0); t += "#" + hexTheirs(hi ? 0xFFFF : 0); break;
          case Opd::Addr16: o += hexOurs(hi ? 0xFFFF : 0); t += hexTheirs(hi ? 0xFFFF : 0); break;
          // clang-format on
          case Opd::Rel:
          case Opd::Addr11: {
            // Relative: both ends of the displacement. AJMP/ACALL: the page of the next
            // instruction and the 256-byte block that this opcode names. Written from the
            // instruction's own address, as the outside tool takes no absolute jump target.
            const unsigned target = x == Opd::Rel ? (hi ? next + 127 : next - 128)
                                                  : (next & 0xF800) | ((op >> 5) << 8) | (hi ? 0xFF : 0x00);
            const int d = static_cast<int>(target) - static_cast<int>(pc);
            const std::string off = (d < 0 ? "-" : "+") + std::to_string(d < 0 ? -d : d);
            o += "$" + off;
            t += "." + off;
            break;
          }
          default: break;
        }
      }
      std::string m = f.name;
      for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ours += " " + m + " " + o + "\n";
      theirs += "\t" + m + " " + t + "\n";
      pc = next;
      ++lines;
    }
  }
  ASSERT_GT(lines, 500);
  EXPECT_EQ(AsmText(ours, "all.asm"), "");
  const Image mine = image_;
  WriteFile(dir_ / "ref.asm", theirs);
  const RunResult a =
      RunProgram({"/bin/sh", "-c", "sdas8051 -plosgff ref.rel ref.asm && sdld -i ref.ihx ref.rel"}, dir_);
  ASSERT_EQ(a.status, 0) << a.out << ReadFile(dir_ / "stderr.txt");
  const Image ref = HexImage(ReadFile(dir_ / "ref.ihx"));
  ASSERT_EQ(ref.size(), pc - 0x1000);
  EXPECT_EQ(FirstDifference(mine, ref), "");
}
