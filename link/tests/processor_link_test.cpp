// 8051 and AVR sources assembled with their plug-ins and linked with linkcmd: relocatable
// segments placed by name after the absolute block, and every patched operand checked by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "asm/tests/backend_test.h"
#include "objfile/esi.h"
#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class Cpu8051Link : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (!fs::exists(Dist("AsmCpu8051.so"))) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
    fs::copy(fs::path(TARLIN_SOURCE_DIR) / "link/tests/cpu8051", dir_, fs::copy_options::recursive);
    const RunResult r =
        RunProgram({Dist("asmcmd"), "-L" + Dist("AsmCpu8051.so"), "a.asm", "b.asm", "c.asm", "d.asm"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Byte address -> byte of memory CODE of the linked file.
  std::map<std::uint32_t, int> Code(const std::string& name) {
    std::map<std::uint32_t, int> out;
    IESIFile* f = esi::CreateFileObject(true);
    if (f->LoadFromFile((dir_ / name).c_str())) {
      IESISection* s = f->GetSection(esi::kSegmentGroupInfo);
      const auto* g = static_cast<const esi::CSegmentGroupInfo*>(s->GetData());
      for (int i = 0; i < s->GetCount(); ++i) {
        if (std::string(g[i].Name) != "CODE") continue;
        for (std::uint32_t k = 0; k < g[i].Segments[0].SectionCount; ++k) {
          const esi::CSectionInfo& sec = g[i].Segments[0].Sections[k];
          for (std::uint32_t b = 0; b < sec.Size; ++b) out[sec.Start + b] = sec.Data[b];
        }
      }
    }
    f->Release();
    return out;
  }
};

}  // namespace

TEST_F(Cpu8051Link, PlacesAndPatches) {
  const RunResult r = RunProgram({Dist("linkcmd"), "-Pout.esi", "-HCODE=hex", "a.obj", "b.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  // The absolute ljmp at 0; then the relocatable segments by name: lib (b, 6 bytes) at 3 and
  // prog (a, 17 bytes) at 9, so start = 9, helper = 3, back = 7 and table = 13h.
  const std::vector<int> expected = {
      0x02, 0x00, 0x09,        // ljmp start
      0x78, 0x0A,              // mov r0, #table - start
      0x01, 0x07,              // ajmp back
      0x22,                    // ret
      0x0A,                    // db table - start
      0x74, 0x55,              // mov a, #55h
      0x12, 0x00, 0x03,        // lcall helper
      0x90, 0x00, 0x13,        // mov dptr, #table
      0x80, 0xF6,              // sjmp start
      0x01, 0x02, 0x03,        // db 1, 2, 3
      0x00, 0x13, 0x00, 0x03,  // dw table, helper (high byte first)
  };
  std::map<std::uint32_t, int> want;
  for (std::size_t i = 0; i < expected.size(); ++i) want[static_cast<std::uint32_t>(i)] = expected[i];
  EXPECT_EQ(Code("out.esi"), want);
  EXPECT_EQ(ReadFile(dir_ / "out.hex"),
            ":03000000020009F2\r\n:06000300780A0107220A41\r\n"
            ":10000900745512000390001380F6010203001300D7\r\n:0100190003E3\r\n:00000001FF\r\n");
}

TEST_F(Cpu8051Link, JumpOutOfReach) {
  const RunResult r = RunProgram({Dist("linkcmd"), "-Pbad.esi", "c.obj", "d.obj"}, dir_);
  EXPECT_EQ(r.status, 255);
  // far = 1000h, the jump's next instruction at 2: 1000h - 2 = 4094.
  EXPECT_EQ(StripElapsed(r.out),
            "Linkcore : c.obj d.obj\n"
            "Error : c.obj : code2 : far : Operand 4094 not in range [-128..127]\n"
            "1 Errors 0 Warnings (T sec)\n");
}

namespace {

class AvrLink : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (!fs::exists(Dist("AsmCpu2313.so"))) GTEST_SKIP() << "AsmCpu2313.so is not in the start folder";
    fs::copy(fs::path(TARLIN_SOURCE_DIR) / "link/tests/avr", dir_, fs::copy_options::recursive);
    const RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmCpu2313.so"), "a.asm", "b.asm"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
  }
};

}  // namespace

