; A short jump to an external that lies out of its reach.
        extrn  far
code2   segment code
        rseg code2
        sjmp  far
        end
