// The mouse wheel scrolls the widget under the pointer, not the one with the focus.
#pragma once

void RegisterWheel();
void UnRegisterWheel();
