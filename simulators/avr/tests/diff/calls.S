; Relative and indirect jumps and calls, returns, nested calls.
  ldi r16, 0xDF
  out 0x3D, r16
  rcall sub1
  ldi r30, pm_lo8(sub2)
  ldi r31, pm_hi8(sub2)
  icall
  ldi r30, pm_lo8(there)
  ldi r31, pm_hi8(there)
  ijmp
  nop
there:
  rjmp over
  nop
over:
  rcall sub3
done:
  rjmp done
sub1:
  inc r20
  rcall sub2
  ret
sub2:
  inc r21
  ret
sub3:
  push r20
  push r21
  rcall sub1
  pop r21
  pop r20
  reti
