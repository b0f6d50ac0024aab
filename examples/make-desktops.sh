#!/usr/bin/env bash
# Writes the example desktops with the shell's own code (build/devbin/mkresources, built
# with Tarlin). The view windows are named by class and stored with their settings.
set -eu
cd "$(dirname "$0")"
MK=../build/devbin/mkresources
export QT_QPA_PLATFORM=offscreen
# The AVR's register view shows the 32 working registers besides the marked ones, those the
# counter uses first.
AVR_REGS="|r16|r17|r18|SREG|SPL|X|Y|Z|PC|$(printf 'r%d|' $(seq 0 15) $(seq 19 31))/|C|Z|N|V|S|H|T|I"
# The counter shows P1 (PB on the AVR) on a seven-segment digit, drawn large enough to read.
DIGIT='CCustomView Indicator |24|5|2|clLime|clBlack'
$MK example ../build/dist counter8051.TKD Cpu8051 cpu 8051 counter8051.asm SDIndicators:Indicator \
  --link '$cpu.P1 -?> $Indicator.SD' \
  --view "CSrcView cpu counter8051.asm" "CRegView cpu" "CMemView cpu" "CDisAsmView cpu" "$DIGIT"
$MK example ../build/dist counter_avr.TKD Cpu2313 cpu AVR counter_avr.asm SDIndicators:Indicator \
  --link '$cpu.PB -?> $Indicator.SD' \
  --view "CSrcView cpu counter_avr.asm" "CRegView cpu $AVR_REGS" "CMemView cpu" "CDisAsmView cpu" "$DIGIT"
# The serial echoes: the terminal's SBUF, TI and RI joined to the processor's serial buffer
# and its flags (serial8051.asm and serial_avr.asm explain the three lines).
$MK example ../build/dist serial8051.TKD Cpu8051 cpu 8051 serial8051.asm Terminal:term \
  --link '$cpu.SBUF <~-?> $term.SBUF' '$cpu.TI <?-~> $term.TI' '$cpu.RI <?-~> $term.RI' \
  --view "CSrcView cpu serial8051.asm" "CRegView cpu" "CCustomView term"
$MK example ../build/dist serial_avr.TKD Cpu2313 cpu AVR serial_avr.asm Terminal:term \
  --link '$cpu.UDR <~-?> $term.SBUF' '$cpu.TXC <?-~> $term.TI' '$cpu.RXC <?-~> $term.RI' \
  --view "CSrcView cpu serial_avr.asm" "CRegView cpu" "CCustomView term"
# The graphic LCD's 128 x 64 dots are drawn two screen pixels wide, to read beside the other.
$MK example ../build/dist display8051.TKD Cpu8051 cpu 8051 display8051.asm "Graphic LCD:lcd1" "LCD controller:lcd2" \
  --settings lcd1 Width=128 Height=64 Grain=2 Reverse=false Turn=false \
  --link '$cpu.P1 -?> $lcd1.DATA' '$cpu.P2 -?> $lcd1.INSTR' '$cpu.P0 -?> $lcd2.DATA' '$cpu.P3 -?> $lcd2.INSTR' \
  --view "CSrcView cpu display8051.asm" "CCustomView lcd1" "CCustomView lcd2"
$MK example ../build/dist ledpanel8051.TKD Cpu8051 cpu 8051 counter8051.asm --outside "Models/LedPanel.so:LED bar:bar" \
  --link '$cpu.P1 -?> $bar.Leds' --view "CSrcView cpu counter8051.asm" "CRegView cpu"
