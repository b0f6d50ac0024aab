; Text and a picture on the two displays of the display library, from an 8051.
; The desktop links the ports to the displays' registers:
;   P1 -> graphic LCD DATA,     P2 -> graphic LCD INSTR     (128 x 64 pixels)
;   P0 -> LCD controller DATA,  P3 -> LCD controller INSTR  (80 x 32 pixels)
; Every write to a port reaches the linked register at once. Intel syntax (AsmCpu8051).
        cseg  at 0
        ljmp  start

        org   30h
start:  mov   sp, #5Fh

; ---- graphic LCD: clear the 1024 bytes of the picture
        mov   r3, #0
        mov   r4, #0
        acall gpoint
        mov   p2, #0B0h         ; auto write
        mov   r7, #4
gclr:   mov   r6, #0            ; 256 bytes
gclr1:  mov   p1, #0
        djnz  r6, gclr1
        djnz  r7, gclr
        mov   p2, #0B2h         ; auto write off

; the text: 7 rows of six letters at pixel row 4, byte column 1
        mov   dptr, #gtext
        mov   r5, #0
grow:   mov   a, r5
        add   a, #4
        mov   r2, #1
        acall grows
        mov   r6, #6
        acall gbytes
        inc   r5
        cjne  r5, #7, grow

; the picture: 32 rows of 4 bytes from pixel row 20, byte column 10
        mov   dptr, #gpic
        mov   r5, #0
prow:   mov   a, r5
        add   a, #20
        mov   r2, #10
        acall grows
        mov   r6, #4
        acall gbytes
        inc   r5
        cjne  r5, #32, prow

; ---- LCD controller: clear the four pages
        mov   r5, #0
cclr:   mov   a, r5
        orl   a, #0B8h          ; page
        mov   p3, a
        mov   p3, #0            ; column 0
        mov   r6, #80
cclr1:  mov   p0, #0
        djnz  r6, cclr1
        inc   r5
        cjne  r5, #4, cclr
        mov   p3, #0C0h         ; start line 0

; the text on page 1 from column 2
        mov   p3, #0B9h
        mov   p3, #2
        mov   dptr, #ctext
        mov   r6, #36
        acall cbytes

; the picture over the four pages from column 44
        mov   dptr, #cpic
        mov   r5, #0
cpage:  mov   a, r5
        orl   a, #0B8h
        mov   p3, a
        mov   p3, #44
        mov   r6, #32
        acall cbytes
        inc   r5
        cjne  r5, #4, cpage

done:   sjmp  done

; Graphic LCD: address pointer = R4:R3 (two parameters, then the command).
gpoint: mov   p1, r3
        mov   p1, r4
        mov   p2, #24h
        ret

; Graphic LCD: pointer to pixel row A, byte column R2 (16 bytes a row).
grows:  mov   b, #16
        mul   ab
        add   a, r2
        mov   r3, a
        mov   a, b
        addc  a, #0
        mov   r4, a
        sjmp  gpoint

; Graphic LCD: R6 bytes from DPTR in auto-write mode.
gbytes: mov   p2, #0B0h
gbyte:  clr   a
        movc  a, @a+dptr
        mov   p1, a
        inc   dptr
        djnz  r6, gbyte
        mov   p2, #0B2h
        ret

; LCD controller: R6 bytes from DPTR, the column counting on.
cbytes: clr   a
        movc  a, @a+dptr
        mov   p0, a
        inc   dptr
        djnz  r6, cbytes
        ret

; The graphic module's rows: 7 rows of the six letters, the most significant bit leftmost.
gtext:
        db    0F8h, 070h, 0F0h, 080h, 070h, 088h, 020h, 088h, 088h, 080h, 020h, 088h
        db    020h, 088h, 088h, 080h, 020h, 0C8h, 020h, 0F8h, 0F0h, 080h, 020h, 0A8h
        db    020h, 088h, 0A0h, 080h, 020h, 098h, 020h, 088h, 090h, 080h, 020h, 088h
        db    020h, 088h, 088h, 0F8h, 070h, 088h
; The picture for the graphic module: 32 rows of 4 bytes.
gpic:
        db    000h, 000h, 000h, 000h, 000h, 01Fh, 0F8h, 000h, 000h, 0FFh, 0FFh, 000h
        db    001h, 0E0h, 007h, 080h, 003h, 080h, 001h, 0C0h, 007h, 000h, 000h, 0E0h
        db    00Ch, 000h, 000h, 030h, 01Ch, 000h, 000h, 038h, 038h, 000h, 000h, 01Ch
        db    030h, 000h, 000h, 00Ch, 030h, 078h, 01Eh, 00Ch, 060h, 078h, 01Eh, 006h
        db    060h, 078h, 01Eh, 006h, 060h, 078h, 01Eh, 006h, 060h, 000h, 000h, 006h
        db    060h, 000h, 000h, 006h, 060h, 000h, 000h, 006h, 060h, 000h, 000h, 006h
        db    060h, 000h, 000h, 006h, 060h, 080h, 001h, 006h, 060h, 0C0h, 003h, 006h
        db    030h, 060h, 006h, 00Ch, 030h, 030h, 00Ch, 00Ch, 038h, 01Fh, 0F8h, 01Ch
        db    01Ch, 007h, 0E0h, 038h, 00Ch, 000h, 000h, 030h, 007h, 000h, 000h, 0E0h
        db    003h, 080h, 001h, 0C0h, 001h, 0E0h, 007h, 080h, 000h, 0FFh, 0FFh, 000h
        db    000h, 01Fh, 0F8h, 000h, 000h, 000h, 000h, 000h
; The controller's columns: six letters of 6 columns, bit 0 at the top.
ctext:
        db    001h, 001h, 07Fh, 001h, 001h, 000h, 07Eh, 009h, 009h, 009h, 07Eh, 000h
        db    07Fh, 009h, 019h, 029h, 046h, 000h, 07Fh, 040h, 040h, 040h, 040h, 000h
        db    000h, 041h, 07Fh, 041h, 000h, 000h, 07Fh, 004h, 008h, 010h, 07Fh, 000h
; The picture for the controller: 4 pages of 32 columns.
cpic:
        db    000h, 000h, 000h, 080h, 0C0h, 0E0h, 030h, 038h, 01Ch, 00Ch, 00Ch, 006h
        db    006h, 006h, 006h, 006h, 006h, 006h, 006h, 006h, 006h, 00Ch, 00Ch, 01Ch
        db    038h, 030h, 0E0h, 0C0h, 080h, 000h, 000h, 000h, 000h, 0F8h, 0FFh, 007h
        db    001h, 000h, 000h, 000h, 000h, 03Ch, 03Ch, 03Ch, 03Ch, 000h, 000h, 000h
        db    000h, 000h, 000h, 03Ch, 03Ch, 03Ch, 03Ch, 000h, 000h, 000h, 000h, 001h
        db    007h, 0FFh, 0F8h, 000h, 000h, 01Fh, 0FFh, 0E0h, 080h, 000h, 000h, 000h
        db    018h, 030h, 060h, 0C0h, 080h, 080h, 080h, 080h, 080h, 080h, 080h, 080h
        db    0C0h, 060h, 030h, 018h, 000h, 000h, 000h, 080h, 0E0h, 0FFh, 01Fh, 000h
        db    000h, 000h, 000h, 001h, 003h, 007h, 00Ch, 01Ch, 038h, 030h, 030h, 060h
        db    060h, 061h, 061h, 061h, 061h, 061h, 061h, 060h, 060h, 030h, 030h, 038h
        db    01Ch, 00Ch, 007h, 003h, 001h, 000h, 000h, 000h

        end
