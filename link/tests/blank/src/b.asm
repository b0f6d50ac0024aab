; Second module: the rest of code1 and a small absolute block at 40h.
        public helper
        extrn  entry
code1   segment code
        rseg code1
helper: nop
        stop
        nop
        stop
        stop
back = entry + 2
        cseg at 40h
tail:   stop
        nop
        stop
        end
