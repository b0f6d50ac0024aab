Report = Report.txt
StopOnError = false
Statistics = false
WatchReport = false
ShowReport = false

[sum in R7]
Cycles = 100
CheckCycles = true
Segment = 0
Offset - 0



$cpu.Register.R7 hex: 0C

[sum in A]
Cycles = 100
CheckCycles = true
Segment = 0
Offset - 0



$cpu.Register.A hex: 0C

