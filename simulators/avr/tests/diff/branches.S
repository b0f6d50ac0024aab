; Conditional branches taken and not taken, skips over one-word instructions.
  ldi r16, 0xDF
  out 0x3D, r16
  ldi r16, 5
  ldi r17, 0
loop:
  inc r17
  dec r16
  brne loop
  cpi r17, 5
  breq 1f
  ldi r18, 1
1:
  brcs 2f
  brcc 2f
  nop
2:
  brmi 3f
  brpl 3f
  nop
3:
  ldi r19, 0x80
  tst r19
  brmi 4f
  nop
4:
  brlt 5f
  brge 5f
5:
  cpse r16, r17
  inc r20
  cpse r16, r16
  inc r20
  sbrc r17, 0
  inc r21
  sbrs r17, 0
  inc r21
  sbrc r17, 1
  inc r22
  sbrs r17, 1
  inc r22
  ldi r23, 0x02
  out 0x13, r23
  sbic 0x13, 1
  inc r23
  sbis 0x13, 1
  inc r23
  sbic 0x13, 0
  inc r24
  sbis 0x13, 0
  inc r24
  set
  brts 6f
  nop
6:
  brtc 6b
  sei
  brie 7f
  nop
7:
  cli
  brid done
  nop
done:
  rjmp done
