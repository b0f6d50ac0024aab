; The stack: PUSH and POP of RAM, registers and SFRs (SP itself too), nested calls,
; a stack placed low so that it runs over the register banks.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x40
        mov a,#0x11
        mov B,#0x22
        mov 0x30,#0x33
        push ACC
        push B
        push 0x30
        push PSW
        push SP
        mov 0x50,SP
        pop 0x51
        pop 0x52
        pop 0x53
        pop 0x54
        pop 0x55
        acall lvl1
        mov 0x56,SP
        ; a stack over the banks writes R0..R7
        mov SP,#0x02
        mov a,#0x77
        push ACC
        push ACC
        mov 0x57,r3
        mov 0x58,r4
        pop B
        mov 0x59,B
        mov SP,#0x40
        pop SP
        mov 0x5a,SP
        mov SP,#0x40
        sjmp .
lvl1:   push ACC
        acall lvl2
        pop ACC
        ret
lvl2:   mov 0x5b,SP
        ret
