; A relocatable segment that calls into b and refers to its own table.
        public start, table
        extrn  helper
prog    segment code
        rseg prog
start:  mov   a, #55h
        lcall helper
        mov   dptr, #table
        sjmp  start
table:  db    1, 2, 3
        dw    table, helper
        cseg at 0
        ljmp  start
        end
