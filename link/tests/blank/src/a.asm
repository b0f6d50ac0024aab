; First module: an absolute block at 0 and the first part of code1.
        public entry
        extrn  helper
code1   segment code
        cseg at 0
entry:  nop
        stop
        nop
        stop
        nop
        nop
        stop
        stop
        nop
        nop
        nop
        stop
        stop
        stop
        nop
        stop
        rseg code1
loop:   stop
        stop
        stop
        stop
        nop
        nop
        nop
        nop
        stop
        nop
        stop
        nop
        stop
        stop
        nop
        nop
        end
