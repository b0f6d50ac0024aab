; Interrupts: a timer 0 overflow served while the timer is stopped in its routine, a
; falling edge on INT0 made by the program on P3.2, requests of equal priority taken in
; the fixed order, a high-priority request nesting into a low-priority routine, a
; low-priority one waiting for RETI and one more instruction, and the serial request.
        .include "common.inc"
        .area CODE (ABS)
        .org 0
        ljmp main
        .org 0x03
        ljmp isr_x0
        .org 0x0b
        ljmp isr_t0
        .org 0x13
        ljmp isr_x1
        .org 0x1b
        ljmp isr_t1
        .org 0x23
        ljmp isr_s
        .org 0x40
main:   mov SP,#0x60
        mov r0,#0x30            ; log pointer
        ; timer 0 overflow
        mov TMOD,#0x01
        mov TH0,#0xff
        mov TL0,#0xfd
        mov IE,#0x82            ; EA, ET0
        setb TR0
        nop
        nop
        nop
        nop
        ; INT0 edge
        mov IE,#0x81
        setb IT0
        clr 0xb2                ; P3.2 low: falling edge
        nop
        nop
        setb 0xb2
        ; equal priorities: IE1 and TF1 pending together, IE0 as well
        mov IE,#0
        setb IT1
        setb IE1
        setb TF1
        setb IE0
        mov IE,#0x8d            ; EA, EX0, EX1, ET1
        nop
        nop
        nop
        nop
        ; high priority nesting: T1 low (routine waits), X1 high set inside
        mov IE,#0
        mov IP,#0x04            ; PX1
        mov r7,#0
        setb TF1
        mov IE,#0x8c
        nop
        nop
        nop
        nop
        nop
        ; serial: TI set by the program
        mov IE,#0x90
        setb TI
        nop
        nop
        mov IE,#0
        mov IP,#0
        mov TMOD,#0
        mov TL0,#0
        mov TH0,#0
        mov TCON,#0
        sjmp .

log:    mov @r0,a
        inc r0
        ret
isr_t0: clr TR0
        mov a,#0x0b
        acall log
        mov a,TL0
        reti
isr_x0: mov a,#0x03
        acall log
        reti
isr_x1: mov a,#0x13
        acall log
        reti
isr_t1: mov a,#0x1b
        acall log
        cjne r7,#0,t1a
        inc r7
        setb IE1                ; high priority request inside this routine
        nop
        setb IE0                ; low priority: waits
        nop
t1a:    reti
isr_s:  mov a,#0x23
        acall log
        clr TI
        reti
