; A counter on port 1 of the 8051: P1 counts up, with a short delay subroutine between
; the steps. Intel syntax (AsmCpu8051).
        cseg  at 0
        ljmp  start

        org   30h
start:  mov   sp, #5Fh          ; stack above the register banks
        mov   r7, #0            ; the count
loop:   mov   p1, r7            ; show it on the port
        acall delay
        inc   r7
        sjmp  loop

; Waits a few cycles: R6 counts down from 3.
delay:  mov   r6, #3
wait:   djnz  r6, wait
        ret

        end
