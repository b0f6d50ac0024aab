// AsmCpu2313 and AsmCpuDazaze through asmcmd: the instruction layouts and operand checks,
// the data directives in code words, the number forms and preprocessing of each plug-in,
// the errors with their positions, and every instruction form with boundary operands
// against avra and avr-as.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "asm/tests/backend_test.h"
#include "simulators/avr/forms.h"
#include "simulators/avr/names.h"

using namespace asmtest;

namespace {

class AvrTest : public BackEndTest {
 protected:
  unsigned CodeUnitBytes() const override { return 2; }

  // The grammar's I/O names and the table of names the simulator and the back end share agree:
  // each name, in the table's spelling, is the I/O address the table gives it.
  void ExpectEveryIoNameAtItsAddress() {
    std::string source, expected;
    for (const avr::IoName& n : avr::AssemblerIoNames) {
      source += std::string(" in r1, ") + n.Name + "\n";
      const std::uint32_t word = 0xB000u | avr::Put(avr::Field::Rd, 1) | avr::Put(avr::Field::Io6, n.Address);
      char hex[16];
      std::snprintf(hex, sizeof hex, "%s%02X %02X", expected.empty() ? "" : " ", word & 0xFF, word >> 8);
      expected += hex;
    }
    EXPECT_EQ(AsmText(source.c_str()), "");
    EXPECT_EQ(Hex(image_), expected);
  }

  // -D names reach the conditionals and expressions: speed defines SPEED as 20h in the
  // plug-in's spelling of numbers.
  void ExpectCommandLineDefines(const std::string& speed) {
    WriteFile(dir_ / "d.asm", ".ifdef FAST\n ldi r16, SPEED\n.else\n ldi r16, 1\n.endif\n");
    ASSERT_EQ(Asm({"-DFAST", speed, "d.asm"}).status, 0);
    EXPECT_EQ(Hex(ObjectImage(dir_ / "d.obj", "CODE", 2)), "00 E2");
    ASSERT_EQ(Asm({"d.asm"}).status, 0);
    EXPECT_EQ(Hex(ObjectImage(dir_ / "d.obj", "CODE", 2)), "01 E0");
  }
};

class Asm2313 : public AvrTest {
 protected:
  const char* Plugin() const override { return "AsmCpu2313.so"; }
};

class AsmDazaze : public AvrTest {
 protected:
  const char* Plugin() const override { return "AsmCpuDazaze.so"; }
};

using Case = AsmCase;

// Relative branches out of their signed reach would branch elsewhere: errors of the statement.
const Case kBranchOutOfReach[] = {
    {"breq 100 words forward", " breq L\n .org 101\nL: nop\n", "", "1 1:7 Operand 100 not in range [-64..63]\n"},
    {"brne 65 words back", "L: nop\n .org 65\n brne L\n", "", "1 3:7 Operand -66 not in range [-64..63]\n"},
    {"rjmp 2048 words forward", " rjmp 2049\n", "", "1 1:7 Operand 2048 not in range [-2048..2047]\n"},
    {"constant target", " rcall 3000\n", "", "1 1:8 Operand 2999 not in range [-2048..2047]\n"},
};

// Forms written the same way for both plug-ins (decimal numbers, Atmel spelling).
const Case kCommonCases[] = {
    {"clr is eor of the register with itself", " clr r17\n", "11 27", ""},
    {"one register", " com r17\n push r0\n pop r31\n", "10 95 0F 92 FF 91", ""},
    {"lsl, rol and tst repeat the register", " lsl r31\n rol r0\n tst r16\n", "FF 0F 00 1C 00 23", ""},
    {"branch to itself and to the next word", "L: breq L\n rjmp N\nN: rcall N\n", "F9 F3 00 C0 FF DF", ""},
    {"branches at the ends of their reach", " breq L\n .org 64\nL: nop\n brne L\n .org 127\n brne L\n",
     "F9 F1 00 00 F1 F7 01 F6", ""},
    {"immediate forms", " ldi r16, 255\n cpi r31, 0\n ori r20, 15\n cbr r16, 1\n", "0F EF F0 30 4F 60 0E 7F", ""},
    {"immediate out of range keeps the masked bits", " ldi r16, 256\n", "00 E0",
     "2 1:11 Operand 256 not in range [-128..255]\n"},
    {"word registers", " adiw r24, 63\n sbiw r30, 1\n", "CF 96 31 97", ""},
    {"register and bit", " bld r0, 7\n sbrs r31, 0\n", "07 F8 F0 FF", ""},
    {"in and out", " in r0, 63\n out 0, r31\n", "0F B6 F0 B9", ""},
    {"I/O bit", " sbi 31, 7\n cbi 0, 0\n", "FF 9A 00 98", ""},
    {"status bits", " bset 7\n bclr 0\n sei\n set\n", "78 94 88 94 78 94 68 94", ""},
    {"two-word forms", " lds r2, 65535\n sts 96, r31\n", "20 90 FF FF F0 93 60 00", ""},
    {"pointer forms", " ld r1, X+\n ld r2, -Y\n ld r3, Z\n st -X, r4\n st Y+, r5\n", "1D 90 2A 90 30 80 4E 92 59 92",
     ""},
    {"displacements", " ldd r5, Z+63\n std Y+1, r31\n", "57 AC F9 83", ""},
    {"I/O names", " out PORTB, r16\n in r1, PINB\n sbi DDRB, 3\n", "08 BB 16 B2 BB 9A", ""},
    {"low and high", " ldi r16, low(4660)\n ldi r17, high 4660\n", "04 E3 12 E1", ""},
    {"bytes pack into code words", "L: .db 1, 2, 3\n", "01 02 03 00", ""},
    {"a repeated byte fills whole words", " .db 3 dup (65)\n", "41 41 41 41", ""},
    {"string bytes", " .db \"abc\", 0\n", "61 62 63 00", ""},
    {"words in code", " .dw 4660, -1\n", "34 12 FF FF", ""},
};

}  // namespace

