; Word arithmetic on the four register pairs.
  ldi r16, 0xDF
  out 0x3D, r16
  ldi r24, 0xFF
  ldi r25, 0x7F
  adiw r24, 1
  sbiw r24, 2
  ldi r26, 0xFE
  ldi r27, 0xFF
  adiw r26, 63
  ldi r28, 0x00
  ldi r29, 0x00
  sbiw r28, 1
  ldi r30, 0x3F
  ldi r31, 0x00
  sbiw r30, 63
  adiw r30, 0
done:
  rjmp done
