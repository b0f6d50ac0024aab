; Compute-bound loop for the speed comparison: arithmetic with flags, internal and
; external memory, a table in code memory and branches. 96 x 256 x 256 turns of the
; inner loop; the program ends on the undefined opcode A5h, which stops a run.
        .area CODE (ABS)
        .org 0
        mov 0x81,#0x60          ; SP
        mov r7,#96
outer:  mov r6,#0
mid:    mov r5,#0
        mov dptr,#0x0100
inner:  mov a,r5
        add a,r6
        mov r0,#0x30
        xrl a,@r0
        mov @r0,a
        movx @dptr,a
        inc dptr
        anl a,#0x07
        movc a,@a+pc
        addc a,r7
        jnc skip
        inc 0x31
skip:   djnz r5,inner
        djnz r6,mid
        djnz r7,outer
        .db 0xa5
