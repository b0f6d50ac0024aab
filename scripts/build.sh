#!/usr/bin/env bash
# Configures and builds everything into build/ (the start folder is build/dist/). Options
# given are passed to CMake on every run, so they also change an existing configuration:
#   scripts/build.sh -DTARLIN_WERROR=ON
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
GEN=()
if [ ! -f build/CMakeCache.txt ]; then
  # Developers get Ninja; CI builds with CMake's default generator (Unix Makefiles), whose
  # order does not hide a custom command that writes into a folder nothing has made yet.
  [ "${CI:-}" != true ] && command -v ninja >/dev/null && GEN=(-G Ninja)
  GEN+=(-DCMAKE_BUILD_TYPE=Release)
fi
if [ ! -f build/CMakeCache.txt ] || [ $# -gt 0 ]; then
  cmake -S . -B build "${GEN[@]}" "$@"
fi
cmake --build build -j "$JOBS"
