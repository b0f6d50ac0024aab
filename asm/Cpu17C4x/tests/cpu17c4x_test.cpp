// AsmCpu17C4x through asmcmd: the operand layouts and their range checks, the default
// destination, register names, the two operators, data words and storage, the errors with
// their positions, and every form of the processor's table of forms assembled by us and by
// gpasm with boundary operands.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "asm/Cpu17C4x/tests/asm17c4x_util.h"
#include "simulators/Cpu17C4x/forms17C4x.h"

using namespace asmtest;
using asm17::BackEnd17;

namespace {

// Assembles short PIC17 sources and compares the code words and messages with expected ones. The
// case tables pair each source with its words and its messages, while the last test needs no
// expected words: it writes the processor's forms out twice, once in our number syntax and once in
// gpasm's, and compares the two images. AsmText returns the messages and leaves the code in
// image_, so the image must be read or copied before the next source is assembled.
class Asm17 : public BackEnd17 {};

using Case = AsmCase;

}  // namespace

// A message that starts with 2 is a warning: the word is still emitted, with the operand cut to
// its field. For 256 the low byte is 00, giving B000; for -129 it is 7F, giving B07F; peripheral
// register 32 loses its only set bit in a five-bit field, giving 4000.
TEST_F(Asm17, LayoutsAndOperandChecks) {
  // Words are the base code with the operands placed in it. In tablrd 1,0,12h the first selector
  // goes to bit 9 and the second to bit 8, so A800 becomes AA12. In movfp 12h,3 the peripheral
  // register goes to bits 8 to 12, so 6000 becomes 6312. An omitted destination counts as 1, which
  // is why addwf 1Ah gives 0F1A.
  const Case cases[] = {
      {"no operand", " nop\n return\n sleep\n clrwdt\n retfie\n", "0000 0002 0003 0004 0005", ""},
      {"destination given and omitted", " addwf 1Ah,0\n addwf 1Ah,1\n addwf 1Ah\n", "0E1A 0F1A 0F1A", ""},
      {"s forms", " clrf 12h,1\n negw 0,0\n daw 12h\n setf 0FFh,0\n", "2912 2C00 2F12 2AFF", ""},
      {"one file register", " movwf 0FFh\n cpfseq 10h\n tstfsz 0\n mulwf 20h\n", "01FF 3110 3300 3420", ""},
      {"bit numbers", " bsf 20h,7\n btg 34h,2\n btfsc 0FFh,0\n", "8720 3A34 98FF", ""},
      {"peripheral moves", " movpf 3,12h\n movfp 12h,3\n movfp 0,1Fh\n", "4312 6312 7F00", ""},
      {"table latch and table forms", " tlrd 1,12h\n tlwt 0,12h\n tablrd 1,0,12h\n tablrd 0,1,12h\n",
       "A212 A412 AA12 A912", ""},
      {"literals", " movlw 0FFh\n lcall 12h\n retlw -1\n mullw 80h\n", "B0FF B712 B6FF BC80", ""},
      {"bank selects", " movlb 5\n movlr 0Ah\n movlb 0Fh\n", "B805 BAA0 B80F", ""},
      {"13-bit targets drop higher bits silently", " goto 1FFFh\n call 2005h\n", "DFFF E005", ""},
      {"8-bit ends pass silently", " movlw 255\n movlw -128\n", "B0FF B080", ""},
      {"256 warns and keeps the low byte", " movlw 256\n", "B000", "2 1:8 Operand 256 not in range [-128..255]\n"},
      {"-129 warns and keeps the low byte", " movlw -129\n", "B07F", "2 1:9 Operand -129 not in range [-128..255]\n"},
      {"peripheral register 32 warns", " movpf 32,0\n", "4000", "2 1:8 Operand 32 not in range [-16..31]\n"},
      {"register names read as their addresses", " movwf wreg\n movpf portb,20h\n movfp 20h,portc\n tstfsz BSR\n",
       "010A 5220 7120 330F", ""},
      {"low keeps the value, high shifts", " movlw low 34h\n movlw high 1234h\n movlw high -1\n", "B034 B012 B0FF", ""},
      {"low does not mask", " movlw low 1234h\n", "B034", "2 1:12 Operand 4660 not in range [-128..255]\n"},
      {"forward reference in a peripheral move", " movfp later,3\n movpf 3,later\nlater = 21h\n", "6321 4321", ""},
      {"the location counts words", " org 10h\nL: goto L\n call $\n", "C010 E011", ""},
      {"data words", " dw 1234h,'A',\"bc\",-1\n", "1234 0041 0062 0063 FFFF", ""},
      {"storage starts at 18h in DATA", " dseg\nv: ds 2\nw2: ds 1\n cseg\n movwf w2\n movwf v\n", "011A 0118", ""},
      {"upper-case source", " MOVLW 12H\n ADDWF WREG,0\n", "B012 0E0A", ""},
  };
  ExpectCases(cases, Words);
}

