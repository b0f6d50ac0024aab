; A serial echo on the 8051: greets through the serial buffer, then sends back every key
; typed into the terminal, with a prompt at the start of each line. Intel syntax
; (AsmCpu8051).
;
; The desktop links the terminal device "term" to the processor "cpu" with three lines:
;   $cpu.SBUF <~-?> $term.SBUF   a byte written to SBUF goes to the terminal at once ("?"),
;                                a read of SBUF takes the terminal's byte first ("~")
;   $cpu.TI <?-~> $term.TI       the terminal raises TI when it took the byte, and reads
;   $cpu.RI <?-~> $term.RI       the program's TI and RI before it looks at them
; The terminal takes a byte only while TI is clear, so the program clears TI before it
; writes SBUF, then waits for TI; it waits for RI, reads SBUF and clears RI. The terminal
; holds one byte: a key typed before the program read the previous one takes its place.
        cseg  at 0
        ljmp  start

        org   30h
start:  mov   sp, #5Fh
        mov   ie, #0            ; no interrupts, whatever the start left in IE
        mov   dptr, #hello
greet:  clr   a
        movc  a, @a+dptr
        jz    prompt            ; the greeting ends with a zero byte
        acall send
        inc   dptr
        sjmp  greet

prompt: mov   a, #'>'
        acall send
        mov   a, #' '
        acall send
echo:   jnb   ri, $             ; wait for a key
        mov   a, sbuf
        clr   ri
        acall send
        cjne  a, #10, echo      ; Enter comes as a line feed: a new line, a new prompt
        sjmp  prompt

; Sends A and waits until the terminal took it.
send:   clr   ti
        mov   sbuf, a
        jnb   ti, $
        ret

hello:  db    'Hello from the 8051! Type and the keys come back.', 10, 0

        end
