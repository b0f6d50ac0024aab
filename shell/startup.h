// The start of the program: the application-wide objects, the main window, the
// configuration, the command line, the message loop and the orderly end, with the one
// place where a failure of the start-up is caught.
#pragma once

#include <string>
#include <vector>

class TMainForm;

// Exit codes: 0 after a normal run, 1 after an unattended make or build that failed, -1
// after a failure of the start-up, the commands or the end steps.
enum : int { ExitOk = 0, ExitJobFailed = 1, ExitStartFailure = -1 };

// Runs the program on its arguments (without the program name) under an existing
// application object; returns the exit code.
int RunTarlin(const std::vector<std::string>& args);
