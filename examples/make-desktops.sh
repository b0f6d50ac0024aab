#!/usr/bin/env bash
# Writes the example desktops with the shell's own code (build/devbin/mkresources, built
# with Tarlin). The view windows are named by class and stored with their settings.
set -eu
cd "$(dirname "$0")"
MK=../build/devbin/mkresources
export QT_QPA_PLATFORM=offscreen
$MK example ../build/dist counter8051.TKD Cpu8051 cpu 8051 counter8051.asm Terminal:Terminal SDIndicators:Indicator \
  --view "CSrcView cpu counter8051.asm" "CRegView cpu" "CMemView cpu" "CDisAsmView cpu" "CCustomView Terminal" \
  "CCustomView Indicator"
# The AVR's register view shows the 32 working registers besides the marked ones, those the
# counter uses first.
AVR_REGS="|r16|r17|r18|SREG|SPL|X|Y|Z|PC|$(printf 'r%d|' $(seq 0 15) $(seq 19 31))/|C|Z|N|V|S|H|T|I"
$MK example ../build/dist counter_avr.TKD Cpu2313 cpu AVR counter_avr.asm Terminal:Terminal \
  --view "CSrcView cpu counter_avr.asm" "CRegView cpu $AVR_REGS" "CMemView cpu" "CDisAsmView cpu" "CCustomView Terminal"
$MK example ../build/dist display8051.TKD Cpu8051 cpu 8051 display8051.asm "Graphic LCD:lcd1" "LCD controller:lcd2" \
  --link '$cpu.P1 -?> $lcd1.DATA' '$cpu.P2 -?> $lcd1.INSTR' '$cpu.P0 -?> $lcd2.DATA' '$cpu.P3 -?> $lcd2.INSTR' \
  --view "CSrcView cpu display8051.asm" "CCustomView lcd1" "CCustomView lcd2"
$MK example ../build/dist ledpanel8051.TKD Cpu8051 cpu 8051 counter8051.asm --outside "Models/LedPanel.so:LED bar:bar" \
  --link '$cpu.P1 -?> $bar.Leds' --view "CSrcView cpu counter8051.asm" "CRegView cpu"
