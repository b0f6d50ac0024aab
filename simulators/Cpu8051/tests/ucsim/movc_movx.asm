; MOVC in both forms and MOVX in its four forms, with INC DPTR across a page.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x60
        mov r2,#0
        mov dptr,#table
loop1:  mov a,r2
        movc a,@a+dptr
        mov r0,a
        mov a,r2
        add a,#0x30
        xch a,r0
        mov @r0,a
        inc r2
        cjne r2,#8,loop1
        mov a,#2
        movc a,@a+pc
        sjmp over
        .db 0x11, 0x22, 0x33, 0x44
over:   mov 0x40,a
        ; MOVX @DPTR writes and reads
        mov dptr,#0x12fe
        mov r3,#4
loop2:  mov a,r3
        movx @dptr,a
        inc dptr
        djnz r3,loop2
        mov 0x41,DPH
        mov 0x42,DPL
        mov dptr,#0x12ff
        movx a,@dptr
        mov 0x43,a
        ; MOVX @Ri uses P2 as the high byte
        mov P2,#0x34
        mov r0,#0x56
        mov a,#0x9a
        movx @r0,a
        mov r1,#0x57
        mov a,#0xbc
        movx @r1,a
        clr a
        movx a,@r0
        mov 0x44,a
        movx a,@r1
        mov 0x45,a
        mov dptr,#0x3456
        movx a,@dptr
        mov 0x46,a
        mov dptr,#0xffff
        inc dptr
        mov 0x47,DPH
        mov 0x48,DPL
        sjmp .
table:  .db 0x01, 0x80, 0x7f, 0xff, 0x10, 0x20, 0xa5, 0x5a
