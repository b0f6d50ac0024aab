; Adds 5 and 7 into R7: passes.
; One program of the example packet (examples/testing). A line followed by "$cond" alone
; is the stop point: the packet runs each program until it gets there.
; "$break $reg r7 $type32 = 12" is a check point on the line above it: when that line is
; reached, R7 must equal ($type32) 12, or the run stops and the program fails.
        cseg  at 0
        ljmp  start
        org   30h
start:  mov   a, #5
        add   a, #7
        mov   r7, a
        nop
        $break $reg r7 $type32 = 12
done:   sjmp  done
        $cond
        end
