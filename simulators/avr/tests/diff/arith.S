; Two-register and immediate arithmetic with the carry chains of multi-byte values.
  ldi r16, 0xDF
  out 0x3D, r16
  ldi r16, 0x7F
  ldi r17, 0x01
  ldi r18, 0x80
  ldi r19, 0xFF
  add r16, r17
  adc r17, r19
  add r18, r18
  adc r19, r19
  sub r16, r17
  sbc r17, r18
  sub r18, r19
  sbc r19, r19
  subi r16, 0x80
  sbci r17, 0x7F
  ldi r20, 0x00
  ldi r21, 0x00
  subi r20, 0x00
  sbci r21, 0x00
  cp r16, r17
  cpc r18, r19
  cpi r20, 0x01
  cpc r21, r21
  ldi r22, 0x10
  ldi r23, 0x10
  cp r22, r23
  cpc r22, r23
  neg r16
  neg r22
  ldi r24, 0x80
  neg r24
  clr r25
  neg r25
  inc r19
  dec r20
  ldi r26, 0x7F
  inc r26
  dec r26
  com r17
  ldi r27, 0
  com r27
  mul r16, r17
  mul r19, r19
  ldi r28, 0
  mul r28, r19
done:
  rjmp done
