; Register banks: switching through PSW in several ways, registers of each bank written
; as registers, read back directly and indirectly.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        mov SP,#0x60
        mov r0,#0x10
        mov r7,#0x17
        orl PSW,#0x08
        mov r0,#0x20
        mov r7,#0x27
        mov PSW,#0x10
        mov r0,#0x30
        mov r7,#0x37
        orl PSW,#0x18
        mov r0,#0x40
        mov r7,#0x47
        mov a,#0x08
        xch a,PSW               ; bank 1 again, A gets bank 3's PSW
        mov 0x48,a
        mov a,r7
        mov 0x49,a
        mov 0x09,#0x99          ; R1 of bank 1 written directly
        mov a,r1
        mov 0x4a,a
        mov r1,#0x18            ; R0 of bank 3 written indirectly
        mov @r1,#0xab
        push PSW
        anl PSW,#0xf7
        mov a,r0
        mov 0x4b,a
        pop PSW
        mov 0x4c,r0
        mov PSW,#0x18
        mov a,r0
        mov 0x4d,a
        inc r0
        dec r7
        xch a,r7
        djnz r7,.+2
        mov 0x4e,r7
        mov PSW,#0
        sjmp .
