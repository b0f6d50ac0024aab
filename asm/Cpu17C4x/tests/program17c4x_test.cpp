// PIC17 programs end to end: assembled by asmcmd, linked by linkcmd into an Intel HEX image
// and run on the Cpu17C4x simulator through simrun, which must show the results the
// program computes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "asm/Cpu17C4x/tests/asm17c4x_util.h"

using namespace asmtest;

namespace {

class Program17 : public asm17::BackEnd17 {
 protected:
  void SetUp() override {
    BackEnd17::SetUp();
    for (const char* need : {"linkcmd", "Linkcore.so", "Devices/Cpu17C4x.so"})
      if (!fs::exists(Dist(need))) GTEST_SKIP() << need << " is not built";
    if (!fs::exists(Simrun())) GTEST_SKIP() << "simrun is not built";
  }
  static std::string Simrun() { return std::string(TARLIN_BINARY_DIR) + "/devbin/simrun"; }

  // Assembles and links the sources into out.hex.
  void Build(const std::vector<std::string>& sources) {
    std::vector<std::string> args = {Dist("asmcmd"), "-L" + Dist("AsmCpu17C4x.so")};
    std::vector<std::string> objects = {Dist("linkcmd"), "-Pout.esi", "-HCODE=hex"};
    for (const std::string& s : sources) {
      args.push_back(s);
      objects.push_back(s.substr(0, s.rfind('.')) + ".obj");
    }
    RunResult r = RunProgram(args, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    r = RunProgram(objects, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Runs out.hex for at most n instructions; the values simrun prints for the resources.
  std::string Run(int n, const char* regs) {
    const RunResult r = RunProgram(
        {Simrun(), Dist("Devices/Cpu17C4x.so"), "out.hex", "-n", std::to_string(n), "-q", "--no-dump", "-r", regs},
        dir_);
    std::smatch m;
    const std::regex re("registers: ([^\\n]*)");
    return std::regex_search(r.out, m, re) ? m[1].str() : "not printed: " + r.out;
  }
};

}  // namespace

// A loop that sums 5+4+3+2+1, a call through LCALL and a RETLW, ended by a data word that is
// no instruction: PC stays on it.
TEST_F(Program17, LoopCallAndReturn) {
  WriteFile(dir_ / "p.asm",
            "        cseg at 0\n"
            "start:  movlw  5\n"
            "        movwf  20h\n"
            "        clrf   21h, 1\n"
            "loop:   movfp  20h, wreg\n"
            "        addwf  21h, 1\n"
            "        decfsz 20h, 1\n"
            "        goto   loop\n"
            "        lcall  low sub\n"
            "        dw     1\n"
            "sub:    retlw  7\n"
            "        end\n");
  Build({"p.asm"});
  EXPECT_EQ(Run(100, "WREG,PC,TOS"), "WREG=07 PC=0008 TOS=00");
  const RunResult r = RunProgram({Simrun(), Dist("Devices/Cpu17C4x.so"), "out.hex", "-n", "100", "-q"}, dir_);
  EXPECT_NE(r.out.find("  00000020: 00 0F "), std::string::npos) << r.out;  // 15 in 21h
}

// Two modules, the second with a relocatable code segment, and externals: the linker fills
// the 13-bit call target and the file-register operands of the first module.
TEST_F(Program17, RelocatableModules) {
  WriteFile(dir_ / "main.asm",
            "        cseg   at 0\n"
            "        extrn  sub, total\n"
            "start:  call   sub\n"
            "        movwf  total\n"
            "        dw     1\n"
            "        end\n");
  WriteFile(dir_ / "lib.asm",
            "        public sub, total\n"
            "        dseg   at 30h\n"
            "total:  ds     1\n"
            "code2   segment code\n"
            "        rseg   code2\n"
            "sub:    movlw  2Ah\n"
            "        movwf  total\n"
            "        incf   total, 0\n"
            "        return\n"
            "        end\n");
  Build({"main.asm", "lib.asm"});
  // sub leaves 2Bh in WREG, which the caller stores in total (30h) before the data word ends
  // the run with the stack empty again.
  EXPECT_EQ(Run(100, "WREG,TOS"), "WREG=2B TOS=00");
  const RunResult r = RunProgram({Simrun(), Dist("Devices/Cpu17C4x.so"), "out.hex", "-n", "100", "-q"}, dir_);
  EXPECT_NE(r.out.find("  00000030: 2B "), std::string::npos) << r.out;
}
