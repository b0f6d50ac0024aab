; A routine in its own relocatable segment that jumps back into a.
        public blink
        extrn  main
lib     segment code
        rseg lib
blink:  inc   r16
        brne  done
        rjmp  main
done:   ret
        end