TEST_F(Asm2313, LayoutsAndDirectives) { ExpectCases(kCommonCases); }

TEST_F(AsmDazaze, LayoutsAndDirectives) { ExpectCases(kCommonCases); }

// Every register, flag and pin name can be bound in a debug declaration, also the register,
// pointer and I/O names that are reserved words of the instructions.
std::string EveryDebugName() {
  std::string source;
  for (int i = 0; i < 32; ++i) source += " $reg r" + std::to_string(i) + "\n";
  for (const char* r : {"pc",    "X",      "Y",      "Z",      "ACSR",   "UBRR",   "UCR",    "USR",   "UDR",   "PIND",
                        "DDRD",  "PORTD",  "PINB",   "DDRB",   "PORTB",  "EECR",   "EEDR",   "EEAR",  "WDTCR", "ICR1L",
                        "ICR1H", "OCR1AL", "OCR1AH", "TCNT1L", "TCNT1H", "TCCR1B", "TCCR1A", "TCNT0", "TCCR0", "MCUSR",
                        "MCUCR", "TIFR",   "TIMSK",  "GIFR",   "GIMSK",  "SPL",    "SREG"})
    source += std::string(" $reg ") + r + "\n";
  for (const char* f : {"i", "t", "h", "s", "v", "n", "z", "c"}) source += std::string(" $flag ") + f + "\n";
  for (const char* p : {"RST", "XTAL1", "XTAL2", "PB", "INT0", "T0"}) source += std::string(" $pin ") + p + "\n";
  return source + " $watch $reg r16, $flag z\n $break $reg SREG\n $trace $reg X\n nop\n";
}

TEST_F(Asm2313, DebugDeclarationsTakeEveryPredefinedName) {
  EXPECT_EQ(AsmText(EveryDebugName()), "");
  EXPECT_TRUE(ObjectWritten());
}

TEST_F(AsmDazaze, DebugDeclarationsTakeEveryPredefinedName) {
  EXPECT_EQ(AsmText(EveryDebugName()), "");
  EXPECT_TRUE(ObjectWritten());
}

