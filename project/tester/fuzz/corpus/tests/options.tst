Report - x

[first]
Cycles = 5
CheckCycles = false
Segment = 0
Offset = 0x37

$cpu.Register.R7 hex: 00
$cpu.Memory.Code[0x10] dec: 1 2 3


$cpu.Register.A hex: 05

[unfinished]
Cycles 5
what = 1
