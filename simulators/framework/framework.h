// Everything a simulator plug-in builds on: the boundary, the processor object with its
// instruction loop, events and changed words, the peripheral interface, the resource
// objects and the factory.
#pragma once

#include "plugin/plugin.h"
#include "simulators/framework/core.h"
#include "simulators/framework/devices.h"
#include "simulators/framework/peripheral.h"
#include "simulators/framework/processor.h"
#include "simulators/framework/resources.h"
