; A counter on port B of the AVR: PORTB counts up, with a short delay subroutine between
; the steps. Atmel syntax (AsmCpu2313; AsmCpuDazaze reads the same source).
        .cseg
        .org  0
        rjmp  reset

reset:  ldi   r16, 223          ; the stack at the top of the data memory
        out   SPL, r16
        ser   r16
        out   DDRB, r16         ; port B drives its pins
        clr   r17               ; the count
loop:   out   PORTB, r17        ; show it on the port
        rcall delay
        inc   r17
        rjmp  loop

; Waits a few cycles: r18 counts down from 3.
delay:  ldi   r18, 3
wait:   dec   r18
        brne  wait
        ret
