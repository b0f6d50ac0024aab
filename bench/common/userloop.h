// The compute-bound 8051 loop of bench/cpu8051/loop.asm as a user writes it for Tarlin's own
// assembler, for the benchmarks that run Tarlin itself: arithmetic with flags, internal and
// external memory, a code table and branches, `outer` turns of the outer loop (0: 256) of
// 256 x 256 inner turns. Interrupts and both timers are turned off first: the debugger fills
// the registers with noise before a run, and a timer the noise left running would be work of
// the simulated machine that a free run from power-on (the rows' reference) does not do, in
// a measure that depends on the noise (the plug-in's own free run loses 6 to 30 % with both
// timers counting machine cycles). The whole runs `passes` times (0: 256); the program then
// stops at done (kUserLoopDone), or, endless, starts again. `breakpoints` check points
// follow on lines the program never reaches.
#pragma once

#include <cstdio>
#include <string>

#include "tools/dev/testsupport/childprocess.h"

namespace pbench {

constexpr unsigned kUserLoopDone = 0x2F;  // the address of done

inline std::string UserLoop(unsigned outer, unsigned breakpoints, bool endless = false, unsigned passes = 1) {
  std::string text =
      "        cseg  at 0\n"
      "        mov   ie, #0\n"
      "        mov   tcon, #0\n"
      "        mov   tmod, #0\n"
      "        mov   sp, #60h\n"
      "        mov   r1, #" +
      std::to_string(passes) +
      "\n"
      "again:  mov   r7, #" +
      std::to_string(outer) +
      "\n"
      "outer:  mov   r6, #0\n"
      "mid:    mov   r5, #0\n"
      "        mov   dptr, #0100h\n"
      "inner:  mov   a, r5\n"
      "        add   a, r6\n"
      "        mov   r0, #30h\n"
      "        xrl   a, @r0\n"
      "        mov   @r0, a\n"
      "        movx  @dptr, a\n"
      "        inc   dptr\n"
      "        anl   a, #07h\n"
      "        movc  a, @a+pc\n"
      "        addc  a, r7\n"
      "        jnc   skip\n"
      "        inc   31h\n"
      "skip:   djnz  r5, inner\n"
      "        djnz  r6, mid\n"
      "        djnz  r7, outer\n"
      "        djnz  r1, again\n";
  text += endless ? "done:   sjmp  again\n" : "done:   sjmp  done\n";
  for (unsigned i = 0; i < breakpoints; ++i) text += "        nop\n        $break $reg r7 $type32 = 1\n";
  return text + "        end\n";
}

// The plug-in's free run of an image by simrun --free for a second (library: the Cpu8051
// plug-in of the start folder; folder: where simrun runs, empty for the caller's own):
// the instructions it ran and the seconds it took, or false when it printed no rate.
inline bool SimrunFree(const std::string& library, const std::string& esi, const std::string& folder,
                       unsigned long long& instructions, double& seconds) {
  testsupport::ChildOptions options;
  options.Folder = folder;
  const std::string out = testsupport::RunChild({std::string(TARLIN_DIST_DIR) + "/../devbin/simrun", library, esi,
                                                 "-q", "--no-dump", "--free", "1"},
                                                options)
                              .Out;
  const std::size_t at = out.find("free run: ");
  return at != std::string::npos &&
         std::sscanf(out.c_str() + at, "free run: %llu instructions in %lf", &instructions, &seconds) == 2 &&
         seconds > 0;
}

}  // namespace pbench
