// The mark of a function on an instruction's path, and the cases of a core's dispatch.
#pragma once

// Forces a function on an instruction's path into its caller: the loop, the step and the
// handlers become one function, so that the core's state stays in registers.
// TARLIN_SIM_LAMBDA_INLINE is the same mark for a lambda (after its parameter list).
// An unoptimised build (debug, sanitizers) leaves the choice to the compiler: forcing
// every handler's path into the dispatch there makes a core's few functions huge (many
// minutes and gigabytes to compile) and gains nothing.
#if defined(__OPTIMIZE__)
#define TARLIN_SIM_INLINE inline __attribute__((always_inline))
#define TARLIN_SIM_LAMBDA_INLINE __attribute__((always_inline))
#else
#define TARLIN_SIM_INLINE inline
#define TARLIN_SIM_LAMBDA_INLINE
#endif

// The cases of a dispatch switch over the values n .. n + 3 (16, 64, 256): C(value) each,
// where C is the core's one case, as in
//   #define CPU_CASE(n) case n: return exec<n>(s, env);
//   switch (op) { TARLIN_SIM_CASES256(CPU_CASE, 0) }
// so that every value gets its handler, specialised at compile time.
#define TARLIN_SIM_CASES4(C, n) C(n) C(n + 1) C(n + 2) C(n + 3)
#define TARLIN_SIM_CASES16(C, n) \
  TARLIN_SIM_CASES4(C, n) TARLIN_SIM_CASES4(C, n + 4) TARLIN_SIM_CASES4(C, n + 8) TARLIN_SIM_CASES4(C, n + 12)
#define TARLIN_SIM_CASES64(C, n) \
  TARLIN_SIM_CASES16(C, n) TARLIN_SIM_CASES16(C, n + 16) TARLIN_SIM_CASES16(C, n + 32) TARLIN_SIM_CASES16(C, n + 48)
#define TARLIN_SIM_CASES256(C, n) \
  TARLIN_SIM_CASES64(C, n) TARLIN_SIM_CASES64(C, n + 64) TARLIN_SIM_CASES64(C, n + 128) TARLIN_SIM_CASES64(C, n + 192)
