// The bundled examples end to end: assembled by asmcmd, linked by linkcmd into an ESI file
// and an Intel HEX image, and run on the simulators through simrun, which must show the
// counter on the port.
#include <gtest/gtest.h>

#include <regex>

#include "asm/tests/backend_test.h"

using namespace asmtest;

namespace {

class Examples : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    for (const char* need : {"linkcmd", "Linkcore.so"})
      if (!fs::exists(Dist(need))) GTEST_SKIP() << need << " is not built";
    if (!fs::exists(Simrun())) GTEST_SKIP() << "simrun is not built";
  }
  static std::string Simrun() { return std::string(TARLIN_BINARY_DIR) + "/devbin/simrun"; }

  // Assembles and links examples/<name>.asm with the plug-in; the HEX image's path.
  fs::path Build(const std::string& name, const char* plugin) {
    fs::copy_file(fs::path(TARLIN_SOURCE_DIR) / "examples" / (name + ".asm"), dir_ / (name + ".asm"),
                  fs::copy_options::overwrite_existing);
    RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist(plugin), name + ".asm"}, dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Done"), std::string::npos) << r.out;
    r = RunProgram({Dist("linkcmd"), "-P" + name + ".esi", "-HCODE=hex", name + ".obj"}, dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir_ / (name + ".esi")));
    return dir_ / (name + ".hex");
  }

  // Assembles main.asm and lib.asm with the plug-in and links them into out.hex; the bytes
  // of the image, or what failed.
  std::string LinkTwoModules(const char* plugin, const std::string& main, const std::string& lib) {
    WriteFile(dir_ / "main.asm", main);
    WriteFile(dir_ / "lib.asm", lib);
    RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist(plugin), "main.asm", "lib.asm"}, dir_);
    if (r.status != 0) return "asmcmd failed: " + r.out;
    r = RunProgram({Dist("linkcmd"), "-Pout.esi", "-HCODE=hex", "main.obj", "lib.obj"}, dir_);
    if (r.status != 0) return "linkcmd failed: " + r.out;
    return Hex(HexImage(ReadFile(dir_ / "out.hex")));
  }

  // Runs the image for n instructions; the value simrun prints for the register.
  std::string Run(const char* processor, const fs::path& hex, int n, const char* reg) {
    const RunResult r = RunProgram({Simrun(), std::string(TARLIN_DIST_DIR) + "/Devices/" + processor, hex.string(),
                                    "-n", std::to_string(n), "-q", "--no-dump"},
                                   dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    std::smatch m;
    const std::regex re(std::string(" ") + reg + "=([0-9A-F]+)( |$)");
    return std::regex_search(r.out, m, re) ? m[1].str() : "not printed: " + r.out;
  }
};

}  // namespace

// Two modules with relocatable code segments and an external symbol: the linker places
// the segments and fills the 16-bit, 11-bit, relative and immediate fields the assembler
// left open.
TEST_F(Examples, RelocatableModules8051) {
  // lib at 3 (sub = 4), prog at 7.
  EXPECT_EQ(LinkTwoModules("AsmCpu8051.so",
                           "prog segment code\n rseg prog\n extrn sub\nstart: lcall sub\n ajmp start\n"
                           " sjmp start\n mov dptr, #tab\n acall sub\ntab: db 1, 2\n cseg at 0\n ljmp start\n",
                           "lib segment code\n rseg lib\n public sub\n nop\nsub: mov a, #55h\n ret\n"),
            "02 00 07 00 74 55 22 12 00 04 01 07 80 F9 90 00 13 11 04 01 02");
}

TEST_F(Examples, RelocatableModulesAvr) {
  // lib at word 0 (wait = 1), prog at word 2: rcall -2, rjmp -2, breq -3.
  EXPECT_EQ(LinkTwoModules("AsmCpu2313.so",
                           "prog segment code\n rseg prog\n extrn wait\nstart: rcall wait\n rjmp start\n"
                           " breq start\n ldi r16, 3\n lds r0, 96\n",
                           "lib segment code\n rseg lib\n public wait\n nop\nwait: ret\n"),
            "00 00 08 95 FE DF FE CF E9 F3 03 E0 00 90 60 00");
}

// 3 instructions of set-up, then 9 per step (the delay waits three times): after 200
// instructions the 22nd step shows 21 on the port.
TEST_F(Examples, Counter8051) {
  const fs::path hex = Build("counter8051", "AsmCpu8051.so");
  EXPECT_EQ(HexImage(ReadFile(hex)).size(), 3u + 17u);
  EXPECT_EQ(Run("Cpu8051.so", hex, 200, "P1"), "15");
}

// 6 instructions of set-up, then 12 per step: after 200 instructions the port shows 16.
TEST_F(Examples, CounterAvrOnBothAvrProcessors) {
  const fs::path hex = Build("counter_avr", "AsmCpu2313.so");
  EXPECT_EQ(Run("Cpu2313.so", hex, 200, "PORTB"), "10");
  const Image image = HexImage(ReadFile(hex));
  // The CpuDazaze assembler reads the same source into the same code.
  const fs::path dz = dir_ / "dz";
  fs::create_directories(dz);
  fs::copy_file(fs::path(TARLIN_SOURCE_DIR) / "examples/counter_avr.asm", dz / "counter_avr.asm");
  RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmCpuDazaze.so"), "counter_avr.asm"}, dz);
  ASSERT_EQ(r.status, 0) << r.out;
  r = RunProgram({Dist("linkcmd"), "-Pcounter_avr.esi", "-HCODE=hex", "counter_avr.obj"}, dz);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(HexImage(ReadFile(dz / "counter_avr.hex")), image);
  // CpuDazaze has no port B: the count is read from its register.
  EXPECT_EQ(Run("CpuDazaze.so", dz / "counter_avr.hex", 200, "r17"), "10");
}

// The code memory the AVR assemblers and the linker allow, 1024 words, is the one both AVR
// models load and run: a program that ends at word 999 loads whole, and its jump to word
// 996 runs there (a 512-word memory would neither hold it nor reach it).
TEST_F(Examples, ThousandWordAvrProgramRunsOnBothAvrProcessors) {
  WriteFile(dir_ / "big.asm",
            "        .cseg\n        .org 0\n        rjmp start\n        .org 996\n"
            "start:  ldi r17, 0x5A\n        inc r17\n        rjmp start\n        .dw 0x1234\n");
  RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmCpuDazaze.so"), "big.asm"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  r = RunProgram({Dist("linkcmd"), "-Pbig.esi", "-HCODE=hex", "big.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  const Image image = HexImage(ReadFile(dir_ / "big.hex"));
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.rbegin()->first, 1999u);  // the high byte of word 999
  for (const char* processor : {"Cpu2313.so", "CpuDazaze.so"}) {
    // rjmp, ldi, inc, rjmp, ldi, inc
    EXPECT_EQ(Run(processor, dir_ / "big.hex", 6, "r17"), "5B") << processor;
  }
}
