; Bit operations on RAM bits and SFR bits: SETB, CLR, CPL, MOV C,bit, MOV bit,C,
; ANL/ORL C with bit and /bit, JB, JNB, JBC.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x60
        mov 0x20,#0x5a
        mov 0x2f,#0x81
        setb 0x00
        clr 0x01
        cpl 0x02
        cpl 0x7f
        setb 0x78
        mov c,0x01
        mov 0x10,c
        cpl c
        mov 0x11,c
        anl c,0x00
        mov 0x12,c
        orl c,/0x03
        mov 0x13,c
        anl c,/0x04
        mov 0x14,c
        orl c,0x06
        mov 0x15,c
        mov a,#0x96
        setb ACC+0x00            ; ACC.0 (bit E0h)
        clr 0xe7                ; ACC.7
        cpl 0xe3
        mov 0x30,a
        mov B,#0
        setb 0xf5
        mov 0x31,B
        setb F0
        mov 0x32,PSW
        clr F0
        mov r7,#0
        jb 0x00,j1
        inc r7
j1:     jnb 0x00,j2
        inc r7
j2:     jbc 0x00,j3
        inc r7
j3:     jbc 0x00,j4
        inc r7
j4:     jb 0x01,j5
        inc r7
j5:     jnb 0xe1,j6
        inc r7
j6:     mov 0x33,r7
        mov 0x34,0x20
        mov 0x35,0x2f
        ; a bit test on a port reads the pins (all high)
        mov c,0x90
        mov 0x16,c
        clr 0x91
        mov 0x36,P1
        setb 0x91
        mov 0x37,P1
        sjmp .
