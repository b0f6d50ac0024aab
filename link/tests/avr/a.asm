; The main loop in a relocatable segment, reached from the reset jump at 0.
        public main
        extrn  blink
prog    segment code
        rseg prog
main:   ldi   r16, 5
        rcall blink
        rjmp  main
        .dw   blink, main
        .cseg
        .org  0
        rjmp  main
        end