TEST_F(Asm2313, EveryIoNameOfTheTableIsItsAddress) { ExpectEveryIoNameAtItsAddress(); }
TEST_F(AsmDazaze, EveryIoNameOfTheTableIsItsAddress) { ExpectEveryIoNameAtItsAddress(); }

TEST_F(Asm2313, CommandLineDefines) { ExpectCommandLineDefines("-DSPEED=20h"); }
TEST_F(AsmDazaze, CommandLineDefines) { ExpectCommandLineDefines("-DSPEED=0x20"); }

TEST_F(Asm2313, RelativeBranchOutOfReachIsAnError) { ExpectRefused(kBranchOutOfReach); }

TEST_F(AsmDazaze, RelativeBranchOutOfReachIsAnError) { ExpectRefused(kBranchOutOfReach); }

// The register, pointer and I/O names an instruction uses reach the object file; the
// two grammars number these reference actions differently.
TEST_F(Asm2313, UsedNamesAreWritten) {
  EXPECT_EQ(AsmText(" ldi r16, 1\n out PORTB, r16\n ld r0, X+\n std Z+1, r31\n nop\n"), "");
  EXPECT_EQ(ValueNames(dir_ / "s.obj"), (std::vector<std::string>{"PORTB:3", "r0:3", "r16:3", "r31:3", "X:3", "Z:3"}));
}

TEST_F(AsmDazaze, UsedNamesAreWritten) {
  EXPECT_EQ(AsmText(" ldi r16, 1\n out PORTB, r16\n ld r0, X+\n std Z+1, r31\n nop\n"), "");
  EXPECT_EQ(ValueNames(dir_ / "s.obj"), (std::vector<std::string>{"PORTB:3", "r0:3", "r16:3", "r31:3", "X:3", "Z:3"}));
}

TEST_F(Asm2313, NumbersAndDefinesOfTheSharedPreprocessing) {
  const Case cases[] = {
      {"suffix numbers", " ldi r16, 1Fh\n ldi r17, 101b\n ldi r18, 17q\n", "0F E1 15 E0 2F E0", ""},
      {"a define of one number is also a symbol", "N equ 10\n ldi r16, N\nM = N + 1\n ldi r17, M\n", "0A E0 1B E0", ""},
      {"conditionals", "FOO equ 1\n$IFDEF FOO\n nop\n$ELSE\n sleep\n$ENDIF\n", "00 00", ""},
      {"a dollar number is not a number here", " ldi r16, $1F\n", "", "1 1:12 Syntax error\n"},
  };
  ExpectCases(cases);
}

TEST_F(AsmDazaze, NumbersAndKeywordFirstDefines) {
  const Case cases[] = {
      {"three spellings of one number", " ldi r16, $1F\n ldi r17, 0x1F\n ldi r18, 31\n", "0F E1 1F E1 2F E1", ""},
      {".def names a register", ".def temp = r16\n ldi temp, 5\n", "05 E0", ""},
      {".def twice keeps the second", ".def t = r16\n.def t = r17\n inc t\n", "13 95", ""},
      {".equ twice keeps the first and is an error", ".equ N = 1\n.equ N = 2\n ldi r16, N\n", "",
       "1 2:6 N has already defined\n"},
      {".set replaces", ".set N = 1\n.set N = 2\n ldi r16, N\n", "02 E0", ""},
      {".def without =", ".def temp r16\n", "", "1 1:11 DEF : invalid parameter\n"},
      {".ifdef of a define", ".equ FOO = 1\n.ifdef FOO\n nop\n.else\n sleep\n.endif\n", "00 00", ""},
      {".ifndef", ".ifndef FOO\n sleep\n.endif\n", "88 95", ""},
      {".ifdef without a name", ".ifdef 3\n.endif\n", "", "1 1:8 IFDEF invalid parameter\n"},
      {".include without a string", ".include foo\n", "", "1 1:10 INCLUDE : invalid parameter\n"},
      {"macro with parameters", "m .macro a, b\n ldi a, b\n.endm\n m r20, 7\n", "47 E0", ""},
      // One token per argument: a longer one is refused at the call, not inside the body.
      {"last macro argument of two tokens", "m .macro a, b\n nop\n ldi a, b\n nop\n.endm\n nop\n m r16, -1\n", "",
       "1 7:2 m : invalid parameter\n"},
      {"first macro argument of three tokens", "m .macro b, a\n ldi a, b\n.endm\n m low(5), r16\n", "",
       "1 4:2 m : invalid parameter\n"},
      // A reserved word keeps its meaning, so a define of it would never take effect.
      {".equ of an I/O name", ".equ PORTB = 0x05\n out PORTB, r16\n", "", "1 1:6 PORTB has already defined\n"},
      {".set of a register", ".set r16 = 1\n", "", "1 1:6 r16 has already defined\n"},
      {".def of a pointer name", "\n.def X = r26\n", "", "1 2:6 X has already defined\n"},
      {".equ of a mnemonic", ".equ nop = 1\n", "", "1 1:6 nop has already defined\n"},
  };
  ExpectCases(cases);
}

