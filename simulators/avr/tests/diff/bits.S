; Status bits, the T flag and bit operations on a free I/O register.
  ldi r16, 0xDF
  out 0x3D, r16
  sec
  sez
  sen
  sev
  ses
  seh
  set
  clc
  clz
  cln
  clv
  cls
  clh
  ldi r17, 0x00
  bld r17, 3
  bld r17, 7
  clt
  bld r17, 3
  bst r17, 7
  ldi r18, 0xFF
  bld r18, 0
  bst r18, 1
  in r19, 0x3F
  ldi r20, 0x5A
  out 0x13, r20
  sbi 0x13, 0
  cbi 0x13, 1
  sbi 0x14, 7
  in r21, 0x13
  in r22, 0x14
  out 0x3F, r20
  in r23, 0x3F
done:
  rjmp done
