$INCLUDE "inc.inc"
	cseg at 0
x	equ 12h
	mov a, #low(x)
	mov dptr, #tab
	movc a, @a+dptr
	jb acc.3, $
	public tab
tab:	db 1, "ab", 0
ifdef x
	nop
else
	ret
endif
	end
