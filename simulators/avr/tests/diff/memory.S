; Every data addressing mode: indirect with post-increment and pre-decrement,
; displacement, direct, stack; program memory reads.
  ldi r16, 0xDF
  out 0x3D, r16
  ldi r26, 0x60
  ldi r27, 0
  ldi r16, 0x11
  st X+, r16
  st X+, r16
  st X, r16
  st -X, r16
  ld r0, X+
  ld r1, X
  ld r2, -X
  ldi r28, 0x70
  ldi r29, 0
  ldi r17, 0x22
  st Y+, r17
  st -Y, r17
  std Y+5, r17
  std Y+63, r17
  ld r3, Y+
  ld r4, -Y
  ldd r5, Y+5
  ldd r6, Y+63
  ldi r30, 0x80
  ldi r31, 0
  ldi r18, 0x33
  st Z+, r18
  st -Z, r18
  std Z+1, r18
  std Z+40, r18
  ld r7, Z+
  ld r8, -Z
  ldd r9, Z+1
  ldd r10, Z+40
  ld r11, Z
  sts 0x00C0, r18
  lds r12, 0x00C0
  lds r13, 0x0070
  push r18
  push r17
  pop r14
  pop r15
  ldi r30, lo8(table)
  ldi r31, hi8(table)
  lpm
  mov r19, r0
  adiw r30, 1
  lpm
  mov r20, r0
  ldi r26, 0x90
  st X+, r0
  ld r21, -X
done:
  rjmp done
table:
  .byte 0xA1, 0xB2
