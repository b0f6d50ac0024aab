; Jumps and calls: AJMP and ACALL across 2 KB pages of the block, LJMP, LCALL, SJMP
; both ways, JMP @A+DPTR through a table, JZ, JNZ, JC, JNC, CJNE in its four forms,
; DJNZ on a register and a direct byte. Every path leaves a mark in RAM.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x50
        mov r0,#0x30            ; mark pointer
        ljmp start
        .org 0x40
start:  acall far1
        mov @r0,#1
        inc r0
        lcall far2
        mov @r0,#2
        inc r0
        ajmp page3
back3:  sjmp fwd
        mov @r0,#0xee           ; skipped
fwd:    mov r2,#0
tab:    mov a,r2
        rl a
        mov dptr,#jtab
        jmp @a+dptr
jtab:   sjmp t0
        sjmp t1
        sjmp t2
t0:     mov @r0,#0x10
        sjmp tnext
t1:     mov @r0,#0x11
        sjmp tnext
t2:     mov @r0,#0x12
tnext:  inc r0
        inc r2
        cjne r2,#3,tab
        clr a
        jz z1
        mov @r0,#0xe1
z1:     inc a
        jnz z2
        mov @r0,#0xe2
z2:     setb c
        jc z3
        mov @r0,#0xe3
z3:     clr c
        jnc z4
        mov @r0,#0xe4
z4:     mov a,#5
        cjne a,#6,c1
        mov @r0,#0xe5
c1:     mov @r0,PSW
        inc r0
        mov 0x40,#5
        cjne a,0x40,c2
        mov @r0,#0x20
        inc r0
c2:     mov r1,#0x40
        cjne @r1,#4,c3
        mov @r0,#0xe6
c3:     mov @r0,PSW
        inc r0
        mov r5,#9
        cjne r5,#9,c4
        mov @r0,#0x21
        inc r0
c4:     mov r6,#10
d1:     inc 0x41
        djnz r6,d1
        mov 0x42,#7
d2:     inc 0x43
        djnz 0x42,d2
        mov r7,#0
d3:     djnz r7,d3              ; 256 turns
        sjmp done
far1:   mov @r0,#0xa1
        inc r0
        ret
done:   mov @r0,#0xff
        sjmp .

        .org 0x300
page3:  mov @r0,#3
        inc r0
        ajmp back3

        .org 0x600
far2:   mov @r0,#0xa2
        inc r0
        acall near6
        ret
near6:  mov @r0,#0xa6
        inc r0
        ret
