#!/usr/bin/env bash
# Configures and builds into build/ (the start folder is build/dist/).
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build build -j "$JOBS"
