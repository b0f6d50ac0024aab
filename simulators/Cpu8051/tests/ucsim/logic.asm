; Logic and rotates: ANL, ORL, XRL in their forms, CPL, CLR, SWAP, RL, RR, RLC, RRC,
; XCH and XCHD, over a table of values.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x60
        mov P2,#0x20
        mov r1,#0
        mov r2,#0
loopx:  mov dptr,#vals
        mov a,r2
        movc a,@a+dptr
        mov r4,a
        mov r3,#0
loopy:  mov a,r3
        movc a,@a+dptr
        mov r5,a
        mov 0x40,a
        mov r0,#0x40
        mov a,r4
        anl a,r5
        acall put
        mov a,r4
        orl a,0x40
        acall put
        mov a,r4
        xrl a,@r0
        acall put
        mov a,r4
        anl a,#0x5a
        acall put
        mov a,r4
        orl 0x40,a
        mov a,0x40
        acall put
        mov 0x40,r5
        mov a,r4
        xrl 0x40,#0xc3
        anl 0x40,a
        mov a,0x40
        acall put
        mov a,r4
        xch a,0x05
        acall put
        mov a,r5
        acall put
        mov 0x05,r5              ; r5 back
        mov a,r4
        xchd a,@r0
        acall put
        mov a,@r0
        acall put
        inc r3
        cjne r3,#nvals,loopy
        mov a,r4
        cpl a
        acall put
        swap a
        acall put
        rl a
        acall put
        rr a
        rr a
        acall put
        setb c
        rlc a
        acall put
        rrc a
        rrc a
        acall put
        clr a
        acall put
        inc r2
        cjne r2,#nvals,loopx
        sjmp .

put:    movx @r1,a
        inc r1
        cjne r1,#0,put1
        inc P2
put1:   ret

vals:   .db 0x00, 0x01, 0x0f, 0x3c, 0x55, 0x80, 0xa5, 0xf0, 0xff
nvals = 9
