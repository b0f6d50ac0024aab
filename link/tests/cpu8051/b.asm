; A relocatable segment whose operands are differences of externals.
        public helper
        extrn  table, start
lib     segment code
        rseg lib
helper: mov   r0, #table - start
        ajmp  back
back:   ret
        db    table - start
        end
