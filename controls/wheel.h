// The mouse wheel scrolls the widget under the pointer, not the one with the focus.
#pragma once

namespace controls {

void RegisterWheel();
void UnRegisterWheel();

}  // namespace controls
