        public start
        extrn  helper
prog    segment code
        rseg   prog
start:  jsr    helper
        bsr    start
        lda    #low(start)
        $watch $reg a, $flag c
        end
