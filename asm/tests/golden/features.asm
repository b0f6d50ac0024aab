; Every directive of the shared syntax with the Blank back end.
$INCLUDE "inc/defs.inc"
N equ 5
V set 1
V set 2
m1 macro a, b
   a
   b
endm
$IFDEF N
        org N + V
$ELSE
        org 100h
$ENDIF
$IFNDEF FOO
cs1     segment code
        extrn ext1
        public start, x
start:  m1 nop, stop
x = start + 2 * 3
y = later - start
z = ext1 + 1
        rseg cs1
        nop
later:  nop
$ENDIF
$IFDEF FOO2
        cseg at 40h
first:  nop
third:  $type counter
second: stop
        $watch $reg pc $type32, $sym start [2] = 10h
        $pc
        $mem buf = 'c'
        $mem tbl [2] = 1234h $neg
        $cond $at 3, $act $add 2 $bits 16
        $flag c
$ENDIF
        $module "gen.c"
        $line 77
        nop
        end
        garbage that is never read