// The byte address of a label for LPM, as the notes on the assemblers write it: a label
// times 2 is refused, the distance from a label at word 0 times 2 is a number.
TEST_F(AsmDazaze, ByteAddressOfALabelForLpm) {
  const char* kHead = " .cseg\n .org 0\nstart: rjmp start\n .org 0x102\n";
  const char* kTail = " ldi r30, low(k)\n ldi r31, high(k)\ntab: .db 1, 2\n";
  // tab is word 104h, byte 208h.
  EXPECT_EQ(AsmText(std::string(kHead) + kTail + "k = (tab-start)*2\n"), "");
  EXPECT_EQ(Hex(image_), "FF CF E8 E0 F2 E0 01 02");
  EXPECT_EQ(AsmText(std::string(kHead) + kTail + "k = tab*2\n"), "1 8:9 Invalid expression\n");
}

TEST_F(Asm2313, ErrorsEndTheSourceAtTheirPosition) {
  const Case cases[] = {
      {"instruction in the data segment", " .dseg\n nop\n", "", "1 2:2 CODE segment expected\n"},
      {"bytes in the data segment", " .dseg\n .db 1\n", "", "1 2:6 CODE, EEPROM segment expected\n"},
      {"reservation in code", " .byte 2\n", "", "1 1:8 Variable declaration in a CODE\n"},
      {"reservation count not constant", " .dseg\n .byte N\nN = 2\n", "", "1 2:8 Undefined argument of 'byte'\n"},
      {"bit number 8", " sbi 24, 8\n", "", "1 1:10 Invalid range\n"},
      {"immediate form with a low register", " ldi r5, 1\n", "", "1 1:6 Invalid instruction\n"},
      {"code beyond word 1023", " .org 1023\n nop\n nop\n", "",
       "1 3:2 CODE : segment bounds violation (overlapping)\n"},
  };
  ExpectRefused(cases);
}

