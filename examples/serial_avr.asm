; A serial echo on the AVR: greets through the UART's data register, then sends back every
; key typed into the terminal, with a prompt at the start of each line. Atmel syntax
; (AsmCpu2313).
;
; The desktop links the terminal device "term" to the processor "cpu" with three lines:
;   $cpu.UDR <~-?> $term.SBUF   a byte written to UDR goes to the terminal at once ("?"),
;                               a read of UDR takes the terminal's byte first ("~")
;   $cpu.TXC <?-~> $term.TI     the terminal sets TXC when it took the byte and RXC when
;   $cpu.RXC <?-~> $term.RI     a key waits, and reads the program's bits before it looks
; The terminal takes a byte only while TXC is clear, so the program clears TXC before it
; writes UDR, then waits for TXC; it waits for RXC, reads UDR and clears RXC. The terminal
; holds one byte: a key typed before the program read the previous one takes its place.
        .cseg
        .org  0
        rjmp  reset

reset:  wdr                     ; the watchdog off, whatever the start left in WDTCR
        ldi   r16, 24           ; WDTOE and WDE, then WDE cleared while WDTOE stays
        out   WDTCR, r16
        ldi   r16, 16
        out   WDTCR, r16
        ldi   r16, 223          ; the stack at the top of the data memory
        out   SPL, r16
        ldi   r30, low(hello*2) ; Z: the greeting, a byte address
        ldi   r31, high(hello*2)
greet:  lpm                     ; r0: the next byte
        adiw  r30, 1
        tst   r0
        breq  prompt            ; the greeting ends with a zero byte
        mov   r16, r0
        rcall send
        rjmp  greet

prompt: ldi   r16, 62           ; ">"
        rcall send
        ldi   r16, 32           ; " "
        rcall send
echo:   sbis  USR, 7            ; wait for a key (RXC)
        rjmp  echo
        in    r16, UDR
        cbi   USR, 7
        rcall send
        cpi   r16, 10           ; Enter comes as a line feed: a new line, a new prompt
        brne  echo
        rjmp  prompt

; Sends r16 and waits until the terminal took it (TXC).
send:   cbi   USR, 6
        out   UDR, r16
wait:   sbis  USR, 6
        rjmp  wait
        ret

hello:  .db   "Hello from the AVR! Type and the keys come back.", 10, 0
