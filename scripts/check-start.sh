#!/usr/bin/env bash
# Proves the README's first command inside ./test, cheaply: the configuration ./run makes
# (tests and benchmarks off) is made afresh in build/start-check/ and the start target's
# graph is checked there without compiling anything, then the examples' main job runs on
# the start folder build/dist/ that ./test has just built. A fault in either fails.
set -u
cd "$(dirname "$0")/.."
status=0
LOG=build/start-check.log
rm -rf build/start-check
if cmake -S . -B build/start-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF \
    >"$LOG" 2>&1 && ninja -C build/start-check -n start >>"$LOG" 2>&1; then
  echo "check-start: the start configuration (tests and benchmarks off) configures, and its target start is complete"
else
  echo "check-start: the start configuration of ./run fails; the end of $LOG:" >&2
  tail -n 30 "$LOG" >&2
  status=1
fi
rm -rf build/start-check
# Without a display, as in CI: the job then builds the example desktop unattended.
RUNLOG=build/run-examples.log
if env -u DISPLAY -u WAYLAND_DISPLAY scripts/run-examples.sh >"$RUNLOG" 2>&1; then
  echo "check-start: the examples' main job ran on build/dist/ (its output: $RUNLOG)"
else
  echo "check-start: the examples' main job failed on build/dist/; the end of $RUNLOG:" >&2
  tail -n 40 "$RUNLOG" >&2
  status=1
fi
exit $status
