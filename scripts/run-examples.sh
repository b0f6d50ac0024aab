#!/usr/bin/env bash
# The main job on the bundled examples: each program is assembled and linked with the
# tool chain of the start folder into an object file, a linked ESI file and Intel HEX,
# then run on its simulated processor; the messages of every tool are printed.
set -eu
cd "$(dirname "$0")/.."
ROOT=$PWD
DIST=$ROOT/build/dist
OUT=$ROOT/build/examples
rm -rf "$OUT"
mkdir -p "$OUT"
cp examples/*.asm examples/*.lumcpu examples/*.c examples/*.TKD "$OUT"/
cd "$OUT"

status=0
# name | assembler plug-in | processor plug-in | registers to show
while IFS='|' read -r name asm cpu regs; do
  echo "== $name.asm ($asm, $cpu)"
  if ! "$DIST/asmcmd" "-L$DIST/$asm" "$name.asm"; then status=1; continue; fi
  if ! "$DIST/linkcmd" "-P$name.esi" -HCODE=hex "$name.obj"; then status=1; continue; fi
  echo "-- $name.hex:"
  cat "$name.hex"
  echo "-- 200 instructions on $cpu:"
  "$ROOT/build/devbin/simrun" "$DIST/Devices/$cpu" "$name.hex" -n 200 -q --no-dump -r "$regs" || status=1
done <<'LIST'
counter8051|AsmCpu8051.so|Cpu8051.so|PC,A,R7,P1
counter_avr|AsmCpu2313.so|Cpu2313.so|PC,R16,R17,PORTB
LIST
# The Lumcpu assembler writes the HEX and ESI files itself, with no linking step.
echo "== counter_lumcpu.lumcpu (asmLumcpu, Lumcpu.so)"
if "$DIST/asmLumcpu" counter_lumcpu.lumcpu; then
  echo "-- counter_lumcpu.hex:"
  cat counter_lumcpu.hex
  echo "-- 200 instructions on Lumcpu.so:"
  "$ROOT/build/devbin/simrun" "$DIST/Devices/Lumcpu.so" counter_lumcpu.hex -n 200 -q --no-dump -r PC,A,R1,SP || status=1
else
  asm_status=$?
  echo "asmLumcpu failed ($asm_status); its messages are in counter_lumcpu.err"
  status=1
fi
# The C example: lumcc writes the listing and the ESI file; main runs as an endless loop,
# so the run stops where a pass ends: the address of main's closing line in "Line info".
echo "== squares_lumcpu.c (lumcc, Lumcpu.so)"
if "$DIST/lumcc" squares_lumcpu.c > squares_lumcpu.lines; then
  cat squares_lumcpu.lines
  last=$(grep -c '' squares_lumcpu.c)
  end=$(awk -v l="$last" -F '\t' '$1 == l { a = $2 } END { print a }' squares_lumcpu.lines)
  echo "-- one pass of main on Lumcpu.so (until address $end); the sum of the squares of 1..5, 55, is in A (printed in hexadecimal: 37):"
  "$ROOT/build/devbin/simrun" "$DIST/Devices/Lumcpu.so" squares_lumcpu.esi -u "$end" -n 100000 -q --no-dump -r PC,A || status=1
else
  echo "lumcc failed; its message is above and in squares_lumcpu.err"
  status=1
fi
# The environment itself on the 8051 example desktop (the project of counter8051.asm on
# Cpu8051 with a terminal and a seven-segment indicator): a window where there is a
# display, else the same desktop built unattended.
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== Tarlin on build/examples/counter8051.TKD (close the window to go on)"
  "$DIST/Tarlin" --no-splash --load "$OUT/counter8051.TKD" || status=1
else
  echo "== Tarlin on build/examples/counter8051.TKD, unattended (no display): --job --build"
  if QT_QPA_PLATFORM=offscreen "$DIST/Tarlin" --job --load "$OUT/counter8051.TKD" --build 2>/dev/null; then
    echo "Tarlin built the desktop's project without a window and ended."
  else
    echo "Tarlin's build of the desktop failed (exit status $?); the lines above say why."
    status=1
  fi
  echo "With a display, open it with: build/dist/Tarlin build/examples/counter8051.TKD"
fi
echo
if [ $status -eq 0 ]; then
  echo "Done: the 8051 and AVR examples in examples/ were assembled and linked with"
  echo "build/dist/asmcmd and build/dist/linkcmd, the Lumcpu one assembled with"
  echo "build/dist/asmLumcpu, and each ran 200 instructions on its simulated processor; the C"
  echo "example was compiled with build/dist/lumcc and ran one pass of main on Lumcpu."
  echo "Object, ESI and HEX files are in build/examples/."
else
  echo "Some examples failed; the messages above say why. Outputs are in build/examples/."
fi
echo "Next:"
echo "  - build/dist/Tarlin examples/counter8051.TKD (or counter_avr.TKD): the environment on an"
echo "    example desktop; Project > Build, Debug > Run."
echo "  - README.md, section \"Your own program\": assemble, link and run a program of your own."
echo "  - docs/processors.md: where the simulated processors differ from the chips."
echo "  - ./test: build everything, tests and benchmarks included, and run every test."
exit $status
