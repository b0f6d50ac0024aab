
[a]
Cycles = 99999999999999999999
CheckCycles = maybe
Segment = -1
Offset = 0x



$x %s%n: %x

[a]
