// Assembling and linking a generated 50 000-line 8051 source: our asmcmd + linkcmd against
// sdas8051 + sdld, in one run, as child processes (each pair starts its programs the same
// way), and the two assemblers alone. The ratios sdas/ours are printed at the end: above 1
// means we are faster.
#include <string>

#include "bench/common/asm_bench.h"

namespace {

// Ten lines of 11 code bytes, repeated: labels, register, immediate and direct forms,
// bit operations, a backward loop and calls forward and backward. ours: Intel syntax;
// theirs: the same in sdas8051's.
void Generate(int lines, std::string& ours, std::string& theirs) {
  ours = " cseg at 0\n";
  theirs = "\t.area CODE (ABS)\n\t.org 0\n";
  for (int i = 0; i < lines / 10; ++i) {
    const std::string l = "l" + std::to_string(i);
    const std::string r = std::to_string(i % 8);
    // clang-format off
    ours += l + ": inc a\n mov a,r" + r + "\n add a,#" + std::to_string(i % 10) + "\n mov r2,a\n"
            " setb c\n xch a,r4\n djnz r7," + l + "\n clr a\n rl a\n";
    theirs += l + ": inc a\n mov a,r" + r + "\n add a,#" + std::to_string(i % 10) + "\n mov r2,a\n"
              " setb c\n xch a,r4\n djnz r7," + l + "\n clr a\n rl a\n";
    // clang-format on
  }
  ours += " end\n";
}

const pbench::AsmRace Race = {
    .Folder = "asm8051_bench_",
    .Generate = Generate,
    .TheirSource = "theirs.asm",
    .BackEnd = "AsmCpu8051.so",
    .Them = "Sdas",
    .TheirAssemble = {"sdas8051", "-plosgff", "theirs.rel", "theirs.asm"},
    .TheirLink = {"sdld", "-i", "theirs.ihx", "theirs.rel"},
    .TheirPair = "sdas8051/sdld",
    .TheirAssembler = "sdas8051",
    .Package = "Debian sdcc",
    .TheirPairRatio = "sdas8051+sdld",
};

}  // namespace

int main(int argc, char** argv) { return pbench::RunAsmRace(argc, argv, Race); }