TEST_F(AvrLink, WordAddressedCode) {
  const RunResult r = RunProgram({Dist("linkcmd"), "-Pout.esi", "-HCODE=hex", "a.obj", "b.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  // Units are 16-bit words: the reset jump at word 0, lib (b, 4 words) at 1, prog (a) at 5.
  // rjmp main = C004; inc r16; brne done (+1) = F409; rjmp main (+1) = C001; ret;
  // ldi r16, 5 = E005; rcall blink (-6) = DFFA; rjmp main (-3) = CFFD; .dw blink, main.
  EXPECT_EQ(ReadFile(dir_ / "out.hex"),
            ":0200000004C03A\r\n"
            ":08000200039509F401C0089503\r\n"
            ":0A000A0005E0FADFFDCF010005005C\r\n"
            ":00000001FF\r\n");
}

// ---------------------------------------------------------------- sources written by the tests

namespace {

using asmtest::HaveTool;
using asmtest::Hex;
using asmtest::HexImage;
using asmtest::Image;

class SourceLink : public ScratchTest {
 protected:
  // Assembles each (name, text) with the plug-in; the assembler's output when one fails.
  std::string Assemble(const char* plugin, const std::vector<std::pair<std::string, std::string>>& sources) {
    std::vector<std::string> args = {Dist("asmcmd"), "-L" + Dist(plugin)};
    for (const auto& [name, text] : sources) {
      WriteFile(dir_ / name, text);
      args.push_back(name);
    }
    const RunResult r = RunProgram(args, dir_);
    return r.status == 0 ? "" : r.out;
  }
  RunResult Link(std::vector<std::string> objects) {
    objects.insert(objects.begin(), {Dist("linkcmd"), "-Pout.esi", "-HCODE=hex"});
    return RunProgram(objects, dir_);
  }
  // How often each name is among the value records of the linked file.
  std::map<std::string, int> ValueCounts() {
    std::map<std::string, int> counts;
    for (const std::string& n : asmtest::ValueNames(dir_ / "out.esi")) ++counts[n.substr(0, n.rfind(':'))];
    return counts;
  }
  static std::string Errors(const RunResult& r) { return StripElapsed(r.out); }
  // Runs a shell command line in the scratch folder, output discarded; true when it succeeded.
  bool Shell(const std::string& command) {
    testsupport::ChildOptions options;
    options.Folder = dir_;
    options.DiscardOutput = true;
    return testsupport::RunShell(command, options).Ok();
  }
};

}  // namespace

// A label on a reservation is one symbol, public or not, in every memory with reservations.
TEST_F(SourceLink, LabelOnAReservationIsWrittenOnce) {
  if (!fs::exists(Dist("AsmCpu8051.so")) || !fs::exists(Dist("AsmCpu2313.so"))) GTEST_SKIP() << "plug-ins not built";
  ASSERT_EQ(
      Assemble("AsmCpu8051.so", {{"m.asm",
                                  "        public bar, flag, ibuf, xbuf\n"
                                  "d1      segment data\n        rseg d1\nbar:    ds 1\npriv:   ds 2\n"
                                  "b1      segment bit\n        rseg b1\nflag:   dbit 1\n"
                                  "i1      segment idata\n        rseg i1\nibuf:   ds 4\n"
                                  "x1      segment xdata\n        rseg x1\nxbuf:   ds 16\n"
                                  "        cseg at 0\n        mov a, bar\n        mov a, priv\n"
                                  "        setb flag\n        mov r0, #ibuf\n        mov dptr, #xbuf\n        end\n"}}),
      "");
  const RunResult r = Link({"m.obj"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::map<std::string, int> counts = ValueCounts();
  for (const char* name : {"bar", "priv", "flag", "ibuf", "xbuf"}) {
    const auto it = counts.find(name);
    EXPECT_EQ(it == counts.end() ? 0 : it->second, 1) << name;
  }

  ASSERT_EQ(Assemble("AsmCpu2313.so", {{"v.asm",
                                        "        public v\nvars    segment data\n        rseg vars\n"
                                        "v:      .byte 1\nw:      .byte 2\n"
                                        "        .cseg\n        lds r16, v\n        lds r17, w\n        end\n"}}),
            "");
  const RunResult r2 = Link({"v.obj"});
  ASSERT_EQ(r2.status, 0) << r2.out;
  const std::map<std::string, int> avr = ValueCounts();
  EXPECT_EQ(avr.count("v") ? avr.at("v") : 0, 1);
  EXPECT_EQ(avr.count("w") ? avr.at("w") : 0, 1);
}

// Each label's declaration names its source line once: a data label (with a count) points at
// the same line record twice, the records come in name order, in the object and after the link.
TEST_F(SourceLink, DeclarationsShareOneLineRecordPerLabel) {
  if (!fs::exists(Dist("AsmCpu8051.so"))) GTEST_SKIP() << "AsmCpu8051.so is not built";
  ASSERT_EQ(Assemble("AsmCpu8051.so", {{"m.asm",
                                        "        cseg at 0\n"
                                        "zeta:   mov a, #1\n"
                                        "tab:    db 1, 2, 3\n"
                                        "alpha:  sjmp zeta\n"
                                        "msg:    db 'hi', 0\n"
                                        "d1      segment data\n        rseg d1\n"
                                        "buf:    ds 4\n"
                                        "        end\n"}}),
            "");
  ASSERT_EQ(Link({"m.obj"}).status, 0);
  for (const char* file : {"m.obj", "out.esi"}) {
    SCOPED_TRACE(file);
    IESIFile* f = esi::CreateFileObject(true);
    ASSERT_TRUE(f->LoadFromFile((dir_ / file).c_str()));
    IESISection* ds = f->GetSection(esi::kDeclarationInfo);
    IESISection* ls = f->GetSection(esi::kFileLineInfo);
    const auto* decl = static_cast<const esi::CDeclarationInfo*>(ds->GetData());
    const auto* lines = static_cast<const esi::CFileLineInfo*>(ls->GetData());
    const std::map<std::string, std::uint32_t> expected = {
        {"alpha", 4}, {"buf", 8}, {"msg", 5}, {"tab", 3}, {"zeta", 2}};
    std::vector<std::string> names;
    for (int i = 0; i < ds->GetCount(); ++i) {
      const std::string name = decl[i].Name ? decl[i].Name : "";
      if (!expected.count(name)) continue;
      names.push_back(name);
      ASSERT_NE(decl[i].Line1, nullptr) << name;
      EXPECT_EQ(decl[i].Line1->Line, expected.at(name)) << name;
      const bool data = name == "tab" || name == "msg" || name == "buf";
      EXPECT_EQ(decl[i].Line2, data ? decl[i].Line1 : nullptr) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "buf", "msg", "tab", "zeta"}));
    EXPECT_EQ(ls->GetCount(), ds->GetCount());  // one line record per declaration
    if (ds->GetCount() > 0) {
      EXPECT_EQ(decl[0].Line1, &lines[0]);
    }
    f->Release();
  }
}

// Jumps to externals that the placed code cannot reach fail the link with module, segment and
// symbol: AJMP outside its 2 KB page, and the AVR's relative branches beyond their signed range
// (within the unsigned reading of the bits, which used to pass).
TEST_F(SourceLink, ExternalJumpsOutOfReachFailTheLink) {
  if (!fs::exists(Dist("AsmCpu8051.so")) || !fs::exists(Dist("AsmCpu2313.so"))) GTEST_SKIP() << "plug-ins not built";
  ASSERT_EQ(Assemble("AsmCpu8051.so", {{"j.asm",
                                        "        extrn far, near\nprog    segment code\n        rseg prog\n"
                                        "        ajmp near\n        acall far\n        end\n"},
                                       {"f.asm",
                                        "        public far, near\n        cseg at 700h\nnear:   ret\n"
                                        "        cseg at 1000h\nfar:    ret\n        end\n"}}),
            "");
  RunResult r = Link({"j.obj", "f.obj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(Errors(r),
            "Linkcore : j.obj f.obj\n"
            "Error : j.obj : prog : far : Invalid range 1000h: not in the page 0000h..07FFh\n"
            "1 Errors 0 Warnings (T sec)\n");

  // Both within reach: the page bits of the target go into the opcode.
  ASSERT_EQ(Assemble("AsmCpu8051.so", {{"k.asm",
                                        "        extrn near\nprog    segment code\n        rseg prog\n"
                                        "        ajmp near\n        acall near\n        end\n"}}),
            "");
  r = Link({"k.obj", "f.obj"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Hex(HexImage(ReadFile(dir_ / "out.hex"))), "E1 00 F1 00 22 22");

  // breq reaches -64..63 words, rjmp -2048..2047.
  ASSERT_EQ(Assemble("AsmCpu2313.so",
                     {{"a.asm",
                       "        extrn t100\nprog    segment code\n        rseg prog\n"
                       "        breq t100\n        end\n"},
                      {"b.asm", "        public t100\n        .cseg\n        .org 101\nt100:   ret\n        end\n"},
                      {"c.asm",
                       "        extrn t100\nprog    segment code\n        rseg prog\n"
                       "        rjmp t100\n        end\n"}}),
            "");
  r = Link({"a.obj", "b.obj"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(Errors(r),
            "Linkcore : a.obj b.obj\n"
            "Error : a.obj : prog : t100 : Operand 100 not in range [-64..63]\n"
            "1 Errors 0 Warnings (T sec)\n");
  r = Link({"c.obj", "b.obj"});
  ASSERT_EQ(r.status, 0) << r.out;
}

// low, high and the bit address of relocatable labels and externals are finished by the
// linker; the images match the outside assemblers and linkers given the same placement.
TEST_F(SourceLink, LowHighOfRelocatableLabelsMatch8051Tools) {
  if (!fs::exists(Dist("AsmCpu8051.so"))) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
  ASSERT_EQ(
      Assemble("AsmCpu8051.so", {{"a.asm",
                                  "        extrn ext\nprog    segment code\n        rseg prog\n"
                                  "start:  mov a, #low(tab)\n        mov a, #high(tab)\n"
                                  "        mov r0, #low(ext)\n        mov r1, #high(ext)\n"
                                  "        mov dptr, #tab\n        sjmp start\ntab:    db 1, 2, 3\n"
                                  "        cseg at 0\n        ljmp start\n        end\n"},
                                 {"b.asm", "        public ext\n        cseg at 1234h\next:    ret\n        end\n"}}),
      "");
  const RunResult r = Link({"a.obj", "b.obj"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Image ours = HexImage(ReadFile(dir_ / "out.hex"));
  // prog lies at 3, tab at 10h.
  EXPECT_EQ(Hex(ours), "02 00 03 74 10 74 00 78 34 79 12 90 00 10 80 F3 01 02 03 22");

  // The same program for sdas8051 (<x is the low byte, >x the high byte), with the
  // relocatable area placed at 3 as this linker places it.
  if (!HaveTool("sdas8051") || !HaveTool("sdld")) GTEST_SKIP() << "sdas8051/sdld (Debian sdcc) not installed";
  WriteFile(dir_ / "sa.asm",
            "\t.module sa\n\t.globl ext\n\t.area HOME (ABS,CODE)\n\t.org 0\n\tljmp start\n"
            "\t.area PROG (REL,CON,CODE)\nstart:\tmov a,#<tab\n\tmov a,#>tab\n\tmov r0,#<ext\n\tmov r1,#>ext\n"
            "\tmov dptr,#tab\n\tsjmp start\ntab:\t.db 1,2,3\n");
  WriteFile(dir_ / "sb.asm", "\t.module sb\n\t.globl ext\n\t.area XAB (ABS,CODE)\n\t.org 0x1234\next:\tret\n");
  ASSERT_TRUE(
      Shell("sdas8051 -plosgff sa.rel sa.asm && sdas8051 -plosgff sb.rel sb.asm && "
            "sdld -i sd.ihx -b PROG=0x0003 sa.rel sb.rel </dev/null"));
  const Image theirs = HexImage(ReadFile(dir_ / "sd.ihx"));
  EXPECT_EQ(asmtest::FirstDifference(ours, theirs), "");
}

// The back ends whose low keeps the whole value and whose high shifts with the sign: low
// and high of externals are finished by the linker as the assembler folds them for labels
// it knows, in relocatable code. A low over FFh is the field's low byte with a warning, in
// both.
TEST_F(SourceLink, WholeValueLowHighOfExternalsAreFinishedAtLink) {
  const struct {
    const char* plugin;
    const char* code;  // two instructions taking the low of e1 and the high of e2
    const char* nop;
  } kCases[] = {
      {"AsmCpu17C4x.so", "        movlw low e1\n        movlw high e2\n", "nop"},
      {"AsmCpu370.so", "        mov #low e1, a\n        mov #high e2, b\n", "nop"},
  };
  for (const auto& c : kCases)
    for (const char* e1 : {"56h", "156h"}) {
      SCOPED_TRACE(std::string(c.plugin) + " e1 = " + e1);
      if (!fs::exists(Dist(c.plugin))) GTEST_SKIP() << c.plugin << " is not in the start folder";
      const std::string prog = std::string("prog    segment code\n        rseg prog\n") + c.code;
      const std::string labels = std::string("        cseg at ") + e1 + "\ne1:     " + c.nop +
                                 "\n        cseg at 1234h\ne2:     " + c.nop + "\n";
      // Both labels in the same source: the assembler folds them.
      ASSERT_EQ(Assemble(c.plugin, {{"one.asm", prog + labels + "        end\n"}}), "");
      RunResult r = Link({"one.obj"});
      ASSERT_EQ(r.status, 0) << r.out;
      const std::string folded = Hex(HexImage(ReadFile(dir_ / "out.hex")));
      // The labels in another module: the linker finishes the operators.
      ASSERT_EQ(Assemble(c.plugin, {{"a.asm", "        extrn e1, e2\n" + prog + "        end\n"},
                                    {"b.asm", "        public e1, e2\n" + labels + "        end\n"}}),
                "");
      r = Link({"a.obj", "b.obj"});
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(Hex(HexImage(ReadFile(dir_ / "out.hex"))), folded);
      EXPECT_EQ(r.out.find("Warning") != std::string::npos, std::string(e1) == "156h") << r.out;
    }
}

TEST_F(SourceLink, BitAddressOfARelocatableByte) {
  if (!fs::exists(Dist("AsmCpu8051.so"))) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
  // Registers fill 0..1Fh, so the relocatable byte lands at 20h (bit 03h) or, with one byte
  // more below it, at 21h (bit 0Bh); at 30h it is outside the bit-addressable area.
  const char* kSource =
      "        dseg at 0\nregs:   ds %s\nflags   segment data\n        rseg flags\nfl:     ds 1\n"
      "        cseg at 0\n        setb fl.3\n        end\n";
  const struct {
    const char* below;
    std::string result;
  } kCases[] = {{"20h", "D2 03"}, {"21h", "D2 0B"}, {"30h", ""}};
  for (const auto& c : kCases) {
    char source[512];
    std::snprintf(source, sizeof source, kSource, c.below);
    ASSERT_EQ(Assemble("AsmCpu8051.so", {{"bit.asm", source}}), "");
    const RunResult r = Link({"bit.obj"});
    if (c.result.empty()) {
      EXPECT_EQ(Errors(r),
                "Linkcore : bit.obj\nError : bit.obj : CODE : fl : Invalid bit address 30h.3\n"
                "1 Errors 0 Warnings (T sec)\n");
    } else {
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(Hex(HexImage(ReadFile(dir_ / "out.hex"))), c.result) << c.below;
    }
  }
}

TEST_F(SourceLink, LowHighOfRelocatableLabelsMatchAvrTools) {
  if (!fs::exists(Dist("AsmCpu2313.so"))) GTEST_SKIP() << "AsmCpu2313.so is not in the start folder";
  ASSERT_EQ(Assemble("AsmCpu2313.so",
                     {{"a.asm",
                       "        public main\n        extrn far\nvars    segment data\n"
                       "        rseg vars\nv:      .byte 1\nbuf:    .byte 2\n"
                       "prog    segment code\n        rseg prog\n"
                       "main:   ldi r30, low(tab)\n        ldi r31, high(tab)\n"
                       "        ldi r26, low(buf)\n        ldi r27, high(buf)\n"
                       "        ldi r16, low(far)\n        ldi r17, high(far)\n"
                       "        rjmp main\ntab:    .dw 1\n"
                       "        .cseg\n        .org 0\n        rjmp main\n        end\n"},
                      {"b.asm", "        public far\n        .cseg\n        .org 123h\nfar:    ret\n        end\n"}}),
            "");
  const RunResult r = Link({"a.obj", "b.obj"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Image ours = HexImage(ReadFile(dir_ / "out.hex"));
  // Words: prog at 1 (tab at 8), vars at data address 60h behind the registers and the I/O
  // space (buf at 61h), far at 123h.
  EXPECT_EQ(Hex(ours), "00 C0 E8 E0 F0 E0 A1 E6 B0 E0 03 E2 11 E0 F9 CF 01 00 08 95");

  // avr-as counts code in bytes: pm_lo8 and pm_hi8 are the bytes of the word address.
  if (!HaveTool("avr-as") || !HaveTool("avr-ld") || !HaveTool("avr-objcopy"))
    GTEST_SKIP() << "avr-as/avr-ld (Debian binutils-avr) not installed";
  WriteFile(dir_ / "ga.s", "\t.text\n\trjmp main\n");
  WriteFile(dir_ / "gb.s",
            "\t.global main\n\t.text\nmain:\tldi r30, pm_lo8(tab)\n\tldi r31, pm_hi8(tab)\n"
            "\tldi r26, lo8(buf)\n\tldi r27, hi8(buf)\n\tldi r16, pm_lo8(far)\n\tldi r17, pm_hi8(far)\n"
            "\trjmp main\ntab:\t.word 1\n\t.section .vars,\"aw\",@nobits\nv:\t.skip 1\nbuf:\t.skip 2\n");
  WriteFile(dir_ / "gc.s", "\t.global far\n\t.section .far,\"ax\",@progbits\nfar:\tret\n");
  ASSERT_TRUE(Shell(
      "avr-as -mmcu=attiny2313 -o ga.o ga.s && avr-as -mmcu=attiny2313 -o gb.o gb.s && "
      "avr-as -mmcu=attiny2313 -o gc.o gc.s && "
      "avr-ld -mavr25 -Ttext=0 --section-start=.vars=0x800060 --section-start=.far=0x246 -o g.elf ga.o gb.o gc.o && "
      "avr-objcopy -O ihex -j .text -j .far g.elf g.hex"));
  const Image theirs = HexImage(ReadFile(dir_ / "g.hex"));
  EXPECT_EQ(asmtest::FirstDifference(ours, theirs), "");
}

// A public number define is a public constant, whether public comes before the define or after.
TEST_F(SourceLink, PublicDefineInEitherOrder) {
  if (!fs::exists(Dist("AsmCpu8051.so")) || !fs::exists(Dist("AsmCpuDazaze.so"))) GTEST_SKIP() << "plug-ins not built";
  const struct {
    const char* plugin;
    const char* definer;
    const char* user;
    const char* image;
  } kCases[] = {
      {"AsmCpu8051.so", " public BAUD\nBAUD equ 0FDh\n mov th1,#BAUD\n end\n",
       " extrn BAUD\n cseg at 10h\n mov a,#BAUD\n end\n", "75 8D FD 74 FD"},
      {"AsmCpu8051.so", "BAUD equ 0FDh\n public BAUD\n mov th1,#BAUD\n end\n",
       " extrn BAUD\n cseg at 10h\n mov a,#BAUD\n end\n", "75 8D FD 74 FD"},
      {"AsmCpuDazaze.so", ".global BAUD\n.equ BAUD = 0x12\n ldi r16, BAUD\n", ".extern BAUD\n .org 8\n ldi r17, BAUD\n",
       "02 E1 12 E1"},
      {"AsmCpuDazaze.so", ".equ BAUD = 0x12\n.global BAUD\n ldi r16, BAUD\n", ".extern BAUD\n .org 8\n ldi r17, BAUD\n",
       "02 E1 12 E1"},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Assemble(c.plugin, {{"def.asm", c.definer}, {"use.asm", c.user}}), "") << c.definer;
    const RunResult r = Link({"def.obj", "use.obj"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Hex(HexImage(ReadFile(dir_ / "out.hex"))), c.image) << c.definer;
  }
}

// Relocatable data never lands on the registers that share the data memory's lowest
// addresses: it starts behind them, or behind absolute data that already lies there, and
// the linked file's symbols (the segment's own and its labels) say where.
TEST_F(SourceLink, RelocatableDataLiesBehindTheRegisters) {
  const struct {
    const char* plugin;
    const char* source;
    const char* image;
    std::uint32_t vars, count;  // addresses of the segment and of its second variable
  } kCases[] = {
      // lds r16, count: 9100 and the address word
      {"AsmCpuDazaze.so",
       "vars .segment data\n .rseg vars\nfirst: .byte 1\ncount: .byte 1\n .cseg\n .org 0\n lds r16, count\n",
       "00 91 61 00", 0x60, 0x61},
      {"AsmCpu2313.so",
       "vars segment data\n rseg vars\nfirst: .byte 1\ncount: .byte 1\n .cseg\n .org 0\n lds r16, count\n end\n",
       "00 91 61 00", 0x60, 0x61},
      // absolute data from 60h pushes the relocatable segment behind it
      {"AsmCpuDazaze.so",
       ".dseg\n .org 0x60\nfixed: .byte 3\nvars .segment data\n .rseg vars\nfirst: .byte 1\ncount: .byte 1\n"
       " .cseg\n .org 0\n lds r16, count\n",
       "00 91 64 00", 0x63, 0x64},
      // movwf count: 01 and the file register; 18h and 19h are PRODL and PRODH
      {"AsmCpu17C4x.so", "vars segment data\n rseg vars\nfirst: ds 1\ncount: ds 1\n cseg at 0\n movwf count\n end\n",
       "1B 01", 0x1A, 0x1B},
      // mov count, #5: 75, the direct address, the data; R0..R7 of bank 0 are 0..7
      {"AsmCpu8051.so", "vars segment data\n rseg vars\nfirst: ds 1\ncount: ds 1\n cseg at 0\n mov count, #5\n end\n",
       "75 09 05", 8, 9},
  };
  for (const auto& c : kCases) {
    if (!fs::exists(Dist(c.plugin))) GTEST_SKIP() << c.plugin << " is not in the start folder";
    ASSERT_EQ(Assemble(c.plugin, {{"data.asm", c.source}}), "") << c.source;
    const RunResult r = Link({"data.obj"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Hex(HexImage(ReadFile(dir_ / "out.hex"))), c.image) << c.source;
    std::map<std::string, std::uint32_t> addresses;
    IESIFile* f = esi::CreateFileObject(true);
    ASSERT_TRUE(f->LoadFromFile((dir_ / "out.esi").c_str()));
    IESISection* s = f->GetSection(esi::kValueInfo);
    const auto* v = static_cast<const esi::CValueInfo*>(s->GetData());
    for (int i = 0; i < s->GetCount(); ++i)
      if (v[i].Name) addresses[v[i].Name] = v[i].First;
    f->Release();
    EXPECT_EQ(addresses["vars"], c.vars) << c.source;
    EXPECT_EQ(addresses["count"], c.count) << c.source;
  }
}
