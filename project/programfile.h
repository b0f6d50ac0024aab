// Whether a linked output is a program the debug loader accepts, for the processor hosts
// until the debug loader answers it itself: an Intel HEX name always, an ESI file when it
// loads, anything else never.
#pragma once

#include <string>

bool IsLoadableProgramFile(const std::string& file);