namespace {

// Every instruction form with its operands at both ends, written for us (decimal numbers,
// absolute branch targets in words), for avra (the same) and for avr-as (targets relative
// to the next instruction in bytes).
struct Generated {
  std::string ours, avra, gas;
  std::uint32_t words = 0;
};

Generated GenerateAllForms() {
  struct Form {
    const char* m;
    const char* ops;
  };
  // d r0..r31, h r16..r31, w r24..r30, K 0..255, k 0..63, A 0..63, a 0..31, b 0..7,
  // B branch, J jump, M 0..65535, literal text otherwise.
  static const Form kForms[] = {
      {"nop", ""},    {"sleep", ""},   {"wdr", ""},     {"ret", ""},      {"reti", ""},     {"ijmp", ""},
      {"icall", ""},  {"lpm", ""},     {"sec", ""},     {"clc", ""},      {"sen", ""},      {"cln", ""},
      {"sez", ""},    {"clz", ""},     {"sei", ""},     {"cli", ""},      {"ses", ""},      {"cls", ""},
      {"sev", ""},    {"clv", ""},     {"set", ""},     {"clt", ""},      {"seh", ""},      {"clh", ""},
      {"com", "d"},   {"neg", "d"},    {"swap", "d"},   {"inc", "d"},     {"dec", "d"},     {"asr", "d"},
      {"lsr", "d"},   {"ror", "d"},    {"push", "d"},   {"pop", "d"},     {"lsl", "d"},     {"rol", "d"},
      {"tst", "d"},   {"clr", "d"},    {"ser", "h"},    {"brcs", "B"},    {"brlo", "B"},    {"breq", "B"},
      {"brmi", "B"},  {"brvs", "B"},   {"brlt", "B"},   {"brhs", "B"},    {"brts", "B"},    {"brie", "B"},
      {"brcc", "B"},  {"brsh", "B"},   {"brne", "B"},   {"brpl", "B"},    {"brvc", "B"},    {"brge", "B"},
      {"brhc", "B"},  {"brtc", "B"},   {"brid", "B"},   {"rjmp", "J"},    {"rcall", "J"},   {"bset", "b"},
      {"bclr", "b"},  {"add", "d,d"},  {"adc", "d,d"},  {"sub", "d,d"},   {"sbc", "d,d"},   {"and", "d,d"},
      {"or", "d,d"},  {"eor", "d,d"},  {"cp", "d,d"},   {"cpc", "d,d"},   {"cpse", "d,d"},  {"mov", "d,d"},
      {"mul", "d,d"}, {"ldi", "h,K"},  {"cpi", "h,K"},  {"subi", "h,K"},  {"sbci", "h,K"},  {"ori", "h,K"},
      {"sbr", "h,K"}, {"andi", "h,K"}, {"cbr", "h,K"},  {"adiw", "w,k"},  {"sbiw", "w,k"},  {"bld", "d,b"},
      {"bst", "d,b"}, {"sbrc", "d,b"}, {"sbrs", "d,b"}, {"in", "d,A"},    {"out", "A,d"},   {"sbi", "a,b"},
      {"cbi", "a,b"}, {"sbic", "a,b"}, {"sbis", "a,b"}, {"brbs", "b,B"},  {"brbc", "b,B"},  {"lds", "d,M"},
      {"sts", "M,d"}, {"ld", "d,X"},   {"ld", "d,X+"},  {"ld", "d,-X"},   {"ld", "d,Y"},    {"ld", "d,Y+"},
      {"ld", "d,-Y"}, {"ld", "d,Z"},   {"ld", "d,Z+"},  {"ld", "d,-Z"},   {"ldd", "d,Y+k"}, {"ldd", "d,Z+k"},
      {"st", "X,d"},  {"st", "X+,d"},  {"st", "-X,d"},  {"st", "Y,d"},    {"st", "Y+,d"},   {"st", "-Y,d"},
      {"st", "Z,d"},  {"st", "Z+,d"},  {"st", "-Z,d"},  {"std", "Y+k,d"}, {"std", "Z+k,d"},
  };
  Generated g;
  const std::uint32_t origin = 64;  // room for the backward branches
  g.ours = " .cseg\n .org 64\n";
  g.avra = ".cseg\n.org 64\n";
  g.gas = ".text\n.org 128\n";
  std::uint32_t pc = origin;
  for (const Form& f : kForms) {
    for (int hi = 0; hi < 2; ++hi) {
      const std::string ops = f.ops;
      const bool twoWords = std::string(f.m) == "lds" || std::string(f.m) == "sts";
      const std::uint32_t next = pc + (twoWords ? 2 : 1);
      std::string o, a, s;
      std::size_t i = 0;
      while (i < ops.size()) {
        const char c = ops[i];
        std::string ours, gas;
        std::size_t used = 1;
        auto num = [&](long v) { ours = gas = std::to_string(v); };
        switch (c) {
          case 'd': ours = gas = hi ? "r31" : "r0"; break;
          case 'h': ours = gas = hi ? "r31" : "r16"; break;
          case 'w': ours = gas = hi ? "r30" : "r24"; break;
          case 'K': num(hi ? 255 : 0); break;
          case 'k': num(hi ? 63 : 0); break;
          case 'A': num(hi ? 63 : 0); break;
          case 'a': num(hi ? 31 : 0); break;
          case 'b': num(hi ? 7 : 0); break;
          case 'M': num(hi ? 65535 : 0); break;
          case 'B':
          case 'J': {
            const long target =
                c == 'B' ? (hi ? static_cast<long>(next) + 63 : static_cast<long>(next) - 64) : (hi ? 1023 : 0);
            ours = std::to_string(target);
            // avr-as reads ".+n" from the next instruction, in bytes.
            const long d = 2 * (target - static_cast<long>(next));
            gas = std::string(".") + (d < 0 ? "-" : "+") + std::to_string(d < 0 ? -d : d);
            break;
          }
          case ',': ours = gas = ","; break;
          default: {
            // Pointer text up to the next comma; a trailing k is a displacement.
            const std::size_t end = ops.find(',', i);
            std::string text = ops.substr(i, end == std::string::npos ? std::string::npos : end - i);
            used = text.size();
            if (!text.empty() && text.back() == 'k') text = text.substr(0, text.size() - 1) + (hi ? "63" : "0");
            ours = gas = text;
            break;
          }
        }
        o += ours;
        a += ours;
        s += gas;
        i += used;
      }
      g.ours += std::string(" ") + f.m + " " + o + "\n";
      g.avra += std::string(" ") + f.m + " " + a + "\n";
      g.gas += std::string(" ") + f.m + " " + s + "\n";
      pc = next;
    }
  }
  g.words = pc - origin;
  return g;
}

Image FromByte(const Image& image, std::uint32_t first) {
  Image out;
  for (const auto& [a, b] : image)
    if (a >= first) out[a] = b;
  return out;
}

}  // namespace

