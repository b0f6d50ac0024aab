// Keeps a benchmark, its threads and every program it starts on one processor.
#pragma once

#include <sched.h>

#include <cstdio>

namespace pbench {

// Restricts the process to the first processor it may run on, before it starts threads or
// programs (they inherit it). The processors of a virtual machine need not be equally fast
// (one may share its core with a busy neighbour on the host): a ratio of two rates measured
// on two of them would measure the machine, and which one a process lands on changes from
// process to process.
inline void PinToOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) std::printf("All runs on processor %d.\n", cpu);
    return;
  }
}

}  // namespace pbench
