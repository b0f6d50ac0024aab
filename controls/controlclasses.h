// Registration of the streamable control classes by name.
#pragma once

namespace controls {

void RegisterControlClasses();

}  // namespace controls
