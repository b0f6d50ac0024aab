; Misspells an instruction: it does not build (code C1).
; One program of the example packet (examples/testing). A line followed by "$cond" alone
; is the stop point: the packet runs each program until it gets there.
        cseg  at 0
start:  mvo   a, #5
done:   sjmp  done
        $cond
        end
