// The Cpu8086 plug-in's exports: the framework's factory, and the seam through which the
// environment gives new processors a console of its own (a window) instead of its
// terminal.
#include "platform/export.h"
#include "simulators/Cpu8086/console.h"
#include "simulators/Cpu8086/cpu8086.h"
#include "simulators/framework/devices.h"

TARLIN_SIMULATOR_PLUGIN(cpu8086::Info)

TARLIN_EXTERN_C void Cpu8086SetConsoleFactory(cpu8086::ConsoleFactory factory) { cpu8086::SetConsoleFactory(factory); }
