#!/usr/bin/env bash
# Builds only the start folder build/dist/ and what the examples need (the target "start"):
# no tests, no benchmarks. A first configuration leaves tests and benchmarks out; an
# existing build/ keeps its options. The compiler's output goes to build/start-build.log
# and is shown (its end) only when the build fails.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
LOG=build/start-build.log
mkdir -p build
started=$SECONDS
{
  if [ ! -f build/CMakeCache.txt ]; then
    GEN=()
    command -v ninja >/dev/null && GEN=(-G Ninja)
    cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
  fi
  cmake --build build -j "$JOBS" --target start
} >"$LOG" 2>&1 || {
  echo "build: failed; the end of $LOG:" >&2
  tail -n 40 "$LOG" >&2
  exit 1
}
echo "Built the start folder build/dist/ in $((SECONDS - started)) s (compiler output: $LOG)."
