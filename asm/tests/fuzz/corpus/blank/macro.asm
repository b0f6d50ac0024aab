$INCLUDE "inc.inc"
X equ 1
$IFDEF x
 nop
$ELSE
 stop
$ENDIF
 m nop