TEST_F(Asm2313, EveryFormMatchesAvraAndAvrAs) {
  const Generated g = GenerateAllForms();
  EXPECT_EQ(AsmText(g.ours, "all.asm"), "");
  const Image mine = image_;
  ASSERT_EQ(mine.size(), 2 * g.words);
  if (HaveTool("avra")) {
    WriteFile(dir_ / "ref.asm", g.avra);
    const RunResult r = RunProgram({"/bin/sh", "-c", "avra ref.asm"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(FirstDifference(mine, HexImage(ReadFile(dir_ / "ref.hex"))), "") << "avra";
  }
  if (HaveTool("avr-as") && HaveTool("avr-ld") && HaveTool("avr-objcopy")) {
    WriteFile(dir_ / "gas.s", g.gas);
    const RunResult r = RunProgram({"/bin/sh", "-c",
                                    "avr-as -mmcu=avr5 -o gas.o gas.s && avr-ld -mavr5 -o gas.elf gas.o && avr-objcopy "
                                    "-O ihex -j .text gas.elf gas.hex"},
                                   dir_);
    ASSERT_EQ(r.status, 0) << r.out << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(FirstDifference(mine, FromByte(HexImage(ReadFile(dir_ / "gas.hex")), 128)), "") << "avr-as";
  }
  if (!HaveTool("avra") && !HaveTool("avr-as"))
    GTEST_SKIP() << "avra and avr-as (Debian avra, binutils-avr) not installed";
}

TEST_F(AsmDazaze, EveryFormAssemblesAsWithTheSharedGrammar) {
  // The two plug-ins share the instruction rules and the back end: the same source gives
  // the same code (compared against the outside tools by the Cpu2313 test).
  const Generated g = GenerateAllForms();
  EXPECT_EQ(AsmText(g.ours, "all.asm"), "");
  ASSERT_EQ(image_.size(), 2 * g.words);
  if (!HaveTool("avra")) GTEST_SKIP() << "avra (Debian avra) not installed";
  WriteFile(dir_ / "ref.asm", g.avra);
  const RunResult r = RunProgram({"/bin/sh", "-c", "avra ref.asm"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out << ReadFile(dir_ / "stderr.txt");
  EXPECT_EQ(FirstDifference(image_, HexImage(ReadFile(dir_ / "ref.hex"))), "");
}
