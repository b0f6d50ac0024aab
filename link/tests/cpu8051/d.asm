; A public far away from everything else.
        public far
        cseg at 1000h
far:    ret
        end
