; Arithmetic with flags: ADD, ADDC, SUBB, DA, MUL, DIV, INC, DEC, CJNE over every pair
; of a table of values; each result and PSW go to external RAM.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x60
        mov P2,#0x10            ; results from 1000h on
        mov r1,#0
        mov r2,#0               ; index of x
loopx:  mov dptr,#vals
        mov a,r2
        movc a,@a+dptr
        mov r4,a
        mov r3,#0               ; index of y
loopy:  mov a,r3
        movc a,@a+dptr
        mov r5,a
        ; ADD then DA
        clr c
        mov a,r4
        add a,r5
        acall putap
        da a
        acall putap
        ; ADDC with carry in, then DA
        setb c
        mov a,r4
        addc a,r5
        acall putap
        da a
        acall putap
        ; SUBB without and with borrow
        clr c
        mov a,r4
        subb a,r5
        acall putap
        setb c
        mov a,r4
        subb a,0x05             ; r5 of bank 0 as a direct operand
        acall putap
        ; MUL and DIV
        mov a,r4
        mov B,r5
        mul ab
        acall putap
        mov a,B
        acall put
        mov a,r4
        mov B,r5
        div ab
        acall putap
        mov a,B
        acall put
        ; CJNE sets CY on below
        mov a,r4
        cjne a,0x05,ne1
ne1:    acall putap
        ; INC and DEC through the forms
        mov a,r4
        inc a
        mov r6,a
        dec r6
        dec r6
        mov a,r6
        acall put
        inc r3
        cjne r3,#nvals,loopy
        inc r2
        cjne r2,#nvals,loopx
        sjmp .

; A and PSW to the result area.
putap:  push ACC
        acall put
        mov a,PSW
        acall put
        pop ACC
        ret
put:    movx @r1,a
        inc r1
        cjne r1,#0,put1
        inc P2
put1:   ret

vals:   .db 0x00, 0x01, 0x09, 0x0f, 0x10, 0x19, 0x50, 0x7f, 0x80, 0x99, 0xa5, 0xff
nvals = 12
