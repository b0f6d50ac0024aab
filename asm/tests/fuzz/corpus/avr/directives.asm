.include "inc.inc"
.equ X = 5
.def tmp = r16
	.dseg
v:	.byte 2
	.cseg
	ldi tmp, low(X*2)
	sts v, tmp
	breq PC+2
tab:	.db 1, 2, "ab"
	.dw tab
