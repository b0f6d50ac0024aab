// Assembling and linking a generated 50 000-line ARM source: our asmcmd + linkcmd against
// arm-none-eabi-as + arm-none-eabi-ld, in one run, as child processes (each pair starts its
// programs the same way), and the two assemblers alone. The ratios GNU/ours are printed at
// the end (above 1 means we are faster), with the sizes of the two object files.
#include <string>

#include "bench/common/asm_bench.h"

namespace {

// Ten statements of ten instructions, repeated: a label, data processing with registers,
// immediates and shifts, conditions, byte and block transfers, a backward branch and a call
// forward. Both assemblers take the same text, except that the outside one counts branch
// targets from the address + 8, so its targets are written label+4 to give the same code.
void Generate(int lines, std::string& ours, std::string& theirs) {
  ours = " cseg at 0\n";
  theirs = ".arm\n.text\n";
  for (int i = 0; i < lines / 10; ++i) {
    const std::string l = "l" + std::to_string(i);
    const std::string next = "l" + std::to_string(i + 1 < lines / 10 ? i + 1 : 0);
    const std::string r = std::to_string(i % 13);
    const std::string n = std::to_string(i % 200 + 1);
    // clang-format off
    const std::string body = l + ": add r2, r1, r" + r + "\n adds r3, r" + r + ", #" + n + "\n"
        " mov r0, r1, lsl #" + std::to_string(i % 31 + 1) + "\n ldrb r2, [r1, #" + n + "]\n"
        " strb r0, [r1, r2]\n cmp r1, r" + r + "\n ldmia sp!, {r0, r4, lr}\n stmdb r13!, {r0, r1}\n";
    // clang-format on
    ours += body + " bne " + l + "\n bl " + next + "\n";
    theirs += body + " bne " + l + "+4\n bl " + next + "+4\n";
  }
  ours += " end\n";
}

const pbench::AsmRace Race = {
    .Folder = "asmarm7_bench_",
    .Generate = Generate,
    .TheirSource = "theirs.s",
    .BackEnd = "AsmCpuArm7.so",
    .Them = "Gnu",
    .TheirAssemble = {"arm-none-eabi-as", "-march=armv4t", "-o", "theirs.o", "theirs.s"},
    .TheirLink = {"arm-none-eabi-ld", "-Ttext=0", "-e", "0", "-o", "theirs.elf", "theirs.o"},
    .TheirPair = "arm-none-eabi-as/ld",
    .TheirAssembler = "arm-none-eabi-as",
    .Package = "Debian binutils-arm-none-eabi",
    .TheirPairRatio = "arm-none-eabi-as+ld",
    .TheirObject = "theirs.o",
};

}  // namespace

int main(int argc, char** argv) { return pbench::RunAsmRace(argc, argv, Race); }