// Destination, bit and table selector numbers are checked when the instruction is read and end the
// source with an error, unlike the operand fields that only warn. The column is that of the
// offending number: in tablrd 2,0,12h it is 9, where the 2 stands. The size in ds must also be
// known at once, so a later definition of n comes too late.
TEST_F(Asm17, ErrorsEndTheSourceAtTheirPosition) {
  const Case cases[] = {
      {"destination 2", " addwf 1Ah,2\n", "", "1 1:12 Invalid range\n"},
      {"bit 8", " bsf 20h,8\n", "", "1 1:10 Invalid range\n"},
      {"table selector 2", " tablrd 2,0,12h\n", "", "1 1:9 Invalid range\n"},
      {"increment 2", " tablwt 0,2,12h\n", "", "1 1:11 Invalid range\n"},
      {"instruction in DATA", " dseg at 20h\n nop\n", "", "1 2:2 CODE segment expected\n"},
      {"data words in DATA", " dseg\n dw 1\n", "", "1 2:5 CODE segment expected\n"},
      {"storage in CODE", " ds 4\n", "", "1 1:5 Variable declaration in a CODE\n"},
      {"storage of unknown size", " dseg\n ds n\nn = 2\n", "", "1 2:5 Undefined argument of 'ds'\n"},
  };
  ExpectRefused(cases);
}

TEST_F(Asm17, UsedRegisterNamesAndDebugDeclarations) {
  EXPECT_EQ(AsmText(" movwf wreg\n movpf portb, 20h\n $watch $reg bsr, $flag z, $reg TBLPTR\n $pc\n"), "");
  // Two words only: the debug declarations after the moves add no code.
  EXPECT_EQ(Words(image_), "010A 5220");
  // Only the names the source used are written to the object file.
  std::string names;
  // Each entry is cut at its first colon and followed by a space, so that a search for a name
  // cannot match a longer one that merely starts with it.
  for (const std::string& n : ValueNames(dir_ / "s.obj")) names += n.substr(0, n.find(':')) + " ";
  // BSR and TBLPTR occur only in the debug declarations, so this also checks that a declaration
  // counts as a use.
  for (const char* used : {"WREG ", "PORTB ", "BSR ", "TBLPTR "})
    EXPECT_NE(names.find(used), std::string::npos) << used << " in " << names;
  for (const char* unused : {"PORTC ", "ALUSTA ", "PIR "})
    EXPECT_EQ(names.find(unused), std::string::npos) << unused << " in " << names;
}

// ---------------------------------------------------------------- against gpasm

