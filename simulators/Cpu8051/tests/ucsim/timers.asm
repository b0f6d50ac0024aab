; Timers 0 and 1 without interrupts. The counts are read only after the timer is
; stopped, and the timers run across one-cycle instructions, so the result does not
; depend on whether a timer advances before or after the instruction that spends the
; cycles: mode 1 and mode 0 overflowing, mode 2 reloading, mode 3 with TH0 under TR1,
; and counting pulses on T0 that the program makes on P3.4.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x60
        ; mode 1 from FFF0h: 21 counts
        mov TMOD,#0x01
        mov TH0,#0xff
        mov TL0,#0xf0
        setb TR0
        .rept 20
        nop
        .endm
        clr TR0
        mov 0x30,TL0
        mov 0x31,TH0
        mov 0x3a,TCON
        clr TF0
        ; mode 0 on timer 1: 13 bits
        mov TMOD,#0x00
        mov TH1,#0xff
        mov TL1,#0x18
        setb TR1
        .rept 12
        nop
        .endm
        clr TR1
        mov 0x32,TL1
        mov 0x33,TH1
        mov 0x3b,TCON
        clr TF1
        ; mode 2 on timer 0, overflowing twice on NOPs
        mov TMOD,#0x02
        mov TH0,#0xf8
        mov TL0,#0xfa
        setb TR0
        .rept 30
        nop
        .endm
        clr TR0
        mov 0x34,TL0
        mov 0x35,TCON
        clr TF0
        ; mode 3: TL0 under TR0, TH0 under TR1 (setting TF1)
        mov TMOD,#0x03
        mov TL0,#0xfc
        mov TH0,#0xfe
        setb TR0
        setb TR1
        .rept 6
        nop
        .endm
        clr TR0
        clr TR1
        mov 0x36,TL0
        mov 0x37,TH0
        mov 0x38,TCON
        mov TCON,#0
        ; counter mode on T0: pulses from the P3.4 latch
        mov TMOD,#0x05
        mov TH0,#0
        mov TL0,#0
        setb TR0
        mov r7,#5
p1:     clr 0xb4
        setb 0xb4
        djnz r7,p1
        clr TR0
        mov 0x39,TL0
        mov TMOD,#0
        mov TL0,#0
        mov TH0,#0
        mov TL1,#0
        mov TH1,#0
        sjmp .
