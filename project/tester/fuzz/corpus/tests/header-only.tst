Report = Report.txt
StopOnError = false
Statistics = false
WatchReport = false
ShowReport = false