namespace {

// Every form of the table with operands at the ends of their ranges: our source (numbers
// with the h suffix) and gpasm's (0x prefix), line for line.
void EveryForm(std::string& ours, std::string& theirs) {
  using cpu17c4x::Fmt;
  // The leading 0 makes our numbers start with a digit: FF is written 0FFh, which could otherwise
  // be read as a name. The gpasm form is 0xFF.
  auto hex = [](unsigned v, bool gp) {
    char b[16];
    std::snprintf(b, sizeof b, gp ? "0x%X" : "0%Xh", v);
    return std::string(b);
  };
  // Both operand lists must have the same length, since one index walks both. The two lines then
  // differ only in how the numbers are spelled.
  auto add = [&](const char* name, const std::vector<std::string>& o, const std::vector<std::string>& g) {
    std::string a = std::string(" ") + name, b = a;
    for (std::size_t i = 0; i < o.size(); ++i) {
      a += (i ? ", " : " ") + o[i];
      b += (i ? ", " : " ") + g[i];
    }
    ours += a + "\n";
    theirs += b + "\n";
  };
  // The ends of the byte range and the two values on either side of the sign bit.
  const unsigned files[] = {0x00, 0x7F, 0x80, 0xFF};
  for (const auto& r : cpu17c4x::detail::kPageRows) add(cpu17c4x::Mnemonic(r.op), {}, {});
  for (const auto& r : cpu17c4x::detail::kRows) {
    switch (r.fmt) {
      case Fmt::None:
      case Fmt::Data: break;
      case Fmt::F:
      case Fmt::K8:
      case Fmt::L8:
        for (unsigned f : files) add(cpu17c4x::Mnemonic(r.op), {hex(f, false)}, {hex(f, true)});
        break;
      case Fmt::FD:
      case Fmt::FS:
        // The destination is always written out, so the default for an omitted one is not compared
        // here.
        for (unsigned f : files)
          for (unsigned d : {0u, 1u})
            add(cpu17c4x::Mnemonic(r.op), {hex(f, false), std::to_string(d)}, {hex(f, true), std::to_string(d)});
        break;
      case Fmt::FB:
        for (unsigned f : {0x00u, 0xFFu})
          for (unsigned b = 0; b < 8; ++b)
            add(cpu17c4x::Mnemonic(r.op), {hex(f, false), std::to_string(b)}, {hex(f, true), std::to_string(b)});
        break;
      case Fmt::PF:
      case Fmt::FP:
        for (unsigned p : {0x00u, 0x0Au, 0x1Fu})
          for (unsigned f : {0x00u, 0xFFu}) {
            // Source order: MOVPF p, f and MOVFP f, p.
            const bool pf = r.fmt == Fmt::PF;
            // For p = 1Fh and f = 0, MOVPF gets 1Fh first and MOVFP gets it second; p stays within
            // its five bits in both.
            const unsigned a = pf ? p : f, b = pf ? f : p;
            add(cpu17c4x::Mnemonic(r.op), {hex(a, false), hex(b, false)}, {hex(a, true), hex(b, true)});
          }
        break;
      case Fmt::TF:
        for (unsigned t : {0u, 1u})
          for (unsigned f : {0x00u, 0xFFu})
            add(cpu17c4x::Mnemonic(r.op), {std::to_string(t), hex(f, false)}, {std::to_string(t), hex(f, true)});
        break;
      case Fmt::TIF:
        for (unsigned t : {0u, 1u})
          for (unsigned i : {0u, 1u})
            for (unsigned f : {0x00u, 0xFFu})
              add(cpu17c4x::Mnemonic(r.op), {std::to_string(t), std::to_string(i), hex(f, false)},
                  {std::to_string(t), std::to_string(i), hex(f, true)});
        break;
      case Fmt::K4L:
      case Fmt::K4H:
        // The 5 sets alternate bits, so a field shifted by one position would show as a different
        // word.
        for (unsigned k : {0x0u, 0x5u, 0xFu}) add(cpu17c4x::Mnemonic(r.op), {hex(k, false)}, {hex(k, true)});
        break;
      case Fmt::A13:
        // 1FFFh is the largest target that fits; higher bits would be dropped without a message.
        for (unsigned a : {0x0000u, 0x1000u, 0x1FFFu}) add(cpu17c4x::Mnemonic(r.op), {hex(a, false)}, {hex(a, true)});
        break;
    }
  }
}

}  // namespace

TEST_F(Asm17, EveryFormAgreesWithGpasm) {
  if (!HaveTool("gpasm")) GTEST_SKIP() << "gpasm is not installed (Debian package gputils)";
  std::string ours, theirs;
  EveryForm(ours, theirs);
  // Even a warning fails here, so the operands above must stay inside their ranges.
  ASSERT_EQ(AsmText(ours), "");
  const Image mine = image_;
  // Requires more than 300 words of two bytes, so that a short or empty table cannot pass by
  // comparing next to nothing.
  ASSERT_GT(mine.size(), 2u * 300);
  // The selectors and bit numbers carry no prefix, but as they run from 0 to 7 they read the same
  // under the hex radix.
  WriteFile(dir_ / "g.asm", " processor p17c44\n radix hex\n" + theirs + " end\n");
  const RunResult r = RunProgram({"/bin/sh", "-c", "gpasm -p p17c44 g.asm"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(FirstDifference(mine, HexImage(ReadFile(dir_ / "g.hex"))), "");
}
