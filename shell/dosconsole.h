// The console of Cpu8086 programs in the environment: what a program writes through its
// DOS services appears in a console window, and a line typed there is what it reads.
#pragma once

#include <memory>

namespace cpu8086 {
class ConsoleProvider;
}

// A console whose window belongs to the main thread; the program's reads wait on the
// simulation's thread until a line is typed or the run is stopped.
std::unique_ptr<cpu8086::ConsoleProvider> MakeWindowConsole();

// Hands the window console to every Cpu8086 library loaded in the process; called when the
// processors change, so a library loaded again gets it too.
void InstallDosConsole();
