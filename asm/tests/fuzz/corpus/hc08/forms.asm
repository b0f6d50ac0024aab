        org   8000h
start:  ldhx  #0200h
        txs
        lda   #55h
        sta   80h
        sta   1000h
        lda   2,x
        lda   300h,x
        lda   ,x
        lda   1,sp
        lda   300,sp
        neg   5,sp
        bset  3, ptb
        brclr 0, pta, start
        cbeq  80h, next
next:   cbeq  ,x+, start
        cbeq  x+, start
        cbeq  12h,x+, start
        cbeq  12h,sp, start
        dbnz  12h,sp, start
        dbnz  ,x, start
        mov   #12h, 81h
        mov   x+, 82h
        mov   80h, x+
        aix   #-1
        bra   fwd
        lda   fwd
fwd:    db    1, 'A', "text", 256
        dw    start, 1234h
        bset  8, 40h
