; Loops for ever before its stop point: the run time of the packet ends it (code E2).
; One program of the example packet (examples/testing). A line followed by "$cond" alone
; is the stop point: the packet runs each program until it gets there.
        cseg  at 0
        ljmp  start
        org   30h
start:  mov   r7, #0
loop:   inc   r7
        sjmp  loop
        nop
        $cond
        end
