; Logic, shifts, swaps and moves.
  ldi r16, 0xDF
  out 0x3D, r16
  ldi r16, 0xA5
  ldi r17, 0x3C
  ldi r18, 0x81
  and r16, r17
  or r17, r18
  eor r18, r16
  eor r19, r19
  andi r17, 0xF0
  ori r18, 0x0E
  ldi r20, 0x81
  asr r20
  asr r20
  lsr r20
  ror r20
  sec
  ror r20
  clc
  ror r20
  lsr r20
  lsr r20
  lsr r20
  lsr r20
  lsr r20
  lsr r20
  ldi r21, 0x9C
  swap r21
  mov r22, r21
  mov r0, r22
  mov r31, r0
done:
  rjmp done
