// The Cpu8086 plug-in's exports: the factory, and the seam through which the environment
// gives new processors a console of its own (a window) instead of its terminal.
#include "platform/export.h"
#include "simulators/Cpu8086/console.h"
#include "simulators/Cpu8086/framework.h"

TARLIN_EXTERN_C HRESULT CreateDevices(dev::CDevicesData** data) { return cpu8086::CreateDevicesImpl(data); }

TARLIN_EXTERN_C void Cpu8086SetConsoleFactory(cpu8086::ConsoleFactory factory) { cpu8086::SetConsoleFactory(factory); }
