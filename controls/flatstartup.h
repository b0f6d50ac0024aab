// Start-up and shutdown of the control library: the start-up registers the library's
// classes, dialogs and services in order; the modules it starts include only the leaf
// header controls/flatinit.h, so nothing below this unit includes it.
#pragma once

#include <string>
#include <vector>

#include "controls/flatinit.h"

namespace controls {

// Runs the start-up once (later calls do nothing until shutdown) and the shutdown in the
// reverse order. The steps done are recorded by name for diagnostics.
void FlatStartup();
void FlatShutdown();
bool FlatStarted();
const std::vector<std::string>& FlatStartupSteps();

}  // namespace controls
